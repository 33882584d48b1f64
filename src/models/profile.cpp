/*
 * Holds one profile's data, derives changed copies of it and converts it to and from JSON.
 * writeJson and tryFromJson use the same keys, so a renamed or added key has to be handled in
 * both.
 */
#include "models/profile.h"

#include "base/text.h"

#include <utility>

namespace zelv {

Profile::Profile(QString id, QString name, DateTime createdAt, std::optional<int64_t> colorValue,
                 std::optional<QString> avatarEmoji, std::optional<QString> avatarToken,
                 std::optional<DateTime> avatarUpdatedAt)
    : m_id(std::move(id)), m_name(std::move(name)), m_createdAt(createdAt), m_colorValue(colorValue),
      m_avatarEmoji(std::move(avatarEmoji)), m_avatarToken(std::move(avatarToken)),
      m_avatarUpdatedAt(avatarUpdatedAt) {}

// Absent changes keep the old value, so a name or token cannot be removed by passing nullopt;
// clearAvatar exists for the token. The id, creation time, colour and emoji carry over unchanged.
Profile Profile::copyWith(const Changes& c) const {
    Profile p = *this;
    if (c.name) p.m_name = *c.name;
    if (c.clearAvatar)
        p.m_avatarToken.reset();
    else if (c.avatarToken)
        p.m_avatarToken = c.avatarToken;
    if (c.avatarUpdatedAt) p.m_avatarUpdatedAt = c.avatarUpdatedAt;
    return p;
}

void Profile::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", m_id);
    w.field("name", m_name);
    w.field("createdAt", m_createdAt.toIsoString());
    w.field("colorValue", m_colorValue);
    w.field("avatarEmoji", m_avatarEmoji);
    // The token and its time leave out their keys when absent.
    if (m_avatarToken) w.field("avatarToken", *m_avatarToken);
    if (m_avatarUpdatedAt) w.field("avatarUpdatedAt", m_avatarUpdatedAt->toUtc().toIsoString());
    w.endObject();
}

std::string Profile::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

std::optional<Profile> Profile::tryFromJson(const JsonObject& o, const Clock& clock) {
    // Read every key first so that a wrong type fails the record even when the id is missing.
    const std::optional<QString> id = text::trimmedOrNull(o.optString("id"));
    const std::optional<QString> name = text::trimmedOrNull(o.optString("name"));
    const std::optional<QString> createdText = o.optString("createdAt");
    const std::optional<int64_t> colorValue = o.optInt("colorValue");
    std::optional<QString> emoji = o.optString("avatarEmoji");
    // Unlike the token, a blank emoji stays as an empty string instead of becoming absent.
    if (emoji) emoji = text::trim(*emoji);
    const std::optional<QString> token = text::trimmedOrNull(o.optString("avatarToken"));
    std::optional<DateTime> avatarUpdatedAt = o.optDateTime("avatarUpdatedAt");
    if (avatarUpdatedAt) avatarUpdatedAt = avatarUpdatedAt->toUtc();

    if (!id || !name) return std::nullopt;
    // A record without a readable creation time gets a new one at each load until it is written
    // back.
    const std::optional<DateTime> created = DateTime::parse(createdText);
    return Profile(*id, *name, created ? *created : clock.now(), colorValue, emoji, token, avatarUpdatedAt);
}

} // namespace zelv

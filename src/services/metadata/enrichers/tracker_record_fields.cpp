/*
 * Reads text, nested objects and genre names out of loose JSON, and builds a cast list without
 * repeated names.
 */
#include "services/metadata/enrichers/tracker_record_fields.h"

namespace zelv::tracker_fields {

std::optional<QString> trimmedText(const JsonObject& o, std::string_view key) {
    std::optional<QString> t = o.optString(key);
    if (t) *t = t->trimmed();
    return t;
}

// Tests for empty text only, so it relies on trimmedText having run first: three spaces given
// directly would pass.
std::optional<QString> nonBlank(std::optional<QString> text) {
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

std::optional<JsonObject> objectField(const JsonObject& o, std::string_view key) {
    const JsonValue v = o.value(key);
    return v.isObject() ? std::optional<JsonObject>(v.toObject()) : std::nullopt;
}

QStringList genresOf(const JsonObject& o) {
    QStringList out;
    const JsonValue g = o.value("genres");
    if (g.isMissing()) return out;
    if (!g.isArray()) json::throwTypeError("genres", "an array");
    for (const JsonValue& v : g.toArray()) {
        if (v.isNull()) continue;
        // A number or other non-text entry is taken in its text form.
        const QString t = (v.isString() ? v.toString() : v.textForm()).trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// Names are compared trimmed and in lower case, so "Jo" and " jo " count once, with the first
// one's spelling and role.
void CastList::add(const QString& name, const std::optional<QString>& role,
                   const std::optional<QString>& picture, int64_t order) {
    const QString n = name.trimmed();
    if (n.isEmpty() || m_taken.contains(n.toLower())) return;
    m_taken.insert(n.toLower());
    m_list.append(CastMember({.name = n, .character = role, .profileUrl = picture, .order = order}));
}

} // namespace zelv::tracker_fields

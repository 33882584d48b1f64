/*
 * Reads and writes a cast entry as a JSON object with four fixed keys.
 */
#include "models/cast_member.h"

#include "base/json.h"

namespace zelv {

void CastMember::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("name", m_d.name);
    w.field("character", m_d.character);
    w.field("profileUrl", m_d.profileUrl);
    w.field("order", m_d.order);
    w.endObject();
}

std::string CastMember::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

CastMember CastMember::fromJson(const JsonObject& obj) {
    // A missing name becomes an empty string and a missing order 0, while character and profileUrl
    // stay absent.
    return CastMember({
        .name = obj.stringOr("name", QString()),
        .character = obj.optString("character"),
        .profileUrl = obj.optString("profileUrl"),
        .order = obj.intOr("order", 0),
    });
}

} // namespace zelv

#include "models/serializd_credentials.h"

#include "base/json.h"
#include "base/text.h"

namespace zelv {

bool SerializdCredentials::isAuthenticated() const {
    return text::hasText(m_f.accessToken);
}

QStringList SerializdCredentials::secretTexts() const {
    return m_f.accessToken && !m_f.accessToken->isEmpty() ? QStringList{*m_f.accessToken} : QStringList();
}

SerializdCredentials SerializdCredentials::copyWith(const Changes& c) const {
    return SerializdCredentials(
        {.accessToken = m_f.accessToken, .username = c.username ? c.username : m_f.username});
}

void SerializdCredentials::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("accessToken", m_f.accessToken);
    w.field("username", m_f.username);
    w.endObject();
}

std::string SerializdCredentials::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

SerializdCredentials SerializdCredentials::fromJson(const JsonObject& o) {
    return SerializdCredentials(
        {.accessToken = o.optString("accessToken"), .username = o.optString("username")});
}

} // namespace zelv

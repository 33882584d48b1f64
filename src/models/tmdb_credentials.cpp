/*
 * Keeps one key and carries it to and from a one-field JSON object; a key of blanks only is stored
 * as given but counts as not configured.
 */
#include "models/tmdb_credentials.h"

#include "base/json.h"
#include "base/text.h"

namespace zelv {

bool TmdbCredentials::isConfigured() const {
    return !text::isBlank(m_apiKey);
}

QStringList TmdbCredentials::secretTexts() const {
    // Tests for empty, not blank, so a key of blanks is still listed.
    return m_apiKey.isEmpty() ? QStringList() : QStringList{m_apiKey};
}

void TmdbCredentials::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("apiKey", m_apiKey);
    w.endObject();
}

std::string TmdbCredentials::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

TmdbCredentials TmdbCredentials::fromJson(const JsonObject& o) {
    return TmdbCredentials(o.optString("apiKey").value_or(QString()));
}

} // namespace zelv

/*
 * Answers from the held fields whether Trakt is set up and signed in, lists the secret texts, and
 * writes and reads the record as JSON.
 */
#include "models/trakt_credentials.h"

#include "base/json.h"
#include "base/text.h"

namespace zelv {

bool TraktCredentials::isConfigured() const {
    return !text::isBlank(m_f.clientId);
}

// The expiry plays no part: an expired token still counts as authenticated here.
bool TraktCredentials::isAuthenticated() const {
    return isConfigured() && m_f.accessToken && !m_f.accessToken->isEmpty();
}

// The client id is not among them, and empty texts are left out so that each entry has something
// to match.
QStringList TraktCredentials::secretTexts() const {
    QStringList out;
    if (!m_f.clientSecret.isEmpty()) out << m_f.clientSecret;
    if (m_f.accessToken && !m_f.accessToken->isEmpty()) out << *m_f.accessToken;
    if (m_f.refreshToken && !m_f.refreshToken->isEmpty()) out << *m_f.refreshToken;
    return out;
}

void TraktCredentials::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("clientId", m_f.clientId);
    w.field("clientSecret", m_f.clientSecret);
    w.field("accessToken", m_f.accessToken);
    w.field("refreshToken", m_f.refreshToken);
    w.key("expiresAt");
    if (m_f.expiresAt)
        w.value(m_f.expiresAt->toIsoString());
    else
        w.null();
    w.endObject();
}

std::string TraktCredentials::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

TraktCredentials TraktCredentials::fromJson(const JsonObject& o) {
    // A missing client id or secret becomes an empty text, whereas a missing token stays absent,
    // so null tokens survive a round trip.
    return TraktCredentials({
        .clientId = o.optString("clientId").value_or(QString()),
        .clientSecret = o.optString("clientSecret").value_or(QString()),
        .accessToken = o.optString("accessToken"),
        .refreshToken = o.optString("refreshToken"),
        .expiresAt = o.optDateTime("expiresAt"),
    });
}

} // namespace zelv

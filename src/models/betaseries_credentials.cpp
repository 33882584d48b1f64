#include "models/betaseries_credentials.h"

#include "base/json.h"
#include "base/text.h"

namespace zelv {

QString BetaseriesCredentials::effectiveApiKey() const {
    return text::trim(m_f.apiKey);
}
QString BetaseriesCredentials::effectiveApiSecret() const {
    return text::trim(m_f.apiSecret);
}
bool BetaseriesCredentials::isConfigured() const {
    return !effectiveApiKey().isEmpty();
}

bool BetaseriesCredentials::isAuthenticated() const {
    return isConfigured() && m_f.accessToken && !m_f.accessToken->isEmpty();
}

QStringList BetaseriesCredentials::secretTexts() const {
    QStringList out;
    if (!m_f.apiSecret.isEmpty()) out << m_f.apiSecret;
    if (m_f.accessToken && !m_f.accessToken->isEmpty()) out << *m_f.accessToken;
    return out;
}

void BetaseriesCredentials::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("apiKey", m_f.apiKey);
    w.field("apiSecret", m_f.apiSecret);
    w.field("accessToken", m_f.accessToken);
    w.field("login", m_f.login);
    w.endObject();
}

std::string BetaseriesCredentials::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

BetaseriesCredentials BetaseriesCredentials::fromJson(const JsonObject& o) {
    return BetaseriesCredentials({
        .apiKey = o.optString("apiKey").value_or(QString()),
        .apiSecret = o.optString("apiSecret").value_or(QString()),
        .accessToken = o.optString("accessToken"),
        .login = o.optString("login"),
    });
}

} // namespace zelv

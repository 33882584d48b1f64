/*
 * Works out which client id applies, derives the account's state from it and converts the account
 * to and from JSON. The state queries build on one another: authenticated needs configured, which
 * needs an effective id.
 */
#include "models/simkl_credentials.h"

#include "base/json.h"
#include "base/text.h"
#include "models/service_client_defaults.h"

namespace zelv {

QString SimklCredentials::effectiveClientId() const {
    const QString own = text::trim(m_f.clientId);
    return own.isEmpty() ? builtInSimklClientId() : own;
}

bool SimklCredentials::isConfigured() const {
    return !effectiveClientId().isEmpty();
}

bool SimklCredentials::isAuthenticated() const {
    // A stored token alone is not enough; with no client id in effect the account counts as signed
    // out.
    return isConfigured() && m_f.accessToken && !m_f.accessToken->isEmpty();
}

bool SimklCredentials::usesBundledClientId() const {
    return text::isBlank(m_f.clientId);
}

QStringList SimklCredentials::secretTexts() const {
    return m_f.accessToken && !m_f.accessToken->isEmpty() ? QStringList{*m_f.accessToken} : QStringList();
}

void SimklCredentials::writeJson(JsonWriter& w) const {
    w.beginObject();
    // Stores the user's own id as entered, never the built-in one, so an empty id keeps following
    // the build.
    w.field("clientId", m_f.clientId);
    w.field("accessToken", m_f.accessToken);
    w.endObject();
}

std::string SimklCredentials::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

SimklCredentials SimklCredentials::fromJson(const JsonObject& o) {
    return SimklCredentials(
        {.clientId = o.optString("clientId").value_or(QString()), .accessToken = o.optString("accessToken")});
}

} // namespace zelv

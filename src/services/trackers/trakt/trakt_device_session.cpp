#include "services/trackers/trakt/trakt_device_session.h"

#include "base/json.h"
#include "services/trackers/trakt/trakt_service_settings.h"

namespace zelv {

namespace {

bool webAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

std::optional<QString> trimmed(const JsonObject& o, std::string_view key) {
    std::optional<QString> t = o.optString(key);
    if (t) *t = t->trimmed();
    return t;
}

} // namespace

std::optional<QUrl> parseOptionalUri(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QUrl url(t, QUrl::StrictMode);
    if (!webAddress(url)) return std::nullopt;
    return url;
}

QUrl devicePinScanUri(const QUrl& verificationUrl, const std::optional<QUrl>& complete) {
    return complete && webAddress(*complete) ? *complete : verificationUrl;
}

DeviceSignInSession DeviceSignInSession::fromJson(const JsonObject& o, const QUrl& activationPage,
                                                  int64_t defaultExpiresIn, int64_t defaultInterval) {
    DeviceSignInSession s;
    std::optional<QString> page = o.value("verification_url").isMissingOrNull()
                                      ? trimmed(o, "verification_uri")
                                      : trimmed(o, "verification_url");
    s.verificationUrl = parseOptionalUri(page).value_or(activationPage);
    s.deviceCode = trimmed(o, "device_code").value_or(QString());
    s.userCode = trimmed(o, "user_code").value_or(QString());
    s.verificationUriComplete = parseOptionalUri(o.optString("verification_uri_complete"));
    s.expiresIn = o.optInt("expires_in").value_or(defaultExpiresIn);
    s.interval = o.optInt("interval").value_or(defaultInterval);
    return s;
}

TraktDeviceSession TraktDeviceSession::fromJson(const JsonObject& o) {
    TraktDeviceSession s;
    static_cast<DeviceSignInSession&>(s) = DeviceSignInSession::fromJson(
        o, TraktServiceSettings::current().activationPage, kDefaultExpiresIn, kDefaultInterval);
    return s;
}

TraktTokenResult TraktTokenResult::fromJson(const JsonObject& o) {
    TraktTokenResult r;
    r.accessToken = trimmed(o, "access_token").value_or(QString());
    r.refreshToken = trimmed(o, "refresh_token");
    r.expiresIn = o.optInt("expires_in");
    return r;
}

} // namespace zelv

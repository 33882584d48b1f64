#pragma once

// A pending device sign-in (Trakt's, and BetaSeries' with its own defaults), its token answer,
// and the shared reading of the activation addresses: the QR code carries the address with the
// code built in when the service sent a usable one, the bare activation page otherwise. Only
// http and https addresses are taken.

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace zelv {

class JsonObject;

// None for nothing, a blank text, a text that is no address, or one without a scheme or host;
// an address of another scheme than http or https is none as well.
std::optional<QUrl> parseOptionalUri(const std::optional<QString>& text);
QUrl devicePinScanUri(const QUrl& verificationUrl, const std::optional<QUrl>& complete);

struct DeviceSignInSession {
    QString deviceCode{};
    QString userCode{};
    QUrl verificationUrl{};
    std::optional<QUrl> verificationUriComplete{};
    int64_t expiresIn = 0; // seconds
    int64_t interval = 0;  // seconds

    QUrl scanUri() const { return devicePinScanUri(verificationUrl, verificationUriComplete); }

    // "verification_url", only when missing or null "verification_uri"; a missing or empty one
    // (or one that is no http(s) address) gives the activation page. Members of another JSON
    // type throw JsonFormatError.
    static DeviceSignInSession fromJson(const JsonObject& o, const QUrl& activationPage,
                                        int64_t defaultExpiresIn, int64_t defaultInterval);
};

struct TraktDeviceSession : DeviceSignInSession {
    static constexpr int64_t kDefaultExpiresIn = 600;
    static constexpr int64_t kDefaultInterval = 5;
    static TraktDeviceSession fromJson(const JsonObject& o);
};

struct TraktTokenResult {
    QString accessToken{}; // trimmed
    std::optional<QString> refreshToken{};
    std::optional<int64_t> expiresIn{};

    static TraktTokenResult fromJson(const JsonObject& o);
};

} // namespace zelv

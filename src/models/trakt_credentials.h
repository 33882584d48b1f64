#pragma once

#include "base/date_time.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

// The user's Trakt API application and the tokens of the device sign-in. The empty record
// stands for Trakt not being set up. Kept in secure storage; never logged.
class TraktCredentials {
public:
    struct Fields {
        QString clientId{};
        QString clientSecret{};                // secret
        std::optional<QString> accessToken{};  // secret
        std::optional<QString> refreshToken{}; // secret
        std::optional<DateTime> expiresAt{};   // local sign-in time plus the token's lifetime
    };

    TraktCredentials() = default;
    explicit TraktCredentials(Fields f) : m_f(std::move(f)) {}

    const QString& clientId() const { return m_f.clientId; }
    const QString& clientSecret() const { return m_f.clientSecret; }
    const std::optional<QString>& accessToken() const { return m_f.accessToken; }
    const std::optional<QString>& refreshToken() const { return m_f.refreshToken; }
    const std::optional<DateTime>& expiresAt() const { return m_f.expiresAt; }

    // A client id that is not blank.
    bool isConfigured() const;
    // Configured and an access token that is not empty (not trimmed).
    bool isAuthenticated() const;
    // The client secret and tokens that are set, for the log redactor.
    QStringList secretTexts() const;

    // All five keys; tokens and expiry null when absent, the expiry as held.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError for a member that is not a string or null.
    static TraktCredentials fromJson(const JsonObject& o);

private:
    Fields m_f;
};

} // namespace zelv

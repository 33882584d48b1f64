#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

// The user's BetaSeries application (key, also the OAuth client id, and secret) and the
// member token and login of the device sign-in. Values are kept untrimmed.
class BetaseriesCredentials {
public:
    struct Fields {
        QString apiKey{};
        QString apiSecret{};                  // secret
        std::optional<QString> accessToken{}; // secret
        std::optional<QString> login{};
    };

    BetaseriesCredentials() = default;
    explicit BetaseriesCredentials(Fields f) : m_f(std::move(f)) {}

    const QString& apiKey() const { return m_f.apiKey; }
    const QString& apiSecret() const { return m_f.apiSecret; }
    const std::optional<QString>& accessToken() const { return m_f.accessToken; }
    const std::optional<QString>& login() const { return m_f.login; }

    QString effectiveApiKey() const;    // trimmed
    QString effectiveApiSecret() const; // trimmed
    // The trimmed key is not empty.
    bool isConfigured() const;
    // Configured and an access token that is not empty (not trimmed).
    bool isAuthenticated() const;
    // The API secret and token that are set, for the log redactor.
    QStringList secretTexts() const;

    // All four keys; token and login null when absent.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // A member of another type than string or null throws JsonFormatError.
    static BetaseriesCredentials fromJson(const JsonObject& o);

private:
    Fields m_f;
};

} // namespace zelv

#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

// The SIMKL account: the user's own client id (empty: the built-in one applies) and the
// access token of the PIN sign-in (a secret).
class SimklCredentials {
public:
    struct Fields {
        QString clientId{};
        std::optional<QString> accessToken{};
    };

    SimklCredentials() = default;
    explicit SimklCredentials(Fields f) : m_f(std::move(f)) {}

    const QString& clientId() const { return m_f.clientId; }
    const std::optional<QString>& accessToken() const { return m_f.accessToken; }

    // The trimmed client id, or the built-in one when that is empty (itself empty for a build
    // given none).
    QString effectiveClientId() const;
    // A client id is in effect: the user's own, or the build's.
    bool isConfigured() const;
    // Configured and an access token that is not empty (not trimmed).
    bool isAuthenticated() const;
    // No client id of the user's own.
    bool usesBundledClientId() const;
    QStringList secretTexts() const;

    // {"clientId": …, "accessToken": … or null}
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Missing or null "clientId" reads as empty; a member of another type throws JsonFormatError.
    static SimklCredentials fromJson(const JsonObject& o);

private:
    Fields m_f;
};

} // namespace zelv

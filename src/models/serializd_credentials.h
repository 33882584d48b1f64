#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

// A Serializd login: the access token (a secret) and the user name. Both absent is the
// empty record.
class SerializdCredentials {
public:
    struct Fields {
        std::optional<QString> accessToken{};
        std::optional<QString> username{};
    };
    struct Changes {
        std::optional<QString> username{};
    };

    SerializdCredentials() = default;
    explicit SerializdCredentials(Fields f) : m_f(std::move(f)) {}

    const std::optional<QString>& accessToken() const { return m_f.accessToken; }
    const std::optional<QString>& username() const { return m_f.username; }

    // An access token that, trimmed, is not empty.
    bool isAuthenticated() const;
    QStringList secretTexts() const;
    // A new user name when one is given; the access token stays.
    SerializdCredentials copyWith(const Changes& c) const;

    // Both keys, null when absent.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Each member a string or null; another type throws JsonFormatError.
    static SerializdCredentials fromJson(const JsonObject& o);

private:
    Fields m_f;
};

} // namespace zelv

#pragma once

#include "base/date_time.h"
#include "base/json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace zelv {

// One user profile of the profile list.
class Profile {
public:
    Profile(QString id, QString name, DateTime createdAt, std::optional<int64_t> colorValue = std::nullopt,
            std::optional<QString> avatarEmoji = std::nullopt,
            std::optional<QString> avatarToken = std::nullopt,
            std::optional<DateTime> avatarUpdatedAt = std::nullopt);

    static inline const QString kDefaultId = QStringLiteral("default");

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const DateTime& createdAt() const { return m_createdAt; }
    const std::optional<int64_t>& colorValue() const { return m_colorValue; }
    const std::optional<QString>& avatarEmoji() const { return m_avatarEmoji; }
    // Fingerprint of the custom picture; absent when there is none.
    const std::optional<QString>& avatarToken() const { return m_avatarToken; }
    // When the picture was last set or removed (UTC).
    const std::optional<DateTime>& avatarUpdatedAt() const { return m_avatarUpdatedAt; }

    bool hasAvatar() const { return m_avatarToken && !m_avatarToken->isEmpty(); }
    bool isDefault() const { return m_id == kDefaultId; }

    struct Changes {
        std::optional<QString> name{};
        std::optional<QString> avatarToken{};
        std::optional<DateTime> avatarUpdatedAt{};
        // Drops the picture's token (a given avatarToken is ignored); avatarUpdatedAt still applies.
        bool clearAvatar = false;
    };
    Profile copyWith(const Changes& c) const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // nullopt when "id" or "name" is missing or blank; a value of the wrong type throws
    // JsonFormatError. A missing or unparsable "createdAt" takes the clock's current local time.
    static std::optional<Profile> tryFromJson(const JsonObject& o, const Clock& clock = Clock::system());

private:
    QString m_id;
    QString m_name;
    DateTime m_createdAt;
    std::optional<int64_t> m_colorValue;
    std::optional<QString> m_avatarEmoji;
    std::optional<QString> m_avatarToken;
    std::optional<DateTime> m_avatarUpdatedAt;
};

} // namespace zelv

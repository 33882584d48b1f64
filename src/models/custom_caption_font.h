#pragma once

#include "base/json.h"

#include <QString>

#include <optional>
#include <string>

namespace zelv {

// A font the user added for captions: imported into the profile's caption fonts folder
// (fileName set) or named from the system's fonts (no fileName).
class CustomCaptionFont {
public:
    explicit CustomCaptionFont(QString family, std::optional<QString> fileName = std::nullopt);

    const QString& family() const { return m_family; }
    const std::optional<QString>& fileName() const { return m_fileName; }

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // The stored form, trimmed; nullopt for an entry without a family. A blank fileName counts
    // as none. A value of the wrong type throws JsonFormatError.
    static std::optional<CustomCaptionFont> tryFromJson(const JsonObject& o);

private:
    QString m_family;
    std::optional<QString> m_fileName;
};

} // namespace zelv

#pragma once

#include "base/json.h"

#include <QString>

#include <optional>
#include <string>

namespace zelv {

// An audio file that lies beside an item's stream.
class ExternalAudio {
public:
    struct Fields {
        QString url{}; // may be empty in a record just read; lists drop such records
        std::optional<QString> language{};
        std::optional<QString> label{};
        bool isDefault = false;
    };

    ExternalAudio() = default;
    explicit ExternalAudio(Fields fields) : m(std::move(fields)) {}

    const QString& url() const { return m.url; }
    const std::optional<QString>& language() const { return m.language; }
    const std::optional<QString>& label() const { return m.label; }
    bool isDefault() const { return m.isDefault; }
    const Fields& fields() const { return m; }

    // "Commentary · EN"; "Audio" when there is nothing to show.
    QString displayLabel() const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError for a non-text value under a text key it reads.
    static ExternalAudio fromJson(const JsonObject& obj);

private:
    Fields m;
};

} // namespace zelv

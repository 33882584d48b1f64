#pragma once

#include "base/json.h"

#include <QString>

#include <optional>
#include <string>

namespace zelv {

// A subtitle file that lies beside an item's stream.
class ExternalSubtitle {
public:
    struct Fields {
        QString url{}; // may be empty in a record just read; lists drop such records
        std::optional<QString> language{};
        std::optional<QString> label{};
        bool isDefault = false;
        bool forced = false;
        bool hearingImpaired = false;
        std::optional<QString> format{};
    };

    ExternalSubtitle() = default;
    explicit ExternalSubtitle(Fields fields) : m(std::move(fields)) {}

    const QString& url() const { return m.url; }
    const std::optional<QString>& language() const { return m.language; }
    const std::optional<QString>& label() const { return m.label; }
    bool isDefault() const { return m.isDefault; }
    bool forced() const { return m.forced; }
    bool hearingImpaired() const { return m.hearingImpaired; }
    const std::optional<QString>& format() const { return m.format; }
    const Fields& fields() const { return m; }

    // "English · EN · Forced · SDH"; "Subtitle" when there is nothing to show.
    QString displayLabel() const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError for a non-text value under a text key it reads.
    static ExternalSubtitle fromJson(const JsonObject& obj);

private:
    Fields m;
};

} // namespace zelv

#pragma once

// Which marked segments the player skips by itself.

#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

class SkipSegmentSettings {
public:
    struct Fields {
        bool autoSkipIntro = false;
        bool autoSkipRecap = false;
        bool autoSkipCredits = false;
    };

    SkipSegmentSettings() = default;
    explicit SkipSegmentSettings(Fields fields) : m(fields) {}

    bool autoSkipIntro() const { return m.autoSkipIntro; }
    bool autoSkipRecap() const { return m.autoSkipRecap; }
    bool autoSkipCredits() const { return m.autoSkipCredits; }

    struct Changes {
        std::optional<bool> autoSkipIntro{};
        std::optional<bool> autoSkipRecap{};
        std::optional<bool> autoSkipCredits{};
    };
    SkipSegmentSettings copyWith(const Changes& c) const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Missing or null keys read as false; a value of the wrong type throws JsonFormatError.
    static SkipSegmentSettings fromJson(const JsonObject& o);

private:
    Fields m;
};

} // namespace zelv

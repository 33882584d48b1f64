#pragma once

#include "base/date_time.h"
#include "base/json.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace zelv {

// The kind of a skippable span. Stored by name; the order is the order of the values list.
enum class MediaSegmentType { intro, recap, credits, preview };

QString toName(MediaSegmentType v);
std::optional<MediaSegmentType> mediaSegmentTypeFromName(QStringView name); // exact match
QString toDiagnosticString(MediaSegmentType v);                             // "MediaSegmentType.intro"

// A skippable span of a title.
class MediaSegment {
public:
    struct Fields {
        MediaSegmentType type = MediaSegmentType::intro;
        Duration start{0};
        std::optional<Duration> end{}; // exclusive; absent: runs to the end of the title
        QString source{};              // "catalog", "theintrodb", "introdb", "jellyfin", "emby", "unknown"
        std::optional<double> confidence{};
    };

    MediaSegment() = default;
    explicit MediaSegment(Fields fields) : m(std::move(fields)) {}

    MediaSegmentType type() const { return m.type; }
    Duration start() const { return m.start; }
    const std::optional<Duration>& end() const { return m.end; }
    const QString& source() const { return m.source; }
    const std::optional<double>& confidence() const { return m.confidence; }
    const Fields& fields() const { return m; }

    // At or after the start and, when there is an end, before it.
    bool contains(Duration position) const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError on a wrong type, or a missing or unknown type name.
    static MediaSegment fromJson(const JsonObject& obj);

private:
    Fields m;
};

} // namespace zelv

/*
 * Writes segments to JSON, reads them back and tests whether a position lies inside one. Times are
 * Duration values in memory and whole milliseconds in JSON, and the type travels as its name.
 * Reading insists on a known type, while the other members may be absent.
 */
#include "models/media_segment.h"

#include "models/enum_names.h"
#include "models/recurring_texts.h"

#include <algorithm>

namespace zelv {

namespace {
constexpr const char16_t* kTypeNames[] = {u"intro", u"recap", u"credits", u"preview"};
constexpr const char* kTypeNamesUtf8[] = {"intro", "recap", "credits", "preview"};

// Milliseconds from JSON, bounded so that the microsecond count cannot overflow.
Duration durationFromMillis(int64_t ms) {
    // The largest count that still fits in 64 bits after multiplying by 1000: 9223372036854775 ms.
    // Values beyond it in either direction are clamped, not rejected.
    constexpr int64_t kMax = INT64_MAX / 1000;
    return millisToDuration(std::clamp(ms, -kMax, kMax));
}
} // namespace

QString toName(MediaSegmentType v) {
    return enumName(std::span(kTypeNames), v);
}
std::optional<MediaSegmentType> mediaSegmentTypeFromName(QStringView name) {
    return enumFromName<MediaSegmentType>(std::span(kTypeNames), name);
}
QString toDiagnosticString(MediaSegmentType v) {
    return QStringLiteral("MediaSegmentType.") + toName(v);
}

// A span from 10 s to 20 s contains 10 s but not 20 s, so of two spans that touch, only the later
// one matches at the border.
bool MediaSegment::contains(Duration position) const {
    return position >= m.start && (!m.end || position < *m.end);
}

void MediaSegment::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("type", kTypeNamesUtf8[static_cast<size_t>(m.type)]);
    w.field("startMs", durationToMillis(m.start));
    // An open end is written as an explicit null, so the member appears in each object.
    w.key("endMs");
    if (m.end)
        w.value(durationToMillis(*m.end));
    else
        w.null();
    w.field("source", m.source);
    w.field("confidence", m.confidence);
    w.endObject();
}

std::string MediaSegment::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

MediaSegment MediaSegment::fromJson(const JsonObject& obj) {
    Fields f;
    const QString typeName = obj.requireString("type");
    const auto type = mediaSegmentTypeFromName(typeName);
    if (!type) throw JsonFormatError(QStringLiteral("Unknown segment type \"%1\"").arg(typeName));
    f.type = *type;
    // Without a startMs the span begins at 0.
    f.start = durationFromMillis(obj.intOr("startMs", 0));
    // An absent end leaves f.end empty, which contains() treats as running on without limit.
    if (auto end = obj.optInt("endMs")) f.end = durationFromMillis(*end);
    f.source = recurring::optString(obj.value("source"), "source").value_or(QStringLiteral("unknown"));
    f.confidence = obj.optDouble("confidence");
    return MediaSegment(std::move(f));
}

} // namespace zelv

/*
 * Holds a guide programme as a shared, read-only block of data and derives times, progress, keys
 * and JSON from it. Copies share the same block, which is never changed after construction, so
 * copying is cheap. Clock texts use local time, while keys and JSON use UTC and so don't depend on
 * the viewer's time zone.
 */
#include "models/epg_program.h"

#include "base/json.h"

#include <algorithm>

namespace zelv {

namespace {
// Default-built programmes share one empty block, so the accessors have data to read without an
// allocation each.
const std::shared_ptr<const EpgProgram::Data>& emptyData() {
    static const auto empty = std::make_shared<const EpgProgram::Data>();
    return empty;
}

QString twoDigits(int v) {
    return QString::number(v).rightJustified(2, u'0');
}
} // namespace

EpgProgram::EpgProgram() : m_d(emptyData()) {}
EpgProgram::EpgProgram(Data data) : m_d(std::make_shared<const Data>(std::move(data))) {}

Duration EpgProgram::duration() const {
    // Negative when the end lies before the start.
    return Duration(m_d->end.micros() - m_d->start.micros());
}

bool EpgProgram::isAiringAt(const DateTime& instant) const {
    return !instant.isBefore(m_d->start) && instant.isBefore(m_d->end);
}

double EpgProgram::progressAt(const DateTime& instant) const {
    if (!isAiringAt(instant)) return 0;
    const int64_t lengthMs = durationToMillis(duration());
    // Guards the division when the length comes to zero in whole milliseconds. For 20:00 to 21:00,
    // 20:15 gives 900000 / 3600000 = 0.25.
    if (lengthMs == 0) return 0;
    const int64_t elapsedMs = durationToMillis(Duration(instant.micros() - m_d->start.micros()));
    return std::clamp(double(elapsedMs) / double(lengthMs), 0.0, 1.0);
}

QString EpgProgram::clockOf(const DateTime& instant) {
    const CivilTime c = instant.toLocal().civil();
    return twoDigits(c.hour) + u':' + twoDigits(c.minute);
}

QString EpgProgram::timeWindow() const {
    return clockOf(m_d->start) + u'\u2013' + clockOf(m_d->end);
}

QString EpgProgram::reminderKey(const QString& channelItemId, const EpgProgram& program) {
    // A programme whose start or title changes in the guide gets a different key.
    return channelItemId + u'|' + QString::number(program.start().toUtc().millis()) + u'|' + program.title();
}

void EpgProgram::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("channelId", m_d->channelId);
    w.field("title", m_d->title);
    w.field("start", m_d->start.toUtc().toIsoString());
    w.field("end", m_d->end.toUtc().toIsoString());
    // Absent optional values are left out, not written as null.
    if (m_d->description) w.field("description", *m_d->description);
    if (m_d->imageUrl) w.field("imageUrl", *m_d->imageUrl);
    if (m_d->catchupId) w.field("catchupId", *m_d->catchupId);
    w.field("hasArchive", m_d->hasArchive);
    w.endObject();
}

std::string EpgProgram::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

} // namespace zelv

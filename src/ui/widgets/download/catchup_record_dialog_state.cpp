/*
 * Holds the choices of one recording: an end, a length and a title, from which the start, the
 * download window and the labels are computed on demand. Changing the length or the end emits
 * changed, which makes QML read the derived texts and picker bounds again. The first answer,
 * download() or cancel(), is final and ends with closed.
 */
#include "ui/widgets/download/catchup_record_dialog_state.h"

#include "models/downloads/catchup_air_date.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zelv {

namespace {

constexpr std::array<int, 6> kLengths{30, 60, 90, 120, 180, 240};
constexpr int64_t kMinuteMicros = 60'000'000;
constexpr int64_t kDayMicros = 24 * 60 * kMinuteMicros;

// A channel stored with 0 days counts as 1 and one with 30 as 14, so the archive span is never
// empty.
int archiveDays(const MediaItem& archive) {
    return int(std::clamp<int64_t>(archive.catchupDays(), 1, CatchupRecordDialogState::kMaxArchiveDays));
}

QVariantMap dayOf(const DateTime& time) {
    const CivilTime c = time.toLocal().civil();
    return {{QStringLiteral("year"), c.year},
            {QStringLiteral("month"), c.month},
            {QStringLiteral("day"), c.day},
            {QStringLiteral("hour"), c.hour},
            {QStringLiteral("minute"), c.minute}};
}

} // namespace

CatchupRecordDialogState::CatchupRecordDialogState(MediaItem archive, QString channelTitle,
                                                   std::optional<DateTime> initialStart,
                                                   std::optional<int> initialLengthMinutes,
                                                   std::optional<QString> initialTitle,
                                                   std::function<DateTime()> now, QObject* parent)
    : QObject(parent), m_archive(std::move(archive)), m_channelTitle(std::move(channelTitle)),
      m_now(std::move(now)) {
    // The clock is read once here, so that the earliest start and the suggested window rest on the
    // same moment.
    m_openedAt = m_now();
    m_earliestStart = m_openedAt.addMicros(-archiveDays(m_archive) * kDayMicros);
    const CatchupRecordEnd suggested =
        suggestCatchupRecordEndWindow(m_earliestStart, initialLengthMinutes, initialStart, m_openedAt);
    m_lengthMinutes = suggested.lengthMinutes;
    m_end = suggested.end;
    const QString given = initialTitle.value_or(QString()).trimmed();
    // A title that is missing or only spaces falls back to the channel's, such as "News
    // recording".
    m_title = given.isEmpty() ? m_channelTitle + QStringLiteral(" recording") : given;
}

DateTime CatchupRecordDialogState::start() const {
    // The constant is 64-bit, so the product is too; 240 minutes in microseconds would overflow an
    // int.
    return m_end.addMicros(-m_lengthMinutes * kMinuteMicros);
}

DvrDownloadWindow CatchupRecordDialogState::window() const {
    // The time is read anew on each call, so the same choice can give a different window, and
    // clamped flag, while the dialog stays open.
    return computeDvrDownloadWindow(Duration(archiveDays(m_archive) * kDayMicros), m_now(), Duration(0),
                                    Duration(0), std::chrono::minutes(m_lengthMinutes), start());
}

QString CatchupRecordDialogState::infoLine() const {
    return QStringLiteral("Up to ") + QString::number(m_archive.catchupDays()) +
           QStringLiteral("d catchup · max 4h per download") +
           (window().clamped ? QStringLiteral(" (window will be clamped)") : QString());
}

void CatchupRecordDialogState::setTitle(const QString& title) {
    if (title == m_title) return;
    m_title = title;
    Q_EMIT titleChanged();
}

QString CatchupRecordDialogState::endLabel() const {
    return formatCatchupAirDate(m_end);
}

QVariantList CatchupRecordDialogState::lengths() {
    QVariantList out;
    for (const int length : kLengths)
        out.append(length);
    return out;
}

QString CatchupRecordDialogState::estimate() const {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(window().duration).count();
    return QStringLiteral("Will download about ") + QString::number(minutes) + QStringLiteral(" min");
}

DateTime CatchupRecordDialogState::firstAllowedEnd() const {
    const DateTime first = m_earliestStart.addMicros(m_lengthMinutes * kMinuteMicros);
    // With at least one archive day and selectable lengths of at most 240 minutes, the fallback
    // can apply only to a length set by the constructor.
    return first.isAfter(m_openedAt) ? m_earliestStart : first;
}

QVariantMap CatchupRecordDialogState::pickerBounds() const {
    // While a pick is under way the latest end is the frozen moment it began; otherwise it is the
    // current time.
    return {{QStringLiteral("first"), dayOf(firstAllowedEnd())},
            {QStringLiteral("last"), dayOf(m_pickBegan.value_or(m_now()))},
            {QStringLiteral("current"), dayOf(m_end)}};
}

void CatchupRecordDialogState::setLength(int minutes) {
    // A value outside the table is ignored, whatever the caller sends; the suggested length from
    // the constructor does not pass through this check.
    if (std::find(kLengths.begin(), kLengths.end(), minutes) == kLengths.end()) return;
    if (minutes == m_lengthMinutes) return;
    m_lengthMinutes = minutes;
    Q_EMIT changed();
}

void CatchupRecordDialogState::beginPick() {
    m_pickBegan = m_now();
    Q_EMIT changed();
}

void CatchupRecordDialogState::pickEnd(int year, int month, int day, int hour, int minute) {
    // Taking the frozen moment also clears it, so a later pick without beginPick() is bounded by
    // its own time.
    const DateTime last = std::exchange(m_pickBegan, std::nullopt).value_or(m_now());
    const DateTime first = firstAllowedEnd();
    DateTime picked = DateTime::local(year, month, day, hour, minute);
    if (picked.isBefore(first)) picked = first;
    // The upper bound is applied last and so wins if the two ever cross. With picking begun at
    // 21:15, a choice of 23:50 on that day becomes 21:15.
    if (picked.isAfter(last)) picked = last;
    if (picked == m_end) return;
    m_end = picked;
    Q_EMIT changed();
}

void CatchupRecordDialogState::download() {
    // The flag is set before any signal goes out, so a second click, or a cancel after a download,
    // emits nothing.
    if (std::exchange(m_answered, true)) return;
    // accepted must come before closed: its receiver still reads the choices from this object, and
    // closed lets the opener drop it.
    Q_EMIT accepted();
    Q_EMIT closed();
}

void CatchupRecordDialogState::cancel() {
    if (std::exchange(m_answered, true)) return;
    Q_EMIT closed();
}

} // namespace zelv

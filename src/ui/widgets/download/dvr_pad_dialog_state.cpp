/*
 * Holds the two paddings of a programme download and derives the archive window they lead to. The
 * setters clamp and announce changes, estimate words the result of window, and download or cancel
 * ends the dialog once.
 */
#include "ui/widgets/download/dvr_pad_dialog_state.h"

#include "models/downloads/catchup_air_date.h"

#include <algorithm>

namespace zelv {

namespace {

int wholeMinutes(Duration d) {
    // The cast drops the seconds: 7 min 59 s counts as 7.
    return int(std::chrono::duration_cast<std::chrono::minutes>(d).count());
}

int clampPad(int minutes) {
    return std::clamp(minutes, 0, DvrPadDialogState::kMaxPad);
}

} // namespace

DvrPadDialogState::DvrPadDialogState(MediaItem channel, EpgProgram programme, Duration padBefore,
                                     Duration padAfter, std::function<DateTime()> now, QObject* parent)
    : QObject(parent), m_channel(std::move(channel)), m_programme(std::move(programme)),
      m_padBefore(clampPad(wholeMinutes(padBefore))), m_padAfter(clampPad(wholeMinutes(padAfter))),
      m_now(std::move(now)) {}

QString DvrPadDialogState::airDate() const {
    return formatCatchupAirDate(m_programme.start());
}

DvrDownloadWindow DvrPadDialogState::window() const {
    // A channel that reports 0 days counts as 1 and one that reports 30 as 14, so the depth lies
    // between 24 and 336 hours.
    const int days = std::clamp<int64_t>(m_channel.catchupDays(), 1, 14);
    const Duration depth = std::chrono::hours(24 * days);
    return computeDvrDownloadWindow(depth, m_now(), std::chrono::minutes(m_padAfter),
                                    std::chrono::minutes(m_padBefore), m_programme.duration(),
                                    m_programme.start());
}

QString DvrPadDialogState::estimate() const {
    const DvrDownloadWindow w = window();
    return QStringLiteral("About ") + QString::number(wholeMinutes(w.duration)) +
           QStringLiteral(" min with padding") +
           (w.clamped ? QStringLiteral(" (clamped to archive / 4h limit)") : QString());
}

void DvrPadDialogState::setPadBefore(int minutes) {
    const int next = clampPad(minutes);
    // Compared after clamping, so asking for 20 when the pad is already 15 emits nothing.
    if (next == m_padBefore) return;
    m_padBefore = next;
    Q_EMIT changed();
}

void DvrPadDialogState::setPadAfter(int minutes) {
    const int next = clampPad(minutes);
    if (next == m_padAfter) return;
    m_padAfter = next;
    Q_EMIT changed();
}

void DvrPadDialogState::download() {
    // The first answer wins; a second click, or a cancel after a download, emits nothing.
    if (std::exchange(m_answered, true)) return;
    // The pads go out before closed, since the opener drops the dialog on closed.
    Q_EMIT accepted(m_padBefore, m_padAfter);
    Q_EMIT closed();
}

void DvrPadDialogState::cancel() {
    if (std::exchange(m_answered, true)) return;
    Q_EMIT closed();
}

} // namespace zelv

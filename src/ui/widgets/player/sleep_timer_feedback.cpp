#include "ui/widgets/player/sleep_timer_feedback.h"

#include "l10n/app_localizations.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

#include <QTimer>

namespace zelv {

void SleepTimerFeedback::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    disconnect(m_connection);
    m_playback = playback;
    if (m_playback)
        m_connection =
            connect(m_playback, &PlaybackProvider::sessionChanged, this, &SleepTimerFeedback::check);
    Q_EMIT playbackChanged();
    check();
}

void SleepTimerFeedback::check() {
    if (!m_playback || !m_playback->state().sleepFired || m_queued) return;
    m_queued = true;
    // After the frame, so the change that set the mark is drawn first.
    QTimer::singleShot(0, this, &SleepTimerFeedback::acknowledge);
}

void SleepTimerFeedback::acknowledge() {
    m_queued = false;
    if (!m_playback || !m_playback->state().sleepFired) return;
    m_playback->transport().acknowledgeSleepFired();
    AppMessenger::instance().showMessage(uiLocalization().catalogue().sleepTimerFired());
}

} // namespace zelv

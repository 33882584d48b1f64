/*
 * Binds multi-view to a playback provider and carries out leaving it. exit() starts exitAsync() on
 * the task scope; that clears the state, disposes the second player and then hands sound back to
 * the main engine. The state is already reset when the first await is reached, but listeners are
 * told only at the end.
 */
#include "library/playback/multi_view.h"

#include "base/date_time.h"
#include "foundation/diagnostics/zelv_log.h"
#include "library/playback/playback_engine.h"

namespace zelv {

QString toName(MultiViewPane pane) {
    switch (pane) {
    case MultiViewPane::primary:
        return QStringLiteral("MultiViewPane.primary");
    }
    return {};
}

QCoro::Task<> SecondaryLivePlayer::dispose() {
    m_resources.reset();
    co_return;
}

PlaybackMultiView::PlaybackMultiView() = default;

PlaybackMultiView::~PlaybackMultiView() {
    detach();
}

void PlaybackMultiView::detach() {
    if (m_listener) QObject::disconnect(m_listener);
    m_listener = {};
    m_playback = nullptr;
}

void PlaybackMultiView::attachPlayback(PlaybackProvider* playback) {
    // Attaching the same provider again keeps the existing connection instead of adding a second
    // one.
    if (playback == m_playback) return;
    detach();
    m_playback = playback;
    // Nothing of the session changes the panes yet; the binding is kept for when it does.
    if (playback) m_listener = connect(playback, &ChangeNotifier::changed, this, [] {});
}

void PlaybackMultiView::exit() {
    m_scope.start(exitAsync(), [](std::exception_ptr) {});
}

QCoro::Task<> PlaybackMultiView::exitAsync() {
    // A local copy, because attachPlayback() may replace m_playback during the await; it turns
    // null if the provider is destroyed.
    const QPointer<PlaybackProvider> playback = m_playback;
    const LivenessToken alive = m_scope.token();
    ++m_generation;
    m_on = false;
    m_focused = MultiViewPane::primary;
    const Clock& clock = playback ? playback->clock() : Clock::system();
    const int64_t start = clock.monotonicMicros();
    co_await m_secondary.dispose();
    // Once the token has expired, no member may be touched.
    if (!alive) co_return;
    // The main engine speaks again at its own volume.
    if (playback && !playback->state().disposed) playback->engine().setEngineSilenced();
    // Whole milliseconds, rounded down: 2500 microseconds log as 2.
    const int64_t elapsedMs = (clock.monotonicMicros() - start) / 1000;
    ZelvLog::slow(u"multiview", u"exit in " + QString::number(elapsedMs) + u"ms", elapsedMs);
    notifyListeners();
}

void PlaybackMultiView::dispose() {
    detach();
    m_scope.start(m_secondary.dispose());
    m_scope.dispose();
    disposeNotifier();
}

} // namespace zelv

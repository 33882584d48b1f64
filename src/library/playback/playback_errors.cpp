/*
 * Sorts an engine error into ignoring, falling back to software, showing or merely noting it, and
 * runs the recovery that follows. onEngineError takes a snapshot of the playback state, has the
 * message classified and changes that shared state at once, while work that has to wait goes to
 * m_scope as a coroutine. Those coroutines copy what they need before the first wait, then check a
 * liveness token and the open epoch, so that a newer open or a stop keeps what it has set. The
 * text helpers at the end produce the masked wording used for display and logs.
 */
#include "library/playback/playback_errors.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/zelv_host.h"
#include "ingest/playback/drm_detect.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_playable.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"

namespace zelv {

namespace {

constexpr QStringView kPlayerTag = u"player";
constexpr QStringView kPlaybackTag = u"playback";

QString failureText(const std::exception& e) {
    if (const auto* error = dynamic_cast<const ZelvError*>(&e)) return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace

PlaybackErrors::PlaybackErrors(PlaybackProvider& playback) : m_playback(playback) {}

PlaybackErrors::~PlaybackErrors() {
    m_scope.dispose();
}

// True when the session was forced to software or the user's setting asks for it. The forced flag
// counts even without a library.
bool PlaybackErrors::softwareDecoding() const {
    const LibraryProvider* library = m_playback.library();
    return m_playback.state().forceSoftwareDecoder || (library && library->softwareVideoDecoder());
}

void PlaybackErrors::onEngineError(const QString& message) {
    PlaybackState& state = m_playback.state();
    if (state.disposed) return;
    PlayerErrorContext context;
    context.awaitingInitialPlayback = state.awaitingInitialPlayback;
    // Unpaused is not playing: a file that never loaded (a web page, a missing stream) shows no
    // position and no length.
    context.playing =
        state.player && state.player->playing() && (state.position.count() > 0 || state.duration.count() > 0);
    context.softwareDecoding = softwareDecoding();
    context.fallbackRunning = state.decoderFallbackRunning;
    switch (classifyPlayerError(message, context)) {
    case PlayerErrorAction::ignore:
        return;
    case PlayerErrorAction::fallBackToSoftware:
        logD(kPlayerTag, QStringLiteral("Hardware decoder failed; retrying with software: ") + message);
        m_scope.start(fallbackToSoftwareDecoder());
        return;
    case PlayerErrorAction::surface: {
        // The masked text is what gets stored and compared. The raw message is what the quality
        // fallback further down examines.
        const QString shown = shownPlayerError(message);
        ZelvLog::w(kPlayerTag, QStringLiteral("engine error"), shown);
        // A repeat of the error on screen ends here, so it starts no second fallback and causes no
        // further notification.
        if (state.error == shown) return;
        // The end of a file that failed to open ("loading failed") says less than the failure.
        if (state.error && isFatalStreamOpenFailure(*state.error) && !isFatalStreamOpenFailure(shown)) return;
        state.error = shown;
        // A failed media-server stream may play one quality lower.
        m_playback.raiseLowerQualitySuggestion();
        maybeFallbackLiveQualityOnOpenError(message);
        m_playback.notifyListeners();
        return;
    }
    case PlayerErrorAction::note: {
        // The window reports up to three independent results: a debug line, a warning and a
        // request to pause. One message can trigger several of them.
        const AudioDecodeErrorWindow::Outcome outcome =
            m_audioErrors.note(message, m_playback.clock().monotonicMicros(), context.playing);
        if (!outcome.debugLine.isEmpty()) logD(kPlayerTag, outcome.debugLine);
        if (outcome.warning) ZelvLog::w(kPlaybackTag, *outcome.warning);
        if (outcome.pause && state.player) {
            ZelvLog::w(kPlaybackTag, kFloodWarning);
            m_scope.start(state.player->setProperty(QStringLiteral("pause"), QStringLiteral("yes")),
                          [](std::exception_ptr) {});
        }
        return;
    }
    }
}

// The returned pointer holds null and exists for its deleter, which shared_ptr runs even for null.
// Copies share one count, so the number drops when the last copy goes. The deleter owns the
// counter too, so a hold that outlives this object still decrements valid memory.
std::shared_ptr<void> PlaybackErrors::holdOpen() {
    ++*m_openRuns;
    return std::shared_ptr<void>(nullptr, [runs = m_openRuns](void*) { --*runs; });
}

void PlaybackErrors::maybeFallbackLiveQualityOnOpenError(const QString& message) {
    const PlaybackState& state = m_playback.state();
    // Limited to a live item at the edge that has not yet started and has neither an open nor a
    // fallback running. Otherwise two fallbacks could compete for the same failure.
    if (*m_openRuns > 0 || !state.item || state.item->kind() != MediaKind::live || state.timeshiftStart ||
        !state.awaitingInitialPlayback || state.liveQualityFallbackActive ||
        !isFatalStreamOpenFailure(message))
        return;
    const bool expand = state.expanded || !state.docked;
    // The lambda captures nothing and takes its data as parameters, because parameters are kept in
    // the coroutine frame while the captures of a temporary lambda would be gone after the first
    // wait.
    m_scope.start([](PlaybackProvider& playback, MediaItem failed, bool expand, int epoch) -> QCoro::Task<> {
        co_await playback.fallBackFromFailedLiveOpen(std::move(failed), expand, true, epoch);
    }(m_playback, *state.item, expand, state.openEpoch));
}

QCoro::Task<> PlaybackErrors::fallbackToSoftwareDecoder() {
    PlaybackState& state = m_playback.state();
    // Setting forceSoftwareDecoder below makes softwareDecoding() true, so a second call stops
    // here until reloadForDecoderChange clears the flag.
    if (!ZelvHost::isAndroid() || state.decoderFallbackRunning || softwareDecoding() || !state.item)
        co_return;
    const LivenessToken alive = m_scope.token();
    state.decoderFallbackRunning = true;
    state.forceSoftwareDecoder = true;
    state.error.reset();
    state.opening = true;
    m_playback.notifyListeners();

    // Copied before the engine is released, since the reopen replaces the item and the position is
    // zeroed on the way.
    const MediaItem item = *state.item;
    const bool expand = state.expanded || !m_playback.isMinimized();
    const std::chrono::milliseconds position = state.position;
    const bool liveAtEdge = item.kind() == MediaKind::live && !state.timeshiftStart;
    const int epoch = state.openEpoch;
    try {
        co_await m_playback.releaseEngine();
        // A newer open or a stop took over while the engine went.
        if (alive && state.openEpoch == epoch && !state.disposed) {
            // onEngineError takes a position or duration above zero as a sign of real playback, so
            // the old engine's values must not carry over to the new one.
            state.position = std::chrono::milliseconds(0);
            state.duration = std::chrono::milliseconds(0);
            co_await m_playback.open(item, expand);
            // open moves the epoch once; any other move means it was superseded.
            if (alive && state.openEpoch == epoch + 1 && !liveAtEdge && position.count() > 0) {
                try {
                    co_await m_playback.engineSeek(position);
                } catch (const std::exception&) {
                    // Returning to the position is best effort.
                }
            }
        }
    } catch (const std::exception& e) {
        if (alive && !state.disposed) state.error = shownPlayerError(failureText(e));
    }
    if (!alive || state.disposed) co_return;
    state.decoderFallbackRunning = false;
    state.opening = false;
    m_playback.notifyListeners();
}

QCoro::Task<> PlaybackErrors::reloadForDecoderChange() {
    PlaybackState& state = m_playback.state();
    if (!ZelvHost::isAndroid() || state.disposed) co_return;
    const LivenessToken alive = m_scope.token();
    // Hands the choice back to the library's setting and permits one more automatic fallback.
    state.forceSoftwareDecoder = false;
    if (!state.item) {
        co_await m_playback.releaseEngine();
        if (alive && !state.disposed) m_playback.notifyListeners();
        co_return;
    }
    // stop() clears the item, position and chrome, so everything needed for the reopen is copied
    // first.
    const MediaItem item = *state.item;
    const bool expand = state.expanded || !m_playback.isMinimized();
    const std::chrono::milliseconds position = state.position;
    const bool liveAtEdge = item.kind() == MediaKind::live && !state.timeshiftStart;
    co_await m_playback.stop();
    if (!alive || state.disposed) co_return;
    // Read after stop(), which moves the epoch itself. With 7 before the stop it is 8 here, and
    // the open below makes it 9; a value read earlier would never pass the test that follows.
    const int epoch = state.openEpoch;
    co_await m_playback.open(item, expand);
    if (!alive || state.openEpoch != epoch + 1 || liveAtEdge || position.count() <= 0) co_return;
    try {
        co_await m_playback.engineSeek(position);
    } catch (const std::exception&) {
        // Best effort.
    }
}

// The wording is chosen first and masked second, so whatever text surfacePlayerError returns also
// goes through the redactor.
QString shownPlayerError(QStringView text) {
    return LogRedactor::instance().scrub(surfacePlayerError(text));
}

QString shownPlayerError(const std::exception& failure) {
    return LogRedactor::instance().scrub(surfacePlayerError(failure));
}

QString ownPlayerErrorText(const std::exception& failure) {
    if (const auto* error = dynamic_cast<const ZelvError*>(&failure))
        return LogRedactor::instance().scrub(error->message());
    return LogRedactor::instance().scrub(QString::fromUtf8(failure.what()));
}

} // namespace zelv

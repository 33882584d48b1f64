/*
 * Owns the player engine of a playback session: makes it, configures it, loads media into it,
 * sends it commands and turns its signals into session state and notifications. An open goes
 * through ensureEngine, waits for finishEngineSetup to write the start-up properties, applies the
 * volume and only then hands over the file. The engine pointer lives in PlaybackState, so code
 * that resumes after a suspension compares it with the one it began with, while m_alive or a
 * QPointer tells whether this object still exists. Releasing the engine ends a pending set-up, so
 * that waiting opens fail rather than hang.
 */
#include "library/playback/playback_engine.h"

#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/iptv/freebox_streams.h"
#include "library/core/library_provider.h"
#include "library/playback/hls_quality_session.h"
#include "library/playback/pip_service.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_playable.h"
#include "library/playback/playback_provider.h"
#include "models/catalog/catalog_playback_headers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kTag = u"Playback";

// Log lines here that quote an exception take its text from this function, so it is scrubbed
// before it is written.
QString what(const std::exception& e) {
    return LogRedactor::instance().scrub(QString::fromUtf8(e.what()));
}

} // namespace

// Makes no engine yet: that waits for ensureEngine or prewarmEngine.
PlaybackEngine::PlaybackEngine(PlaybackProvider& playback) : m_playback(playback) {}

// Waits for the current set-up; resumed by its end.
struct PlaybackEngine::SetupWait {
    // A plain pointer is enough: the wait itself reads it only before suspending, and the resumed
    // coroutine checks m_alive before it uses the object again.
    PlaybackEngine* self;
    bool await_ready() const noexcept { return !self->m_setupPending; }
    void await_suspend(std::coroutine_handle<> waiter) { self->m_setupWaiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

// m_alive goes false first because the waiters resume inside this destructor, where a QPointer to
// this object would still be set. Each waiter holds its own copy of the shared flag, finds it
// false and throws without touching state().
PlaybackEngine::~PlaybackEngine() {
    *m_alive = false;
    cancelEngineSubscriptions();
    // Waiting opens fail rather than hang.
    for (std::coroutine_handle<> waiter : std::exchange(m_setupWaiters, {}))
        waiter.resume();
}

PlaybackState& PlaybackEngine::state() const {
    return m_playback.state();
}

PlayerEngine* PlaybackEngine::engineOrNull() const {
    return state().player.get();
}

// ---- creation, set-up, release ----

PlayerEngineOptions PlaybackEngine::wantedEngineOptions() const {
    // Computed afresh on each call, since openMedia compares the result with the options a
    // prewarmed engine was made with. Whatever is added here also becomes a reason to replace such
    // an engine.
    const PlaybackState& s = state();
    PlayerEngineOptions options;
    LibraryProvider* library = m_playback.library();
    // Either the session's own flag or the library's setting is enough; without a library only the
    // flag counts.
    options.softwareDecoding = s.forceSoftwareDecoder || (library && library->softwareVideoDecoder());
    options.fontsDir = s.captionFontsDir.value_or(QString());
    // Without a profile folder cacheDir keeps its default. With a folder of /data/p it becomes
    // /data/p/cache.
    if (library && !library->profileFolder().isEmpty())
        options.cacheDir = QDir(library->profileFolder()).filePath(u"cache"_s);
    return options;
}

// Returns with the set-up possibly still running. A caller that needs the properties in place goes
// through awaitEngineSetup instead.
PlayerEngine& PlaybackEngine::ensureEngine() {
    PlaybackState& s = state();
    if (s.player) return *s.player;
    // The session's end released its engine for good: nothing left running makes another.
    if (s.disposed) throw PlayerEngineError("The player was released");
    PlayerEngineFactory* factory = m_playback.engineFactory();
    if (!factory) throw PlayerEngineError("Playback is not available: no player engine on this system.");
    // Cleared for every new engine; prewarmEngine fills it in again after this call returns.
    m_prewarmedOptions.reset();
    const PlayerEngineOptions options = wantedEngineOptions();
    // The state is untouched until the factory has delivered, so a failed creation leaves no
    // half-made engine and a later call can try again.
    std::unique_ptr<PlayerEngine> engine = factory->create(options);
    if (!engine) throw PlayerEngineError("Playback is not available: the player engine could not start.");
    // Views tell one engine from the next by this number, so it changes on creation as well as on
    // release.
    ++s.engineRevision;
    s.player = std::move(engine);
    PlayerEngine* created = s.player.get();
    // Must be set before finishEngineSetup starts: a QCoro task runs at once up to its first real
    // suspension, and a set-up that never suspends clears the flag before this method returns.
    m_setupPending = true;
    wireEngine(*created);
    // Every open awaits this; it runs once per engine.
    finishEngineSetup(created);
    return *created;
}

// Failure is only logged and reported as false, and the session is left able to create its engine
// later.
bool PlaybackEngine::prewarmEngine() {
    const PlaybackState& s = state();
    if (s.player || s.disposed || !m_playback.engineFactory()) return false;
    QElapsedTimer took;
    took.start();
    try {
        ensureEngine();
    } catch (const std::exception& e) {
        // The first open tries again and reports what fails.
        ZelvLog::w(kTag, u"Engine prewarm failed: "_s + what(e));
        return false;
    }
    // Marks the engine as made ahead. openMedia compares these options once and then forgets them.
    m_prewarmedOptions = wantedEngineOptions();
    ZelvLog::i(kTag, u"engine prewarmed in %1 ms"_s.arg(took.elapsed()));
    return true;
}

// Called when the set-up has run through, or by releaseEngine when the engine goes before that.
void PlaybackEngine::endSetup() {
    // Cleared before anyone resumes, so that a waiter asking for the engine again does not queue
    // behind a set-up that is over.
    m_setupPending = false;
    auto alive = m_alive;
    // The list is swapped out first: a resumed coroutine may start a new engine and queue new
    // waiters, which would otherwise change the vector during the loop.
    for (std::coroutine_handle<> waiter : std::exchange(m_setupWaiters, {})) {
        waiter.resume();
        // A resumed waiter may have destroyed this object; nothing of it, the signal included, may
        // be used after that.
        if (!*alive) return;
    }
    Q_EMIT engineSetupFinished();
}

// Runs detached, one step after another. When the engine is replaced or released midway the
// remaining steps are skipped and endSetup is not called from here, because releaseEngine has
// already called it; a second call could end the set-up of the next engine.
QCoro::Task<> PlaybackEngine::finishEngineSetup(PlayerEngine* engine) {
    QPointer<PlaybackEngine> self(this);
    // The test of self comes first, since state() reads a member of this object.
    const auto current = [&] { return self && state().player.get() == engine; };
    // Native audio needs nothing on this engine.
    if (current()) co_await configureSeekability(engine);
    // Done before any file can be opened, because openMedia waits for the whole set-up and the
    // demuxer options have to be there when the first stream is loaded.
    if (current()) co_await configureHlsDemuxer(engine);
    if (current()) co_await configureVolumeMax(engine);
    if (current()) co_await configureDeinterlace();
    if (current()) co_await applyEngineVolume(engine);
    // Without this reset the key left by the previous engine could match, and
    // applyCaptionRenderingMode would return without writing anything to the new one.
    if (current()) {
        // The new engine has none of the caption properties yet.
        state().captionRenderingKey.reset();
        co_await applyCaptionRenderingMode(m_captionStyle);
    }
    if (current()) endSetup();
}

// Like the next two steps, it swallows its failure: a refused property must not end the set-up
// before endSetup has let the waiting opens go.
QCoro::Task<> PlaybackEngine::configureSeekability(PlayerEngine* engine) {
    try {
        // Tells mpv to treat the media as seekable even where it would judge from the stream that
        // it is not.
        co_await engine->setProperty(u"force-seekable"_s, u"yes"_s);
    } catch (const std::exception& e) {
        ZelvLog::w(kTag, u"Seekability config failed: "_s + what(e));
    }
}

QCoro::Task<> PlaybackEngine::configureHlsDemuxer(PlayerEngine* engine) {
    try {
        // Both writes share one try block, so a refusal of the demuxer options also skips the
        // timeout.
        co_await engine->setProperty(u"demuxer-lavf-o"_s, QString::fromLatin1(kHlsDemuxerOptions));
        // mpv counts this in seconds.
        co_await engine->setProperty(u"network-timeout"_s, u"30"_s);
    } catch (const std::exception& e) {
        ZelvLog::w(kTag, u"HLS demuxer config failed: "_s + what(e));
    }
}

QCoro::Task<> PlaybackEngine::configureVolumeMax(PlayerEngine* engine) {
    try {
        // Raises mpv's ceiling to the 300 that engineVolume clamps to. mpv's default ceiling is
        // lower, and boosted volumes above it would not take effect.
        co_await engine->setProperty(u"volume-max"_s, QString::number(qRound(kVolumeMax)));
    } catch (const std::exception& e) {
        ZelvLog::w(kTag, u"volume-max config failed: "_s + what(e));
    }
}

// Creates the engine if there is none. It throws when the engine it started with is no longer the
// session's after the wait, so a caller never goes on with a replaced one.
QCoro::Task<> PlaybackEngine::awaitEngineSetup() {
    PlayerEngine* engine = &ensureEngine();
    // A copy of the shared flag in the coroutine's own frame, readable even after this object is
    // gone.
    auto alive = m_alive;
    // The flag is tested here and again in SetupWait, which continues without suspending when
    // nothing is pending.
    if (m_setupPending) co_await SetupWait{this};
    if (!*alive || state().player.get() != engine) throw PlayerEngineError("The player was released");
    co_await applyEngineVolume(engine);
}

// Does nothing without an engine, so it may be called twice.
QCoro::Task<> PlaybackEngine::releaseEngine() {
    PlaybackState& s = state();
    if (!s.player) co_return;
    // Disconnected before the stop, so that the signals of a stopping engine do not reach the
    // session's state.
    cancelEngineSubscriptions();
    m_prewarmedOptions.reset();
    // Forgotten first: whatever runs while it stops sees no engine.
    std::unique_ptr<PlayerEngine> engine = std::move(s.player);
    // Raised once the pointer is empty, so a view that reacts to the new number finds no engine
    // behind it.
    ++s.engineRevision;
    m_playback.hls().resetVideoOutputPin();
    auto alive = m_alive;
    // The waiters resume here, find the player pointer empty and throw. One of them may destroy
    // this object, hence the check of alive on the next step.
    if (m_setupPending) endSetup();
    // Views keyed on the revision drop the old picture.
    if (*alive) m_playback.notifyListeners();
    try {
        // The local unique_ptr keeps the engine alive while the stop is awaited and destroys it
        // when the coroutine ends. No member is used after this point.
        co_await engine->command({u"stop"_s});
    } catch (const std::exception&) {
        // A player that cannot stop goes all the same.
    }
}

// The session's values are cleared even when there is no engine; engineStop then returns at once.
QCoro::Task<> PlaybackEngine::clearEngineBeforeLoad(bool notify) {
    PlaybackState& s = state();
    s.error.reset();
    s.position = std::chrono::milliseconds(0);
    s.duration = std::chrono::milliseconds(0);
    s.lastProgressSecond = -1;
    m_playback.hls().resetVideoOutputPin();
    m_playback.dvr().endMediaServerLiveSession(true);
    // Sent before the stop is awaited, so listeners see the cleared error and zero position
    // without waiting for the engine.
    if (notify) m_playback.notifyListeners();
    try {
        co_await engineStop();
    } catch (const std::exception&) {
        // A stop that fails leaves the next load to replace the file.
    }
}

// The stored handles are needed because several connections go to lambdas, which cannot be named
// in a disconnect.
void PlaybackEngine::cancelEngineSubscriptions() {
    for (const QMetaObject::Connection& c : m_subscriptions)
        QObject::disconnect(c);
    m_subscriptions.clear();
}

// ---- media and commands ----

void PlaybackEngine::configureStreamTransport(MediaRequest& request) {
    // RTSP streams of this kind get a fixed user agent and UDP, and the request's headers are not
    // consulted for them.
    if (FreeboxStreams::isRtspStream(request.url)) {
        request.userAgent = u"FBX ExoPlayer RTSP"_s;
        request.rtspTransport = u"udp"_s;
        return;
    }
    // Only a working copy for choosing the user agent; request.headers stays as it was. If the
    // values " ", "A" and "B" come in that order under different spellings of the name, the blank
    // one is skipped, "A" is stored as User-Agent and "B" is ignored.
    HeaderMap headers;
    for (const auto& [name, value] : std::as_const(request.headers)) {
        // The first non-blank user agent wins, whatever its case.
        if (name.compare(u"user-agent"_s, Qt::CaseInsensitive) == 0 && headers.contains(u"User-Agent"_s))
            continue;
        if (name.compare(u"user-agent"_s, Qt::CaseInsensitive) == 0 && value.trimmed().isEmpty()) continue;
        headers.insert(name.compare(u"user-agent"_s, Qt::CaseInsensitive) == 0 ? u"User-Agent"_s : name,
                       value);
    }
    // The default applies when the helper finds no user agent in the copy.
    request.userAgent = userAgentFromHttpHeaders(headers).value_or(QString::fromLatin1(kDefaultUserAgent));
}

std::optional<QString> PlaybackEngine::addressRefusal(const MediaRequest& request) const {
    // The playable rules of the session (network schemes, the profile's downloads, no CR/LF/NUL).
    return m_playback.playable().refusalFor(request);
}

// The request is taken by value, so it lives in the coroutine's frame across the suspensions. The
// tracks meant for this file are taken out before any check can throw; a refused open therefore
// does not leave them for the next file.
QCoro::Task<> PlaybackEngine::openMedia(MediaRequest request) {
    // The one check every address and header set passes before the engine loads it.
    const FileTracks tracks = std::exchange(m_nextFileTracks, FileTracks());
    // Checked before an engine is created or replaced, so a refused address leaves the current
    // engine as it is.
    if (const std::optional<QString> refused = addressRefusal(request))
        throw PlayerEngineError(refused->toStdString());
    // Side tracks are fetched from addresses of their own, so each passes the same rules, with no
    // headers. One refused track refuses the whole open.
    for (const QList<FileTrack>* list : {&tracks.audio, &tracks.subtitles})
        for (const FileTrack& track : *list)
            if (const std::optional<QString> refused = m_playback.playable().refusalFor(track.url, {}))
                throw PlayerEngineError(refused->toStdString());
    auto alive = m_alive;
    // An engine made ahead with options this file no longer wants (the decoder setting or the
    // caption fonts changed since) gives way to a new one.
    if (m_prewarmedOptions && *m_prewarmedOptions != wantedEngineOptions()) {
        // Only an engine made by prewarmEngine is compared. Options are given at creation, so a
        // change needs a new engine rather than a property write.
        co_await releaseEngine();
        if (!*alive) throw PlayerEngineError("The player was released");
    }
    // From here on the engine counts as used, and later opens keep it whatever the options say.
    m_prewarmedOptions.reset();
    // The address is kept to recognise the engine after the wait.
    PlayerEngine* engine = &ensureEngine();
    co_await awaitEngineSetup();
    // Released while it took its volume (a stop, the session's end): the file goes to no other.
    if (!*alive || engineOrNull() != engine) throw PlayerEngineError("The player was released");
    configureStreamTransport(request);
    state().resolvedPlayUrl = request.url;
    // Cleared before the open so that the engine's fileLoaded signal for this file is what sets it
    // again.
    state().fileLoaded = false;
    m_openedFileTracks = tracks;
    // Handed over before open, which is when the engine needs them. An empty set is passed too,
    // and an engine without this interface gets none.
    if (auto* receiver = dynamic_cast<FileTracksReceiver*>(engine)) receiver->setNextFileTracks(tracks);
    co_await engine->open(request);
}

QCoro::Task<> PlaybackEngine::mpvSetPaused(bool paused) {
    PlayerEngine* engine = engineOrNull();
    if (!engine) co_return;
    const QString value = paused ? u"yes"_s : u"no"_s;
    // C++ does not allow co_await inside a catch block, so the handler only records the refusal
    // and the fallback command is sent after it.
    bool written = true;
    try {
        co_await engine->setProperty(u"pause"_s, value);
    } catch (const PlayerEngineError&) {
        // The engine was released or replaced during the write; its pointer must not be used for
        // the fallback, so the error goes to the caller.
        if (engineOrNull() != engine) throw;
        written = false;
    }
    // The player's own command, when the property write was refused.
    if (!written) co_await engine->command({u"set"_s, u"pause"_s, value});
}

// Does nothing without an engine, and leaves errors to the caller; applyEnginePlaying is the
// variant that handles them.
QCoro::Task<> PlaybackEngine::enginePlay() {
    PlayerEngine* engine = engineOrNull();
    if (!engine) co_return;
    // A finished file plays again from the start.
    if (engine->completed()) co_await engine->command({u"seek"_s, u"0"_s, u"absolute"_s});
    // Checked again because the seek may have suspended while the engine was released.
    if (engineOrNull() == engine) co_await mpvSetPaused(false);
}

QCoro::Task<> PlaybackEngine::enginePause() {
    co_await mpvSetPaused(true);
}

QCoro::Task<> PlaybackEngine::engineSeek(std::chrono::milliseconds position) {
    PlayerEngine* engine = engineOrNull();
    if (!engine) co_return;
    const double seconds = static_cast<double>(position.count()) / 1000.0;
    // Fixed notation with four decimals: 90500 ms becomes "90.5000". The default format keeps six
    // significant digits and would turn 12345.678 s into 12345.7.
    co_await engine->command({u"seek"_s, QString::number(seconds, 'f', 4), u"absolute"_s});
}

QCoro::Task<> PlaybackEngine::engineSetRate(double rate) {
    // Written as a negation so that NaN is refused as well. It comes before the engine check, so a
    // bad rate is an error even with no engine.
    if (!(rate > 0)) throw std::invalid_argument("the playback rate must be above 0");
    PlayerEngine* engine = engineOrNull();
    if (!engine) co_return;
    co_await engine->setProperty(u"speed"_s, QString::number(rate));
}

QCoro::Task<> PlaybackEngine::engineStop() {
    PlayerEngine* engine = engineOrNull();
    if (!engine) co_return;
    co_await engine->command({u"stop"_s});
}

void PlaybackEngine::setPlayingOverride(std::optional<bool> value) {
    PlaybackState& s = state();
    // Returns without notifying when nothing changes.
    if (s.playingOverride == value) return;
    s.playingOverride = value;
    m_playback.notifyListeners();
}

// Catches its own failures, so a caller that does not await it loses nothing.
QCoro::Task<> PlaybackEngine::applyEnginePlaying(bool playing) {
    QPointer<PlaybackEngine> self(this);
    try {
        if (playing)
            co_await enginePlay();
        else
            co_await enginePause();
    } catch (const std::exception& e) {
        if (!self) co_return;
        ZelvLog::w(kTag, (playing ? u"Play failed: "_s : u"Pause failed: "_s) + what(e));
        // The view falls back to what the engine really does.
        setPlayingOverride(std::nullopt);
    }
}

double PlaybackEngine::engineVolume() const {
    const PlaybackState& s = state();
    // The boost is a percentage: volume 80 with boost 150 gives 120, and volume 100 with boost 400
    // gives 400, held to 300.
    return std::clamp(s.volume * (s.volumeBoost / 100.0), 0.0, kVolumeMax);
}

// Lifts the silence: the flag is cleared first, then the volume is sent again to the engine, if
// there is one.
void PlaybackEngine::setEngineSilenced() {
    state().engineSilenced = false;
    PlayerEngine* engine = engineOrNull();
    if (!engine) return;
    // The pointers are passed as parameters because these are copied into the coroutine's frame.
    // Captures would die with the temporary lambda at the first suspension.
    [](QPointer<PlaybackEngine> self, PlayerEngine* engine) -> QCoro::Task<> {
        try {
            co_await self->applyEngineVolume(engine);
        } catch (const std::exception& e) {
            ZelvLog::w(kTag, u"setEngineSilenced failed: "_s + what(e));
        }
    }(this, engine);
}

// ---- captions ----

QString PlaybackEngine::captionRenderingKey(const CaptionStyleSettings& style, bool ass,
                                            const std::optional<QString>& fontsDir) {
    const QString flag = ass ? u"true"_s : u"false"_s;
    // In this mode neither the look nor the fonts folder is written to the engine, so they stay
    // out of the key and changing them causes no new writes. The result here is "native:true".
    if (style.preferAss() && ass) return u"native:"_s + flag;
    return u"styled:"_s + flag + u':' + QString::fromStdString(style.toJson()) + u':' +
           fontsDir.value_or(QString());
}

// Asks the engine each time instead of remembering, since the selection can change between calls.
// The first selected subtitle track decides; with none the answer is false.
bool PlaybackEngine::currentSubtitleIsAss() const {
    PlayerEngine* engine = engineOrNull();
    if (!engine) return false;
    const QString sid = engine->property(u"sid"_s).toString();
    const QVariantList tracks = engine->property(u"track-list"_s).toList();
    for (const QVariant& entry : tracks) {
        const QVariantMap track = entry.toMap();
        if (track.value(u"type"_s).toString() != u"sub"_s) continue;
        // A track counts as selected by its own flag or by its id matching sid.
        const bool selected = track.value(u"selected"_s).toBool() || track.value(u"id"_s).toString() == sid;
        if (!selected) continue;
        SubtitleTrackProbe probe;
        const QString external = track.value(u"external-filename"_s).toString();
        // A track loaded from a file or address is identified by that address rather than by the
        // engine's number, so that it can be matched with the item's external subtitles.
        probe.addedByAddress = !external.isEmpty();
        probe.id = probe.addedByAddress ? external : track.value(u"id"_s).toString();
        if (track.contains(u"codec"_s)) probe.codec = track.value(u"codec"_s).toString();
        const auto& item = state().item;
        return subtitleTrackLooksLikeAss(probe, item ? item->subtitles() : QList<ExternalSubtitle>{});
    }
    return false;
}

// Writes the caption properties only when the mode differs from the one last applied. The key is
// stored after the last write, so a failure midway leaves the old key and the next call tries
// again.
QCoro::Task<> PlaybackEngine::applyCaptionRenderingMode(CaptionStyleSettings style) {
    PlayerEngine* engine = engineOrNull();
    if (!engine) co_return;
    QPointer<PlaybackEngine> self(this);
    const bool ass = currentSubtitleIsAss();
    const std::optional<QString> fontsDir = state().captionFontsDir;
    const QString key = captionRenderingKey(style, ass, fontsDir);
    if (state().captionRenderingKey == key) co_return;
    try {
        if (style.preferAss() && ass) {
            // ASS subtitles keep the styling of their own script.
            co_await engine->setProperty(u"sub-ass-override"_s, u"no"_s);
        } else {
            // The user's look also overrides the styling of ASS subtitles.
            co_await engine->setProperty(u"sub-ass-override"_s, u"force"_s);
            if (fontsDir && !fontsDir->isEmpty()) {
                // A fonts folder the engine cannot take leaves the other properties to apply.
                try {
                    co_await engine->setProperty(u"fonts-dir"_s, *fontsDir);
                } catch (const PlayerEngineError& e) {
                    if (!self || engineOrNull() != engine) co_return;
                    ZelvLog::i(kTag, u"Caption fonts folder failed: "_s + what(e));
                }
            }
            for (const auto& [name, value] : style.toMpvSubProperties()) {
                // Every write may suspend, so the engine is checked again before each one.
                if (!self || engineOrNull() != engine) co_return;
                co_await engine->setProperty(name, value);
            }
        }
    } catch (const std::exception& e) {
        if (self) ZelvLog::i(kTag, u"Caption rendering mode failed: "_s + what(e));
        co_return;
    }
    // A key stored after the engine was replaced would make the new engine look configured when it
    // is not.
    if (self && engineOrNull() == engine) state().captionRenderingKey = key;
}

// The look reaches the engine through finishEngineSetup. The fonts folder is also part of
// wantedEngineOptions, so a change here can make openMedia replace a prewarmed engine.
void PlaybackEngine::setCaptionLook(CaptionStyleSettings style, std::optional<QString> fontsDir) {
    m_captionStyle = std::move(style);
    state().captionFontsDir = std::move(fontsDir);
}

// Remembers the look even without an engine, so the next one starts with it.
QCoro::Task<> PlaybackEngine::applyCaptionStyle(CaptionStyleSettings style, std::optional<QString> fontsDir) {
    m_captionStyle = style;
    state().captionFontsDir = std::move(fontsDir);
    co_await applyCaptionRenderingMode(std::move(style));
}

// ---- the video view ----

void PlaybackEngine::buildVideoSurface(VideoSurfacePort& surface) {
    PlayerEngine* engine = nullptr;
    try {
        // Showing the view is enough to create the engine. If that fails the surface is given a
        // null engine, not an exception.
        engine = &ensureEngine();
    } catch (const std::exception& e) {
        ZelvLog::w(kTag, u"Video surface without an engine: "_s + what(e));
    }
    surface.showEngine(engine, state().engineRevision);
}

// ---- getters ----

bool PlaybackEngine::enginePlaying() const {
    const PlayerEngine* engine = engineOrNull();
    return engine && engine->playing();
}

bool PlaybackEngine::engineBuffering() const {
    const PlayerEngine* engine = engineOrNull();
    return engine && engine->buffering();
}

std::chrono::milliseconds PlaybackEngine::enginePosition() const {
    const PlayerEngine* engine = engineOrNull();
    // Without an engine the last position kept in the session's state is returned.
    return engine ? engine->position() : state().position;
}

std::chrono::milliseconds PlaybackEngine::engineDuration() const {
    const PlayerEngine* engine = engineOrNull();
    return engine ? engine->duration() : state().duration;
}

std::chrono::milliseconds PlaybackEngine::engineBuffer() const {
    const PlayerEngine* engine = engineOrNull();
    return engine ? engine->buffer() : std::chrono::milliseconds(0);
}

double PlaybackEngine::engineRate() const {
    const PlayerEngine* engine = engineOrNull();
    return engine ? engine->rate() : 1.0;
}

// ---- events ----

void PlaybackEngine::wireEngine(PlayerEngine& engine) {
    // Clears the old connections first, so that no signal is handled twice.
    cancelEngineSubscriptions();
    PlayerEngine* e = &engine;
    m_subscriptions = {
        connect(e, &PlayerEngine::errorReported, this, &PlaybackEngine::forwardEngineError),
        connect(e, &PlayerEngine::playingChanged, this, &PlaybackEngine::onEnginePlayingChanged),
        connect(e, &PlayerEngine::bufferingChanged, this, &PlaybackEngine::onEngineBufferingChanged),
        connect(e, &PlayerEngine::tracksChanged, this, &PlaybackEngine::forwardTracksChanged),
        connect(e, &PlayerEngine::trackChanged, this,
                [this] {
                    // Another track may change whether the selected subtitle is ASS, and with it
                    // the rendering mode. When the key is unchanged the call ends without a write.
                    applyCaptionRenderingMode(m_captionStyle);
                    m_playback.notifyTracks();
                }),
        connect(e, &PlayerEngine::widthChanged, this, &PlaybackEngine::forwardVideoSizeChanged),
        connect(e, &PlayerEngine::heightChanged, this, &PlaybackEngine::forwardVideoSizeChanged),
        connect(e, &PlayerEngine::completedReached, this, &PlaybackEngine::forwardCompleted),
        connect(
            e, &PlayerEngine::positionChanged, this,
            [this, e](std::chrono::milliseconds position) { forwardPositionTick(position, e->duration()); }),
        connect(e, &PlayerEngine::durationChanged, this, &PlaybackEngine::onEngineDuration),
        // The speed chip shows the engine's own rate.
        connect(e, &PlayerEngine::rateChanged, this, [this] { m_playback.notifyListeners(); }),
        connect(e, &PlayerEngine::fileLoaded, this,
                [this] {
                    // The controls settle on it.
                    state().fileLoaded = true;
                    m_playback.notifyListeners();
                }),
    };
}

void PlaybackEngine::onEnginePlayingChanged(bool playing) {
    PlaybackState& s = state();
    // After a pause request the override is false: a late report of true is dropped, while a
    // report of false clears the override and is handled in full.
    if (s.playingOverride) {
        // A stale report does not undo what the user just asked for.
        if (*s.playingOverride != playing) return;
        s.playingOverride.reset();
    }
    if (playing) {
        m_playback.maybeMarkPlaybackActuallyStarted();
        // Real playback ends the current run of audio decode errors, so the count starts from zero
        // next time.
        s.audioDecodeErrorCount = 0;
        s.audioDecodeErrorWindowStart.reset();
    } else if (s.position > std::chrono::milliseconds(0)) {
        m_playback.onInitialPlaybackStarted();
    }
    m_playback.notifyListeners();
    m_playback.pipService().setPlaying(playing);
    reportServerProgress(!playing);
    LibraryProvider* library = m_playback.library();
    if (!library) return;
    // Depends on whether an item is open, not on whether it is playing, so a pause keeps it
    // active.
    library->setPlaybackActive(s.item.has_value());
    if (playing) return;
    // A pause is a good moment to write what playback held back.
    [](TimerSource* timers, QPointer<LibraryProvider> library) -> QCoro::Task<> {
        // Runs detached after 400 ms and does not look at whether playback has resumed by then.
        // The library is held weakly because it may go during the sleep.
        co_await timers->sleep(kPauseFlushDelay);
        if (library) co_await library->flushPendingWrites();
    }(&m_playback.timers(), library);
}

void PlaybackEngine::onEngineBufferingChanged(bool buffering) {
    PlaybackState& s = state();
    // A seek counts as finished once buffering has started and then ended. A lone report of false,
    // with no start seen, falls through and leaves the seek busy.
    if (s.seekBusy) {
        if (buffering) {
            s.seekSawBuffering = true;
        } else if (s.seekSawBuffering) {
            clearSeekBusy();
            return;
        }
    }
    if (buffering) m_playback.dvr().onEngineBuffering();
    if (!buffering) m_playback.maybeMarkPlaybackActuallyStarted();
    m_playback.notifyListeners();
}

void PlaybackEngine::onEngineDuration(std::chrono::milliseconds duration) {
    // Stored first, so the calls below find the new duration in the state.
    state().duration = duration;
    noteLongerVodRuntime(duration);
    m_playback.dvr().onEngineDuration(duration);
    m_playback.notifyPosition();
    m_playback.notifyListeners();
}

} // namespace zelv

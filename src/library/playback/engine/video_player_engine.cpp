/*
 * Puts a host video player behind the engine interface: open() swaps in a new player, commands are
 * forwarded to it, and each change of its snapshot is turned into engine signals. The getters read
 * a fresh snapshot on each call. m_controller is the shared state: while it is null, before an
 * open and after a dispose, commands do nothing and getters give zero, false or an invalid value.
 * Signals that stem from the player go through post(), so their receivers run later from the event
 * loop.
 */
#include "library/playback/engine/video_player_engine.h"

#include "base/log_hook.h"

#include <QPointer>

#include <cmath>

namespace zelv {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// An initialised player with one side unknown, say 1280 × 0, is no longer black but keeps the
// default box and aspect; 1440 × 1080 gives an aspect of 1.33.
PlatformVideoLayout platformVideoLayout(const PlatformVideoSnapshot* snapshot) {
    PlatformVideoLayout out;
    if (!snapshot || !snapshot->initialized) return out;
    out.black = false;
    const bool sized = snapshot->width > 0 && snapshot->height > 0;
    if (sized) {
        out.aspect = snapshot->width / snapshot->height;
        out.box = {snapshot->width, snapshot->height};
    }
    return out;
}

VideoPlayerEngine::VideoPlayerEngine(std::shared_ptr<PlatformVideoPlayerFactory> players)
    : m_players(std::move(players)) {}

VideoPlayerEngine::~VideoPlayerEngine() {
    // Members are destroyed after this body, so the listener is gone before the player's own
    // teardown begins.
    if (m_controller) m_controller->setListener(nullptr);
}

// Qt drops a queued call when its receiver is destroyed, which is why the posted lambdas may
// capture this.
template <typename F> void VideoPlayerEngine::post(F fire) {
    QMetaObject::invokeMethod(this, std::move(fire), Qt::QueuedConnection);
}

QCoro::Task<> VideoPlayerEngine::open(MediaRequest request) {
    // The old player is fully disposed before the next one is created, and the latch is cleared so
    // the new stream can report its own end.
    co_await dispose();
    m_completedLatched = false;
    try {
        QMap<QString, QString> headers;
        for (const auto& [name, value] : request.headers)
            headers.insert(name, value);
        // Inserted after the request's headers, so it replaces a header spelled exactly this way.
        if (!request.userAgent.isEmpty()) headers.insert(QStringLiteral("User-Agent"), request.userAgent);
        m_controller = m_players->create(QUrl(request.url), headers);
        PlatformVideoPlayer* player = m_controller.get();
        QPointer<VideoPlayerEngine> self(this);
        // The raw pointer serves as the identity of this player: onTick compares it with
        // m_controller to tell a late call of a replaced player.
        player->setListener([self, player] {
            if (self) self->onTick(player);
        });
        co_await player->initialize();
        const milliseconds length = std::chrono::duration_cast<milliseconds>(player->snapshot().duration);
        post([this, length] { Q_EMIT durationChanged(length); });
        co_await player->play();
        const bool nowPlaying = player->snapshot().playing;
        post([this, nowPlaying] { Q_EMIT playingChanged(nowPlaying); });
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        logD(u"player", u"VideoPlayerEngine open failed: " + text);
        post([this, text] { Q_EMIT errorReported(text); });
        // A failure is reported twice on purpose of the interface: as a queued signal for
        // listeners and as the exception for the awaiting caller.
        throw;
    }
}

QCoro::Task<> VideoPlayerEngine::setProperty(QString name, QString value) {
    if (name == u"pause")
        co_await (value == u"yes" ? pause() : play());
    else if (name == u"speed")
        co_await setRate(value.toDouble());
}

QCoro::Task<> VideoPlayerEngine::command(QStringList args) {
    // The position comes in seconds and is rounded to milliseconds: "12.5000" becomes 12500. The
    // third word is not read.
    if (args.value(0) == u"seek" && args.size() >= 2)
        co_await seek(milliseconds(std::llround(args.at(1).toDouble() * 1000)));
    else if (args.value(0) == u"stop")
        co_await stop();
}

QVariant VideoPlayerEngine::property(const QString& name) const {
    if (!m_controller) return {};
    const PlatformVideoSnapshot s = m_controller->snapshot();
    if (name == u"width") return int(std::lround(s.width));
    if (name == u"height") return int(std::lround(s.height));
    return {};
}

bool VideoPlayerEngine::playing() const {
    return m_controller && m_controller->snapshot().playing;
}

bool VideoPlayerEngine::buffering() const {
    return m_controller && m_controller->snapshot().buffering;
}

milliseconds VideoPlayerEngine::position() const {
    return m_controller ? m_controller->snapshot().position : milliseconds(0);
}

milliseconds VideoPlayerEngine::duration() const {
    return m_controller ? std::chrono::duration_cast<milliseconds>(m_controller->snapshot().duration)
                        : milliseconds(0);
}

// The furthest end of the ranges, whatever their order: 0–10 s and 30–40 s give 40 s.
milliseconds VideoPlayerEngine::buffer() const {
    milliseconds most{0};
    if (!m_controller) return most;
    for (const auto& range : m_controller->snapshot().buffered)
        most = std::max(most, range.second);
    return most;
}

QCoro::Task<> VideoPlayerEngine::play() {
    if (m_controller) co_await m_controller->play();
}

QCoro::Task<> VideoPlayerEngine::pause() {
    if (m_controller) co_await m_controller->pause();
}

QCoro::Task<> VideoPlayerEngine::seek(milliseconds position) {
    if (m_controller) co_await m_controller->seekTo(position);
}

// The rate is remembered even without a player. The signal goes out only on a change, but the
// speed is sent to the player each time.
QCoro::Task<> VideoPlayerEngine::setRate(double rate) {
    if (rate != m_rate) {
        m_rate = rate;
        Q_EMIT rateChanged(rate);
    }
    if (m_controller) co_await m_controller->setSpeed(rate);
}

QCoro::Task<> VideoPlayerEngine::stop() {
    try {
        co_await pause();
        co_await seek(milliseconds(0));
    } catch (const std::exception&) {
    }
}

QCoro::Task<> VideoPlayerEngine::dispose() {
    // Moved out first, so getters and late ticks find no player while the dispose is awaited; the
    // local keeps the player alive until it has finished.
    std::unique_ptr<PlatformVideoPlayer> player = std::move(m_controller);
    if (!player) co_return;
    player->setListener(nullptr);
    co_await player->dispose();
}

PlatformVideoLayout VideoPlayerEngine::layout() const {
    if (!m_controller) return platformVideoLayout(nullptr);
    const PlatformVideoSnapshot s = m_controller->snapshot();
    return platformVideoLayout(&s);
}

void VideoPlayerEngine::onTick(const PlatformVideoPlayer* player) {
    if (!m_controller || player != m_controller.get()) return;
    const PlatformVideoSnapshot s = player->snapshot();
    if (s.error && !s.error->isEmpty()) {
        const QString error = *s.error;
        post([this, error] { Q_EMIT errorReported(error); });
    }
    const milliseconds length = std::chrono::duration_cast<milliseconds>(s.duration);
    // The snapshot is captured by value, so the signals describe one moment even if the player has
    // moved on before they run.
    post([this, s, length] {
        Q_EMIT playingChanged(s.playing);
        Q_EMIT bufferingChanged(s.buffering);
        Q_EMIT positionChanged(s.position);
        if (s.duration.count() > 0) Q_EMIT durationChanged(length);
    });
    // With a duration of 60 s, a player standing still at 59.6 s or later has ended. A zero
    // duration never counts as an end.
    const bool ended = s.duration >= microseconds(1) &&
                       microseconds(s.position) >= s.duration - microseconds(kEndSlack) && !s.playing;
    if (!ended) {
        // Playing again or seeking back rearms the latch, so a second run to the end is reported
        // again.
        m_completedLatched = false;
        return;
    }
    if (m_completedLatched) return;
    m_completedLatched = true;
    post([this] { Q_EMIT completedReached(); });
}

} // namespace zelv

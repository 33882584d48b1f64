#pragma once

// The player engine of the smart-TV hosts, where libmpv is not used: the host's own video player
// behind the same events as libmpv's (playing, buffering, position, duration, completed, error),
// turned from the player's value snapshots. This host has no such player, so the program never
// makes one; the tests drive it over a scripted player.

#include "library/playback/engine/player_engine.h"

#include <QMap>
#include <QSizeF>
#include <QUrl>

#include <functional>
#include <memory>

namespace zelv {

// What the host's player shows of itself; it changes over time.
struct PlatformVideoSnapshot {
    bool playing = false;
    bool buffering = false;
    std::chrono::milliseconds position{0};
    std::chrono::microseconds duration{0};
    // Buffered ranges, start and end.
    QList<QPair<std::chrono::milliseconds, std::chrono::milliseconds>> buffered{};
    std::optional<QString> error{};
    bool initialized = false;
    double width = 0;
    double height = 0;
};

class PlatformVideoPlayer {
public:
    virtual ~PlatformVideoPlayer() = default;
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> seekTo(std::chrono::milliseconds position) = 0;
    virtual QCoro::Task<> setSpeed(double rate) = 0;
    virtual QCoro::Task<> dispose() = 0;
    virtual PlatformVideoSnapshot snapshot() const = 0;
    // Called on every change of the snapshot; null detaches.
    virtual void setListener(std::function<void()> listener) = 0;
};

// Makes the player of one network address with its HTTP headers.
class PlatformVideoPlayerFactory {
public:
    virtual ~PlatformVideoPlayerFactory() = default;
    virtual std::unique_ptr<PlatformVideoPlayer> create(const QUrl& url,
                                                        const QMap<QString, QString>& headers) = 0;
};

// How the picture is laid out: black until a player has initialised; then a box of the
// picture's size (1920 × 1080 where a side is not positive) at its aspect, stretched to fill.
struct PlatformVideoLayout {
    bool black = true;
    double aspect = 16.0 / 9.0;
    QSizeF box{1920, 1080};
};
PlatformVideoLayout platformVideoLayout(const PlatformVideoSnapshot* snapshot);

class VideoPlayerEngine final : public PlayerEngine {
    Q_OBJECT

public:
    // The stream counts as ended this close to its duration while not playing.
    static constexpr std::chrono::milliseconds kEndSlack{400};

    explicit VideoPlayerEngine(std::shared_ptr<PlatformVideoPlayerFactory> players);
    ~VideoPlayerEngine() override;

    QCoro::Task<> open(MediaRequest request) override;
    // "pause" yes/no and "speed"; nothing else applies to the host's player.
    QCoro::Task<> setProperty(QString name, QString value) override;
    // "seek <seconds> absolute" and "stop".
    QCoro::Task<> command(QStringList args) override;
    // "width" and "height" of the picture, rounded; invalid otherwise.
    QVariant property(const QString& name) const override;

    bool playing() const override;
    bool buffering() const override;
    bool completed() const override { return m_completedLatched; }
    std::chrono::milliseconds position() const override;
    std::chrono::milliseconds duration() const override;
    std::chrono::milliseconds buffer() const override;
    double rate() const override { return m_rate; }

    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> seek(std::chrono::milliseconds position);
    QCoro::Task<> setRate(double rate);
    // Paused at zero; failures are ignored.
    QCoro::Task<> stop();
    QCoro::Task<> dispose();
    PlatformVideoLayout layout() const;
    // The player's snapshot changed.
    void onTick(const PlatformVideoPlayer* player);

private:
    // Events go out from the loop, never inside the player's call.
    template <typename F> void post(F fire);

    std::shared_ptr<PlatformVideoPlayerFactory> m_players;
    std::unique_ptr<PlatformVideoPlayer> m_controller;
    bool m_completedLatched = false;
    double m_rate = 1.0;
};

// One engine per load, over the host's players.
class VideoPlayerEngineFactory final : public PlayerEngineFactory {
public:
    explicit VideoPlayerEngineFactory(std::shared_ptr<PlatformVideoPlayerFactory> players)
        : m_players(std::move(players)) {}
    std::unique_ptr<PlayerEngine> create(const PlayerEngineOptions&) override {
        return std::make_unique<VideoPlayerEngine>(m_players);
    }

private:
    std::shared_ptr<PlatformVideoPlayerFactory> m_players;
};

} // namespace zelv

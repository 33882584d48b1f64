/*
 * Provides a scripted player and the factory that hands it to the engine under test. The engine's
 * calls go into a log and update a snapshot; a test plays the host by editing that snapshot
 * through change(), which then notifies the engine's listener. The log is shared by all players of
 * one factory and outlives them, so it can still be read after the engine has destroyed them.
 */
#pragma once

// A host video player the test scripts: its snapshot is set by hand and each change calls the
// listener, as the host's player would; calls are recorded.

#include "library/playback/engine/video_player_engine.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

namespace zelv::test {

class FakePlatformVideoPlayer final : public PlatformVideoPlayer {
public:
    struct Shared {
        QStringList calls;
        QString failInitialize;
    };

    explicit FakePlatformVideoPlayer(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    QCoro::Task<> initialize() override {
        m_shared->calls.append(QStringLiteral("initialize"));
        // The call is logged before the failure, and the snapshot stays uninitialised. A test must
        // set the text before the engine initialises the player.
        if (!m_shared->failInitialize.isEmpty())
            throw std::runtime_error(m_shared->failInitialize.toStdString());
        m_snapshot.initialized = true;
        co_return;
    }
    QCoro::Task<> play() override {
        m_shared->calls.append(QStringLiteral("play"));
        m_snapshot.playing = true;
        co_return;
    }
    QCoro::Task<> pause() override {
        m_shared->calls.append(QStringLiteral("pause"));
        m_snapshot.playing = false;
        co_return;
    }
    QCoro::Task<> seekTo(std::chrono::milliseconds position) override {
        m_shared->calls.append(QStringLiteral("seek ") + QString::number(position.count()));
        m_snapshot.position = position;
        co_return;
    }
    QCoro::Task<> setSpeed(double rate) override {
        // Only logged; the snapshot does not change. A rate of 1.5 gives "speed 1.5" and 2.0 gives
        // "speed 2".
        m_shared->calls.append(QStringLiteral("speed ") + QString::number(rate));
        co_return;
    }
    QCoro::Task<> dispose() override {
        m_shared->calls.append(QStringLiteral("dispose"));
        co_return;
    }
    PlatformVideoSnapshot snapshot() const override { return m_snapshot; }
    void setListener(std::function<void()> listener) override {
        // Clearing the listener is logged, so a test can check its order against dispose.
        if (!listener) m_shared->calls.append(QStringLiteral("detach"));
        m_listener = std::move(listener);
    }

    // The host's player changed.
    void change(const std::function<void(PlatformVideoSnapshot&)>& edit) {
        // Edited first, so the listener already sees the new state.
        edit(m_snapshot);
        if (m_listener) m_listener();
    }

private:
    std::shared_ptr<Shared> m_shared;
    PlatformVideoSnapshot m_snapshot;
    std::function<void()> m_listener;
};

class FakePlatformVideoPlayers final : public PlatformVideoPlayerFactory {
public:
    std::unique_ptr<PlatformVideoPlayer> create(const QUrl& url,
                                                const QMap<QString, QString>& headers) override {
        urls.append(url);
        lastHeaders = headers;
        auto player = std::make_unique<FakePlatformVideoPlayer>(shared);
        // The raw pointer is noted before ownership passes to the caller.
        players.append(player.get());
        return player;
    }

    std::shared_ptr<FakePlatformVideoPlayer::Shared> shared =
        std::make_shared<FakePlatformVideoPlayer::Shared>();
    QList<QUrl> urls;
    QMap<QString, QString> lastHeaders;
    // Owned by the engine; valid until it disposes them.
    QList<FakePlatformVideoPlayer*> players;
};

} // namespace zelv::test

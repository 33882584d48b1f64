#pragma once

// A scripted player engine for the playback tests. Every call is recorded as one line of text
// ("open <url> start=12.000 ua=ZELV", "set pause=yes", "command seek 12.0000 absolute"); a call
// can be held until the test releases it, or made to fail once. With autoReport on (the default)
// the fake answers as libmpv would: "pause" reports playing, "speed" the rate, an open loads
// the file at its start, "stop" ends it. Events are raised by the report* calls.

#include "library/playback/engine/file_tracks.h"
#include "library/playback/engine/player_engine.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace zelv::test {

class FakeEngineGate;

// No Q_OBJECT: it adds no signals, and the layer's tests run without moc.
class FakePlayerEngine final : public PlayerEngine, public FileTracksReceiver {
public:
    explicit FakePlayerEngine(PlayerEngineOptions options = {});
    ~FakePlayerEngine() override;

    QCoro::Task<> open(MediaRequest request) override;
    void setNextFileTracks(FileTracks tracks) override { m_nextTracks = std::move(tracks); }
    QCoro::Task<> setProperty(QString name, QString value) override;
    QCoro::Task<> command(QStringList args) override;
    QVariant property(const QString& name) const override;

    bool playing() const override { return m_playing; }
    bool buffering() const override { return m_buffering; }
    bool completed() const override { return m_completed; }
    std::chrono::milliseconds position() const override { return m_position; }
    std::chrono::milliseconds duration() const override { return m_duration; }
    std::chrono::milliseconds buffer() const override { return m_buffer; }
    double rate() const override { return m_rate; }
    bool hasVideoOutput() const override { return m_videoOutput; }

    const PlayerEngineOptions& options() const { return m_options; }
    // Every call so far, in order; takeCalls() also forgets them.
    QStringList calls() const { return m_calls; }
    QStringList takeCalls();
    // The last value written to a property, as text.
    QString written(const QString& name) const { return m_written.value(name); }
    MediaRequest lastRequest() const { return m_lastRequest; }

    // ---- scripts: a call matches when its line starts with the prefix ----
    // The next matching call waits (recorded already) until release(prefix).
    void holdNext(const QString& prefix);
    // Lets the held calls of this prefix go on; true when one was waiting.
    bool release(const QString& prefix);
    // Calls waiting now.
    int heldCount() const;
    // The next matching call throws PlayerEngineError(error) (after any hold).
    void failNext(const QString& prefix, const QString& error);
    // Every matching call throws until cleared with an empty error.
    void failAlways(const QString& prefix, const QString& error);
    void setAutoReport(bool on) { m_autoReport = on; }

    // ---- events, as the engine would raise them ----
    void reportPlaying(bool playing);
    void reportBuffering(bool buffering);
    void reportPosition(std::chrono::milliseconds position);
    void reportDuration(std::chrono::milliseconds duration);
    void reportBuffer(std::chrono::milliseconds buffer) { m_buffer = buffer; }
    void reportCompleted();
    void reportError(const QString& message);
    void reportProperty(const QString& name, const QVariant& value);
    void reportTracks(const QVariant& trackList);
    void reportSize(int width, int height);
    void reportFileLoaded();
    void reportFileEnded(const QString& error = {});
    void setVideoOutput(bool on) { m_videoOutput = on; }

private:
    struct Failure {
        QString prefix;
        QString error;
        bool always = false;
    };

    QCoro::Task<> pass(QString line);

    PlayerEngineOptions m_options;
    QStringList m_calls;
    QHash<QString, QString> m_written;
    QHash<QString, QVariant> m_properties;
    MediaRequest m_lastRequest;
    FileTracks m_nextTracks;
    QStringList m_holds;
    std::vector<std::pair<QString, std::shared_ptr<FakeEngineGate>>> m_waiting;
    std::vector<Failure> m_failures;
    bool m_autoReport = true;
    bool m_playing = false;
    bool m_buffering = false;
    bool m_completed = false;
    bool m_videoOutput = false;
    std::chrono::milliseconds m_position{0};
    std::chrono::milliseconds m_duration{0};
    std::chrono::milliseconds m_buffer{0};
    double m_rate = 1.0;
    // Read by held calls that resume after the engine went.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Makes FakePlayerEngines and keeps track of them (a destroyed one reads as null).
class FakePlayerEngineFactory final : public PlayerEngineFactory {
public:
    std::unique_ptr<PlayerEngine> create(const PlayerEngineOptions& options) override;

    int createdCount() const { return static_cast<int>(m_engines.size()); }
    // The engine made last, null when none or destroyed.
    FakePlayerEngine* last() const;
    FakePlayerEngine* at(int index) const { return m_engines.at(index); }
    std::optional<PlayerEngineOptions> lastOptions() const { return m_lastOptions; }
    // Scripts each engine as it is made (before any call reaches it).
    std::function<void(FakePlayerEngine&)> onCreate;

private:
    std::vector<QPointer<FakePlayerEngine>> m_engines;
    std::optional<PlayerEngineOptions> m_lastOptions;
};

} // namespace zelv::test

#pragma once

// The player engine as the playback session drives it: libmpv's properties, commands and events
// behind one interface, so the session runs over the real engine and over a scripted one alike.
// Setters and commands complete when the engine has answered (and throw its error); getters read
// what the engine last reported and never block.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zelv {

// One file to load, in place of anything loaded. Everything but the address applies to this
// file only and is gone when it unloads.
struct MediaRequest {
    QString url;
    std::optional<std::chrono::milliseconds> start{};
    // Name and value, sent as "Name: value".
    QList<QPair<QString, QString>> headers{};
    // The engine's own user agent for this file; empty keeps the engine's default.
    QString userAgent{};
    // "udp", "tcp" …; empty keeps the engine's default.
    QString rtspTransport{};
    // The languages the engine picks its first audio and subtitle tracks by ("alang", "slang"),
    // best first; empty keeps the engine's default. "no" alone turns subtitles off.
    QStringList audioLanguages{};
    QStringList subtitleLanguages{};
};

struct PlayerEngineOptions {
    bool softwareDecoding = false;
    // Extra caption fonts, read once when the engine is created; empty: none.
    QString fontsDir{};
    // A folder the engine may keep its private files in (its config folder); empty: none.
    QString cacheDir{};

    bool operator==(const PlayerEngineOptions&) const = default;
};

// An answer of the engine other than success; what() is the engine's own text.
class PlayerEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PlayerEngine : public QObject {
    Q_OBJECT

public:
    ~PlayerEngine() override = default;

    // ---- commands ----
    // Loads the request in place of anything loaded and plays it (unless paused).
    virtual QCoro::Task<> open(MediaRequest request) = 0;
    virtual QCoro::Task<> setProperty(QString name, QString value) = 0;
    // A command by its words ("stop", "seek 12.5000 absolute" as {"seek","12.5000","absolute"}).
    virtual QCoro::Task<> command(QStringList args) = 0;
    // The last reported value of an observed property; invalid when never reported.
    virtual QVariant property(const QString& name) const = 0;

    // ---- observed state ----
    virtual bool playing() const = 0;
    virtual bool buffering() const = 0;
    virtual bool completed() const = 0;
    virtual std::chrono::milliseconds position() const = 0;
    virtual std::chrono::milliseconds duration() const = 0;
    virtual std::chrono::milliseconds buffer() const = 0;
    virtual double rate() const = 0;
    // Pictures reach a video surface (until then the engine decodes no video).
    virtual bool hasVideoOutput() const { return false; }

Q_SIGNALS:
    // An error text of the engine (already filtered to the modules that matter, not yet
    // redacted), or the reason a file failed to load.
    void errorReported(const QString& message);
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void tracksChanged();
    void trackChanged();
    void widthChanged(int width);
    void heightChanged(int height);
    void completedReached();
    void positionChanged(std::chrono::milliseconds position);
    void durationChanged(std::chrono::milliseconds duration);
    // The playback speed the engine runs at changed.
    void rateChanged(double rate);
    // The current file loaded (its tracks and duration are known from here).
    void fileLoaded();
    // The current file ended; error is empty unless it ended in an error.
    void fileEnded(const QString& error);
};

class PlayerEngineFactory {
public:
    virtual ~PlayerEngineFactory() = default;
    virtual std::unique_ptr<PlayerEngine> create(const PlayerEngineOptions& options) = 0;
};

} // namespace zelv

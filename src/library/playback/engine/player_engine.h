#pragma once

// The player engine as the playback session drives it: libmpv's properties, commands and events
// behind one interface, so the session runs over the real engine and over a scripted one alike.
// Setters and commands complete when the engine has answered; getters read what the engine last
// reported and never block.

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

namespace zelv {

// One file to load, in place of anything loaded.
struct MediaRequest {
    QString url;
    std::optional<std::chrono::milliseconds> start{};
    // Name and value; sent with this file only.
    QList<QPair<QString, QString>> headers{};
};

struct PlayerEngineOptions {
    bool softwareDecoding = false;
};

class PlayerEngine : public QObject {
    Q_OBJECT

public:
    ~PlayerEngine() override = default;

    // ---- commands ----
    virtual QCoro::Task<> open(MediaRequest request) = 0;
    virtual QCoro::Task<> setProperty(QString name, QString value) = 0;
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

Q_SIGNALS:
    // An error text of the engine (already filtered to the modules that matter).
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
};

class PlayerEngineFactory {
public:
    virtual ~PlayerEngineFactory() = default;
    virtual std::unique_ptr<PlayerEngine> create(const PlayerEngineOptions& options) = 0;
};

} // namespace zelv

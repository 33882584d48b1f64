#pragma once

// The Discord desktop client's local IPC: frames of a little-endian 32-bit opcode and length
// followed by JSON, a handshake with the application id, then SET_ACTIVITY for this process.
// Only the user's own sockets "discord-ipc-0" … "-9" in $XDG_RUNTIME_DIR (and its Flatpak and
// Snap subfolders) are tried: the file must belong to the user and so must the peer. Frames
// are capped at 64 KiB each way; a larger one closes the connection. The handshake waits 5 s.

#include "base/zelv_error.h"
#include "foundation/async/promise.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

class QLocalSocket;
class QTimer;

namespace zelv {

// No Discord socket of the user's, or it refused the connection.
class DiscordNotRunningError : public ZelvError {
public:
    using ZelvError::ZelvError;
};
// A connection that broke, timed out or was closed by Discord.
class DiscordConnectionError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

class DiscordIpcClient : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxFrame = 64 * 1024;
    enum Opcode : quint32 { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };

    explicit DiscordIpcClient(QString applicationId, QObject* parent = nullptr);
    ~DiscordIpcClient() override;

    // The first usable socket under runtimeDir, or none.
    static std::optional<QString> findSocket(const QString& runtimeDir);
    static QByteArray encodeFrame(quint32 opcode, const QByteArray& json);

    // Connects and completes the handshake; throws DiscordNotRunningError or
    // DiscordConnectionError.
    QCoro::Task<> initialize(std::chrono::milliseconds handshakeTimeout = std::chrono::seconds(5));
    bool isConnected() const;
    // activity: a JSON object, or empty to clear.
    QCoro::Task<> setActivity(QByteArray activityJson);
    QCoro::Task<> clearActivity() { return setActivity({}); }
    void dispose();

Q_SIGNALS:
    // The connection ended (closed by either side or broken).
    void disconnected();

private:
    void onReadyRead();
    void fail(const QString& why);
    QCoro::Task<std::pair<quint32, QByteArray>> nextFrame();
    void send(quint32 opcode, const QByteArray& json);

    QString m_applicationId;
    std::unique_ptr<QLocalSocket> m_socket;
    QByteArray m_buffer;
    std::deque<std::pair<quint32, QByteArray>> m_frames;
    std::optional<Promise<>> m_frameArrived;
    QString m_failure;
    bool m_ready = false;
};

} // namespace zelv

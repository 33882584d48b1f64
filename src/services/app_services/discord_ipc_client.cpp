/*
 * Talks to the Discord client over a local socket, turning a byte stream into whole frames and a
 * handshake into one awaitable call. onReadyRead cuts incoming bytes into frames, answers pings
 * itself and queues the rest in m_frames, while nextFrame waits on m_frameArrived until something
 * is queued or the connection has failed. fail and dispose both end a connection, but only fail
 * records a reason and emits disconnected. initialize must have finished before setActivity is
 * called, and it can be called again to reconnect.
 */
#include "services/app_services/discord_ipc_client.h"

#include "base/json.h"
#include "foundation/diagnostics/zelv_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QtEndian>
#include <QTimer>
#include <QUuid>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("discord");

// lstat doesn't follow links, so a symbolic link to a socket is refused as not being a socket
// itself.
bool ownSocketFile(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

// The kernel supplies these credentials for the process at the other end, which the owner of the
// socket file alone doesn't prove.
bool peerIsThisUser(qintptr fd) {
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

} // namespace

DiscordIpcClient::DiscordIpcClient(QString applicationId, QObject* parent)
    : QObject(parent), m_applicationId(std::move(applicationId)) {}

DiscordIpcClient::~DiscordIpcClient() {
    dispose();
}

std::optional<QString> DiscordIpcClient::findSocket(const QString& runtimeDir) {
    // With a blank folder the paths below would begin at the file system's root.
    if (runtimeDir.trimmed().isEmpty()) return std::nullopt;
    const QString folders[] = {runtimeDir, runtimeDir + QStringLiteral("/app/com.discordapp.Discord"),
                               runtimeDir + QStringLiteral("/snap.discord")};
    // All ten numbers are tried in one folder before the next, so discord-ipc-9 directly in
    // runtimeDir wins over discord-ipc-0 in a subfolder.
    for (const QString& folder : folders)
        for (int i = 0; i < 10; ++i) {
            const QString path = folder + QStringLiteral("/discord-ipc-") + QString::number(i);
            if (ownSocketFile(path)) return path;
        }
    return std::nullopt;
}

// Opcode 1 with the two bytes {} gives 01 00 00 00 02 00 00 00 7B 7D: the length counts the JSON
// only, not the 8 header bytes.
QByteArray DiscordIpcClient::encodeFrame(quint32 opcode, const QByteArray& json) {
    QByteArray out(8, '\0');
    qToLittleEndian<quint32>(opcode, out.data());
    qToLittleEndian<quint32>(quint32(json.size()), out.data() + 4);
    return out + json;
}

// An open socket isn't enough: m_ready is set only after READY has come in, and fail and dispose
// clear it.
bool DiscordIpcClient::isConnected() const {
    return m_ready && m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

void DiscordIpcClient::send(quint32 opcode, const QByteArray& json) {
    if (json.size() > kMaxFrame) throw DiscordConnectionError(QStringLiteral("Discord frame too large"));
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        throw DiscordConnectionError(QStringLiteral("Discord connection lost"));
    m_socket->write(encodeFrame(opcode, json));
    m_socket->flush();
}

// Ends the connection from any point. The first reason is kept, so a follow-up error can't hide
// the cause. The socket object itself stays until dispose, because fail can run inside one of that
// socket's own signals.
void DiscordIpcClient::fail(const QString& why) {
    if (m_failure.isEmpty()) m_failure = why;
    m_ready = false;
    if (m_socket) {
        // Handlers are cut off before abort, so a signal raised by it can't enter fail a second
        // time.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // The member is emptied before complete runs, so a waiter that has to wait again installs a
    // new promise.
    if (m_frameArrived) std::exchange(m_frameArrived, std::nullopt)->complete();
    Q_EMIT disconnected();
}

void DiscordIpcClient::onReadyRead() {
    m_buffer += m_socket->readAll();
    // One read may bring several frames or only part of one, hence the loop and the buffer kept
    // between calls.
    while (m_buffer.size() >= 8) {
        const quint32 opcode = qFromLittleEndian<quint32>(m_buffer.constData());
        const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData() + 4);
        // Checked from the header alone, before the body is awaited, so an announced huge length
        // never makes the buffer grow to meet it.
        if (length > quint32(kMaxFrame)) {
            ZelvLog::w(kTag, QStringLiteral("Discord sent a frame over 64 KiB; closing"));
            fail(QStringLiteral("Discord frame too large"));
            return;
        }
        // With a length of 20 and 15 bytes buffered, 28 are needed: nothing is removed and the
        // next readyRead tries again.
        if (m_buffer.size() < 8 + qsizetype(length)) break;
        const QByteArray json = m_buffer.mid(8, length);
        m_buffer.remove(0, 8 + qsizetype(length));
        if (opcode == ping) {
            m_socket->write(encodeFrame(pong, json));
            continue;
        }
        // Frames queued earlier remain, and nextFrame hands them out before it reports the
        // failure.
        if (opcode == close) {
            fail(QStringLiteral("Discord closed the connection"));
            return;
        }
        m_frames.emplace_back(opcode, json);
    }
    if (!m_frames.empty() && m_frameArrived) std::exchange(m_frameArrived, std::nullopt)->complete();
}

QCoro::Task<std::pair<quint32, QByteArray>> DiscordIpcClient::nextFrame() {
    // Being woken doesn't prove a frame came, since fail and dispose complete the same promise;
    // the queue and m_failure are therefore looked at again each time.
    while (m_frames.empty()) {
        if (!m_failure.isEmpty()) throw DiscordConnectionError(m_failure);
        if (!m_frameArrived) m_frameArrived.emplace();
        // The local copy outlives m_frameArrived, which is emptied by whoever completes it.
        const Promise<> arrived = *m_frameArrived;
        co_await arrived;
    }
    auto frame = std::move(m_frames.front());
    m_frames.pop_front();
    co_return frame;
}

QCoro::Task<> DiscordIpcClient::initialize(std::chrono::milliseconds handshakeTimeout) {
    dispose();
    // dispose leaves m_failure alone; an old reason kept here would make the first nextFrame
    // throw.
    m_failure.clear();
    const std::optional<QString> path = findSocket(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (!path) throw DiscordNotRunningError(QStringLiteral("Discord is not running"));
    m_socket = std::make_unique<QLocalSocket>();
    QLocalSocket* socket = m_socket.get();
    // Copies of this promise sit in the handlers below. Until it completes, an error or timeout is
    // thrown at the co_await; afterwards the same events go through fail and surface in nextFrame.
    Promise<> connected;
    connect(socket, &QLocalSocket::connected, this, [connected]() mutable { connected.complete(); });
    connect(socket, &QLocalSocket::errorOccurred, this,
            [this, connected](QLocalSocket::LocalSocketError) mutable {
                const QString why = m_socket ? m_socket->errorString() : QStringLiteral("closed");
                if (!connected.isCompleted())
                    connected.fail(std::make_exception_ptr(DiscordNotRunningError(why)));
                else
                    fail(why);
            });
    connect(socket, &QLocalSocket::disconnected, this,
            [this] { fail(QStringLiteral("Discord connection lost")); });
    connect(socket, &QLocalSocket::readyRead, this, &DiscordIpcClient::onReadyRead);
    // One timer spans both connecting and the wait for READY. It lives in the coroutine, so
    // leaving by an exception ends it as well.
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this, connected]() mutable {
        if (!connected.isCompleted())
            connected.fail(
                std::make_exception_ptr(DiscordConnectionError(QStringLiteral("Discord did not answer"))));
        else
            fail(QStringLiteral("Discord did not answer"));
    });
    timer.start(handshakeTimeout);
    // Called after the handlers are attached, as a local connection can succeed or fail at once.
    socket->connectToServer(*path);
    co_await connected;
    // Must come before the handshake, so that nothing is sent to another user's process.
    if (!peerIsThisUser(socket->socketDescriptor())) {
        fail(QStringLiteral("the Discord socket belongs to another user"));
        throw DiscordNotRunningError(QStringLiteral("the Discord socket belongs to another user"));
    }
    JsonWriter w;
    w.beginObject().field("v", 1).field("client_id", m_applicationId).endObject();
    send(handshake, w.toByteArray());
    // Frames with another opcode, unreadable JSON or other events are skipped. The loop ends with
    // READY, ERROR or an exception from nextFrame.
    for (;;) {
        const auto [opcode, json] = co_await nextFrame();
        if (opcode != frame) continue;
        const auto doc = JsonDocument::tryParse(json.toStdString());
        if (!doc) continue;
        const JsonObject o = doc->root().toObject();
        if (o.value("evt").toString() == u"READY") break;
        if (o.value("evt").toString() == u"ERROR") {
            fail(QStringLiteral("Discord refused the handshake"));
            throw DiscordConnectionError(QStringLiteral("Discord refused the handshake"));
        }
    }
    timer.stop();
    m_ready = true;
}

// Returns once the frame is handed to the socket, without waiting for Discord's reply. An empty
// activityJson leaves out the activity key, which clears what is shown; anything else goes in as
// raw text and must already be valid JSON.
QCoro::Task<> DiscordIpcClient::setActivity(QByteArray activityJson) {
    if (!isConnected()) throw DiscordConnectionError(QStringLiteral("Discord connection lost"));
    JsonWriter w;
    w.beginObject().field("cmd", "SET_ACTIVITY").key("args").beginObject().field("pid", int64_t(::getpid()));
    if (!activityJson.isEmpty())
        w.key("activity").raw(std::string_view(activityJson.constData(), size_t(activityJson.size())));
    w.endObject().field("nonce", QUuid::createUuid().toString(QUuid::WithoutBraces)).endObject();
    send(frame, w.toByteArray());
    co_return;
}

// The quiet ending: no signal and no recorded reason. Buffered bytes and queued frames are dropped
// so that a later connection doesn't read leftovers of this one.
void DiscordIpcClient::dispose() {
    m_ready = false;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.reset();
    }
    m_buffer.clear();
    m_frames.clear();
    if (m_frameArrived) std::exchange(m_frameArrived, std::nullopt)->complete();
}

} // namespace zelv

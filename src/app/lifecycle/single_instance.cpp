/*
 * Settles whether this process is the running instance for a data folder, and carries links from a
 * later start to it. tryLock comes first: if it succeeds, listen opens the socket, and accept and
 * readFrom turn a valid line into an acknowledgement and a linksReceived signal; if it fails,
 * handOver reaches the holder with plain blocking system calls. Both sides derive the same socket
 * path from the data folder and share kMaxLine and kAck. The lock, not the socket file, decides
 * who is first, so listen may delete a file it finds.
 */
#include "app/lifecycle/single_instance.h"

#include "base/json.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/files/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("instance");

// The credentials come from the kernel, not from anything the peer sends. A failed query counts as
// another user, so the connection is refused.
bool peerIsThisUser(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

// JSON escapes line breaks inside strings, so the first raw newline is the end of the message,
// whatever the links contain.
QByteArray handOverLine(const QStringList& links) {
    JsonWriter w;
    w.beginObject().field("links", links).endObject();
    return w.toByteArray() + '\n';
}

// handOver compares the answer with these bytes exactly, so even a changed space would make a
// later start report failure.
const QByteArray kAck = QByteArrayLiteral("{\"ok\":true}\n");

} // namespace

// dataFolder is moved from first, so the path is built from m_dataFolder; this relies on
// m_dataFolder being declared before m_socketPath.
SingleInstance::SingleInstance(QString dataFolder, QString runtimeDir, QObject* parent)
    : QObject(parent), m_dataFolder(std::move(dataFolder)),
      m_socketPath(socketPathFor(m_dataFolder, runtimeDir)) {}

SingleInstance::~SingleInstance() {
    release();
}

QString SingleInstance::socketPathFor(const QString& dataFolder, const QString& runtimeDir) {
    const QString canonical = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    if (runtimeDir.trimmed().isEmpty()) return canonical + QStringLiteral("/instance.sock");
    // The first 16 hex digits keep the name short, since a local socket address has little room
    // for a path. Cleaning the path first makes "/d/x/" and "/d/./x" give the same name.
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir::cleanPath(runtimeDir) + QStringLiteral("/zelv-") + QString::fromLatin1(hash) +
           QStringLiteral(".sock");
}

bool SingleInstance::tryLock(QString* error) {
    if (m_lockFd >= 0) return true;
    try {
        ensurePrivateDirectory(m_dataFolder);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    const QByteArray path = QFile::encodeName(m_dataFolder + u'/' + kLockFileName);
    // The lock belongs to the open file description, so O_CLOEXEC keeps a started program from
    // inheriting it and holding the lock after this process ends. O_NOFOLLOW makes the open fail
    // when the lock file is a symbolic link.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // *error stays untouched here, which lets a caller tell a lock held elsewhere from a
        // folder or file that could not be opened.
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::listen(QString* error) {
    if (m_lockFd < 0) {
        if (error) *error = QStringLiteral("the instance lock is not held");
        return false;
    }
    // A repeated call must stop here, or the removal below would delete the socket this instance
    // is listening on.
    if (m_server) return true;
    // The lock is ours, so a socket file here was left by an instance that died.
    QLocalServer::removeServer(m_socketPath);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(8);
    if (!server->listen(m_socketPath)) {
        if (error) *error = server->errorString();
        return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    m_server = std::move(server);
    return true;
}

void SingleInstance::release() {
    // The socket file goes before the lock is released. In the other order a new instance could
    // take the lock and listen, and its fresh socket would be the one removed.
    if (m_server) {
        m_server->close();
        m_server.reset();
        QLocalServer::removeServer(m_socketPath);
    }
    if (m_lockFd >= 0) {
        ::flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

void SingleInstance::accept() {
    // m_server is tested on every round because a slot on linksReceived, reached through readFrom,
    // can call release().
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket) return;
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(int(socket->socketDescriptor()))) {
            ZelvLog::w(kTag, QStringLiteral("hand-off refused: the peer is another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Data that arrived before the connection above was made may bring no further readyRead,
        // so it is read now.
        if (socket->bytesAvailable() > 0) readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        // With 65536 bytes waiting and no newline among them, the full line would need at least
        // 65537, over the limit.
        if (socket->bytesAvailable() >= kMaxLine) {
            ZelvLog::w(kTag, QStringLiteral("hand-off refused: the line is too long"));
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const QByteArray line = socket->readLine(kMaxLine);
    // One line per connection: later data from this peer no longer reaches readFrom.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    QString parseError;
    QStringList links;
    bool ok = false;
    if (const auto doc = JsonDocument::tryParse(line.trimmed().toStdString(), &parseError)) {
        const JsonObject root = doc->root().toObject();
        const JsonValue list = root.value("links");
        if (list.isArray()) {
            ok = true;
            // Entries that aren't strings are skipped, so ["a", 3] yields just "a"; an empty array
            // is still a valid request.
            for (const JsonValue& v : list.toArray())
                if (v.isString()) links.append(v.toString());
        }
    }
    if (!ok) {
        ZelvLog::w(kTag, QStringLiteral("hand-off refused: not a link list"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The acknowledgement goes out before the signal, so slow slots don't use up the later start's
    // waiting time.
    socket->write(kAck);
    socket->flush();
    socket->disconnectFromServer();
    ZelvLog::i(kTag, QStringLiteral("links handed over: ") + QString::number(links.size()));
    Q_EMIT linksReceived(links);
}

bool SingleInstance::handOver(const QStringList& links, int timeoutMs) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto remainingMs = [&deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Clamped to zero because poll takes a negative time-out as "wait without limit".
        return int(std::max<int64_t>(0, left.count()));
    };
    const QByteArray line = handOverLine(links);
    if (line.size() > kMaxLine) return false;
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un addr{};
    // Equality is refused too: the zeroed last byte of sun_path has to remain as the terminator.
    if (size_t(path.size()) >= sizeof(addr.sun_path)) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const auto fail = [fd] {
        ::close(fd);
        return false;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) return fail();
    // The answer must come from this user's instance, not from whoever made the file.
    if (!peerIsThisUser(fd)) return fail();
    qsizetype sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail();
        sent += n;
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return fail();
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail();
        answer.append(buf, n);
        if (answer.size() > 1024) return fail();
    }
    ::close(fd);
    return answer.left(answer.indexOf('\n') + 1) == kAck;
}

} // namespace zelv

#pragma once

// One interface process per data folder. The first start holds an exclusive lock on
// "instance.lock" in the app data folder and listens on a private local socket; a later start
// finds the lock held, hands its links to the first over that socket as one JSON line and
// exits. The socket lives in the user's runtime folder (else the data folder), is named from a
// hash of the data folder's path, and only peers of the same user are answered.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace zelv {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // A hand-off line is at most this long, the newline included; a longer one closes the peer.
    static constexpr qsizetype kMaxLine = 64 * 1024;
    static inline const QString kLockFileName = QStringLiteral("instance.lock");

    // dataFolder: the app data folder (created when missing); runtimeDir: $XDG_RUNTIME_DIR, or
    // empty for none.
    SingleInstance(QString dataFolder, QString runtimeDir, QObject* parent = nullptr);
    // Stops listening, removes the socket and releases the lock.
    ~SingleInstance() override;

    // The lock, without blocking: true when this process holds it now. A folder that can't be
    // opened counts as not held, with the reason in *error.
    bool tryLock(QString* error = nullptr);
    bool holdsLock() const { return m_lockFd >= 0; }

    // The running instance's side: removes a socket file left by a dead instance, then listens.
    // Only with the lock held.
    bool listen(QString* error = nullptr);
    // Stops listening and releases the lock (the process may start another instance after this).
    void release();

    // A later start's side, blocking and without an event loop: sends links and waits up to
    // timeoutMs for the acknowledgement. False when nothing answered in time.
    bool handOver(const QStringList& links, int timeoutMs = 2000) const;

    QString socketPath() const { return m_socketPath; }
    static QString socketPathFor(const QString& dataFolder, const QString& runtimeDir);

Q_SIGNALS:
    // Links a later start handed over (possibly none: it only asks for the window).
    void linksReceived(QStringList links);

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QString m_dataFolder;
    QString m_socketPath;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace zelv

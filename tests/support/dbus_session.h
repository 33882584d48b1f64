#pragma once

// A private D-Bus bus for tests: its own dbus-daemon on a socket in a temporary folder, with a
// configuration that activates no services (nothing of the desktop can answer), stopped when
// destroyed. And small fakes of the freedesktop notification server and of logind's session
// object to register on it.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace zelv::test {

class DbusSession {
public:
    // Starts the daemon and waits for it to print its address. When dbus-daemon is missing or
    // does not start, isRunning() is false and skipReason() says why.
    DbusSession();
    ~DbusSession();
    DbusSession(const DbusSession&) = delete;
    DbusSession& operator=(const DbusSession&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString& skipReason() const { return m_skipReason; }
    const QString& address() const { return m_address; }
    // A new connection to the bus under its own name; closed when the session ends.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_skipReason;
    QStringList m_connections;
};

// Turns the loop until the condition holds (a D-Bus exchange ends on the loop); the deadline
// only ends a run that went wrong.
bool spinUntil(const std::function<bool()>& done);

// org.freedesktop.Notifications at /org/freedesktop/Notifications: records each Notify and
// CloseNotification, answers ids from 1 (a known replaces_id keeps its id).
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notified {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // what the server answered
    };

    // Registers the service on the connection; registered() tells whether that worked.
    explicit FakeNotificationServer(QDBusConnection bus);
    ~FakeNotificationServer() override;
    bool registered() const { return m_registered; }
    // Takes the service off the bus, as a server that quits.
    void unregister();

    QStringList capabilities{QStringLiteral("body")};
    QList<Notified> notified;
    QList<uint> closed;

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expire_timeout);
    void CloseNotification(uint id);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    uint m_nextId = 1;
};

// org.freedesktop.login1 with the caller's session at /org/freedesktop/login1/session/auto: records
// each SetBrightness and, as the kernel does, writes the level into <backlightFolder>/<name>/
// brightness. With refuse set it answers an access error instead.
class FakeLogindSession : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")

public:
    struct BrightnessCall {
        QString subsystem;
        QString name;
        uint brightness = 0;
    };

    FakeLogindSession(QDBusConnection bus, QString backlightFolder);
    ~FakeLogindSession() override;
    bool registered() const { return m_registered; }

    bool refuse = false;
    QList<BrightnessCall> calls;

public Q_SLOTS:
    void SetBrightness(const QString& subsystem, const QString& name, uint brightness);

private:
    QDBusConnection m_bus;
    QString m_folder;
    bool m_registered = false;
};

} // namespace zelv::test

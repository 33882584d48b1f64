/*
 * Starts a dbus-daemon of its own and puts fake desktop services on it. DbusSession writes a bus
 * configuration, runs the daemon and takes the bus address from its output; connect() then opens
 * named connections to that address, and the fakes register their object and service name on one
 * of them. Calls reach the fakes through the Qt event loop, so a test makes its call and turns the
 * loop with spinUntil() until the record it waits for appears.
 */
#include "dbus_session.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

namespace zelv::test {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DbusSession::DbusSession() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Each early return leaves m_address empty, and that alone makes isRunning() false.
    if (program.isEmpty()) {
        m_skipReason = QStringLiteral("dbus-daemon is not installed (package dbus)");
        return;
    }
    if (!m_dir.isValid()) {
        m_skipReason = QStringLiteral("no temporary folder for the bus");
        return;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_skipReason = QStringLiteral("can't write the bus configuration");
        return;
    }
    // No <servicedir>: a name nobody owns stays unowned instead of starting a real server.
    const QByteArray socket = m_dir.filePath(QStringLiteral("bus")).toUtf8();
    QByteArray text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig>\n  <type>session</type>\n  <listen>unix:path=";
    text.append(socket);
    // The policy lets any client own any name, which the fakes need to take theirs, and lets
    // clients see messages meant for others.
    text.append("</listen>\n  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    file.write(text);
    file.close();
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(program);
    // --nofork keeps the daemon the direct child of QProcess, so that terminate() and kill() reach
    // it. --print-address=1 sends the address to descriptor 1, standard output, where the loop
    // below reads it.
    m_daemon->setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon->start();
    // Ready once it prints the address it listens on.
    QByteArray printed;
    const QDeadlineTimer deadline(20000);
    // The address may arrive in pieces, so output is gathered until a newline ends it. The loop
    // also ends when the daemon exits, for example over a bad configuration, or after 20 seconds.
    while (!printed.contains('\n') && m_daemon->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // At least 1 ms, since the deadline can pass between the loop's check and this call.
        m_daemon->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        printed += m_daemon->readAllStandardOutput();
    }
    if (!printed.contains('\n')) {
        m_skipReason = QStringLiteral("dbus-daemon did not start: ") +
                       QString::fromLocal8Bit(m_daemon->readAllStandardError()).trimmed();
        m_daemon->kill();
        m_daemon->waitForFinished(5000);
        m_daemon.reset();
        return;
    }
    m_address = QString::fromUtf8(printed.left(printed.indexOf('\n'))).trimmed();
}

DbusSession::~DbusSession() {
    // The connections close while the daemon still runs; it is asked to end only afterwards, and
    // killed if it takes over 5 seconds.
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
    }
}

QDBusConnection DbusSession::connect(const QString& name) {
    // Qt keeps connections in a process-wide table by name, so each needs a name of its own, and
    // the destructor needs the list to remove them.
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

bool spinUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met in the last pass before the deadline still counts.
    return done();
}

FakeNotificationServer::FakeNotificationServer(QDBusConnection bus) : m_bus(std::move(bus)) {
    // The object goes up before the name, so a client that sees the service appear finds the
    // object in place. ExportAllSlots publishes the slots under their C++ names, which is why
    // these follow the D-Bus spelling.
    m_registered = m_bus.isConnected() &&
                   m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                   m_bus.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer() {
    unregister();
}

void FakeNotificationServer::unregister() {
    // Makes a second call harmless: the destructor runs this again after a test has already taken
    // the service down.
    if (!m_registered) return;
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    m_registered = false;
}

QStringList FakeNotificationServer::GetCapabilities() {
    return capabilities;
}

uint FakeNotificationServer::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expire_timeout) {
    bool known = false;
    for (const Notified& n : std::as_const(notified))
        known = known || n.id == replaces_id;
    // The first Notify with replaces_id 0 gets 1. A second with replaces_id 1 gets 1 again and is
    // still appended as a record of its own, while one with an id that was not handed out, say 7,
    // gets 2.
    const uint id = replaces_id != 0 && known ? replaces_id : m_nextId++;
    notified.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
    // The entry in notified stays, so a closed id still counts as known to a later Notify.
    closed.append(id);
}

FakeLogindSession::FakeLogindSession(QDBusConnection bus, QString backlightFolder)
    : m_bus(std::move(bus)), m_folder(std::move(backlightFolder)) {
    m_registered = m_bus.isConnected() &&
                   m_bus.registerObject(QStringLiteral("/org/freedesktop/login1/session/auto"), this,
                                        QDBusConnection::ExportAllSlots) &&
                   m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
}

FakeLogindSession::~FakeLogindSession() {
    if (!m_registered) return;
    m_bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/login1/session/auto"));
}

void FakeLogindSession::SetBrightness(const QString& subsystem, const QString& name, uint brightness) {
    if (refuse) {
        // sendErrorReply() needs the message that QDBusContext holds during a call from the bus,
        // so with refuse set this slot can't be called directly. A refused call is not recorded.
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Not in control"));
        return;
    }
    calls.append({subsystem, name, brightness});
    // Opening creates the file but not its folder: the test must make <folder>/<name> first, or
    // the call is recorded and no level is written. A level of 120 is stored as "120" and a
    // newline.
    QFile file(m_folder + u'/' + name + QStringLiteral("/brightness"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(brightness) + '\n');
}

} // namespace zelv::test

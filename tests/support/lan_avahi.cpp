/*
 * Runs a D-Bus daemon, an Avahi daemon on that bus and one avahi-publish-service per published
 * service, each as a child process started through the launcher prefix. The constructor reports
 * failure only through m_error and returns early, so error() has to be checked before publish().
 * Clients find the bus through the variable set in environment(). The bus counts as ready when its
 * socket file appears, the other processes when they print a known line, which waitFor() collects.
 * The launcher must not be empty, as its first element is the program to start.
 */
#include "support/lan_avahi.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

namespace zelv::test {

using namespace Qt::StringLiterals;

namespace {

// A system bus that lets its few clients own and call anything.
constexpr const char* kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// enable-dbus has to stay on, since avahi-publish-service reaches the daemon over the bus. The two
// publish options keep the daemon from announcing records of its own beside the services a test
// publishes.
constexpr const char* kDaemonConfig = R"([server]
host-name=%1
use-ipv4=yes
use-ipv6=no
allow-interfaces=lan0
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
)";

// The file is closed when f leaves scope, so a process started after the call can read the text.
bool writeFile(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// Asks the process to stop and kills it if it is still there after 5 seconds, so one process can
// hold the destructor for up to about 10 seconds.
void end(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

// Reports only the first obstacle found: root is checked first, then the programs in order.
std::optional<QString> LanAvahi::unavailableReason() {
    if (geteuid() != 0) return u"an Avahi daemon of the test's own needs root"_s;
    for (const char* program : {"dbus-daemon", "avahi-daemon", "avahi-publish-service", "unshare"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty() &&
            QStandardPaths::findExecutable(QString::fromLatin1(program), {u"/usr/sbin"_s, u"/sbin"_s})
                .isEmpty())
            return u"needs "_s + QString::fromLatin1(program);
    return std::nullopt;
}

LanAvahi::LanAvahi(QStringList launcher, QString hostName) : m_launcher(std::move(launcher)) {
    if (!m_dir.isValid()) {
        m_error = u"no temporary folder"_s;
        return;
    }
    // busAddress() builds the same path again, so the file name has to be the same in both.
    const QString socket = m_dir.filePath(u"bus"_s);
    if (!writeFile(m_dir.filePath(u"bus.conf"_s), QString::fromLatin1(kBusConfig).arg(socket)) ||
        !writeFile(m_dir.filePath(u"avahi.conf"_s), QString::fromLatin1(kDaemonConfig).arg(hostName))) {
        m_error = u"could not write the configuration"_s;
        return;
    }
    m_bus = std::make_unique<QProcess>();
    m_bus->setProcessChannelMode(QProcess::MergedChannels);
    // With --nofork the daemon does not move to the background, where its state could not be
    // followed and end() could not reach it.
    m_bus->start(m_launcher.first(),
                 m_launcher.mid(1) + QStringList{u"dbus-daemon"_s, u"--nofork"_s,
                                                 u"--config-file="_s + m_dir.filePath(u"bus.conf"_s)});
    const QDeadlineTimer busUp(20000);
    // Ends when the socket exists, after 20 seconds, or as soon as the process exits. The short
    // wait for output serves as the pause between checks and lets QProcess notice an exit.
    while (!QFile::exists(socket) && !busUp.hasExpired() && m_bus->state() != QProcess::NotRunning)
        m_bus->waitForReadyRead(50);
    if (!QFile::exists(socket)) {
        m_error = u"dbus-daemon did not start: "_s + QString::fromUtf8(m_bus->readAll());
        return;
    }
    // The daemon's pid file lives in a fixed run folder: a private one per daemon.
    const QString avahiDaemon =
        QStandardPaths::findExecutable(u"avahi-daemon"_s, {u"/usr/sbin"_s, u"/sbin"_s});
    // unshare -m gives the shell its own mount namespace, so the tmpfs covers the run folder for
    // this daemon only. After sh -c the next two arguments become $0, the daemon's path, and $1,
    // its configuration. exec puts the daemon in the shell's place, so a signal reaches it and not
    // a waiting shell.
    const QString script = u"mkdir -p /run/avahi-daemon && mount -t tmpfs zelv-avahi /run/avahi-daemon && "
                           u"exec \"$0\" --no-drop-root --no-chroot --no-rlimits -f \"$1\""_s;
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    m_daemon->setProcessEnvironment(environment());
    m_daemon->start(m_launcher.first(),
                    m_launcher.mid(1) + QStringList{u"unshare"_s, u"-m"_s, u"sh"_s, u"-c"_s, script,
                                                    avahiDaemon.isEmpty() ? u"avahi-daemon"_s : avahiDaemon,
                                                    m_dir.filePath(u"avahi.conf"_s)});
    if (!waitFor(*m_daemon, "Server startup complete", 30000))
        m_error = u"avahi-daemon did not start: "_s + log();
}

LanAvahi::~LanAvahi() {
    // Clients go before what they depend on: publishers, then the Avahi daemon, then the bus.
    // Either daemon pointer is null if the constructor returned early.
    for (auto& p : m_published)
        end(*p);
    if (m_daemon) end(*m_daemon);
    if (m_bus) end(*m_bus);
}

QString LanAvahi::busAddress() const {
    return u"unix:path="_s + m_dir.filePath(u"bus"_s);
}

QProcessEnvironment LanAvahi::environment() const {
    // Starts from the test's own environment, so PATH and the rest still reach the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, busAddress());
    return env;
}

bool LanAvahi::publish(const QString& name, const QString& type, int port, const QStringList& txt) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->setProcessEnvironment(environment());
    p->start(m_launcher.first(),
             m_launcher.mid(1) + QStringList{u"avahi-publish-service"_s, name, type, QString::number(port)} +
                 txt);
    const bool ok = waitFor(*p, "Established under name", 30000);
    // Kept even when the wait failed, so the destructor ends it. avahi-publish-service holds its
    // service only while it runs, so dropping the process would withdraw it.
    m_published.push_back(std::move(p));
    return ok;
}

QString LanAvahi::log() const {
    // Empty if the constructor returned before it created the daemon.
    return m_daemon ? QString::fromUtf8(m_daemon->property("seen").toByteArray()) : QString();
}

bool LanAvahi::waitFor(QProcess& process, const QByteArray& line, int ms) {
    const QDeadlineTimer deadline(ms);
    // readAll() takes the output away from the process, so what was read is kept in a property on
    // it and a later call can still find an earlier line.
    QByteArray seen = process.property("seen").toByteArray();
    while (!seen.contains(line) && !deadline.hasExpired()) {
        // A process that has exited may leave unread output, so the loop gives up only when that
        // is gone too.
        if (process.state() == QProcess::NotRunning && !process.bytesAvailable()) break;
        process.waitForReadyRead(100);
        // Output is gathered before it is searched, so a line that arrives in two pieces is still
        // found.
        seen += process.readAll();
    }
    process.setProperty("seen", seen);
    return seen.contains(line);
}

} // namespace zelv::test

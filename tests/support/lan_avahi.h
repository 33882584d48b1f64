#pragma once

// An mDNS responder inside one of a test's network namespaces: a D-Bus system bus of its own
// and an Avahi daemon on that bus, answering on "lan0" only, with services published through
// it. The daemon runs in a mount namespace of its own, with its own run folder, so several can
// run side by side and none touches the machine's. A program of that namespace reaches it with
// DBUS_SYSTEM_BUS_ADDRESS set to busAddress(). Needs root, dbus-daemon, avahi-daemon,
// avahi-publish-service and unshare.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace zelv::test {

class LanAvahi {
public:
    // Why it cannot run here (a program missing), or none.
    static std::optional<QString> unavailableReason();

    // launcher: the command prefix that runs a program in the namespace (TestLan's).
    LanAvahi(QStringList launcher, QString hostName);
    ~LanAvahi();
    LanAvahi(const LanAvahi&) = delete;
    LanAvahi& operator=(const LanAvahi&) = delete;

    // Empty once the daemon has started on the namespace's LAN.
    const QString& error() const { return m_error; }
    QString busAddress() const;
    // Publishes a service ("_airplay._tcp") at this port; true once Avahi has established it.
    bool publish(const QString& name, const QString& type, int port, const QStringList& txt = {});
    // What the daemon printed so far.
    QString log() const;

private:
    QProcessEnvironment environment() const;
    bool waitFor(QProcess& process, const QByteArray& line, int ms);

    QStringList m_launcher;
    QTemporaryDir m_dir;
    QString m_error;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_daemon;
    std::vector<std::unique_ptr<QProcess>> m_published;
};

} // namespace zelv::test

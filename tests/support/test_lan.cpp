/*
 * Drives the ip command to build a pair of network namespaces and runs programs inside them.
 * Callers ask unavailableReason() first, construct a TestLan and look at error() before using it,
 * because the constructor reports a failed command through m_error rather than by throwing. Setup
 * and teardown call ip directly, while runOnTv(), runOnPhone() and the launcher prefixes go
 * through ip netns exec with the names made in the constructor.
 */
#include "support/test_lan.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <unistd.h>

namespace zelv::test {

using namespace Qt::StringLiterals;

namespace {

// Blocks for up to two minutes and returns standard output only. A process that ended by a crash
// reports -1, and a null exitCode skips the report.
QByteArray runIn(const QString& ns, const QStringList& command, int* exitCode) {
    QProcess p;
    p.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns} + command);
    p.waitForFinished(120000);
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

} // namespace

std::optional<QString> TestLan::unavailableReason() {
    if (geteuid() != 0) return QStringLiteral("network namespaces need root");
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        return QStringLiteral("network namespaces need iproute2 (ip)");
    return std::nullopt;
}

namespace {

// "a.b.c.d" as "a.b.c.0/24".
QString subnetOf(const QString& address) {
    return address.section(u'.', 0, 2) + u".0/24"_s;
}

} // namespace

TestLan::TestLan() : TestLan(Addresses{}) {}

TestLan::TestLan(Addresses addresses) : m_addresses(std::move(addresses)) {
    static std::atomic<int> count{0};
    // The process id keeps test programs running side by side apart, and the counter does so for
    // instances within one program: the first in process 4321 gets zelv-tv-4321-0.
    const QString tag = QString::number(getpid()) + u'-' + QString::number(count++);
    m_tv = QStringLiteral("zelv-tv-") + tag;
    m_phone = QStringLiteral("zelv-ph-") + tag;
    // Linux limits interface names to 15 characters, hence at most five digits of the process id:
    // 1234567 becomes 34567.
    const QString veth =
        QStringLiteral("zv") + QString::number(getpid() % 100000) + u'-' + QString::number(count);
    // The chain stops at the first failing command, so m_error holds that command's message. Each
    // veth end is moved into its namespace before it is renamed, since two devices called lan0
    // cannot share one namespace. The on-link route waits until lan0 is up, because the kernel
    // refuses a route through a device that is down.
    const bool ok =
        ip({u"netns"_s, u"add"_s, m_tv}) && ip({u"netns"_s, u"add"_s, m_phone}) &&
        ip({u"link"_s, u"add"_s, veth + u'a', u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, veth + u'b'}) &&
        ip({u"link"_s, u"set"_s, veth + u'a', u"netns"_s, m_tv}) &&
        ip({u"link"_s, u"set"_s, veth + u'b', u"netns"_s, m_phone}) &&
        ip({u"-n"_s, m_tv, u"link"_s, u"set"_s, veth + u'a', u"name"_s, u"lan0"_s}) &&
        ip({u"-n"_s, m_phone, u"link"_s, u"set"_s, veth + u'b', u"name"_s, u"lan0"_s}) &&
        ip({u"-n"_s, m_tv, u"addr"_s, u"add"_s, m_addresses.tv + u"/24"_s, u"dev"_s, u"lan0"_s}) &&
        ip({u"-n"_s, m_phone, u"addr"_s, u"add"_s, m_addresses.phone + u"/24"_s, u"dev"_s, u"lan0"_s}) &&
        ip({u"-n"_s, m_phone, u"addr"_s, u"add"_s, m_addresses.otherSubnet + u"/24"_s, u"dev"_s,
            u"lan0"_s}) &&
        ip({u"-n"_s, m_tv, u"link"_s, u"set"_s, u"lo"_s, u"up"_s}) &&
        ip({u"-n"_s, m_phone, u"link"_s, u"set"_s, u"lo"_s, u"up"_s}) &&
        ip({u"-n"_s, m_tv, u"link"_s, u"set"_s, u"lan0"_s, u"up"_s}) &&
        ip({u"-n"_s, m_phone, u"link"_s, u"set"_s, u"lan0"_s, u"up"_s}) &&
        ip({u"-n"_s, m_tv, u"route"_s, u"add"_s, subnetOf(m_addresses.otherSubnet), u"dev"_s, u"lan0"_s}) &&
        ip({u"-n"_s, m_tv, u"link"_s, u"add"_s, u"docker0"_s, u"type"_s, u"bridge"_s}) &&
        ip({u"-n"_s, m_tv, u"addr"_s, u"add"_s, u"172.17.0.1/16"_s, u"dev"_s, u"docker0"_s}) &&
        ip({u"-n"_s, m_tv, u"link"_s, u"set"_s, u"docker0"_s, u"up"_s}) &&
        ip({u"-n"_s, m_tv, u"tuntap"_s, u"add"_s, u"wg0"_s, u"mode"_s, u"tun"_s}) &&
        ip({u"-n"_s, m_tv, u"addr"_s, u"add"_s, u"10.64.0.1/24"_s, u"dev"_s, u"wg0"_s}) &&
        ip({u"-n"_s, m_tv, u"link"_s, u"set"_s, u"wg0"_s, u"up"_s});
    if (!ok && m_error.isEmpty()) m_error = QStringLiteral("could not build the test namespaces");
}

// Runs after a failed setup too, when deleting a namespace that was not created just fails.
// Programs started inside should have ended by now, since a running process keeps its namespace
// alive.
TestLan::~TestLan() {
    // The veth pair and the devices go with their namespaces.
    QProcess::execute(QStringLiteral("ip"), {u"netns"_s, u"del"_s, m_tv});
    QProcess::execute(QStringLiteral("ip"), {u"netns"_s, u"del"_s, m_phone});
}

bool TestLan::ip(const QStringList& args) {
    QProcess p;
    // ip writes its complaints to standard error, so the channels are merged for that text to
    // reach m_error.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("ip ") + args.join(u' ') + QStringLiteral(": ") +
                  QString::fromUtf8(p.readAll()).trimmed();
        return false;
    }
    return true;
}

QStringList TestLan::tvLauncher() const {
    return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_tv};
}

QStringList TestLan::phoneLauncher() const {
    return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_phone};
}

QByteArray TestLan::runOnPhone(const QStringList& command, int* exitCode) const {
    return runIn(m_phone, command, exitCode);
}

QByteArray TestLan::runOnTv(const QStringList& command, int* exitCode) const {
    return runIn(m_tv, command, exitCode);
}

} // namespace zelv::test

#pragma once

// Two network namespaces of the test's own, a television's and a phone's, joined by a veth
// pair on 192.168.77.0/24 unless the test chooses other addresses ("lan0" on both sides). The television's
// namespace also holds a container bridge "docker0" (172.17.0.1/16) and a VPN device "wg0" (10.64.0.1/24),
// which a LAN server must never publish; the phone's lan0 holds a second address, 192.168.78.2/24, a peer of
// another subnet over the same wire (the television routes it back on-link). Nothing in them routes anywhere
// else. Removed at teardown. Needs root and iproute2.

#include <QString>
#include <QStringList>

#include <optional>

namespace zelv::test {

class TestLan {
public:
    static constexpr const char* kTv = "192.168.77.1";
    static constexpr const char* kPhone = "192.168.77.2";
    static constexpr const char* kOtherSubnet = "192.168.78.2";

    // The wire's addresses, each of a /24: the television's and the phone's on one subnet, the
    // phone's second one on another.
    struct Addresses {
        QString tv = QString::fromLatin1(kTv);
        QString phone = QString::fromLatin1(kPhone);
        QString otherSubnet = QString::fromLatin1(kOtherSubnet);
    };

    // Why namespaces cannot be made here (not root, no ip), or none when they can.
    static std::optional<QString> unavailableReason();

    TestLan();
    explicit TestLan(Addresses addresses);
    ~TestLan();
    TestLan(const TestLan&) = delete;
    TestLan& operator=(const TestLan&) = delete;

    // Empty when both namespaces are ready.
    const QString& error() const { return m_error; }
    const Addresses& addresses() const { return m_addresses; }
    // The command prefix that runs a program inside a namespace.
    QStringList tvLauncher() const;
    QStringList phoneLauncher() const;
    // Runs a program in the phone's namespace; its standard output (and the exit code).
    QByteArray runOnPhone(const QStringList& command, int* exitCode = nullptr) const;
    QByteArray runOnTv(const QStringList& command, int* exitCode = nullptr) const;

private:
    bool ip(const QStringList& args);
    Addresses m_addresses;
    QString m_tv;
    QString m_phone;
    QString m_error;
};

} // namespace zelv::test

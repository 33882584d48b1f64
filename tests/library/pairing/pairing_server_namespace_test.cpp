// The pairing server between a television's and a phone's network namespaces, as a phone's curl
// sees it: the published address is the LAN one, the key is the one the link pins (a wrong pin
// never reaches the server), peers of another subnet are refused, five wrong codes stop the
// PIN while the token still works, and slow peers holding half a request head neither block
// the others nor keep their connection: past sixteen of them the next is refused, and each is
// dropped at the head's time-out.

#include "../core/library_test_env.h"
#include "library/pairing/source_pairing_server.h"
#include "library/profiles/profile_provider.h"
#include "support/child_test.h"
#include "support/test_lan.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>
#include <memory>
#include <vector>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

class NoProfiles final : public ProfileProvider {
public:
    QCoro::Task<> bootstrap() override { co_return; }
    QString activeProfileId() const override { return u"p1"_s; }
    QList<Profile> profiles() const override { return {}; }
    QCoro::Task<> syncNow() override { co_return; }
};

class PairingLanChild : public LibraryTestEnv {};

// curl's pin form: sha256// and the standard Base64 of the key's SPKI digest.
QString curlPin(const QString& fingerprint) {
    const QByteArray digest = QByteArray::fromBase64(
        fingerprint.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return u"sha256//"_s + QString::fromLatin1(digest.toBase64());
}

} // namespace

// Inside the television's namespace: serves until a request names the path /api/quit.
TEST_F(PairingLanChild, Serves) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under PairingLan.PhoneSeesOnlyItsLan";
    auto lib = makeLibrary(u"p1"_s);
    NoProfiles profiles;
    SourcePairingServerOptions o;
    o.certificateFile = profileFolder() + u"/pairing.pem"_s;
    SourcePairingServer server(*lib, profiles, o);
    runTask(server.start());
    std::printf("LINK=%s\nREADY\n", qPrintable(*server.appPairUri()));
    std::fflush(stdout);
    // The phone's last request is a session call with the token; the parent then ends this child.
    QEventLoop loop;
    loop.exec();
}

TEST(PairingLan, PhoneSeesOnlyItsLan) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    if (QStandardPaths::findExecutable(u"curl"_s).isEmpty()) GTEST_SKIP() << "skipped: needs curl";
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    ChildTest tv(u"PairingLanChild.Serves"_s, QProcessEnvironment::systemEnvironment(), lan.tvLauncher());
    ASSERT_TRUE(tv.started());
    ASSERT_TRUE(tv.waitForOutput("READY")) << tv.outputText().toStdString();
    const QString linkText = QRegularExpression(u"LINK=(\\S+)"_s).match(tv.outputText()).captured(1);
    const QUrlQuery link(QUrl(linkText).query());
    // The link names the LAN address, never the container bridge or the VPN.
    EXPECT_EQ(link.queryItemValue(u"h"_s), u"192.168.77.1"_s) << linkText.toStdString();
    const QString port = link.queryItemValue(u"p"_s);
    const QString token = link.queryItemValue(u"t"_s, QUrl::FullyDecoded);
    const QString pin = link.queryItemValue(u"c"_s);
    const QString f = link.queryItemValue(u"f"_s);
    ASSERT_EQ(f.size(), 43);
    const QString api = u"https://192.168.77.1:"_s + port + u"/api/session"_s;
    const auto curl = [&](QStringList args) {
        return QString::fromLatin1(
            lan.runOnPhone(QStringList{u"curl"_s, u"-sk"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s,
                                       u"%{http_code}"_s, u"--max-time"_s, u"20"_s} +
                           args));
    };
    const auto withCode = [&](const QString& code) {
        return QStringList{u"--pinnedpubkey"_s,
                           curlPin(f),
                           u"-H"_s,
                           u"Content-Type: application/json"_s,
                           u"--data"_s,
                           u"{\"token\":\""_s + code + u"\"}"_s,
                           api};
    };
    struct Case {
        const char* name;
        QStringList args;
        QString status;
    };
    QString wrongPin = curlPin(f);
    wrongPin[10] = wrongPin[10] == u'A' ? u'B' : u'A';
    const QList<Case> cases = {
        {"the token, pinned", withCode(token), u"200"_s},
        {"a key other than the pinned one",
         QStringList{u"--pinnedpubkey"_s, wrongPin} + withCode(token).mid(2), u"000"_s},
        {"plain HTTP",
         {u"-H"_s, u"Content-Type: application/json"_s, u"--data"_s, u"{}"_s,
          u"http://192.168.77.1:"_s + port + u"/api/session"_s},
         u"000"_s},
        {"a peer of another subnet", QStringList{u"--interface"_s, u"192.168.78.2"_s} + withCode(token),
         u"000"_s},
        {"a foreign Host", QStringList{u"-H"_s, u"Host: attacker.test"_s} + withCode(token), u"421"_s},
        {"a foreign Origin", QStringList{u"-H"_s, u"Origin: https://attacker.test"_s} + withCode(token),
         u"403"_s},
        {"a form post", {u"--pinnedpubkey"_s, curlPin(f), u"--data"_s, u"token="_s + token, api}, u"403"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(curl(c.args), c.status) << c.name;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(curl(withCode(u"WRONG"_s + QString::number(i))), u"401"_s) << "wrong code " << i;
    EXPECT_EQ(curl(withCode(pin)), u"429"_s) << "the right PIN after five wrong ones";
    EXPECT_EQ(curl(withCode(token)), u"200"_s) << "the token still works";

    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty()) {
        ADD_FAILURE() << "needs socat for the slow peers";
        return;
    }
    // Slow peers: each opens TLS and sends half a head, then nothing.
    const auto halfHead = [&] {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        // Its log says when the connection is up.
        p->setReadChannel(QProcess::StandardError);
        p->start(lan.phoneLauncher().first(),
                 lan.phoneLauncher().mid(1) +
                     QStringList{u"socat"_s, u"-d"_s, u"-d"_s, u"STDIO"_s,
                                 u"OPENSSL:192.168.77.1:"_s + port + u",verify=0"_s});
        if (!p->waitForStarted()) return p;
        p->write("POST /api/session HTTP/1.1\r\nHost: 192.168.77.1:" + port.toLatin1() + "\r\nContent-");
        return p;
    };
    QByteArray slowLog;
    const auto connected = [&slowLog](QProcess& p) {
        QByteArray seen;
        while (!seen.contains("starting data transfer loop")) {
            if (p.state() != QProcess::Running || !p.waitForReadyRead(60000)) {
                slowLog = seen + p.readAllStandardError();
                return false;
            }
            seen += p.readAllStandardError();
        }
        return true;
    };
    std::vector<std::unique_ptr<QProcess>> slow;
    slow.push_back(halfHead());
    ASSERT_TRUE(connected(*slow.back())) << "socat did not connect: " << slowLog.toStdString();
    EXPECT_EQ(curl(withCode(token)), u"200"_s) << "a peer holding half a head blocks nobody";
    while (slow.size() < 16) {
        slow.push_back(halfHead());
        ASSERT_TRUE(connected(*slow.back())) << "slow peer " << slow.size() << ": " << slowLog.toStdString();
    }
    const QString seventeenth = curl(withCode(token));
    bool allHeld = true;
    for (const auto& p : slow)
        allHeld = allHeld && p->state() == QProcess::Running;
    ASSERT_TRUE(allHeld) << "a slow peer was dropped before all sixteen were open";
    EXPECT_EQ(seventeenth, u"000"_s) << "a 17th connection";
    // The server drops each half head at its time-out; the peer sees its connection closed.
    for (const auto& p : slow) {
        EXPECT_TRUE(p->state() != QProcess::Running || p->waitForFinished(60000)) << "a half head kept";
        p->closeWriteChannel();
    }
    EXPECT_EQ(curl(withCode(token)), u"200"_s) << "served again once they are gone";
}

} // namespace zelv::test

// A Jellyfin server that allows no remote access, in a television's network namespace of the
// test's own, and the program in a phone's namespace joined to it by a veth pair: from the
// server's subnet the source signs in and syncs; restarted with the phone's address moved to
// another subnet, the server refuses it, the sync fails with its message and the titles stay.

#include "app/startup/program_library.h"
#include "library/sources/source_sync_theme.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/child_test.h"
#include "support/fake_jellyfin_server.h"
#include "support/test_lan.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>

namespace zelv::test {
namespace {

constexpr char kServerVariable[] = "ZELV_TEST_LAN_JELLYFIN";

// Inside the television's namespace: the server on its LAN address, printing each request's
// peer and answer as it comes, until the parent ends it.
TEST(JellyfinLanChild, Serves) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under JellyfinLan.SyncsFromItsSubnetOnly";
    FakeJellyfinServer jf(false, TestLan::kTv);
    jf.answerOnlyPeersWithin("192.168.77.");
    jf.addUser("ann", "pw", "u1");
    jf.answerJson("/Users/u1/Views", FakeJellyfinServer::fixture("views.json"));
    jf.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("films.json")}, "ParentId=movies");
    jf.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("shows.json")}, "ParentId=shows");
    jf.answerJson("/LiveTv/Channels", R"({"Items":[],"TotalRecordCount":0})");
    jf.answerJson("/LiveTv/Recordings", R"({"Items":[],"TotalRecordCount":0})");
    std::printf("URL=%s\nREADY\n", qPrintable(jf.baseUrl()));
    std::fflush(stdout);
    size_t printed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const std::vector<FakeJellyfinServer::Seen> seen = jf.seen();
        for (; printed < seen.size(); ++printed)
            std::printf("SEEN %s %s from %s\n", seen[printed].method.c_str(), seen[printed].path.c_str(),
                        seen[printed].peer.c_str());
        std::fflush(stdout);
    });
    poll.start(20);
    QEventLoop loop;
    loop.exec();
}

class JellyfinLanPhoneChild : public ProgramLibrary {
protected:
    bool servesFromNginx() const override { return false; }
    void SetUp() override {
        if (!isChildTestRun()) GTEST_SKIP() << "runs only under JellyfinLan.SyncsFromItsSubnetOnly";
        ProgramLibrary::SetUp();
    }
    static bool ip(const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(u"ip"_s, args);
        const bool ok =
            p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok) std::printf("ip %s: %s\n", qPrintable(args.join(u' ')), p.readAll().constData());
        return ok;
    }
    int titles() { return int(runTask(lib->vodDb().countItems())); }
};

// Inside the phone's namespace: the program's library against the server.
TEST_F(JellyfinLanPhoneChild, Syncs) {
    const QString url = qEnvironmentVariable(kServerVariable);
    ASSERT_FALSE(url.isEmpty());
    start();
    MediaServerAddOptions options;
    options.username = u"ann"_s;
    const IptvSource added = runTask(
        lib->sources().addMediaServerSource(QString(), u"pw"_s, url, IptvSourceType::jellyfin, options));
    ASSERT_TRUE(advanceUntil([&] { return synced(added.id()); }))
        << lib->sync().sourceSyncError(added.id()).value_or(u"no error"_s).toStdString();
    EXPECT_FALSE(lib->sync().sourceSyncError(added.id()));
    const int before = titles();
    ASSERT_GT(before, 0);

    // The phone leaves the server's subnet: the same wire, an address of 192.168.78.0/24.
    runTask(lib->dispose());
    lib.reset();
    ASSERT_TRUE(ip({u"addr"_s, u"del"_s, u"192.168.77.2/24"_s, u"dev"_s, u"lan0"_s}));
    ASSERT_TRUE(ip({u"route"_s, u"add"_s, u"192.168.77.0/24"_s, u"dev"_s, u"lan0"_s, u"src"_s,
                    QString::fromLatin1(TestLan::kOtherSubnet)}));
    std::printf("MOVED\n");
    std::fflush(stdout);
    start();
    runTask(lib->sync().syncSource(added.id(), false, u"manual"_s));
    EXPECT_EQ(lib->sync().sourceSyncError(added.id()), u"Jellyfin auth failed (403)"_s);
    EXPECT_EQ(titles(), before) << "the titles stay";
    EXPECT_TRUE(lib->sources().sourceById(added.id()).has_value());
}

TEST(JellyfinLan, SyncsFromItsSubnetOnly) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    ChildTest tv(u"JellyfinLanChild.Serves"_s, QProcessEnvironment::systemEnvironment(), lan.tvLauncher());
    ASSERT_TRUE(tv.started());
    ASSERT_TRUE(tv.waitForOutput("READY")) << tv.outputText().toStdString();
    const QString url = QRegularExpression(u"URL=(\\S+)"_s).match(tv.outputText()).captured(1);
    ASSERT_TRUE(url.startsWith(u"http://192.168.77.1:"_s)) << url.toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kServerVariable), url);
    ChildTest phone(u"JellyfinLanPhoneChild.Syncs"_s, env, lan.phoneLauncher());
    ASSERT_TRUE(phone.started());
    EXPECT_EQ(phone.finish(), 0) << phone.outputText().toStdString();
    EXPECT_TRUE(phone.outputText().contains(u"[  PASSED  ] 1 test"_s)) << phone.outputText().toStdString();

    // The server heard the phone from both addresses: the refusal was its own, not the route's.
    ASSERT_TRUE(tv.waitForOutput("from 192.168.78.2")) << tv.outputText().toStdString();
    const QString log = tv.outputText();
    EXPECT_TRUE(log.contains(u"SEEN GET /Users/u1/Items from 192.168.77.2"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"from 127.0.0.1"_s)) << log.toStdString();
}

} // namespace
} // namespace zelv::test

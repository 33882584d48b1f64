// A Plex server in a television's network namespace of the test's own, and the program in a
// phone's namespace joined to it by a veth pair. The account lists the server with a dead local
// address of another subnet first, its LAN address, and a relay that never answers: the sign-in
// stores the LAN address first (the dead one lost within the probe's time), and the sync's probe
// of all three at once settles on the LAN address, the relay left waiting.

#include "app/startup/program_library.h"
#include "library/sources/source_sync_theme.h"
#include "services/media_servers/plex_service_settings.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/child_test.h"
#include "support/fake_plex_server.h"
#include "support/test_lan.h"

#include <QRegularExpression>

#include <cstdio>

namespace zelv::test {
namespace {

constexpr char kLanVariable[] = "ZELV_TEST_LAN_PLEX";
constexpr char kRelayVariable[] = "ZELV_TEST_LAN_PLEX_RELAY";
// On the phone's own other subnet, so the kernel asks for it on the wire and nobody answers.
constexpr char kDead[] = "http://192.168.78.77:32400";

void serveLibrary(FakePlexServer& server) {
    server.requireToken("plex-token");
    server.answerJson("/identity", FakePlexServer::fixture("identity.json"));
    server.answerJson("/library/sections", FakePlexServer::fixture("sections.json"));
    server.answerJson("/library/sections/1/all", FakePlexServer::fixture("section-films.json"));
    server.answerJson("/library/sections/2/all", FakePlexServer::fixture("section-shows.json"));
}

// Inside the television's namespace: the server on its LAN address and a relay whose answers
// are held, until the parent ends it.
TEST(PlexLanChild, Serves) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under PlexLan.TheLanAddressBeatsTheRelayAndADeadOne";
    FakePlexServer server(TestLan::kTv);
    serveLibrary(server);
    FakePlexServer relay(TestLan::kTv);
    relay.requireToken("plex-token");
    for (const char* path : {"/identity", "/library/sections"})
        relay.answer("GET", path,
                     {200, FakePlexServer::fixture("identity.json"), "application/json", "never"});
    std::printf("LAN=%s\nRELAY=%s\nREADY\n", qPrintable(server.baseUrl()), qPrintable(relay.baseUrl()));
    std::fflush(stdout);
    QEventLoop loop;
    loop.exec();
}

class PlexLanPhoneChild : public ProgramLibrary {
protected:
    bool servesFromNginx() const override { return false; }
    void SetUp() override {
        if (!isChildTestRun())
            GTEST_SKIP() << "runs only under PlexLan.TheLanAddressBeatsTheRelayAndADeadOne";
        ProgramLibrary::SetUp();
    }
    // Plex's account service, on this namespace's own loopback.
    FakePlexServer cloud;
};

// Inside the phone's namespace: the account's listing, the sign-in's choice and the sync.
TEST_F(PlexLanPhoneChild, SignsInAndSyncs) {
    const QString lan = qEnvironmentVariable(kLanVariable);
    const QString relay = qEnvironmentVariable(kRelayVariable);
    ASSERT_TRUE(lan.startsWith(u"http://192.168.77.1:"_s)) << lan.toStdString();
    const std::string resources = R"([{"name":"Den","product":"Plex Media Server","provides":"server",
        "owned":true,"presence":true,"clientIdentifier":"den-1","accessToken":"plex-token","connections":[
        {"uri":")" + std::string(kDead) +
                                  R"(","local":true,"protocol":"http"},
        {"uri":")" + lan.toStdString() +
                                  R"(","local":true,"protocol":"http"},
        {"uri":")" + relay.toStdString() +
                                  R"(","local":false,"relay":true,"protocol":"http"}]}])";
    cloud.answerJson("/api/v2/resources", resources);
    PlexServiceSettings plex = PlexServiceSettings::current();
    plex.accountBase = QUrl(cloud.baseUrl());
    PlexServiceSettings::install(plex);
    start();

    const QList<PlexServerResource> servers = runTask(lib->sources().listPlexServers(u"account-token"_s));
    ASSERT_EQ(servers.size(), 1);
    const IptvSource added =
        runTask(lib->sources().addPlexServerFromAccount(u"account-token"_s, servers.first(), {}));
    EXPECT_EQ(added.serverUrl(), lan);
    EXPECT_EQ(added.alternateServerUrl(), relay);
    EXPECT_EQ(added.extraServerUrls(), QStringList{QString::fromLatin1(kDead)});
    ASSERT_TRUE(advanceUntil([&] { return synced(added.id()); }))
        << lib->sync().sourceSyncError(added.id()).value_or(u"no error"_s).toStdString();
    EXPECT_FALSE(lib->sync().sourceSyncError(added.id()));
    EXPECT_EQ(runTask(lib->vodDb().countItems()), 3);
    EXPECT_EQ(lib->sources().sourceById(added.id())->serverUrl(), lan);
}

TEST(PlexLan, TheLanAddressBeatsTheRelayAndADeadOne) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    ChildTest tv(u"PlexLanChild.Serves"_s, QProcessEnvironment::systemEnvironment(), lan.tvLauncher());
    ASSERT_TRUE(tv.started());
    ASSERT_TRUE(tv.waitForOutput("READY")) << tv.outputText().toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLanVariable),
               QRegularExpression(u"LAN=(\\S+)"_s).match(tv.outputText()).captured(1));
    env.insert(QString::fromLatin1(kRelayVariable),
               QRegularExpression(u"RELAY=(\\S+)"_s).match(tv.outputText()).captured(1));
    ChildTest phone(u"PlexLanPhoneChild.SignsInAndSyncs"_s, env, lan.phoneLauncher());
    ASSERT_TRUE(phone.started());
    EXPECT_EQ(phone.finish(), 0) << phone.outputText().toStdString();
    EXPECT_TRUE(phone.outputText().contains(u"[  PASSED  ] 1 test"_s)) << phone.outputText().toStdString();
}

} // namespace
} // namespace zelv::test

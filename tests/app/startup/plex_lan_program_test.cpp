// A Plex server in a television's network namespace of the test's own, and the program in a
// phone's namespace joined to it by a veth pair on 10.0.0.0/24. The account lists the server
// with a private local address of another subnet first (its packets leave on the wire and
// nobody answers), its LAN address, and a relay that never answers. The sign-in tries them in
// turn: the dead one is given up when the probe's 4 s have passed on the injected clock, and the
// LAN address is stored first. The sync's probe of all three at once settles on the LAN
// address, the relay left waiting.

#include "app/startup/program_library.h"
#include "library/sources/source_sync_theme.h"
#include "services/media_servers/plex_account_client.h"
#include "services/media_servers/plex_service_settings.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/child_test.h"
#include "support/fake_plex_server.h"
#include "support/test_lan.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>

namespace zelv::test {
namespace {

constexpr char kLanVariable[] = "ZELV_TEST_LAN_PLEX";
constexpr char kRelayVariable[] = "ZELV_TEST_LAN_PLEX_RELAY";
// The wire: the server's subnet, and the phone's second address on another.
const TestLan::Addresses kWire{u"10.0.0.1"_s, u"10.0.0.2"_s, u"10.0.1.2"_s};
// A private address on the phone's other subnet whose neighbour entry names a hardware address
// nobody holds: the connection's packets go out on the wire and no answer ever comes.
constexpr char kDeadHost[] = "10.0.1.77";
constexpr char kDead[] = "http://10.0.1.77:32400";

void serveLibrary(FakePlexServer& server) {
    server.requireToken("plex-token");
    server.answerJson("/identity", FakePlexServer::fixture("identity.json"));
    server.answerJson("/library/sections", FakePlexServer::fixture("sections.json"));
    server.answerJson("/library/sections/1/all", FakePlexServer::fixture("section-films.json"));
    server.answerJson("/library/sections/2/all", FakePlexServer::fixture("section-shows.json"));
}

// Inside the television's namespace: the server on its LAN address and a relay whose answers
// are held, printing each request as it comes, until the parent ends it.
TEST(PlexLanChild, Serves) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under PlexLan.TheLanAddressBeatsTheRelayAndADeadOne";
    FakePlexServer server(kWire.tv.toStdString());
    serveLibrary(server);
    FakePlexServer relay(kWire.tv.toStdString());
    relay.requireToken("plex-token");
    for (const char* path : {"/identity", "/library/sections"})
        relay.answer("GET", path,
                     {200, FakePlexServer::fixture("identity.json"), "application/json", "never"});
    std::printf("LAN=%s\nRELAY=%s\nREADY\n", qPrintable(server.baseUrl()), qPrintable(relay.baseUrl()));
    std::fflush(stdout);
    size_t printedLan = 0, printedRelay = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto print = [](const char* who, const std::vector<FakePlexServer::Seen>& seen,
                              size_t& printed) {
            for (; printed < seen.size(); ++printed)
                std::printf("SEEN %s %s %s\n", who, seen[printed].method.c_str(), seen[printed].path.c_str());
        };
        print("LAN", server.seen(), printedLan);
        print("RELAY", relay.seen(), printedRelay);
        std::fflush(stdout);
    });
    poll.start(20);
    QEventLoop loop;
    loop.exec();
}

template <typename T> struct Started {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T> QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<Started<T>> out) {
    try {
        out->value = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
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
    ASSERT_TRUE(lan.startsWith(u"http://10.0.0.1:"_s)) << lan.toStdString();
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
    // The sign-in probes the dead address first and waits for it: nothing answers, so only the
    // probe's limit on the injected clock ends it, and the LAN address is asked only then.
    const auto turn = [](int times) {
        for (int i = 0; i < times; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    const int armedBefore = timers.pendingTimers();
    auto add = std::make_shared<Started<IptvSource>>();
    keep(lib->sources().addPlexServerFromAccount(u"account-token"_s, servers.first(), {}), add);
    ASSERT_TRUE(spinUntil([&] { return add->done || timers.pendingTimers() > armedBefore; }));
    timers.advance(PlexAccountHttpClient::kProbeTimeout - std::chrono::milliseconds(100));
    turn(10);
    EXPECT_FALSE(add->done) << "given up before the probe's time";
    timers.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(spinUntil([&] { return add->done; }));
    if (add->error) std::rethrow_exception(add->error);
    const IptvSource added = *add->value;
    EXPECT_EQ(added.serverUrl(), lan);
    EXPECT_EQ(added.alternateServerUrl(), relay);
    EXPECT_EQ(added.extraServerUrls(), QStringList{QString::fromLatin1(kDead)});
    ASSERT_TRUE(advanceUntil([&] { return synced(added.id()); }))
        << lib->sync().sourceSyncError(added.id()).value_or(u"no error"_s).toStdString();
    EXPECT_FALSE(lib->sync().sourceSyncError(added.id()));
    EXPECT_EQ(runTask(lib->vodDb().countItems()), 3);
    EXPECT_EQ(lib->sources().sourceById(added.id())->serverUrl(), lan);
    std::printf("SYNCED\n");
    std::fflush(stdout);
}

TEST(PlexLan, TheLanAddressBeatsTheRelayAndADeadOne) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    TestLan lan(kWire);
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    int exit = -1;
    lan.runOnPhone({u"ip"_s, u"neigh"_s, u"replace"_s, QString::fromLatin1(kDeadHost), u"lladdr"_s,
                    u"02:00:00:00:01:77"_s, u"dev"_s, u"lan0"_s, u"nud"_s, u"permanent"_s},
                   &exit);
    ASSERT_EQ(exit, 0) << "the dead address's neighbour entry";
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

    // The sync asked the relay too, which never answered, and read the library from the LAN.
    ASSERT_TRUE(tv.waitForOutput("SEEN LAN GET /library/sections/2/all")) << tv.outputText().toStdString();
    const QString log = tv.outputText();
    EXPECT_TRUE(log.contains(u"SEEN RELAY GET /identity"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"SEEN RELAY GET /library"_s)) << log.toStdString();
}

} // namespace
} // namespace zelv::test

// The sports state over the program's library, with a TheSportsDB of ours on 127.0.0.1 as the
// service's address and the injected clock: two refreshes with nothing changed fetch once; a day
// without events is fetched again; a change of follows, key or day fetches again; a 429 shows
// its text; a profile switch during a refresh drops that run; follows apply in order, a repeated
// follow moves the team last, a failed write restores the follows before it.

#include "app/startup/program_library.h"
#include "library/sports/library_sports_provider.h"
#include "models/calendar_date.h"
#include "services/metadata/sports/sports_service_settings.h"
#include "support/fake_json_server.h"

namespace zelv::test {
namespace {

constexpr const char* kEvents = "/api/v1/json/123/eventsday.php";

class ProgramSports : public ProgramLibrary {
protected:
    void serve() override {
        ProgramLibrary::serve();
        sportsDb.set(kEvents, R"({"events":[{"idEvent":1,"idLeague":4328,"strLeague":"English Premier League",
            "strHomeTeam":"Arsenal","strAwayTeam":"Chelsea","strTimestamp":"2026-03-01T20:00:00+00:00"}]})");
        SportsServiceSettings hosts;
        hosts.apiBase = QUrl(sportsDb.baseUrl());
        SportsServiceSettings::install(hosts);
    }
    std::unique_ptr<LibrarySportsProvider> provider() {
        auto p = std::make_unique<LibrarySportsProvider>(
            u"p1"_s, [this] { ++changes; }, [this] { return lib.get(); }, clock);
        runTask(p->bootstrap());
        return p;
    }
    FakeJsonServer sportsDb;
    int changes = 0;
};

TEST_F(ProgramSports, RefreshesRunOnlyWhenSomethingChanged) {
    start();
    auto sports = provider();
    runTask(sports->refresh(false));
    ASSERT_EQ(sports->matchedFixtures().size(), 1);
    EXPECT_FALSE(sports->matchedFixtures()[0].match) << "no channel names the teams";
    EXPECT_EQ(sportsDb.requests().back().param("d"), CalendarDate::today(clock).toIsoString().toStdString());
    runTask(sports->refresh(false));
    EXPECT_EQ(sportsDb.count(kEvents), 1);
    runTask(sports->refresh(true));
    EXPECT_EQ(sportsDb.count(kEvents), 2) << "forced";
    runTask(sports->toggleLeague(u"4328"_s, true));
    EXPECT_EQ(changes, 1);
    runTask(sports->refresh(false));
    EXPECT_EQ(sportsDb.count(kEvents), 3) << "new follows";
    clock.advanceSeconds(24 * 3600);
    runTask(sports->refresh(false));
    EXPECT_EQ(sportsDb.count(kEvents), 4) << "a new day";

    // An empty day is asked again every time; a 429 leaves its text and no fixtures.
    sportsDb.set(kEvents, R"({"events":null})");
    runTask(sports->refresh(true));
    runTask(sports->refresh(false));
    EXPECT_EQ(sportsDb.count(kEvents), 6);
    sportsDb.set(kEvents, "{}", 429);
    runTask(sports->refresh(false));
    EXPECT_EQ(sports->error(), u"Exception: TheSportsDB HTTP 429"_s);
    EXPECT_TRUE(sports->matchedFixtures().isEmpty());
    EXPECT_FALSE(sports->loading());
}

TEST_F(ProgramSports, AProfileSwitchDropsTheRunningRefresh) {
    start();
    auto sports = provider();
    QCoro::Task<> running = sports->refresh(true);
    // The refresh waits on its request; the switch lands first.
    EXPECT_TRUE(spinUntil([&] { return sports->loading(); }));
    runTask(sports->bindProfile(u"p2"_s));
    EXPECT_FALSE(sports->loading());
    runTask(std::move(running));
    EXPECT_TRUE(sports->matchedFixtures().isEmpty()) << "the old run's fixtures are dropped";
    EXPECT_FALSE(sports->loading());
    EXPECT_EQ(sports->profileId(), u"p2"_s);
}

TEST_F(ProgramSports, FollowsApplyInOrderAndAFailedWriteRestoresThem) {
    start();
    auto sports = provider();
    const SportsTeamRef arsenal{u"1"_s, u"Arsenal"_s, std::nullopt},
        chelsea{u"2"_s, u"Chelsea"_s, std::nullopt};
    // Started together: each builds on what the previous left.
    QCoro::Task<> a = sports->followTeam(arsenal);
    QCoro::Task<> b = sports->followTeam(chelsea);
    runTask(std::move(a));
    runTask(std::move(b));
    ASSERT_EQ(sports->prefs().followedTeams.size(), 2);
    runTask(sports->followTeam(arsenal));
    EXPECT_EQ(sports->prefs().followedTeams.last().id, u"1"_s) << "a repeated follow moves last";
    runTask(sports->unfollowTeam(u"9"_s));
    EXPECT_EQ(sports->prefs().followedTeams.size(), 2);

    // Stored, and read again by a new state of the profile.
    EXPECT_EQ(provider()->prefs().followedTeams.size(), 2);

    // The keyring refuses to delete the key: the preferences before the save come back.
    runTask(sports->savePrefs({.apiKey = u"my-key"_s, .followedTeams = sports->prefs().followedTeams}));
    keyring->refuseFor = u"sports_thesportsdb_api_key"_s;
    const SportsPrefs before = sports->prefs();
    EXPECT_THROW(runTask(sports->savePrefs({})), ZelvError);
    EXPECT_EQ(sports->prefs().apiKey, before.apiKey);
    EXPECT_EQ(sports->prefs().followedTeams.size(), 2);
    EXPECT_FALSE(sports->error().isEmpty()) << "the page shows why";
}

} // namespace
} // namespace zelv::test

// The sports page in the program's own window: nginx serves a playlist with two football
// channels and a guide airing the match now; a TheSportsDB of ours on 127.0.0.1 is the service's
// address. Following the league and refreshing lists the day's fixture with the channel whose
// programme names both teams (it scores 8 against the club channel's 2), in every layout.

#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/sports/library_sports_provider.h"
#include "library/startup/startup_theme.h"
#include "services/metadata/sports/sports_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_json_server.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "ui/widgets/ui_environment.h"

#include <QDateTime>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The programme runs from 30 minutes before now to 60 minutes after, so it counts as airing for
// the next hour of the test. Its channel id, "sky.pl", is the tvg-id of the second playlist entry,
// which ties the guide to that channel. "arsenal.tv" gets no guide entry.
QByteArray guide() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The "+0000" is literal text in the format, not a computed offset, so only UTC times may be
    // passed in.
    const auto stamp = [](const QDateTime& t) { return t.toString(u"yyyyMMddHHmmss +0000"_s).toUtf8(); };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
           "<channel id=\"sky.pl\"><display-name>Sky Sports Premier League HD</display-name></channel>\n"
           "<programme start=\"" +
           stamp(now.addSecs(-1800)) + "\" stop=\"" + stamp(now.addSecs(3600)) +
           "\" channel=\"sky.pl\"><title>Live: Arsenal v Chelsea</title></programme>\n</tv>\n";
}

// The servers belong to the fixture and the session to the test body, so the session is destroyed
// before the servers it talks to.
class SportsFixturesScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        // Read before the overwrite: qgetenv gives a null array for an unset variable and a
        // non-null one for a variable set to empty, and TearDown relies on that difference.
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        nginx = std::make_unique<test::NginxServer>();
        QFile list(nginx->root() + u"/live.m3u"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        // Only the names and tvg-ids matter here, as the test never opens a channel.
        list.write("#EXTM3U\n"
                   "#EXTINF:-1 tvg-id=\"arsenal.tv\" group-title=\"Clubs\",Arsenal TV\n"
                   "http://127.0.0.1:9/live/arsenal.ts\n"
                   "#EXTINF:-1 tvg-id=\"sky.pl\" group-title=\"UK Sports\",Sky Sports Premier League HD\n"
                   "http://127.0.0.1:9/live/sky.ts\n");
        // Closing flushes QFile's buffer, so nginx has the whole playlist on disk before the
        // source is added.
        list.close();
        QFile xml(nginx->root() + u"/guide.xml"_s);
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(guide());
        xml.close();
        const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
        // Two events share today's date but differ in league: 4328 is followed later and 4335 is
        // not, so one matched fixture also proves the filtering. The first idEvent is a JSON
        // number and the second a string, and the second has no strTime, so the parser meets both
        // forms.
        sportsDb.setWhen(
            "/api/v1/json/123/eventsday.php", "d", today.toStdString(),
            R"({"events":[{"idEvent":2052001,"idLeague":"4328","strLeague":"English Premier League",
            "strHomeTeam":"Arsenal","strAwayTeam":"Chelsea","dateEvent":")" +
                today.toStdString() + R"(","strTime":"20:00:00"},
            {"idEvent":"2052002","idLeague":"4335","strLeague":"Spanish La Liga","strHomeTeam":"Real Madrid",
            "strAwayTeam":"Barcelona","dateEvent":")" +
                today.toStdString() + R"("}]})");
        sportsDb.set("/api/v1/json/123/searchteams.php",
                     R"({"teams":[{"idTeam":"133604","strTeam":"Arsenal","strSport":"Soccer"}]})");
    }
    void TearDown() override {
        // A null value means the variable was unset, so it is removed again rather than left
        // behind as an empty string.
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    std::unique_ptr<test::NginxServer> nginx;
    test::FakeJsonServer sportsDb;
    QByteArray m_oldInProcess;
};

} // namespace

TEST_F(SportsFixturesScreen, TheFollowedLeaguesFixtureShowsWithTheChannelAiringIt) {
    ScreenSession session;
    SportsServiceSettings hosts;
    hosts.apiBase = QUrl(sportsDb.baseUrl());
    // Installed before the session starts, so whatever reads the settings during startup already
    // gets the local address.
    SportsServiceSettings::install(hosts);
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    test::runTask(lib->sources().addM3uSource(
        u"Sports"_s, nginx->url(u"/live.m3u"_s),
        SourceAddOptions{.epgUrl = nginx->url(u"/guide.xml"_s), .vodEnabled = false}));
    MediaItem sky;
    // Waits for the guide as well as the channel: a channel without its current programme would
    // have no team names to match.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            for (const MediaItem& ch : test::runTask(lib->live().pages().pageLiveChannels({.limit = 20})))
                if (ch.title().startsWith(u"Sky Sports"_s)) sky = ch;
            return !sky.id().isEmpty() && lib->epg().guides().programAt(
                                              sky, DateTime::fromQDateTime(QDateTime::currentDateTimeUtc()));
        },
        120000))
        << "the playlist and its guide did not load";

    // The pointer form of the cast gives null on another provider type, which the assertion
    // reports before anything is dereferenced.
    auto* sports = dynamic_cast<LibrarySportsProvider*>(&session.state()->sports());
    ASSERT_NE(sports, nullptr);
    test::runTask(sports->bootstrap());
    EXPECT_EQ(test::runTask(sports->searchTeams(u"Arsenal"_s)).size(), 1);
    test::runTask(sports->toggleLeague(u"4328"_s, true));
    EXPECT_TRUE(sports->hasFollows());
    EXPECT_EQ(sports->prefs().followedLeagueIds, QStringList{u"4328"_s});

    session.router().push(u"/sports"_s);
    // A filled list alone is not enough: a refresh still running could raise the request count
    // that is sampled below.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        return sports->matchedFixtures().size() == 1 && !sports->loading();
    }));
    const MatchedSportsFixture& shown = sports->matchedFixtures().first();
    EXPECT_EQ(shown.fixture.title(), u"Arsenal vs Chelsea"_s);
    // Fatal because the lines below dereference the match.
    ASSERT_TRUE(shown.match);
    // The channel under its family's display title.
    EXPECT_TRUE(shown.match->channel.title().startsWith(u"Sky Sports Premier League"_s))
        << shown.match->channel.title().toStdString();
    EXPECT_DOUBLE_EQ(shown.match->score, 8.0);
    // The map list must name the same channel as the typed match.
    EXPECT_EQ(sports->fixtures().first().toMap().value(u"channelTitle"_s).toString(),
              shown.match->channel.title());
    // A second refresh with nothing changed asks the service nothing.
    const int asked = sportsDb.count("/api/v1/json/123/eventsday.php");
    test::runTask(sports->refresh(false));
    EXPECT_EQ(sportsDb.count("/api/v1/json/123/eventsday.php"), asked);
    session.settle();

    // A pull past the top forces a refresh; its indicator comes with the pull and stays until
    // the refresh has ended.
    QQuickItem* list = session.find(u"sportsList"_s);
    QQuickItem* indicator = session.find(u"sportsPullIndicator"_s);
    ASSERT_TRUE(list && indicator);
    EXPECT_FALSE(indicator->isVisible());
    struct Seen {
        bool visible, loading;
        int asked;
    };
    QList<Seen> seen;
    // Records the state at the moment of each visibility change, which polling could miss.
    QObject::connect(indicator, &QQuickItem::visibleChanged, indicator, [&] {
        seen << Seen{indicator->isVisible(), sports->loading(),
                     sportsDb.count("/api/v1/json/123/eventsday.php")};
    });
    const QPoint from = list->mapToScene(QPointF(list->width() / 2, 20)).toPoint();
    session.press(from);
    // Sixteen steps of 20 pixels end at 320, the point of release; settling between them lets the
    // interface follow the drag.
    for (int step = 1; step <= 16; ++step) {
        session.move(from + QPoint(0, step * 20));
        session.settle();
    }
    session.screenshot(u"sports-pull-desktop"_s);
    session.release(from + QPoint(0, 320));
    // The raised request count is needed too: a hidden indicator and an idle provider alone would
    // not prove that the pull reached the service.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        return !indicator->isVisible() && !sports->loading() &&
               sportsDb.count("/api/v1/json/123/eventsday.php") > asked;
    }));
    // A normal run records two entries, for example visible, then hidden with loading false and
    // the count at asked + 1. Hiding on release and reappearing for the refresh would add a second
    // hidden entry and fail the count.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.first().visible);
    // It went away once only: after the refresh it forced had asked the service and ended.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return !s.visible; }), 1);
    EXPECT_FALSE(seen.last().visible);
    EXPECT_FALSE(seen.last().loading);
    EXPECT_GT(seen.last().asked, asked);
    EXPECT_EQ(sports->matchedFixtures().size(), 1);
    session.screenshot(u"sports-fixtures-desktop"_s);

    for (const auto& [layout, size] : {std::pair{UiEnvironment::Layout::Phone, QSize(420, 900)},
                                       std::pair{UiEnvironment::Layout::Tv, QSize(1920, 1080)}}) {
        session.window()->resize(size);
        UiEnvironment::instance().setLayout(layout);
        session.settle();
        session.settle();
        session.screenshot(layout == UiEnvironment::Layout::Tv ? u"sports-fixtures-tv"_s
                                                               : u"sports-fixtures-phone"_s);
    }
    // The UiEnvironment instance outlives this session, so the layout is put back for tests that
    // run later in the same process.
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
    session.window()->resize(1280, 800);
    session.settle();
}

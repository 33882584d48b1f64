// TheSportsDB client against a local JSON server and the channel matcher: the requests (the key
// as one path segment, the public key without one), the event rules (dropped events, numeric
// ids, zoned and local times), the team rules, the failures, and the matcher's scores.

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/network/curl_http_client.h"
#include "services/metadata/sports/sports_channel_matcher.h"
#include "services/metadata/sports/sports_service_settings.h"
#include "services/metadata/sports/the_sports_db_client.h"
#include "support/coro_test.h"
#include "support/fake_json_server.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Fixture for the client tests. The settings and the local zone are set through static calls and
// so outlast a test object, which is why TearDown undoes both. Each client is made inside the test
// body, after SetUp has installed the server's address.
class SportsClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        SportsServiceSettings settings;
        settings.apiBase = QUrl(server.baseUrl());
        settings.publicKey = u"123"_s;
        SportsServiceSettings::install(settings);
        // Berlin is two hours ahead of UTC on the May dates used below, so a time read as local
        // and one read as UTC give different results.
        DateTime::setLocalZoneForTesting(QTimeZone("Europe/Berlin"));
    }
    void TearDown() override {
        SportsServiceSettings::restoreDefaults();
        DateTime::resetLocalZone();
    }
    // Replaces the day's answer and asks for it with an empty user key, which makes the client put
    // the public key "123" into the path. The temporary client lives until the end of the full
    // expression, so it is still there while runTask drives its task.
    QList<SportsFixture> events(const std::string& body) {
        server.set("/api/v1/json/123/eventsday.php", body);
        return runTask(TheSportsDbClient(http, QString(), clock).eventsForDay({2024, 3, 5}));
    }

    FakeJsonServer server;
    HttpClientPtr http = std::make_shared<CurlHttpClient>();
    // 08:00 UTC is 10:00 in Berlin, the start that an event without any date is expected to get.
    FakeClock clock{DateTime::utc(2024, 5, 1, 8)};
};

TEST_F(SportsClientTest, RequestsCarryTheKeyAsOnePathSegment) {
    events(R"({"events":[]})");
    // Stops the test here if nothing was sent, because the next line reads the first element.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].query, "d=2024-03-05&s=Soccer");
    server.set("/api/v1/json/my/key/searchteams.php", R"({"teams":[]})");
    // The key is given with blanks around it and holds a slash. The blanks are trimmed, and the
    // path is compared after the server has decoded it.
    runTask(TheSportsDbClient(http, u" my/key "_s, clock).searchTeams(u"ab"_s));
    EXPECT_EQ(server.requests().back().path, "/api/v1/json/my/key/searchteams.php")
        << "decoded by the server";
    EXPECT_EQ(server.requests().back().query, "t=ab");
    // One letter or blanks ask nothing.
    runTask(TheSportsDbClient(http, QString(), clock).searchTeams(u" a "_s));
    runTask(TheSportsDbClient(http, QString(), clock).searchTeams(u"   "_s));
    // Still the two requests from above, the day's events and the search for "ab".
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(SportsClientTest, EventRules) {
    // A null list and a top-level array both give an empty list instead of an exception.
    EXPECT_TRUE(events(R"({"events":null})").isEmpty());
    EXPECT_TRUE(events(R"([{"idEvent":"1"}])").isEmpty());
    // Seven entries go in and five come out: the first has no id and the second a blank home team.
    // The others cover the sources of a start time: a timestamp with an offset, one without (read
    // as local), a date alone, nothing at all, and an unreadable timestamp that falls back to date
    // plus time.
    const QList<SportsFixture> got = events(R"({"events":[
        {"strHomeTeam":"A","strAwayTeam":"B"},
        {"idEvent":"2","strHomeTeam":"  ","strAwayTeam":"B"},
        {"idEvent":3,"idLeague":4328,"strLeague":" English Premier League ","strHomeTeam":" Arsenal ","strAwayTeam":"Chelsea",
         "strTimestamp":"2024-05-01T19:00:00+00:00","intHomeScore":null,"strStatus":"NS"},
        {"idEvent":"4","strHomeTeam":"C","strAwayTeam":"D","strTimestamp":"2024-05-01T19:00:00"},
        {"idEvent":"5","strHomeTeam":"E","strAwayTeam":"F","dateEvent":"2024-05-01"},
        {"idEvent":"6","strHomeTeam":"G","strAwayTeam":"H"},
        {"idEvent":"7","strHomeTeam":"I","strAwayTeam":"J","strTimestamp":"garbage","dateEvent":"2024-05-01","strTime":"12:30:00"}]})");
    // Title and start are joined into one text, so a single comparison checks which events are
    // kept, their times and their order.
    QStringList titles;
    for (const SportsFixture& f : got)
        titles << f.title() + u'@' + f.startTime.toIsoString();
    // Sorted by kick-off: local midnight, the reading of 08:00 UTC "now", 12:30 local, 19:00 local,
    // 19:00 UTC (21:00 in Berlin).
    EXPECT_EQ(titles, (QStringList{u"E vs F@2024-05-01T00:00:00.000"_s, u"G vs H@2024-05-01T10:00:00.000"_s,
                                   u"I vs J@2024-05-01T12:30:00.000"_s, u"C vs D@2024-05-01T19:00:00.000"_s,
                                   u"Arsenal vs Chelsea@2024-05-01T21:00:00.000"_s}));
    const SportsFixture& arsenal = got.last();
    // The id arrives as the number 4328 and is kept as text; the league name loses its outer
    // blanks.
    EXPECT_EQ(arsenal.leagueId, u"4328"_s);
    EXPECT_EQ(arsenal.leagueName, u"English Premier League"_s);
    EXPECT_FALSE(arsenal.homeScore);
    EXPECT_EQ(arsenal.status, u"NS"_s);
    // A text field of another kind fails the whole call.
    EXPECT_THROW(events(R"({"events":[{"idEvent":"1","strHomeTeam":5,"strAwayTeam":"B"}]})"),
                 JsonFormatError);
}

TEST_F(SportsClientTest, TeamRulesAndFailures) {
    // The raw string needs the delimiter "json" because the last badge contains a closing bracket
    // followed by a quote, which would end a plain raw string.
    server.set("/api/v1/json/123/searchteams.php", R"json({"teams":[
        {"idTeam":"133604","strTeam":"Arsenal","strSport":"Soccer","strBadge":"https://b.test/a.png"},
        {"idTeam":"1","strTeam":"Lakers","strSport":"Basketball"},
        {"idTeam":"2","strTeam":"No Sport"},
        {"idTeam":3,"strTeam":"Capitals","strSport":"SOCCER","strBadge":""},
        {"idTeam":"4","strTeam":"Bad Badge","strSport":"Soccer","strBadge":"javascript:alert(1)"}]
})json");
    const QList<SportsTeamRef> teams =
        runTask(TheSportsDbClient(http, QString(), clock).searchTeams(u"ar"_s));
    // Lakers has another sport and "No Sport" has none, so both are dropped. "SOCCER" stays, so
    // the sport is compared without regard to case.
    ASSERT_EQ(teams.size(), 3);
    EXPECT_EQ(teams[0].badgeUrl, u"https://b.test/a.png"_s);
    EXPECT_EQ(teams[1].id, u"3"_s);
    // An optional without a value does not equal a QString, so this also shows that a value is
    // held. The refused address in the next check leaves no value at all.
    EXPECT_EQ(teams[1].badgeUrl, QString()) << "an empty badge stays empty";
    EXPECT_FALSE(teams[2].badgeUrl) << "only web addresses";

    const struct {
        int status;
        QString message;
    } cases[] = {
        {404, u"TheSportsDB HTTP 404"_s}, {429, u"TheSportsDB HTTP 429"_s}, {500, u"TheSportsDB HTTP 500"_s}};
    for (const auto& c : cases) {
        server.set("/api/v1/json/123/eventsday.php", "{}", c.status);
        // Stays empty if nothing is thrown, so a missing exception fails the comparison below as
        // well.
        QString message;
        try {
            runTask(TheSportsDbClient(http, QString(), clock).eventsForDay({2024, 3, 5}));
        } catch (const ZelvError& e) {
            message = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(message, c.message);
    }
}

// The title doubles as the id. The kind defaults to live because bestMatch passes over other
// kinds.
MediaItem channel(const QString& title, std::optional<QString> name = std::nullopt,
                  std::optional<QString> group = std::nullopt, MediaKind kind = MediaKind::live) {
    MediaItem::Data d{.id = title, .title = title, .kind = kind};
    d.channelName = std::move(name);
    d.group = std::move(group);
    return MediaItem(d);
}

SportsFixture fixture(const QString& home, const QString& away, const QString& league = QString()) {
    return {.leagueName = league, .homeTeam = home, .awayTeam = away};
}

// Returns an optional so that the result fits the matcher's parameter and can share a conditional
// expression with nullopt.
std::optional<EpgProgram> programme(const QString& title) {
    return EpgProgram({.channelId = u"c"_s, .title = title});
}

TEST(SportsMatcher, ScoresOfTheCases) {
    // In these cases one team named by the channel gives 2.0 and both give 4.0. "PSG - Lyon" loses
    // the part before the dash when normalised, so PSG is not found there and the score stays at
    // 3.0.
    const struct {
        const char* name;
        MediaItem channel;
        std::optional<EpgProgram> programme;
        SportsFixture fixture;
        double score; // 0: none
    } cases[] = {
        {"both teams in the programme title",
         channel(u"Sky Sports Premier League HD"_s, u"Sky Sports PL"_s, u"UK Sports"_s),
         programme(u"Live: Arsenal v Chelsea"_s),
         fixture(u"Arsenal"_s, u"Chelsea"_s, u"English Premier League"_s), 8.0},
        {"a club channel", channel(u"Arsenal TV"_s), std::nullopt, fixture(u"Arsenal"_s, u"Chelsea"_s), 2.0},
        {"another club channel", channel(u"Real Madrid TV"_s), std::nullopt,
         fixture(u"Real Madrid"_s, u"Barcelona"_s), 2.0},
        {"only the league", channel(u"UK: Premier League 1 FHD"_s, std::nullopt, u"Sports"_s), std::nullopt,
         fixture(u"Arsenal"_s, u"Chelsea"_s, u"Premier League"_s), 0.75},
        {"no shared word", channel(u"Man Utd TV"_s), std::nullopt,
         fixture(u"Manchester United"_s, u"Leeds"_s), 0},
        {"no shared word either", channel(u"MUTV"_s), std::nullopt,
         fixture(u"Manchester United"_s, u"Leeds"_s), 0},
        {"each team in the title", channel(u"Inter Milan TV"_s), std::nullopt,
         fixture(u"Inter"_s, u"Milan"_s), 4.0},
        {"a country-like prefix of the programme", channel(u"beIN Sports 1"_s), programme(u"PSG - Lyon"_s),
         fixture(u"PSG"_s, u"Lyon"_s), 3.0},
        {"a two-letter team blocks the programme bonus", channel(u"Sports"_s), programme(u"FC v Lyon"_s),
         fixture(u"FC"_s, u"Lyon"_s), 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SportsChannelMatch> m =
            SportsChannelMatcher::scoreChannel(c.channel, c.fixture, c.programme);
        // No match counts as 0, which is how the two cases without a shared word are expressed.
        EXPECT_DOUBLE_EQ(m ? m->score : 0, c.score);
    }
    // The umlaut turns into a blank, so one word becomes two.
    EXPECT_EQ(SportsChannelMatcher::norm(u"Bayern München"_s), u"bayern m nchen"_s);
    EXPECT_EQ(SportsChannelMatcher::norm(u"PSG - Lyon"_s), u"lyon"_s);
    EXPECT_TRUE(SportsChannelMatcher::hasTerm(u"sky arsenal tv"_s, u"arsenal"_s));
    // A term has to stand as a whole word; a longer word that starts with it does not count.
    EXPECT_FALSE(SportsChannelMatcher::hasTerm(u"arsenalfc"_s, u"arsenal"_s));
}

TEST(SportsMatcher, BestMatchTakesTheFirstOfEqualScoresAndOnlyLiveChannels) {
    const SportsFixture f = fixture(u"Arsenal"_s, u"Chelsea"_s);
    // The film comes first and also names Arsenal, so it would win the tie if kinds were not
    // checked. Arsenal TV stands before Arsenal HD with the same team word and is therefore the
    // one taken.
    const QList<MediaItem> channels = {channel(u"Arsenal Film"_s, std::nullopt, std::nullopt, MediaKind::vod),
                                       channel(u"Arsenal TV"_s), channel(u"Arsenal HD"_s),
                                       channel(u"News"_s)};
    const std::optional<SportsChannelMatch> best = SportsChannelMatcher::bestMatch(channels, f, {});
    ASSERT_TRUE(best);
    EXPECT_EQ(best->channel.title(), u"Arsenal TV"_s);
    // The programme airing on a channel lifts it.
    const auto nowPlaying = [](const MediaItem& ch) {
        // The News channel's own title names no team. Its programme names both, which outweighs
        // the one team in "Arsenal TV".
        return ch.title() == u"News" ? programme(u"Arsenal v Chelsea"_s) : std::nullopt;
    };
    EXPECT_EQ(SportsChannelMatcher::bestMatch(channels, f, nowPlaying)->channel.title(), u"News"_s);
    // The fixture has no league, so a channel named after one shares no word with it and there is
    // no match.
    EXPECT_FALSE(SportsChannelMatcher::bestMatch({channel(u"Premier League"_s)}, f, {}));
}

} // namespace
} // namespace zelv::test

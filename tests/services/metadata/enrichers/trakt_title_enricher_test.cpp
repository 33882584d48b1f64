// The Trakt enricher against a Trakt of ours: forced ids in the kind's order, the id searches,
// the title search with its year pick, episodes resolved to their shows, the mapped details
// (ids, images, trailer, people with creators and directors first), the manual search's hits and
// one season's episode art.

#include "services/metadata/enrichers/trakt_title_enricher.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/network/curl_http_client.h"
#include "services/trackers/trakt/trakt_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_tracker_server.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Runs the real enricher and HTTP client against a local server, with the credentials and the
// clock in the test's hands. A test scripts answers by path, runs a coroutine to its end with
// runTask and reads back which addresses were asked and in what order. The enricher is declared
// last because it is built from the credentials and the clock above it.
class TraktEnricherTest : public ::testing::Test {
protected:
    // gtest builds the fixture, enricher included, before SetUp runs, so the client has to pick up
    // this address after its construction. The settings are installed through a static call and
    // would reach later tests without the reset in TearDown.
    void SetUp() override {
        TraktServiceSettings s;
        s.apiBase = QUrl(server.baseUrl());
        TraktServiceSettings::install(s);
    }
    void TearDown() override { TraktServiceSettings::restoreDefaults(); }

    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            out.push_back(r.path);
        return out;
    }
    // Feeds a document straight into the mapping, without a request. Type and item id are fixed to
    // "movie" and "item", which is where the fallback id trakt-movie-item comes from; without
    // people the mapping gets nullopt, not an empty object.
    static MediaDetails map(const char* json, const char* people = nullptr) {
        const JsonDocument doc = JsonDocument::parse(json);
        std::optional<JsonDocument> p;
        if (people) p = JsonDocument::parse(people);
        return TraktTitleEnricher::mapDetails(
            doc.root().toObject(), u"movie"_s, u"item"_s,
            p ? std::optional<JsonObject>(p->root().toObject()) : std::nullopt, DateTime::utc(2026, 1, 1));
    }

    FakeTrackerServer server;
    FakeClock clock{DateTime::utc(2026, 3, 1, 12)};
    TraktCredentials credentials{TraktCredentials::Fields{.clientId = u"cid"_s}};
    // The callback reads the member at each call, so a test changes the credentials by assigning
    // them and needs no new enricher.
    TraktTitleEnricher enricher{
        std::make_shared<TraktClient>(std::make_shared<CurlHttpClient>(), TimerSource::system()),
        [this] { return credentials; }, clock};
};

TEST_F(TraktEnricherTest, KindsIdsAndTitles) {
    credentials = TraktCredentials();
    EXPECT_FALSE(enricher.isAvailable());
    // Even a forced id does not get past the missing client id: the result is empty and no request
    // leaves.
    EXPECT_FALSE(runTask(enricher.enrich(MediaItem({.id = u"a"_s, .title = u"A"_s}), u"1"_s, {})));
    EXPECT_TRUE(server.requests().empty());
    credentials = TraktCredentials({.clientId = u"cid"_s});

    // A forced id: a show first, then a film; without the show flag the other way round.
    runTask(enricher.enrich(MediaItem({.id = u"a"_s, .title = u"A"_s}), u"9"_s, u"show"_s));
    // Neither address has a scripted answer, so the first lookup yields nothing and the second
    // follows; that makes the whole order visible.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/shows/9", "/movies/9"}));
    server.clearRequests();
    runTask(enricher.enrich(MediaItem({.id = u"a"_s, .title = u"A"_s}), u"9"_s, {}));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/movies/9", "/shows/9"}));

    // An episode hit is its show; an unfetchable document is mapped from the hit alone.
    server.clearRequests();
    MediaItem::Data withIds{.id = u"a"_s, .title = u"A"_s};
    withIds.tmdbId = 1396;
    // The TMDB id is looked up as a film, yet the hit is an episode. Its show carries a slug and
    // no Trakt number, so "bb" builds both the address /shows/bb and the id trakt-show-bb.
    server.set(
        "GET", "/search/tmdb/1396/movie",
        R"([{"type":"episode","episode":{"title":"Pilot"},"show":{"title":"Breaking Bad","ids":{"slug":"bb"}}}])");
    const std::optional<MediaDetails> fromHit = runTask(enricher.enrich(MediaItem(withIds), {}, {}));
    ASSERT_TRUE(fromHit);
    EXPECT_EQ(fromHit->id(), u"trakt-show-bb"_s);
    EXPECT_EQ(fromHit->title(), u"Breaking Bad"_s);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/search/tmdb/1396/movie", "/shows/bb"}));

    // The year pick: a result without a year is taken before a later one of the year.
    server.clearRequests();
    // The wanted year stands in the item's title, "X (2010)". Going down the list, 2009 does not
    // fit, number 2 has no year and is taken, and number 3 loses although its year matches.
    server.set("GET", "/search/movie",
               R"([{"type":"movie","movie":{"title":"X","year":2009,"ids":{"trakt":1}}},
        {"type":"movie","movie":{"title":"X","ids":{"trakt":2}}},{"type":"movie","movie":{"title":"X","year":2010,"ids":{"trakt":3}}}])");
    server.set("GET", "/movies/2", R"({"title":"No year","ids":{"trakt":2}})");
    server.set("GET", "/movies/2/people", R"({"crew":{"directing":[{"person":{"name":"D"},"jobs":[7]}]},
        "cast":[{"person":{"name":"D"},"character":"Also acts"},{"person":{"name":"E"},"characters":["Hero"]}]})");
    const std::optional<MediaDetails> picked =
        runTask(enricher.enrich(MediaItem({.id = u"a"_s, .title = u"X (2010)"_s}), {}, {}));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->title(), u"No year"_s);
    ASSERT_EQ(picked->cast().size(), 2);
    EXPECT_EQ(picked->cast()[0].name(), u"D"_s); // the director first, listed once
    EXPECT_EQ(picked->cast()[0].character(), u"7"_s);
    // The negative order sorts the director ahead of the cast. E keeps 1, its place in the
    // answer's cast list, although D's row at 0 was dropped as a repeat.
    EXPECT_EQ(picked->cast()[0].order(), -20);
    EXPECT_EQ(picked->cast()[1].character(), u"Hero"_s);
    EXPECT_EQ(picked->cast()[1].order(), 1);
}

TEST_F(TraktEnricherTest, MappedDetails) {
    const MediaDetails d =
        map(R"({"title":" The Matrix ","year":1999,"ids":{"trakt":481,"tmdb":603,"imdb":"tt0133093",
        "slug":"the-matrix"},"overview":" Plot ","rating":8.1,"runtime":0,"genres":["action",4," "],
        "trailer":" https://youtube.com/watch?v=vKQi3bBA1y8 ","released":"","first_aired":"x",
        "images":{"poster":["walter.trakt.tv/p.jpg"],"thumb":[{"full":"https://t.test/t.jpg"}]}})");
    EXPECT_EQ(d.id(), u"trakt-movie-481"_s);
    EXPECT_EQ(d.traktId(), u"481"_s);
    EXPECT_EQ(d.tmdbId(), 603);
    EXPECT_EQ(d.plot(), u"Plot"_s);
    EXPECT_EQ(d.posterUrl(), u"https://walter.trakt.tv/p.jpg"_s);
    EXPECT_EQ(d.backdropUrl(), u"https://t.test/t.jpg"_s);
    EXPECT_EQ(d.genres(), (QStringList{u"action"_s, u"4"_s}));
    // Zero stays a runtime here, while the episode art further down turns it into no runtime.
    EXPECT_EQ(d.runtime(), std::chrono::minutes(0));
    EXPECT_EQ(d.trailerKey(), u"vKQi3bBA1y8"_s);
    EXPECT_EQ(d.trailerUrl(), u"https://youtube.com/watch?v=vKQi3bBA1y8"_s);
    EXPECT_FALSE(d.releaseDate()); // "released" is present and empty
    EXPECT_EQ(map(R"({})").id(), u"trakt-movie-item"_s);
    EXPECT_EQ(map(R"({"trailer":"https://youtu.be/abc"})").trailerKey(), u"abc"_s);
    EXPECT_FALSE(map(R"({"trailer":"vKQi3bBA1y8"})").trailerKey()); // a bare key is no address here
    EXPECT_FALSE(map(R"({"images":{"poster":["javascript:x"]}})").posterUrl());
    // A field of the wrong type fails the whole mapping instead of counting as absent.
    EXPECT_THROW(map(R"({"genres":"action"})"), JsonFormatError);
}

TEST_F(TraktEnricherTest, SearchHitsAndSeasons) {
    // Four rows give two hits: a show is accepted from the film search and becomes "tv", while the
    // untitled film and the person are dropped. M has no Trakt number, so its slug is the external
    // id.
    server.set("GET", "/search/movie", R"([{"type":"show","show":{"title":"S","year":2008,"ids":{"trakt":1}}},
        {"type":"movie","movie":{"title":"M","ids":{"slug":"m"},"images":{"poster":["https://p.test/m.jpg"]}}},
        {"type":"movie","movie":{"title":"","ids":{"trakt":3}}},{"type":"person","person":{"name":"P"}}])");
    const QList<MetadataSearchHit> hits = runTask(enricher.search(u"x"_s));
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].type, u"tv"_s);
    EXPECT_EQ(hits[0].year, 2008);
    EXPECT_EQ(hits[1].externalId, u"m"_s);
    EXPECT_EQ(hits[1].posterUrl, u"https://p.test/m.jpg"_s);

    // Two of four rows survive. Number 0 is dropped, and so is the row naming season 0 when season
    // 2 was asked; a row without a season takes the requested one, and the number may also stand
    // under "episode".
    server.set("GET", "/shows/bb/seasons/2/episodes", R"([{"number":1,"title":" One ","runtime":0,
        "images":{"screenshot":["s.test/1.jpg"]}},{"number":0},{"number":2,"season":0},{"episode":3,"overview":"O","runtime":45}])");
    const QList<SeasonEpisodeArt> art = runTask(enricher.fetchEpisodeArt(u"bb"_s, 2));
    ASSERT_EQ(art.size(), 2);
    EXPECT_EQ(art[0].seasonNumber, 2);
    EXPECT_EQ(art[0].title, u"One"_s);
    EXPECT_EQ(art[0].stillUrl, u"https://s.test/1.jpg"_s);
    EXPECT_FALSE(art[0].runtime);
    EXPECT_EQ(art[1].episodeNumber, 3);
    EXPECT_EQ(art[1].runtime, std::chrono::minutes(45));
    // A failure that may pass is a failure, not an empty season; a missing season is empty.
    server.set("GET", "/shows/bb/seasons/3/episodes", "{}", 502);
    EXPECT_THROW(runTask(enricher.fetchEpisodeArt(u"bb"_s, 3)), ZelvError);
    server.set("GET", "/shows/bb/seasons/4/episodes", "{}", 404);
    // The body is the same "{}" as for the 502, so the status alone decides between throwing and
    // an empty list.
    EXPECT_TRUE(runTask(enricher.fetchEpisodeArt(u"bb"_s, 4)).isEmpty());
}

} // namespace
} // namespace zelv::test

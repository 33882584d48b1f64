// The SIMKL enricher against a SIMKL of ours: the detail fetches in the order of the title's
// kind, the id look-up, the title search with its year pick, the mapped details (ids, images,
// rating, trailer forms, cast orders), the manual search's hits, and the episode art.

#include "services/metadata/enrichers/simkl_title_enricher.h"

#include "base/json.h"
#include "foundation/network/curl_http_client.h"
#include "services/trackers/simkl/simkl_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_tracker_server.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// A client id without an access token is enough for the enricher to count as available.
const SimklCredentials kOwn({.clientId = u"mine"_s});

class SimklEnricherTest : public ::testing::Test {
protected:
    // The settings are shared by the whole process, so they are replaced before each test with the
    // address of this fixture's own server. The built-in client id is emptied so that only the
    // credentials below decide whether an id is there.
    void SetUp() override {
        SimklServiceSettings s;
        s.apiBase = QUrl(server.baseUrl());
        s.imageBase = QUrl(u"https://img.test"_s);
        s.imageProxyBase = QUrl(u"https://proxy.test"_s);
        s.builtInClientId = QString();
        SimklServiceSettings::install(s);
    }
    // Without this, later tests in the same process would keep the address of a server that is
    // gone with the fixture.
    void TearDown() override { SimklServiceSettings::restoreDefaults(); }

    // Gives the paths in the order they were asked, without the searches. rfind with position 0
    // matches only at the start, so it works as a prefix test.
    std::vector<std::string> detailPaths() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (r.path.rfind("/search", 0) != 0) out.push_back(r.path);
        return out;
    }
    // Calls the mapping directly, with no request made. The kind becomes part of the id, and
    // "item" is the media item id that the mapping falls back on when the document has none of its
    // own.
    static MediaDetails map(const char* json, const char* kind = "movie") {
        const JsonDocument doc = JsonDocument::parse(json);
        return SimklTitleEnricher::mapDetails(doc.root().toObject(), QString::fromLatin1(kind), u"item"_s,
                                              DateTime::utc(2026, 1, 1));
    }

    // Members are built in this order, so the clock and the credentials exist before the enricher
    // that is given them.
    FakeTrackerServer server;
    FakeClock clock{DateTime::utc(2026, 3, 1, 12)};
    SimklCredentials credentials = kOwn;
    // The credentials are read through the lambda when they are needed, so a test can change the
    // member and the same enricher sees it.
    SimklTitleEnricher enricher{
        std::make_shared<SimklClient>(std::make_shared<CurlHttpClient>(), TimerSource::system()),
        [this] { return credentials; }, clock};
};

TEST_F(SimklEnricherTest, WithoutAClientIdNothingIsAsked) {
    // An access token alone does not help: it is the client id that counts.
    credentials = SimklCredentials({.accessToken = u"t"_s});
    EXPECT_FALSE(enricher.isAvailable());
    EXPECT_FALSE(runTask(enricher.enrich(MediaItem({.id = u"a"_s, .title = u"The Matrix"_s}), u"1"_s, {})));
    EXPECT_TRUE(runTask(enricher.search(u"The Matrix"_s)).isEmpty());
    EXPECT_TRUE(runTask(enricher.fetchEpisodeArt(u"1"_s, false)).isEmpty());
    // A forced id, a title and an episode look-up were all tried above, so this shows that the
    // check comes before any request and not after a failed one.
    EXPECT_TRUE(server.requests().empty());
    credentials = kOwn;
    EXPECT_TRUE(enricher.isAvailable());
}

TEST_F(SimklEnricherTest, DetailFetchesFollowTheKind) {
    // No detail document is set on the server yet, so each look-up runs through its whole list and
    // the paths show the full order. A forced type goes first; without one, a season number puts
    // /tv ahead of /movies.
    const struct {
        const char* name;
        MediaItem::Data item;
        std::optional<QString> forceType;
        std::vector<std::string> paths;
    } cases[] = {
        {"a forced show", {.id = u"a"_s, .title = u"A"_s}, u"tv"_s, {"/tv/7", "/movies/7", "/anime/7"}},
        {"forced anime asks anime twice",
         {.id = u"a"_s, .title = u"A"_s},
         u"anime"_s,
         {"/anime/7", "/tv/7", "/movies/7", "/anime/7"}},
        {"a film", {.id = u"a"_s, .title = u"A"_s}, std::nullopt, {"/movies/7", "/tv/7", "/anime/7"}},
        {"a season number makes a show",
         {.id = u"a"_s, .title = u"A"_s, .seasonNumber = 2},
         std::nullopt,
         {"/tv/7", "/movies/7", "/anime/7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server goes on collecting requests across the cases, so without this a case would
        // also see the paths of those before it.
        server.clearRequests();
        EXPECT_FALSE(runTask(enricher.enrich(MediaItem(c.item), u"7"_s, c.forceType)));
        EXPECT_EQ(detailPaths(), c.paths);
    }
    // The first document found ends the look-up.
    server.clearRequests();
    // The film route is the first one asked for an item without a season, so /tv/7 and /anime/7
    // must not be asked any more. The id is made of the kind and the SIMKL id: simkl-movie-7.
    server.set("GET", "/movies/7", R"({"title":"Film","ids":{"simkl":7}})");
    const std::optional<MediaDetails> film =
        runTask(enricher.enrich(MediaItem({.id = u"a"_s, .title = u"A"_s}), u"7"_s, {}));
    ASSERT_TRUE(film);
    EXPECT_EQ(film->id(), u"simkl-movie-7"_s);
    EXPECT_EQ(detailPaths(), std::vector<std::string>{"/movies/7"});
}

TEST_F(SimklEnricherTest, IdsThenTheTitleWithItsYear) {
    // Only a TVDB id still makes the id search; an empty IMDb id alone does not.
    MediaItem::Data tvdb{.id = u"a"_s, .title = u""_s};
    // With an empty title, the id is the only thing left to look up by.
    tvdb.tvdbId = 5;
    runTask(enricher.enrich(MediaItem(tvdb), {}, {}));
    EXPECT_EQ(server.count("/search/id"), 1);
    server.clearRequests();
    MediaItem::Data blankImdb{.id = u"a"_s, .title = u""_s};
    // The id is present but empty, so a test for presence alone would still send the search.
    blankImdb.imdbId = u""_s;
    runTask(enricher.enrich(MediaItem(blankImdb), {}, {}));
    EXPECT_EQ(server.count("/search/id"), 0);

    // A wanted year of 2012 takes the 2012 result; without one of that year, the first.
    server.set("GET", "/search/movie", R"([{"title":"A","year":2011,"ids":{"simkl":1}},
        {"title":"A","ids":{"simkl":3}},{"title":"A","year":2012,"ids":{"simkl":2}}])");
    // The 2012 result is last in the search list, after one without a year, so neither the first
    // result nor the undated one can pass for it. Each detail document has its own title, which
    // tells which id was fetched.
    server.set("GET", "/movies/2", R"({"title":"A 2012","ids":{"simkl":2}})");
    server.set("GET", "/movies/1", R"({"title":"A 2011","ids":{"simkl":1}})");
    MediaItem::Data titled{.id = u"a"_s, .title = u"A (2012)"_s};
    EXPECT_EQ(runTask(enricher.enrich(MediaItem(titled), {}, {}))->title(), u"A 2012"_s);
    // None of the three results is from 1999, so the first one, id 1, is taken rather than none.
    titled.title = u"A (1999)"_s;
    EXPECT_EQ(runTask(enricher.enrich(MediaItem(titled), {}, {}))->title(), u"A 2011"_s);
}

TEST_F(SimklEnricherTest, MappedDetails) {
    // The document mixes awkward forms on purpose: blanks around texts, a TMDB id written as text,
    // a number and a blank among the genres, and a person without a name.
    const MediaDetails d =
        map(R"({"title":" The Matrix ","ids":{"simkl":53992,"slug":"the-matrix","tmdb":"603",
        "imdb":"tt0133093"},"overview":" A hacker learns. ","poster":"ab/cd","fanart":"ef/gh","genres":["Action",3," "],
        "ratings":{"simkl":{"votes":1},"imdb":{"rating":8.7}},"released":"1999-03-31","runtime":136,
        "certification":" R ","network":" WB ","title_en":" The Matrix ","director":"Lana Wachowski",
        "people":[{"name":"Lana Wachowski","character":"x"},{"name":"Keanu Reeves","character":"Neo","order":5},
                  {"name":"Carrie-Anne Moss","order":7},{"person":{"name":"Laurence Fishburne","poster":"p/q"}},{"job":"x"}],
        "crew":["Joel Silver","Bill Pope"],"trailer":"vKQi3bBA1y8"})");
    // The SIMKL id comes before the slug, which is used only when that id is missing.
    EXPECT_EQ(d.id(), u"simkl-movie-53992"_s);
    EXPECT_EQ(d.title(), u"The Matrix"_s);
    EXPECT_EQ(d.tmdbId(), 603);
    EXPECT_EQ(d.imdbId(), u"tt0133093"_s);
    EXPECT_EQ(d.plot(), u"A hacker learns."_s);
    // The bare path ab/cd gets a folder and a size ending on the image host, and that whole
    // address is then handed to the proxy as its url parameter. Each sort of image has its own
    // folder and ending.
    EXPECT_EQ(d.posterUrl(), u"https://proxy.test/?url=https://img.test/posters/ab/cd_m.webp&q=90"_s);
    EXPECT_EQ(d.backdropUrl(), u"https://proxy.test/?url=https://img.test/fanart/ef/gh_medium.webp&q=90"_s);
    // The number 3 is turned into text, and the genre that is only a blank is dropped.
    EXPECT_EQ(d.genres(), (QStringList{u"Action"_s, u"3"_s}));
    EXPECT_EQ(d.rating(), 8.7); // SIMKL's map without a rating falls back to IMDb's
    // The document has no year field, so 1999 is taken from the release date.
    EXPECT_EQ(d.year(), 1999);
    EXPECT_EQ(d.runtime(), std::chrono::minutes(136));
    EXPECT_EQ(d.contentRating(), u"R"_s);
    EXPECT_EQ(d.studio(), u"WB"_s);
    EXPECT_EQ(d.releaseDate(), u"1999-03-31"_s);
    // A bare key is the key; it is no address, so the watch page stands for it.
    EXPECT_EQ(d.trailerKey(), u"vKQi3bBA1y8"_s);
    EXPECT_FALSE(d.trailerUrl());
    // The director once, first; people by their orders or the counter; crew from -10.
    const struct {
        const char* name;
        std::optional<QString> role;
        int64_t order;
    } cast[] = {
        {"Lana Wachowski", u"Director"_s, -20}, {"Keanu Reeves", u"Neo"_s, 5},
        {"Carrie-Anne Moss", std::nullopt, 7},  {"Laurence Fishburne", std::nullopt, 1},
        {"Joel Silver", u"Crew"_s, -10},        {"Bill Pope", u"Crew"_s, -9},
    };
    // One director, three people and two crew make six; the entry with only a job is left out. The
    // loop below indexes by position, so a wrong size has to stop the test here.
    ASSERT_EQ(d.cast().size(), 6);
    for (size_t i = 0; i < std::size(cast); ++i) {
        EXPECT_EQ(d.cast()[qsizetype(i)].name(), QString::fromLatin1(cast[i].name));
        EXPECT_EQ(d.cast()[qsizetype(i)].character(), cast[i].role) << cast[i].name;
        EXPECT_EQ(d.cast()[qsizetype(i)].order(), cast[i].order) << cast[i].name;
    }
    // This person's name and picture sit one level down, under "person", and are still found.
    EXPECT_EQ(d.cast()[3].profileUrl(),
              u"https://proxy.test/?url=https://img.test/posters/p/q_c.webp&q=90"_s);

    // Years from the release text; blanks never stand for a plot; ids fall back to the slug.
    EXPECT_EQ(map(R"({"released":"2014-05-01"})").year(), 2014);
    // Three digits are no year, so none is given instead of 201.
    EXPECT_FALSE(map(R"({"released":"201"})").year());
    EXPECT_FALSE(map(R"({"overview":"  "})").plot());
    EXPECT_EQ(map(R"({"ids":{"slug":"s"}})", "tv").id(), u"simkl-tv-s"_s);
    // With neither a SIMKL id nor a slug, the id falls back to the media item id that map()
    // passes.
    EXPECT_EQ(map(R"({})").id(), u"simkl-movie-item"_s);
    // A title of the wrong type is an error, unlike the number among the genres, which became
    // text.
    EXPECT_THROW(map(R"({"title":5})"), JsonFormatError);

    // Key and address are found separately. In the first row the key is k1 from "trailer" while
    // the address is built from k2 in "trailers"; with k1 alone there is no address. From a full
    // address the key is its last part, and an address with a script scheme or an empty text gives
    // neither.
    const struct {
        const char* json;
        std::optional<QString> key, url;
    } trailers[] = {
        {R"({"trailer":{"youtube":"k1"},"trailers":[{"yt":"k2"}]})", u"k1"_s,
         u"https://www.youtube.com/watch?v=k2"_s},
        {R"({"trailer":{"youtube":"k1"}})", u"k1"_s, std::nullopt},
        {R"({"trailer":"https://www.youtube.com/embed/abc123"})", u"abc123"_s,
         u"https://www.youtube.com/embed/abc123"_s},
        {R"({"trailer":"https://youtu.be/xyz"})", u"xyz"_s, u"https://youtu.be/xyz"_s},
        {R"j({"trailer":{"url":"javascript:alert(1)"}})j", std::nullopt, std::nullopt},
        {R"({"trailer":""})", std::nullopt, std::nullopt},
    };
    for (const auto& t : trailers) {
        const MediaDetails m = map(t.json);
        EXPECT_EQ(m.trailerKey(), t.key) << t.json;
        EXPECT_EQ(m.trailerUrl(), t.url) << t.json;
    }
}

TEST_F(SimklEnricherTest, SearchHitsAndEpisodeArt) {
    // Five results give three hits: the one with an empty title and the one without an id are
    // dropped. The second has its id in simkl_id instead of ids, and both places count.
    server.set("GET", "/search/movie",
               R"([{"title":"A","endpoint_type":"anime","ids":{"simkl":1},"year":2001,"poster":"x"},
        {"title":"B","endpoint_type":"shows","simkl_id":2},{"title":"C","ids":{"simkl":3}},{"title":"","ids":{"simkl":4}},
        {"title":"No id"}])");
    const QList<MetadataSearchHit> hits = runTask(enricher.search(u"A"_s));
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits[0].type, u"anime"_s);
    EXPECT_EQ(hits[0].year, 2001);
    // The endpoint type "shows" is turned into "tv", the word that enrich takes as a forced type.
    // The third result names no type and becomes a movie, as the route searched.
    EXPECT_EQ(hits[1].type, u"tv"_s);
    EXPECT_EQ(hits[1].externalId, u"2"_s);
    EXPECT_EQ(hits[2].type, u"movie"_s);

    // Of five entries two remain: the special, episode 0 and season 0 are left out. The second
    // entry has no season and counts as season 1; the third uses the other field names,
    // episode_number, season_number and overview.
    server.set("GET", "/tv/episodes/9", R"([{"type":"Special","episode":1,"season":1},
        {"episode":2,"title":" Two ","description":" D ","img":"e/f","runtime":42},
        {"episode_number":3,"season_number":2,"overview":"O"},{"episode":0},{"episode":4,"season":0}])");
    // The flag chooses the route: false asks /tv/episodes, true asks /anime/episodes.
    const QList<SeasonEpisodeArt> art = runTask(enricher.fetchEpisodeArt(u"9"_s, false));
    ASSERT_EQ(art.size(), 2);
    EXPECT_EQ(art[0].seasonNumber, 1);
    EXPECT_EQ(art[0].episodeNumber, 2);
    EXPECT_EQ(art[0].title, u"Two"_s);
    EXPECT_EQ(art[0].plot, u"D"_s);
    EXPECT_EQ(art[0].stillUrl, u"https://proxy.test/?url=https://img.test/episodes/e/f_w.webp&q=90"_s);
    EXPECT_EQ(art[0].runtime, std::chrono::minutes(42));
    EXPECT_EQ(art[1].seasonNumber, 2);
    EXPECT_EQ(art[1].plot, u"O"_s);
    // A failure that may pass is a failure, not an empty series.
    server.set("GET", "/anime/episodes/9", "{}", 500);
    EXPECT_THROW(runTask(enricher.fetchEpisodeArt(u"9"_s, true)), ZelvError);
}

} // namespace
} // namespace zelv::test

// The TMDB discovery lists and the For-You boosts over a scripted TMDB client and a fake clock:
// the key gate, the cache per key and language (six hours, a minute after a failed read, the
// oldest keys dropped), popular films before series without repeats, the match onto local titles
// (typed TMDB ids, no live, catch-up or episode items, at most 24), the seeds, the fingerprint
// and the highest boost winning; SIMKL's and Trakt's steps over the real clients against tracker
// servers of ours.

#include "foundation/async/timer_source.h"
#include "foundation/network/curl_http_client.h"
#include "ingest/metadata/simkl_match_index.h"
#include "services/metadata/local_recommender.h"
#include "services/metadata/recommendations/cached_tmdb_discovery.h"
#include "services/metadata/recommendations/service_for_you_enricher.h"
#include "services/trackers/simkl/simkl_client.h"
#include "services/trackers/simkl/simkl_service_settings.h"
#include "services/trackers/trakt/trakt_client.h"
#include "services/trackers/trakt/trakt_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_tracker_server.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Answers list requests by name from a table and logs each name, so a test can count requests to
// tell a cached answer from a fresh one. It has no HTTP client. The language is neither logged nor
// looked at, and the detail fetches answer with nothing and stay out of the log.
class ListTmdb final : public TmdbClient {
public:
    ListTmdb() : TmdbClient(nullptr) {}
    // The second field of an entry set to true marks a failed read. A name that is not filed gives
    // an empty list that did not fail, which the cache treats differently.
    QHash<QString, TmdbHitList> lists; // "trending", "popular-movies", "popular-tv", "similar:movie:603" …
    QStringList calls;

    QCoro::Task<TmdbHitList> trending(TmdbCredentials, QString language) override {
        co_return answer(u"trending"_s, language);
    }
    QCoro::Task<TmdbHitList> popularMovies(TmdbCredentials, QString language) override {
        co_return answer(u"popular-movies"_s, language);
    }
    QCoro::Task<TmdbHitList> popularTv(TmdbCredentials, QString language) override {
        co_return answer(u"popular-tv"_s, language);
    }
    QCoro::Task<TmdbHitList> similar(TmdbCredentials, QString type, int64_t id) override {
        co_return answer(u"similar:"_s + type + u':' + QString::number(id), QString());
    }
    QCoro::Task<TmdbHitList> recommendations(TmdbCredentials, QString type, int64_t id) override {
        co_return answer(u"recommendations:"_s + type + u':' + QString::number(id), QString());
    }
    QCoro::Task<bool> validate(TmdbCredentials) override { co_return true; }
    QCoro::Task<std::optional<MediaDetails>> fetchMovie(TmdbCredentials, int64_t, QString, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<MediaDetails>> fetchTv(TmdbCredentials, int64_t, QString, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<QList<TmdbSeasonEpisode>> fetchTvSeason(TmdbCredentials, int64_t, QString, int64_t) override {
        co_return QList<TmdbSeasonEpisode>{};
    }
    QCoro::Task<std::optional<TmdbCollectionInfo>> fetchCollection(TmdbCredentials, int64_t,
                                                                   QString) override {
        co_return std::nullopt;
    }

private:
    TmdbHitList answer(const QString& name, const QString&) {
        calls << name;
        return lists.value(name);
    }
};

TmdbSearchHit hit(int64_t id, const QString& title, const QString& type = u"movie"_s) {
    return {.id = id, .title = title, .mediaType = type};
}

// Film and series may be given the same TMDB number, which the tests use to check that matching
// looks at the type as well.
MediaItem local(const QString& id, int64_t tmdb, MediaKind kind = MediaKind::vod) {
    MediaItem::Data d{
        .id = id, .title = u"Title "_s + id, .playUrl = u"http://127.0.0.1:9/"_s + id, .kind = kind};
    d.tmdbId = tmdb;
    return MediaItem(d);
}

const TmdbCredentials kKey(u"k"_s);

TEST(TmdbDiscoveryLists, CachedPerKeyWithFailedReadsKeptBriefly) {
    auto tmdb = std::make_shared<ListTmdb>();
    FakeClock clock;
    CachedTmdbDiscovery discovery(tmdb, clock);
    tmdb->lists[u"trending"_s] = {{hit(1, u"A"_s), hit(1, u"A again"_s), hit(2, u"B"_s, u"tv"_s)}};
    tmdb->lists[u"popular-movies"_s] = {{hit(5, u"Film"_s), hit(6, u"Other"_s)}};
    // Number 5 is already taken by a film. The merged popular list keeps one hit per number across
    // both types, so this series falls out and 5, 6 and 7 remain.
    tmdb->lists[u"popular-tv"_s] = {
        {hit(5, u"Series of the same number"_s, u"tv"_s), hit(7, u"Show"_s, u"tv"_s)}};

    // A key of blanks counts as no key.
    EXPECT_TRUE(runTask(discovery.fetchLists(TmdbCredentials(u"  "_s))).popular.isEmpty());
    EXPECT_TRUE(tmdb->calls.isEmpty()) << "no request without a key";

    const TmdbDiscoveryLists got = runTask(discovery.fetchLists(kKey));
    QStringList popular;
    for (const TmdbSearchHit& h : got.popular)
        popular << h.title;
    EXPECT_EQ(popular, (QStringList{u"Film"_s, u"Other"_s, u"Show"_s})) << "films first, one hit per id";
    EXPECT_EQ(got.trending.size(), 2);
    EXPECT_FALSE(got.failed);
    EXPECT_EQ(tmdb->calls, (QStringList{u"trending"_s, u"popular-movies"_s, u"popular-tv"_s}));
    // 21599 seconds after the read the entry still holds; the next second makes exactly six hours
    // and all three lists are asked again, taking the count from 3 to 6.
    clock.advanceSeconds(6 * 3600 - 1);
    runTask(discovery.fetchLists(kKey));
    EXPECT_EQ(tmdb->calls.size(), 3) << "cached for six hours";
    clock.advanceSeconds(1);
    runTask(discovery.fetchLists(kKey));
    EXPECT_EQ(tmdb->calls.size(), 6);

    // A failed popular-series read leaves the films, asked again after a minute.
    tmdb->calls.clear();
    discovery.clearCache();
    // Marks the read as failed. The other two lists still answer, so the result carries the
    // failure and the two films together.
    tmdb->lists[u"popular-tv"_s] = {{}, true};
    const TmdbDiscoveryLists partial = runTask(discovery.fetchLists(kKey));
    EXPECT_TRUE(partial.failed);
    EXPECT_EQ(partial.popular.size(), 2);
    // The partial result is cached as well: at 59 seconds the count stays at 3, at 60 all three
    // lists are asked again and the series joins the two films.
    clock.advanceSeconds(59);
    runTask(discovery.fetchLists(kKey));
    EXPECT_EQ(tmdb->calls.size(), 3);
    tmdb->lists[u"popular-tv"_s] = {{hit(7, u"Show"_s, u"tv"_s)}};
    clock.advanceSeconds(1);
    EXPECT_EQ(runTask(discovery.fetchLists(kKey)).popular.size(), 3);
    EXPECT_EQ(tmdb->calls.size(), 6);
    // An empty answer stands for the six hours.
    tmdb->calls.clear();
    discovery.clearCache();
    tmdb->lists.clear();
    runTask(discovery.fetchLists(kKey));
    // An hour is far beyond the minute given to a failed read, so an unchanged count shows that an
    // empty answer is not taken for a failure.
    clock.advanceSeconds(3600);
    runTask(discovery.fetchLists(kKey));
    EXPECT_EQ(tmdb->calls.size(), 3);

    // A seventh key leaves the four most recently fetched.
    discovery.clearCache();
    // The second between the reads gives each key its own age, which makes the order of dropping
    // definite. Keys 0 to 6 are read, and when the seventh comes in, 3 to 6 remain.
    for (int i = 0; i < 7; ++i) {
        clock.advanceSeconds(1);
        runTask(discovery.fetchLists(TmdbCredentials(u"key-"_s + QString::number(i))));
    }
    EXPECT_EQ(discovery.cachedKeys(), 4);
    tmdb->calls.clear();
    runTask(discovery.fetchLists(TmdbCredentials(u"key-6"_s)));
    // Key 3 is the oldest survivor and key 2 the youngest one dropped, so the two reads pin the
    // cut from both sides.
    runTask(discovery.fetchLists(TmdbCredentials(u"key-3"_s)));
    EXPECT_TRUE(tmdb->calls.isEmpty());
    runTask(discovery.fetchLists(TmdbCredentials(u"key-2"_s)));
    EXPECT_EQ(tmdb->calls.size(), 3) << "the oldest were dropped";
}

TEST(TmdbDiscoveryMatch, HitsOntoLocalTitles) {
    // The kind is that of a film; only the season number marks this item as an episode, so the
    // match cannot go by kind alone.
    MediaItem::Data ep{.id = u"ep"_s, .title = u"Episode"_s, .kind = MediaKind::vod};
    ep.tmdbId = 30;
    ep.seasonNumber = 1;
    // Number 10 belongs to a film and a series, 11 to a film only, 20 to a catch-up item, 30 to
    // the episode and 12 to the item the acceptance test refuses. Each case below aims at one of
    // these.
    const SimklMatchIndex index(QList<MediaItem>{local(u"f10"_s, 10), local(u"s10"_s, 10, MediaKind::series),
                                                 local(u"c20"_s, 20, MediaKind::catchup), MediaItem(ep),
                                                 local(u"f11"_s, 11), local(u"hidden"_s, 12)});
    const auto accept = [](const MediaItem& m) { return m.id() != u"hidden"; };
    const struct {
        const char* name;
        QList<TmdbSearchHit> hits;
        QStringList want;
    } cases[] = {
        {"a film hit takes the film", {hit(10, u"x"_s)}, {u"f10"_s}},
        {"a series hit takes the series", {hit(10, u"y"_s, u"tv"_s)}, {u"s10"_s}},
        {"a series hit never takes a film of its number", {hit(11, u"z"_s, u"tv"_s)}, {}},
        {"catch-up items and episodes give nothing", {hit(20, u"c"_s), hit(30, u"e"_s)}, {}},
        {"the acceptance test rejects", {hit(12, u"h"_s)}, {}},
        {"one title once", {hit(11, u"a"_s), hit(11, u"b"_s)}, {u"f11"_s}},
        {"no hits", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        for (const MediaItem& m : TmdbLocalDiscovery::matchHits(accept, c.hits, index))
            got << m.id();
        EXPECT_EQ(got, c.want);
    }
    QList<MediaItem> many;
    QList<TmdbSearchHit> hits;
    for (int i = 1; i <= 30; ++i) {
        many << local(u"m"_s + QString::number(i), 100 + i);
        hits << hit(100 + i, u"t"_s);
    }
    // An empty acceptance function lets everything through. All 30 hits have a local title, so 24
    // is the cap and not a lack of matches.
    EXPECT_EQ(TmdbLocalDiscovery::matchHits({}, hits, SimklMatchIndex(many)).size(), 24);
}

TEST(ForYouBoosts, SeedsFingerprintWeightsAndCache) {
    auto tmdb = std::make_shared<ListTmdb>();
    FakeClock clock;
    // Without SIMKL and Trakt clients the boosts can come from the TMDB lists alone.
    ServiceForYouEnricher enricher(tmdb, nullptr, nullptr, clock);
    const MediaItem watched = local(u"w603"_s, 603);
    const MediaItem similar = local(u"sim"_s, 604);
    const MediaItem both = local(u"both"_s, 605);
    const MediaItem show = local(u"show"_s, 1399, MediaKind::series);
    // 999 has no local title. 1399 is a film hit here while the local 1399 is a series, so it
    // gives nothing; the series gets its boost from the typed hit in the recommendations. 605
    // stands in both lists, to show that weights are not added up.
    tmdb->lists[u"similar:movie:603"_s] = {
        {hit(604, u"Similar"_s), hit(605, u"Both"_s), hit(999, u"Not here"_s), hit(1399, u"Typed"_s)}};
    tmdb->lists[u"recommendations:movie:603"_s] = {{hit(605, u"Both"_s), hit(1399, u"Show"_s, u"tv"_s)}};
    ForYouBoostRequest request{.pool = {similar, both, show, local(u"live"_s, 606, MediaKind::live)},
                               .history = {watched},
                               .tmdb = kKey};
    const QHash<QString, double> boosts = runTask(enricher.collectBoosts(request));
    EXPECT_EQ(boosts.value(LocalRecommender::tasteIdentityKey(similar)), 28);
    EXPECT_EQ(boosts.value(LocalRecommender::tasteIdentityKey(both)), 28)
        << "the highest weight, not the sum";
    EXPECT_DOUBLE_EQ(boosts.value(LocalRecommender::tasteIdentityKey(show)), 26.6)
        << "only the series hit reaches the series";
    EXPECT_EQ(boosts.size(), 3);
    EXPECT_EQ(tmdb->calls.size(), 2);

    // The same seeds and credentials within six hours ask nothing; a failed read a minute later.
    runTask(enricher.collectBoosts(request));
    EXPECT_EQ(tmdb->calls.size(), 2);
    // The new seed is 604. Its similar list fails and its recommendations are empty, which adds
    // two requests to the two made so far.
    tmdb->lists[u"similar:movie:604"_s] = {{}, true};
    request.history = {similar};
    runTask(enricher.collectBoosts(request));
    EXPECT_EQ(tmdb->calls.size(), 4) << "new seeds, new fingerprint";
    // The clock has stood still until now, so this is the exact end of the minute. Both lists are
    // asked again, not just the failed one.
    clock.advanceSeconds(60);
    runTask(enricher.collectBoosts(request));
    EXPECT_EQ(tmdb->calls.size(), 6) << "a failed run is kept a minute";
    // Without a key nothing is asked.
    request.tmdb = TmdbCredentials();
    EXPECT_TRUE(runTask(enricher.collectBoosts(request)).isEmpty());
    EXPECT_EQ(tmdb->calls.size(), 6);

    // A ninth fingerprint leaves six.
    request.tmdb = kKey;
    // The seeds run from number 700 to 708, so each round has a fingerprint of its own and cannot
    // be answered from an earlier one.
    for (int i = 0; i < 9; ++i) {
        clock.advanceSeconds(1);
        request.history = {local(u"h"_s + QString::number(i), 700 + i)};
        runTask(enricher.collectBoosts(request));
    }
    EXPECT_EQ(enricher.cachedFingerprints(), 6);
}

TEST(ForYouBoosts, SeedPicking) {
    QList<MediaItem> noIds;
    // Titles without any outside id cannot be looked up at a service, so not even twenty of them
    // give a seed.
    for (int i = 0; i < 20; ++i)
        noIds << MediaItem(
            MediaItem::Data{.id = u"n"_s + QString::number(i), .title = u"No ids"_s + QString::number(i)});
    EXPECT_TRUE(ServiceForYouEnricher::pickSeeds({.history = noIds}).isEmpty());

    QList<MediaItem> history;
    for (int i = 0; i < 10; ++i)
        history << local(u"h"_s + QString::number(i), 1 + i);
    MediaItem::Data imdb{.id = u"imdb"_s, .title = u"Imdb only"_s};
    imdb.imdbId = u"tt1"_s;
    // h0 repeats a seed from the history and the live item cannot be one, so both are passed over.
    // The next title needs no TMDB id, its IMDb id is enough. With l2 the nine are full and l3 is
    // left out.
    const QList<MediaItem> list = {history[0], local(u"live"_s, 50, MediaKind::live), MediaItem(imdb),
                                   local(u"l2"_s, 51), local(u"l3"_s, 52)};
    const QList<MediaItem> seeds = ServiceForYouEnricher::pickSeeds({.history = history, .watchlist = list});
    QStringList ids;
    for (const MediaItem& s : seeds)
        ids << s.id();
    EXPECT_EQ(
        ids, (QStringList{u"h0"_s, u"h1"_s, u"h2"_s, u"h3"_s, u"h4"_s, u"h5"_s, u"h6"_s, u"imdb"_s, u"l2"_s}))
        << "seven from the history, then My List's new titles, nine in all";
}

// SIMKL's related titles and plan to watch, Trakt's recommendations and watchlists when signed in,
// else its related titles with the user's client id; a failed list loses only its own boosts.
TEST(ForYouBoosts, TrackerStepsOverTheirClients) {
    FakeTrackerServer simklServer, traktServer;
    SimklServiceSettings simklSettings;
    simklSettings.apiBase = QUrl(simklServer.baseUrl());
    simklSettings.builtInClientId = u"built-in"_s;
    SimklServiceSettings::install(simklSettings);
    TraktServiceSettings traktSettings;
    traktSettings.apiBase = QUrl(traktServer.baseUrl());
    TraktServiceSettings::install(traktSettings);
    FakeClock clock;
    HttpClientPtr http = std::make_shared<CurlHttpClient>();
    // There is no TMDB client, so each boost below comes from a tracker.
    ServiceForYouEnricher enricher(nullptr, std::make_shared<SimklClient>(http, TimerSource::system()),
                                   std::make_shared<TraktClient>(http, TimerSource::system()), clock);

    // The seed needs both ids: SIMKL is asked for /movies/53, with the blanks around the id
    // trimmed, and Trakt for tmdb:603.
    MediaItem::Data seedData{.id = u"seed"_s, .title = u"Seed"_s, .kind = MediaKind::vod};
    seedData.tmdbId = 603;
    seedData.simklId = u" 53 "_s;
    const MediaItem seed(seedData);
    const MediaItem related = local(u"related"_s, 701);
    const MediaItem planned = local(u"planned"_s, 702);
    const MediaItem listed = local(u"listed"_s, 703);
    const MediaItem show = local(u"show"_s, 1399, MediaKind::series);
    const MediaItem traktRelated = local(u"trakt-related"_s, 704);
    const MediaItem live = local(u"live"_s, 705, MediaKind::live);
    // The TMDB ids come as text here and as numbers in the plan-to-watch list, and both forms must
    // match. 705 is a live item locally and 999 is not there at all, so only 701 gives a boost.
    simklServer.set("GET", "/movies/53", R"({"users_recommendations":[
        {"title":"Related","ids":{"tmdb":"701"},"type":"movie"},
        {"title":"Live","ids":{"tmdb":"705"},"type":"movie"},
        {"title":"Nowhere","ids":{"tmdb":"999"},"type":"movie"}]})");
    simklServer.set(
        "GET", "/sync/all-items/movies/plantowatch",
        R"({"movies":[{"status":"plantowatch","movie":{"title":"Planned","ids":{"tmdb":702}}}]})");
    // Names 701 again, which SIMKL already related to the seed, so that two trackers compete for
    // one title.
    traktServer.set("GET", "/recommendations/movies",
                    R"([{"title":"Related","ids":{"trakt":1,"tmdb":701}}])");
    traktServer.set("GET", "/recommendations/shows", R"([{"title":"Show","ids":{"trakt":2,"tmdb":1399}}])");
    traktServer.set("GET", "/sync/watchlist/movies",
                    R"([{"movie":{"title":"Listed","ids":{"trakt":3,"tmdb":703}}}])");
    traktServer.set("GET", "/sync/watchlist/shows", "{}", 500);
    // Scripted although the signed-in run must not ask for it: a missing boost then means that no
    // request was made, not that there was no answer.
    traktServer.set("GET", "/movies/tmdb:603/related",
                    R"([{"title":"Trakt related","ids":{"trakt":4,"tmdb":704}}])");

    ForYouBoostRequest request{.pool = {related, planned, listed, show, traktRelated, live},
                               .history = {seed},
                               .simkl = SimklCredentials({.accessToken = u"simkl-token"_s}),
                               .trakt =
                                   TraktCredentials({.clientId = u"cid"_s, .accessToken = u"trakt-token"_s})};
    const auto key = [](const MediaItem& m) { return LocalRecommender::tasteIdentityKey(m); };
    QHash<QString, double> boosts = runTask(enricher.collectBoosts(request));
    EXPECT_EQ(boosts.value(key(related)), 30) << "Trakt's 30 over SIMKL's 26, not their sum";
    EXPECT_EQ(boosts.value(key(planned)), 20);
    EXPECT_EQ(boosts.value(key(show)), 30);
    EXPECT_EQ(boosts.value(key(listed)), 18) << "the failing show watchlist loses only its own";
    EXPECT_FALSE(boosts.contains(key(live)));
    EXPECT_FALSE(boosts.contains(key(traktRelated))) << "signed in, Trakt's related titles are not asked";
    EXPECT_EQ(boosts.size(), 4);
    // Asserted rather than expected, because the next line takes the front of the same list.
    ASSERT_EQ(simklServer.requests("GET", "/movies/").size(), 1u);
    // The credentials hold a token but no client id, so the id from the settings is sent.
    EXPECT_EQ(simklServer.requests("GET", "/movies/").front().header("simkl-api-key"), "built-in");

    // Signed out of both: SIMKL's related titles still come with the built-in id; Trakt with only
    // the user's client id asks for the seed's related titles.
    request.simkl = SimklCredentials();
    request.trakt = TraktCredentials({.clientId = u"cid"_s});
    simklServer.clearRequests();
    // The clock has not moved since the first run. Only the changed credentials make a new
    // fingerprint; without them in it, the old boosts would come back from the cache.
    boosts = runTask(enricher.collectBoosts(request));
    // With Trakt's recommendations gone, SIMKL's lower weight for the same title shows. The
    // planned, listed and series titles came from lists that need a sign-in and drop out.
    EXPECT_EQ(boosts.value(key(related)), 26);
    EXPECT_EQ(boosts.value(key(traktRelated)), 24);
    EXPECT_EQ(boosts.size(), 2);
    EXPECT_EQ(simklServer.count("/sync/"), 0);
    // Trakt's log was not cleared between the runs, so a single request also proves that the
    // signed-in run made none.
    EXPECT_EQ(traktServer.count("/movies/tmdb:603/related"), 1);

    // Both settings were installed through static calls, so the defaults are put back for the
    // tests that follow.
    SimklServiceSettings::restoreDefaults();
    TraktServiceSettings::restoreDefaults();
}

} // namespace
} // namespace zelv::test

// The series loader over a recording catalogue client:
// when a cached catalogue shell is served and when it is fetched again, one fetch per shell key,
// the shell merges, freshness on the fake clock, failed episode listings that pass, where a
// catalogue answer's details and items go, and the series of the catalogue's episode items.
// Xtream series are loaded by the program test against the fake server.

#include "../core/library_test_env.h"
#include "../sources/fake_catalog_client.h"
#include "../sources/source_fixtures.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/network_settings.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "models/tracker_status_entry.h"
#include "support/log_capture.h"

#include <functional>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

constexpr int64_t kMinute = 60'000'000;

SeriesEpisodeDetails row(QString id, int64_t season, int64_t episode, std::optional<QString> playUrl = {},
                         QList<EpisodePlayVariant> variants = {}) {
    return SeriesEpisodeDetails({.id = std::move(id),
                                 .episodeNumber = episode,
                                 .seasonNumber = season,
                                 .title = u"Episode"_s,
                                 .playUrl = std::move(playUrl),
                                 .playVariants = std::move(variants)});
}

EpisodePlayVariant variant(QString url) {
    return EpisodePlayVariant({.id = u"v"_s, .label = u"HD"_s, .playUrl = std::move(url)});
}

SeriesSeasonDetails season(int64_t number, QList<SeriesEpisodeDetails> episodes) {
    return SeriesSeasonDetails(
        {.seasonNumber = number, .name = u"Season %1"_s.arg(number), .episodes = std::move(episodes)});
}

MediaDetails shellOf(QString id, QList<SeriesSeasonDetails> seasons = {},
                     std::optional<DateTime> updatedAt = {}, QString title = u"Show"_s) {
    return MediaDetails({.id = std::move(id),
                         .title = std::move(title),
                         .seasons = std::move(seasons),
                         .updatedAt = updatedAt});
}

class SeriesLoaderTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        NetworkSettings s;
        s.dohResolvers.clear(); // nothing leaves 127.0.0.1
        NetworkSettings::install(s);
        LibraryProviderOptions o = options();
        o.customCatalogs = catalogs;
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        lib->markHomeRevealSettled(u"test"_s);
        IptvSource::Fields f;
        f.playlistUrl = u"https://cat.test/api"_s;
        lib->sources().setSources({sourceOf(u"c1"_s, IptvSourceType::custom, u"Cat"_s, f)});
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    SeriesLoader& series() { return lib->details().series(); }
    // A catalogue series known to the catalogue as `remoteId`.
    static MediaItem show(QString remoteId = u"r1"_s) {
        return itemOf(u"show"_s, MediaOrigin::customCatalog, u"c1"_s, {},
                      {.kind = MediaKind::series, .streamId = std::move(remoteId)});
    }
    void cache(const MediaDetails& d, const QString& key) {
        QMap<QString, MediaDetails> m = lib->details().cache().detailsCache();
        m.insert(key, d);
        lib->details().cache().setDetailsCache(m);
    }
    // The catalogue knows the show: its record, and the episodes listed separately.
    void serveShow(std::optional<MediaDetails> record, QString remoteId = u"r1"_s) {
        catalogs->itemFor = [record, remoteId](const QString& id) -> std::optional<CustomCatalogItemResult> {
            if (id != remoteId || !record) return std::nullopt;
            CustomCatalogItemResult r;
            r.item =
                itemOf(u"show"_s, MediaOrigin::customCatalog, u"c1"_s, u" "_s, {.kind = MediaKind::series});
            r.details = record;
            r.items = {r.item};
            return r;
        };
    }
    std::optional<MediaDetails> ensure(QString remoteId = u"r1"_s) {
        return runTask(series().ensureCustomCatalogDetails(show(std::move(remoteId))));
    }

    std::shared_ptr<FakeCatalogClient> catalogs = std::make_shared<FakeCatalogClient>();
    std::unique_ptr<LibraryProvider> lib;
};

// A cached shell with episode rows is served however old; a legacy one (links, no variants) is
// fetched again even so.
TEST_F(SeriesLoaderTest, CachedShellOrLegacyShell) {
    const DateTime yearAgo = clock.now().addSeconds(-365LL * 86400);
    cache(shellOf(u"show"_s, {season(1, {row(u"e1"_s, 1, 1, u"http://m/1"_s, {variant(u"http://m/1"_s)})})},
                  yearAgo),
          u"show"_s);
    std::optional<MediaDetails> got = ensure();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->updatedAt(), yearAgo);
    EXPECT_TRUE(catalogs->itemFetches.empty());

    cache(shellOf(u"show"_s, {season(1, {row(u"e1"_s, 1, 1, u"http://m/1"_s)})}, yearAgo), u"show"_s);
    serveShow(shellOf(u"show"_s,
                      {season(1, {row(u"e1"_s, 1, 1, u"http://m/2"_s, {variant(u"http://m/2"_s)})})},
                      std::nullopt, u"Show (new)"_s));
    got = ensure();
    ASSERT_TRUE(got);
    ASSERT_EQ(catalogs->itemFetches.size(), 1u);
    const FakeCatalogClient::ItemFetch& f = catalogs->itemFetches[0];
    EXPECT_EQ(f.location, u"https://cat.test/api");
    EXPECT_EQ(f.itemId, u"r1");
    EXPECT_EQ(f.sourceId, u"c1");
    EXPECT_EQ(got->title(), u"Show (new)");
    EXPECT_EQ(got->updatedAt(), clock.now());
    EXPECT_EQ(lib->details().cache().detailsCache().value(u"show"_s).title(), u"Show (new)");
    EXPECT_TRUE(catalogs->episodeFetches.empty()); // the record came with its episodes
    EXPECT_TRUE(series().freshCustomCatalogShells().contains(u"c1|shell|r1"_s));

    // Fetched in this life, the shell is what the catalogue sends now: episodes resolved into it
    // with links and no variants (a season resolved in one request) ask for nothing more, by
    // either road.
    cache(shellOf(u"show"_s, {season(1, {row(u"e1"_s, 1, 1, u"http://m/3"_s)})}, clock.now()), u"show"_s);
    got = ensure();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->seasons().value(0).episodes().value(0).playUrl(), u"http://m/3"_s);
    const SeriesInfo info = runTask(series().loadSeriesInfo(show()));
    EXPECT_TRUE(info.episodeAt(1, 1).has_value());
    EXPECT_EQ(catalogs->itemFetches.size(), 1u);
}

// A title the catalogue does not know, with no record, is asked again every time; one with a
// record but no episodes is asked once in the library's life.
TEST_F(SeriesLoaderTest, MissingTitleWithAndWithoutCachedRecord) {
    const struct {
        const char* name;
        bool cachedRecord;
        size_t itemFetches;
        size_t episodeFetches;
        bool answered;
    } cases[] = {
        {"no record", false, 3, 0, false},
        // The record stands for the item; only its episodes are asked, once.
        {"record without episodes", true, 0, 1, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString remoteId = u"m%1"_s.arg(++n); // a shell key of its own
        lib->details().cache().setDetailsCache(DetailsMap{});
        catalogs->itemFetches.clear();
        catalogs->episodeFetches.clear();
        if (c.cachedRecord) cache(shellOf(u"show"_s), u"show"_s);
        serveShow(std::nullopt, remoteId);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ensure(remoteId).has_value(), c.answered);
        EXPECT_EQ(catalogs->itemFetches.size(), c.itemFetches);
        EXPECT_EQ(catalogs->episodeFetches.size(), c.episodeFetches);
        EXPECT_TRUE(series().freshCustomCatalogShells().contains(u"c1|shell|"_s + remoteId));
    }
}

// Concurrent callers of one shell key share one fetch; the key is free again afterwards.
TEST_F(SeriesLoaderTest, OneFetchPerShellKey) {
    serveShow(
        shellOf(u"show"_s, {season(1, {row(u"e1"_s, 1, 1, u"http://m/1"_s, {variant(u"http://m/1"_s)})})}));
    catalogs->itemGate.emplace();
    QCoro::Task<std::optional<MediaDetails>> first = series().ensureCustomCatalogDetails(show());
    QCoro::Task<std::optional<MediaDetails>> second = series().ensureCustomCatalogDetails(show());
    EXPECT_TRUE(series().shellFetchInFlight(u"c1|shell|r1"_s));
    catalogs->itemGate->complete();
    catalogs->itemGate.reset();
    const std::optional<MediaDetails> a = runTask(std::move(first));
    const std::optional<MediaDetails> b = runTask(std::move(second));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->seasons().size(), 1);
    EXPECT_EQ(b->title(), a->title());
    EXPECT_EQ(catalogs->itemFetches.size(), 1u);
    EXPECT_FALSE(series().shellFetchInFlight(u"c1|shell|r1"_s));
}

// A fresh row without a link keeps the older row's link; a linked fresh row stays as it is.
TEST_F(SeriesLoaderTest, EpisodeStubMerge) {
    const struct {
        const char* name;
        std::optional<SeriesEpisodeDetails> older;
        SeriesEpisodeDetails fresh;
        std::optional<QString> playUrl;
        qsizetype variants;
    } cases[] = {
        {"fresh linked", row(u"e"_s, 1, 1, u"http://old"_s), row(u"e"_s, 1, 1, u"http://new"_s),
         u"http://new"_s, 0},
        {"fresh variant only", row(u"e"_s, 1, 1, u"http://old"_s),
         row(u"e"_s, 1, 1, std::nullopt, {variant(u"http://v"_s)}), std::nullopt, 1},
        {"older linked", row(u"e"_s, 1, 1, u"http://old"_s, {variant(u"http://old"_s)}),
         row(u"e"_s, 1, 1, u" "_s), u"http://old"_s, 1},
        {"older unlinked", row(u"e"_s, 1, 1), row(u"e"_s, 1, 1), std::nullopt, 0},
        {"no older", std::nullopt, row(u"e"_s, 1, 1), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SeriesEpisodeDetails merged = series().mergeEpisodeStub(c.older, c.fresh);
        EXPECT_EQ(merged.playUrl(), c.playUrl);
        EXPECT_EQ(merged.playVariants().size(), c.variants);
    }
}

// A fresh shell with seasons brings its rows, links kept from the older shell; one without seasons
// keeps the older seasons and takes the fresh title, art and texts.
TEST_F(SeriesLoaderTest, ShellMerge) {
    const MediaDetails older = MediaDetails(
        {.id = u"show"_s,
         .title = u"Old"_s,
         .plot = u"old plot"_s,
         .posterUrl = u"http://p/old"_s,
         .genres = {u"Drama"_s},
         .seasons = {season(1, {row(u"e1"_s, 1, 1, u"http://m/1"_s), row(u"e2"_s, 1, 2, u"http://m/2"_s)})}});
    clock.advanceSeconds(10);
    const MediaDetails withSeasons = series().mergeSeriesShellDetails(
        older, MediaDetails({.id = u"show"_s,
                             .title = QString(),
                             .posterUrl = u"http://p/new"_s,
                             .seasons = {season(1, {row(u"e2"_s, 1, 2)}), season(2, {row(u"e9"_s, 2, 1)})}}));
    EXPECT_EQ(withSeasons.title(), u"Old");
    EXPECT_EQ(withSeasons.plot(), u"old plot");
    EXPECT_EQ(withSeasons.posterUrl(), u"http://p/new");
    EXPECT_EQ(withSeasons.genres(), QStringList{u"Drama"_s});
    ASSERT_EQ(withSeasons.seasons().size(), 2);
    ASSERT_EQ(withSeasons.seasons()[0].episodes().size(), 1);
    EXPECT_EQ(withSeasons.seasons()[0].episodes()[0].playUrl(), u"http://m/2");
    EXPECT_EQ(withSeasons.seasons()[1].episodes()[0].playUrl(), std::nullopt);
    EXPECT_EQ(withSeasons.updatedAt(), clock.now());

    const MediaDetails noSeasons = series().mergeSeriesShellDetails(
        older, MediaDetails({.id = u"show"_s, .title = u"New"_s, .tmdbId = 5, .plot = u"new plot"_s}));
    EXPECT_EQ(noSeasons.title(), u"New");
    EXPECT_EQ(noSeasons.plot(), u"new plot");
    EXPECT_EQ(noSeasons.posterUrl(), u"http://p/old");
    EXPECT_EQ(noSeasons.tmdbId(), 5);
    EXPECT_EQ(noSeasons.seasons().size(), 1);
    EXPECT_EQ(noSeasons.seasons()[0].episodes().size(), 2);
    EXPECT_EQ(noSeasons.updatedAt(), clock.now());
}

// A refresh answers a shell younger than 30 minutes without a request; at 30 minutes, or forced,
// it fetches the item again and merges it into the cached shell.
TEST_F(SeriesLoaderTest, RefreshFreshness) {
    const struct {
        const char* name;
        int64_t ageMinutes;
        bool force;
        bool fetches;
    } cases[] = {
        {"29 minutes", 29, false, false},
        {"30 minutes", 30, false, true},
        {"29 minutes, forced", 29, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        catalogs->itemFetches.clear();
        cache(shellOf(u"show"_s,
                      {season(1, {row(u"e1"_s, 1, 1, u"http://m/1"_s, {variant(u"http://m/1"_s)})})},
                      clock.now().addMicros(-c.ageMinutes * kMinute), u"Cached"_s),
              u"show"_s);
        // The fresh record has no link for the episode: the cached one's stays.
        serveShow(shellOf(u"show"_s, {season(1, {row(u"e1"_s, 1, 1), row(u"e2"_s, 1, 2)})}, {}, u"Fresh"_s));
        const SeriesInfo info = runTask(series().refreshSeriesInfo(show(), c.force));
        EXPECT_EQ(catalogs->itemFetches.size(), c.fetches ? 1u : 0u);
        EXPECT_EQ(info.name(), c.fetches ? u"Fresh" : u"Cached");
        ASSERT_EQ(info.seasons().size(), 1);
        ASSERT_FALSE(info.seasons()[0].episodes().isEmpty());
        EXPECT_EQ(info.seasons()[0].episodes()[0].playUrl(), u"http://m/1");
        EXPECT_EQ(info.seasons()[0].episodes().size(), c.fetches ? 2 : 1);
    }
}

// A failed episode listing keeps the record without episodes; a network, time-out or server
// failure is asked again after a minute (the record served meanwhile), a refusal or an empty
// answer only on a forced refresh.
TEST_F(SeriesLoaderTest, FailedEpisodeListing) {
    const struct {
        const char* name;
        std::function<void()> fail;
        bool retried;
    } cases[] = {
        {"socket", [] { throw SocketException(u"connection refused"_s); }, true},
        {"time-out", [] { throw TimeoutException(u"timed out"_s); }, true},
        {"503", [] { throw CatalogHttpError(503, u"Catalog HTTP 503"_s); }, true},
        {"401", [] { throw CatalogHttpError(401, u"Catalog auth failed (401) — check the access token"_s); },
         false},
        {"empty (404)", [] {}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString remoteId = u"f%1"_s.arg(++n); // a shell key of its own
        lib->details().cache().setDetailsCache(DetailsMap{});
        catalogs->itemFetches.clear();
        catalogs->episodeFetches.clear();
        serveShow(shellOf(u"show"_s), remoteId);
        bool failing = true;
        catalogs->episodesFor = [&](const QString&) -> QList<SeriesSeasonDetails> {
            if (failing) {
                c.fail();
                return {};
            }
            return {season(1, {row(u"e1"_s, 1, 1, u"http://m/1"_s, {variant(u"http://m/1"_s)})})};
        };
        std::optional<MediaDetails> got = ensure(remoteId);
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->seasons().isEmpty());
        EXPECT_TRUE(series().freshCustomCatalogShells().contains(u"c1|shell|"_s + remoteId));
        failing = false;
        clock.advanceSeconds(59);
        EXPECT_TRUE(ensure(remoteId)->seasons().isEmpty());
        EXPECT_EQ(catalogs->episodeFetches.size(), 1u);
        clock.advanceSeconds(1);
        got = ensure(remoteId);
        EXPECT_EQ(catalogs->episodeFetches.size(), c.retried ? 2u : 1u);
        EXPECT_EQ(got->seasons().size(), c.retried ? 1 : 0);
        // Only the listing is asked again, never the item.
        EXPECT_EQ(catalogs->itemFetches.size(), 1u);
        catalogs->episodesFor = {};
    }
}

// A catalogue answer's details go only under its own item and details ids, never over a record a
// provider or another item made; its playable items replace this source's copies in the catalogue.
TEST_F(SeriesLoaderTest, AnswerDetailsAndItems) {
    const MediaDetails provider = MediaDetails({.id = u"tmdb-tv-9"_s, .title = u"Provider"_s});
    const MediaDetails otherItems =
        MediaDetails({.id = u"d2"_s, .title = u"Other"_s, .mediaItemId = u"x9"_s});
    cache(provider, u"d1"_s);
    cache(otherItems, u"d2"_s);
    cache(provider, u"tmdb-tv-9"_s);
    lib->setCatalog({itemOf(u"film"_s, MediaOrigin::customCatalog, u"c1"_s, u"http://old/film"_s),
                     itemOf(u"film"_s, MediaOrigin::customCatalog, u"c2"_s, u"http://other/film"_s),
                     itemOf(u"keep"_s, MediaOrigin::customCatalog, u"c1"_s)});
    catalogs->itemFor = [](const QString&) -> std::optional<CustomCatalogItemResult> {
        CustomCatalogItemResult r;
        r.item = itemOf(u"show"_s, MediaOrigin::customCatalog, u"c1"_s, u" "_s, {.kind = MediaKind::series});
        r.details = shellOf(u"show"_s, {season(1, {row(u"e1"_s, 1, 1, u"http://m/1"_s, {variant(u"x"_s)})})});
        r.items = {r.item,
                   itemOf(u"film"_s, MediaOrigin::customCatalog, u"c1"_s, u"http://new/film"_s,
                          {.detailsId = u"d1"_s}),
                   itemOf(u"trailer"_s, MediaOrigin::customCatalog, u"c1"_s, u"http://new/trailer"_s,
                          {.detailsId = u"d2"_s})};
        const MediaDetails mine = MediaDetails({.id = u"catalogue"_s, .title = u"Catalogue"_s});
        r.detailsById = {{u"film"_s, mine},
                         {u"d1"_s, mine},
                         {u"d2"_s, mine},
                         {u"tmdb-tv-9"_s, mine},
                         {u"stranger"_s, mine}};
        return r;
    };
    ASSERT_TRUE(ensure());
    const QMap<QString, MediaDetails>& cacheNow = lib->details().cache().detailsCache();
    EXPECT_EQ(cacheNow.value(u"film"_s).title(), u"Catalogue");
    EXPECT_EQ(cacheNow.value(u"d1"_s).title(), u"Provider");
    EXPECT_EQ(cacheNow.value(u"d2"_s).title(), u"Other");
    EXPECT_EQ(cacheNow.value(u"tmdb-tv-9"_s).title(), u"Provider");
    EXPECT_FALSE(cacheNow.contains(u"stranger"_s));
    EXPECT_EQ(cacheNow.value(u"show"_s).seasons().size(), 1);

    QStringList catalog;
    for (const MediaItem& i : lib->catalog())
        catalog << i.sourceId().value_or(QString()) + u':' + i.playUrl();
    EXPECT_EQ(catalog, (QStringList{u"c2:http://other/film"_s, u"c1:http://x.test/keep"_s,
                                    u"c1:http://new/film"_s, u"c1:http://new/trailer"_s}));
    EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::catalog));
}

// A catalogue series whose shell has no episodes gets its seasons from the episode items of the
// catalogue: seasons and episodes ascending, season 1 and episode 0 for missing numbers, repeats
// kept, other sources' items left out.
TEST_F(SeriesLoaderTest, SeasonsFromCatalogueItems) {
    cache(shellOf(u"show"_s, {}, clock.now(), u"Shell"_s), u"show"_s);
    auto episode = [](QString id, std::optional<int64_t> s, std::optional<int64_t> e,
                      QString source = u"c1"_s) {
        return itemOf(std::move(id), MediaOrigin::customCatalog, std::move(source), {},
                      {.kind = MediaKind::vod, .seasonNumber = s, .episodeNumber = e, .seriesId = u"r1"_s});
    };
    lib->setCatalog({episode(u"s2e1"_s, 2, 1), episode(u"s1e2"_s, 1, 2), episode(u"none"_s, std::nullopt, 1),
                     episode(u"s1e0"_s, 1, std::nullopt), episode(u"dup"_s, 1, 2),
                     episode(u"far"_s, 1, 1, u"c2"_s),
                     itemOf(u"r1"_s, MediaOrigin::customCatalog, u"c1"_s, {},
                            {.kind = MediaKind::series, .seriesId = u"r1"_s})});
    const SeriesInfo info = runTask(series().loadSeriesInfo(show()));
    EXPECT_EQ(info.seriesId(), u"r1");
    ASSERT_EQ(info.seasons().size(), 2);
    EXPECT_EQ(info.seasons()[0].name(), u"Season 1");
    QStringList ids;
    for (const SeriesEpisode& e : info.seasons()[0].episodes())
        ids << e.id();
    EXPECT_EQ(ids, (QStringList{u"s1e0"_s, u"none"_s, u"s1e2"_s, u"dup"_s}));
    EXPECT_EQ(info.seasons()[1].name(), u"Season 2");
    EXPECT_EQ(info.seasons()[1].episodes()[0].playUrl(), u"http://x.test/s2e1");
    // The cached record stands for the item; its episodes were asked once, and answered none.
    EXPECT_TRUE(catalogs->itemFetches.empty());
    EXPECT_EQ(catalogs->episodeFetches.size(), 1u);
}

// A series nothing knows fails with the one message, on a refresh as on a load; the tracker
// step is not reached.
TEST_F(SeriesLoaderTest, UnknownSeries) {
    lib->startup().sectionState().trackers.statuses = {
        TrackerStatusEntry(u"simkl"_s, TrackerStatusKind::watching, u"lost"_s, {.watchedEpisodes = 1})};
    LogCapture log;
    const MediaItem lost = itemOf(u"lost"_s, MediaOrigin::url, std::nullopt, {}, {.kind = MediaKind::series});
    for (const bool refresh : {false, true}) {
        SCOPED_TRACE(refresh);
        try {
            runTask(refresh ? series().refreshSeriesInfo(lost, true) : series().loadSeriesInfo(lost));
            ADD_FAILURE() << "no failure";
        } catch (const ZelvError& e) {
            EXPECT_EQ(e.message(), u"Series details unavailable");
        }
    }
    EXPECT_TRUE(log.messages(u"tracker").isEmpty());
}

// A catalogue series with a good cached shell loads from it, and the tracker step follows.
TEST_F(SeriesLoaderTest, CatalogueSeriesFromItsShell) {
    lib->startup().sectionState().trackers.statuses = {
        TrackerStatusEntry(u"simkl"_s, TrackerStatusKind::watching, show().title(), {.watchedEpisodes = 1})};
    LogCapture log;
    cache(shellOf(u"show"_s, {season(1, {row(u"e1"_s, 1, 1, u"http://m/1"_s, {variant(u"http://m/1"_s)})})},
                  {}, u"From shell"_s),
          u"show"_s);
    const SeriesInfo info = runTask(series().loadSeriesInfo(show()));
    EXPECT_EQ(info.name(), u"From shell");
    EXPECT_EQ(info.seriesId(), u"r1");
    ASSERT_EQ(info.seasons().size(), 1);
    EXPECT_EQ(info.seasons()[0].episodes()[0].playUrl(), u"http://m/1");
    EXPECT_EQ(info.seasons()[0].episodes()[0].containerExtension(), u"mp4");
    EXPECT_EQ(log.messages(u"tracker"), QStringList{u"merge source=simkl entries=1 changed=false"_s});
    EXPECT_TRUE(lib->history().isTrackerWatchedEpisode(show(), u"e1"_s));
    EXPECT_TRUE(catalogs->itemFetches.empty());
}

} // namespace
} // namespace zelv::test

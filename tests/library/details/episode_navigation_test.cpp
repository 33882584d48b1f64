// Episode navigation: the series shell of an episode (platform shelves standing as series,
// external-id scoring and its ties, healed and made-up shells, orphan titles from subtitles,
// magnet names and the details cache), the lookup indexes that follow their lists, the series
// order of episodes, and skip segments (catalogue segments, the week-long cache, the unknown
// bundle, and failed lookups that are not remembered while running ones are shared).

#include "foundation/async/promise.h"
#include "ingest/rules/vod_grouping.h"
#include "library/core/library_test_env.h"
#include "library/details/details_cache.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "library/sources/fake_media_library_server.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Tests EpisodeNavigation inside a real LibraryProvider whose segment resolver is held open until
// the test answers it. The first tests place candidate series in the catalog, watchlist, history
// and details cache and check which shell or title an episode gets. AdjacentEpisodesTest keeps one
// whole series in the details cache to find neighbours and play addresses. The segment tests check
// what the item itself, its media server, the bundle cache and the resolver contribute, with the
// fake clock deciding what is stale. Builders such as this one overwrite identity and kind, and
// take the rest from extra.
MediaItem series(const QString& id, const QString& title, MediaItem::Data extra = {}) {
    extra.id = id;
    extra.title = title;
    extra.kind = MediaKind::series;
    extra.origin = MediaOrigin::iptvXtream;
    extra.sourceId = u"x1"_s;
    return MediaItem(std::move(extra));
}

// Fills in season 1, episode 3 when no numbers are given, so the result always counts as an
// episode. A test that needs an item without numbers has to build the MediaItem itself.
MediaItem episode(const QString& id, const QString& title, MediaItem::Data extra = {}) {
    extra.id = id;
    extra.title = title;
    extra.kind = MediaKind::vod;
    if (!extra.seasonNumber) extra.seasonNumber = 1;
    if (!extra.episodeNumber) extra.episodeNumber = 3;
    return MediaItem(std::move(extra));
}

// A segment resolver whose answers the test completes by hand.
class HeldSegments final : public SegmentResolver {
public:
    // Counts the call before it suspends, so a test can read calls as soon as a lookup has
    // started. An item without a key is answered at once and leaves nothing pending.
    QCoro::Task<SegmentResolution> resolve(MediaItem item) override {
        ++calls;
        const std::optional<QString> key = keyForItem(item);
        if (!key) co_return SegmentResolution{.bundle = MediaSegmentBundle(kUnknownKey, std::nullopt)};
        Promise<SegmentResolution> answer;
        // The copy in pending and this local share one answer: completing the stored one from
        // answer() resumes the await below.
        pending.push_back(answer);
        SegmentResolution got = co_await answer.future();
        co_return got;
    }
    // Completes the oldest open lookup, first in, first out. At least one must be pending, and
    // lastKey must already hold the key of that lookup's item, because the bundle is built from
    // it.
    void answer(QList<MediaSegment> segments, bool failed = false) {
        // Taken out of the list before it is completed. Completing resumes waiting code, which may
        // start another lookup and grow the vector under a reference into it.
        Promise<SegmentResolution> p = pending.front();
        pending.erase(pending.begin());
        // The bundle leaves here without a fetch time. The cache test below expects the current
        // clock time in the stored bundle, so the navigation has to stamp it.
        p.complete(SegmentResolution{.bundle = MediaSegmentBundle(lastKey, std::nullopt, std::move(segments)),
                                     .servicesFailed = failed});
    }
    int calls = 0;
    QString lastKey;
    std::vector<Promise<SegmentResolution>> pending;
};

// Passes the other clients on to the basic factory and replaces the segment resolver alone, so a
// test controls segment answers without scripting the rest.
class SegmentFactory final : public ServiceClientFactory {
public:
    std::shared_ptr<ServiceClient> makeClient(ServiceClientKind kind, HttpClientPtr http) override {
        return inner.makeClient(kind, std::move(http));
    }
    std::shared_ptr<TmdbClient> makeTmdb(HttpClientPtr http) override {
        return inner.makeTmdb(std::move(http));
    }
    std::shared_ptr<TmdbLocalDiscovery> makeDiscovery(std::shared_ptr<TmdbClient> t) override {
        return inner.makeDiscovery(std::move(t));
    }
    std::shared_ptr<ForYouRemoteEnricher> makeForYou(std::shared_ptr<TmdbClient> t,
                                                     std::shared_ptr<ServiceClient> s,
                                                     std::shared_ptr<ServiceClient> k) override {
        return inner.makeForYou(std::move(t), std::move(s), std::move(k));
    }
    // Ignores the HTTP client and hands out the same resolver on each call. Tests can therefore
    // reach it through the factory, also after they have built a second provider.
    std::shared_ptr<SegmentResolver> makeSegmentResolver(HttpClientPtr) override { return resolver; }
    std::shared_ptr<HeldSegments> resolver = std::make_shared<HeldSegments>();

private:
    BasicServiceClientFactory inner;
};

class EpisodeNavigationTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        o.clientFactory = segmentFactory;
        lib = std::make_unique<LibraryProvider>(u"default"_s, std::nullopt, std::move(o));
    }
    void TearDown() override {
        // Answers whatever a test left open before the provider is disposed, so that no lookup is
        // still suspended on a promise nobody would complete.
        for (Promise<SegmentResolution>& p : segmentFactory->resolver->pending)
            p.complete(SegmentResolution{});
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    EpisodeNavigation& nav() { return lib->details().navigation(); }

    // Declared before lib, so it is destroyed after the provider that uses it.
    std::shared_ptr<SegmentFactory> segmentFactory = std::make_shared<SegmentFactory>();
    std::unique_ptr<LibraryProvider> lib;
};

// The whole trimmed title has to be the label and a number, in whatever case. Episode without a
// number fails, text behind the number fails, and the ep inside Step does not count. The accent is
// accepted in the full word but not in the short form.
TEST_F(EpisodeNavigationTest, ABareEpisodeTitleIsOnlyAnEpisodeLabel) {
    const struct {
        const char* title;
        bool bare;
    } cases[] = {{"Episode 3", true},          {" ÉPISODE 12 ", true}, {"EP4", true},
                 {"Épisode 7", true},          {"ép 12", false},       {"Episode", false},
                 {"Episode 3 - Pilot", false}, {"Step 4", false}};
    for (const auto& c : cases)
        EXPECT_EQ(EpisodeNavigation::isBareEpisodeTitle(QString::fromUtf8(c.title)), c.bare) << c.title;
}

// The series id of the episode finds a platform shelf standing as a series.
TEST_F(EpisodeNavigationTest, AHouseShelfGivesWayToTheRealSeries) {
    // The shelf's id and stream id both equal the episode's series id 77, so a plain look-up by
    // series id finds the shelf first.
    const MediaItem shelf = series(u"77"_s, u"Netflix"_s, {.streamId = u"77"_s});
    // Reachable through the TMDB id 70523 alone, as its id has nothing in common with the
    // episode's series id.
    const MediaItem real = series(u"dark"_s, u"Dark"_s, {.tmdbId = 70523});
    // What happens to the shelf depends on whether the subtitle names a series. With Dark
    // expected, the shelf called Netflix is rejected in favour of the real series or a made-up
    // shell; with nothing to compare it to, it is kept.
    const struct {
        const char* name;
        QList<MediaItem> catalog;
        MediaItem item;
        // A made-up shell without external ids gets its id from the normalized title, so the
        // expectation calls the same normalizing function as the shared rules.
        QString expectedId;
        // In the healing row the shell s9 keeps its id while its title Episode 1 is replaced by
        // Dark from the subtitle.
        QString expectedTitle;
    } cases[] = {
        {"the external-id shell wins",
         {shelf, real},
         episode(u"e1"_s, u"Episode 3"_s,
                 {.subtitle = u"Dark · Episode 3"_s, .tmdbId = 70523, .seriesId = u"77"_s}),
         u"dark"_s,
         u"Dark"_s},
        {"without one the shelf's id is rejected and a shell is made",
         {shelf},
         episode(u"e1"_s, u"Episode 3"_s, {.subtitle = u"Dark · Episode 3"_s, .seriesId = u"77"_s}),
         u"series:"_s + VodGrouping::normalizeTitle(u"Dark"_s),
         u"Dark"_s},
        {"without an expected title the shelf stands",
         {shelf},
         episode(u"e1"_s, u"Episode 3"_s, {.seriesId = u"77"_s}),
         u"77"_s,
         u"Netflix"_s},
        {"a shell titled as an episode is healed",
         {series(u"s9"_s, u"Episode 1"_s)},
         episode(u"e1"_s, u"Episode 3"_s, {.subtitle = u"Dark · Episode 3"_s, .seriesId = u"s9"_s}),
         u"s9"_s,
         u"Dark"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole catalog, so a row sees its own candidates alone. It also means that
        // the lookup must notice the new list.
        lib->setCatalog(c.catalog);
        const std::optional<MediaItem> shell = nav().seriesShellForEpisode(c.item);
        ASSERT_TRUE(shell);
        EXPECT_EQ(shell->id(), c.expectedId);
        EXPECT_EQ(shell->title(), c.expectedTitle);
        EXPECT_EQ(shell->kind(), MediaKind::series);
    }
}

// The item carries three ids and is compared with every candidate. In the first row ani matches by
// anilist for 5 and both matches by TMDB and IMDb for 7, so both wins. In the second the platform
// name costs 8, and 5 - 8 = -3 is too low to be returned at all.
TEST_F(EpisodeNavigationTest, ExternalIdsScoreTheCandidates) {
    const struct {
        const char* name;
        QList<MediaItem> catalog;
        // Watchlist entries come after those of the catalog, which makes them the later candidates
        // in the tie rows.
        QList<MediaItem> watchlist;
        QString expected;
    } cases[] = {
        {"TMDB and IMDb (7) beat anilist (5)",
         {series(u"ani"_s, u"Show A"_s, {.anilistId = 5}),
          series(u"both"_s, u"Show B"_s, {.tmdbId = 9, .imdbId = u"TT1"_s})},
         {},
         u"both"_s},
        {"a shelf matched by anilist alone (5 - 8) is dropped",
         {series(u"shelf"_s, u"Hulu"_s, {.anilistId = 5})},
         {},
         QString()},
        {"a tie goes to the later candidate",
         {series(u"first"_s, u"Show"_s, {.tmdbId = 9})},
         {series(u"later"_s, u"Show too"_s, {.tmdbId = 9})},
         u"later"_s},
        {"unless it has a bare title and the earlier has not",
         {series(u"first"_s, u"Show"_s, {.tmdbId = 9})},
         {series(u"later"_s, u"Episode 2"_s, {.tmdbId = 9})},
         u"first"_s},
    };
    // The IMDb id is written tt1 here and TT1 in the candidate, so the comparison has to ignore
    // case for that row to reach 7.
    const MediaItem item =
        episode(u"e"_s, u"Some title"_s, {.tmdbId = 9, .anilistId = 5, .imdbId = u"tt1"_s});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lib->setCatalog(c.catalog);
        lib->setWatchlist(c.watchlist);
        const std::optional<MediaItem> best = nav().seriesShellByExternalIds(item);
        EXPECT_EQ(best ? best->id() : QString(), c.expected);
    }
}

// No catalog is set, so no shell can be found and whatever comes back was made up from the episode
// itself.
TEST_F(EpisodeNavigationTest, AnOrphanEpisodeGetsItsSeriesTitleAndAMadeUpShell) {
    const struct {
        const char* name;
        // In the magnet row the name is taken from the dn parameter: plus signs become spaces and
        // the text is cut before S02E03, which leaves The Expanse. This item is built directly
        // because the helper has no need of a play address.
        MediaItem item;
        // Title and shell are judged apart. The bare title with an anilist id yields no series
        // title and still gets a shell, because the id is enough to name one.
        QString title;   // empty: none
        // An external id is preferred to the title: 95396 gives tmdb-tv-95396 although Severance
        // is known. An anilist id of 0 counts as absent, and the Simkl id is trimmed, so that row
        // ends as simkl-77.
        QString shellId; // empty: no shell
    } cases[] = {
        {"the subtitle's series name",
         episode(u"e"_s, u"Pilot"_s, {.subtitle = u"Severance · Episode 1"_s, .tmdbId = 95396}),
         u"Severance"_s, u"tmdb-tv-95396"_s},
        {"an episode counter is no series name",
         episode(u"e"_s, u"Episode 1"_s, {.subtitle = u"3/10 eps · Severance"_s}), QString(), QString()},
        {"a magnet's release name",
         MediaItem({.id = u"m"_s,
                    .title = u"Episode 2"_s,
                    .playUrl = u"magnet:?xt=urn:btih:abc&dn=The+Expanse+S02E03+1080p+WEB%2Dx264"_s,
                    .kind = MediaKind::vod,
                    .seasonNumber = 2}),
         u"The Expanse"_s, u"series:"_s + VodGrouping::normalizeTitle(u"The Expanse"_s)},
        {"a bare title and nothing else", episode(u"e"_s, u"Episode 4"_s), QString(), QString()},
        {"a bare title with an anilist id", episode(u"e"_s, u"Episode 4"_s, {.anilistId = 21}), QString(),
         u"anilist-21"_s},
        {"a padded Simkl id without anilist",
         episode(u"e"_s, u"Some Show"_s, {.simklId = u" 77 "_s, .anilistId = 0}), u"Some Show"_s,
         u"simkl-77"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nav().seriesTitleForOrphanEpisode(c.item).value_or(QString()), c.title);
        const std::optional<MediaItem> shell = nav().seriesShellForEpisode(c.item);
        EXPECT_EQ(shell ? shell->id() : QString(), c.shellId);
    }
    // The bare-titled anilist episode's shell carries that title.
    EXPECT_EQ(nav().seriesShellForEpisode(episode(u"e"_s, u"Episode 4"_s, {.anilistId = 21}))->title(),
              u"Episode 4"_s);
}

// Three records share TMDB id 500 and are tried in key order. a-shelf comes first but bears a
// platform name and is passed over, so b-show decides with Dark and c-other is not reached.
TEST_F(EpisodeNavigationTest, OrphanTitlesComeFromTheDetailsCacheByKeyThenById) {
    DetailsMap map;
    map.insert(u"a-shelf"_s, MediaDetails({.id = u"a-shelf"_s, .title = u"Netflix"_s, .tmdbId = 500}));
    map.insert(u"b-show"_s, MediaDetails({.id = u"b-show"_s, .title = u"Dark"_s, .tmdbId = 500}));
    map.insert(u"c-other"_s, MediaDetails({.id = u"c-other"_s, .title = u"Later"_s, .tmdbId = 500}));
    // Has no external ids and can be found by its key alone. The episode's series id is padded
    // with spaces below, so it must be trimmed first.
    map.insert(u"s1"_s, MediaDetails({.id = u"s1"_s, .title = u"By series id"_s}));
    lib->details().cache().setDetailsCache(map);
    EXPECT_EQ(nav().seriesTitleForOrphanEpisode(episode(u"e"_s, u"Episode 1"_s, {.tmdbId = 500})), u"Dark"_s);
    EXPECT_EQ(nav().seriesTitleForOrphanEpisode(episode(u"e"_s, u"Episode 1"_s, {.seriesId = u" s1 "_s})),
              u"By series id"_s);
    // Two lookups by different ways, one by TMDB id and one by key, and still a single build of
    // the title index.
    EXPECT_EQ(nav().titleIndexBuilds(), 1);
    nav().seriesTitleForOrphanEpisode(episode(u"e2"_s, u"Episode 1"_s, {.tmdbId = 500}));
    EXPECT_EQ(nav().titleIndexBuilds(), 1); // the same map: no rebuild
    // With b-show gone the next record in key order is c-other. Handing the changed map over is
    // what makes the next lookup build the index again.
    map.remove(u"b-show"_s);
    lib->details().cache().setDetailsCache(map);
    EXPECT_EQ(nav().seriesTitleForOrphanEpisode(episode(u"e"_s, u"Episode 1"_s, {.tmdbId = 500})),
              u"Later"_s);
    EXPECT_EQ(nav().titleIndexBuilds(), 2);
}

TEST_F(EpisodeNavigationTest, TheSeriesIndexFollowsItsLists) {
    // The episode refers to the series by its stream id st1, not by its id s1, so the index has to
    // cover stream ids.
    lib->setCatalog({series(u"s1"_s, u"One"_s, {.streamId = u"st1"_s})});
    const MediaItem item = episode(u"e"_s, u"Episode 1"_s, {.seriesId = u"st1"_s});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nav().seriesForEpisode(item)->id(), u"s1"_s);
    // The three lookups in the loop share one build.
    EXPECT_EQ(nav().seriesIndexBuilds(), 1);
    lib->setCatalog({});
    // History serves as a source of series too. Two lists changed since the last lookup, yet the
    // count rises by one, because the index is rebuilt when it is next needed and not on each
    // change.
    lib->history().setHistory({series(u"h1"_s, u"From history"_s, {.streamId = u"st1"_s})});
    EXPECT_EQ(nav().seriesForEpisode(item)->id(), u"h1"_s);
    EXPECT_EQ(nav().seriesIndexBuilds(), 2);
}

// Takes pairs of season number and episode count. Ids read like s3e2, so the expected lists below
// can be checked by eye.
SeriesInfo seasonsOf(std::initializer_list<std::pair<int, int>> seasons) {
    QList<SeriesSeason> out;
    for (const auto& [number, count] : seasons) {
        QList<SeriesEpisode> episodes;
        for (int e = 1; e <= count; ++e)
            episodes.append(SeriesEpisode({.id = u"s%1e%2"_s.arg(number).arg(e),
                                           .episodeNumber = e,
                                           .seasonNumber = number,
                                           .title = u"E"_s + QString::number(e)}));
        out.append(SeriesSeason({.seasonNumber = number, .episodes = episodes}));
    }
    return SeriesInfo({.seriesId = u"s"_s, .name = u"S"_s, .seasons = out});
}

// The flat order is s1e1, s1e2, s3e1, s3e2, s4e1, with indexes 0 to 4. Season 2 does not exist,
// and the step from index 1 to 2 crosses that gap.
TEST_F(EpisodeNavigationTest, SeriesOrderRunsSeasonBySeason) {
    const QList<SeriesEpisode> order =
        EpisodeNavigation::flattenedEpisodes(seasonsOf({{1, 2}, {3, 2}, {4, 1}}));
    auto ids = [](const QList<SeriesEpisode>& list) {
        QStringList out;
        for (const SeriesEpisode& e : list)
            out << e.id();
        return out;
    };
    // The before column has one entry at most: without a count, episodesBefore gives the direct
    // predecessor, so s4e1 yields s3e2 and nothing earlier.
    const struct {
        const char* name;
        int season, episode;
        QStringList after, before;
    } cases[] = {
        {"season 3 follows season 1", 1, 2, {u"s3e1"_s}, {u"s1e1"_s}},
        {"within a season", 3, 1, {u"s3e2"_s}, {u"s1e2"_s}},
        {"the last of the series", 4, 1, {}, {u"s3e2"_s}},
        {"the first of the series", 1, 1, {u"s1e2"_s}, {}},
        {"a missing season", 2, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(EpisodeNavigation::episodesAfter(order, c.season, c.episode, 1)), c.after);
        EXPECT_EQ(ids(EpisodeNavigation::episodesBefore(order, c.season, c.episode)), c.before);
    }
    // A count larger than what is left of the season runs on into the next: after s1e1, three
    // episodes take in s1e2 and both of season 3.
    EXPECT_EQ(ids(EpisodeNavigation::episodesAfter(order, 1, 1, 3)),
              (QStringList{u"s1e2"_s, u"s3e1"_s, u"s3e2"_s}));
    // Fewer at the end of the series; none for a count of zero or less.
    EXPECT_EQ(ids(EpisodeNavigation::episodesAfter(order, 3, 2, 3)), QStringList{u"s4e1"_s});
    EXPECT_TRUE(EpisodeNavigation::episodesAfter(order, 1, 1, 0).isEmpty());
    EXPECT_TRUE(EpisodeNavigation::episodesAfter(order, 1, 1, -2).isEmpty());
    // Season 2, episode 1 has no place in the order, so nothing follows it. The search does not
    // settle for the nearest neighbour.
    EXPECT_TRUE(EpisodeNavigation::episodesAfter(order, 2, 1, 3).isEmpty());
    // By id, by stream id, else by numbers.
    EXPECT_EQ(EpisodeNavigation::episodeIndexInSeries(order, episode(u"s3e2"_s, u"x"_s)), 3);
    // The helper's default numbers, season 1 episode 3, do not occur in this series, so a hit must
    // come from the trimmed stream id.
    EXPECT_EQ(
        EpisodeNavigation::episodeIndexInSeries(order, episode(u"h"_s, u"x"_s, {.streamId = u" s4e1 "_s})),
        4);
    // Neither id is known, so the numbers decide: season 3, episode 1 is index 2. The same item
    // with season 2 gives -1 below, which callers must check before using it as an index.
    EXPECT_EQ(EpisodeNavigation::episodeIndexInSeries(
                  order, episode(u"gone"_s, u"x"_s, {.seasonNumber = 3, .episodeNumber = 1})),
              2);
    EXPECT_EQ(EpisodeNavigation::episodeIndexInSeries(
                  order, episode(u"gone"_s, u"x"_s, {.seasonNumber = 2, .episodeNumber = 1})),
              -1);
}

// A series whose seasons 1, 3 and 4 are in the details cache (no source: the cache is its
// only record), each episode with its own address.
class AdjacentEpisodesTest : public EpisodeNavigationTest {
protected:
    // The base SetUp must run first, because it creates the provider that the catalog and the
    // details cache are then set on.
    void SetUp() override {
        EpisodeNavigationTest::SetUp();
        QList<SeriesSeasonDetails> seasons;
        // The first pair is spelled out so that the list has an element type; the bare braces
        // after it take theirs from it.
        for (const auto& [number, count] : {std::pair{1, 2}, {3, 2}, {4, 1}}) {
            QList<SeriesEpisodeDetails> rows;
            for (int e = 1; e <= count; ++e)
                rows.append(
                    SeriesEpisodeDetails({.id = u"s%1e%2"_s.arg(number).arg(e),
                                          .episodeNumber = e,
                                          .seasonNumber = number,
                                          .title = u"Chapter %1"_s.arg(e),
                                          .playUrl = u"http://media.test/s%1e%2.mkv"_s.arg(number).arg(e)}));
            seasons.append(
                SeriesSeasonDetails({.seasonNumber = number, .name = u"Season"_s, .episodes = rows}));
        }
        // The series has no address and no source, so nothing can be fetched for it. Its id and
        // its stream id are the value that the episodes carry as series id.
        shell = MediaItem({.id = u"show"_s,
                           .title = u"The Show"_s,
                           .playUrl = QString(),
                           .kind = MediaKind::series,
                           .origin = MediaOrigin::url,
                           .streamId = u"show"_s});
        // The catalog supplies the shell and the details cache supplies its seasons. They belong
        // together through the shared key show.
        lib->setCatalog({shell});
        lib->details().cache().setDetailsCache(DetailsMap{
            {u"show"_s, MediaDetails({.id = u"show"_s, .title = u"The Show"_s, .seasons = seasons})}});
    }
    // Without an id argument the item gets the id that the series lists. With one, the listed id
    // is missing and the season and episode numbers are all that can match.
    MediaItem at(int season, int number, QString id = {}) {
        return episode(id.isEmpty() ? u"s%1e%2"_s.arg(season).arg(number) : id, u"Chapter"_s,
                       {.seasonNumber = season, .episodeNumber = number, .seriesId = u"show"_s});
    }
    MediaItem shell;
};

TEST_F(AdjacentEpisodesTest, TheNextAndPreviousEpisodesFollowSeriesOrder) {
    // With old-id, season 3 episode 1 is still placed between s1e2 and s3e2. The last row is built
    // by hand, since episode() would add numbers and give it a place to be looked for.
    const struct {
        const char* name;
        MediaItem item;
        QString next, previous; // empty: none
    } cases[] = {
        {"within a season", at(1, 1), u"s1e2"_s, QString()},
        {"season 3 follows the last of season 1", at(1, 2), u"s3e1"_s, u"s1e1"_s},
        {"the last of the series", at(4, 1), QString(), u"s3e2"_s},
        {"an id the series no longer lists is found by its numbers", at(3, 1, u"old-id"_s), u"s3e2"_s,
         u"s1e2"_s},
        {"without numbers an unknown id finds nothing",
         MediaItem({.id = u"old-id"_s,
                    .title = u"x"_s,
                    .playUrl = QString(),
                    .kind = MediaKind::vod,
                    .seriesId = u"show"_s}),
         QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MediaItem> next = runTask(nav().nextEpisodeItem(c.item));
        EXPECT_EQ(next ? next->id() : QString(), c.next);
        if (next) {
            // The neighbour comes back ready to play and keeps the series id, so it can itself be
            // passed on to find the next one.
            EXPECT_EQ(next->playUrl(), u"http://media.test/"_s + c.next + u".mkv"_s);
            EXPECT_EQ(next->seriesId(), u"show"_s);
        }
        const std::optional<MediaItem> previous = runTask(nav().previousEpisodeItem(c.item));
        EXPECT_EQ(previous ? previous->id() : QString(), c.previous);
    }
    // An item that is not an episode has no neighbours.
    EXPECT_EQ(runTask(nav().nextEpisodeItem(shell)), std::nullopt);
}

TEST_F(AdjacentEpisodesTest, AHistoryEntryIsCompletedForPlaybackKeepingItsProgress) {
    // An hour before the fake clock's present, so a time stamped during completion would differ
    // from it.
    const DateTime watched = clock.now().addSeconds(-3600);
    // The entry has its place in the series but no address, which is what calls for completion.
    // Progress and watch time exist in the entry alone and would be lost if the listed episode
    // simply replaced it.
    const MediaItem entry = MediaItem({.id = u"s3e2"_s,
                                       .title = u"Chapter 2"_s,
                                       .playUrl = QString(),
                                       .kind = MediaKind::vod,
                                       .progress = 0.4,
                                       .lastWatchedAt = watched,
                                       .seasonNumber = 3,
                                       .episodeNumber = 2,
                                       .seriesId = u"show"_s});
    const MediaItem done = runTask(nav().normalizeEpisodeForPlayback(entry));
    // The address is the one stored with s3e2 in the details cache, found without a source.
    EXPECT_EQ(done.playUrl(), u"http://media.test/s3e2.mkv"_s);
    EXPECT_EQ(done.progress(), 0.4);
    EXPECT_EQ(done.lastWatchedAt(), watched);
    // A complete item is handed back as it is.
    const MediaItem complete = entry.copyWith({.playUrl = u"http://elsewhere.test/x.mkv"_s});
    // The series lists another address for s3e2, so keeping this one shows that an item that
    // already has an address is not overwritten.
    EXPECT_EQ(runTask(nav().normalizeEpisodeForPlayback(complete)).playUrl(),
              u"http://elsewhere.test/x.mkv"_s);
    // One the series does not list stays unchanged.
    const MediaItem unknown = MediaItem({.id = u"gone"_s,
                                         .title = u"Chapter 2"_s,
                                         .playUrl = QString(),
                                         .kind = MediaKind::vod,
                                         .seasonNumber = 9,
                                         .episodeNumber = 2,
                                         .seriesId = u"show"_s});
    EXPECT_EQ(runTask(nav().normalizeEpisodeForPlayback(unknown)).playUrl(), QString());
}

TEST_F(EpisodeNavigationTest, CatalogueSegmentsAndTheWeekLongCache) {
    // An intro of zero start and no end is enough here, since the tests count segments and do not
    // play them.
    const MediaSegment intro({.type = MediaSegmentType::intro, .start = Duration(0)});
    MediaItem::Data withOwn = episode(u"own"_s, u"x"_s).data();
    withOwn.segments = {intro};
    const MediaSegmentBundle own = runTask(nav().segmentsFor(MediaItem(withOwn)));
    // Segments carried by the item itself are bundled under catalog: and the item's id, stamped
    // with the present time and left out of the cache, as they can be read from the item again.
    EXPECT_EQ(own.key(), u"catalog:own"_s);
    EXPECT_EQ(own.fetchedAt(), clock.now());
    EXPECT_TRUE(lib->segmentCache().isEmpty());

    const MediaItem item = episode(u"e"_s, u"x"_s, {.tmdbId = 12, .seasonNumber = 2, .episodeNumber = 5});
    // Made of the TMDB id and the numbers: id 12, season 2, episode 5 give tmdb:12:s2e5. The cache
    // entry, the resolver's answer and the lookup all have to use this same text.
    const QString key = u"tmdb:12:s2e5"_s;
    HeldSegments& resolver = *segmentFactory->resolver;
    const struct {
        const char* name;
        // With a limit of one week, 6 days is fresh and 8 days is stale. A bundle without a fetch
        // time has no known age and is treated as stale.
        std::optional<DateTime> fetchedAt;
        bool asksAgain;
    } cases[] = {
        {"6 days old", clock.now().addSeconds(-6 * 86400), false},
        {"8 days old", clock.now().addSeconds(-8 * 86400), true},
        {"no fetch time", std::nullopt, true},
    };
    resolver.lastKey = key;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lib->setSegmentCache({{key, MediaSegmentBundle(key, c.fetchedAt, {intro})}});
        const int before = resolver.calls;
        // Shared with the coroutine, so the place for the result stays valid for as long as either
        // side needs it.
        auto got = std::make_shared<std::optional<MediaSegmentBundle>>();
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine's frame. The lambda object itself is gone after this statement, so
        // captures would dangle once the lookup is suspended.
        lib->taskScope().start([](EpisodeNavigation* n, MediaItem i,
                                  std::shared_ptr<std::optional<MediaSegmentBundle>> out) -> QCoro::Task<> {
            *out = co_await n->segmentsFor(std::move(i));
        }(&nav(), item, got));
        // Read right after the start: the lookup runs up to the held answer without a turn of the
        // event loop.
        EXPECT_EQ(resolver.calls, before + (c.asksAgain ? 1 : 0));
        if (c.asksAgain) resolver.answer({});
        ASSERT_TRUE(*got);
        // The cached bundle has one intro and the resolver's answer has none, so the size tells
        // which of the two was returned.
        EXPECT_EQ((*got)->segments().size(), c.asksAgain ? 0 : 1);
        // A fresh answer replaces the stale bundle.
        EXPECT_EQ(lib->segmentCache().value(key).fetchedAt(),
                  c.asksAgain ? std::optional(clock.now()) : c.fetchedAt);
    }
}

// A Jellyfin or Emby episode asks its own server first; an empty or failed answer goes on to
// the segment services, and a Plex episode is never sent to its server for segments.
TEST_F(EpisodeNavigationTest, AMediaServersOwnSegmentsComeBeforeTheServices) {
    // One fake plays all three server kinds, so a request made for the Plex episode by mistake
    // would raise the same counter.
    auto server = std::make_shared<FakeMediaLibraryServer>();
    server->segments.insert(u"srv-1"_s, {MediaSegment({.type = MediaSegmentType::intro,
                                                       .start = Duration(std::chrono::seconds(5)),
                                                       .end = Duration(std::chrono::seconds(65)),
                                                       .source = u"jellyfin"_s})});
    // The provider made in SetUp is shut down before it is replaced, since the media servers are
    // handed over in the options at construction.
    runTask(lib->dispose());
    LibraryProviderOptions o = options();
    o.clientFactory = segmentFactory;
    o.mediaServers.jellyfin = server;
    o.mediaServers.emby = server;
    o.mediaServers.plex = server;
    lib = std::make_unique<LibraryProvider>(u"default"_s, std::nullopt, std::move(o));
    lib->sources().setSources(
        {sourceOf(u"jf"_s, IptvSourceType::jellyfin, u"J"_s, {.serverUrl = u"http://127.0.0.1:1"_s}),
         sourceOf(u"px"_s, IptvSourceType::plex, u"P"_s, {.serverUrl = u"http://127.0.0.1:1"_s})});
    lib->sources().markSourceListLoaded();
    HeldSegments& resolver = *segmentFactory->resolver;
    // The episode number goes into the cache key. The rows below use different numbers, so the
    // bundle stored for one does not answer the next.
    const auto onServer = [](const QString& id, const QString& serverId, const QString& sourceId,
                             int64_t number = 1) {
        MediaItem::Data d =
            episode(id, u"x"_s, {.tmdbId = 7, .seasonNumber = 1, .episodeNumber = number}).data();
        d.serverItemId = serverId;
        d.sourceId = sourceId;
        return MediaItem(d);
    };

    const MediaSegmentBundle own = runTask(nav().segmentsFor(onServer(u"e1"_s, u"srv-1"_s, u"jf"_s)));
    EXPECT_EQ(server->segmentRequests, 1);
    ASSERT_EQ(own.segments().size(), 1);
    EXPECT_EQ(own.segments()[0].source(), u"jellyfin"_s);
    // A server's segments are filed under the key made from the external ids, not under the
    // server's item id srv-1.
    EXPECT_EQ(own.key(), u"tmdb:7:s1e1"_s);
    EXPECT_TRUE(lib->segmentCache().contains(u"tmdb:7:s1e1"_s));
    // The server's answer was enough, so the services were not asked at all.
    EXPECT_EQ(resolver.calls, 0);

    const struct {
        const char* name;
        QString serverId, sourceId;
        std::optional<QString> error;
        int serverAsks;
    } cases[] = {
        {"the server knows none", u"srv-2"_s, u"jf"_s, std::nullopt, 1},
        {"the server fails", u"srv-3"_s, u"jf"_s, u"boom"_s, 1},
        {"a Plex episode", u"srv-4"_s, u"px"_s, std::nullopt, 0},
    };
    // Starts at 2 because the bundle of episode 1 was cached above.
    int episodeNumber = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->segmentsError = c.error;
        const int asked = server->segmentRequests;
        const int calls = resolver.calls;
        const MediaItem item = onServer(u"e"_s + c.serverId, c.serverId, c.sourceId, episodeNumber++);
        // answer() builds its bundle from lastKey, so the key has to be derived from this row's
        // item before the lookup is answered.
        resolver.lastKey = SegmentResolver::keyForItem(item).value_or(QString());
        // Started in the background, not awaited: the resolver holds its answer, and waiting here
        // would block before answer() is reached.
        lib->taskScope().start([](EpisodeNavigation* n, MediaItem i) -> QCoro::Task<> {
            co_await n->segmentsFor(std::move(i));
        }(&nav(), item));
        // The media server's answer may need turns of the event loop before the services are
        // reached. The limit of 20 makes a call that does not come a failed check, not an endless
        // loop.
        for (int i = 0; i < 20 && resolver.calls == calls; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(server->segmentRequests, asked + c.serverAsks);
        EXPECT_EQ(resolver.calls, calls + 1) << "the services are asked";
        // Answers this row's lookup before the next one starts, as the oldest pending lookup is
        // the one that gets answered.
        resolver.answer({});
    }
}

// The resolver's answers are held, so the test sees what waits and what is remembered.
TEST_F(EpisodeNavigationTest, FailedSegmentLookupsAreNotRememberedAndRunningOnesAreShared) {
    HeldSegments& resolver = *segmentFactory->resolver;
    // The helper's default numbers complete the key: tt9 with season 1, episode 3 gives
    // imdb:tt9:s1e3.
    resolver.lastKey = u"imdb:tt9:s1e3"_s;
    const MediaItem item = episode(u"e"_s, u"x"_s, {.imdbId = u"tt9"_s});
    // Starts a lookup and returns the place where its bundle will appear, so several callers can
    // be open at once. The item is copied into each coroutine.
    auto start = [this, &item] {
        auto out = std::make_shared<std::optional<MediaSegmentBundle>>();
        lib->taskScope().start([](EpisodeNavigation* n, MediaItem i,
                                  std::shared_ptr<std::optional<MediaSegmentBundle>> o) -> QCoro::Task<> {
            *o = co_await n->segmentsFor(std::move(i));
        }(&nav(), item, out));
        return out;
    };
    // Two callers, one lookup.
    auto first = start();
    auto second = start();
    // The second caller found the first lookup still open and joined it. The single answer below
    // must serve both.
    EXPECT_EQ(resolver.calls, 1);
    resolver.answer({}, /*failed=*/true);
    // Callers get a bundle even when the services failed; the failure shows in what is remembered,
    // not in what is returned.
    ASSERT_TRUE(*first && *second);
    EXPECT_TRUE(lib->segmentCache().isEmpty()); // a failure is not stored

    // Within a minute it is not asked again; after it, it is.
    auto third = start();
    // The cache is empty, so it is a note of the recent failure that holds back a new lookup here.
    EXPECT_EQ(resolver.calls, 1);
    // One second past the minute, so the failure no longer counts and the fourth caller reaches
    // the resolver.
    clock.advanceSeconds(61);
    auto fourth = start();
    EXPECT_EQ(resolver.calls, 2);
    resolver.answer({}); // an empty answer is cached
    ASSERT_TRUE(*fourth);
    // An empty answer from working services is a result and is cached, whereas the empty answer
    // flagged as failed above was not.
    EXPECT_TRUE(lib->segmentCache().contains(u"imdb:tt9:s1e3"_s));
    // The cache is also marked for saving, so the stored answer is due to be written out and not
    // just held in memory.
    EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::segmentCache));

    // An item without ids gets the unknown bundle, never cached.
    const MediaSegmentBundle unknown = runTask(nav().segmentsFor(episode(u"n"_s, u"x"_s)));
    EXPECT_EQ(unknown.key(), u"unknown"_s);
    // Items without ids would all share this one key, so a bundle cached under it would be handed
    // to unrelated titles.
    EXPECT_FALSE(lib->segmentCache().contains(u"unknown"_s));
}

} // namespace
} // namespace zelv::test

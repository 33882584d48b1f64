// The details cache: its key scheme and lookups, the order the details pipeline asks the cache
// in (with the catalogue-series exception and the forced refresh), the write-back onto the
// library's copies (a changed TMDB id regroups the families), the item index and its
// precedence, the catalogue merge that writes only its own keys, and the write-behind: trimmed
// to the newest records, awaited by dispose, and never over a damaged stored section that was
// not copied aside first.

#include "library/core/library_test_env.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "services/downloads/download_manager.h"
#include "storage/stores/library_store.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// The id passed in overrides any id in extra, and a missing title becomes "Title of " plus the id,
// so a test sets only the fields it is about.
MediaDetails record(const QString& id, MediaDetails::Data extra = {}) {
    extra.id = id;
    if (extra.title.isEmpty()) extra.title = u"Title of "_s + id;
    return MediaDetails(std::move(extra));
}

// The kind is forced to vod whatever extra holds, and the source is fixed at s1, so a series or an
// item without a source is built with itemOf directly.
MediaItem film(const QString& id, MediaOrigin origin = MediaOrigin::iptvM3u, MediaItem::Data extra = {}) {
    extra.kind = MediaKind::vod;
    return itemOf(id, origin, u"s1"_s, {}, std::move(extra));
}

// Sorting takes the map's own key order out of the comparison. The expected list has to be sorted
// as well, by code or as written.
QStringList sortedKeys(const DetailsMap& map) {
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

// A download manager whose finished downloads are given.
class FinishedDownloads final : public DownloadManager {
public:
    // The setters and listener calls do nothing: completedItems is the one call that hands data to
    // the library.
    void setHttpClient(HttpClientPtr) override {}
    void onNetworkChanged() override {}
    void setUnmeteredNetworkTest(std::function<bool()>) override {}
    void setTorrentService(std::shared_ptr<TorrentStreamService>) override {}
    void setListener(const void*, std::function<void()>) override {}
    void removeListener(const void*) override {}
    QCoro::Task<DownloadTask> enqueue(MediaItem, QString) override {
        throw ZelvError(QStringLiteral("refused"));
        // Never reached, but it makes the function a coroutine: the error is then stored in the
        // returned task and rethrown to whoever awaits it. With the throw alone, the error would
        // leave the call itself.
        co_return DownloadTask{};
    }
    QList<MediaItem> completedItems() const override { return items; }
    // Public so that a test can fill it; completedItems reads it afresh at each call.
    QList<MediaItem> items;
};

// Gives each test a library of its own on the "default" profile. A test may dispose it, replace it
// or drop it, since the helpers reach the cache through lib at each call and TearDown accepts a
// null lib.
class DetailsCacheTest : public LibraryTestEnv {
protected:
    // The environment is set up before the library that is made in it; TearDown goes the opposite
    // way.
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary(u"default"_s);
    }
    // The library's dispose is awaited while the object still exists, then the object is freed,
    // and the environment goes last. lib is null here when the test has already dropped it.
    void TearDown() override {
        if (lib) runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    // The reference belongs to the current library, so it must not be kept across a test's
    // replacement of lib.
    DetailsCache& cache() { return lib->details().cache(); }
    // Adds to what is cached by copying the map and setting it back whole. Entries are filed under
    // exactly the keys given and replace what was there; the further keys that cacheDetails
    // derives from a record are not added.
    void put(std::initializer_list<std::pair<QString, MediaDetails>> entries) {
        DetailsMap map = cache().detailsCache();
        for (const auto& [key, value] : entries)
            map.insert(key, value);
        cache().setDetailsCache(std::move(map));
    }

    std::unique_ptr<LibraryProvider> lib;
};

// The number of keys depends on the ids that are not blank: the last case gives one for the id,
// three for Simkl and two for Trakt, six in all, with " 42 " trimmed to 42 in each Simkl key.
TEST_F(DetailsCacheTest, ARecordIsFiledUnderItsIdItsItemAndItsTrimmedTrackerIds) {
    const struct {
        const char* name;
        MediaDetails details;
        QStringList keys;
    } cases[] = {
        {"id alone", record(u"tmdb-movie-7"_s), {u"tmdb-movie-7"_s}},
        {"with its item", record(u"tmdb-movie-7"_s, {.mediaItemId = u"x1"_s}), {u"tmdb-movie-7"_s, u"x1"_s}},
        {"blank tracker ids add nothing",
         record(u"r"_s, {.mediaItemId = u""_s, .simklId = u"  "_s, .traktId = u" "_s}),
         {u"r"_s}},
        {"trimmed Simkl and Trakt forms",
         record(u"r"_s, {.simklId = u" 42 "_s, .traktId = u"9"_s}),
         {u"r"_s, u"simkl-movie-42"_s, u"simkl-tv-42"_s, u"simkl-anime-42"_s, u"trakt-movie-9"_s,
          u"trakt-show-9"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, or the keys of the case before would be counted too.
        cache().setDetailsCache(DetailsMap{});
        runTask(cache().cacheDetails(c.details, false));
        QStringList expected = c.keys;
        expected.sort();
        EXPECT_EQ(sortedKeys(cache().detailsCache()), expected);
    }
    EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::detailsCache));
}

// The item can be found by every kind of id at once. Each case leaves out the keys that won
// earlier, so the next one in line decides: without d1, both x1 and st are cached and x1 wins.
TEST_F(DetailsCacheTest, DetailsForAsksItsKeysInOrder) {
    const MediaItem item = film(u"x1"_s, MediaOrigin::iptvM3u,
                                {.streamId = u"st"_s, .simklId = u"5"_s, .detailsId = u"d1"_s, .tmdbId = 3});
    // The Simkl case files its record under the anime form although the item is a film, so the
    // lookup has to try more than the movie form.
    const struct {
        const char* name;
        QStringList keys;
        QString expected;
    } cases[] = {
        {"details id first", {u"d1"_s, u"x1"_s, u"tmdb-movie-3"_s}, u"d1"_s},
        {"then the item id", {u"x1"_s, u"st"_s}, u"x1"_s},
        {"then the stream id", {u"st"_s, u"tmdb-movie-3"_s}, u"st"_s},
        {"then TMDB as a film before as a show", {u"tmdb-tv-3"_s, u"tmdb-movie-3"_s}, u"tmdb-movie-3"_s},
        {"then Simkl", {u"simkl-anime-5"_s}, u"simkl-anime-5"_s},
        {"nothing", {u"other"_s}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DetailsMap map;
        // Each record takes its key as its id, so the id that comes back tells which key was hit.
        for (const QString& key : c.keys)
            map.insert(key, record(key));
        cache().setDetailsCache(std::move(map));
        const std::optional<MediaDetails> got = cache().detailsFor(item);
        // A miss is compared as an empty string, which is what the "nothing" case expects.
        EXPECT_EQ(got ? got->id() : QString(), c.expected);
    }
}

// The cache step of the pipeline: details id, TMDB film, TMDB show; a catalogue series needs
// its seasons; a forced refresh goes past the cache to the item's own fields.
TEST_F(DetailsCacheTest, LoadingAsksTheCacheInOrderWithTheCatalogueSeriesException) {
    // One season with nothing but a number is enough for a cached series to count as having
    // seasons.
    const SeriesSeasonDetails season({.seasonNumber = 1});
    // The id often cannot tell where a record came from: both series cases expect cs. The plot
    // does, being "own" or "new plot" when the item was read and "cached" or "old plot" when the
    // cache answered.
    const struct {
        const char* name;
        MediaItem item;
        QList<std::pair<QString, MediaDetails>> cached;
        bool force;
        QString expectedId;
        QString expectedPlot;
    } cases[] = {
        {"details id before TMDB",
         film(u"a"_s, MediaOrigin::iptvM3u, {.detailsId = u"d"_s, .tmdbId = 4}),
         {{u"d"_s, record(u"d"_s, {.plot = u"from d"_s})},
          {u"tmdb-movie-4"_s, record(u"tmdb-movie-4"_s, {.plot = u"from tmdb"_s})}},
         false,
         u"d"_s,
         u"from d"_s},
        {"TMDB show when the film key misses",
         film(u"a"_s, MediaOrigin::iptvM3u, {.tmdbId = 4}),
         {{u"tmdb-tv-4"_s, record(u"tmdb-tv-4"_s, {.plot = u"show"_s})}},
         false,
         u"tmdb-tv-4"_s,
         u"show"_s},
        {"a catalogue series without seasons is passed over",
         itemOf(u"cs"_s, MediaOrigin::customCatalog, u"c1"_s, {},
                {.kind = MediaKind::series, .plot = u"own"_s}),
         {{u"cs"_s, record(u"cs"_s, {.plot = u"cached"_s})}},
         false,
         u"cs"_s,
         u"own"_s},
        {"a catalogue series with seasons is served",
         itemOf(u"cs"_s, MediaOrigin::customCatalog, u"c1"_s, {},
                {.kind = MediaKind::series, .plot = u"own"_s}),
         {{u"cs"_s, record(u"cs"_s, {.plot = u"cached"_s, .seasons = {season}})}},
         false,
         u"cs"_s,
         u"cached"_s},
        {"a catalogue film is served without seasons",
         film(u"cf"_s, MediaOrigin::customCatalog, {.plot = u"own"_s}),
         {{u"cf"_s, record(u"cf"_s, {.plot = u"cached"_s})}},
         false,
         u"cf"_s,
         u"cached"_s},
        {"a forced refresh reads the item again",
         film(u"a"_s, MediaOrigin::iptvM3u, {.plot = u"new plot"_s}),
         {{u"a"_s, record(u"a"_s, {.plot = u"old plot"_s})}},
         true,
         u"a"_s,
         u"new plot"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DetailsMap map;
        for (const auto& [key, value] : c.cached)
            map.insert(key, value);
        cache().setDetailsCache(std::move(map));
        // Run to its end before the cache is looked at, because a record built from the item is
        // filed during this call.
        const std::optional<MediaDetails> got = runTask(cache().loadMediaDetails(c.item, c.force));
        // Asserted because the lines below dereference the result; a failure ends the whole test,
        // not just this case.
        ASSERT_TRUE(got);
        EXPECT_EQ(got->id(), c.expectedId);
        EXPECT_EQ(got->plot().value_or(QString()), c.expectedPlot);
        // What was built from the item is cached under its keys.
        EXPECT_EQ(cache().detailsFor(c.item)->plot(), got->plot());
    }
}

// The file has an id and a path but no plot, genres or ids of other services. Nothing is stored
// for it and no save is marked, so an empty record cannot later pass for a cached answer.
TEST_F(DetailsCacheTest, AnItemWithoutMetadataOfItsOwnGivesNothingAndCachesNothing) {
    const MediaItem bare = itemOf(u"f1"_s, MediaOrigin::localFile, std::nullopt, u"/films/f1.mkv"_s);
    EXPECT_EQ(runTask(cache().loadMediaDetails(bare)), std::nullopt);
    EXPECT_TRUE(cache().detailsCache().isEmpty());
    EXPECT_FALSE(lib->dirtyPersistTargets().contains(PersistTarget::detailsCache));
}

TEST_F(DetailsCacheTest, ARecordBuiltFromTheItemKeepsWhatTheCacheKnew) {
    // The item brings artwork, duration, plot and genres but no cast, trailer, tags or studio;
    // those can come only from the cached record put below. The product 90 * 60 * 1000000 is
    // 5,400,000,000, too large for a 32-bit int, hence the LL.
    const MediaItem item = film(u"a"_s, MediaOrigin::iptvM3u,
                                {.thumbnailUrl = u"http://x.test/t.jpg"_s,
                                 .duration = Duration(90 * 60 * 1000000LL),
                                 .plot = u"Plot"_s,
                                 .genres = {u"Drama"_s}});
    put({{u"a"_s, record(u"a"_s, {.cast = {CastMember({.name = u"Ann"_s})},
                                  .trailerKey = u"yt1"_s,
                                  .tags = {u"old"_s},
                                  .studio = u"Old studio"_s})}});
    const MediaDetails built = cache().detailsFromItem(item);
    EXPECT_EQ(built.id(), u"a"_s);
    EXPECT_EQ(built.mediaItemId(), u"a"_s);
    EXPECT_EQ(built.posterUrl(), u"http://x.test/t.jpg"_s); // no poster: the thumbnail
    EXPECT_EQ(built.runtime(), item.duration());
    // The item has no cast, so this one member is the cached Ann.
    ASSERT_EQ(built.cast().size(), 1);
    EXPECT_EQ(built.trailerKey(), u"yt1"_s);
    EXPECT_EQ(built.tags(), QStringList{u"old"_s});
    EXPECT_EQ(built.studio(), u"Old studio"_s);
    // The time is that of the new build, taken from the environment's clock; the cached record had
    // none to pass on.
    EXPECT_EQ(built.updatedAt(), clock.now());
    // With a TMDB id and no details id the record is the TMDB film's.
    EXPECT_EQ(cache().detailsFromItem(film(u"b"_s, MediaOrigin::iptvM3u, {.tmdbId = 11})).id(),
              u"tmdb-movie-11"_s);
}

// Families are grouped by TMDB and IMDb ids: details that change them regroup; a plot alone
// does not.
TEST_F(DetailsCacheTest, DetailsWithAnotherTmdbIdRegroupTheFamilies) {
    // Item a stands in the catalogue and in the watchlist, as two copies that both have to receive
    // the details. Item b has no TMDB id and is never the target.
    lib->setCatalog({film(u"a"_s, MediaOrigin::iptvM3u, {.tmdbId = 1}), film(u"b"_s)});
    lib->setWatchlist({film(u"a"_s, MediaOrigin::iptvM3u, {.tmdbId = 1})});
    int resets = 0;
    // Connected after the lists are set, so resets sent while they were being installed are not
    // counted.
    QObject::connect(&lib->vod().families(), &VodFamilies::homeShelvesReset, [&resets] { ++resets; });
    const auto changes = countChanges(*lib);
    const int64_t stampBefore = lib->catalogStamp();

    // The record's id names TMDB film 1 but its tmdbId field is not set. The item keeps TMDB id 1,
    // the grouping stays valid and only the plot and the details id change.
    runTask(cache().applyDetailsToCatalog(lib->catalog()[0], record(u"tmdb-movie-1"_s, {.plot = u"P"_s})));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(lib->catalog()[0].plot(), u"P"_s);
    EXPECT_EQ(lib->catalog()[0].detailsId(), u"tmdb-movie-1"_s);
    EXPECT_NE(lib->catalogStamp(), stampBefore);
    // The catalogue's save is checked as a mark for a later write, the watchlist's by reading the
    // store back without a flush.
    EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::catalog));
    EXPECT_EQ(lib->watchlist()[0].plot(), u"P"_s);
    // The watchlist is saved at once.
    EXPECT_EQ(runTask(lib->store().loadWatchlist())[0].plot(), u"P"_s);

    // The TMDB id goes from 1 to 2, so the families are reset once. The change count reaches 2,
    // one for each call so far, although the first call alone updated two lists.
    runTask(cache().applyDetailsToCatalog(lib->catalog()[0], record(u"tmdb-movie-2"_s, {.tmdbId = 2})));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(lib->catalog()[0].tmdbId(), 2);
    EXPECT_EQ(*changes, 2);

    // An item in none of the lists changes nothing and tells nobody.
    runTask(cache().applyDetailsToCatalog(film(u"zz"_s), record(u"zz"_s, {.tmdbId = 9})));
    EXPECT_EQ(*changes, 2);
    EXPECT_EQ(resets, 1);
}

// Item x is in the catalogue, the local media, the history and the watchlist, each time with
// another title, so the title shows which list answered. The other ids are in one list each and
// show that every list is searched.
TEST_F(DetailsCacheTest, ItemByIdPrefersTheCatalogueAndFallsBackToDownloads) {
    auto downloads = std::make_shared<FinishedDownloads>();
    downloads->items = {film(u"dl"_s, MediaOrigin::download)};
    // The download manager is handed over in the constructor's options, so the library made by
    // SetUp is disposed and another is built with it.
    runTask(lib->dispose());
    LibraryProviderOptions o = options();
    o.downloads = downloads;
    lib = std::make_unique<LibraryProvider>(u"default"_s, std::nullopt, std::move(o));

    // Copies the film's data and changes the title alone, leaving the ids equal between lists.
    auto titled = [](const QString& id, const QString& title) {
        MediaItem::Data d = film(id).data();
        d.title = title;
        return MediaItem(std::move(d));
    };
    lib->history().setHistory({titled(u"x"_s, u"history"_s), titled(u"h"_s, u"history only"_s)});
    lib->setWatchlist({titled(u"x"_s, u"watchlist"_s), titled(u"w"_s, u"watchlist only"_s)});
    lib->setCatalog({titled(u"x"_s, u"catalogue"_s)});
    lib->setLocalMedia({titled(u"x"_s, u"local"_s)});
    // On-demand items are filed in a map by id, so the key has to match the item's own id.
    lib->vod().store().setVodStreamCache({{u"v"_s, titled(u"v"_s, u"on demand"_s)}});

    // The expected title dl is the item's id, since that item was made without a title of its own.
    const struct {
        QString id;
        QString title;
    } cases[] = {{u"x"_s, u"catalogue"_s}, {u"h"_s, u"history only"_s}, {u"w"_s, u"watchlist only"_s},
                 {u"v"_s, u"on demand"_s}, {u"dl"_s, u"dl"_s},          {u"none"_s, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const std::optional<MediaItem> got = cache().itemById(c.id);
        EXPECT_EQ(got ? got->title() : QString(), c.title);
    }
    // Five lists were set before the first lookup and six lookups followed, one of them a miss.
    // The index is thus built when first asked for, and neither setting a list nor missing an id
    // builds it again.
    EXPECT_EQ(cache().itemIndexBuilds(), 1); // one build for all the lookups

    // A list replaced is a new identity: the index follows it.
    lib->setCatalog({});
    // With the catalogue emptied, x comes from the local media; with that emptied too, from the
    // history, although the watchlist still holds it. Each replaced list costs one build at the
    // next lookup: 1 + 1 + 1 = 3.
    EXPECT_EQ(cache().itemById(u"x"_s)->title(), u"local"_s);
    lib->setLocalMedia({});
    EXPECT_EQ(cache().itemById(u"x"_s)->title(), u"history"_s);
    EXPECT_EQ(cache().itemIndexBuilds(), 3);
}

TEST_F(DetailsCacheTest, ACatalogueMergeWritesOnlyItsOwnKeys) {
    // The cases are told apart by the record's id and item id, not by the key alone: under a and b
    // stand records with other ids, under c a record whose id is the key itself.
    const DetailsSnapshot existing = std::make_shared<const DetailsMap>(DetailsMap{
        {u"tmdb-movie-1"_s, record(u"tmdb-movie-1"_s)},
        {u"a"_s, record(u"tmdb-movie-1"_s, {.mediaItemId = u"a"_s})}, // a provider's record for a
        {u"b"_s, record(u"b-rec"_s, {.mediaItemId = u"other"_s})},    // another item's record
        {u"c"_s, record(u"c"_s, {.plot = u"old"_s})},
    });
    // With nothing to merge the same map object comes back, not an equal copy, so a caller can see
    // by the pointer that nothing changed.
    EXPECT_EQ(DetailsCache::mergeCatalogDetails(existing, {}).get(), existing.get());

    // Of the four entries only c gets in. Those for a and b meet records that are kept, and the
    // one filed under a TMDB key is left out even though the old map has no such key.
    const DetailsMap incoming{
        {u"a"_s, record(u"a"_s, {.plot = u"catalogue"_s})},
        {u"b"_s, record(u"b"_s, {.mediaItemId = u"b"_s})},
        {u"c"_s, record(u"c-details"_s, {.mediaItemId = u"c-item"_s, .plot = u"new"_s})},
        {u"tmdb-movie-9"_s, record(u"tmdb-movie-9"_s)},
    };
    const DetailsSnapshot merged = DetailsCache::mergeCatalogDetails(existing, incoming);
    EXPECT_EQ(merged->value(u"a"_s).id(), u"tmdb-movie-1"_s);
    EXPECT_EQ(merged->value(u"b"_s).id(), u"b-rec"_s);
    EXPECT_EQ(merged->value(u"c"_s).plot(), u"new"_s);
    // The record that came in under c is also filed under its own id and its item's id, so all
    // three keys give the new plot.
    EXPECT_EQ(merged->value(u"c-details"_s).plot(), u"new"_s);
    EXPECT_EQ(merged->value(u"c-item"_s).plot(), u"new"_s);
    EXPECT_FALSE(merged->contains(u"tmdb-movie-9"_s));
    EXPECT_EQ(existing->size(), 4); // the old map is untouched
}

// A large catalogue's merge is built on a worker: the result is the merge on the loop, and a
// write that lands while the worker builds it is kept, the merge being made again over it.
TEST_F(DetailsCacheTest, TheOffLoopCatalogueMergeKeepsAWriteMadeMeanwhile) {
    // The TMDB record is stored without a plot, so that the plot the merge brings for the same key
    // would show if it were written.
    cache().setDetailsCache(DetailsMap{
        {u"tmdb-movie-1"_s, record(u"tmdb-movie-1"_s)},
        {u"c"_s, record(u"c"_s, {.plot = u"old"_s})},
    });
    const DetailsMap incoming{
        {u"c"_s, record(u"c"_s, {.plot = u"new"_s})},
        {u"d"_s, record(u"d-details"_s, {.mediaItemId = u"d"_s})},
        {u"tmdb-movie-1"_s, record(u"tmdb-movie-1"_s, {.plot = u"catalogue"_s})},
    };
    // Worked out before the other write, from the map the worker starts with, so it does not
    // contain the record "meanwhile".
    const DetailsSnapshot expected = DetailsCache::mergeCatalogDetails(cache().snapshot(), incoming);

    // The merge waits on its worker; the loop writes before it resumes.
    QCoro::Task<> merge = cache().mergeCatalogDetailsOffLoop(incoming);
    runTask(cache().cacheDetails(record(u"meanwhile"_s), false));
    runTask(std::move(merge));
    const DetailsMap& now = cache().detailsCache();
    EXPECT_TRUE(now.contains(u"meanwhile"_s));
    // The one extra entry is "meanwhile"; a merge made over the old map and installed as it was
    // would lack it.
    EXPECT_EQ(now.size(), expected->size() + 1);
    for (auto it = expected->cbegin(); it != expected->cend(); ++it)
        EXPECT_EQ(now.value(it.key()).plot(), it.value().plot()) << it.key().toStdString();
    EXPECT_EQ(now.value(u"c"_s).plot(), u"new"_s);
    // The stored record still has no plot: the incoming "catalogue" plot for the TMDB key was not
    // taken.
    EXPECT_EQ(now.value(u"tmdb-movie-1"_s).plot(), std::nullopt);
    EXPECT_TRUE(now.contains(u"d-details"_s));

    // Nothing incoming leaves the map itself.
    const DetailsSnapshot before = cache().snapshot();
    runTask(cache().mergeCatalogDetailsOffLoop({}));
    // Compared by address. The snapshot in before keeps the old map alive, so a new map could not
    // be given the same address by chance.
    EXPECT_EQ(cache().snapshot().get(), before.get());
}

TEST_F(DetailsCacheTest, TheSavedCacheKeepsTheNewestRecords) {
    const DateTime base = DateTime::utc(2026, 1, 1);
    DetailsMap map;
    map.insert(u"undated"_s, record(u"undated"_s));
    for (int i = 0; i < 4; ++i)
        map.insert(u"r"_s + QString::number(i),
                   record(u"r"_s + QString::number(i), {.updatedAt = base.addSeconds(i)}));
    // The four dated records are one second apart, from r0 to r3, so a limit of 2 leaves r2 and
    // r3. A limit of 5 takes all five records, and at 4 the undated one is the first to go.
    EXPECT_EQ(sortedKeys(DetailsCache::newestRecords(map, 2)), (QStringList{u"r2"_s, u"r3"_s}));
    EXPECT_EQ(DetailsCache::newestRecords(map, 5).size(), 5);
    EXPECT_EQ(DetailsCache::newestRecords(map, 4).contains(u"undated"_s), false);

    // The flush writes at most the limit.
    DetailsMap big;
    // Three records more than the limit, each with a time of its own, so the trim has something to
    // drop and no ties to settle.
    for (int i = 0; i < DetailsCache::kSavedRecords + 3; ++i)
        big.insert(u"k"_s + QString::number(i),
                   record(u"k"_s + QString::number(i), {.updatedAt = base.addSeconds(i)}));
    // The empty stored section goes in first, so that the records set next are all the flush has
    // to write.
    cache().installStored({});
    cache().setDetailsCache(std::move(big));
    // The map was set directly and not through cacheDetails, so the test asks for the save itself.
    lib->schedulePersist(PersistTarget::detailsCache);
    runTask(lib->flushPendingWrites());
    // Asserted because the next line reads the first write.
    ASSERT_EQ(persistence->writes.size(), 1u);
    EXPECT_EQ(persistence->writes[0].size, DetailsCache::kSavedRecords);
    EXPECT_EQ(cache().detailsCache().size(), DetailsCache::kSavedRecords + 3); // memory keeps them all
}

// Among records of the same time the earlier keys stay; undated records go first.
TEST_F(DetailsCacheTest, TheTrimKeepsTheEarlierKeysOfEqualTimes) {
    const DateTime base = DateTime::utc(2026, 1, 1);
    // From first kept to last dropped the order is b, the newest, then a, c and e with equal times
    // in key order, then the undated d and f. A limit of 4 therefore keeps a, b, c and e, and 5
    // adds d before f.
    DetailsMap map;
    map.insert(u"a"_s, record(u"a"_s, {.updatedAt = base}));
    map.insert(u"b"_s, record(u"b"_s, {.updatedAt = base.addSeconds(5)}));
    map.insert(u"c"_s, record(u"c"_s, {.updatedAt = base}));
    map.insert(u"d"_s, record(u"d"_s));
    map.insert(u"e"_s, record(u"e"_s, {.updatedAt = base}));
    map.insert(u"f"_s, record(u"f"_s));
    const struct {
        qsizetype limit;
        QStringList kept;
    } cases[] = {
        {0, {}},
        {1, {u"b"_s}},
        {2, {u"a"_s, u"b"_s}},
        {3, {u"a"_s, u"b"_s, u"c"_s}},
        {4, {u"a"_s, u"b"_s, u"c"_s, u"e"_s}},
        {5, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}},
        {6, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const DetailsMap kept = DetailsCache::newestRecords(map, c.limit);
        // The keys are compared as the map gives them, without sorting, so the lists above are in
        // key order and not in the order of keeping.
        EXPECT_EQ(kept.keys(), c.kept);
        // A trim could keep the right keys and still pair them with the wrong records; each id
        // must match its key.
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            EXPECT_EQ(it.value().id(), it.key());
    }
}

// No flush is asked for: the write has to be made by dispose before its task ends.
TEST_F(DetailsCacheTest, DisposeAwaitsTheDetailsWrite) {
    cache().installStored({});
    runTask(cache().cacheDetails(record(u"a"_s)));
    runTask(lib->dispose());
    // The library is gone before the writes are read; the recorder belongs to the environment and
    // outlives it.
    lib.reset();
    ASSERT_EQ(persistence->writes.size(), 1u);
    EXPECT_EQ(persistence->writes[0].target, PersistTarget::detailsCache);
}

// Damaged stored details are copied aside before anything is written over them, and stored
// records survive a write that comes before the start-up's read.
class DetailsCacheStoredTest : public DetailsCacheTest {
protected:
    // Calls the environment's SetUp and skips the one of DetailsCacheTest, which would make a
    // library while the recorder is still in place. The recorder has to be dropped before
    // makeLibrary for the writes to reach the real store.
    void SetUp() override {
        LibraryTestEnv::SetUp();
        persistence.reset(); // the profile's own store
        lib = makeLibrary(u"default"_s);
    }
};

// Both cases write a new record before the stored text was read. Damaged text is copied aside and
// the store then holds the new record alone; readable text needs no copy, and its old record is
// stored beside the new one.
TEST_F(DetailsCacheStoredTest, AWriteBeforeTheReadKeepsDamageAsideAndStoredRecords) {
    const struct {
        const char* name;
        QString stored;
        bool damaged;
        QStringList keys;
    } cases[] = {
        {"damaged", u"{not json"_s, true, {u"new"_s}},
        {"readable", uR"({"old":{"id":"old","title":"Old"}})"_s, false, {u"new"_s, u"old"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The library in use is disposed before the stored text is changed, so no late write of
        // its own can land on the new text.
        runTask(lib->dispose());
        // The keys are matched by prefix, so this also removes the damaged copy the case before
        // left, which would otherwise be counted below.
        for (const QString& key : prefs->keys(u"media_details_cache"_s))
            runTask(prefs->remove(key));
        runTask(prefs->setString(u"media_details_cache"_s, c.stored));
        // Made after the text is in place, so the library starts with stored details it has not
        // read.
        lib = makeLibrary(u"default"_s);

        runTask(cache().cacheDetails(record(u"new"_s)));
        runTask(lib->flushPendingWrites());

        const QStringList copies = prefs->keys(u"media_details_cache.damaged-"_s);
        EXPECT_EQ(copies.size(), c.damaged ? 1 : 0);
        // The copy must be the stored text unchanged, even though it cannot be parsed.
        if (!copies.isEmpty()) EXPECT_EQ(prefs->getString(copies[0]), c.stored);
        // Read back through the store, so what is checked is the saved section and not the map in
        // memory.
        EXPECT_EQ(sortedKeys(runTask(lib->store().loadDetailsCache())), c.keys);
    }
}

} // namespace
} // namespace zelv::test

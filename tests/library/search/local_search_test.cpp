// The local search over a library of its own: the chain of a burst (the first stops at its next
// check, the second returns without work, the newest answers), a blank query, a one-character
// query, "__local__", the full-text database with a busy catalogue writer, the 450 ms budget and
// its 2 s cooldown on the injected clock, literal "%" and "_", the enrichment seeds, and the
// order of the sliced worker scan.

#include "foundation/async/promise.h"
#include "ingest/plans/vod_search_index.h"
#include "ingest/sync_worker/sync_scheduler.h"
#include "library/core/library_test_env.h"
#include "library/search/library_search.h"
#include "library/search/local_search.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "storage/vod/vod_catalog_db.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;
using T = IptvSourceType;

// The cases fill a small library, run queries through its local search and judge each by the ids
// returned and by the report sent at its end. The fixture collects those reports, so a case can
// tell which path answered, such as the memory scan or the full-text database, as well as what was
// found. Items come either from memory through hold() or from the catalogue database through
// useDatabase(). The time-out case moves the injected clock by hand. The last test needs no
// library and scans a flat list directly.
MediaItem titled(const QString& id, const QString& title, const QString& sourceId, MediaItem::Data extra = {},
                 MediaOrigin origin = MediaOrigin::iptvXtream) {
    MediaItem::Data d = itemOf(id, origin, sourceId, {}, std::move(extra)).data();
    // Set after itemOf(), so a title passed inside extra is overwritten.
    d.title = title;
    return MediaItem(std::move(d));
}

// Sorting keeps ranking and hash order out of the comparison. The order is that of text, so "10"
// comes before "7", and expected lists must be written the same way.
QStringList sortedIds(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.id());
    out.sort();
    return out;
}

// A job that ends when the test completes release, which keeps the scheduler occupied for as long
// as needed. The promise is taken by value because a coroutine keeps its parameters in its frame,
// where they outlive the suspension.
QCoro::Task<SyncJobResult> holdUntil(Promise<> release) {
    co_await release;
    co_return SyncJobResult{};
}

class LocalSearchTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources({sourceOf(u"a"_s, T::custom), sourceOf(u"b"_s, T::custom)});
        lib->sources().markSourceListLoaded();
        lib->markHomeRevealSettled(u"test"_s);
        QObject::connect(&search(), &LocalSearch::localSearchFinished,
                         [this](const LocalSearchReport& r) { reports.append(r); });
    }
    // dispose() runs to its end before the library is freed. The reset can't be left to the
    // destructor: reports is declared after lib and would go first, while the connected lambda
    // still appends to it.
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    LocalSearch& search() { return lib->search().local(); }
    // Keyed by id, so of two items with the same id the later one stays.
    void hold(const QList<MediaItem>& items) {
        QHash<QString, MediaItem> cache;
        for (const MediaItem& m : items)
            cache.insert(m.id(), m);
        lib->vod().setVodStreamCache(cache);
    }
    QStringList modes() const {
        QStringList out;
        for (const LocalSearchReport& r : reports)
            out.append(r.mode);
        return out;
    }
    // Films in the catalogue database, which the library then reads from.
    void useDatabase(const QList<MediaItem>& rows) {
        // The rows are stored under source "a" before the database is switched on. Reports are
        // cleared last, so a case sees those of its own searches.
        runTask(lib->vodDb().replaceSourceVod(rows, u"a"_s));
        runTask(lib->vod().enableVodDb(u"test"_s));
        reports.clear();
    }

    std::unique_ptr<LibraryProvider> lib;
    QList<LocalSearchReport> reports;
};

const MediaItem kMatrix = titled(u"m1"_s, u"The Matrix"_s, u"a"_s, {.kind = MediaKind::vod});
const MediaItem kMatrixB = titled(u"m2"_s, u"The Matrix [FR]"_s, u"b"_s, {.kind = MediaKind::vod});
// Matches "ma" but neither "mat" nor "matrix", so this id in the final result would betray an
// answer to the first query.
const MediaItem kMadMax = titled(u"m3"_s, u"Mad Max"_s, u"a"_s, {.kind = MediaKind::vod});

TEST_F(LocalSearchTest, ABurstCostsOneSearchAndABlankSupersedesNothing) {
    hold({kMatrix, kMatrixB, kMadMax});
    // The first waits on its live lookup while the others queue behind it.
    QCoro::Task<QList<MediaItem>> first = search().searchLocalLibrary(u"ma"_s, 60, {.collapse = false});
    QCoro::Task<QList<MediaItem>> second = search().searchLocalLibrary(u"mat"_s, 60, {.collapse = false});
    QCoro::Task<QList<MediaItem>> blank = search().searchLocalLibrary(u"   "_s, 60);
    QCoro::Task<QList<MediaItem>> third = search().searchLocalLibrary(u" matrix "_s, 60, {.collapse = false});
    EXPECT_TRUE(runTask(std::move(blank)).isEmpty());
    // The three queries with text took the generations 1, 2 and 3. Had the blank one taken a
    // number too, this would be 4.
    EXPECT_EQ(search().localSearchGeneration(), 3);
    EXPECT_TRUE(runTask(std::move(first)).isEmpty());
    EXPECT_TRUE(runTask(std::move(second)).isEmpty());
    EXPECT_EQ(sortedIds(runTask(std::move(third))), (QStringList{u"m1"_s, u"m2"_s}));
    // The second never ran its body; the first stopped at its next check.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].generation, 1);
    EXPECT_EQ(reports[0].mode, u"superseded"_s);
    EXPECT_EQ(reports[1].generation, 3);
    EXPECT_EQ(reports[1].mode, u"slice"_s);
    EXPECT_FALSE(search().localSearchRunning());
}

TEST_F(LocalSearchTest, SourceKeysAndOneCharacter) {
    const MediaItem file =
        titled(u"f1"_s, u"Matrix home video"_s, {}, {.kind = MediaKind::local}, MediaOrigin::localFile);
    // This item comes from the local media and the other two from the film cache, so a search
    // without a source key has to join both.
    lib->setLocalMedia({file});
    hold({kMatrix, kMatrixB});
    // All three titles contain "matrix" and therefore "x" as well, which is why the first and the
    // last row expect the same ids. The local source key leaves just the user's own file, and "b"
    // just that source's copy.
    const struct {
        const char* name;
        QString query;
        std::optional<QString> sourceKey;
        QStringList ids;
        QString mode;
    } cases[] = {
        {"everything", u"matrix"_s, std::nullopt, {u"f1"_s, u"m1"_s, u"m2"_s}, u"slice"_s},
        {"the user's own items", u"matrix"_s, SourcesTheme::kLocalSourceId, {u"f1"_s}, u"slice"_s},
        {"one source", u"matrix"_s, u"b"_s, {u"m2"_s}, u"slice"_s},
        {"one character scans memory", u"x"_s, std::nullopt, {u"f1"_s, u"m1"_s, u"m2"_s}, u"slice"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the comparison of modes also proves that one search sends
        // exactly one report.
        reports.clear();
        EXPECT_EQ(sortedIds(runTask(search().searchLocalLibrary(
                      c.query, 60, {.collapse = false, .sourceKey = c.sourceKey}))),
                  c.ids);
        EXPECT_EQ(modes(), QStringList{c.mode});
    }
}

TEST_F(LocalSearchTest, TheDatabaseWithABusyWriterAShortQueryAndLiteralWildcards) {
    // The last two titles differ only where one has an underscore. Taken as an SQL wildcard, "_"
    // stands for any one character, and "net_flix" would find both d2 and d3.
    useDatabase({titled(u"d1"_s, u"100% Wolf"_s, u"a"_s, {.kind = MediaKind::vod}),
                 titled(u"d2"_s, u"Net_Flix Special"_s, u"a"_s, {.kind = MediaKind::vod}),
                 titled(u"d3"_s, u"Netaflix Special"_s, u"a"_s, {.kind = MediaKind::vod})});
    EXPECT_EQ(sortedIds(runTask(search().searchLocalLibrary(u"net_flix"_s, 60))), QStringList{u"d2"_s});
    EXPECT_TRUE(runTask(search().searchLocalLibrary(u"%"_s, 60)).isEmpty());
    EXPECT_TRUE(runTask(search().searchLocalLibrary(u"w"_s, 60)).isEmpty());
    // mid(1) drops the report of the first query. One character is skipped when the database is in
    // use, whereas the memory scan of the case before answers it.
    EXPECT_EQ(modes().mid(1), (QStringList{u"skip-short"_s, u"skip-short"_s}));

    Promise<> release;
    // The job stays unfinished until release is completed, so the searches below meet a writer at
    // work.
    QCoro::Task<SyncJobResult> job =
        SyncScheduler::instance().enqueue([release] { return holdUntil(release); }, u"xtreamVod:a"_s);
    reports.clear();
    // The title is in the database, as the same query after the job shows, so the empty result
    // comes from the busy writer and not from a miss.
    EXPECT_TRUE(runTask(search().searchLocalLibrary(u"wolf"_s, 60)).isEmpty());
    EXPECT_EQ(modes(), QStringList{u"writer-busy"_s});
    // Must come before the job is run to its end, since the job waits for this promise.
    release.complete();
    runTask(std::move(job));
    EXPECT_EQ(sortedIds(runTask(search().searchLocalLibrary(u"wolf"_s, 60))), QStringList{u"d1"_s});
}

TEST_F(LocalSearchTest, AFullTextTimeOutCoolsDownForTwoSeconds) {
    useDatabase({titled(u"d1"_s, u"Heat"_s, u"a"_s, {.kind = MediaKind::vod})});
    // "__local__" asks no live lookup, so the search waits on the database at once.
    const LocalSearchOptions own{.sourceKey = SourcesTheme::kLocalSourceId};
    const LocalSearchOptions all{};
    QCoro::Task<QList<MediaItem>> slow = search().searchLocalLibrary(u"heat"_s, 60, own);
    // Uses up the whole budget while the search waits for the database, so the time-out fires
    // before an answer is taken.
    timers.advance(LocalSearch::kFtsBudget);
    EXPECT_TRUE(runTask(std::move(slow)).isEmpty());
    ASSERT_TRUE(search().ftsCooldownUntilMicros());
    // The cooldown counts from the time-out: 1500 ms later it still holds, and the 600 ms below
    // bring the total to 2100 ms, just past the two seconds.
    timers.advance(milliseconds(1500));
    EXPECT_TRUE(runTask(search().searchLocalLibrary(u"heat"_s, 60, all)).isEmpty());
    timers.advance(milliseconds(600));
    EXPECT_EQ(sortedIds(runTask(search().searchLocalLibrary(u"heat"_s, 60, all))), QStringList{u"d1"_s});
    EXPECT_EQ(modes(), (QStringList{u"fts-timeout"_s, u"fts-cooldown"_s, u"fts5"_s}));
    EXPECT_FALSE(search().ftsCooldownUntilMicros());
}

TEST_F(LocalSearchTest, EnrichmentSeedsAreXtreamFilmsWithoutTmdbOnePerYearAndWord) {
    // Kind and stream id are set over whatever the caller passes, so a row states only what makes
    // it special. The stream id equals the item id.
    auto xfilm = [](const QString& id, const QString& title, MediaItem::Data d = {}) {
        d.kind = MediaKind::vod;
        d.streamId = id;
        return titled(id, title, u"a"_s, std::move(d));
    };
    const QList<MediaItem> hits = {
        xfilm(u"1"_s, u"Gladiator (2000)"_s),
        xfilm(u"2"_s, u"Gladiator 4K (2000)"_s),                               // same year and word
        xfilm(u"3"_s, u"Gladiator"_s, {.tmdbId = 98}),                         // has an id
        xfilm(u"4"_s, u"Gladiator"_s),                                         // no year
        xfilm(u"5"_s, u"Episode"_s, {.seasonNumber = 1}),                      // an episode
        titled(u"6"_s, u"Memento (2000)"_s, u"a"_s, {.kind = MediaKind::vod}), // no stream id
        xfilm(u"7"_s, u"Memento"_s, {.year = 2000}),
        xfilm(u"8"_s, u"Inception (2010)"_s),
        xfilm(u"9"_s, u"Interstellar (2014)"_s),
        xfilm(u"10"_s, u"Prestige (2006)"_s),
    };
    // Item 1 takes the year 2000 with its word, which shuts out 2. Item 6 is dropped without
    // blocking 7, which has the same year and word and takes its year from the field, not the
    // title. Item 10 would qualify too, but the list is full at four.
    EXPECT_EQ(sortedIds(LocalSearch::searchTmdbEnrichmentSeeds(hits)),
              (QStringList{u"1"_s, u"7"_s, u"8"_s, u"9"_s}));
}

// The worker scan of a long haystack list runs in slices on several threads: the hits keep the
// list's order across the slice edges, and a last id without its text is ignored.
TEST(LocalSearchWorkerScan, SlicedHitsKeepTheListsOrder) {
    QList<std::pair<QString, QString>> many;
    QStringList expected;
    // Long enough for the parallel path, and odd, so it can't be cut into two or four equal
    // slices.
    const qsizetype n = VodSearchIndex::kParallelFrom * 2 + 3;
    for (qsizetype i = 0; i < n; ++i) {
        // Besides every seventh entry, the last one hits and so do the two on either side of the
        // quarter mark, where a cut into four would fall. A hit lost or swapped at such an edge
        // changes the result.
        const bool hit = i % 7 == 0 || i == n - 1 || i == n / 4 || i == n / 4 - 1;
        many.append({QString::number(i), hit ? u"the matrix"_s : u"the river"_s});
        if (hit) expected.append(QString::number(i));
    }
    const QStringList flat = VodSearchIndex::packFlat(many) + QStringList{u"tail"_s};
    EXPECT_EQ(VodSearchIndex::filterFlatIdsParallel(flat, {u"matrix"_s}), expected);
    // The plain scan serves as the reference for the sliced one.
    EXPECT_EQ(VodSearchIndex::filterFlatIdsParallel(flat, {u"matrix"_s}),
              VodSearchIndex::filterFlatIds(flat, {u"matrix"_s}));
    EXPECT_EQ(runTask(vodSearchFilterInIsolate(flat, {u"matrix"_s})), expected);
    // No words means no hits, not every entry.
    EXPECT_TRUE(runTask(vodSearchFilterInIsolate(flat, {})).isEmpty());
}

} // namespace
} // namespace zelv::test

// The on-demand families over the library: the variant index (at once for small libraries, in
// slices on a worker above 2,500 titles, deferred while the window is away and resumed after the
// time away says), the merge of a plan, the joining of name keys to identities, the variants of
// a title, the one to show and the collapse to one tile per family, the chosen edition, the
// search family overlay with its cap, the family hydrate from the catalogue database, and the
// search haystacks.

#include "ingest/plans/vod_ingest_plan.h"
#include "ingest/plans/vod_variant_index.h"
#include "library/core/library_test_env.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/library_store.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;
using T = IptvSourceType;

MediaItem filmOf(const QString& id, const QString& title, const QString& sourceId,
                 MediaItem::Data extra = {}) {
    // The kind is forced here, so an extra that carries only an episode number or a tmdb id still
    // makes a film.
    extra.kind = MediaKind::vod;
    MediaItem item = itemOf(id, MediaOrigin::iptvXtream, sourceId, {}, std::move(extra));
    MediaItem::Data d = item.data();
    // The title is set on a copy of the finished item's data, so it stands whatever itemOf put
    // there.
    d.title = title;
    return MediaItem(std::move(d));
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.id());
    return out;
}

// For families whose member order is not part of what a test expects; where the order matters the
// tests compare idsOf instead.
QStringList sortedIds(const QList<MediaItem>& items) {
    QStringList out = idsOf(items);
    out.sort();
    return out;
}

// n films of distinct titles, each its own family.
QHash<QString, MediaItem> filmsOf(int n, const QString& sourceId = u"a"_s) {
    QHash<QString, MediaItem> out;
    for (int i = 0; i < n; ++i) {
        const QString id = u"f"_s + QString::number(i);
        // The hash key equals the item's id, as the cache expects of its normal entries. The
        // running number in the title keeps the films apart although they share the year, so n
        // films must give n families.
        out.insert(id, filmOf(id, u"Title number "_s + QString::number(i) + u" (2001)"_s, sourceId));
    }
    return out;
}

// Every test gets a library with two enabled sources, a and b, and a disabled one, off, whose
// titles must not show up among the variants. The scheduler and the timers come from the base
// fixture, so the tests decide when time passes and can see each yield of a build.
class VodFamiliesTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources(
            {sourceOf(u"a"_s, T::custom), sourceOf(u"b"_s, T::custom),
             sourceOf(u"off"_s, T::custom, u"Off"_s, IptvSource::Fields{.enabled = false})});
        // Until the home screen has settled a large catalogue builds no index for a tile, so the
        // fixture settles it up front; the one test of that rule makes its own library without
        // this call.
        lib->markHomeRevealSettled(u"test"_s);
    }
    void TearDown() override {
        // The library is disposed to its end while the loop still runs, then destroyed, and only
        // then does the base take down what the library was built with.
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    VodFamilies& families() { return lib->vod().families(); }

    // Turns the loop until the condition holds; the deadline only ends a run that went wrong.
    static bool spinUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The condition is asked once more after the loop, so running out of the 60 seconds
        // returns false and fails the caller's assertion instead of passing unnoticed.
        return done();
    }

    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(VodFamiliesTest, SmallLibrariesAreIndexedAtOnceLargerOnesInSlicesOnAWorker) {
    // Titles in memory plus catalogue items: up to 2,500 at once, above that in slices.
    struct Case {
        int cached;
        int catalog;
        bool atOnce;
    };
    // The limit applies to the sum of both lists: 2000 + 500 is still built at once, 2000 + 501 is
    // not, although neither list alone is over 2,500.
    for (const Case c :
         {Case{2500, 0, true}, Case{2000, 500, true}, Case{2501, 0, false}, Case{2000, 501, false}}) {
        SCOPED_TRACE(testing::Message() << c.cached << "+" << c.catalog);
        // Each case has its own library, so that no index or revision of the case before can
        // answer for it.
        auto l = makeLibrary(u"p2"_s);
        l->markHomeRevealSettled(u"test"_s);
        l->vod().setVodStreamCache(filmsOf(c.cached));
        QList<MediaItem> catalog;
        for (int i = 0; i < c.catalog; ++i)
            catalog.append(
                filmOf(u"c"_s + QString::number(i), u"Catalogue title "_s + QString::number(i), u"a"_s));
        l->setCatalog(catalog);
        VodFamilies& f = l->vod().families();
        // Yields recorded while the library was being set up are dropped, so the count checked
        // below belongs to the build alone.
        scheduler.clear();
        f.ensureVodVariantIndex();
        // Both checks come before the loop turns. A small library must therefore be indexed when
        // the call returns, and a large one must only have started.
        EXPECT_EQ(f.vodVariantIndexCurrent(), c.atOnce);
        EXPECT_EQ(f.vodVariantIndexBuilding(), !c.atOnce);
        if (!c.atOnce) {
            ASSERT_TRUE(spinUntil([&] { return !f.vodVariantIndexBuilding(); }));
            EXPECT_TRUE(f.vodVariantIndexCurrent());
            EXPECT_GT(scheduler.count(YieldKind::Pump), 0) << "the phases give the loop back";
        }
        ASSERT_NE(f.variantMaps(), nullptr);
        // No two titles here share a name, so each item is a family of its own and the number of
        // families equals the number of items, for example 2501 for the third case.
        EXPECT_EQ(f.variantMaps()->families.size(), c.cached + c.catalog);
        EXPECT_EQ(f.vodPool().size(), c.cached + c.catalog);
        runTask(l->dispose());
    }

    // Nothing to index: no build starts, even forced.
    families().scheduleVodVariantIndexBuild(true);
    // The fixture's own library is used here, which holds neither cached films nor a catalogue.
    EXPECT_FALSE(families().vodVariantIndexBuilding());
    EXPECT_FALSE(families().hasVodVariantIndex());

    // Before the home screen settled, a catalogue of 2,500 items builds nothing for a tile;
    // one of 2,499 does.
    for (const int size : {2500, 2499}) {
        SCOPED_TRACE(size);
        // This library is deliberately not marked as settled, unlike the ones above, because the
        // limit under test only applies before that.
        auto l = makeLibrary(u"p3"_s);
        QList<MediaItem> catalog;
        // The two editions added below bring the catalogue to exactly the size under test: 2498
        // fillers and 2 editions make 2500.
        for (int i = 0; i < size - 2; ++i)
            catalog.append(
                filmOf(u"c"_s + QString::number(i), u"Catalogue title "_s + QString::number(i), u"a"_s));
        const MediaItem plain = filmOf(u"e1"_s, u"Le Film (2019)"_s, u"a"_s);
        catalog += {plain, filmOf(u"e2"_s, u"Le Film (2019) 4K"_s, u"a"_s)};
        l->setCatalog(catalog);
        VodFamilies& f = l->vod().families();
        // Asking for the variants is what sets off the build. With 2499 items both editions are
        // found; with 2500 no index exists, so the title can only answer with itself.
        EXPECT_EQ(f.vodVariantsFor(plain).size(), size < 2500 ? 2 : 1);
        EXPECT_EQ(f.hasVodVariantIndex() || f.vodVariantIndexBuilding(), size < 2500);
        ASSERT_TRUE(spinUntil([&] { return !f.vodVariantIndexBuilding(); }));
        runTask(l->dispose());
    }
}

// The worker's pool: one item per id, a later list's item in the earlier one's place (and
// clustered by what it says), episodes and live channels left out.
TEST_F(VodFamiliesTest, TheWorkersPoolKeepsTheLastItemOfAnIdAtItsFirstPlace) {
    QHash<QString, MediaItem> cache;
    cache.insert(u"f1"_s, filmOf(u"f1"_s, u"Alpha (2001)"_s, u"a"_s));
    const QList<MediaItem> catalog = {
        filmOf(u"c1"_s, u"Beta (2002)"_s, u"a"_s),
        filmOf(u"f1"_s, u"Beta (2002) 4K"_s, u"b"_s),
        filmOf(u"ep"_s, u"Beta S01E01"_s, u"a"_s, MediaItem::Data{.seasonNumber = 1, .episodeNumber = 1}),
        itemOf(u"live"_s, MediaOrigin::iptvXtream, u"a"_s, {}, MediaItem::Data{.kind = MediaKind::live}),
    };
    const QList<MediaItem> categoryItems = {filmOf(u"c1"_s, u"Gamma (2003)"_s, u"a"_s),
                                            filmOf(u"c2"_s, u"Gamma (2003) [FR]"_s, u"a"_s)};
    // Traced through: f1 takes place 0 from the cache and c1 place 1 from the catalogue. The
    // catalogue's f1 then replaces Alpha at place 0, and the category's c1 replaces Beta at place
    // 1, before c2 is added at place 2.
    const VodFamilies::IndexBuild built = VodFamilies::computeIndex(cache, catalog, categoryItems);
    EXPECT_EQ(idsOf(built.pool), (QStringList{u"f1"_s, u"c1"_s, u"c2"_s}));
    EXPECT_EQ(built.pool.at(0).title(), u"Beta (2002) 4K"_s);
    EXPECT_EQ(built.pool.at(1).title(), u"Gamma (2003)"_s);
    ASSERT_TRUE(built.maps);
    QHash<QString, QStringList> families;
    for (auto it = built.maps->families.cbegin(); it != built.maps->families.cend(); ++it) {
        QStringList ids = *it;
        ids.sort();
        families.insert(it.key(), ids);
    }
    // Alpha has no family left, because the only item that said so was replaced. Beta keeps just
    // f1, since c1 is clustered as Gamma by its later title.
    EXPECT_EQ(families.size(), 2);
    EXPECT_EQ(families.value(u"name:beta|2002"_s), QStringList{u"f1"_s});
    EXPECT_EQ(families.value(u"name:gamma|2003"_s), (QStringList{u"c1"_s, u"c2"_s}));
    // None of these films carries an identity, so the name key stands for itself as the family's
    // key.
    EXPECT_EQ(built.maps->canonical.value(u"name:gamma|2003"_s), u"name:gamma|2003"_s);
}

// The worker keys each item as it packs it, and reads the cache without a table of ids while its
// keys are its items' ids: its maps are still those of its pool's rows clustered at once, and its
// pool holds each id once, also when a cache key is not its item's id or a later list repeats one.
TEST_F(VodFamiliesTest, TheWorkersIndexIsThatOfItsPoolsRows) {
    // The table is static so that the lambda below can use it without a capture. The decorations
    // should not by themselves part films of the same name and year.
    static const char16_t* const kDecor[] = {u"", u" 4K", u" [FR]", u" {tmdb-77}"};
    const auto filmAt = [](int i, const QString& sourceId) {
        MediaItem::Data extra;
        // The divisors overlap on purpose, so that films are tied by name, by identity, by
        // original title or by several of these. Films 0 and 5, for example, share the id 100
        // while their titles differ.
        if (i % 5 == 0) extra.tmdbId = 100 + i / 10;
        if (i % 7 == 0) extra.originalTitle = u"Original "_s + QString::number(i / 14);
        if (i % 4 == 0) extra.year = 1990 + i / 12;
        // Three films in a row share a number: 3, 4 and 5 are all "Film 1" of 1990. Every fourth
        // film has its year only in the year field, the others only in the title, so both ways of
        // giving a year have to meet in one family.
        const QString title = u"Film "_s + QString::number(i / 3) + QString::fromUtf16(kDecor[i % 4]) +
                              (i % 4 == 0 ? QString() : u" ("_s + QString::number(1990 + i / 12) + u")"_s);
        return filmOf(u"f"_s + QString::number(i), title, sourceId, std::move(extra));
    };
    QHash<QString, MediaItem> cache;
    for (int i = 0; i < 60; ++i)
        cache.insert(u"f"_s + QString::number(i), filmAt(i, u"a"_s));
    QHash<QString, MediaItem> strayKey = cache;
    // Film f3 is now in the cache twice, under its own id and under "stray". The pool must still
    // hold it once, which is why the expected size stays 60.
    strayKey.insert(u"stray"_s, filmAt(3, u"b"_s));
    QList<MediaItem> catalog;
    for (int i = 50; i < 70; ++i)
        catalog.append(filmAt(i, u"b"_s));
    // Films 50 to 59 of the catalogue and film 5 repeat ids of the cache, while 60 to 69 and 80
    // are new: 60 + 10 + 1 gives the 71 expected below.
    const QList<MediaItem> categories = {filmAt(5, u"b"_s), filmAt(80, u"a"_s)};
    struct Case {
        const char* name;
        QHash<QString, MediaItem> cache;
        QList<MediaItem> catalog;
        QList<MediaItem> categories;
        int poolSize;
    };
    const Case cases[] = {
        {"cache alone", cache, {}, {}, 60},
        {"a key that is not its item's id", strayKey, {}, {}, 60},
        {"a catalogue and category pages", cache, catalog, categories, 71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VodFamilies::IndexBuild built = VodFamilies::computeIndex(c.cache, c.catalog, c.categories);
        const QStringList ids = idsOf(built.pool);
        EXPECT_EQ(ids.size(), c.poolSize);
        EXPECT_EQ(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size()) << "an id twice in the pool";
        QList<VodVariantRow> rows;
        for (const MediaItem& m : built.pool)
            rows.append(VodVariantIndex::packRow(m));
        // The reference is clustered in one go from the worker's own pool, in that pool's order.
        // The comparison therefore tests the maps only; the pool is checked on its own just above.
        const VodVariantIndexData expected = VodVariantIndex::buildPacked(rows);
        ASSERT_TRUE(built.maps);
        QHash<QString, QStringList> families;
        for (const auto& [key, members] : expected.families)
            families.insert(key, members);
        QHash<QString, QString> canonical;
        for (const auto& [key, family] : expected.canonical)
            canonical.insert(key, family);
        // The member lists are compared in order too, so the worker has to add items to a family
        // in the same order as the plain clustering does.
        EXPECT_EQ(built.maps->families, families);
        EXPECT_EQ(built.maps->canonical, canonical);
        // These bounds guard the test data: with hardly any families, or with every film alone in
        // one, equal maps would say little about the clustering.
        EXPECT_GT(families.size(), 10);
        EXPECT_LT(families.size(), c.poolSize);
    }
}

TEST_F(VodFamiliesTest, ASlicedBuildWhoseStampMovesStoresNothingAndStartsAgain) {
    // 3000 films are over the limit for building at once, so the build has phases between which
    // the cache can change.
    lib->vod().setVodStreamCache(filmsOf(3000));
    VodFamilies& f = families();
    int touches = 0;
    scheduler.onYield = [&](const RecordingFrameScheduler::Yield&) {
        // A cache change between two phases of the first build.
        if (touches++ == 0) lib->vod().store().touchVodCache();
    };
    f.scheduleVodVariantIndexBuild();
    ASSERT_TRUE(f.vodVariantIndexBuilding());
    // Both conditions are needed: the first build ends without storing anything, so a moment
    // without a running build does not yet mean that the index is current.
    ASSERT_TRUE(spinUntil([&] { return f.vodVariantIndexCurrent() && !f.vodVariantIndexBuilding(); }));
    // The hook refers to the local counter and would outlive it, so it is removed here; the
    // rebuilds below and the teardown then yield without it.
    scheduler.onYield = {};
    EXPECT_GT(touches, 1) << "a second build ran";

    // Invalidated, the index answers from the stale maps until the rebuild is stored; a second
    // invalidation keeps the older stale maps.
    const VodFamilies::VariantMaps* built = f.variantMaps();
    f.invalidateVodVariantIndex();
    EXPECT_FALSE(f.hasVodVariantIndex());
    EXPECT_TRUE(f.vodVariantIndexBuilding());
    EXPECT_EQ(f.variantMaps(), built);
    EXPECT_EQ(idsOf(f.vodVariantsFor(lib->vod().vodStreamCache().value(u"f7"_s))), QStringList{u"f7"_s});
    f.invalidateVodVariantIndex();
    EXPECT_EQ(f.staleVariantMaps(), built);
    ASSERT_TRUE(spinUntil([&] { return f.vodVariantIndexCurrent() && !f.vodVariantIndexBuilding(); }));
    // Once the new index is stored the stale maps are dropped, so they cannot answer beside it.
    EXPECT_EQ(f.staleVariantMaps(), nullptr);
}

TEST_F(VodFamiliesTest, AwayTheBuildWaitsAndTheResumeDelayFollowsTheTimeAway) {
    struct Case {
        const char* name;
        // The way of leaving and coming back is a function of the library, so the same checks on
        // the log line, the timer and the build run for each case.
        std::function<void(LibraryProvider&)> away;
        const char* line;
        milliseconds delay;
    };
    const std::vector<Case> cases = {
        {"focus after 10 s",
         [this](LibraryProvider& l) {
             l.setDesktopShellActive(false);
             // Time away is measured on the test's timers, so no real waiting is involved. 10
             // seconds away lead to the 5 second delay, 25 seconds to the 20 second one.
             timers.advance(milliseconds(10000));
             l.setDesktopShellActive(true);
         },
         "variant index resume delayed 5s after focus (away=10s)", milliseconds(5000)},
        {"focus after 25 s",
         [this](LibraryProvider& l) {
             l.setDesktopShellActive(false);
             timers.advance(milliseconds(25000));
             l.setDesktopShellActive(true);
         },
         "variant index resume delayed 20s after focus (away=25s)", milliseconds(20000)},
        {"foreground with no blur time",
         [](LibraryProvider& l) {
             l.setVodIndexDeferred(true);
             l.setAppForeground(false);
             // Without the blur time no time away can be worked out. The resume then counts as one
             // after 20 seconds, which is also what the expected line reports.
             l.clearShellBlurredAt();
             l.setAppForeground(true);
         },
         "variant index resume delayed 20s after foreground (away=20s)", milliseconds(20000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = makeLibrary(u"p2"_s);
        l->markHomeRevealSettled(u"test"_s);
        // Over the limit again, so that the build started by the resume is still running when it
        // is checked.
        l->vod().setVodStreamCache(filmsOf(3000));
        VodFamilies& f = l->vod().families();
        LogCapture log;
        c.away(*l);
        // Coming back does not lift the deferral by itself; it only arms the resume, and the index
        // stays unbuilt until that fires.
        EXPECT_TRUE(l->vodIndexDeferred());
        EXPECT_FALSE(f.vodVariantIndexBuilding());
        EXPECT_TRUE(log.messages(u"vod").contains(QString::fromLatin1(c.line)))
            << log.messages(u"vod").join(u'\n').toStdString();
        ASSERT_TRUE(f.vodVariantIndexResumeArmed());
        // One millisecond short of the delay nothing may have started, and the last millisecond
        // starts the build. Together the two steps pin the delay exactly.
        timers.advance(c.delay - milliseconds(1));
        EXPECT_FALSE(f.vodVariantIndexBuilding());
        timers.advance(milliseconds(1));
        EXPECT_TRUE(f.vodVariantIndexBuilding()) << "the resume starts the build";
        EXPECT_FALSE(l->vodIndexDeferred());
        // The resume also forgets the blur time, so that a later return is not measured from this
        // one.
        EXPECT_FALSE(l->shellBlurredAtMicros());
        ASSERT_TRUE(spinUntil([&] { return !f.vodVariantIndexBuilding(); }));
        EXPECT_TRUE(f.vodVariantIndexCurrent());
        runTask(l->dispose());
    }

    // A blur while the build runs leaves it running; it ends current and no resume is armed.
    lib->vod().setVodStreamCache(filmsOf(3000));
    families().scheduleVodVariantIndexBuild();
    ASSERT_TRUE(families().vodVariantIndexBuilding());
    lib->setDesktopShellActive(false);
    EXPECT_TRUE(lib->vodIndexDeferred());
    ASSERT_TRUE(spinUntil([&] { return !families().vodVariantIndexBuilding(); }));
    EXPECT_TRUE(families().vodVariantIndexCurrent());
    // The blur had set the deferral although a build was running. The end of that build clears it,
    // as there is nothing left to resume.
    EXPECT_FALSE(lib->vodIndexDeferred());
    EXPECT_FALSE(families().vodVariantIndexResumeArmed());
}

TEST_F(VodFamiliesTest, APlanMergesIntoTheIndexWithoutARebuild) {
    // The two titles have no words in common, so only the plan's family can bring them together.
    lib->vod().setVodStreamCache({{u"x1"_s, filmOf(u"x1"_s, u"Alpha (2020)"_s, u"a"_s)},
                                  {u"x2"_s, filmOf(u"x2"_s, u"Other Words (2020)"_s, u"b"_s)}});
    VodFamilies& f = families();
    // An empty plan still makes the index current.
    runTask(lib->vod().onVodPlanApplied(std::make_shared<VodIngestPlan>(), u"a"_s));
    EXPECT_TRUE(f.vodVariantIndexCurrent());
    EXPECT_FALSE(f.vodVariantIndexBuilding());

    VodIngestPlan plan;
    plan.families.insert(u"tmdb:movie:7"_s, {u"x2"_s, u"x1"_s});
    // The film x1 has no identity of its own. Its name key leads to the plan's family through this
    // entry, which is what the canonical key below shows.
    plan.canonical.insert(u"name:alpha|2020"_s, u"tmdb:movie:7"_s);
    lib->vod().store().touchVodCache(); // the plan's apply moves the revision first
    runTask(lib->vod().onVodPlanApplied(std::make_shared<VodIngestPlan>(plan), u"a"_s));
    EXPECT_TRUE(f.vodVariantIndexCurrent());
    EXPECT_EQ(f.canonicalVodGroupKey(lib->vod().vodStreamCache().value(u"x1"_s)), u"tmdb:movie:7"_s);
    EXPECT_EQ(sortedIds(f.vodVariantsFor(lib->vod().vodStreamCache().value(u"x1"_s))),
              QStringList({u"x1"_s, u"x2"_s}));
}

// A sync's plan is merged on a worker: the loop answers from the maps it has until the merged
// ones land, and a change of the maps meanwhile is not lost under them.
TEST_F(VodFamiliesTest, ALargePlanMergesOnAWorkerWithoutLosingAChangeMadeMeanwhile) {
    lib->vod().setVodStreamCache({{u"x1"_s, filmOf(u"x1"_s, u"Alpha (2020)"_s, u"a"_s)}});
    VodFamilies& f = families();
    VodIngestPlan first;
    first.families.insert(u"old"_s, {u"x1"_s});
    first.canonical.insert(u"name:alpha|2020"_s, u"old"_s);
    VodIngestPlan meanwhile;
    meanwhile.families.insert(u"new"_s, {u"x9"_s});
    // The size follows the class's own constant, so the plan still reaches the worker if that
    // limit is changed.
    const qsizetype n = VodFamilies::kMergeOffLoopFrom;

    for (const bool changeMeanwhile : {false, true}) {
        SCOPED_TRACE(changeMeanwhile ? "the maps change during the merge" : "nothing else happens");
        // Both passes use the same library, so each needs keys of its own; otherwise the second
        // pass would find its families already there and the counts would not grow.
        const QString prefix = changeMeanwhile ? u"b"_s : u"a"_s;
        auto large = std::make_shared<VodIngestPlan>();
        for (qsizetype i = 0; i < n; ++i) {
            large->families.insert(prefix + QString::number(i), {u"id"_s + QString::number(i)});
            large->canonical.insert(u"alias:"_s + prefix + QString::number(i), prefix + QString::number(i));
        }
        large->families.insert(u"old"_s, {u"x1"_s, u"id0"_s}); // a later entry wins
        // This puts the family "old" back to x1 alone, which the pass before had widened to x1 and
        // id0. The size and the revision are read after it, so that they describe the maps the
        // large merge starts from.
        f.mergePackedVodVariantIndex(first);
        const qsizetype familiesBefore = f.variantMaps()->families.size();
        const int revisionBefore = f.vodVariantIndexRevision();

        // The task runs up to its first suspension as soon as it is called. The loop has not
        // turned since, so the checks that follow must still see the maps, and their revision, as
        // they were.
        QCoro::Task<> merge = f.mergePackedVodVariantIndexOffLoop(large);
        EXPECT_EQ(f.vodVariantIndexRevision(), revisionBefore);
        EXPECT_FALSE(f.variantMaps()->families.contains(prefix + u"0"_s));
        EXPECT_EQ(f.variantMaps()->families.value(u"old"_s), QStringList({u"x1"_s}));
        // This merge completes while the large one is still pending. Storing the worker's result
        // as it is would lose the family "new".
        if (changeMeanwhile) f.mergePackedVodVariantIndex(meanwhile);
        runTask(std::move(merge));

        // The maps are fetched again after the merge, because the ones seen before it need not be
        // those now in use.
        const VodFamilies::VariantMaps& maps = *f.variantMaps();
        EXPECT_TRUE(f.vodVariantIndexCurrent());
        EXPECT_FALSE(f.vodVariantIndexBuilding());
        EXPECT_EQ(maps.families.value(u"old"_s), QStringList({u"x1"_s, u"id0"_s}));
        EXPECT_EQ(maps.canonical.value(u"name:alpha|2020"_s), u"old"_s);
        const QString last = QString::number(n - 1);
        EXPECT_EQ(maps.families.value(prefix + last), QStringList({u"id"_s + last}));
        EXPECT_EQ(maps.canonical.value(u"alias:"_s + prefix + last), prefix + last);
        EXPECT_EQ(maps.families.contains(u"new"_s), changeMeanwhile);
        // The n prefixed families are new, while "old" was there already and adds nothing to the
        // count; "new" adds one in the second pass only.
        EXPECT_EQ(maps.families.size(), familiesBefore + n + (changeMeanwhile ? 1 : 0));
    }
}

TEST_F(VodFamiliesTest, NameKeysJoinAUniqueIdentityAndAnAliasOfTwoJoinsNeither) {
    const MediaItem one = filmOf(u"t1"_s, u"Dune (2021)"_s, u"a"_s, {.tmdbId = 1});
    const MediaItem two = filmOf(u"t2"_s, u"Dune (2021)"_s, u"b"_s, {.tmdbId = 2});
    // This one has no identity, only the name key it shares with both others. The language tag is
    // not part of that key.
    const MediaItem named = filmOf(u"n1"_s, u"Dune (2021) [FR]"_s, u"b"_s);
    const MediaItem loose = filmOf(u"u1"_s, u"x"_s, u"a"_s); // no key at all
    struct Case {
        const char* name;
        QList<MediaItem> cache;
        QStringList familyOfNamed;
    };
    const std::vector<Case> cases = {
        {"one identity", {one, named, loose}, {u"n1"_s, u"t1"_s}},
        {"two identities", {one, two, named, loose}, {u"n1"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QHash<QString, MediaItem> cache;
        for (const MediaItem& m : c.cache)
            cache.insert(m.id(), m);
        lib->vod().setVodStreamCache(cache);
        // The revision has to move, or the second case could be answered from the index of the
        // first.
        lib->vod().store().touchVodCache();
        EXPECT_EQ(sortedIds(families().vodVariantsFor(named)), c.familyOfNamed);
        // A title without any key cannot be clustered, yet it still answers with itself instead of
        // an empty list.
        EXPECT_EQ(idsOf(families().vodVariantsFor(loose)), QStringList{u"u1"_s});
    }
    // The same through the catalogue alone (the identity lookup), with nothing in memory.
    lib->vod().setVodStreamCache({});
    lib->setCatalog({one, two});
    lib->vod().store().touchVodCache();
    // Both identities claim the same name key, so the lookup holds no alias for it at all.
    EXPECT_TRUE(families().catalogIdentityLookup().aliasToIdentity.isEmpty());
    // The revision is not touched this time: the new catalogue alone must be enough to renew the
    // lookup.
    lib->setCatalog({one, named});
    EXPECT_EQ(families().catalogIdentityLookup().aliasToIdentity.value(u"name:dune|2021"_s),
              u"tmdb:movie:1"_s);
    EXPECT_EQ(sortedIds(families().vodVariantsFor(named)), QStringList({u"n1"_s, u"t1"_s}));
}

TEST_F(VodFamiliesTest, EditionsCollapseToOneTileAtTheFirstsPlace) {
    const MediaItem plain = filmOf(u"e1"_s, u"Le Film (2019)"_s, u"a"_s);
    const MediaItem uhd = filmOf(u"e2"_s, u"Le Film (2019) 4K"_s, u"b"_s);
    const MediaItem other = filmOf(u"o1"_s, u"Autre Chose (2018)"_s, u"a"_s);
    // The same title and year as the first film, but from the disabled source, so it would belong
    // to the family if it were visible.
    const MediaItem hidden = filmOf(u"h1"_s, u"Le Film (2019)"_s, u"off"_s);
    const MediaItem live = itemOf(u"l1"_s, MediaOrigin::iptvXtream, u"a"_s, {}, {.kind = MediaKind::live});
    const MediaItem episode =
        filmOf(u"ep1"_s, u"Le Film (2019)"_s, u"a"_s, {.seasonNumber = 1, .episodeNumber = 2});
    lib->vod().setVodStreamCache(
        {{plain.id(), plain}, {uhd.id(), uhd}, {other.id(), other}, {hidden.id(), hidden}});
    VodFamilies& f = families();

    EXPECT_EQ(sortedIds(f.vodVariantsFor(plain)), QStringList({u"e1"_s, u"e2"_s}));
    // A hidden source's edition is left out, and leads to the visible ones.
    EXPECT_EQ(sortedIds(f.vodVariantsFor(hidden)), QStringList({u"e1"_s, u"e2"_s}));
    // Sources a and b count one each; the disabled source's edition adds nothing, and the same
    // holds for the number of variants.
    EXPECT_EQ(f.vodFamilySourceCount(plain), 2);
    EXPECT_EQ(f.vodVariantCountFor(plain), 2);
    EXPECT_EQ(f.vodFamilyLayoutFor(plain).editions().size(), 2);

    // Which of the two editions is shown is left open here; the list below only requires that the
    // tile is the resolved one.
    const MediaItem shown = f.resolveVodVariant(plain);
    const QList<MediaItem> tiles = f.collapseVodVariants({other, plain, live, uhd, episode});
    // The tile stands where e1 was, the first of its family in the list, and e2 disappears from
    // its later place. The episode has the film's title and is still kept apart.
    EXPECT_EQ(idsOf(tiles), QStringList({u"o1"_s, shown.id(), u"l1"_s, u"ep1"_s}));
    // The collapse that gives the loop back between slices keeps the same tiles, over more than a slice.
    QList<MediaItem> page;
    // Forty rounds of five make 200 entries with many repeats, so a family first met in one slice
    // is met again in later ones.
    for (int i = 0; i < 40; ++i)
        page << other << plain << live << uhd << episode;
    EXPECT_EQ(idsOf(runTask(f.collapseVodVariantsYielding(page))), idsOf(f.collapseVodVariants(page)));

    // A live channel or an episode is its own family; hidden, it is nothing.
    for (const MediaItem& m : {live, episode}) {
        EXPECT_EQ(idsOf(f.vodVariantsFor(m)), QStringList{m.id()});
        EXPECT_EQ(f.resolveVodVariant(m).id(), m.id());
        EXPECT_EQ(f.vodFamilySourceCount(m), 1);
    }
    const MediaItem hiddenLive =
        itemOf(u"l2"_s, MediaOrigin::iptvXtream, u"off"_s, {}, {.kind = MediaKind::live});
    // The two answers differ on purpose: the list of variants is empty for a hidden channel, while
    // resolving still has to return an item and gives back the one it was asked about.
    EXPECT_TRUE(f.vodVariantsFor(hiddenLive).isEmpty());
    EXPECT_EQ(f.resolveVodVariant(hiddenLive).id(), u"l2"_s);
}

TEST_F(VodFamiliesTest, TheChosenEditionIsShownFromEveryEditionAndSaved) {
    const MediaItem plain = filmOf(u"e1"_s, u"Le Film (2019)"_s, u"a"_s);
    const MediaItem uhd = filmOf(u"e2"_s, u"Le Film (2019) 4K"_s, u"b"_s);
    lib->vod().setVodStreamCache({{plain.id(), plain}, {uhd.id(), uhd}});
    VodFamilies& f = families();
    const MediaItem best = f.resolveVodVariant(plain);
    // The edition that is not shown by default is chosen, so that the change can only come from
    // the saved choice.
    const MediaItem other = best.id() == u"e1" ? uhd : plain;

    runTask(f.setPreferredVodVariant(other));
    EXPECT_EQ(f.resolveVodVariant(plain).id(), other.id());
    EXPECT_EQ(f.resolveVodVariant(uhd).id(), other.id());
    const QMap<QString, QString> saved = runTask(lib->store().loadPreferredVodVariants());
    // The choice has to be in the running state and in the store alike; the store is read anew for
    // this.
    EXPECT_EQ(saved, lib->startup().sectionState().preferredVodVariants);
    EXPECT_FALSE(saved.isEmpty());
    // Going over the map yields its values, so whatever keys the choice was saved under must all
    // name the chosen edition.
    for (const QString& id : saved)
        EXPECT_EQ(id, other.id());

    // A choice that is no longer among the visible variants is ignored.
    QMap<QString, QString> gone;
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        gone.insert(it.key(), u"missing"_s);
    // The state is replaced directly, keeping the keys, so that the lookup does find a choice but
    // its id matches no variant. The default edition must come back.
    lib->startup().sectionState().preferredVodVariants = gone;
    EXPECT_EQ(f.resolveVodVariant(plain).id(), best.id());
}

TEST_F(VodFamiliesTest, TheOverlayStartsAgainPastEightHundredKeys) {
    VodFamilies& f = families();
    auto familyOf = [](int from, int count) {
        QList<MediaItem> members;
        for (int i = from; i < from + count; ++i)
            members.append(filmOf(u"k"_s + QString::number(i), u"Same Title (2000)"_s, u"a"_s));
        VodFamilies::FamilyOverlay out;
        // Every member gets an entry with the whole family: familyOf(900, 3) makes the keys k900
        // to k902, each listing all three films.
        for (const MediaItem& m : members)
            out.insert(m.id(), members);
        return out;
    };
    // 799 keys, then one more: exactly 800 keeps them.
    VodFamilies::FamilyOverlay many;
    // Each entry is a family of one, so the number of keys grows by exactly one per film.
    for (int i = 0; i < 799; ++i)
        many.insert(u"k"_s + QString::number(i), familyOf(i, 1).value(u"k"_s + QString::number(i)));
    f.mergeVodSearchFamilyOverlay(many);
    EXPECT_EQ(f.vodSearchFamilyOverlay().size(), 799);
    int revision = f.vodSearchFamilyOverlayRevision();
    f.mergeVodSearchFamilyOverlay(familyOf(799, 1));
    EXPECT_EQ(f.vodSearchFamilyOverlay().size(), 800);
    EXPECT_EQ(f.vodSearchFamilyOverlayRevision(), revision + 1);
    // An 801st key resets the overlay first.
    f.mergeVodSearchFamilyOverlay(familyOf(800, 1));
    EXPECT_EQ(f.vodSearchFamilyOverlay().size(), 1);
    EXPECT_TRUE(f.vodSearchFamilyOverlay().contains(u"k800"_s));

    // A longer list replaces, a shorter one with nothing new changes nothing, one with a new id
    // is merged after the stored members.
    f.mergeVodSearchFamilyOverlay(familyOf(900, 3));
    EXPECT_EQ(f.vodSearchFamilyOverlay().value(u"k900"_s).size(), 3);
    revision = f.vodSearchFamilyOverlayRevision();
    VodFamilies::FamilyOverlay shorter = familyOf(900, 2);
    // k900 and k901 are both known from the three-member lists, so neither the lists nor the
    // revision may move.
    f.mergeVodSearchFamilyOverlay(shorter);
    EXPECT_EQ(f.vodSearchFamilyOverlayRevision(), revision);
    VodFamilies::FamilyOverlay extra;
    // The list stored under k900 is that of k902 and k903. Only k903 is new there, so k902 must
    // not appear twice in the merged list.
    extra.insert(u"k900"_s, familyOf(902, 2).value(u"k902"_s));
    f.mergeVodSearchFamilyOverlay(extra);
    EXPECT_EQ(idsOf(f.vodSearchFamilyOverlay().value(u"k900"_s)),
              QStringList({u"k900"_s, u"k901"_s, u"k902"_s, u"k903"_s}));
    EXPECT_EQ(f.vodSearchFamilyOverlayRevision(), revision + 1);
    f.mergeVodSearchFamilyOverlay({});
    // An empty merge must not move the revision, since nothing derived from the overlay has become
    // outdated.
    EXPECT_EQ(f.vodSearchFamilyOverlayRevision(), revision + 1);

    // Hits that are all series or episodes give no families.
    const MediaItem show = itemOf(u"s1"_s, MediaOrigin::iptvXtream, u"a"_s, {}, {.kind = MediaKind::series});
    const MediaItem ep = filmOf(u"ep"_s, u"Show"_s, u"a"_s, {.episodeNumber = 3});
    EXPECT_TRUE(f.vodSearchFamilyIndex({show, ep}).isEmpty());
}

TEST_F(VodFamiliesTest, AFamilyHydratesFromTheDatabaseOncePerFamily) {
    VodFamilies& f = families();
    const MediaItem plain = filmOf(u"e1"_s, u"Le Film (2019)"_s, u"a"_s);
    const MediaItem uhd = filmOf(u"e2"_s, u"Le Film (2019) 4K"_s, u"b"_s);
    // A film with another title, which must stay out of the hydrated family.
    const MediaItem stray = filmOf(u"z1"_s, u"Un Autre (2011)"_s, u"b"_s);
    const MediaItem tiny = filmOf(u"t1"_s, u"Q"_s, u"a"_s);

    // With the database off nothing happens.
    runTask(f.hydrateVodFamilyFromDb(plain));
    EXPECT_TRUE(f.vodHydratedFamilyKeys().isEmpty());

    runTask(lib->vod().takeImportedVodToSqlite({plain, stray, tiny}, true, u"a"_s));
    runTask(lib->vod().takeImportedVodToSqlite({uhd}, true, u"b"_s));
    ASSERT_TRUE(lib->vod().useVodDb());
    EXPECT_EQ(idsOf(f.vodVariantsFor(plain)), QStringList{u"e1"_s}) << "memory holds none of them";

    runTask(f.hydrateVodFamilyFromDb(plain));
    // The second edition was found by the search in the database, and both editions lead to the
    // same family although only the first was asked for.
    EXPECT_EQ(sortedIds(f.vodVariantsFor(plain)), QStringList({u"e1"_s, u"e2"_s}));
    EXPECT_EQ(sortedIds(f.vodVariantsFor(uhd)), QStringList({u"e1"_s, u"e2"_s}));
    EXPECT_EQ(f.vodHydratedFamilyKeys().size(), 1);
    // The mark for a family being fetched is removed at the end, so that it cannot block a later
    // attempt.
    EXPECT_TRUE(f.vodHydratingFamilyKeys().isEmpty());
    const int revision = f.vodSearchFamilyOverlayRevision();
    EXPECT_GT(revision, 0);

    // A second edition of the same family asks nothing more.
    runTask(f.hydrateVodFamilyFromDb(uhd));
    // The family is remembered by its key and not by the title asked for, so the unchanged
    // revision shows that uhd was covered by the fetch for plain.
    EXPECT_EQ(f.vodSearchFamilyOverlayRevision(), revision);
    // A title of one character is not searched and stays to be tried again.
    runTask(f.hydrateVodFamilyFromDb(tiny));
    // The count stays at one because the short title is not recorded as done.
    EXPECT_EQ(f.vodHydratedFamilyKeys().size(), 1);
}

TEST_F(VodFamiliesTest, HaystacksAreBuiltForTheCurrentRevision) {
    VodFamilies& f = families();
    f.scheduleVodSearchHayBuild();
    // With nothing to search the empty map is there at once, without a turn of the loop. Having a
    // map is therefore not the same as having a current one.
    ASSERT_TRUE(f.vodSearchHay());
    EXPECT_TRUE(f.vodSearchHay()->isEmpty());

    lib->vod().setVodStreamCache(filmsOf(300));
    // The revision is what tells the builder that its map is outdated, so it has to move along
    // with the new films.
    lib->vod().store().touchVodCache();
    EXPECT_NE(f.vodSearchHayRevision(), lib->vod().vodRevision()) << "the empty map is outdated";
    LogCapture log;
    f.scheduleVodSearchHayBuild();
    ASSERT_TRUE(spinUntil([&] { return !f.vodSearchHayBuilding(); }));
    EXPECT_EQ(f.vodSearchHayRevision(), lib->vod().vodRevision());
    ASSERT_TRUE(f.vodSearchHay());
    EXPECT_EQ(f.vodSearchHay()->size(), 300);
    EXPECT_FALSE(f.vodSearchHay()->value(u"f3"_s).isEmpty());
    // The line gives the number of titles and the revision the build was started for, so a build
    // for another state of the cache would not match.
    EXPECT_TRUE(log.messages(u"vod").contains(u"search hay start n=300 rev="_s +
                                              QString::number(lib->vod().vodRevision())));
    // Current: asking again builds nothing.
    f.scheduleVodSearchHayBuild();
    EXPECT_FALSE(f.vodSearchHayBuilding());
}

} // namespace
} // namespace zelv::test

// The on-demand store over a real catalogue database and side file: the write-back and the
// switch only add rows; the one-time switch or move of the side file, which never takes an
// unreadable file or an unread source list for empty; the prune, which waits for a read list;
// and the hydrate, single-flight, waiting for the source list, its idle gate opened by a demand.

#include "library/core/library_test_env.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_stream_cache_file.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

MediaItem filmOf(const QString& id, const std::optional<QString>& sourceId) {
    return itemOf(id, MediaOrigin::customCatalog, sourceId, {}, MediaItem::Data{.kind = MediaKind::vod});
}

QList<MediaItem> films(const QString& sourceId, int n, const QString& prefix = {}) {
    QList<MediaItem> out;
    for (int i = 0; i < n; ++i)
        out.append(filmOf(prefix + sourceId + u"-" + QString::number(i), sourceId));
    return out;
}

class VodStoreTest : public LibraryTestEnv {
protected:
    // Turns the loop until the condition holds; the deadline only ends a run that went wrong.
    static bool spinUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    void SetUp() override {
        LibraryTestEnv::SetUp();
        ASSERT_TRUE(QDir().mkpath(profileFolder()));
        lib = makeLibrary();
        IptvSource::Fields off;
        off.enabled = false;
        lib->sources().setSources(
            {sourceOf(u"s"_s, T::custom), sourceOf(u"off"_s, T::custom, u"Off"_s, off)});
    }
    void TearDown() override {
        if (lib) runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    VodStore& store() { return lib->vod().store(); }
    QString sideFilePath() const { return profileFolder() + u"/"_s + VodStreamCacheFile::kFileName; }
    void writeSideFile(QList<MediaItem> items) {
        VodStreamCacheFile file([folder = profileFolder()] { return folder; });
        runTask(file.saveVodCache(std::move(items)));
    }
    void writeSideFileBytes(const QByteArray& bytes) {
        QFile f(sideFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray sideFileBytes() const {
        QFile f(sideFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int damagedCopies() const {
        return int(QDir(profileFolder()).entryList({VodStreamCacheFile::kFileName + u".damaged-*"_s}).size());
    }
    int64_t rows() { return runTask(lib->vodDb().countItems()); }
    QStringList memoryIds() {
        QStringList ids = store().vodStreamCache().keys();
        ids.sort();
        return ids;
    }

    std::unique_ptr<LibraryProvider> lib;
};

// A source of many rows keeps them all when the few items memory holds are written back or
// join at the switch; the count is the database's.
TEST_F(VodStoreTest, TheWriteBackAndTheSwitchOnlyAdd) {
    runTask(lib->vodDb().replaceSourceVod(films(u"s"_s, 500), u"s"_s));
    // Memory holds one title the database has and one it lacks.
    QHash<QString, MediaItem> memory;
    for (const MediaItem& item : {filmOf(u"s-3"_s, u"s"_s), filmOf(u"new"_s, u"s"_s)})
        memory.insert(item.id(), item);
    store().setVodStreamCache(memory);
    runTask(store().enableVodDb(u"test"_s));
    EXPECT_TRUE(store().useVodDb());
    EXPECT_EQ(rows(), 501);
    EXPECT_EQ(store().vodCacheCount(), 501);
    EXPECT_EQ(runTask(lib->vodDb().cachedItemCount()), std::optional<int64_t>(501));
    EXPECT_TRUE(store().vodDbSourceIds().contains(u"s"_s));

    // The write-back of memory upserts: an edited title changes, nothing of the 501 goes.
    MediaItem::Data edited{.kind = MediaKind::vod};
    edited.year = 1999;
    store().replaceVodCacheItem(itemOf(u"s-3"_s, MediaOrigin::customCatalog, u"s"_s, {}, edited));
    store().setVodStreamCache({{u"s-3"_s, store().vodStreamCache().value(u"s-3"_s)}});
    runTask(store().persistVodCache());
    EXPECT_EQ(rows(), 501);
    EXPECT_EQ(store().vodCacheCount(), 501);
    EXPECT_EQ(runTask(lib->vodDb().idsForSource(u"s"_s)).size(), 501);
}

// Disposing the library writes memory back and awaits it: with the database the few titles
// memory holds are upserted into a source of many rows, which keeps them all; without it the
// side file gets them.
TEST_F(VodStoreTest, TheDisposeAwaitsTheWriteBackWhichOnlyAdds) {
    for (const bool database : {true, false}) {
        SCOPED_TRACE(database ? "database" : "side file");
        if (database) {
            runTask(lib->vodDb().replaceSourceVod(films(u"s"_s, 500), u"s"_s));
            runTask(store().enableVodDb(u"test"_s));
        }
        MediaItem::Data edited{.kind = MediaKind::vod};
        edited.year = 1999;
        store().replaceVodCacheItem(itemOf(u"s-3"_s, MediaOrigin::customCatalog, u"s"_s, {}, edited));
        store().replaceVodCacheItem(filmOf(u"extra"_s, u"s"_s));
        EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::vodCache));
        runTask(lib->dispose());
        lib.reset();
        if (database) {
            VodCatalogDb db(u"p1"_s, profileFolder());
            const QSet<QString> ids = runTask(db.idsForSource(u"s"_s));
            EXPECT_EQ(ids.size(), 501);
            EXPECT_TRUE(ids.contains(u"extra"_s));
            VodPageQuery q;
            q.sourceId = u"s"_s;
            q.limit = 1000;
            q.order = VodCatalogOrder::rowid;
            bool editLanded = false;
            for (const MediaItem& item : runTask(db.pageItems(q)))
                editLanded = editLanded || (item.id() == u"s-3"_s && item.year() == 1999);
            EXPECT_TRUE(editLanded);
            db.close();
        } else {
            VodStreamCacheFile file([folder = profileFolder()] { return folder; });
            QStringList ids;
            for (const MediaItem& item : runTask(file.loadVodCache({u"s"_s})))
                ids.append(item.id());
            ids.sort();
            EXPECT_EQ(ids, (QStringList{u"extra"_s, u"s-3"_s}));
        }
        lib = makeLibrary();
        lib->sources().setSources({sourceOf(u"s"_s, T::custom)});
    }
}

// The one-time switch or move at start-up. A database with rows is switched on as it is; a side
// file moves into the database once (401 titles: more than one chunk); an unreadable side file
// or a source list not read yet moves nothing and leaves the file as it was.
TEST_F(VodStoreTest, TheSwitchOrMoveOfTheSideFile) {
    struct Case {
        const char* name;
        bool dbRows;
        int sideFileTitles; // -1: unreadable bytes
        bool listRead;
        bool dbOn;
        int64_t rowsAfter;
        bool fileEmptied;
    };
    const Case cases[] = {
        {"rows in the database", true, 3, true, true, 2, false},
        {"401 titles move", false, 401, true, true, 401, true},
        {"an unreadable file", false, -1, true, false, 0, false},
        {"the list not read", false, 3, false, false, 0, false},
        {"nothing at all", false, 0, true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(lib->dispose());
        QDir(profileFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(profileFolder()));
        lib = makeLibrary();
        lib->sources().setSources({sourceOf(u"s"_s, T::custom)});
        if (c.listRead) lib->sources().markSourceListLoaded();
        if (c.dbRows) runTask(lib->vodDb().replaceSourceVod(films(u"s"_s, 2, u"db-"_s), u"s"_s));
        if (c.sideFileTitles < 0)
            writeSideFileBytes("[{nope");
        else if (c.sideFileTitles > 0)
            writeSideFile(films(u"s"_s, c.sideFileTitles));
        const QByteArray before = sideFileBytes();
        LogCapture log;
        runTask(store().maybeMigrateVodJsonToDb());
        EXPECT_EQ(store().useVodDb(), c.dbOn);
        EXPECT_EQ(store().vodHydrated(), c.dbOn);
        EXPECT_EQ(rows(), c.rowsAfter);
        if (c.fileEmptied) {
            EXPECT_EQ(sideFileBytes(), QByteArray("[]"));
            EXPECT_TRUE(log.messages(u"vod").contains(u"migrating json cache → sqlite n=401"_s));
            EXPECT_FALSE(
                log.messages(u"vod").filter(u"db enabled reason=migrate-json count=401"_s).isEmpty());
        } else {
            EXPECT_EQ(sideFileBytes(), before);
        }
        if (c.dbRows)
            EXPECT_FALSE(log.messages(u"vod").filter(u"db enabled reason=existing-db count=2"_s).isEmpty());
        EXPECT_EQ(store().vodSideFileUnreadable(), c.sideFileTitles < 0);
        EXPECT_EQ(damagedCopies(), c.sideFileTitles < 0 ? 1 : 0);
    }
}

// Titles of a source no longer listed go, from memory and from the database, but only once the
// list was read; titles of local media and of no source stay.
TEST_F(VodStoreTest, ThePruneWaitsForAReadSourceList) {
    const QList<MediaItem> held = {filmOf(u"a"_s, u"s"_s), filmOf(u"b"_s, u"gone"_s),
                                   filmOf(u"c"_s, std::nullopt), filmOf(u"d"_s, u"__local__"_s),
                                   filmOf(u"e"_s, u"off"_s)};
    QHash<QString, MediaItem> memory;
    for (const MediaItem& item : held)
        memory.insert(item.id(), item);
    struct Case {
        const char* name;
        bool loaded;
        bool unreadable;
        bool pruned;
    };
    for (const Case& c : {Case{"not read yet", false, false, false}, Case{"unreadable", true, true, false},
                          Case{"read", true, false, true}}) {
        SCOPED_TRACE(c.name);
        store().setVodStreamCache(memory);
        if (c.loaded) lib->sources().markSourceListLoaded();
        if (c.unreadable) lib->sources().markSourcesUnreadable();
        EXPECT_EQ(runTask(store().pruneVodCacheToKnownSources()), c.pruned);
        EXPECT_EQ(memoryIds(), c.pruned ? (QStringList{u"a"_s, u"c"_s, u"d"_s, u"e"_s})
                                        : (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
        runTask(lib->dispose());
        lib = makeLibrary();
        IptvSource::Fields off;
        off.enabled = false;
        lib->sources().setSources(
            {sourceOf(u"s"_s, T::custom), sourceOf(u"off"_s, T::custom, u"Off"_s, off)});
    }
    // What is left was written back to the side file.
    VodStreamCacheFile file([folder = profileFolder()] { return folder; });
    QStringList written;
    for (const MediaItem& item : runTask(file.loadVodCache({u"s"_s, u"off"_s})))
        written.append(item.id());
    written.sort();
    EXPECT_EQ(written, (QStringList{u"a"_s, u"c"_s, u"d"_s, u"e"_s}));

    // With the database: the rows of the removed source go, the others (disabled included) stay.
    lib->sources().markSourceListLoaded();
    runTask(store().enableVodDb(u"test"_s));
    for (const QString& id : {u"s"_s, u"gone"_s, u"off"_s})
        runTask(lib->vodDb().replaceSourceVod(films(id, 2), id));
    EXPECT_TRUE(runTask(store().pruneVodCacheToKnownSources()));
    EXPECT_EQ(runTask(lib->vodDb().listSourceIds()), (QSet<QString>{u"s"_s, u"off"_s}));
    EXPECT_EQ(store().vodCacheCount(), 4);
    EXPECT_FALSE(runTask(store().pruneVodCacheToKnownSources())) << "nothing left to prune";
}

// The hydrate waits for the source list, then moves the side file of every listed source
// (disabled ones too: visibility is applied when queried) into the database; a later call
// returns at once.
TEST_F(VodStoreTest, TheHydrateWaitsForTheSourceListAndReadsEverySource) {
    writeSideFile(films(u"s"_s, 3) + films(u"off"_s, 2) + films(u"gone"_s, 4));
    LogCapture log;
    QCoro::Task<> hydrate = store().ensureVodDiskHydrated();
    // Its look into the database first runs on the database's thread.
    ASSERT_TRUE(spinUntil([&] { return store().vodHydrateRunning(); }));
    QCoro::Task<> second = store().ensureVodDiskHydrated();
    ASSERT_TRUE(spinUntil([&] { return !log.messages(u"vod").filter(u"disk hydrate join"_s).isEmpty(); }));
    EXPECT_FALSE(log.messages(u"vod").filter(u"disk hydrate join in-flight delayMs=0"_s).isEmpty());
    EXPECT_TRUE(store().vodHydrateRunning());
    EXPECT_FALSE(store().vodHydrated());
    EXPECT_EQ(lib->vod().prefetch().vodCatalogLoadingReason(), u"hydrate-active"_s);
    const int busy = lib->vod().prefetch().vodBusyRevision();
    lib->sources().markSourceListLoaded();
    runTask(std::move(hydrate));
    runTask(std::move(second));
    EXPECT_EQ(log.messages(u"vod").filter(u"disk hydrate scheduled"_s).size(), 1);
    EXPECT_TRUE(store().vodHydrated());
    EXPECT_TRUE(store().useVodDb());
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(store().vodCacheCount(), 5);
    EXPECT_FALSE(store().vodHydrateRunning());
    EXPECT_GT(lib->vod().prefetch().vodBusyRevision(), busy);
    LogCapture again;
    runTask(store().ensureVodDiskHydrated());
    EXPECT_TRUE(again.messages(u"vod").isEmpty());
}

// A delayed hydrate waits at its idle gate; a demand opens it at once and joins the running
// hydrate instead of starting a second.
TEST_F(VodStoreTest, ADemandOpensTheIdleGateOfADelayedHydrate) {
    lib->sources().markSourceListLoaded();
    LogCapture log;
    QCoro::Task<> idle = store().ensureVodDiskHydrated(std::chrono::seconds(45));
    EXPECT_TRUE(store().vodHydrateIdleWaiting());
    EXPECT_EQ(lib->vod().prefetch().vodCatalogLoadingReason(), u"hydrate-idle-wait"_s);
    EXPECT_FALSE(lib->vod().prefetch().isVodCatalogLoading());
    timers.advance(std::chrono::seconds(10));
    EXPECT_TRUE(store().vodHydrateIdleWaiting());
    QCoro::Task<> demand = store().ensureVodDiskHydrated();
    runTask(std::move(demand));
    runTask(std::move(idle));
    EXPECT_TRUE(store().vodHydrated());
    EXPECT_FALSE(store().useVodDb()) << "nothing to move: the database stays off";
    const QStringList lines = log.messages(u"vod");
    EXPECT_TRUE(lines.contains(u"disk hydrate demand opens idle gate queue=0"_s));
    EXPECT_FALSE(lines.filter(u"disk hydrate idle-wait end early=true waitedMs=10000"_s).isEmpty());
    EXPECT_EQ(lines.filter(u"disk hydrate scheduled"_s).size(), 1);
    EXPECT_FALSE(lines.filter(u"disk hydrate done items=0 (empty/missing)"_s).isEmpty());
}

// Without a usable database the side file is merged into memory. A source removed while the
// file is parsed cancels that run (nothing merged, not hydrated); the next demand merges it and
// drops the titles of sources no longer listed.
TEST_F(VodStoreTest, WithoutTheDatabaseTheSideFileIsMergedAndARemovalCancelsTheRun) {
    // The database can't be opened: its file's place is taken by a folder.
    ASSERT_TRUE(QDir().mkpath(profileFolder() + u"/"_s + VodCatalogDb::kFileName));
    lib->sources().markSourceListLoaded();
    writeSideFile(films(u"s"_s, 401) + films(u"off"_s, 2));
    lib->sources().setSources({sourceOf(u"s"_s, T::custom), sourceOf(u"off"_s, T::custom)});
    bool removed = false;
    LogCapture log([&](const CapturedLine& line) {
        if (removed || !line.message.startsWith(u"disk hydrate parse start"_s)) return;
        removed = true;
        // What a removal does first: the running hydrate sees another epoch.
        lib->sources().setSources({sourceOf(u"s"_s, T::custom)});
        lib->vod().stopSourceWork(u"off"_s);
    });
    runTask(store().ensureVodDiskHydrated());
    EXPECT_TRUE(removed);
    EXPECT_FALSE(store().vodHydrated());
    EXPECT_TRUE(store().vodStreamCache().isEmpty());
    EXPECT_FALSE(log.messages(u"vod")
                     .filter(u"disk hydrate cancelled epoch-mismatch after-parse items=401"_s)
                     .isEmpty())
        << log.messages(u"vod").join(u'\n').toStdString();

    runTask(store().ensureVodDiskHydrated());
    EXPECT_TRUE(store().vodHydrated());
    EXPECT_FALSE(store().useVodDb());
    EXPECT_EQ(store().vodCacheCount(), 401) << "the removed source's titles went";
    EXPECT_TRUE(store().hasVodCacheFor(u"s"_s));
    EXPECT_FALSE(log.messages(u"vod").filter(u"disk hydrate done items=401"_s).isEmpty());
    EXPECT_EQ(lib->quietDepth(), 0);
    // The follow-ups wait for the screens to settle, then run the indexes.
    lib->vod().setPostHydrateIndexesPending(true);
    timers.advance(VodStore::kPostHydrateSettle + VodStore::kPostHydrateIndexDelay);
    EXPECT_FALSE(lib->vod().postHydrateIndexesPending());
}

// An unreadable side file is reported and kept aside; the hydrate ends without pruning what
// memory holds, and only then may a write-back replace the file.
TEST_F(VodStoreTest, AnUnreadableSideFileIsNeverTakenForEmpty) {
    lib->sources().markSourceListLoaded();
    writeSideFileBytes("[{\"id\":\"s-1\",");
    store().setVodStreamCache({{u"g"_s, filmOf(u"g"_s, u"gone"_s)}});
    LogCapture log;
    runTask(store().ensureVodDiskHydrated());
    EXPECT_TRUE(store().vodHydrated());
    EXPECT_FALSE(store().useVodDb());
    EXPECT_TRUE(store().vodSideFileUnreadable());
    EXPECT_EQ(memoryIds(), QStringList{u"g"_s}) << "nothing pruned on an unread file";
    EXPECT_EQ(sideFileBytes(), QByteArray("[{\"id\":\"s-1\","));
    EXPECT_EQ(damagedCopies(), 1);
    EXPECT_FALSE(log.messages(u"vod").filter(u"disk hydrate side file unreadable"_s).isEmpty());
    EXPECT_EQ(runTask(store().pruneVodCacheToKnownSources()), true);
    EXPECT_EQ(sideFileBytes(), QByteArray("[{\"id\":\"s-1\",")) << "a prune does not write over it";
}

} // namespace
} // namespace zelv::test

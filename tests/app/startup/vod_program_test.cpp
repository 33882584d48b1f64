// An Xtream account's films and series through the program's library: 100,000 titles in 40 film
// and 10 series categories (a third of them in two or three editions, one small category of
// 300). A manual sync with the on-demand refresh runs one on-demand job in the worker process;
// the rows, the count and the stored count are the database's total; the write-back of what
// memory holds shrinks nothing; after dispose a new start finds the catalogue in the database
// without asking the server.

#include "app/startup/program_library.h"
#include "app/startup/xtream_vod_catalog.h"
#include "library/sources/source_sync_theme.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/log_capture.h"

#include <string>

namespace zelv::test {
namespace {

constexpr int kFilms = 90'000;
constexpr int kSeries = 10'000;

class ProgramVodCatalog : public ProgramLibrary {
protected:
    void serve() override { serveXtreamVodCatalog(xtream, kFilms, kSeries); }

    // The worker's job takes real time; the injected clock stands still meanwhile.
    static bool spinLong(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(300000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }

    int64_t rows() { return runTask(lib->vodDb().countItems()); }
};

TEST_F(ProgramVodCatalog, OneWorkerJobFillsTheCatalogueAndANewStartFindsIt) {
    start();
    SourceAddOptions add;
    add.vodEnabled = true;
    const IptvSource x = runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s,
                                                                u"alice"_s, u"s3cret"_s, add));
    ASSERT_TRUE(settleLiveFill(x.id()));
    EXPECT_EQ(xtream.requests("get_vod_streams"), 0) << "the add does not fetch the titles";

    LogCapture log;
    runTask(lib->sync().syncSource(x.id(), false, u"manual"_s, true));
    ASSERT_TRUE(advanceUntil([&] { return lib->vodFetchSourceIds().contains(x.id()); }));
    timers.advance(VodPrefetch::kPrefetchPause);
    ASSERT_TRUE(spinLong([&] { return !lib->vodFetchSourceIds().contains(x.id()); }));

    // One fetch, as one job of the worker process (the fixture runs no job in process).
    EXPECT_EQ(log.messages(u"hwnd").filter(u"phase=vod-prefetch-oop"_s).size(), 1);
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("ZELV_SYNC_INPROCESS"));
    EXPECT_GT(xtream.requests("get_vod_streams"), 0);
    EXPECT_EQ(rows(), kFilms + kSeries);
    EXPECT_EQ(lib->vod().vodCacheCount(), kFilms + kSeries);
    EXPECT_EQ(runTask(lib->vodDb().cachedItemCount()), std::optional<int64_t>(kFilms + kSeries));
    EXPECT_EQ(record(x.id()).vodCount(), kFilms + kSeries);
    EXPECT_TRUE(record(x.id()).lastVodSyncedAt());
    EXPECT_FALSE(lib->sync().sourceSyncError(x.id()));
    EXPECT_EQ(lib->quietDepth(), 0);
    const QHash<QString, QSet<QString>> filmGroups = runTask(lib->vodDb().listGroupsBySource(false, false));
    EXPECT_EQ(filmGroups.value(x.id()).size(), 40);
    EXPECT_EQ(runTask(lib->vodDb().listGroupsBySource(false, true)).value(x.id()).size(), 10);
    EXPECT_TRUE(log.messages(u"vod").contains(u"defer group-index until after guide n=100000"_s))
        << log.messages(u"vod").join(u'\n').toStdString();

    // What memory holds is written back: it only adds, so the source keeps every row.
    VodPageQuery page;
    page.limit = 3;
    QHash<QString, MediaItem> held;
    for (const MediaItem& item : runTask(lib->vodDb().pageItems(page)))
        held.insert(item.id(), item);
    ASSERT_EQ(held.size(), 3);
    lib->vod().setVodStreamCache(held);
    runTask(lib->vod().store().persistVodCache());
    EXPECT_EQ(rows(), kFilms + kSeries);

    runTask(lib->dispose());
    lib.reset();

    // A new start: the database is on as it was, and the server is not asked.
    xtream.resetCounts();
    LogCapture again;
    start();
    EXPECT_TRUE(lib->vod().useVodDb());
    EXPECT_TRUE(lib->vod().vodHydrated());
    EXPECT_EQ(lib->vod().vodCacheCount(), kFilms + kSeries);
    EXPECT_FALSE(again.messages(u"vod").filter(u"db enabled reason=existing-db count=100000"_s).isEmpty())
        << again.messages(u"vod").join(u'\n').toStdString();
    runTask(lib->vod().store().ensureVodDiskHydrated());
    EXPECT_EQ(rows(), kFilms + kSeries);
    EXPECT_EQ(xtream.requests("get_vod_streams"), 0);
    EXPECT_EQ(xtream.requests("get_series"), 0);
}

} // namespace
} // namespace zelv::test

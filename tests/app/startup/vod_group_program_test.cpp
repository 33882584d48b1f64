// The group index and the dispose's write-back through the program's library: 5,000 titles of
// an Xtream account in 40 film and 10 series categories (a third in two or three editions, one
// category of 300) land in the catalogue database through the worker; the group index, the
// shelves' candidates and the home screen's group rows then come from the database; disposing
// the library writes back the few titles memory holds and keeps every row of the source.

#include "app/startup/program_library.h"
#include "app/startup/xtream_vod_catalog.h"
#include "library/sources/source_sync_theme.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/vod/vod_catalog_db.h"

#include <string>

namespace zelv::test {
namespace {

constexpr int kFilms = 4'500;
constexpr int kSeries = 500;

class ProgramVodGroups : public ProgramLibrary {
protected:
    void serve() override { serveXtreamVodCatalog(xtream, kFilms, kSeries); }

    static bool spinLong(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(300000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }
};

TEST_F(ProgramVodGroups, GroupRowsComeFromTheDatabaseAndTheDisposeWriteBackKeepsTheRows) {
    start();
    SourceAddOptions add;
    add.vodEnabled = true;
    const IptvSource x = runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s,
                                                                u"alice"_s, u"s3cret"_s, add));
    ASSERT_TRUE(settleLiveFill(x.id()));
    runTask(lib->sync().syncSource(x.id(), false, u"manual"_s, true));
    ASSERT_TRUE(advanceUntil([&] { return lib->vodFetchSourceIds().contains(x.id()); }));
    timers.advance(VodPrefetch::kPrefetchPause);
    ASSERT_TRUE(spinLong([&] { return !lib->vodFetchSourceIds().contains(x.id()); }));
    ASSERT_EQ(runTask(lib->vodDb().countItems()), kFilms + kSeries);
    // The fill held the group index back; the manual sync's focus hold ends on its own.
    EXPECT_TRUE(lib->vod().groups().vodGroupIndexAbort());
    ASSERT_TRUE(advanceUntil([&] { return lib->manualSyncHoldIds().isEmpty(); }));

    // A screen asks for the index: it comes from the database's group counts.
    VodGroupIndex& groups = lib->vod().groups();
    runTask(groups.ensureVodGroupIndex());
    ASSERT_TRUE(groups.vodGroupIndexCurrent());
    EXPECT_FALSE(groups.vodGroupIndexAbort());
    EXPECT_EQ(groups.vodGroupIndex()->size(), 50);
    EXPECT_TRUE(groups.vodGroupIndex()->contains(u"Films 40"_s));
    ASSERT_TRUE(groups.vodMoviePreviews() && groups.vodSeriesPreviews());
    EXPECT_FALSE(groups.vodMoviePreviews()->isEmpty());

    // The home screen's rows and shelves answer from the database's titles.
    const QList<CatalogGroupPreview> rows = groups.catalogGroupPreviews({});
    ASSERT_EQ(rows.size(), VodGroupIndex::kGroupRows);
    for (const CatalogGroupPreview& row : rows) {
        SCOPED_TRACE(row.title.toStdString());
        EXPECT_TRUE(row.title.startsWith(u"Films "_s) || row.title.startsWith(u"Shows "_s));
        EXPECT_EQ(row.items.size(), VodGroupIndex::kGroupRowItems);
        for (const MediaItem& item : row.items) {
            EXPECT_EQ(item.group(), row.title);
            EXPECT_EQ(item.sourceId(), x.id());
        }
    }
    const QList<MediaItem> films = groups.vodPreview(10, false);
    EXPECT_EQ(films.size(), 10);
    for (const MediaItem& item : films)
        EXPECT_EQ(item.kind(), MediaKind::vod);
    for (const MediaItem& item : groups.vodPreview(10, true))
        EXPECT_EQ(item.kind(), MediaKind::series);

    // A few titles refreshed in memory (as a details load does); the dispose writes them back.
    VodPageQuery page;
    page.limit = 3;
    page.order = VodCatalogOrder::rowid;
    QStringList refreshed;
    for (const MediaItem& item : runTask(lib->vodDb().pageItems(page))) {
        MediaItem::Data d = item.data();
        d.year = 1987;
        lib->vod().store().replaceVodCacheItem(MediaItem(std::move(d)));
        refreshed.append(item.id());
    }
    ASSERT_EQ(refreshed.size(), 3);
    runTask(lib->dispose());
    lib.reset();

    VodCatalogDb db(u"p1"_s, runTask(AppDocuments::profileDirectory(u"p1"_s)));
    EXPECT_EQ(runTask(db.countItems()), kFilms + kSeries);
    EXPECT_EQ(runTask(db.idsForSource(x.id())).size(), kFilms + kSeries);
    int landed = 0;
    VodPageQuery again;
    again.limit = 10;
    again.order = VodCatalogOrder::rowid;
    for (const MediaItem& item : runTask(db.pageItems(again)))
        landed += refreshed.contains(item.id()) && item.year() == 1987;
    EXPECT_EQ(landed, 3);
    db.close();
}

} // namespace
} // namespace zelv::test

// The catalogue tab through the program's library: an Xtream account of 5,000 titles in 40 film
// and 10 series categories (a third of them in two or three editions, one small category of
// 300). The small category browsed before any on-demand sync is fetched alone and kept in
// memory; after the sync with the on-demand refresh (one worker job) the film categories are
// the account's 40 and a category page comes from the database.

#include "app/startup/program_library.h"
#include "app/startup/xtream_vod_catalog.h"
#include "ingest/rules/vod_grouping.h"
#include "library/live/live_categories.h"
#include "library/sources/source_sync_theme.h"
#include "library/vod/vod_browse.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/vod/vod_catalog_db.h"

#include <string>

namespace zelv::test {
namespace {

constexpr int kFilms = 4'500;
constexpr int kSeries = 500;
constexpr int kSmallCategory = kXtreamSmallCategory;

class ProgramVodBrowse : public ProgramLibrary {
protected:
    void serve() override { serveXtreamVodCatalog(xtream, kFilms, kSeries); }

    static bool spinLong(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(300000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }

    std::optional<IptvCategory> category(const QString& name) const {
        for (const IptvCategory& c : lib->live().categories().list())
            if (c.name() == name) return c;
        return std::nullopt;
    }
};

TEST_F(ProgramVodBrowse, TheSmallCategoryStaysInMemoryAndPagesComeFromTheDatabase) {
    start();
    SourceAddOptions add;
    add.vodEnabled = true;
    const IptvSource x = runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s,
                                                                u"alice"_s, u"s3cret"_s, add));
    ASSERT_TRUE(settleLiveFill(x.id()));
    VodBrowse& browse = lib->vod().browse();
    EXPECT_EQ(browse.vodCategories().size(), 40);
    EXPECT_EQ(browse.seriesCategories().size(), 10);

    // The shelf of the small category is empty: its titles alone are fetched, into memory.
    const std::optional<IptvCategory> small = category(u"Films 40"_s);
    ASSERT_TRUE(small);
    const int before = xtream.requests("get_vod_streams");
    runTask(browse.ensureVodCategoryAvailable(*small));
    EXPECT_EQ(xtream.requests("get_vod_streams"), before + 1);
    EXPECT_FALSE(lib->vod().useVodDb());
    EXPECT_EQ(lib->vod().vodCacheCount(), kSmallCategory);
    EXPECT_EQ(browse.vodShelfSample(u"Films 40"_s, 12).size(), 12);
    EXPECT_TRUE(browse.hasOnDemandInGroup(u"Films 40"_s, false, x.id()));
    EXPECT_EQ(browse.vodCategories().size(), 40);
    // Asked again, the shelf has titles: nothing more is fetched.
    runTask(browse.ensureVodCategoryAvailable(*small));
    EXPECT_EQ(xtream.requests("get_vod_streams"), before + 1);

    // The sync with the on-demand refresh: the worker's job fills the database.
    runTask(lib->sync().syncSource(x.id(), false, u"manual"_s, true));
    ASSERT_TRUE(advanceUntil([&] { return lib->vodFetchSourceIds().contains(x.id()); }));
    timers.advance(VodPrefetch::kPrefetchPause);
    ASSERT_TRUE(spinLong([&] { return !lib->vodFetchSourceIds().contains(x.id()); }));
    ASSERT_TRUE(lib->vod().useVodDb());
    EXPECT_EQ(runTask(lib->vodDb().countItems()), kFilms + kSeries);

    QStringList names;
    for (const IptvCategory& c : browse.vodCategories())
        names.append(c.name());
    EXPECT_EQ(names.size(), 40) << names.join(u", "_s).toStdString();
    EXPECT_TRUE(names.contains(u"Films 1"_s) && names.contains(u"Films 40"_s));

    const CatalogBrowsePrefs titles({.sort = CatalogBrowseSort::titleAsc, .hideWatched = false});
    const QList<MediaItem> page =
        runTask(browse.queryVodCatalogAsync(titles, u"Films 1"_s, 60, false, std::nullopt));
    ASSERT_EQ(page.size(), 60);
    QSet<QString> ids;
    QSet<QString> families;
    for (const MediaItem& item : page) {
        families.insert(VodGrouping::groupKey(item).value_or(item.id()));
        EXPECT_EQ(item.group(), std::optional<QString>(u"Films 1"_s));
        EXPECT_EQ(item.sourceId(), std::optional<QString>(x.id()));
        ids.insert(item.id());
    }
    EXPECT_EQ(ids.size(), 60);
    // One tile per family.
    EXPECT_EQ(families.size(), 60);
    EXPECT_GT(browse.pageRowsRead(), 60);
}

} // namespace
} // namespace zelv::test

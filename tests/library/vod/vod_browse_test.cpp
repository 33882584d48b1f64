// The catalogue tab's reads through the library: the unified categories (one per name whatever
// its case, made ones from the titles' groups, none of a disabled source), the category fetch
// against a fake Xtream server on 127.0.0.1 (three at a time, shared per key, a large category
// into the database, a small one into memory), the pages topped up with the catalogue list, the
// "load more" that reads on from the last row, and the browse preferences.

#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_test_env.h"
#include "library/live/live_categories.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_browse.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/fake_xtream_server.h"
#include "support/log_capture.h"

#include <QDir>

#include <string>
#include <vector>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

MediaItem titleOf(const QString& id, const QString& source, const QString& group,
                  MediaKind kind = MediaKind::vod, const QString& title = {}) {
    MediaItem::Data d{.kind = kind};
    d.group = group;
    MediaItem item = itemOf(id, MediaOrigin::iptvXtream, source, {}, d);
    if (title.isEmpty()) return item;
    MediaItem::Data named = item.data();
    named.title = title;
    return MediaItem(std::move(named));
}

IptvCategory categoryOf(const QString& id, const QString& name, const QString& source,
                        IptvCategoryKind kind = IptvCategoryKind::vod) {
    return IptvCategory({.id = id, .name = name, .kind = kind, .sourceId = source});
}

QStringList namesOf(const QList<IptvCategory>& categories) {
    QStringList out;
    for (const IptvCategory& c : categories)
        out.append(c.id() + u'=' + c.name());
    return out;
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& i : items)
        out.append(i.id());
    return out;
}

class VodBrowseTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        ASSERT_TRUE(QDir().mkpath(profileFolder()));
        NetworkSettings s;
        s.dohResolvers.clear(); // nothing leaves 127.0.0.1
        NetworkSettings::install(s);
        xtream.setAccount("alice", "pw-1");
        LibraryProviderOptions o = options();
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        IptvSource::Fields f;
        f.serverUrl = xtream.baseUrl();
        f.username = u"alice"_s;
        f.password = u"pw-1"_s;
        f.vodEnabled = true;
        IptvSource::Fields off = f;
        off.enabled = false;
        lib->sources().setSources({sourceOf(u"x"_s, T::xtream, u"X"_s, f),
                                   sourceOf(u"y"_s, T::xtream, u"Y"_s, f),
                                   sourceOf(u"off"_s, T::xtream, u"Off"_s, off)});
        lib->sources().markSourceListLoaded();
        runTask(lib->vod().store().ensureVodDiskHydrated());
    }
    void TearDown() override {
        if (lib) runTask(lib->dispose());
        lib.reset();
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    // n films of the category, stream ids from `first`.
    static std::string filmsJson(const std::string& category, int n, int first) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += (out.empty() ? "" : ",") + std::string("{\"stream_id\":") + std::to_string(first + i) +
                   ",\"name\":\"Film " + std::to_string(first + i) + "\",\"category_id\":\"" + category +
                   "\",\"container_extension\":\"mp4\"}";
        return out;
    }

    VodBrowse& browse() { return lib->vod().browse(); }
    VodStore& store() { return lib->vod().store(); }

    FakeXtreamServer xtream;
    std::unique_ptr<LibraryProvider> lib;
};

// One film category per name whatever its case or source: the first source category wins over
// a later one and over the titles' groups; a group only titles carry becomes a made category;
// a disabled source's categories and titles are not listed; series stay apart.
TEST_F(VodBrowseTest, CategoriesAreOnePerNameWhateverTheCase) {
    lib->live().categories().setList({categoryOf(u"1"_s, u"Action"_s, u"x"_s),
                                      categoryOf(u"7"_s, u"action"_s, u"y"_s),
                                      categoryOf(u"3"_s, u"Hidden"_s, u"off"_s),
                                      categoryOf(u"4"_s, u"Live"_s, u"x"_s, IptvCategoryKind::live),
                                      categoryOf(u"9"_s, u"Shows"_s, u"x"_s, IptvCategoryKind::series)});
    QHash<QString, MediaItem> memory;
    for (const MediaItem& item :
         {titleOf(u"a"_s, u"x"_s, u"ACTION "_s), titleOf(u"t"_s, u"y"_s, u"Thriller"_s),
          titleOf(u"d"_s, u"off"_s, u"Disabled group"_s),
          titleOf(u"s"_s, u"x"_s, u"Anime"_s, MediaKind::series)})
        memory.insert(item.id(), item);
    store().setVodStreamCache(memory);
    store().touchVodCache();

    EXPECT_EQ(namesOf(browse().vodCategories()),
              (QStringList{u"1=Action"_s, u"catalog-group:vod:Thriller=Thriller"_s}));
    EXPECT_EQ(namesOf(browse().seriesCategories()),
              (QStringList{u"catalog-group:series:Anime=Anime"_s, u"9=Shows"_s}));

    // Every source disabled: no source category, though the list still holds them.
    QList<IptvSource> disabled;
    for (const IptvSource& s : lib->sources().sources()) {
        IptvSource::Fields f = s.fields();
        f.enabled = false;
        disabled.append(IptvSource(f));
    }
    lib->sources().setSources(disabled);
    EXPECT_TRUE(browse().vodCategories().isEmpty());
}

// A fourth fetch at once waits for one of the first three to end, then takes its slot; two
// callers of the same category share one request; a category whose shelf already has a
// title asks nothing.
TEST_F(VodBrowseTest, ThreeFetchesAtOnceAndOnePerCategory) {
    xtream.setVodStreams("[" + filmsJson("1", 3, 100) + "," + filmsJson("2", 3, 200) + "," +
                         filmsJson("3", 3, 300) + "," + filmsJson("4", 3, 400) + "]");
    std::vector<QCoro::Task<>> running;
    for (const QString& id : {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"1"_s})
        running.push_back(browse().ensureVodCategoryAvailable(categoryOf(id, u"Cat "_s + id, u"x"_s)));
    EXPECT_EQ(browse().vodCategorySlotsInUse(), 3);
    EXPECT_EQ(browse().vodCategorySlotWaiters(), 1);
    EXPECT_EQ(browse().vodCategoryFetchesRunning(), 4);
    for (QCoro::Task<>& task : running)
        runTask(std::move(task));
    EXPECT_EQ(browse().vodCategorySlotsInUse(), 0);
    EXPECT_EQ(browse().vodCategoryFetchesRunning(), 0);
    EXPECT_EQ(xtream.requests("get_vod_streams"), 4);
    EXPECT_EQ(store().vodStreamCache().size(), 12);
    EXPECT_FALSE(store().useVodDb());

    runTask(browse().ensureVodCategoryAvailable(categoryOf(u"2"_s, u"Cat 2"_s, u"x"_s)));
    EXPECT_EQ(xtream.requests("get_vod_streams"), 4);
    EXPECT_EQ(idsOf(browse().vodShelfSample(u"Cat 2"_s, 2)).size(), 2);
}

// A failed fetch gives its slot back and reaches the caller; nothing is written.
TEST_F(VodBrowseTest, AFailedFetchGivesItsSlotBack) {
    xtream.failAction("get_vod_streams", 500);
    EXPECT_ANY_THROW(runTask(browse().ensureVodCategoryAvailable(categoryOf(u"1"_s, u"Cat"_s, u"x"_s))));
    EXPECT_EQ(browse().vodCategorySlotsInUse(), 0);
    EXPECT_EQ(browse().vodCategoryFetchesRunning(), 0);
    EXPECT_TRUE(store().vodStreamCache().isEmpty());
    // A made category or one of no fitting source asks nothing.
    xtream.clearFailure("get_vod_streams");
    xtream.resetCounts();
    runTask(browse().ensureVodCategoryAvailable(
        IptvCategory({.id = u"catalog-group:vod:Cat"_s, .name = u"Cat"_s, .kind = IptvCategoryKind::vod})));
    runTask(browse().ensureVodCategoryAvailable(categoryOf(u"1"_s, u"Cat"_s, u"off"_s)));
    EXPECT_EQ(xtream.requests("get_vod_streams"), 0);
}

// Above 400 titles a category fetched while the catalogue is in memory switches it to the
// database; up to 400 it stays in memory. Either way the shelf then has titles.
TEST_F(VodBrowseTest, FourHundredAndOneTitlesGoToTheDatabase) {
    xtream.setVodStreams("[" + filmsJson("1", 400, 1000) + "," + filmsJson("2", 401, 5000) + "]");
    LogCapture log;
    runTask(browse().ensureVodCategoryAvailable(categoryOf(u"1"_s, u"Small"_s, u"x"_s)));
    EXPECT_FALSE(store().useVodDb());
    EXPECT_EQ(store().vodStreamCache().size(), 400);
    EXPECT_EQ(browse().vodShelfSample(u"Small"_s, 5).size(), 5);

    runTask(browse().ensureVodCategoryAvailable(categoryOf(u"2"_s, u"Large"_s, u"x"_s)));
    EXPECT_TRUE(store().useVodDb());
    EXPECT_TRUE(log.messages(u"vod").filter(u"db enabled reason=category-load"_s).size() == 1);
    // The switch took memory's 400 along.
    EXPECT_EQ(runTask(lib->vodDb().countItems()), 801);
    EXPECT_EQ(store().vodCacheCount(), 801);
    EXPECT_TRUE(store().vodDbSourceIds().contains(u"x"_s));
    EXPECT_TRUE(browse().hasOnDemandInGroup(u"Large"_s, false, u"x"_s));
    EXPECT_FALSE(browse().hasOnDemandInGroup(u"Large"_s, false, u"y"_s));
    const QList<MediaItem> page = runTask(
        browse().queryVodCatalogAsync(CatalogBrowsePrefs::defaults(), u"Large"_s, 60, false, std::nullopt));
    EXPECT_EQ(page.size(), 60);
    EXPECT_EQ(runTask(browse().vodShelfSampleAsync(u"Small"_s, 3)).size(), 3);
}

// A database page for 20 titles is topped up with catalogue-list items to 80, one for 100 to
// 300; a list item with a database row's id stays out; with no rows and no list, nothing.
TEST_F(VodBrowseTest, PagesAreToppedUpWithTheCatalogueList) {
    runTask(lib->vodDb().replaceSourceVod({titleOf(u"db-1"_s, u"x"_s, u"G"_s)}, u"x"_s));
    runTask(store().enableVodDb(u"test"_s));
    const CatalogBrowsePrefs titles =
        CatalogBrowsePrefs({.sort = CatalogBrowseSort::titleAsc, .hideWatched = false});
    EXPECT_EQ(runTask(browse().queryVodCatalogAsync(titles, u"G"_s, 20, false, std::nullopt)).size(), 1);
    EXPECT_TRUE(runTask(browse().queryVodCatalogAsync(titles, u"None"_s, 20, false, std::nullopt)).isEmpty());

    QList<MediaItem> catalog{titleOf(u"db-1"_s, u"x"_s, u"G"_s, MediaKind::vod, u"Duplicate"_s)};
    for (int i = 0; i < 400; ++i)
        catalog.append(titleOf(u"list-"_s + QString::number(i), u"x"_s, u"G"_s, MediaKind::vod,
                               u"List "_s + QString::number(1000 + i)));
    lib->setCatalog(catalog);
    const QList<MediaItem> page =
        browse().mergeByoVodIntoPage({titleOf(u"db-1"_s, u"x"_s, u"G"_s)}, 80, u"G"_s, false, std::nullopt);
    EXPECT_EQ(page.size(), 80);
    EXPECT_EQ(idsOf(page).count(u"db-1"_s), 1);
    EXPECT_EQ(page.first().title(), u"db-1"_s);
    EXPECT_EQ(runTask(browse().queryVodCatalogAsync(titles, u"G"_s, 100, false, std::nullopt)).size(), 100);
    EXPECT_EQ(browse().mergeByoVodIntoPage({}, 300, u"G"_s, false, std::nullopt).size(), 300);
    // Series only: the films of the list stay out.
    EXPECT_TRUE(browse().mergeByoVodIntoPage({}, 300, u"G"_s, true, std::nullopt).isEmpty());
    EXPECT_TRUE(runTask(browse().queryVodCatalogAsync(titles, u"None"_s, 20, false, std::nullopt)).isEmpty());
}

// A "load more" of the same page under the same revision reads only the rows after the last one
// it had, and gives what one larger read gives; a change of revision reads from the first row.
TEST_F(VodBrowseTest, LoadMoreReadsOnFromTheLastRow) {
    QList<MediaItem> rows;
    for (int i = 0; i < 2200; ++i)
        rows.append(titleOf(u"r"_s + QString::number(i), u"x"_s, u"G"_s, MediaKind::vod,
                            u"Title "_s + QString::number(i % 700)));
    runTask(lib->vodDb().replaceSourceVod(rows, u"x"_s));
    runTask(store().enableVodDb(u"test"_s));
    VodBrowse& b = browse();
    const int64_t before = b.pageRowsRead();
    const QList<MediaItem> first =
        runTask(b.pageVodFromDb(u"G"_s, 600, VodCatalogOrder::title, false, std::nullopt));
    EXPECT_EQ(first.size(), 1800);
    EXPECT_EQ(b.pageRowsRead() - before, 1800);
    const QList<MediaItem> more =
        runTask(b.pageVodFromDb(u"G"_s, 700, VodCatalogOrder::title, false, std::nullopt));
    EXPECT_EQ(b.pageRowsRead() - before, 2100);
    const QList<MediaItem> whole =
        runTask(lib->vodDb().pageItems({.limit = 2100,
                                        .order = VodCatalogOrder::title,
                                        .series = false,
                                        .allowedSourceIds = QStringList{u"x"_s, u"y"_s},
                                        .groupName = u"G"_s}));
    EXPECT_EQ(idsOf(more), idsOf(whole));
    // A smaller one reads nothing; the end of the rows is remembered.
    EXPECT_EQ(runTask(b.pageVodFromDb(u"G"_s, 100, VodCatalogOrder::title, false, std::nullopt)).size(),
              1500);
    EXPECT_EQ(runTask(b.pageVodFromDb(u"G"_s, 900, VodCatalogOrder::title, false, std::nullopt)).size(),
              2200);
    EXPECT_EQ(runTask(b.pageVodFromDb(u"G"_s, 1000, VodCatalogOrder::title, false, std::nullopt)).size(),
              2200);
    EXPECT_EQ(b.pageRowsRead() - before, 2200);

    store().touchVodCache();
    EXPECT_EQ(runTask(b.pageVodFromDb(u"G"_s, 600, VodCatalogOrder::title, false, std::nullopt)).size(),
              1800);
    EXPECT_EQ(b.pageRowsRead() - before, 4000);
}

// Shelf samples: nothing for count 0 or an empty group; a hide-watched sample reads at most 96
// rows.
TEST_F(VodBrowseTest, ShelfSampleBounds) {
    QList<MediaItem> rows;
    for (int i = 0; i < 300; ++i)
        rows.append(titleOf(u"r"_s + QString::number(i), u"x"_s, u"G"_s));
    runTask(lib->vodDb().replaceSourceVod(rows, u"x"_s));
    runTask(store().enableVodDb(u"test"_s));
    VodBrowse& b = browse();
    const int64_t before = b.pageRowsRead();
    EXPECT_TRUE(runTask(b.vodShelfSampleAsync(u"G"_s, 0)).isEmpty());
    EXPECT_TRUE(runTask(b.vodShelfSampleAsync(QString(), 5)).isEmpty());
    EXPECT_EQ(b.pageRowsRead(), before);
    const QList<MediaItem> sample =
        runTask(b.vodShelfSampleAsync(u"G"_s, 12, {.browse = CatalogBrowsePrefs::defaults()}));
    EXPECT_EQ(sample.size(), 12);
    EXPECT_EQ(b.pageRowsRead() - before, 96);
}

// Preferences are read once; the same preferences again neither notify nor save.
TEST_F(VodBrowseTest, BrowsePreferencesAreReadOnceAndSavedOnChange) {
    const CatalogBrowsePrefs years =
        CatalogBrowsePrefs({.sort = CatalogBrowseSort::yearDesc, .hideWatched = false});
    runTask(lib->store().saveCatalogBrowsePrefs(years));
    VodBrowse& b = browse();
    int changes = 0;
    QObject::connect(&b, &VodBrowse::browsePrefsChanged, [&changes] { ++changes; });
    EXPECT_EQ(runTask(b.loadCatalogBrowsePrefs()).stamp(), years.stamp());
    EXPECT_EQ(changes, 1);
    runTask(b.setCatalogBrowsePrefs(years));
    EXPECT_EQ(changes, 1);
    const CatalogBrowsePrefs titles = years.copyWith({.sort = CatalogBrowseSort::titleAsc});
    runTask(b.setCatalogBrowsePrefs(titles));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(runTask(lib->store().loadCatalogBrowsePrefs()).sort(), CatalogBrowseSort::titleAsc);
    EXPECT_EQ(VodBrowse::vodOrderForBrowse(titles), VodCatalogOrder::title);
    EXPECT_EQ(VodBrowse::vodOrderForBrowse(CatalogBrowsePrefs::defaults()), VodCatalogOrder::popularity);
    EXPECT_EQ(VodBrowse::vodOrderForBrowse(std::nullopt), VodCatalogOrder::title);
}

// The genre choices: at most 48, sorted whatever the case; all genres come from the content and
// the cached details and are rebuilt when the catalogue list changes.
TEST_F(VodBrowseTest, GenreChoicesAndAllGenres) {
    QList<MediaItem> catalog;
    for (int i = 0; i < 60; ++i) {
        MediaItem::Data d = titleOf(u"c"_s + QString::number(i), u"x"_s, u"G"_s).data();
        d.genres = {(i % 2 ? u"genre "_s : u"Genre "_s) + QString::number(100 + i)};
        catalog.append(MediaItem(std::move(d)));
    }
    lib->setCatalog(catalog);
    EXPECT_EQ(browse().allGenres().size(), 60);
    const QStringList options = browse().catalogBrowseGenreOptions(false);
    ASSERT_EQ(options.size(), 48);
    EXPECT_EQ(options.first(), u"Genre 100"_s);
    EXPECT_EQ(options.at(1), u"genre 101"_s);
    lib->setCatalog({});
    EXPECT_TRUE(browse().allGenres().isEmpty());
    EXPECT_TRUE(browse().allContent().isEmpty());
}

// Stale-while-revalidate: only enabled candidates; none for disabled ones.
TEST_F(VodBrowseTest, RevalidateStartsNothingForDisabledSources) {
    LogCapture log;
    browse().scheduleCatalogRevalidate(QSet<QString>{u"off"_s});
    EXPECT_TRUE(log.messages(u"vod").filter(u"stale-while-revalidate"_s).isEmpty());
}

} // namespace
} // namespace zelv::test

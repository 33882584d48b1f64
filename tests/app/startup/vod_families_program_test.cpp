// The families of an Xtream account's films through the program's library: 5,000 titles in 40
// film and 3 series categories, a third of them in two or three editions. After the worker's
// fill, an edition read from the database gives its whole family once the detail screen's
// hydrate has looked for it; after dispose, a new start finds the same family in the database
// without asking the server.

#include "app/startup/program_library.h"
#include "library/sources/source_sync_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_theme.h"
#include "storage/vod/vod_catalog_db.h"

#include <algorithm>
#include <string>

namespace zelv::test {
namespace {

constexpr int kFilms = 4'500;
constexpr int kSeries = 500;

// A family's word: its number in letters, closed by "z" so that no word starts another one
// ("Film Qdz" is family 3, "Film Qdaz" family 30), as a search finds real titles.
std::string wordOf(int family) {
    std::string out = "Q";
    for (const char c : std::to_string(family))
        out += char('a' + (c - '0'));
    return out + "z";
}

// Every third family comes in two or three editions.
std::string titlesJson(int count, const char* idKey, const char* word, int firstId, int categories,
                       int firstCategory) {
    static const char* const kEditions[] = {"", " 4K", " [FR]"};
    std::string out = "[";
    int family = 0;
    int n = 0;
    while (n < count) {
        const int editions = family % 3 == 0 ? 2 + family % 2 : 1;
        for (int e = 0; e < editions && n < count; ++e, ++n) {
            if (n) out += ',';
            out += "{\"";
            out += idKey;
            out += "\":" + std::to_string(firstId + n) + ",\"name\":\"" + word + " " + wordOf(family) +
                   kEditions[e] + "\",\"category_id\":\"" + std::to_string(firstCategory + n % categories) +
                   "\",\"container_extension\":\"mp4\"}";
        }
        ++family;
    }
    return out + "]";
}

std::string categoriesJson(int first, int count, const char* word) {
    std::string out = "[";
    for (int c = first; c < first + count; ++c)
        out += (c > first ? "," : "") + std::string("{\"category_id\":\"") + std::to_string(c) +
               "\",\"category_name\":\"" + word + " " + std::to_string(c) + "\"}";
    return out + "]";
}

QStringList sortedTitles(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.title());
    out.sort();
    return out;
}

class ProgramVodFamilies : public ProgramLibrary {
protected:
    void serve() override {
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories("[]");
        xtream.setLiveStreams("[]");
        xtream.setVodCategories(categoriesJson(1, 40, "Films"));
        xtream.setSeriesCategories(categoriesJson(101, 3, "Shows"));
        xtream.setVodStreams(titlesJson(kFilms, "stream_id", "Film", 1, 40, 1));
        xtream.setSeries(titlesJson(kSeries, "series_id", "Show", 1, 3, 101));
    }

    static bool spinLong(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(300000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }

    // An edition as the screens get it: a row of the catalogue database.
    MediaItem edition(const QString& title) {
        VodSearchQuery q;
        q.query = title;
        q.series = false;
        for (const MediaItem& m : runTask(lib->vodDb().searchFts(q)))
            if (m.title() == title) return m;
        ADD_FAILURE() << "no row titled " << title.toStdString();
        return {};
    }

    QStringList familyOf(const QString& title) {
        const MediaItem item = edition(title);
        VodFamilies& families = lib->vod().families();
        runTask(families.hydrateVodFamilyFromDb(item));
        return sortedTitles(families.vodVariantsFor(item));
    }
};

TEST_F(ProgramVodFamilies, AnEditionGivesItsFamilyAfterTheFillAndAfterANewStart) {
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

    // Family 3 has three editions, family 6 two, family 1 one; once the family was looked for,
    // every edition gives it.
    const QStringList three{u"Film Qdz"_s, u"Film Qdz 4K"_s, u"Film Qdz [FR]"_s};
    const QStringList two{u"Film Qgz"_s, u"Film Qgz 4K"_s};
    EXPECT_EQ(familyOf(u"Film Qdz"_s), three);
    for (const QString& other : {u"Film Qdz 4K"_s, u"Film Qdz [FR]"_s})
        EXPECT_EQ(sortedTitles(lib->vod().families().vodVariantsFor(edition(other))), three);
    EXPECT_EQ(familyOf(u"Film Qgz"_s), two);
    EXPECT_EQ(familyOf(u"Film Qbz"_s), QStringList{u"Film Qbz"_s});
    // The tiles of a page: one per family.
    const QList<MediaItem> page{edition(u"Film Qdz"_s), edition(u"Film Qdz [FR]"_s), edition(u"Film Qbz"_s)};
    EXPECT_EQ(lib->vod().families().collapseVodVariants(page).size(), 2);

    runTask(lib->dispose());
    lib.reset();

    // A new start: the same families from the database, and the server is not asked.
    xtream.resetCounts();
    start();
    ASSERT_TRUE(lib->vod().useVodDb());
    EXPECT_EQ(familyOf(u"Film Qdz"_s), three);
    EXPECT_EQ(sortedTitles(lib->vod().families().vodVariantsFor(edition(u"Film Qdz [FR]"_s))), three);
    EXPECT_EQ(familyOf(u"Film Qgz"_s), two);
    EXPECT_EQ(xtream.requests("get_vod_streams"), 0);
    EXPECT_EQ(xtream.requests("get_series"), 0);
}

} // namespace
} // namespace zelv::test

// One row per title: the families of films and series across sources and editions (with a
// variant that is no hit bridging two hits), live editions with catch-up, guide hits beside
// their channel, episodes apart from their series, the title-and-year key of series, and the
// fully determined order.

#include "library/core/library_test_env.h"
#include "library/guide/epg_search.h"
#include "library/search/library_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

// Builds the item through itemOf, then copies its Data out, sets the title and builds a new item
// from it. A title given in extra is overwritten by the argument.
MediaItem titled(const QString& id, const QString& title, const QString& sourceId,
                 MediaItem::Data extra = {}) {
    MediaItem::Data d = itemOf(id, MediaOrigin::iptvXtream, sourceId, {}, std::move(extra)).data();
    d.title = title;
    return MediaItem(std::move(d));
}

// The kind is forced to vod whatever extra says, so an episode in these tests is a vod item that
// carries season and episode numbers.
MediaItem film(const QString& id, const QString& title, const QString& sourceId, MediaItem::Data extra = {}) {
    extra.kind = MediaKind::vod;
    return titled(id, title, sourceId, std::move(extra));
}

// Channels made here share source a, so two of them differ in id, name and catch-up days alone.
MediaItem channel(const QString& id, const QString& name, int64_t catchupDays = 0) {
    return titled(id, name, u"a"_s, {.kind = MediaKind::live, .catchupDays = catchupDays});
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.id());
    return out;
}

class SearchCollapseTest : public LibraryTestEnv {
protected:
    // The base set-up runs first because makeLibrary needs its environment. The three source ids
    // match the sourceId values the tests give their items.
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources(
            {sourceOf(u"a"_s, T::custom), sourceOf(u"b"_s, T::custom), sourceOf(u"c"_s, T::custom)});
        lib->markHomeRevealSettled(u"test"_s);
    }
    // Disposal runs to its end before the provider is destroyed, and both happen before the base
    // class takes its environment down.
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    // Puts the items in the stream cache by id, so two items with one id would leave the later
    // one. Held items are known to the library without being search hits.
    void hold(const QList<MediaItem>& items) {
        QHash<QString, MediaItem> cache;
        for (const MediaItem& m : items)
            cache.insert(m.id(), m);
        lib->vod().setVodStreamCache(cache);
    }
    SearchCollapse& collapse() { return lib->search().collapse(); }

    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(SearchCollapseTest, NothingInNothingOut) {
    // Two ways to get an empty result: no hits with room for ten rows, and one hit with a limit of
    // zero.
    EXPECT_TRUE(collapse().collapseSearchHits({}, 10, u"x"_s).isEmpty());
    EXPECT_TRUE(collapse().collapseSearchHits({film(u"1"_s, u"Heat"_s, u"a"_s)}, 0, u"x"_s).isEmpty());
}

TEST_F(SearchCollapseTest, ThreeSourcesOfOneFilmGiveTheFamilysPreferredRow) {
    const QList<MediaItem> editions = {film(u"a1"_s, u"The Matrix (1999) [FR]"_s, u"a"_s, {.tmdbId = 603}),
                                       film(u"b1"_s, u"The Matrix (1999)"_s, u"b"_s, {.tmdbId = 603}),
                                       film(u"c1"_s, u"The Matrix 4K (1999)"_s, u"c"_s, {.tmdbId = 603})};
    hold(editions);
    const QList<MediaItem> out = collapse().collapseSearchHits(editions, 10, u"matrix"_s);
    ASSERT_EQ(out.size(), 1);
    // The expected id is asked of the families instead of written down, so the test pins that
    // search and families agree, not which edition wins.
    EXPECT_EQ(out[0].id(), lib->vod().families().resolveVodVariant(editions[0]).id());
    // The dedupe key is the family's, whichever edition asks.
    for (const MediaItem& m : editions)
        EXPECT_EQ(collapse().searchDedupeKey(m), collapse().searchDedupeKey(editions[1]));
}

TEST_F(SearchCollapseTest, AVariantThatIsNoHitBridgesTwoHits) {
    // This film has an id but no year, and the next a year but no id, so their own fields don't
    // settle that they are one film. The bridge shares 949 with the first, and title and year with
    // the second.
    const MediaItem byId = film(u"a1"_s, u"Heat"_s, u"a"_s, {.tmdbId = 949});
    const MediaItem byName = film(u"b1"_s, u"Heat (1995)"_s, u"b"_s);
    const MediaItem bridge = film(u"c1"_s, u"Heat (1995)"_s, u"c"_s, {.tmdbId = 949});
    hold({byId, byName, bridge});
    // The bridge is held but not passed as a hit, so the single row depends on the collapse
    // looking at held variants too.
    EXPECT_EQ(collapse().collapseSearchHits({byId, byName}, 10, u"heat"_s).size(), 1);
}

TEST_F(SearchCollapseTest, EpisodesLiveEditionsAndGuideHits) {
    // Series and episode share title and source on purpose: the equal title must not merge them.
    const MediaItem series = titled(u"s1"_s, u"Dark"_s, u"a"_s, {.kind = MediaKind::series, .tmdbId = 70523});
    const MediaItem episode = film(u"e1"_s, u"Dark"_s, u"a"_s, {.seasonNumber = 1, .episodeNumber = 1});
    const MediaItem hd = channel(u"l1"_s, u"Arte HD"_s);
    const MediaItem fhd = channel(u"l2"_s, u"Arte FHD"_s, 7);
    MediaItem::Data guide = channel(u"g1"_s, u"Dark at Arte"_s).data();
    // The tag marks this live item as a guide hit; without it the row would be a plain channel.
    guide.tags = {EpgSearch::kTag};
    const MediaItem guideHit(guide);
    const QList<MediaItem> out =
        collapse().collapseSearchHits({series, episode, hd, fhd, guideHit, episode}, 10, {});
    // One live row, the edition with catch-up; the episode once beside its series (equal titles
    // in id order).
    EXPECT_EQ(idsOf(out), (QStringList{u"l2"_s, u"e1"_s, u"s1"_s, u"g1"_s}));
}

TEST_F(SearchCollapseTest, SeriesWithoutIdsMeetByTitleAndYear) {
    const struct {
        const char* name;
        std::optional<int64_t> secondYear;
        int rows;
    } cases[] = {{"same year", 2011, 1}, {"another year", 2012, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither series has a tmdbId and their sources differ, which leaves title and year to
        // compare: 2011 with 2011 gives one row, 2011 with 2012 gives two.
        const MediaItem a =
            titled(u"s1"_s, u"Black Mirror"_s, u"a"_s, {.kind = MediaKind::series, .year = 2011});
        const MediaItem b =
            titled(u"s2"_s, u"Black Mirror"_s, u"b"_s, {.kind = MediaKind::series, .year = c.secondYear});
        EXPECT_EQ(collapse().collapseSearchHits({a, b}, 10, u"black"_s).size(), c.rows);
        // Key equality must follow the row count, or the key and the collapse would disagree about
        // what one title is.
        EXPECT_EQ(collapse().searchDedupeKey(a) == collapse().searchDedupeKey(b), c.rows == 1);
    }
}

TEST_F(SearchCollapseTest, TheOrderIsFullyDetermined) {
    // Equal scores fall back to the display title, then the source, then the id.
    const QList<MediaItem> hits = {film(u"3"_s, u"Alpha Two"_s, u"b"_s), film(u"2"_s, u"Alpha Two"_s, u"a"_s),
                                   film(u"1"_s, u"Alpha One"_s, u"a"_s),
                                   film(u"0"_s, u"Zeta Alpha"_s, u"a"_s)};
    const QList<MediaItem> distinct = {film(u"1"_s, u"Alpha One"_s, u"a"_s),
                                       film(u"5"_s, u"Beta Alpha Three"_s, u"a"_s),
                                       film(u"4"_s, u"Alpha Four"_s, u"a"_s)};
    // Alpha Four comes before Alpha One by title, and Beta Alpha Three, which doesn't start with
    // the query, comes last: 4, 1, 5.
    EXPECT_EQ(idsOf(collapse().collapseSearchHits(distinct, 10, u"alpha"_s)),
              (QStringList{u"4"_s, u"1"_s, u"5"_s}));
    // A query of blanks leaves plain title order, which for these three titles is the same list.
    EXPECT_EQ(idsOf(collapse().collapseSearchHits(distinct, 10, u"   "_s)),
              (QStringList{u"4"_s, u"1"_s, u"5"_s}));
    // Zeta Alpha is last in the input and last by title, yet leads because it matches the query.
    // The limit of 2 must therefore be applied after sorting; Alpha One takes the second place by
    // title and Alpha Two is cut off.
    EXPECT_EQ(idsOf(collapse().collapseSearchHits(hits, 2, u"zeta"_s)), (QStringList{u"0"_s, u"1"_s}));
}

} // namespace
} // namespace zelv::test

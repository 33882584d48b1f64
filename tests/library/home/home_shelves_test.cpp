// The home rows' helpers: one tile per title of visible sources, the content stamp (history head
// only), the captions ("2 sources", "SIMKL" for tracker progress), library-backed items, the
// family hydrate queue (deduped, none without the catalogue database), and the recommendations
// (one list object while the inputs stay, completed titles never, no remote run without a key).

#include "library/core/library_test_env.h"
#include "library/history/history_theme.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/home/vod_suggestions.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

MediaItem titled(const QString& id, const QString& title, const QString& sourceId, MediaItem::Data extra = {},
                 MediaOrigin origin = MediaOrigin::iptvM3u) {
    // Films whose title starts with "Heat" share one tmdbId unless the caller set another, so
    // "Heat (1995)" and "Heat 4K (1995)" carry the same id. This has to come before extra is moved
    // away on the next line.
    if (extra.kind == MediaKind::vod && !extra.tmdbId && title.startsWith(u"Heat")) extra.tmdbId = 949;
    MediaItem::Data d = itemOf(id, origin, sourceId, {}, std::move(extra)).data();
    // The title is written last, on a copy of the data, and replaces whatever itemOf put there.
    d.title = title;
    return MediaItem(std::move(d));
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.id());
    return out;
}

class HomeShelvesTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        // Two sources are enabled and "off" is not, so items of "off" stand for titles the home
        // rows must not show.
        lib->sources().setSources(
            {sourceOf(u"a"_s, T::m3u, u"Alpha"_s), sourceOf(u"b"_s, T::m3u, u"Beta"_s),
             sourceOf(u"off"_s, T::m3u, u"Off"_s, IptvSource::Fields{.enabled = false})});
        lib->markHomeRevealSettled(u"test"_s);
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    // The whole stream cache is replaced, not added to. It is keyed by id, so of two items with
    // the same id the later one stays.
    void hold(const QList<MediaItem>& items) {
        QHash<QString, MediaItem> cache;
        for (const MediaItem& m : items)
            cache.insert(m.id(), m);
        lib->vod().setVodStreamCache(cache);
    }
    HomeShelves& shelves() { return lib->home().shelves(); }

    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(HomeShelvesTest, ARowShowsOneTilePerTitleOfVisibleSources) {
    const MediaItem a = titled(u"a1"_s, u"Heat (1995)"_s, u"a"_s, {.kind = MediaKind::vod});
    const MediaItem b = titled(u"b1"_s, u"Heat 4K (1995)"_s, u"b"_s, {.kind = MediaKind::vod});
    const MediaItem hidden = titled(u"o1"_s, u"Alien (1979)"_s, u"off"_s, {.kind = MediaKind::vod});
    const MediaItem other = titled(u"a2"_s, u"Alien (1979)"_s, u"a"_s, {.kind = MediaKind::vod});
    hold({a, b, hidden, other});
    // Four items give two tiles: the two Heat films fall together, and the Alien of the disabled
    // source is dropped while the same title from "a" stays. The order follows the first item of a
    // title, so Heat comes first.
    const QList<MediaItem> row = shelves().collapseHomeShelfItems({b, a, hidden, other}, 10);
    ASSERT_EQ(row.size(), 2);
    // The tile is the variant the families choose for the film, which need not be the item that
    // was passed in.
    EXPECT_EQ(row[0].id(), lib->vod().families().resolveVodVariant(b).id());
    EXPECT_EQ(row[1].id(), u"a2"_s);
    EXPECT_EQ(shelves().collapseHomeShelfItems({b, a, hidden, other}, 1).size(), 1);
    // This row starts from the other Heat variant and still ends with the same ids, because both
    // variants resolve to one tile.
    EXPECT_TRUE(HomeShelves::sameShelfIds(row, shelves().collapseHomeShelfItems({a, other}, 10)));
    EXPECT_FALSE(HomeShelves::sameShelfIds(row, {other}));
    // A film of two sources is captioned with the count, one of a single source with its name.
    EXPECT_EQ(shelves().vodSourceCountFor(a), 2);
    EXPECT_EQ(shelves().shelfSourceLabelFor(a), u"2 sources"_s);
    // Alien is held from "off" as well, but a disabled source does not count, so the caption is
    // the source's name and not "2 sources".
    EXPECT_EQ(shelves().shelfSourceLabelFor(other), lib->sources().sourceLabelFor(other));
}

TEST_F(HomeShelvesTest, TheStampFollowsTheHistoryHeadOnly) {
    auto entry = [](const QString& id, double progress) {
        return titled(id, id, u"a"_s, {.kind = MediaKind::vod, .progress = progress});
    };
    lib->history().setHistory({});
    const int64_t empty = shelves().homeShelfContentStamp();
    lib->history().setHistory({entry(u"1"_s, 0.1), entry(u"2"_s, 0.2), entry(u"3"_s, 0.3)});
    const int64_t three = shelves().homeShelfContentStamp();
    EXPECT_NE(three, empty);
    // Only the third entry moves, from 0.3 to 0.9, so an unchanged stamp shows that it is left
    // out.
    lib->history().setHistory({entry(u"1"_s, 0.1), entry(u"2"_s, 0.2), entry(u"3"_s, 0.9)});
    EXPECT_EQ(shelves().homeShelfContentStamp(), three) << "the third entry is not looked at";
    // Now the first entry moves from 0.1 to 0.5. The third keeps its 0.9, so the difference can
    // come only from the head.
    lib->history().setHistory({entry(u"1"_s, 0.5), entry(u"2"_s, 0.2), entry(u"3"_s, 0.9)});
    EXPECT_NE(shelves().homeShelfContentStamp(), three);
}

TEST_F(HomeShelvesTest, TrackerProgressIsCaptionedSimklAndUrlsAreBackedOnlyWhenKept) {
    // At 0.5 the show is captioned as tracker progress, at 0.995 it no longer is, and an episode
    // count in the subtitle brings the caption back even at 0.995.
    const struct {
        const char* name;
        double progress;
        std::optional<QString> subtitle;
        bool simkl;
    } cases[] = {
        {"watching at half", 0.5, std::nullopt, true},
        {"almost done", 0.995, std::nullopt, false},
        {"almost done with an episode count", 0.995, u"4/12 eps"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaItem show = titled(u"simkl:1"_s, u"Dark"_s, {},
                                      {.kind = MediaKind::series,
                                       .subtitle = c.subtitle,
                                       .progress = c.progress,
                                       .tags = {u"simkl-watching"_s}},
                                      MediaOrigin::url);
        EXPECT_EQ(shelves().shelfSourceLabelFor(show) == u"SIMKL"_s, c.simkl)
            << shelves().shelfSourceLabelFor(show).toStdString();
    }
    const MediaItem link = titled(u"u1"_s, u"Clip"_s, {}, {.kind = MediaKind::network}, MediaOrigin::url);
    // The link has no source and is in no list of the library yet. The same item passes once it is
    // among the local media.
    EXPECT_FALSE(shelves().isLibraryBackedShelfItem(link));
    lib->setLocalMedia({link});
    EXPECT_TRUE(shelves().isLibraryBackedShelfItem(link));
    // This film was not put in any list; belonging to source "a" is enough.
    EXPECT_TRUE(shelves().isLibraryBackedShelfItem(titled(u"m"_s, u"M"_s, u"a"_s, {.kind = MediaKind::vod})));
}

TEST_F(HomeShelvesTest, TheFamilyHydrateQueueNeedsTheDatabaseAndQueuesOnce) {
    const MediaItem film = titled(u"a1"_s, u"Heat (1995)"_s, u"a"_s, {.kind = MediaKind::vod});
    shelves().enqueueHomeFamilyHydrate({film});
    EXPECT_EQ(shelves().homeFamilyHydrateQueued(), 0) << "nothing without the catalogue database";
    runTask(lib->vod().enableVodDb(u"test"_s));
    // The database has to be enabled before this call, as the one above queued nothing. The film
    // is given twice in one call and again in a later one, and the queue stays at one both times.
    shelves().enqueueHomeFamilyHydrate({film, film});
    EXPECT_EQ(shelves().homeFamilyHydrateQueued(), 1);
    EXPECT_TRUE(shelves().homeFamilyHydratePumpScheduled());
    shelves().enqueueHomeFamilyHydrate({film});
    EXPECT_EQ(shelves().homeFamilyHydrateQueued(), 1);
    // The queue is emptied in stages: the idle task starts the pump, then due timers and posted
    // events carry it on. The loop also waits for a running pump, as an empty queue alone does not
    // mean that its work is done. Twenty rounds are the limit.
    scheduler.runIdle();
    for (int i = 0; i < 20 && shelves().homeFamilyHydrateQueued() + shelves().homeFamilyHydratePumping();
         ++i) {
        timers.runDue();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(shelves().homeFamilyHydrateQueued(), 0);
    // Its family is hydrated now: it is not queued again.
    shelves().enqueueHomeFamilyHydrate({film});
    EXPECT_EQ(shelves().homeFamilyHydrateQueued(), 0);
}

TEST_F(HomeShelvesTest, RecommendationsAreCachedNeverCompletedAndNeedAKeyForTheRemoteRun) {
    // At 0.97 the film counts as completed, so it is left out although it is on the watchlist.
    const MediaItem done =
        titled(u"d"_s, u"Alien (1979)"_s, u"a"_s, {.kind = MediaKind::vod, .progress = 0.97});
    const MediaItem heat = titled(u"h"_s, u"Heat (1995)"_s, u"a"_s, {.kind = MediaKind::vod});
    lib->setWatchlist({done, heat});
    lib->history().setHistory({done});
    Recommendations& r = lib->home().recommendations();
    const QList<MediaItem>& first = r.recommendations();
    EXPECT_EQ(idsOf(first), QStringList{u"h"_s});
    // The addresses are compared, not the contents: a second call with the same inputs hands out
    // the same list object, and the build count stays at 1.
    EXPECT_EQ(&r.recommendations(), &first);
    EXPECT_EQ(r.recommendationsBuilds(), 1);
    // The watchlist now holds three films, of which the completed one is left out. The change of
    // input is enough for a rebuild, without an explicit invalidation.
    lib->setWatchlist({done, heat, titled(u"x"_s, u"Ran (1985)"_s, u"b"_s, {.kind = MediaKind::vod})});
    EXPECT_EQ(r.recommendations().size(), 2);
    EXPECT_EQ(r.recommendationsBuilds(), 2);
    // The inputs are the same as before, so the third build is due to the invalidation alone.
    shelves().invalidateHomeShelfCaches();
    r.recommendations();
    EXPECT_EQ(r.recommendationsBuilds(), 3);
    EXPECT_FALSE(r.remoteBoostsRunning()) << "no TMDB key, no remote run";
}

TEST_F(HomeShelvesTest, SuggestionsShareAGenreAndNeverTheItemItself) {
    // One shared genre is enough, and letter case does not matter: "Crime" here meets "crime" of
    // the next film. The comedy shares none.
    const MediaItem playing = titled(u"p"_s, u"Heat (1995)"_s, u"a"_s,
                                     {.kind = MediaKind::vod, .genres = {u"Drama"_s, u"Crime"_s}});
    const MediaItem crime =
        titled(u"c"_s, u"Ronin (1998)"_s, u"a"_s, {.kind = MediaKind::vod, .genres = {u"crime"_s}});
    const MediaItem comedy =
        titled(u"k"_s, u"Big (1988)"_s, u"a"_s, {.kind = MediaKind::vod, .genres = {u"Comedy"_s}});
    lib->setWatchlist({playing, crime, comedy});
    VodSuggestions& s = lib->home().suggestions();
    EXPECT_EQ(idsOf(s.vodSuggestionsFor(playing, 12)), QStringList{u"c"_s});
    // This film is not on the watchlist and has no genres to match, so all three films of the
    // watchlist are offered.
    const MediaItem bare = titled(u"b"_s, u"Alien (1979)"_s, u"a"_s, {.kind = MediaKind::vod});
    EXPECT_EQ(idsOf(s.vodSuggestionsFor(bare, 12)).size(), 3) << "without genres every recommendation serves";
    EXPECT_EQ(idsOf(s.vodSuggestionsFor(bare, 1)).size(), 1);
    // A limit of zero gives an empty list in both the direct and the asynchronous form, even
    // though a match exists.
    EXPECT_TRUE(s.vodSuggestionsFor(playing, 0).isEmpty());
    EXPECT_TRUE(runTask(s.vodSuggestionsForAsync(playing, 0)).isEmpty());
    EXPECT_EQ(idsOf(runTask(s.vodSuggestionsForAsync(playing, 12))), QStringList{u"c"_s});
}

} // namespace
} // namespace zelv::test

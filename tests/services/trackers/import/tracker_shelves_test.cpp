/*
 * Runs tracker rows from Simkl, Trakt, BetaSeries, Serializd and Letterboxd through the shelf code
 * against small local libraries. Resolving turns each accepted row into the matching local item,
 * or into a shell that carries the tracker's id when nothing matches. Relinking later takes a
 * stored shelf and swaps shells for local items once these can be found, and hands back the same
 * list pointer when nothing changed. The coroutine versions are driven to completion by `runTask`,
 * and a scoped frame scheduler counts how often they yield.
 */
#include "services/trackers/import/tracker_shelves.h"

#include "foundation/async/recording_frame_scheduler.h"
#include "foundation/async/timer_source.h"
#include "models/trackers/tracker_list_shells.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// `id`, `playUrl` and `kind` overwrite whatever `extra` holds, so a kind must be passed as the
// second argument. A missing title falls back to the id, which is why the sort checks can compare
// ids although the shelf sorts by title.
MediaItem local(const QString& id, MediaKind kind = MediaKind::vod, MediaItem::Data extra = {}) {
    extra.id = id;
    if (extra.title.isEmpty()) extra.title = id;
    extra.playUrl = u"http://x/"_s + id;
    extra.kind = kind;
    return MediaItem(std::move(extra));
}

// Makes a new shared list on each call. Comparing two `ItemList` values compares pointers, so
// `EXPECT_EQ(result, input)` proves that the same list came back, not just an equal one.
ItemList listOf(QList<MediaItem> items) {
    return std::make_shared<const QList<MediaItem>>(std::move(items));
}

// The Trakt and Letterboxd tests use this same Simkl-named index for their matching.
IndexPtr indexOf(const QList<MediaItem>& items) {
    return std::make_shared<const SimklMatchIndex>(items);
}

QStringList ids(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.id());
    return out;
}

// Six entries shrink to three items: the two rows with TMDB id 1 meet in one local show, the
// completed row is dropped, and the two unmatched rows with Simkl id 5 share one shell.
TEST(TrackerShelves, SimklWatchingResolve) {
    const MediaItem show = local(u"show"_s, MediaKind::series, {.tmdbId = 1});
    const MediaItem::Data started{.progress = 0.01, .tmdbId = 2};
    const TrackerMatchPools pools{.catalog = listOf({show, local(u"f2"_s, MediaKind::vod, started)})};
    const QList<SimklLibraryItem> entries{
        {.title = u"Show"_s, .isShow = true, .ids = {.tmdb = 1}, .watchedEpisodes = 3, .totalEpisodes = 10},
        {.title = u"Show again"_s, .isShow = true, .ids = {.tmdb = 1}},           // the same local item
        {.title = u"Done"_s, .ids = {.simkl = u"9"_s}, .status = u"completed"_s}, // not watching
        {.title = u"Gone"_s, .ids = {.simkl = u"5"_s}},
        {.title = u"Gone twin"_s, .ids = {.simkl = u"5"_s}},
        {.title = u"Film"_s, .ids = {.tmdb = 2}, .watchedEpisodes = 3, .totalEpisodes = 10},
    };
    // The recording scheduler has to be installed before the resolver runs, or its yields would
    // not be counted in `frames`.
    RecordingFrameScheduler frames;
    ScopedFrameScheduler installed(frames);
    const QList<MediaItem> shelf =
        runTask(resolveSimklWatchingItemsAsync(entries, pools, nullptr, TimerSource::system()));
    // Undated, so by title in code-unit order: "Gone" before "f2" before "show".
    EXPECT_EQ(ids(shelf), (QStringList{u"simkl:5"_s, u"f2"_s, u"show"_s}));
    // The local show has no progress of its own, so the tracker's 3 of 10 episodes gives 0.3.
    EXPECT_DOUBLE_EQ(shelf[2].progress(), 0.3);
    EXPECT_DOUBLE_EQ(shelf[1].progress(), 0.3); // 0.01 counts as not started
    EXPECT_EQ(shelf[0].tags(), QStringList{u"simkl-watching"_s});
    EXPECT_TRUE(isSimklWatchingShell(shelf[0]));
    EXPECT_GE(frames.yields().size(), 1u);
}

TEST(TrackerShelves, SimklWatchingProgressRule) {
    // Each case holds the local progress, the watched episodes out of 10 and the expected result.
    // The further of the two wins: 0.01 against 0.3 gives 0.3, 0.5 against 0.3 stays 0.5, and 0.5
    // against 0.8 gives 0.8.
    const QList<std::tuple<double, int, double>> cases{{0.01, 3, 0.3}, {0.5, 3, 0.5}, {0.5, 8, 0.8}};
    for (const auto& [mine, watched, expected] : cases) {
        const MediaItem m = local(u"s"_s, MediaKind::series, {.progress = mine});
        const MediaItem out = applySimklWatchingMeta(
            m, {.title = u"S"_s, .isShow = true, .watchedEpisodes = watched, .totalEpisodes = 10});
        EXPECT_DOUBLE_EQ(out.progress(), expected) << mine << " " << watched;
    }
}

TEST(TrackerShelves, SimklPlanTagsOnceAndShellIds) {
    // The item already carries the plan tag, ahead of another one. Resolving must not add it
    // twice: the tag ends up once, at the end, after `x`.
    const MediaItem tagged =
        local(u"f"_s, MediaKind::vod, {.tmdbId = 3, .tags = {u"simkl-plantowatch"_s, u"x"_s}});
    const TrackerMatchPools pools{.catalog = listOf({tagged})};
    // Both spellings of the plan status are accepted, while the `watching` row is left out, hence
    // two results from three rows.
    const QList<MediaItem> shelf = runTask(
        resolveSimklPlanToWatchItemsAsync({{.title = u"F"_s, .ids = {.tmdb = 3}, .status = u"plantowatch"_s},
                                           {.title = u"  Two  Words "_s, .status = u"plan to watch"_s},
                                           {.title = u"W"_s, .status = u"watching"_s}},
                                          pools, nullptr, TimerSource::system()));
    ASSERT_EQ(shelf.size(), 2);
    // This test does not depend on the shelf's order, so the local film is looked up by id and the
    // other item must be the shell.
    const MediaItem& f = shelf[0].id() == u"f" ? shelf[0] : shelf[1];
    const MediaItem& shell = shelf[0].id() == u"f" ? shelf[1] : shelf[0];
    EXPECT_EQ(f.tags(), (QStringList{u"x"_s, u"simkl-plantowatch"_s}));
    // An entry without ids gets its shell id from the title: lower case, with each run of blanks
    // turned into one dash. The blanks at both ends count too, so the title is not trimmed first.
    EXPECT_EQ(shell.id(), u"simkl-plan:-two-words-");
    EXPECT_TRUE(isSimklPlanShell(shell));
    EXPECT_FALSE(isSimklWatchingShell(shell));
    EXPECT_EQ(simklLibraryShell({}).id(), u"simkl:");
    // With several ids present the AniList one is taken before the TMDB one, and `al-` keeps its
    // number apart from those of other services.
    EXPECT_EQ(simklLibraryShell({.ids = {.tmdb = 7, .anilist = 4}}).id(), u"simkl:al-4");
}

TEST(TrackerShelves, ShelfOrder) {
    QList<MediaItem> shelf{local(u"avatar"_s), local(u"Zodiac"_s),
                           local(u"old"_s).copyWith({.lastWatchedAt = DateTime::utc(2024, 1, 1)}),
                           local(u"new"_s).copyWith({.lastWatchedAt = DateTime::utc(2025, 1, 1)})};
    // Dated items come first, the newest leading, then the undated ones by title. `Zodiac`
    // precedes `avatar` because an upper-case Z (90) has a lower code unit than a lower-case a
    // (97).
    sortWatchingShelf(shelf);
    EXPECT_EQ(ids(shelf), (QStringList{u"new"_s, u"old"_s, u"Zodiac"_s, u"avatar"_s}));
}

TEST(TrackerShelves, SimklRelinks) {
    // The episodes further down name `s1` as their series, which equals both the id and the stream
    // id here.
    const MediaItem series = local(u"s1"_s, MediaKind::series, {.streamId = u"s1"_s, .tmdbId = 10});
    const MediaItem film = local(u"f1"_s, MediaKind::vod, {.progress = 0.4, .tmdbId = 20});
    const IndexPtr index = indexOf({series, film});
    // Nothing to link: the very list; an empty one too.
    const ItemList plain =
        listOf({local(u"a"_s), simklLibraryShell({.title = u"Nowhere"_s}, u"simkl-plantowatch"_s)});
    EXPECT_EQ(runTask(relinkSimklPlanItemsAsync(plain, index)), plain);
    const ItemList empty = listOf({});
    EXPECT_EQ(runTask(relinkSimklWatchingItemsAsync(empty, index)), empty);

    // The shell holds TMDB id 20, which the index knows as `f1`. The local film replaces it with
    // its own progress of 0.4 and gains the shelf's tag.
    const ItemList plan =
        listOf({simklLibraryShell({.title = u"F"_s, .ids = {.tmdb = 20}}, u"simkl-plantowatch"_s)});
    const ItemList linked = runTask(relinkSimklPlanItemsAsync(plan, index));
    // A changed shelf comes back as a new list, since the stored one is const and may be shared.
    ASSERT_NE(linked, plan);
    EXPECT_EQ(linked->at(0).id(), u"f1");
    EXPECT_EQ(linked->at(0).tags(), QStringList{u"simkl-plantowatch"_s});
    EXPECT_DOUBLE_EQ(linked->at(0).progress(), 0.4);

    // Three episodes of one local series become the series, with the first one's watch data.
    const auto episode = [](int n, std::optional<QString> sid) {
        // Progress grows with the number (0.1, 0.2, 0.3), so the result shows which episode
        // supplied the watch data.
        return MediaItem({.id = u"e%1"_s.arg(n),
                          .title = u"Episode %1"_s.arg(n),
                          .playUrl = u"u"_s,
                          .progress = 0.1 * n,
                          .seasonNumber = 1,
                          .episodeNumber = n,
                          .seriesId = sid});
    };
    const ItemList watching = listOf({episode(1, u"s1"_s), episode(2, u"s1"_s), episode(3, u"s1"_s)});
    const ItemList promoted = runTask(relinkSimklWatchingItemsAsync(watching, index));
    ASSERT_EQ(promoted->size(), 1);
    EXPECT_EQ(promoted->at(0).id(), u"s1");
    EXPECT_DOUBLE_EQ(promoted->at(0).progress(), 0.1);
}

TEST(TrackerShelves, OrphanEpisodeTitles) {
    // The id, season and episode number stay fixed, so differences between the cases come from the
    // title, subtitle and series id.
    const auto orphan = [](QString title, std::optional<QString> subtitle, std::optional<QString> sid) {
        return MediaItem({.id = u"ep-9"_s,
                          .title = title,
                          .playUrl = u"u"_s,
                          .subtitle = subtitle,
                          .seasonNumber = 1,
                          .episodeNumber = 4,
                          .seriesId = sid});
    };
    struct Case {
        MediaItem episode;
        QString title;
        QString id;
    };
    // A generic title such as `Episode 4` or `ep4` is replaced: first by the subtitle's part
    // before the dot, unless that is an episode count like `4/9 eps`, then by the trimmed series
    // id, and last by the item's own id. `The Pilot` is kept. The shell id uses the trimmed series
    // id, or else the episode's id.
    const QList<Case> cases{
        {orphan(u"Episode 4"_s, u"Harbour Lights · S01E04"_s, u"77"_s), u"Harbour Lights"_s, u"simkl:77"_s},
        {orphan(u"Episode 4"_s, u"4/9 eps · Next S01E05"_s, u" 77 "_s), u"77"_s, u"simkl:77"_s},
        {orphan(u"ep4"_s, std::nullopt, std::nullopt), u"ep-9"_s, u"simkl:ep-9"_s},
        {orphan(u"The Pilot"_s, std::nullopt, std::nullopt), u"The Pilot"_s, u"simkl:ep-9"_s},
    };
    for (const Case& c : cases) {
        const MediaItem shell = watchingShellFromOrphanEpisode(c.episode);
        EXPECT_EQ(shell.title(), c.title);
        EXPECT_EQ(shell.id(), c.id);
        EXPECT_EQ(shell.kind(), MediaKind::series);
        EXPECT_TRUE(isSimklWatchingShell(shell));
    }
}

TEST(TrackerShelves, Trakt) {
    const MediaItem film = local(u"film-1399"_s, MediaKind::vod, {.tmdbId = 1399});
    // This film already has a Trakt id. The row that matches it by TMDB id 8 brings 77, which must
    // not replace the local 5, whereas `plain` has none and takes 79 from its row.
    const MediaItem withId = local(u"own"_s, MediaKind::vod, {.traktId = u"5"_s, .tmdbId = 8});
    const IndexPtr index = indexOf({film, withId, local(u"plain"_s, MediaKind::vod, {.tmdbId = 9})});
    // Four rows give three items, because `Own` and `Own twice` both lead to the same local film.
    const QList<MediaItem> shelf = runTask(resolveTraktWatchlistItemsAsync(
        {{.title = u"Thrones"_s, .isShow = true, .traktId = 1, .tmdbId = 1399},
         {.title = u"Own"_s, .traktId = 77, .tmdbId = 8},
         {.title = u"Own twice"_s, .traktId = 78, .tmdbId = 8},
         {.title = u"Plain"_s, .traktId = 79, .tmdbId = 9}},
        index));
    ASSERT_EQ(shelf.size(), 3);
    // A show is never a film of the same TMDB number: a shell.
    const auto find = [&](const QString& id) {
        for (const MediaItem& m : shelf)
            if (m.id() == id) return m;
        // An unknown id yields a default item, so the checks below fail on its values.
        return MediaItem();
    };
    const MediaItem shell = find(u"trakt:1"_s);
    EXPECT_EQ(shell.kind(), MediaKind::series);
    EXPECT_TRUE(isTrackerListShell(shell));
    EXPECT_EQ(find(u"own"_s).traktId(), u"5");
    EXPECT_EQ(find(u"plain"_s).traktId(), u"79");
    EXPECT_EQ(find(u"plain"_s).tags(), QStringList{u"trakt-watchlist"_s});
    const ItemList stored = listOf(shelf);
    EXPECT_EQ(runTask(relinkTraktWatchlistItemsAsync(stored, index)), stored);
    // Now a series with TMDB id 1399 exists, and the shell `trakt:1` can become `got`. The kind
    // has to fit as well as the number.
    const IndexPtr grown = indexOf({local(u"got"_s, MediaKind::series, {.tmdbId = 1399})});
    const ItemList relinked = runTask(relinkTraktWatchlistItemsAsync(stored, grown));
    ASSERT_NE(relinked, stored);
    EXPECT_TRUE(ids(*relinked).contains(u"got"_s));
}

TEST(TrackerShelves, BetaseriesTagsAndProgress) {
    // The watching tag is there to show that resolving for the plan shelf drops it: the result
    // carries the plan tag alone.
    const MediaItem mine =
        local(u"b"_s, MediaKind::series, {.progress = 0.4, .tvdbId = 3, .tags = {u"betaseries-watching"_s}});
    const TrackerMatchPools pools{.catalog = listOf({mine})};
    const QList<MediaItem> plan =
        runTask(resolveBetaseriesPlanItemsAsync({{.id = 1, .title = u"B"_s, .tvdbId = 3}}, pools));
    ASSERT_EQ(plan.size(), 1);
    EXPECT_EQ(plan[0].tags(), QStringList{u"betaseries-plan"_s});
    // The shells have BetaSeries id 2 and reach the local series through TVDB id 3. The plan shell
    // brings no progress, so the local 0.4 stays. The watching shell's 0.2 replaces it although it
    // is lower, unlike the Simkl rule above.
    for (const auto& [shell, expected] :
         {std::pair{betaseriesPlanShell({.id = 2, .title = u"B"_s, .tvdbId = 3}), 0.4},
          std::pair{betaseriesWatchingShell({.id = 2, .title = u"B"_s, .tvdbId = 3, .progress = 0.2}),
                    0.2}}) {
        const ItemList relinked = runTask(shell.id().startsWith(u"betaseries-plan:")
                                              ? relinkBetaseriesPlanItemsAsync(listOf({shell}), pools)
                                              : relinkBetaseriesWatchingItemsAsync(listOf({shell}), pools));
        ASSERT_EQ(relinked->size(), 1);
        EXPECT_EQ(relinked->at(0).id(), u"b");
        EXPECT_DOUBLE_EQ(relinked->at(0).progress(), expected);
    }
    EXPECT_EQ(betaseriesWatchingShell({.title = u"No Id"_s, .tvdbId = 12}).id(), u"betaseries:tvdb-12");
}

TEST(TrackerShelves, Serializd) {
    const TrackerMatchPools pools{.catalog = listOf({local(u"s"_s, MediaKind::series, {.tmdbId = 50})})};
    // The watching shelf leaves out the completed row, while the watchlist keeps all three. Show
    // id 0 stands for an unknown show: it makes a shell without a TMDB id.
    const QList<SerializdShowHit> rows{
        {.showId = 0, .title = u"Unknown"_s},
        {.showId = 50, .title = u"S"_s},
        {.showId = 60, .title = u"Done"_s, .status = TrackerStatusKind::completed}};
    const QList<MediaItem> watching =
        runTask(resolveSerializdWatchingItemsAsync(rows, pools, TimerSource::system()));
    // Undated: "Unknown" sorts before the local "s".
    EXPECT_EQ(ids(watching), (QStringList{u"serializd:watching:0"_s, u"s"_s}));
    EXPECT_FALSE(watching[0].tmdbId());
    const QList<MediaItem> watchlist =
        runTask(resolveSerializdWatchlistItemsAsync(rows, pools, TimerSource::system()));
    EXPECT_EQ(watchlist.size(), 3);
    // The same shell twice: both kept, both linked.
    const MediaItem shell = serializdWatchingShell({.showId = 50, .title = u"S"_s});
    const ItemList twice = listOf({shell, shell});
    // This relinker is a plain function, so there is no `runTask`. The predicate picks the shells
    // to link and the last argument is the shelf's tag.
    const ItemList relinked =
        relinkSerializdShelf(twice, pools, &isSerializdWatchingShell, u"serializd-watching"_s);
    EXPECT_EQ(ids(*relinked), (QStringList{u"s"_s, u"s"_s}));
    const ItemList nothing = listOf({serializdWatchingShell({.showId = 99, .title = u"Nope"_s})});
    EXPECT_EQ(relinkSerializdShelf(nothing, pools, &isSerializdWatchingShell, u"serializd-watching"_s),
              nothing);
}

TEST(TrackerShelves, LetterboxdFilmsOnly) {
    // TMDB id 5 belongs to a series here, so the Letterboxd row with that number must not link to
    // it and becomes a shell.
    const IndexPtr index = indexOf({local(u"series"_s, MediaKind::series, {.tmdbId = 5}),
                                    local(u"film"_s, MediaKind::vod, {.tmdbId = 6})});
    const QList<MediaItem> shelf = runTask(resolveLetterboxdWatchlistItemsAsync(
        {{.name = u"A Show"_s, .letterboxdUri = u"https://boxd.it/A b"_s, .tmdbId = 5},
         {.name = u"A Film"_s, .tmdbId = 6}},
        index));
    ASSERT_EQ(shelf.size(), 2);
    const MediaItem& shell = shelf[0].id() == u"film" ? shelf[1] : shelf[0];
    // The shell id takes the URI in lower case with the blank turned into a dash.
    EXPECT_EQ(shell.id(), u"letterboxd:https://boxd.it/a-b");
    EXPECT_TRUE(isLetterboxdWatchlistShell(shell));
    const ItemList stored = listOf({shell});
    EXPECT_EQ(runTask(relinkLetterboxdWatchlistItemsAsync(stored, index)), stored); // still a series
}

TEST(TrackerShelves, ResolverYieldsEveryTwelfthResult) {
    RecordingFrameScheduler frames;
    ScopedFrameScheduler installed(frames);
    QList<TraktIdHit> rows;
    // Distinct Trakt ids keep the 24 rows from merging, so there are two full groups of twelve.
    for (int i = 1; i <= 24; ++i)
        rows.append({.title = u"T%1"_s.arg(i), .traktId = i});
    runTask(resolveTraktWatchlistItemsAsync(rows, indexOf({})));
    EXPECT_EQ(frames.yields().size(), 3u); // once before, after the 12th and the 24th
    // The recorder keeps adding up, so it is emptied before the relinker, which yields after
    // sixteen items rather than twelve.
    frames.clear();
    QList<MediaItem> items;
    for (int i = 0; i < 32; ++i)
        items.append(local(u"i%1"_s.arg(i)));
    runTask(relinkTraktWatchlistItemsAsync(listOf(items), indexOf({})));
    EXPECT_EQ(frames.yields().size(), 3u); // once before, after the 16th and the 32nd
}

} // namespace
} // namespace zelv::test

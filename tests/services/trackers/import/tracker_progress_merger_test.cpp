/*
 * Checks how progress from trackers is merged into the user's catalogue and history: which entries
 * count, how they are matched to items, and what is written where. Small builders make films,
 * series, lists and entries, and most tests are tables whose rows run through the same call. Film
 * and bulk series entries are matched through an index built beforehand, while a loaded series is
 * passed in directly with its real episodes. Lists are held by shared pointer, so comparing two of
 * them tests for the same list, and tests use this to show that nothing was rebuilt.
 */
#include "services/trackers/import/tracker_progress_merger.h"

#include "foundation/async/recording_frame_scheduler.h"
#include "foundation/async/timer_source.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// The default update time of an entry, three months before the fixed clock. A history item dated
// kAt therefore took its time from the entry and not from the clock.
const DateTime kAt = DateTime::utc(2025, 3, 1, 12);
// Passed by reference to the direct calls and by address to the asynchronous ones. At namespace
// scope it outlives any task that holds the pointer.
const FakeClock kClock{DateTime::utc(2025, 6, 1)};

// The id doubles as the title and as the end of the play address, so films with different ids
// differ in all three. A film built without a TMDB number carries no outside id that an entry
// could agree with.
MediaItem film(const QString& id, double progress, std::optional<int64_t> tmdb = std::nullopt) {
    return MediaItem({.id = id,
                      .title = id,
                      .playUrl = u"http://x/"_s + id,
                      .kind = MediaKind::vod,
                      .progress = progress,
                      .tmdbId = tmdb});
}

// Stream id and item id are the same here, so a test that must tell them apart has to set its own
// stream id. The play address is empty and the poster is set, which lets tests see whether an
// episode took its address from the episode list and its art from the series.
MediaItem show(const QString& id, int64_t tmdb, const QString& title = u"Dark"_s) {
    return MediaItem({.id = id,
                      .title = title,
                      .playUrl = {},
                      .kind = MediaKind::series,
                      .posterUrl = u"http://art/p.jpg"_s,
                      .streamId = id,
                      .tmdbId = tmdb});
}

// Each call makes a new shared list, even for equal items. Two lists compare equal only when they
// are the same object, so a test that checks for an untouched list must keep the pointer it passed
// in.
ItemList listOf(QList<MediaItem> items) {
    return std::make_shared<const QList<MediaItem>>(std::move(items));
}

TrackerStatusEntry entry(TrackerStatusKind status, TrackerStatusEntry::Details d,
                         const QString& title = u"T"_s) {
    // The details are taken by value, so filling in the time leaves the caller's copy alone. A
    // time set by the caller is kept, which the tests on history order depend on.
    if (!d.updatedAt) d.updatedAt = kAt;
    return TrackerStatusEntry(u"simkl"_s, status, title, d);
}

// Returns a pointer into the list, or null when the id is absent; with duplicate ids the first
// wins. The list must stay alive while the pointer is used, which holds for lists kept in a merge
// result.
const MediaItem* byId(const ItemList& list, const QString& id) {
    for (const MediaItem& m : *list)
        if (m.id() == id) return &m;
    return nullptr;
}

// Episodes run in viewing order, season one first, because tests count watched episodes along this
// list. With ten per season there are 20 entries, and the thirteenth is ep-2-3.
QList<TrackerEpisodeRef> twoSeasons(int each) {
    QList<TrackerEpisodeRef> refs;
    for (int s = 1; s <= 2; ++s)
        for (int e = 1; e <= each; ++e)
            refs.append({.id = u"ep-%1-%2"_s.arg(s).arg(e),
                         .season = s,
                         .episode = e,
                         .title = u"Episode %1"_s.arg(e),
                         .playUrl = u"http://x/%1/%2"_s.arg(s).arg(e)});
    return refs;
}

// The rows fix the borders of what counts as film progress. A film in progress is written to the
// history and, if it is there, to the catalogue; a completed one is set to 1.0 without entering
// the history.
TEST(TrackerProgressMerger, FilmRules) {
    using K = TrackerStatusKind;
    struct Case {
        const char* name;
        double local;
        K status;
        std::optional<double> progress;
        bool inCatalog;
        std::optional<double> written; // none: nothing changes
        bool inHistory;
    };
    // Local progress of 0.496 against 0.5 is a lead of 0.004, too small to write. Progress of 0.02
    // is too early to resume and 0.95 is already in the finished band, yet 0.97 under a watching
    // status does not finish the film: that takes the completed status. A completed entry lifts
    // 0.94 to 1.0 but leaves 0.95 alone, since that already counts as finished.
    const QList<Case> cases{
        {"resume", 0.3, K::watching, 0.5, true, 0.5, true},
        {"not enough ahead", 0.496, K::watching, 0.5, true, std::nullopt, false},
        {"just started", 0.0, K::watching, 0.02, true, std::nullopt, false},
        {"finished band", 0.0, K::watching, 0.95, true, std::nullopt, false},
        {"watching past the band", 0.0, K::watching, 0.97, true, std::nullopt, false},
        {"completed", 0.94, K::completed, std::nullopt, true, 1.0, false},
        {"completed already", 0.95, K::completed, std::nullopt, true, std::nullopt, false},
        {"watchlist only", 0.0, K::watching, 0.5, false, 0.5, true},
        {"hold", 0.0, K::hold, 0.5, true, std::nullopt, false},
        {"dropped", 0.0, K::dropped, 0.5, true, std::nullopt, false},
        {"planned", 0.0, K::planToWatch, 0.5, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaItem local = film(u"f"_s, c.local, 603);
        // The other film stands first, so the update has to find its target by more than position.
        // An empty catalogue leaves the watchlist as the only source of the match.
        const ItemList catalog =
            listOf(c.inCatalog ? QList<MediaItem>{film(u"other"_s, 0), local} : QList<MediaItem>{});
        const ItemList watchlist = listOf({local});
        const ItemList history = listOf({});
        // Built over both lists, so the film can be matched even when the catalogue is empty.
        const SimklMatchIndex index(*catalog + *watchlist);
        const TrackerProgressMergeResult r = TrackerProgressMerger::applyEntries(
            catalog, {entry(c.status, {.tmdbId = 603, .progress = c.progress, .moviesOnly = false})}, history,
            index, kClock);
        if (!c.written) {
            EXPECT_FALSE(r.changed);
            EXPECT_EQ(r.history, history); // the very lists
            EXPECT_EQ(r.catalog, catalog);
            continue;
        }
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(r.moviesUpdated, 1);
        ASSERT_EQ(r.applied.size(), 1);
        EXPECT_EQ(r.applied[0].progress, c.written);
        // The record of what was applied is keyed by the tracker's id, not by the local item id f.
        EXPECT_EQ(r.applied[0].id, u"tmdb:603");
        const MediaItem* h = byId(r.history, u"f"_s);
        EXPECT_EQ(h != nullptr, c.inHistory);
        // The time is that of the entry. If the merge used its clock here, an old viewing would
        // move to the top of the history.
        if (h) EXPECT_EQ(h->lastWatchedAt(), kAt);
        if (c.inCatalog) {
            ASSERT_EQ(r.catalog->size(), 2);
            EXPECT_EQ(byId(r.catalog, u"f"_s)->progress(), *c.written);
        } else {
            // A film known only from the watchlist goes into the history, and the catalogue stays
            // the same list instead of gaining an item.
            EXPECT_EQ(r.catalog, catalog);
        }
    }
}

// Where the matched film came from decides only how its catalogue place is found: a match from
// the catalogue itself, from the history alone, or from an older catalogue whose item has been
// replaced since all land on the catalogue item of that id, and nothing else changes.
TEST(TrackerProgressMerger, AFilmsProgressLandsOnItsCatalogueItemWhereverTheMatchCameFrom) {
    // The film sits between two others, so the test can see that its neighbours keep both their
    // places and their data.
    const QList<MediaItem> catalogItems{film(u"a"_s, 0, 1), film(u"f"_s, 0.1, 603), film(u"z"_s, 0, 2)};
    const ItemList catalog = listOf(catalogItems);
    const ItemList older = listOf({film(u"f"_s, 0.05, 603)}); // the same id, other data
    const ItemList historyOnly = listOf({film(u"f"_s, 0.1, 603)});
    struct Case {
        const char* name;
        ItemList pool;
    };
    const QList<Case> cases{
        {"the catalogue", catalog}, {"the history alone", historyOnly}, {"an older catalogue", older}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index is a temporary that is gone after this statement, so the result has to hold
        // its items itself.
        const TrackerProgressMergeResult r = TrackerProgressMerger::applyEntries(
            catalog, {entry(TrackerStatusKind::watching, {.tmdbId = 603, .progress = 0.5})}, listOf({}),
            SimklMatchIndex(*c.pool), kClock);
        ASSERT_TRUE(r.changed);
        ASSERT_EQ(r.catalog->size(), 3);
        EXPECT_DOUBLE_EQ(r.catalog->at(1).progress(), 0.5);
        EXPECT_EQ(r.catalog->at(1).id(), u"f");
        // The others are the very items they were.
        EXPECT_EQ(&r.catalog->at(0).data(), &catalogItems[0].data());
        // Comparing addresses shows that the item still shares its data with the original; an
        // equal copy would fail.
        EXPECT_EQ(&r.catalog->at(2).data(), &catalogItems[2].data());
        EXPECT_EQ(&catalog->at(1).data(), &catalogItems[1].data()); // the input list is untouched
    }
    // A match that is in no catalogue changes none.
    const TrackerProgressMergeResult none = TrackerProgressMerger::applyEntries(
        catalog, {entry(TrackerStatusKind::watching, {.tmdbId = 77, .progress = 0.5})}, listOf({}),
        SimklMatchIndex(QList<MediaItem>{film(u"elsewhere"_s, 0, 77)}), kClock);
    // Such a film can still reach the history, as the watchlist row of FilmRules shows; this check
    // covers the catalogue alone.
    EXPECT_EQ(none.catalog, catalog);
}

// The film has an IMDb id but no TMDB number and the entry has both. They match on tt1, and the
// merge then fills in the missing number 9.
TEST(TrackerProgressMerger, FilmKeepsOwnIdsAndTakesMissingOnes) {
    const MediaItem a = MediaItem({.id = u"a"_s, .title = u"Heat"_s, .playUrl = u"u"_s, .imdbId = u"tt1"_s});
    const ItemList catalog = listOf({a});
    const TrackerProgressMergeResult r = TrackerProgressMerger::applyEntries(
        catalog, {entry(TrackerStatusKind::watching, {.tmdbId = 9, .imdbId = u"tt1"_s, .progress = 0.4})},
        listOf({}), SimklMatchIndex(*catalog), kClock);
    ASSERT_TRUE(r.changed);
    EXPECT_EQ(r.catalog->at(0).tmdbId(), 9);
    // A finished Letterboxd film that matched a series sets the series' own progress.
    const MediaItem s = show(u"s"_s, 5);
    const TrackerProgressMergeResult lb = TrackerProgressMerger::applyEntries(
        listOf({s}), {entry(TrackerStatusKind::completed, {.tmdbId = 5, .moviesOnly = true})}, listOf({}),
        SimklMatchIndex({s}), kClock);
    EXPECT_EQ(lb.moviesUpdated, 0); // typed: a film's TMDB id never agrees with a series
    // The entry has no TMDB number, and the index is built over a copy of the series that carries
    // tt5. The match comes from that copy, but the write lands on the catalogue's own item, found
    // by the id s.
    const TrackerProgressMergeResult untyped = TrackerProgressMerger::applyEntries(
        listOf({s}), {entry(TrackerStatusKind::completed, {.imdbId = u"tt5"_s, .moviesOnly = true})},
        listOf({}), SimklMatchIndex({s.copyWith({.imdbId = u"tt5"_s})}), kClock);
    // Matched by another id, it counts as a film: the series item itself is finished, in the
    // catalogue only.
    ASSERT_TRUE(untyped.changed);
    EXPECT_EQ(untyped.moviesUpdated, 1);
    EXPECT_DOUBLE_EQ(untyped.catalog->first().progress(), 1.0);
    EXPECT_TRUE(untyped.history->isEmpty());
}

// The season and episode numbers mark the entry as a show's, so its TMDB number must not agree
// with the film's. Without this rule, progress on an episode would land on an unrelated film.
TEST(TrackerProgressMerger, ShowIdsAgreeOnlyWithSeries) {
    // A show's TMDB id names another title than a film of the same number.
    const MediaItem f = film(u"film-1399"_s, 0, 1399);
    const ItemList catalog = listOf({f});
    const TrackerProgressMergeResult r = TrackerProgressMerger::applyEntries(
        catalog,
        {entry(TrackerStatusKind::watching,
               {.tmdbId = 1399, .progress = 0.5, .seasonNumber = 1, .episodeNumber = 2})},
        listOf({}), SimklMatchIndex(*catalog), kClock);
    EXPECT_FALSE(r.changed);
}

TEST(TrackerProgressMerger, HistoryStaysWithinItsLimit) {
    QList<MediaItem> history;
    // The items are dated one second apart, oldest first, so the merge has to sort them before it
    // cuts.
    for (int i = 0; i < 450; ++i)
        history.append(
            film(u"h%1"_s.arg(i), 0.5).copyWith({.lastWatchedAt = DateTime::utc(2024, 1, 1).addSeconds(i)}));
    history.append(film(u"undated"_s, 0.5));
    const MediaItem f = film(u"f"_s, 0, 7);
    const ItemList catalog = listOf({f});
    const TrackerProgressMergeResult r = TrackerProgressMerger::applyEntries(
        catalog, {entry(TrackerStatusKind::watching, {.tmdbId = 7, .progress = 0.6})}, listOf(history),
        SimklMatchIndex(*catalog), kClock);
    ASSERT_TRUE(r.changed);
    ASSERT_EQ(r.history->size(), 200);
    EXPECT_EQ(r.history->first().id(), u"f"); // newest
    EXPECT_FALSE(byId(r.history, u"undated"_s));
    // Of the 200 places the new film takes one, leaving 199 for the older items: h449 down to
    // h251. The undated item was last in the list but counts as oldest and falls out.
    EXPECT_EQ(r.history->last().id(), u"h251");

    // 450 films to resume at once: the history keeps the 200 newest.
    QList<MediaItem> films;
    QList<TrackerStatusEntry> entries;
    // The limit applies to the history alone. All 450 films are updated in the catalogue and
    // counted, while the history keeps r449 down to r250.
    for (int i = 0; i < 450; ++i) {
        films.append(film(u"r%1"_s.arg(i), 0, 1000 + i));
        entries.append(entry(
            TrackerStatusKind::watching,
            {.tmdbId = 1000 + i, .progress = 0.5, .updatedAt = DateTime::utc(2025, 1, 1).addSeconds(i)}));
    }
    const ItemList many = listOf(films);
    const TrackerProgressMergeResult bulk =
        TrackerProgressMerger::applyEntries(many, entries, listOf({}), SimklMatchIndex(films), kClock);
    EXPECT_EQ(bulk.moviesUpdated, 450);
    ASSERT_EQ(bulk.history->size(), 200);
    EXPECT_EQ(bulk.history->first().id(), u"r449");
    EXPECT_EQ(bulk.catalog->size(), 450);
}

// Counts how often the asynchronous merge gives way to the frame loop. Either size alone makes a
// merge large: 24 entries with 4000 items give one pause, while 25 entries or 4001 items give a
// second.
TEST(TrackerProgressMerger, PausesBeforeLargeMerges) {
    const auto pausesFor = [](int entries, int catalogSize) {
        // Declared before the object that installs it, so it is destroyed after it. In the
        // opposite order the installed scheduler would be gone while still in use.
        RecordingFrameScheduler frames;
        ScopedFrameScheduler installed(frames);
        QList<MediaItem> items;
        for (int i = 0; i < catalogSize; ++i)
            items.append(film(u"c%1"_s.arg(i), 0));
        QList<TrackerStatusEntry> list;
        for (int i = 0; i < entries; ++i)
            list.append(entry(TrackerStatusKind::watching, {.tmdbId = 100000 + i, .progress = 0.5}));
        // The index is empty, so no entry finds an item and nothing is written. The number of
        // pauses then depends on the sizes alone.
        runTask(TrackerProgressMerger::applyEntriesAsync(listOf(items), list, listOf({}),
                                                         std::make_shared<const SimklMatchIndex>(), &kClock));
        return frames.yields().size();
    };
    EXPECT_EQ(pausesFor(24, 4000), 1u);
    EXPECT_EQ(pausesFor(25, 10), 2u);
    EXPECT_EQ(pausesFor(1, 4001), 2u);
}

// A large merge, matched off the loop, gives what the merge on the loop gives.
TEST(TrackerProgressMerger, ALargeMergeOffTheLoopGivesTheSameResult) {
    QList<MediaItem> films;
    QList<TrackerStatusEntry> entries;
    // With 300 entries the merge is past the limit of 24 and takes the path for large ones. Every
    // third film is already at 0.7, ahead of the entry's 0.5, so 100 stay as they are and 200
    // change.
    for (int i = 0; i < 300; ++i) {
        films.append(film(u"r%1"_s.arg(i), i % 3 == 0 ? 0.7 : 0, 1000 + i));
        entries.append(entry(
            TrackerStatusKind::watching,
            {.tmdbId = 1000 + i, .progress = 0.5, .updatedAt = DateTime::utc(2025, 1, 1).addSeconds(i)}));
    }
    const ItemList catalog = listOf(films);
    const auto index = std::make_shared<const SimklMatchIndex>(films);
    const TrackerProgressMergeResult onLoop =
        TrackerProgressMerger::applyEntries(catalog, entries, listOf({}), *index, kClock);
    // The index is shared, so the task can keep it alive by itself while it runs. Its order of
    // history items must also match the direct merge, since the ids are compared place by place
    // below.
    const TrackerProgressMergeResult off =
        runTask(TrackerProgressMerger::applyEntriesAsync(catalog, entries, listOf({}), index, &kClock));
    ASSERT_TRUE(off.changed);
    EXPECT_EQ(off.moviesUpdated, onLoop.moviesUpdated);
    EXPECT_EQ(off.moviesUpdated, 200); // every third film is further along already
    ASSERT_EQ(off.history->size(), onLoop.history->size());
    for (qsizetype i = 0; i < off.history->size(); ++i)
        EXPECT_EQ(off.history->at(i).id(), onLoop.history->at(i).id());
    ASSERT_EQ(off.catalog->size(), onLoop.catalog->size());
    for (qsizetype i = 0; i < off.catalog->size(); ++i)
        EXPECT_DOUBLE_EQ(off.catalog->at(i).progress(), onLoop.catalog->at(i).progress());
}

// Without the series' episode list: only the episode to resume goes into the history.
TEST(TrackerProgressMerger, BulkSeriesWritesOnlyItsNextEpisode) {
    using K = TrackerStatusKind;
    struct Case {
        const char* name;
        K status;
        TrackerStatusEntry::Details d;
        std::optional<QString> episodeId; // the one history entry, or none
        double progress;
        QStringList tags;
        // None means the row does not check the series' own progress, unlike the empty value in
        // FilmRules, which demands that nothing changes.
        std::optional<double> seriesProgress;
    };
    // With a season and episode given, that episode goes into the history, and any progress in the
    // entry is stored on both the episode and the series. Without progress the episode is stored
    // at 0 with the up-next tag. A bare count of 3 leads to S01E04, and since no episode list
    // confirms it, the entry is also tagged as a guess. A completed show adds no episode and sets
    // the series to 1.0.
    const QList<Case> cases{
        {"7 of 20, next S01E08",
         K::watching,
         {.progress = 0.35, .seasonNumber = 1, .episodeNumber = 8, .watchedEpisodes = 7, .totalEpisodes = 20},
         u"tracker-ep:4711:s1e8"_s,
         0.35,
         {},
         0.35},
        {"12 of 20, next S02E03",
         K::watching,
         {.progress = 0.6, .seasonNumber = 2, .episodeNumber = 3, .watchedEpisodes = 12, .totalEpisodes = 20},
         u"tracker-ep:4711:s2e3"_s,
         0.6,
         {},
         0.6},
        {"paused S02E05",
         K::watching,
         {.progress = 0.4, .seasonNumber = 2, .episodeNumber = 5},
         u"tracker-ep:4711:s2e5"_s,
         0.4,
         {},
         0.4},
        {"at S01E01",
         K::watching,
         {.seasonNumber = 1, .episodeNumber = 1},
         u"tracker-ep:4711:s1e1"_s,
         0,
         {u"continue-up-next"_s},
         std::nullopt},
        {"3 watched, a guess",
         K::watching,
         {.watchedEpisodes = 3},
         u"tracker-ep:4711:s1e4"_s,
         0,
         {u"continue-up-next"_s, u"tracker-guess"_s},
         std::nullopt},
        {"completed, 100 episodes", K::completed, {.totalEpisodes = 100}, std::nullopt, 0, {}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackerStatusEntry::Details d = c.d;
        // The rows leave the number out; without it the entry could not be matched to the series.
        d.tmdbId = 4711;
        const MediaItem series = show(u"4711"_s, 4711);
        const ItemList catalog = listOf({series});
        const TrackerProgressMergeResult r = TrackerProgressMerger::applyEntries(
            catalog, {entry(c.status, d)}, listOf({}), SimklMatchIndex(*catalog), kClock);
        ASSERT_TRUE(r.changed);
        // No episode is marked watched on this path, even for a completed show of 100 episodes,
        // because there are no real episode ids to mark.
        EXPECT_EQ(r.episodesMarked, 0);
        if (c.episodeId) {
            ASSERT_EQ(r.history->size(), 1);
            const MediaItem& ep = r.history->first();
            EXPECT_EQ(ep.id(), *c.episodeId);
            EXPECT_DOUBLE_EQ(ep.progress(), c.progress);
            EXPECT_EQ(ep.tags(), c.tags);
            EXPECT_EQ(ep.seriesId(), u"4711");
            EXPECT_EQ(ep.posterUrl(), u"http://art/p.jpg");
        } else {
            EXPECT_TRUE(r.history->isEmpty());
        }
        if (c.seriesProgress) EXPECT_DOUBLE_EQ(r.catalog->first().progress(), *c.seriesProgress);
        ASSERT_EQ(r.applied.size(), 1);
        EXPECT_FALSE(r.applied[0].isMovie);
    }
}

// Here the real episodes are known, so a count or a share can be turned into exact ids. Watched
// episodes are returned as a list of ids, and the history receives at most the one to continue
// with.
TEST(TrackerProgressMerger, SeriesRulesWithRealEpisodes) {
    const QList<TrackerEpisodeRef> refs = twoSeasons(10);
    using K = TrackerStatusKind;
    struct Case {
        const char* name;
        K status;
        TrackerStatusEntry::Details d;
        int watched;
        std::optional<QString> next;
        double nextProgress;
    };
    // Twelve watched means ten of season one and two of season two, so ep-2-3 is next. A pause in
    // S02E05 implies the 10 + 4 = 14 episodes before it and keeps the 0.5 on that episode. Without
    // episode numbers the progress is a share of the show: 0.25 of 20 is five watched, and ep-1-6
    // starts at 0.
    const QList<Case> cases{
        {"12 watched", K::watching, {.watchedEpisodes = 12}, 12, u"ep-2-3"_s, 0},
        {"completed", K::completed, {}, 20, std::nullopt, 0},
        {"paused S02E05",
         K::watching,
         {.progress = 0.5, .seasonNumber = 2, .episodeNumber = 5},
         14,
         u"ep-2-5"_s,
         0.5},
        {"a quarter of the show", K::watching, {.progress = 0.25}, 5, u"ep-1-6"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaItem series = show(u"s"_s, 1);
        const TrackerProgressMergeResult r = TrackerProgressMerger::applySeriesEpisodes(
            listOf({series}), entry(c.status, c.d), refs, listOf({}), series, kClock);
        EXPECT_EQ(r.watchedEpisodeIds.size(), c.watched);
        EXPECT_EQ(r.watchedEpisodeIds.first(), u"ep-1-1");
        if (!c.next) {
            EXPECT_TRUE(r.history->isEmpty()); // watched marks never enter the history
            continue;
        }
        ASSERT_EQ(r.history->size(), 1);
        EXPECT_EQ(r.history->first().id(), *c.next);
        EXPECT_DOUBLE_EQ(r.history->first().progress(), c.nextProgress);
        // The series has no play address, so this one must come from the episode list.
        EXPECT_EQ(r.history->first().playUrl().isEmpty(), false);
    }
    // An episode item, no episodes, or a hold status: the very lists.
    const MediaItem series = show(u"s"_s, 1);
    const ItemList history = listOf({});
    const ItemList catalog = listOf({series});
    // The season number alone turns this film into an episode item, which cannot stand in for a
    // series.
    const MediaItem episode = film(u"e"_s, 0).copyWith({.seasonNumber = 1});
    // Each row spoils one input and leaves the other two usable, so the refusal has a single
    // cause. The empty list is written with its full type because the rows of a braced list must
    // all have the same type.
    for (const auto& [e, refList, item] :
         {std::tuple{entry(K::watching, {.watchedEpisodes = 2}), refs, episode},
          std::tuple{entry(K::watching, {.watchedEpisodes = 2}), QList<TrackerEpisodeRef>{}, series},
          std::tuple{entry(K::hold, {.watchedEpisodes = 2}), refs, series}}) {
        const TrackerProgressMergeResult r =
            TrackerProgressMerger::applySeriesEpisodes(catalog, e, refList, history, item, kClock);
        EXPECT_FALSE(r.changed);
        EXPECT_EQ(r.history, history);
        EXPECT_EQ(r.catalog, catalog);
    }
}

// Loading the real episodes clears out entries guessed earlier for this series and writes the true
// next episode in their place.
TEST(TrackerProgressMerger, SeriesLoadReplacesGuesses) {
    const MediaItem series = show(u"42"_s, 1399);
    // Three episodes per season, so the guessed S01E05 matches nothing in the list.
    const QList<TrackerEpisodeRef> refs = twoSeasons(3);
    const auto guess = [&](int e) {
        return MediaItem({.id = u"tracker-ep:42:s1e%1"_s.arg(e),
                          .title = u"g"_s,
                          .playUrl = {},
                          .lastWatchedAt = kAt,
                          .seasonNumber = 1,
                          .episodeNumber = e,
                          .seriesId = u"42"_s,
                          .tags = {u"continue-up-next"_s, u"tracker-guess"_s}});
    };
    // Same tags and numbers as the guess but another series, so it shows that the cleanup looks at
    // the owner and not just at the tag.
    MediaItem::Data foreign = guess(5).data();
    foreign.id = u"tracker-ep:43:s1e5"_s;
    foreign.seriesId = u"43"_s;
    const QList<MediaItem> before{guess(5), MediaItem(foreign)};
    const ItemList catalog = listOf({series});
    // Three watched is the whole of season one, which agrees with S02E01 as the next episode.
    const TrackerStatusEntry e = entry(TrackerStatusKind::watching, {.tmdbId = 1399,
                                                                     .progress = 0.5,
                                                                     .seasonNumber = 2,
                                                                     .episodeNumber = 1,
                                                                     .watchedEpisodes = 3,
                                                                     .totalEpisodes = 6});
    const TrackerProgressMergeResult r =
        TrackerProgressMerger::applySeriesEpisodes(catalog, e, refs, listOf(before), series, kClock);
    ASSERT_TRUE(r.changed);
    EXPECT_FALSE(byId(r.history, u"tracker-ep:42:s1e5"_s)); // names no real episode
    EXPECT_TRUE(byId(r.history, u"tracker-ep:43:s1e5"_s));  // another series'
    const MediaItem* next = byId(r.history, u"ep-2-1"_s);
    ASSERT_TRUE(next);
    EXPECT_DOUBLE_EQ(next->progress(), 0.5);
    EXPECT_EQ(r.watchedEpisodeIds, (QStringList{u"ep-1-1"_s, u"ep-1-2"_s, u"ep-1-3"_s}));
    // Again over the result: nothing to write.
    const TrackerProgressMergeResult again =
        TrackerProgressMerger::applySeriesEpisodes(r.catalog, e, refs, r.history, r.catalog->first(), kClock);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.history, r.history);
    // The watched ids are returned even when nothing was written, so a caller must not take an
    // unchanged result to mean an empty list of ids.
    EXPECT_EQ(again.watchedEpisodeIds.size(), 3);
}

TEST(TrackerProgressMerger, EpisodeUpsert) {
    const MediaItem series = show(u"4711"_s, 1);
    const TrackerStatusEntry e = entry(TrackerStatusKind::watching, {});
    using W = TrackerProgressMerger::EpisodeWrite;
    // Runs one write against a fresh history and an empty catalogue, and returns whether it wrote
    // along with the history in its order. The write is copied first because the rows leave out
    // the clock, which must be set.
    const auto run = [&](QList<MediaItem> history, const W& w,
                         TrackerProgressMerger::ItemMap* catalogOut = nullptr) {
        TrackerProgressMerger::ItemMap h(history), c;
        W write = w;
        write.clock = &kClock;
        const bool wrote = TrackerProgressMerger::upsertEpisodeProgress(c, e, h, series, write);
        if (catalogOut) *catalogOut = c;
        return std::pair{wrote, h.values()};
    };
    {
        const auto [wrote, items] = run({}, {.season = 1, .episode = 8, .progress = 0.5});
        ASSERT_TRUE(wrote);
        EXPECT_EQ(items[0].id(), u"tracker-ep:4711:s1e8");
        EXPECT_EQ(items[0].title(), u"Dark · S01E08");
        // With no title given, the series title and the formatted episode number stand in for it.
        EXPECT_EQ(items[0].subtitle(), u"Dark · S01E08");
        EXPECT_EQ(items[0].kind(), MediaKind::vod);
    }
    {
        TrackerProgressMerger::ItemMap catalog;
        const auto [wrote, items] = run(
            {}, {.episodeId = u"ep-881"_s, .season = 1, .episode = 8, .title = u"Secrets"_s, .progress = 0.5},
            &catalog);
        ASSERT_TRUE(wrote);
        EXPECT_EQ(items[0].id(), u"ep-881");
        EXPECT_EQ(items[0].title(), u"Secrets");
        // An episode written under a real id is entered in the catalogue map as well as in the
        // history.
        EXPECT_TRUE(catalog.contains(u"ep-881"_s));
    }
    // Case, the space and the accented spelling make no difference. Any text after the number, as
    // in the check below, makes it a real title.
    for (const QString& generic : {u"Episode 8"_s, u"EP 8"_s, u"épisode 8"_s, u"ep8"_s})
        EXPECT_TRUE(TrackerProgressMerger::isGenericEpisodeTitle(generic)) << generic.toStdString();
    EXPECT_FALSE(TrackerProgressMerger::isGenericEpisodeTitle(u"Episode 8: Home"_s));

    // Builds the stored S01E03 that the writes below meet. By default it belongs to the series
    // under test and has the id old.
    const auto at = [&](double q, QStringList tags = {}, std::optional<DateTime> when = kAt,
                        QString sid = u"4711"_s, QString id = u"old"_s) {
        return MediaItem({.id = id,
                          .title = u"x"_s,
                          .playUrl = u"http://p"_s,
                          .progress = q,
                          .lastWatchedAt = when,
                          .seasonNumber = 1,
                          .episodeNumber = 3,
                          .seriesId = sid,
                          .tags = tags});
    };
    struct Case {
        const char* name;
        double q;
        QStringList tags;
        double p;
        bool upNext;
        std::optional<double> stored; // none: nothing written
        QStringList storedTags;
    };
    // A step from 0.40 to 0.404 is too small, while 0.406 is written. From 0.97 to 1.0 the lead
    // would be enough, but both count as finished. An up-next write has progress 0 and never
    // lowers what is stored: over 0.01 it keeps the value and adds the tag, over 0.05 it leaves
    // the started episode alone, and over an entry already tagged it has nothing to do.
    const QList<Case> cases{
        {"both finished", 0.97, {}, 1.0, false, std::nullopt, {}},
        {"not enough ahead", 0.40, {}, 0.404, false, std::nullopt, {}},
        {"ahead", 0.40, {}, 0.406, false, 0.406, {}},
        {"never down", 1.0, {}, 0.3, false, std::nullopt, {}},
        {"finishing drops the tag", 0.5, {u"continue-up-next"_s}, 1.0, false, 1.0, {}},
        {"seed over barely started", 0.01, {}, 0, true, 0.01, {u"continue-up-next"_s}},
        {"seed over started", 0.05, {}, 0, true, std::nullopt, {}},
        {"seed over tagged", 0.0, {u"continue-up-next"_s}, 0, true, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [wrote, items] =
            run({at(c.q, c.tags)}, {.season = 1, .episode = 3, .progress = c.p, .upNext = c.upNext});
        EXPECT_EQ(wrote, c.stored.has_value());
        if (!c.stored) continue;
        ASSERT_EQ(items.size(), 1);
        // The write names no episode id, so the stored entry keeps its own instead of gaining a
        // constructed twin.
        EXPECT_EQ(items[0].id(), u"old");
        EXPECT_DOUBLE_EQ(items[0].progress(), *c.stored);
        EXPECT_EQ(items[0].tags(), c.storedTags);
    }
    {
        // The latest of two entries is updated; another series' with the same numbers is not.
        const QList<MediaItem> history{at(0.1, {}, kAt, u"4711"_s, u"yesterday"_s),
                                       at(0.1, {}, kAt.addSeconds(86400), u"4711"_s, u"today"_s),
                                       at(0.1, {}, kAt.addSeconds(90000), u"other"_s, u"foreign"_s)};
        // The foreign entry is the newest of the three, an hour after today, so choosing by date
        // before checking the series would pick it.
        const auto [wrote, items] = run(history, {.season = 1, .episode = 3, .progress = 0.6});
        ASSERT_TRUE(wrote);
        EXPECT_DOUBLE_EQ(items[1].progress(), 0.6);
        EXPECT_DOUBLE_EQ(items[0].progress(), 0.1);
        EXPECT_DOUBLE_EQ(items[2].progress(), 0.1);
    }
    {
        // A constructed entry gives way to the catalogue's id, keeping its art.
        const MediaItem old =
            at(0.2, {}, kAt, u"4711"_s, u"tracker-ep:4711:s1e3"_s).copyWith({.thumbnailUrl = u"t"_s});
        const auto [wrote, items] =
            run({old}, {.episodeId = u"ep-3"_s, .season = 1, .episode = 3, .progress = 0.5});
        ASSERT_TRUE(wrote);
        // The entry is replaced under its new id. Were the old one left behind, the same episode
        // would appear twice in the history.
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].id(), u"ep-3");
        EXPECT_EQ(items[0].thumbnailUrl(), u"t");
    }
}

// The history's episodes are found through an index by each way an episode may belong to a
// series; the index follows puts that renumber an episode and removals, and an episode of another
// series with the same numbers is never taken.
TEST(TrackerProgressMerger, AHistoryEpisodeIsFoundByEachWayItBelongsToItsSeries) {
    // Every id of the series has a different value, so each way below can match through one id
    // only. The stream id in particular must differ from the item id.
    MediaItem::Data s = show(u"4711"_s, 100).data();
    s.streamId = u"stream-9"_s;
    s.anilistId = 200;
    s.simklId = u"300"_s;
    s.imdbId = u"tt0400"_s;
    const MediaItem series(std::move(s));
    // Worked out once from the series and handed to each lookup with it.
    const QString key = TrackerProgressMerger::seriesKey(series);
    // Fills in S02E05 unless the row gives its own numbers, so an episode built this way matches
    // the lookups by number and the test turns on who owns it.
    const auto episode = [](const QString& id, MediaItem::Data d) {
        d.id = id;
        d.title = u"x"_s;
        d.playUrl = u"http://p/"_s + id;
        d.seasonNumber = d.seasonNumber.value_or(2);
        d.episodeNumber = d.episodeNumber.value_or(5);
        return MediaItem(std::move(d));
    };
    // The blanks around stream-9 and the capitals in TT0400 are deliberate: series ids are
    // compared without surrounding blanks and IMDb ids without regard to case.
    const struct {
        const char* name;
        MediaItem::Data d;
    } ways[] = {
        {"series id is the stream id", {.seriesId = u" stream-9 "_s}},
        {"series id is the series' id", {.seriesId = u"4711"_s}},
        {"same tmdb id", {.tmdbId = 100}},
        {"same anilist id", {.anilistId = 200}},
        {"same simkl id", {.simklId = u"300"_s}},
        {"same imdb id in other case", {.imdbId = u"TT0400"_s}},
    };
    // It has the same S02E05 and stands first in the history, so a lookup by numbers alone would
    // return it.
    const MediaItem foreign = episode(u"foreign"_s, {.tmdbId = 999, .seriesId = u"other"_s});
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        TrackerProgressMerger::ItemMap history(QList<MediaItem>{foreign, episode(u"mine"_s, way.d)});
        // The episode number comes before the season here: 5, 2 means S02E05. Swapped arguments
        // would compile and look for another episode.
        const MediaItem* found = TrackerProgressMerger::findHistoryEpisode(history, 5, 2, series, key);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id(), u"mine");
        EXPECT_FALSE(TrackerProgressMerger::findHistoryEpisode(history, 6, 2, series, key));
    }
    TrackerProgressMerger::ItemMap history(QList<MediaItem>{foreign});
    EXPECT_FALSE(TrackerProgressMerger::findHistoryEpisode(history, 5, 2, series, key));
    // Added after a lookup has already run, so an index built once and never updated would miss
    // it.
    history.put(episode(u"mine"_s, {.seriesId = u"4711"_s}));
    ASSERT_TRUE(TrackerProgressMerger::findHistoryEpisode(history, 5, 2, series, key));
    // Renumbered by a put under the same id: found under its new numbers only.
    history.put(episode(u"mine"_s, {.seasonNumber = 2, .episodeNumber = 6, .seriesId = u"4711"_s}));
    EXPECT_FALSE(TrackerProgressMerger::findHistoryEpisode(history, 5, 2, series, key));
    ASSERT_TRUE(TrackerProgressMerger::findHistoryEpisode(history, 6, 2, series, key));
    history.remove(u"mine"_s);
    EXPECT_FALSE(TrackerProgressMerger::findHistoryEpisode(history, 6, 2, series, key));
    // Of two that belong, the later watched; on a tie the earlier in the history.
    TrackerProgressMerger::ItemMap two(
        QList<MediaItem>{episode(u"first"_s, {.lastWatchedAt = kAt, .seriesId = u"4711"_s}),
                         episode(u"second"_s, {.lastWatchedAt = kAt, .tmdbId = 100}),
                         episode(u"older"_s, {.lastWatchedAt = kAt.addSeconds(-60), .simklId = u"300"_s})});
    // The three belong to the series through different ids, yet date and then place in the history
    // decide, not the kind of id. Both kAt entries beat the one a minute older, and first stands
    // before second.
    EXPECT_EQ(TrackerProgressMerger::findHistoryEpisode(two, 5, 2, series, key)->id(), u"first");
    // Only the time changes under the same id, from a minute before kAt to a minute after, so the
    // lookup must see the new date.
    two.put(episode(u"older"_s, {.lastWatchedAt = kAt.addSeconds(60), .simklId = u"300"_s}));
    EXPECT_EQ(TrackerProgressMerger::findHistoryEpisode(two, 5, 2, series, key)->id(), u"older");
}

TEST(TrackerProgressMerger, ResolveRules) {
    const auto e = [](TrackerStatusEntry::Details d) { return entry(TrackerStatusKind::watching, d); };
    // Seven watched makes S01E08 the next episode, so the numbers point at what comes next. In the
    // following check ten are watched but the entry names S01E04, which does not follow from that
    // count.
    EXPECT_TRUE(TrackerProgressMerger::seasonEpisodeIsNextUp(e({.progress = 0.35,
                                                                .seasonNumber = 1,
                                                                .episodeNumber = 8,
                                                                .watchedEpisodes = 7,
                                                                .totalEpisodes = 20})));
    EXPECT_FALSE(TrackerProgressMerger::seasonEpisodeIsNextUp(e({.progress = 0.3,
                                                                 .seasonNumber = 1,
                                                                 .episodeNumber = 4,
                                                                 .watchedEpisodes = 10,
                                                                 .totalEpisodes = 20})));
    // Without an episode list the watched pairs are constructed, and 50 are cut to 40.
    EXPECT_EQ(TrackerProgressMerger::resolveWatchedPairs(e({.watchedEpisodes = 50}), {}).size(), 40);
    // Numbers are padded to two digits, and a longer one is kept whole.
    EXPECT_EQ(TrackerProgressMerger::formatSe(2, 120), u"S02E120");
    EXPECT_EQ(TrackerProgressMerger::resolveNextEpisode(e({.watchedEpisodes = 0}), {}, {}),
              (TrackerProgressMerger::Pair{1, 1}));
}

TEST(TrackerProgressMerger, MatchIndexOverThePools) {
    const MediaItem c = film(u"c"_s, 0, 1);
    const MediaItem h = film(u"h"_s, 0, 1);
    const TrackerMatchPools pools{.catalog = listOf({c}),
                                  .history = listOf({h}),
                                  .watchlist = listOf({}),
                                  .vodItems = listOf({film(u"v"_s, 0, 2)})};
    // The pools are joined without merging films that share a TMDB number, so c and h both stay
    // and the index has to choose between them.
    EXPECT_EQ(pools.chained().size(), 3);
    const SimklMatchIndex index = runTask(buildTrackerMatchIndex(pools, TimerSource::system()));
    EXPECT_EQ(index.match({.tmdb = 1})->id(), u"c"); // the catalogue wins ties
    // This film is in the VOD items alone, so that pool is searched too.
    EXPECT_EQ(index.match({.tmdb = 2})->id(), u"v");
}

} // namespace
} // namespace zelv::test

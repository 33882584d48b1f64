/*
 * Checks how reports from several trackers about the same title become one stored status, and how
 * a title finds that status again. An upsert meets a stored entry through its identity key; the
 * update times then decide whether the report is taken at all, and only after that are the fields
 * merged one by one. Look-ups work the other way round, trying the ids of a title in turn and then
 * its name. Merging a whole import adds one step in front, the removal of what the same source had
 * left before. Most cases build their entries with the entry helper, whose default id makes them
 * collide on purpose.
 */
#include "models/tracker_status_store.h"

#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

using D = TrackerStatusEntry::Details;
using K = TrackerStatusKind;

// With neither a tmdbId nor a key given, the entry gets the identity key "tmdb:100". Two entries
// with different titles or imdb ids therefore still meet in the store. A case that sets an
// anilistId above zero would leave this shared key, since anilist comes first.
TrackerStatusEntry entry(K status, D d, const QString& source = u"trakt"_s,
                         const QString& title = u"Show"_s) {
    if (!d.tmdbId && !d.key) d.tmdbId = 100; // one title unless a case says otherwise
    return TrackerStatusEntry(source, status, title, std::move(d));
}

// The single entry that upserting `incoming` over `stored` leaves.
TrackerStatusEntry mergeTwo(const TrackerStatusEntry& stored, const TrackerStatusEntry& incoming) {
    TrackerStatusStore store({stored});
    store.upsert(incoming);
    // A size of 1 proves that both entries had the same key and were not stored side by side. The
    // non-fatal form is needed because the fatal assertions of GoogleTest work only in functions
    // that return void.
    EXPECT_EQ(store.size(), 1);
    return store.toList().front();
}

// The cases rely on t1 being earlier than t2, and use t1 on both sides for a tie.
const DateTime t1 = DateTime::utc(2024, 1, 1);
const DateTime t2 = DateTime::utc(2024, 2, 1);

QStringList titles(const QList<TrackerStatusEntry>& list) {
    QStringList out;
    for (const auto& e : list)
        out << e.title();
    return out;
}

} // namespace

// Times are compared only if both entries have one. An earlier report is then ignored; at equal
// times it is ignored only when the stored status is closing and the new one is not. Everything
// else merges.
TEST(TrackerStatusStore, OlderOrTiedNonClosingReportsAreIgnored) {
    struct Case {
        const char* what;
        K storedStatus;
        std::optional<DateTime> storedAt;
        K newStatus;
        std::optional<DateTime> newAt;
        bool replaced;
    };
    // A completed entry at t1 survives a watching report at t1, but not one at t2. A report
    // without a time also gets through, so watching replaces completed even though the stored
    // entry has a time.
    const Case cases[] = {
        {"earlier is ignored", K::watching, t2, K::completed, t1, false},
        {"later wins", K::completed, t1, K::watching, t2, true},
        {"tie: completed not reopened by watching", K::completed, t1, K::watching, t1, false},
        {"tie: completed not reopened by plan", K::completed, t1, K::planToWatch, t1, false},
        {"tie: hold not reopened by watchlist", K::hold, t1, K::watchlist, t1, false},
        {"tie: completed replaced by dropped", K::completed, t1, K::dropped, t1, true},
        {"tie: dropped replaced by hold", K::dropped, t1, K::hold, t1, true},
        {"tie: watching replaced by watching", K::watching, t1, K::watching, t1, true},
        {"tie: watching closed by completed", K::watching, t1, K::completed, t1, true},
        {"no new time merges", K::completed, t2, K::watching, std::nullopt, true},
        {"no stored time merges", K::completed, std::nullopt, K::watching, t1, true},
    };
    for (const auto& c : cases) {
        // The two imdb ids differ, yet both entries are keyed by tmdb 100, which ranks before
        // imdb. The difference then shows whose ids the result carries.
        const auto stored =
            entry(c.storedStatus, {.imdbId = u"tt1"_s, .updatedAt = c.storedAt}, u"simkl"_s, u"Old"_s);
        const auto incoming = entry(
            c.newStatus, {.imdbId = u"tt2"_s, .simklId = u"9"_s, .updatedAt = c.newAt}, u"trakt"_s, u"New"_s);
        const auto got = mergeTwo(stored, incoming);
        if (c.replaced) {
            EXPECT_EQ(got.status(), c.newStatus) << c.what;
            EXPECT_EQ(got.title(), u"New") << c.what;
            EXPECT_EQ(got.imdbId(), u"tt2") << c.what;
            // The time comes from the new entry even when it has none: in the case without a new
            // time, the stored t2 is not kept.
            EXPECT_EQ(got.updatedAt(), c.newAt) << c.what;
        } else {
            // Entirely ignored: the stored entry, ids included, is unchanged.
            EXPECT_EQ(got.toJson(), stored.toJson()) << c.what;
        }
    }
}

// No entry here has an update time, so the merge is never cut short by the time check. The new
// entry counts as far along if its progress, with absent taken as 0, is at least the stored one,
// or if it has at least as many watched episodes. That decides only season and episode; progress
// and the two counts each take the larger value on their own.
TEST(TrackerStatusStore, MergeTakesTheFurthestProgress) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        D stored;
        D incoming;
        std::optional<double> progress;
        std::optional<int64_t> season, episode, watched, total;
    };
    // In the second case progress falls from 0.8 to 0.3 but both have 10 watched episodes, so
    // season 3, episode 1 come from the new entry while 0.8 stays. Season and episode are filled
    // separately: in the third case the new entry gives season 2 and, having no episode, leaves
    // the stored 7.
    const Case cases[] = {
        {"stored further: its season and episode stay",
         {.progress = 0.8, .seasonNumber = 2, .episodeNumber = 5, .watchedEpisodes = 10},
         {.progress = 0.3, .seasonNumber = 1, .episodeNumber = 1, .watchedEpisodes = 3},
         0.8,
         2,
         5,
         10,
         std::nullopt},
        {"lower progress but as many episodes counts as far along",
         {.progress = 0.8, .seasonNumber = 2, .episodeNumber = 5, .watchedEpisodes = 10},
         {.progress = 0.3, .seasonNumber = 3, .episodeNumber = 1, .watchedEpisodes = 10},
         0.8,
         3,
         1,
         10,
         std::nullopt},
        {"new further: new season, stored episode when new has none",
         {.progress = 0.2, .seasonNumber = 1, .episodeNumber = 7},
         {.progress = 0.5, .seasonNumber = 2},
         0.5,
         2,
         7,
         std::nullopt,
         std::nullopt},
        {"stored further: new values fill what stored lacks",
         {.progress = 0.9},
         {.progress = 0.1, .seasonNumber = 4, .episodeNumber = 2},
         0.9,
         4,
         2,
         std::nullopt,
         std::nullopt},
        {"absent progress counts as 0 for the test, the other is kept",
         {.seasonNumber = 1, .episodeNumber = 1},
         {.progress = 0.4, .seasonNumber = 1, .episodeNumber = 3},
         0.4,
         1,
         3,
         std::nullopt,
         std::nullopt},
        {"new without progress is as far along as stored without",
         {.progress = 0.0, .seasonNumber = 5},
         {.seasonNumber = 6},
         0.0,
         6,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"episode counts: each the larger, absent gives the other",
         {.watchedEpisodes = 12, .totalEpisodes = 20},
         {.watchedEpisodes = 4},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         12,
         20},
        {"episode counts grow",
         {.watchedEpisodes = 3, .totalEpisodes = 10},
         {.watchedEpisodes = 4, .totalEpisodes = 12},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         4,
         12},
    };
    for (const auto& c : cases) {
        const auto got = mergeTwo(entry(K::watching, c.stored), entry(K::watching, c.incoming));
        EXPECT_EQ(got.progress(), c.progress) << c.what;
        EXPECT_EQ(got.seasonNumber(), c.season) << c.what;
        EXPECT_EQ(got.episodeNumber(), c.episode) << c.what;
        EXPECT_EQ(got.watchedEpisodes(), c.watched) << c.what;
        EXPECT_EQ(got.totalEpisodes(), c.total) << c.what;
    }
    // An undecidable comparison keeps the new value.
    auto got = mergeTwo(entry(K::watching, {.progress = 0.5}), entry(K::watching, {.progress = nan}));
    ASSERT_TRUE(got.progress());
    // NaN is not equal to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(*got.progress()));
    // The same rule from the other side: a stored NaN does not stick, and the next real number
    // replaces it.
    got = mergeTwo(entry(K::watching, {.progress = nan}), entry(K::watching, {.progress = 0.25}));
    EXPECT_EQ(got.progress(), 0.25);
}

TEST(TrackerStatusStore, MergeFieldOwnership) {
    const auto stored = entry(K::watching,
                              {.tmdbId = 100,
                               .imdbId = u"tt9"_s,
                               .tvdbId = 5,
                               .anilistId = 0,
                               .simklId = u"s1"_s,
                               .year = 2001,
                               .updatedAt = t1,
                               .rating = 9.0,
                               .moviesOnly = true,
                               .key = u"k"_s},
                              u"simkl"_s, u"Old Title"_s);
    // This report has no time, so it is merged although the stored entry has one. The keys match
    // on tmdb 100; the stored key "k" plays no part because an id ranks before it.
    const auto incoming = entry(K::completed, {.tmdbId = 100, .tvdbId = 6}, u"letterboxd"_s, u"New Title"_s);
    const auto got = mergeTwo(stored, incoming);
    // The new entry wins for these, even where it has no value.
    EXPECT_EQ(got.source(), u"letterboxd");
    EXPECT_EQ(got.status(), K::completed);
    EXPECT_EQ(got.title(), u"New Title");
    EXPECT_FALSE(got.year());
    // With the time gone, a later report cannot be refused as older, since a stored entry without
    // a time always merges.
    EXPECT_FALSE(got.updatedAt());
    EXPECT_FALSE(got.rating());
    // A plain flag has no absent state, so the false of the new entry overrides the stored true.
    EXPECT_FALSE(got.moviesOnly());
    EXPECT_FALSE(got.key());
    // Ids: the new one, or the stored one when the new has none.
    EXPECT_EQ(got.tmdbId(), 100);
    EXPECT_EQ(got.imdbId(), u"tt9");
    EXPECT_EQ(got.tvdbId(), 6);
    // For the merge, 0 is a value like any other and is carried over, although it is never used to
    // form an identity key.
    EXPECT_EQ(got.anilistId(), 0);
    EXPECT_EQ(got.simklId(), u"s1");
}

TEST(TrackerStatusStore, KeepsFirstInsertionOrderAndExactKeyAccess) {
    TrackerStatusStore store({entry(K::watching, {.tmdbId = 1}, u"trakt"_s, u"A"_s),
                              entry(K::watching, {.tmdbId = 2}, u"trakt"_s, u"B"_s)});
    // An upsert on a known key replaces the entry where it stands. A2 has tmdb 1 and takes the
    // first place from A, while C has a new key and goes to the end.
    store.upsertAll({entry(K::completed, {.tmdbId = 3}, u"trakt"_s, u"C"_s),
                     entry(K::completed, {.tmdbId = 1}, u"trakt"_s, u"A2"_s)});
    EXPECT_EQ(titles(store.toList()), (QStringList{u"A2"_s, u"B"_s, u"C"_s}));
    ASSERT_TRUE(store[u"tmdb:1"_s]);
    EXPECT_EQ(store[u"tmdb:1"_s]->status(), K::completed);
    EXPECT_FALSE(store[u"tmdb:4"_s]);
    // Access by key normalizes nothing, so the caller must pass the text exactly as identityKey
    // gives it.
    EXPECT_FALSE(store[u"TMDB:1"_s]);
    EXPECT_TRUE(TrackerStatusStore().toList().isEmpty());
}

// TMDB numbers films and series apart: a catalogue title of a known kind agrees on a TMDB id only
// with a status of its own kind; other ids, and titles of unknown kind, keep the plain rule.
TEST(TrackerStatusStore, TmdbLookupIsTyped) {
    // The kind of a stored entry is inferred from what it carries: moviesOnly marks a film, a
    // count of watched episodes marks a series, and the third entry has neither, so its kind is
    // unknown.
    const TrackerStatusStore store({
        TrackerStatusEntry(u"letterboxd"_s, K::completed, u"Film"_s, {.tmdbId = 1, .moviesOnly = true}),
        TrackerStatusEntry(u"simkl"_s, K::watching, u"Show"_s, {.tmdbId = 2, .watchedEpisodes = 3}),
        TrackerStatusEntry(u"trakt"_s, K::watching, u"Plain"_s, {.tmdbId = 3}),
    });
    EXPECT_FALSE(store.lookup({.tmdbId = 1, .isSeries = true}));
    EXPECT_TRUE(store.lookup({.tmdbId = 1, .isSeries = false}));
    EXPECT_FALSE(store.lookup({.tmdbId = 2, .isSeries = false}));
    EXPECT_TRUE(store.lookup({.tmdbId = 2, .isSeries = true}));
    // With the kind unknown on either side, here in the entry and below in the query, the TMDB id
    // alone is enough.
    EXPECT_TRUE(store.lookup({.tmdbId = 3, .isSeries = true}));
    EXPECT_TRUE(store.lookup({.tmdbId = 1}));
}

TEST(TrackerStatusStore, LookupTriesIdsThenTitle) {
    // Each entry can be reached by one form only, so the title that comes back tells which step of
    // the look-up found it.
    const TrackerStatusStore store({
        TrackerStatusEntry(u"simkl"_s, K::completed, u"Anime"_s, {.anilistId = 21}),
        TrackerStatusEntry(u"trakt"_s, K::watching, u"Matrix"_s, {.tmdbId = 603}),
        TrackerStatusEntry(u"trakt"_s, K::hold, u"Imdb"_s, {.imdbId = u"tt0000123"_s}),
        TrackerStatusEntry(u"trakt"_s, K::dropped, u"Tvdb"_s, {.tvdbId = 81189}),
        TrackerStatusEntry(u"simkl"_s, K::watchlist, u"Simkl"_s, {.simklId = u"AbC"_s}),
        TrackerStatusEntry(u"trakt"_s, K::completed, u"  Some   Title "_s, {.year = 1999}),
        TrackerStatusEntry(u"trakt"_s, K::planToWatch, u"Yearless"_s),
        TrackerStatusEntry(u"betaseries"_s, K::completed, u"Keyed"_s, {.key = u"bs:77"_s}),
    });
    struct Case {
        const char* what;
        TrackerLookup q;
        std::optional<QString> title; // of the entry found
    };
    // An id that finds nothing does not end the search: anilist 99 misses and tmdb 603 is tried
    // next, whereas identityKey stops at the first id that applies. A dated query tries the title
    // with its year and then the bare title, so " YEARLESS " from 2020 finds the undated entry. It
    // does not work in reverse: a query without a year misses the entry dated 1999.
    const Case cases[] = {
        {"anilist", {.anilistId = 21, .title = u"x"_s}, u"Anime"_s},
        {"missing anilist falls to tmdb", {.anilistId = 99, .tmdbId = 603, .title = u"x"_s}, u"Matrix"_s},
        {"anilist 0 is skipped", {.anilistId = 0, .tmdbId = 603, .title = u"x"_s}, u"Matrix"_s},
        {"imdb trimmed, lower-cased", {.imdbId = u" TT0000123 "_s, .title = u"x"_s}, u"Imdb"_s},
        {"tvdb", {.tvdbId = 81189, .title = u"x"_s}, u"Tvdb"_s},
        {"simkl trimmed, case kept", {.simklId = u" AbC "_s, .title = u"x"_s}, u"Simkl"_s},
        {"simkl case differs", {.simklId = u"abc"_s, .title = u"x"_s}, std::nullopt},
        {"title and year", {.title = u"some title"_s, .year = 1999}, u"  Some   Title "_s},
        {"title without year misses a dated entry", {.title = u"Some Title"_s}, std::nullopt},
        {"dated look-up falls back to the bare title",
         {.title = u" YEARLESS "_s, .year = 2020},
         u"Yearless"_s},
        {"ids miss, title found", {.tmdbId = 1, .title = u"Yearless"_s}, u"Yearless"_s},
        {"blank title gives none", {.title = u"   "_s, .year = 1999}, std::nullopt},
        {"empty title gives none", {.tmdbId = 5}, std::nullopt},
        {"key entries are not looked up", {.title = u"bs:77"_s}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = store.lookup(c.q);
        // Both sides are optional titles, so a miss compares equal to an expected nullopt and
        // needs no branch of its own.
        EXPECT_EQ(got ? std::optional<QString>(got->title()) : std::nullopt, c.title) << c.what;
    }
    // The entry is in the store and can be reached by its exact key; it is only the look-up that
    // does not try this form.
    EXPECT_TRUE(store[u"key:bs:77"_s]);

    // The answer is the closing status of whatever the look-up finds. Watching, watchlist and
    // planToWatch leave the title in the list, and so does finding no entry.
    EXPECT_TRUE(store.excludesContinueWatching({.anilistId = 21}));
    EXPECT_TRUE(store.excludesContinueWatching({.imdbId = u"tt0000123"_s}));
    EXPECT_TRUE(store.excludesContinueWatching({.tvdbId = 81189}));
    EXPECT_FALSE(store.excludesContinueWatching({.tmdbId = 603}));
    EXPECT_FALSE(store.excludesContinueWatching({.simklId = u"AbC"_s}));
    EXPECT_FALSE(store.excludesContinueWatching({.title = u"Yearless"_s}));
    EXPECT_FALSE(store.excludesContinueWatching({.title = u"Unknown"_s}));
}

TEST(TrackerStatusStore, JsonHoldsEntriesInOrder) {
    const TrackerStatusStore store({TrackerStatusEntry(u"trakt"_s, K::hold, u"A"_s, {.tmdbId = 1}),
                                    TrackerStatusEntry(u"simkl"_s, K::dropped, u"B"_s)});
    const std::string text = store.toJson();
    // The store adds only the wrapper and the commas; each element is exactly what the entry
    // itself writes, so a change to the entry form changes this one too.
    EXPECT_EQ(text, "{\"entries\":[" + store.toList()[0].toJson() + "," + store.toList()[1].toJson() + "]}");
    EXPECT_EQ(TrackerStatusStore().toJson(), R"({"entries":[]})");
}

TEST(MergeTrackerStatuses, ReplaceSourceDropsThatServicesEntriesFirst) {
    const QList<TrackerStatusEntry> existing{
        entry(K::watching, {.tmdbId = 1}, u"trakt"_s, u"T1"_s),
        entry(K::completed, {.tmdbId = 2}, u"simkl"_s, u"S1"_s),
        entry(K::hold, {.tmdbId = 3}, u"trakt"_s, u"T2"_s),
        entry(K::dropped, {.tmdbId = 4}, u"letterboxd"_s, u"L1"_s),
        entry(K::watching, {.tmdbId = 5}, u"Trakt"_s, u"Other case"_s),
    };
    // An empty import still clears the source: both "trakt" entries go. The comparison is exact,
    // so the one from "Trakt" stays.
    EXPECT_EQ(titles(mergeTrackerStatuses(existing, {}, u"trakt"_s)),
              (QStringList{u"S1"_s, u"L1"_s, u"Other case"_s}));
    EXPECT_EQ(titles(mergeTrackerStatuses(existing, {})).size(), 5);

    // A Trakt import over the Simkl entry of the same title merges into it; new titles append.
    const auto merged = mergeTrackerStatuses(existing,
                                             {entry(K::watching, {.tmdbId = 2}, u"trakt"_s, u"T-S1"_s),
                                              entry(K::watchlist, {.tmdbId = 9}, u"trakt"_s, u"T9"_s)},
                                             u"trakt"_s);
    // T1 and T2 are removed first. T-S1 then meets S1 on tmdb 2 and takes its place at the front;
    // neither has a time, so watching may replace completed. T9 matches nothing and is appended.
    EXPECT_EQ(titles(merged), (QStringList{u"T-S1"_s, u"L1"_s, u"Other case"_s, u"T9"_s}));
    // The merged entry now belongs to trakt, so the next replacement of that source would remove
    // it, along with the ids it took over from the Simkl entry.
    EXPECT_EQ(merged[0].source(), u"trakt");

    // Without replaceSource, duplicates within the existing list collapse too.
    const auto dedup = mergeTrackerStatuses({entry(K::watching, {.tmdbId = 1}, u"a"_s, u"X"_s),
                                             entry(K::completed, {.tmdbId = 1}, u"b"_s, u"Y"_s)},
                                            {});
    ASSERT_EQ(dedup.size(), 1);
    EXPECT_EQ(dedup[0].title(), u"Y");
}

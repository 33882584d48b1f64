/*
 * Checks how Trakt and Simkl rows become one common status entry, and how sync activity becomes
 * log text. The mapper is called directly on hand-built rows; a row it refuses comes back as an
 * empty optional, or is left out of the list in the batch calls. The log tests build their
 * summaries and merge results by hand, so the merger itself does not run. Where logged lines are
 * checked, a LogCapture is created before the call that writes them.
 */
#include "services/trackers/import/tracker_import_mapper.h"
#include "services/trackers/import/tracker_log.h"
#include "services/trackers/import/tracker_progress_merger.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

TEST(TrackerImportMapper, Trakt) {
    const DateTime paused = DateTime::utc(2025, 1, 2, 3);
    // Season and number together make this an episode row. The pause time becomes the entry's
    // update time, and the progress fraction passes through unchanged.
    const std::optional<TrackerStatusEntry> ep = TrackerImportMapper::fromTraktPlayback(TraktPlayback(
        {.progress = 0.42, .title = u"Show"_s, .tmdbId = 1, .season = 2, .number = 5, .pausedAt = paused}));
    ASSERT_TRUE(ep);
    EXPECT_EQ(ep->status(), TrackerStatusKind::watching);
    EXPECT_EQ(ep->seasonNumber(), 2);
    EXPECT_EQ(ep->episodeNumber(), 5);
    EXPECT_EQ(ep->progress(), 0.42);
    EXPECT_EQ(ep->updatedAt(), paused);
    EXPECT_FALSE(ep->simklId());
    // With neither season nor number the playback maps to a row without a season, and the title
    // alone is enough to identify it.
    const std::optional<TrackerStatusEntry> movie =
        TrackerImportMapper::fromTraktPlayback(TraktPlayback({.progress = 0.3, .title = u"Film"_s}));
    ASSERT_TRUE(movie);
    EXPECT_FALSE(movie->seasonNumber());
    // A TVDB id alone does not name a row; a Trakt id does, even without a title.
    EXPECT_FALSE(TrackerImportMapper::fromTraktDropped({.title = u" "_s, .tvdbId = 3}));
    const std::optional<TrackerStatusEntry> dropped = TrackerImportMapper::fromTraktDropped({.traktId = 9});
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->status(), TrackerStatusKind::dropped);
    EXPECT_EQ(dropped->title(), u"");
    LogCapture log;
    // The second dropped row has only a TVDB id, so it is skipped and counted once in the log.
    // Dropped rows come before playbacks in the result.
    const QList<TrackerStatusEntry> all = TrackerImportMapper::fromTraktInbound(
        {{.title = u"D"_s}, {.tvdbId = 1}}, {TraktPlayback({.progress = 0.5, .title = u"P"_s})});
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(log.messages(u"tracker"),
              QStringList{u"import skipped rows without identity source=trakt count=1"_s});
    EXPECT_EQ(all[0].title(), u"D");
    EXPECT_EQ(all[1].title(), u"P");
}

TEST(TrackerImportMapper, SimklStatuses) {
    // Matching ignores case and surrounding spaces, and accepts several spellings of the same
    // status. Unknown text and a missing status look alike at this level, but the item mapping
    // below treats them differently.
    const QList<std::pair<std::optional<QString>, std::optional<TrackerStatusKind>>> cases{
        {u"watching"_s, TrackerStatusKind::watching},
        {u" On_Hold "_s, TrackerStatusKind::hold},
        {u"onhold"_s, TrackerStatusKind::hold},
        {u"on-hold"_s, TrackerStatusKind::hold},
        {u"COMPLETED"_s, TrackerStatusKind::completed},
        {u"dropped"_s, TrackerStatusKind::dropped},
        {u"plan to watch"_s, TrackerStatusKind::planToWatch},
        {u"plan_to_watch"_s, TrackerStatusKind::planToWatch},
        {u"paused"_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, status] : cases)
        EXPECT_EQ(TrackerImportMapper::statusFromSimkl(text), status)
            << text.value_or(u"(none)"_s).toStdString();

    // Items differ only in their status, so a row that is refused is refused because of that
    // status and not for lack of an identity.
    const auto item = [](std::optional<QString> status) {
        return SimklLibraryItem{
            .title = u"Show"_s, .isShow = true, .ids = {.simkl = u"77"_s, .anilist = 5}, .status = status};
    };
    EXPECT_EQ(TrackerImportMapper::fromSimklLibraryItem(item(u" On_Hold "_s))->status(),
              TrackerStatusKind::hold);
    // "plan to watch" is a recognised status yet makes no row, and an unknown status is refused
    // too. A missing status, by contrast, is imported as watching.
    EXPECT_FALSE(TrackerImportMapper::fromSimklLibraryItem(item(u"plan to watch"_s)));
    EXPECT_FALSE(TrackerImportMapper::fromSimklLibraryItem(item(u"paused"_s)));
    const std::optional<TrackerStatusEntry> none =
        TrackerImportMapper::fromSimklLibraryItem(item(std::nullopt));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status(), TrackerStatusKind::watching);
    EXPECT_EQ(none->anilistId(), 5);
    EXPECT_EQ(none->simklId(), u"77");
}

TEST(TrackerImportMapper, SimklCountsAndPlaybacks) {
    // The watched count disagrees with the next episode on purpose of the check: S01E08 implies 7
    // watched episodes, while the item claims 12.
    SimklLibraryItem show{.title = u"Show"_s,
                          .isShow = true,
                          .ids = {.tmdb = 1},
                          .watchedEpisodes = 12,
                          .totalEpisodes = 20,
                          .nextToWatch = u"S01E08"_s,
                          .status = u"watching"_s};
    const std::optional<TrackerStatusEntry> e = TrackerImportMapper::fromSimklLibraryItem(show);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->seasonNumber(), 1);
    EXPECT_EQ(e->episodeNumber(), 8);
    // The count is held to the 7 episodes before the next one, so progress is 7/20 = 0.35 and not
    // 12/20.
    EXPECT_EQ(e->watchedEpisodes(), 7);
    EXPECT_DOUBLE_EQ(e->progress().value_or(-1), 0.35);
    EXPECT_EQ(e->totalEpisodes(), 20);
    // A count below that bound is kept as it is: 5 is less than 7, giving 5/20 = 0.25.
    show.watchedEpisodes = 5;
    const std::optional<TrackerStatusEntry> five = TrackerImportMapper::fromSimklLibraryItem(show);
    EXPECT_EQ(five->watchedEpisodes(), 5);
    EXPECT_DOUBLE_EQ(five->progress().value_or(-1), 0.25);

    // Progress of 1.4 is capped at 1.0. The AniList id is not carried over from a playback, unlike
    // from a library item.
    const SimklPlayback playback{.progress = 1.4, .ids = {.simkl = u"3"_s, .anilist = 8}, .title = u"P"_s};
    const std::optional<TrackerStatusEntry> p = TrackerImportMapper::fromSimklPlayback(playback);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->anilistId());
    EXPECT_EQ(p->progress(), 1.0);
    // As with Trakt, a TVDB id alone is not enough to make a row.
    EXPECT_FALSE(TrackerImportMapper::fromSimklPlayback(SimklPlayback{.ids = {.tvdb = 4}}));

    const SimklLibraryItem row{.title = u"R"_s};
    // One row from each of the four lists plus one playback makes five. Repeating the same row
    // shows that the lists are joined without removing duplicates, with playbacks last.
    const QList<TrackerStatusEntry> all = TrackerImportMapper::fromSimklStatusLists(
        {.watching = {row}, .dropped = {row}, .completed = {row}, .hold = {row}, .playbacks = {playback}});
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all.first().title(), u"R");
    EXPECT_EQ(all.last().title(), u"P");
}

TEST(TrackerLog, Formats) {
    EXPECT_EQ(TrackerLog::compactTitle(u"  The   Long\tTitle "_s), u"The Long Title");
    // The limit is 40 characters including the ellipsis: 40 pass untouched, while 41 become 39
    // plus the ellipsis.
    const QString forty(40, u'a');
    EXPECT_EQ(TrackerLog::compactTitle(forty), forty);
    const QString cut = TrackerLog::compactTitle(forty + u'b');
    EXPECT_EQ(cut.size(), 40);
    EXPECT_EQ(cut, QString(39, u'a') + QChar(0x2026));
    // Two digits are a minimum width, so episode 100 is not cut.
    EXPECT_EQ(TrackerLog::formatSe(1, 5), u"S01E05");
    EXPECT_EQ(TrackerLog::formatSe(12, 100), u"S12E100");
    // A first argument of 0 counts as no id, so the IMDb id is used, trimmed and lower-cased. With
    // nothing usable the result is "-", and an AniList id wins over a first argument of 5.
    EXPECT_EQ(TrackerLog::mediaId(0, {.imdbId = u" TT0944947 "_s}), u"imdb:tt0944947");
    EXPECT_EQ(TrackerLog::mediaId(std::nullopt), u"-");
    EXPECT_EQ(TrackerLog::mediaId(5, {.anilistId = 2}), u"al:2");
    EXPECT_EQ(TrackerLog::mediaId(std::nullopt, {.simklId = u" 9 "_s}), u"simkl:9");

    const TrackerProgressApplySummary series{.title = u"Game  of Thrones"_s,
                                             .id = u"tmdb:1399"_s,
                                             .marked = 12,
                                             .watched = 12,
                                             .total = 73,
                                             .next = u"S02E03"_s};
    EXPECT_EQ(series.toLogLine(), u"id=tmdb:1399 title=Game of Thrones watched=12/73 next=S02E03 marked=12");
    // A total of 0 drops the "/total" part, and a missing watched count drops the whole field even
    // when a total is known. The marked count is printed even at 0.
    EXPECT_EQ((TrackerProgressApplySummary{.id = u"x"_s, .watched = 5, .total = 0}).toLogLine(),
              u"id=x title= watched=5 marked=0");
    EXPECT_EQ((TrackerProgressApplySummary{.id = u"x"_s, .total = 9}).toLogLine(), u"id=x title= marked=0");
    // Movies print a rounded percentage, 0.456 becoming 46%, in place of the episode fields.
    // Without progress that field is left out.
    EXPECT_EQ((TrackerProgressApplySummary{.id = u"m"_s, .isMovie = true, .progress = 0.456}).toLogLine(),
              u"id=m title= movie progress=46%");
    EXPECT_EQ((TrackerProgressApplySummary{.id = u"m"_s, .isMovie = true}).toLogLine(), u"id=m title= movie");
}

TEST(TrackerLog, Lines) {
    LogCapture log;
    TrackerProgressMergeResult unchanged;
    TrackerLog::mergeResult(u"simkl"_s, unchanged, 30);
    EXPECT_EQ(log.messages(u"tracker"), QStringList{u"merge source=simkl entries=30 changed=false"_s});

    TrackerProgressMergeResult r{.changed = true, .episodesMarked = 3, .moviesUpdated = 1};
    // Nine rows with ids k0 to k8 are one more than the eight that get a line of their own. That
    // gives a summary line, eight apply lines and one "+1 more" line: ten.
    for (int i = 0; i < 9; ++i)
        r.applied.append({.title = u"t"_s, .id = u"k%1"_s.arg(i), .isMovie = true});
    QStringList lines = TrackerLog::mergeLines(u"trakt"_s, r, 12);
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], u"merge source=trakt entries=12 changed=true titles=9 epsMarked=3 movies=1");
    EXPECT_EQ(lines[9], u"apply " + QString(QChar(0x2026)) + u" +1 more");
    // With exactly eight rows the closing "more" line disappears, leaving 1 + 8 = 9 lines that end
    // with k7.
    r.applied.removeLast();
    lines = TrackerLog::mergeLines(u"trakt"_s, r, 12);
    EXPECT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines.last().startsWith(u"apply id=k7"));

    // Clearing drops the merge line captured earlier, so the indexes below start at the first
    // scrobble.
    log.clear();
    TrackerLog::scrobble(u"simkl"_s, u"fail"_s, u"Film"_s,
                         {.id = u"tmdb:1"_s, .season = 1, .episode = 2, .progress = 0.5});
    // An empty title leaves the title field out altogether, and the detail text is appended as
    // given.
    TrackerLog::scrobble(u"simkl"_s, u"queued"_s, u""_s, {.detail = u"reason=offline"_s});
    TrackerLog::syncEnd(u"letterboxd"_s, 12, true, u""_s);
    TrackerLog::syncEnd(u"trakt"_s, 7, false, u"parse"_s);
    TrackerLog::shelf(u"simkl"_s, u"watching"_s, 4, true);
    TrackerLog::syncStart(u"simkl"_s, false);
    TrackerLog::syncSkip(u"simkl"_s, u"rate-limit"_s);
    // The remaining count is passed first and the sent count second, while the log line prints
    // sent first. Swapping the arguments would still compile.
    TrackerLog::scrobbleFlush(u"simkl"_s, 2, 3);
    ASSERT_EQ(log.lines.size(), 8u);
    // A failed scrobble or sync is logged as a warning, while a queued scrobble stays at info
    // level.
    EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
    EXPECT_EQ(log.lines[0].message,
              u"scrobble source=simkl outcome=fail id=tmdb:1 title=Film ep=S01E02 progress=50%");
    EXPECT_EQ(log.lines[1].level, LogLevel::Info);
    EXPECT_EQ(log.lines[1].message, u"scrobble source=simkl outcome=queued reason=offline");
    EXPECT_EQ(log.lines[2].message, u"sync end source=letterboxd in 12ms");
    EXPECT_EQ(log.lines[3].message, u"sync end source=trakt failed in 7ms parse");
    EXPECT_EQ(log.lines[3].level, LogLevel::Warning);
    EXPECT_EQ(log.lines[4].message, u"shelf source=simkl watching=4 changed=true");
    EXPECT_EQ(log.lines[5].message, u"sync start source=simkl force=false");
    EXPECT_EQ(log.lines[6].message, u"sync skip source=simkl reason=rate-limit");
    EXPECT_EQ(log.lines[7].message, u"scrobble flush source=simkl sent=3 remaining=2");
}

} // namespace
} // namespace zelv::test

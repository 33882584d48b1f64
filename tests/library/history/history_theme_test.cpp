// The history theme on a library of its own: recording and its family rules, the write-behind
// of history and local media, Continue Watching, resume lookups, removals and tombstones.

#include "library/core/library_test_env.h"
#include "library/history/history_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "storage/stores/library_store.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// The default title is shared on purpose: two films made with different ids and no title count as
// the same film from two sources, since their addresses differ but their titles match. A test that
// needs unrelated films has to pass a title of its own.
MediaItem film(const QString& id, const QString& title = u"A Film (2020)"_s, double progress = 0) {
    MediaItem::Data d;
    d.id = id;
    d.title = title;
    d.playUrl = u"http://a.test/movie/"_s + id + u".mp4"_s;
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvM3u;
    d.progress = progress;
    return MediaItem(d);
}

// Each episode carries the same title, so twins are recognised by series, season and number.
// Leaving season or number empty takes that match away, and an empty series makes an orphan that
// belongs to no show.
MediaItem episode(const QString& id, std::optional<int64_t> season, std::optional<int64_t> number,
                  const QString& series = u"show"_s, double progress = 0) {
    MediaItem::Data d;
    d.id = id;
    d.title = u"Episode"_s;
    d.playUrl = u"http://a.test/series/"_s + id + u".mp4"_s;
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.seasonNumber = season;
    d.episodeNumber = number;
    d.seriesId = series;
    d.progress = progress;
    return MediaItem(d);
}

// The title is the id, so two local files with different ids have only their path in common. The
// tests on removal and external media use this to show that the address alone ties them together.
MediaItem localFile(const QString& id, const QString& path) {
    MediaItem::Data d;
    d.id = id;
    d.title = id;
    d.playUrl = path;
    d.kind = MediaKind::local;
    d.origin = MediaOrigin::localFile;
    return MediaItem(d);
}

// Gives each test a fresh library on top of the shared environment, so history, tombstones and
// tracker state never carry over from one test to the next. Within a test the library is shared,
// so loops over cases must reset what they depend on.
class HistoryThemeTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        // The base set-up has to run first, because the library is built by the environment it
        // prepares.
        lib = makeLibrary();
    }
    void TearDown() override {
        // Disposal is a task and must run to its end while both the library and the environment
        // still exist; only then is the object released and the base torn down. The check covers a
        // set-up that stopped before the library was made.
        if (lib) runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    HistoryTheme& history() { return lib->history(); }
    // Keeps the order of the history, so comparing with an expected list checks the position of
    // entries as well as their presence.
    QStringList ids() const {
        QStringList out;
        for (const MediaItem& i : lib->history().history())
            out << i.id();
        return out;
    }
    // Takes the path of a playback tick, run to completion. A tick does not clear tombstones, so
    // tests that need a deliberate watch call recordWatch instead.
    void record(const MediaItem& item, double progress) { runTask(history().recordProgress(item, progress)); }

    std::unique_ptr<LibraryProvider> lib;
};

// Each play goes to the front, so the expected ids read in reverse order of playing. A twin is
// replaced by the later one: after m3u-a and then xt-b with the same title, only xt-b is left.
TEST_F(HistoryThemeTest, RecordingKeepsOneEntryPerTitleNewestFirst) {
    struct Case {
        const char* name;
        QList<MediaItem> played;
        QStringList expected;
    };
    const QList<Case> cases{
        {"the same film from two sources", {film(u"m3u-a"_s), film(u"xt-b"_s)}, {u"xt-b"_s}},
        {"two films", {film(u"a"_s), film(u"b"_s, u"Other Film (2011)"_s)}, {u"b"_s, u"a"_s}},
        {"one episode from two sources", {episode(u"e1"_s, 1, 2), episode(u"e2"_s, 1, 2)}, {u"e2"_s}},
        {"two episodes of a series", {episode(u"e1"_s, 1, 2), episode(u"e3"_s, 1, 3)}, {u"e3"_s, u"e1"_s}},
        {"an episode without numbers replaces only its own id",
         {episode(u"e1"_s, 1, 2), episode(u"x"_s, std::nullopt, std::nullopt)},
         {u"x"_s, u"e1"_s}},
    };
    for (const Case& c : cases) {
        // The cases share one library and reuse ids such as e1, so the list is emptied first;
        // otherwise entries of the previous case would show up in this one.
        history().setHistory({});
        for (const MediaItem& item : c.played)
            record(item, 0.3);
        EXPECT_EQ(ids(), c.expected) << c.name;
    }
}

TEST_F(HistoryThemeTest, TheHistoryIsCappedAndReplacedWhole) {
    // 201 distinct titles, f0 to f200, go one past the limit of 200. The newest, f200, stands
    // first and the oldest, f0, is the one dropped.
    for (int i = 0; i < 201; ++i)
        record(film(u"f"_s + QString::number(i), u"Film Number "_s + QString::number(i)), 0.5);
    EXPECT_EQ(history().history().size(), 200);
    EXPECT_EQ(history().history().first().id(), u"f200"_s);
    EXPECT_FALSE(ids().contains(u"f0"_s));
    // A holder of the old list keeps its content.
    const HistoryList before = history().historyList();
    record(film(u"new"_s, u"Fresh Film"_s), 0.5);
    // Both lists are alive during the comparison, so different addresses prove that recording put
    // a new list in place instead of editing the one already handed out. Readers may therefore
    // keep a list across later changes.
    EXPECT_NE(before.get(), history().historyList().get());
    EXPECT_EQ(before->first().id(), u"f200"_s);
}

// Progress is forced into 0 to 1, so 1.3 is stored as 1.0 and -0.2 as 0.0. The up-next tag
// survives while the episode is barely begun: it is still there at 0.01 and gone at 0.03.
TEST_F(HistoryThemeTest, ProgressIsClampedAndTheUpNextTagFollowsTheRules) {
    struct Case {
        double progress;
        double recorded;
        bool keepsTag;
    };
    for (const Case& c :
         QList<Case>{{1.3, 1.0, false}, {-0.2, 0.0, true}, {0.01, 0.01, true}, {0.03, 0.03, false}}) {
        // The tagged item is built anew for each case, so a tag dropped by one case cannot affect
        // the next. The second tag, x, shows that only the up-next tag is taken away.
        const MediaItem tagged =
            episode(u"e"_s, 1, 1).copyWith({.tags = QStringList{HistoryTheme::kUpNextTag, u"x"_s}});
        record(tagged, c.progress);
        const MediaItem& entry = history().history().first();
        EXPECT_DOUBLE_EQ(entry.progress(), c.recorded) << c.progress;
        EXPECT_EQ(entry.tags().contains(HistoryTheme::kUpNextTag), c.keepsTag) << c.progress;
        EXPECT_TRUE(entry.tags().contains(u"x"_s));
    }
}

// Seeding must not wipe real progress: e2 at 0.3 stays as it is. An entry at 0.01 counts as not
// started, so e3 is set back to 0, tagged once and moved to the front.
TEST_F(HistoryThemeTest, SeedingTheNextEpisodeQueuesItUnlessStarted) {
    record(episode(u"e2"_s, 1, 2), 0.3);
    runTask(history().seedContinueWatchingNext(episode(u"e2"_s, 1, 2)));
    EXPECT_DOUBLE_EQ(history().history().first().progress(), 0.3);

    record(episode(u"e3"_s, 1, 3), 0.01);
    // Puts a film ahead of e3, so that finding e3 first afterwards proves that seeding moved it.
    record(film(u"f"_s), 0.5);
    runTask(history().seedContinueWatchingNext(episode(u"e3"_s, 1, 3)));
    const MediaItem& first = history().history().first();
    EXPECT_EQ(first.id(), u"e3"_s);
    EXPECT_DOUBLE_EQ(first.progress(), 0.0);
    EXPECT_EQ(first.tags().count(HistoryTheme::kUpNextTag), 1);
    // An up-next episode at 0 is on the shelf.
    bool listed = false;
    // Looks for the episode number and not the id, because a card made for a series carries the id
    // of the series.
    for (const MediaItem& card : history().continueWatching())
        listed = listed || card.episodeNumber() == 3;
    EXPECT_TRUE(listed);
}

TEST_F(HistoryThemeTest, ProgressNotifiesOncePerStepAndAtMostEveryTwoSeconds) {
    const MediaItem a = film(u"a"_s);
    record(a, 0.10);
    // Read after the first record, so a notification caused by the new entry itself is not counted
    // below.
    const int base = lib->deliveredNotifications();
    record(a, 0.12);
    record(a, 0.149);
    EXPECT_EQ(lib->deliveredNotifications(), base);
    // From 0.10, the values 0.12 and 0.149 stay within the same step of 0.05, while 0.15 completes
    // it. Even then the notification waits for the timer, and a single one is delivered once the
    // delay has passed.
    record(a, 0.15);
    EXPECT_EQ(lib->deliveredNotifications(), base);
    timers.advance(HistoryTheme::kProgressNotifyDelay);
    EXPECT_EQ(lib->deliveredNotifications(), base + 1);
    // The first tick of another film is delivered straight away, without advancing the timer.
    record(film(u"b"_s, u"Another One (2001)"_s), 0.3);
    EXPECT_EQ(lib->deliveredNotifications(), base + 2);
}

// The file row has a different id from the episode played, file-e2 against e2, and is found by
// series, season and number. The unrelated file keeps its 0, so the update does not spill over to
// other rows.
TEST_F(HistoryThemeTest, LocalMediaRowsOfTheSameEpisodeTakeTheProgress) {
    lib->setLocalMedia({episode(u"file-e2"_s, 1, 2).copyWith({.origin = MediaOrigin::localFile}),
                        localFile(u"other"_s, u"/media/other.mkv"_s)});
    record(episode(u"e2"_s, 1, 2), 0.4);
    EXPECT_DOUBLE_EQ(lib->localMedia().at(0).progress(), 0.4);
    EXPECT_DOUBLE_EQ(lib->localMedia().at(1).progress(), 0.0);
}

TEST_F(HistoryThemeTest, ACatalogueChangeWhilePlayingIsWrittenAfterPlayback) {
    lib->setCatalog({film(u"a"_s)});
    lib->setPlaybackActive(true);
    runTask(history().recordWatch(film(u"a"_s), 0.3));
    // The catalogue in memory changes at once; only its write to storage is held back while
    // playback is active. The history is not held back and goes out with the same flush.
    EXPECT_DOUBLE_EQ(lib->catalog().first().progress(), 0.3);
    runTask(lib->flushPendingWrites());
    // Counts over the whole test, as the recorded writes are never cleared here. The final count
    // of 1 therefore means that the catalogue was written exactly once, after playback ended.
    auto wrote = [&](PersistTarget t) {
        return std::count_if(persistence->writes.begin(), persistence->writes.end(),
                             [t](const RecordingPersistence::Write& w) { return w.target == t; });
    };
    EXPECT_EQ(wrote(PersistTarget::catalog), 0);
    EXPECT_EQ(wrote(PersistTarget::history), 1);
    lib->setPlaybackActive(false);
    runTask(lib->flushPendingWrites());
    EXPECT_EQ(wrote(PersistTarget::catalog), 1);
}

// A target leaves the pending set only when its write succeeds. After a failure it stays there and
// the soft timer keeps running, so the retry needs no further change and no explicit flush.
TEST_F(HistoryThemeTest, AFailedWriteStaysPendingAndIsRetried) {
    persistence->failing.insert(PersistTarget::history);
    record(film(u"a"_s), 0.3);
    runTask(lib->flushPendingWrites());
    EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::history));
    EXPECT_TRUE(lib->softPersistTimerRunning());
    persistence->failing.clear();
    // Drops what was recorded before the retry, so a write found below can only come from the
    // timer.
    persistence->writes.clear();
    timers.advance(LibraryCore::kSoftPersistDelay);
    // Stops the test here when nothing was written, because reading the last element of an empty
    // container is undefined.
    ASSERT_FALSE(persistence->writes.empty());
    EXPECT_EQ(persistence->writes.back().target, PersistTarget::history);
    EXPECT_FALSE(lib->dirtyPersistTargets().contains(PersistTarget::history));
}

// Three films were played, but one is finished at 0.97 and one is marked completed by a tracker
// under the same tmdbId, 55. Only the film at 0.4 remains on the shelf.
TEST_F(HistoryThemeTest, ContinueWatchingMergesCardsAndSkipsFinishedAndExcluded) {
    record(film(u"done"_s, u"Finished Film (2000)"_s), 0.97);
    record(film(u"excluded"_s, u"Closed Film (2001)"_s).copyWith({.tmdbId = 55}), 0.5);
    record(film(u"a"_s, u"Kept Film (2002)"_s), 0.4);
    lib->startup().sectionState().trackers.statuses = {
        TrackerStatusEntry(u"simkl"_s, TrackerStatusKind::completed, u"Closed Film"_s, {.tmdbId = 55})};
    const QList<MediaItem>& shelf = history().continueWatching();
    QStringList shown;
    for (const MediaItem& c : shelf)
        shown << c.id();
    EXPECT_EQ(shown, QStringList{u"a"_s});
    // The same data pointer means that the second call returned the list already built and did not
    // compute the shelf again.
    EXPECT_EQ(history().continueWatching().constData(), shelf.constData());
}

TEST_F(HistoryThemeTest, SeriesCardCodesAndRicherCards) {
    MediaItem::Data shellData;
    shellData.id = u"show"_s;
    shellData.title = u"The Show"_s;
    shellData.kind = MediaKind::series;
    shellData.origin = MediaOrigin::iptvXtream;
    const MediaItem shell(shellData);
    struct Case {
        std::optional<int64_t> season, number;
        QString title;
        QString subtitle;
    };
    // Season and number are padded to two digits but never cut, so 123 gives S123. A missing
    // season reads as 1 and a missing number as 0. The title is added only when it tells more than
    // the code: Pilot is, while Episode 3, the name of the show and an empty title are not.
    for (const Case& c : QList<Case>{{1, 3, u"Episode 3"_s, u"S01E03"_s},
                                     {1, 3, u"Pilot"_s, u"S01E03 · Pilot"_s},
                                     {std::nullopt, 7, u"Episode 7"_s, u"S01E07"_s},
                                     {2, std::nullopt, u"The Show"_s, u"S02E00"_s},
                                     {123, 4, u""_s, u"S123E04"_s}}) {
        const MediaItem entry =
            episode(u"e"_s, c.season, c.number).copyWith({.title = c.title, .progress = 0.4});
        const MediaItem card = HistoryTheme::continueWatchingSeriesCard(shell, entry);
        EXPECT_EQ(card.id(), u"show"_s);
        EXPECT_EQ(card.subtitle().value_or(QString()), c.subtitle) << c.title.toStdString();
        EXPECT_DOUBLE_EQ(card.progress(), 0.4);
    }
    const DateTime early = DateTime::utc(2026, 1, 1);
    const DateTime late = DateTime::utc(2026, 2, 1);
    const MediaItem numbered = episode(u"a"_s, 1, 1).copyWith({.progress = 0.2});
    const MediaItem bare = film(u"b"_s).copyWith({.progress = 0.9});
    // Having episode numbers outweighs progress: the numbered card at 0.2 beats the bare one at
    // 0.9. Between numbered cards, more progress wins, and at equal progress the later watch.
    // Equal cards are not richer than each other, so the comparison is strict.
    EXPECT_TRUE(HistoryTheme::continueWatchingCardRicher(numbered, bare));
    EXPECT_FALSE(HistoryTheme::continueWatchingCardRicher(bare, numbered));
    EXPECT_TRUE(HistoryTheme::continueWatchingCardRicher(numbered.copyWith({.progress = 0.5}), numbered));
    EXPECT_TRUE(HistoryTheme::continueWatchingCardRicher(numbered.copyWith({.lastWatchedAt = late}),
                                                         numbered.copyWith({.lastWatchedAt = early})));
    EXPECT_FALSE(HistoryTheme::continueWatchingCardRicher(numbered, numbered));
}

TEST_F(HistoryThemeTest, ResumeTakesTheLatestStartedTwin) {
    // The entry with the requested id is also the newest, but at 0.97 it is finished, so the
    // lookup falls to the twin with the same title at 0.4. When both are finished, as in the next
    // list, there is nothing to resume.
    history().setHistory(
        {film(u"other"_s).copyWith({.progress = 0.4, .lastWatchedAt = DateTime::utc(2026, 1, 1)}),
         film(u"own"_s).copyWith({.progress = 0.97, .lastWatchedAt = DateTime::utc(2026, 2, 1)})});
    const std::optional<MediaItem> resume = history().resumeSnapshotFor(film(u"own"_s));
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->id(), u"other"_s);
    history().setHistory(
        {film(u"other"_s, u"A Film (2020)"_s, 0.96), film(u"own"_s, u"A Film (2020)"_s, 0.97)});
    EXPECT_FALSE(history().resumeSnapshotFor(film(u"own"_s)));

    // A series resumes at its latest started episode of the season asked for, else of any.
    history().setHistory(
        {episode(u"s1e1"_s, 1, 1, u"show"_s, 0.5).copyWith({.lastWatchedAt = DateTime::utc(2026, 3, 1)}),
         episode(u"s2e1"_s, 2, 1, u"show"_s, 0.5).copyWith({.lastWatchedAt = DateTime::utc(2026, 1, 1)})});
    MediaItem::Data s;
    s.id = u"show"_s;
    s.title = u"The Show"_s;
    s.kind = MediaKind::series;
    s.seasonNumber = 2;
    // Season 2 is asked for, so s2e1 wins although s1e1 was watched two months later. Season 3 has
    // no entries, and the search widens to the whole series, where the later s1e1 is chosen.
    EXPECT_EQ(history().resumeEpisodeForSeries(MediaItem(s))->id(), u"s2e1"_s);
    s.seasonNumber = 3;
    EXPECT_EQ(history().resumeEpisodeForSeries(MediaItem(s))->id(), u"s1e1"_s);
}

// Removing a also removes b, because both are local files whose paths agree once surrounding
// spaces are trimmed. That leaves three marks, the two ids and one trimmed address, and they are
// written to the store as well.
TEST_F(HistoryThemeTest, RemovalTombstonesIdsAndUrlsAndHolds) {
    history().setHistory({localFile(u"a"_s, u"/media/film.mkv"_s).copyWith({.progress = 0.5}),
                          localFile(u"b"_s, u" /media/film.mkv "_s).copyWith({.progress = 0.5}),
                          film(u"x1"_s, u"Some Film (2010)"_s, 0.5),
                          film(u"x2"_s, u"Other Film (2012)"_s, 0.5)});
    runTask(history().removeFromHistory(u"a"_s));
    EXPECT_EQ(ids(), (QStringList{u"x1"_s, u"x2"_s}));
    const QMap<QString, DateTime>& marks = history().historyTombstones();
    EXPECT_TRUE(marks.contains(u"a"_s));
    EXPECT_TRUE(marks.contains(u"b"_s));
    EXPECT_TRUE(marks.contains(u"url:/media/film.mkv"_s));
    EXPECT_EQ(runTask(lib->store().loadHistoryDeleted()).size(), 3);

    // A source entry with the same address is matched by id only.
    const MediaItem twin =
        film(u"x3"_s, u"Third Film (2013)"_s, 0.5).copyWith({.playUrl = u"/media/film.mkv"_s});
    EXPECT_FALSE(history().isHistoryTombstoned(twin));
    // Recording a tick does not clear a tombstone; a watch does.
    record(localFile(u"a"_s, u"/media/film.mkv"_s), 0.4);
    EXPECT_TRUE(history().isHistoryTombstoned(history().history().first()));
    // The history now holds a, x1 and x2. The entry for a is back in the list but still
    // tombstoned, so Continue Watching is given only the other two.
    EXPECT_TRUE(history().continueWatchingHistorySupport().size() == 2);
    runTask(history().recordWatch(localFile(u"a"_s, u"/media/film.mkv"_s), 0.4));
    EXPECT_FALSE(history().historyTombstones().contains(u"a"_s));
    EXPECT_FALSE(history().historyTombstones().contains(u"url:/media/film.mkv"_s));
}

TEST_F(HistoryThemeTest, ClearingLeavesATombstonePerEntryAndKeepsOlderOnes) {
    // Sets a mark for an id that has no history entry, to show that clearing adds to the stored
    // marks instead of replacing them.
    runTask(history().tombstoneHistoryIds({u"old"_s}, {}));
    history().setHistory({film(u"x"_s, u"Some Film (2010)"_s, 0.5), localFile(u"l"_s, u"/m/l.mkv"_s)});
    runTask(history().clearHistory());
    EXPECT_TRUE(history().history().isEmpty());
    const QMap<QString, DateTime> stored = runTask(lib->store().loadHistoryDeleted());
    for (const QString& key : {u"old"_s, u"x"_s, u"l"_s, u"url:/m/l.mkv"_s})
        EXPECT_TRUE(stored.contains(key)) << key.toStdString();
}

TEST_F(HistoryThemeTest, RemovingASeriesCardDropsOnlyItsStartedEpisodes) {
    history().setHistory({episode(u"a"_s, 1, 1, u"show"_s, 0.4), episode(u"b"_s, 1, 2, u"show"_s, 0.99),
                          episode(u"c"_s, 1, 3, u"show"_s, 0.01), film(u"f"_s, u"Some Film (2010)"_s, 0.4)});
    MediaItem::Data s;
    s.id = u"show"_s;
    s.title = u"The Show"_s;
    s.kind = MediaKind::series;
    // The series matches its episodes by their series id, show. Only a, at 0.4, is in progress; b
    // at 0.99 counts as finished and c at 0.01 as not started, so both stay.
    runTask(history().removeFromContinueWatching(MediaItem(s)));
    EXPECT_EQ(ids(), (QStringList{u"b"_s, u"c"_s, u"f"_s}));
    // A finished film card removes its own entry only.
    history().setHistory(
        {film(u"g"_s, u"Done Film (2010)"_s, 0.99), film(u"h"_s, u"Done Film (2010)"_s, 0.99)});
    // g and h have the same title, yet h stays: a finished card does not spread its removal to
    // twins, unlike the toggle of My List.
    runTask(history().removeFromContinueWatching(film(u"g"_s, u"Done Film (2010)"_s, 0.99)));
    EXPECT_EQ(ids(), QStringList{u"h"_s});
}

TEST_F(HistoryThemeTest, MyListKeepsFilmFamiliesAndSeries) {
    // A film and its twin from another source: removing one removes the family.
    runTask(history().toggleWatchlist(film(u"a"_s)));
    EXPECT_TRUE(history().isInWatchlist(film(u"b"_s)));
    lib->setWatchlist({film(u"a"_s), film(u"b"_s), film(u"c"_s, u"Other Film (2011)"_s)});
    // The toggle is asked about b, but a has the same title and goes with it, leaving only c.
    // Removing b alone would keep the film in My List through its twin.
    runTask(history().toggleWatchlist(film(u"b"_s)));
    ASSERT_EQ(lib->watchlist().size(), 1);
    EXPECT_EQ(lib->watchlist().first().id(), u"c"_s);
    EXPECT_EQ(runTask(lib->store().loadWatchlist()).size(), 1);

    // A series with one of its episodes kept on its own counts as in My List: the toggle drops
    // both; toggled again it is kept as the series. An orphan "Episode 4" is not added.
    lib->setWatchlist(
        {episode(u"e1"_s, 1, 1).copyWith({.title = u"Pilot"_s}), film(u"c"_s, u"Other Film (2011)"_s)});
    MediaItem::Data s;
    s.id = u"show"_s;
    s.title = u"The Show"_s;
    s.kind = MediaKind::series;
    EXPECT_TRUE(history().isInWatchlist(MediaItem(s)));
    // The first toggle removes the kept episode e1 and leaves the film. The second adds the series
    // itself, at the front of the list.
    runTask(history().toggleWatchlist(MediaItem(s)));
    ASSERT_EQ(lib->watchlist().size(), 1);
    runTask(history().toggleWatchlist(MediaItem(s)));
    ASSERT_EQ(lib->watchlist().size(), 2);
    EXPECT_EQ(lib->watchlist().first().id(), u"show"_s);
    const qsizetype before = lib->watchlist().size();
    runTask(history().toggleWatchlist(episode(u"orphan"_s, 1, 4, u""_s).copyWith({.title = u"Episode 4"_s})));
    EXPECT_EQ(lib->watchlist().size(), before);
}

TEST_F(HistoryThemeTest, MyListRowsFollowTheSourceFilter) {
    // The source is known but disabled, which is what hides the row carrying its id further down.
    lib->sources().setSources({sourceOf(u"off"_s, IptvSourceType::custom, u"Off"_s, {.enabled = false})});
    MediaItem::Data s;
    s.id = u"show"_s;
    s.title = u"The Show"_s;
    s.playUrl = u"http://a.test/series/show"_s;
    s.kind = MediaKind::series;
    s.origin = MediaOrigin::iptvXtream;
    const MediaItem series(s);
    lib->setCatalog({series, film(u"a"_s)});
    // Its progress, subtitle and watch time differ from those of the catalogue series, so finding
    // them on the series row at the end shows that they were carried over from the kept episode.
    const MediaItem ep = episode(u"e1"_s, 1, 2, u"show"_s, 0.3)
                             .copyWith({.title = u"Pilot"_s,
                                        .subtitle = u"S01E02"_s,
                                        .lastWatchedAt = DateTime::fromMillis(5000, true)});
    const MediaItem hidden = film(u"h"_s, u"Hidden Film (2001)"_s).copyWith({.sourceId = u"off"_s});
    const MediaItem orphan = episode(u"o"_s, 1, 1, u""_s).copyWith({.title = u"Episode 3"_s});
    lib->setWatchlist({ep, film(u"a"_s), hidden, orphan});
    LibraryTrackerState& t = lib->startup().sectionState().trackers;
    // The tracker lists are set directly in the section state, so no tracker has to be contacted.
    t.traktWatchlist = {film(u"trakt-a"_s), film(u"t2"_s, u"Tracked Only (1999)"_s)};
    t.simklWatching = {film(u"s1"_s, u"Simkl Pick (2005)"_s)};

    const auto idsOf = [&](MyListSourceFilter f) {
        QStringList out;
        for (const MediaItem& i : history().myListBrowseItems(f))
            out << i.id();
        return out;
    };
    struct Case {
        MyListSourceFilter filter;
        QStringList ids;
    };
    // My List first (the episode as its series, the hidden source and the orphan left out);
    // the Trakt copy of "A Film" shows once, as the My List row; shelves keep their own order.
    const Case cases[] = {
        {MyListSourceFilter::local, {u"show"_s, u"a"_s}},
        {MyListSourceFilter::all, {u"show"_s, u"a"_s, u"s1"_s, u"t2"_s}},
        {MyListSourceFilter::trakt, {u"trakt-a"_s, u"t2"_s}},
        {MyListSourceFilter::simkl, {u"s1"_s}},
        {MyListSourceFilter::plex, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(c.filter), c.ids) << toName(c.filter).toStdString();

    // Copied by value, so the row does not depend on how long the returned list lives.
    const MediaItem row = history().myListBrowseItems(MyListSourceFilter::local).first();
    EXPECT_EQ(row.kind(), MediaKind::series);
    EXPECT_DOUBLE_EQ(row.progress(), 0.3);
    EXPECT_EQ(row.subtitle(), u"S01E02"_s);
    EXPECT_EQ(row.lastWatchedAt(), DateTime::fromMillis(5000, true));
}

TEST_F(HistoryThemeTest, PlaylistsAndExternalMedia) {
    // A name made only of spaces counts as empty and gives the default name. Adding the same media
    // id twice afterwards leaves it in the playlist once.
    const LibraryPlaylist created = runTask(history().createPlaylist(u"   "_s));
    EXPECT_EQ(created.name(), u"Playlist"_s);
    runTask(history().addToPlaylist(created.id(), u"m1"_s));
    runTask(history().addToPlaylist(created.id(), u"m1"_s));
    EXPECT_EQ(history().playlists().first().mediaItemIds(), QStringList{u"m1"_s});
    EXPECT_EQ(runTask(lib->store().loadPlaylists()).size(), 1);
    runTask(history().removePlaylist(created.id()));
    EXPECT_TRUE(history().playlists().isEmpty());

    // The same file from the system twice: one row, and its old tombstone goes.
    runTask(history().tombstoneHistoryIds({u"ext"_s}, {u"/media/x.mkv"_s}));
    const MediaItem stored = runTask(history().upsertExternalMedia(localFile(u"ext"_s, u"/media/x.mkv"_s)));
    // A new id with a known path does not add a row: the first one, ext, stands for the file. The
    // upserts also clear both marks set above, the one for the id and the one for the address.
    runTask(history().upsertExternalMedia(localFile(u"ext2"_s, u"/media/x.mkv"_s)));
    EXPECT_EQ(stored.id(), u"ext"_s);
    EXPECT_EQ(lib->localMedia().size(), 1);
    EXPECT_TRUE(history().historyTombstones().isEmpty());
    EXPECT_TRUE(history().isRemovableLibraryItem(stored));
    EXPECT_FALSE(history().isRemovableLibraryItem(film(u"f"_s)));
}

} // namespace
} // namespace zelv::test

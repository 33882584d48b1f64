/*
 * Follows whole opens through the playback session, from the item handed in to the calls the
 * engine receives: resume points, docking, retries, live starts, stop, background, and the offer
 * of a lower quality. The engine is scripted and the clock is moved by the test, so a wait lasts
 * as long as advance() says. Many tests hold one engine call, let another request overtake it,
 * then release the call and check that the older work changes nothing. The usual order is to open
 * a first item so that an engine exists, script that engine, and start the open under test without
 * awaiting it.
 */
#include "library/downloads/library_downloads.h"
#include "library/playback/playback_test_env.h"
#include "library/startup/startup_theme.h"
#include "models/downloads/download_task.h"
#include <QDir>
#include <QFile>

#include <QRegularExpression>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace zelv::test {
namespace {

MediaItem film(const QString& id, double progress = 0, std::optional<Duration> duration = std::nullopt) {
    MediaItem::Data d;
    d.id = id;
    d.title = id;
    d.playUrl = u"http://127.0.0.1:1/"_s + id + u".mp4"_s;
    d.progress = progress;
    d.duration = duration;
    return MediaItem(d);
}

MediaItem channel(const QString& id) {
    return makeItem(id, u"http://127.0.0.1:1/live/"_s + id + u".ts"_s, MediaKind::live, id);
}

// A film of a media server, at its own quality when given.
MediaItem serverFilm(const QString& id, std::optional<QString> resolution = std::nullopt) {
    MediaItem::Data d;
    d.id = id;
    d.title = id;
    d.playUrl = u"http://127.0.0.1:1/"_s + id + u".mkv"_s;
    d.origin = MediaOrigin::jellyfin;
    d.serverItemId = id;
    d.resolution = std::move(resolution);
    return MediaItem(d);
}

class PlaybackOpenTest : public PlaybackTestEnv {
protected:
    // Asks for the latest engine at each call. A stop releases the engine and the next open makes
    // another, so a reference must not be kept across a stop.
    FakePlayerEngine& engine() {
        FakePlayerEngine* e = engines->last();
        EXPECT_NE(e, nullptr);
        return *e;
    }
    // Reduces the latest engine's log to what was loaded and where it starts. An open line is cut
    // to its address plus a start= word if there is one; seek lines stay whole; the rest is left
    // out. The list is empty when there is no engine, and it does not include calls of earlier
    // engines.
    QStringList opens() {
        QStringList lines;
        if (FakePlayerEngine* e = engines->last())
            for (const QString& line : e->calls()) {
                // An open by its address and start; headers and user agent are the engine's tests.
                if (line.startsWith(u"open "_s)) {
                    const QStringList words = line.split(u' ');
                    QString open = words.at(0) + u' ' + words.at(1);
                    for (const QString& word : words)
                        if (word.startsWith(u"start="_s)) open += u' ' + word;
                    lines << open;
                } else if (line.startsWith(u"command seek"_s)) {
                    lines << line;
                }
            }
        return lines;
    }
    // Opens a first item so that the engine exists and its calls can be scripted.
    void openFirst(const MediaItem& item) {
        // The log is emptied at the end, so opens() in the test shows just what came after this
        // first item.
        runTask(playback->open(item, true));
        ASSERT_FALSE(playback->error());
        engine().takeCalls();
    }
};

TEST_F(PlaybackOpenTest, AnOpenInstallsTheSessionAndHandsTheAddressToTheEngine) {
    runTask(playback->open(film(u"a"_s), true));
    EXPECT_EQ(playback->itemId(), u"a"_s);
    EXPECT_FALSE(playback->opening());
    EXPECT_FALSE(playback->error());
    EXPECT_TRUE(playback->isExpanded());
    EXPECT_TRUE(library->playbackActive());
    EXPECT_EQ(opens(), (QStringList{u"open http://127.0.0.1:1/a.mp4"_s}));
    EXPECT_EQ(engine().calls().last(), u"set pause=no"_s);
    EXPECT_EQ(playback->currentPlayUrl(), u"http://127.0.0.1:1/a.mp4"_s);
    EXPECT_EQ(playback->engineRevision(), 1);
    EXPECT_TRUE(playback->playing());

    // Playing while buffering is still loading; the first frame ends the wait.
    engine().reportBuffering(true);
    runTask(playback->open(film(u"b"_s), true));
    EXPECT_TRUE(playback->playing());
    EXPECT_TRUE(playback->awaitingInitialPlayback());
    EXPECT_TRUE(playback->isLoading());
    engine().reportBuffering(false);
    EXPECT_FALSE(playback->awaitingInitialPlayback());
    EXPECT_FALSE(playback->isLoading());
}

// Both bounds are outside the window: progress of exactly 0.02 or 0.95 starts from the beginning.
// With a known duration the target is handed over with the open, 0.5 of 60 minutes being 1800
// seconds.
TEST_F(PlaybackOpenTest, ResumePointsLieInsideTheWindow) {
    struct Case {
        const char* name;
        double progress;
        QString open;
    };
    const Case cases[] = {
        {"at the lower bound", 0.02, u"open http://127.0.0.1:1/f.mp4"_s},
        {"at the upper bound", 0.95, u"open http://127.0.0.1:1/f.mp4"_s},
        {"halfway through an hour", 0.5, u"open http://127.0.0.1:1/f.mp4 start=1800.000"_s},
    };
    for (const Case& c : cases) {
        // Ends the previous row's session. The same film would otherwise count as already open,
        // and the new engine also gives opens() an empty log.
        runTask(playback->stop());
        runTask(playback->open(film(u"f"_s, c.progress, std::chrono::minutes(60)), true));
        ASSERT_EQ(opens().size(), 1) << c.name;
        EXPECT_EQ(opens().first(), c.open) << c.name;
        // The engine starts at the target: no seek follows.
        EXPECT_FALSE(opens().join(u'|').contains(u"seek"_s)) << c.name;
    }
}

TEST_F(PlaybackOpenTest, WithoutADurationTheResumeWaitsForTheEnginesAndSeeksToHalf) {
    const auto run = start(playback->open(film(u"f"_s, 0.5), true));
    // Three polls pass without a duration, so the open is still waiting although the file has been
    // handed to the engine. Once 600 seconds are reported, the next poll finds them and seeks to
    // 0.5 of that, 300 seconds.
    advance(PlaybackProvider::kResumePoll * 3);
    EXPECT_FALSE(run->done);
    EXPECT_EQ(opens(), (QStringList{u"open http://127.0.0.1:1/f.mp4"_s}));
    engine().reportDuration(600s);
    advance(PlaybackProvider::kResumePoll);
    ASSERT_TRUE(run->done);
    EXPECT_EQ(opens().last(), u"command seek 300.0000 absolute"_s);
    EXPECT_EQ(playback->position(), 300s);
    // The item's duration is corrected to the engine's.
    EXPECT_EQ(playback->item()->duration(), std::optional<Duration>(600s));

    // No duration within 8 s: no seek at all.
    runTask(playback->stop());
    const auto late = start(playback->open(film(u"g"_s, 0.5), true));
    // Goes one poll past the limit, so that the poll which notices the end of the wait has run.
    // The open then finishes normally, from the start of the film.
    advance(PlaybackProvider::kResumeTargetWait + PlaybackProvider::kResumePoll);
    ASSERT_TRUE(late->done);
    EXPECT_EQ(opens(), (QStringList{u"open http://127.0.0.1:1/g.mp4"_s}));
}

// Opening the item that is already playing must not interrupt it, so the engine gets no call for
// it. What decides is whether playback is under way: paused at position 0, the same request loads
// the file again.
TEST_F(PlaybackOpenTest, TheSameItemOnlyChangesTheChromeWhileItPlays) {
    openFirst(film(u"a"_s));
    engine().reportPlaying(true);
    runTask(playback->minimize());
    runTask(playback->open(film(u"a"_s), false));
    EXPECT_TRUE(opens().isEmpty());
    EXPECT_TRUE(playback->isMinimized());

    // Standing still at the start, it reloads.
    engine().reportPlaying(false);
    runTask(playback->open(film(u"a"_s), false));
    EXPECT_EQ(opens(), (QStringList{u"open http://127.0.0.1:1/a.mp4"_s}));
}

TEST_F(PlaybackOpenTest, ADockedSessionReopenedWithExpandStaysDocked) {
    openFirst(film(u"a"_s));
    runTask(playback->minimize());
    MediaItem sameStream = film(u"a"_s);
    // The copy differs in its title alone, so it is the same session with newer data. The dock
    // wins over the expansion asked for here, because the user had put the player there.
    runTask(playback->open(sameStream.copyWith({.title = u"A again"_s}), true));
    EXPECT_TRUE(playback->isMinimized());
    EXPECT_FALSE(playback->isExpanded());
    EXPECT_TRUE(logged(u"open keep mini (same-session reload) id=a switching=false"_s));
}

TEST_F(PlaybackOpenTest, MinimizingDuringAnOpenLeavesTheSessionDocked) {
    openFirst(film(u"a"_s));
    // Holds the engine's open, a point at which the new item is already installed and its chrome
    // applied.
    engine().holdNext(u"open http://127.0.0.1:1/b.mp4"_s);
    const auto run = start(playback->open(film(u"b"_s), true));
    settle();
    ASSERT_EQ(engine().heldCount(), 1);
    runTask(playback->minimize());
    engine().release(u"open http://127.0.0.1:1/b.mp4"_s);
    settle();
    ASSERT_TRUE(run->done);
    // The chrome is applied when the item is installed, before the engine call: the dock
    // request came after it and stands.
    EXPECT_TRUE(playback->docked());
    EXPECT_FALSE(playback->expanded());

    // A minimize before the item is installed wins over the expansion asked for.
    runTask(playback->stop());
    runTask(playback->open(film(u"c"_s), false));
    engine().reportPlaying(true);
    // Holds an earlier point than above: the stop that the open sends before it installs the new
    // item. The minimize therefore arrives while "c" is still the session's item and has to carry
    // over to "d".
    engine().holdNext(u"command stop"_s);
    const auto second = start(playback->open(film(u"d"_s), true));
    settle();
    runTask(playback->minimize());
    engine().release(u"command stop"_s);
    settle();
    ASSERT_TRUE(second->done);
    EXPECT_EQ(playback->itemId(), u"d"_s);
    EXPECT_TRUE(playback->docked());
    EXPECT_FALSE(playback->expanded());
}

// Superseded work stops before its next engine call or field write.
TEST_F(PlaybackOpenTest, SupersededOpensAndRetriesLeaveEverythingToTheirSuccessor) {
    // A row starts one piece of work, parks it in an engine call and lets a second one take over.
    // itemAfter is the item the second one leaves behind, empty after a stop.
    struct Case {
        const char* name;
        // Started first and held at its engine open.
        std::function<QCoro::Task<>(PlaybackProvider&)> first;
        // Runs while the first is held.
        std::function<QCoro::Task<>(PlaybackProvider&)> then;
        // The held engine call of the first.
        QString held;
        std::optional<QString> itemAfter;
    };
    const Case cases[] = {
        {"open, then another open", [](PlaybackProvider& p) { return p.open(film(u"b"_s), true); },
         [](PlaybackProvider& p) { return p.open(film(u"c"_s), true); }, u"open http://127.0.0.1:1/b.mp4"_s,
         u"c"_s},
        {"open, then stop", [](PlaybackProvider& p) { return p.open(film(u"b"_s), true); },
         [](PlaybackProvider& p) { return p.stop(); }, u"open http://127.0.0.1:1/b.mp4"_s, std::nullopt},
        {"retry, then an open", [](PlaybackProvider& p) { return p.retry(); },
         [](PlaybackProvider& p) { return p.open(film(u"c"_s), true); }, u"open http://127.0.0.1:1/a.mp4"_s,
         u"c"_s},
    };
    for (const Case& c : cases) {
        runTask(playback->stop());
        openFirst(film(u"a"_s));
        // The first one's engine open is held, then fails.
        engine().holdNext(c.held);
        // The same call is both held and scripted to fail, so after its release the older work
        // resumes with an exception. Its text must not become the error of the session that
        // replaced it.
        engine().failNext(c.held, u"the first one failed"_s);
        const auto held = start(c.first(*playback));
        settle();
        ASSERT_EQ(engine().heldCount(), 1) << c.name;
        runTask(c.then(*playback));
        // The snapshot is taken once the successor is finished and before the hold is released, so
        // any difference afterwards comes from the older work. The change count also catches a
        // notification that altered no visible value.
        FakePlayerEngine* current = engines->last();
        const QStringList before = current ? current->calls() : QStringList();
        const int changesBefore = *changes;
        const bool openingBefore = playback->opening();
        // The held call may belong to an engine that is not the latest any more. Engines already
        // deleted are null in the factory's list.
        for (int i = 0; i < engines->createdCount(); ++i)
            if (FakePlayerEngine* e = engines->at(i)) e->release(c.held);
        settle();
        ASSERT_TRUE(held->done) << c.name;
        EXPECT_FALSE(playback->error()) << c.name;
        EXPECT_EQ(playback->opening(), openingBefore) << c.name;
        EXPECT_EQ(playback->hasCurrentItem() ? std::optional(playback->itemId()) : std::nullopt, c.itemAfter)
            << c.name;
        EXPECT_EQ(*changes, changesBefore) << c.name;
        // The call log is compared only if the same engine is still the latest; the pointer must
        // not be followed otherwise.
        if (current && engines->last() == current) EXPECT_EQ(current->calls(), before) << c.name;
    }
}

TEST_F(PlaybackOpenTest, AResumePollStopsOnceTheSessionMoved) {
    const auto run = start(playback->open(film(u"f"_s, 0.5), true));
    advance(PlaybackProvider::kResumePoll);
    EXPECT_FALSE(run->done);
    // Film "g" takes over while "f" is waiting for a duration. The 600 seconds reported next
    // belong to "g"; if the old wait used them, it would move the new film to 300 seconds.
    runTask(playback->open(film(u"g"_s), true));
    ASSERT_NE(engines->last(), nullptr);
    engine().reportDuration(600s);
    advance(PlaybackProvider::kResumePoll * 2);
    ASSERT_TRUE(run->done);
    EXPECT_FALSE(engine().calls().join(u'|').contains(u"command seek"_s));
    EXPECT_EQ(playback->itemId(), u"g"_s);
}

TEST_F(PlaybackOpenTest, AFailedOpenShowsItsErrorRedacted) {
    openFirst(film(u"a"_s));
    // The scripted text "open" fits an open of any address. The failure text carries an address
    // with account details in its path, which must not appear in the error shown.
    engine().failNext(u"open"_s, u"Failed to open http://127.0.0.1:1/live/user/hunter22pass/5.ts."_s);
    runTask(playback->open(film(u"b"_s), true));
    ASSERT_TRUE(playback->error());
    EXPECT_FALSE(playback->error()->contains(u"hunter22pass"_s)) << playback->error()->toStdString();
    EXPECT_FALSE(playback->opening());
    EXPECT_FALSE(playback->isLoading());
    EXPECT_TRUE(logged(u"open failed after"_s));

    // The retry plays once the engine takes the file.
    const int epoch = playback->openEpoch();
    runTask(playback->retry());
    EXPECT_FALSE(playback->error());
    EXPECT_FALSE(playback->opening());
    EXPECT_EQ(playback->openEpoch(), epoch + 1);
    EXPECT_EQ(opens().last(), u"open http://127.0.0.1:1/b.mp4"_s);

    // A retry that fails shows the failure's own text.
    engine().failNext(u"open"_s, u"no route"_s);
    runTask(playback->retry());
    EXPECT_EQ(playback->error(), u"no route"_s);
}

TEST_F(PlaybackOpenTest, ALiveOpenWaitsForTheStreamToStart) {
    // A row says what the engine reports during the wait, how far the clock then moves, and the
    // error expected. The channel has started once its file is loaded and it either plays or has
    // buffered data; being unpaused is not enough. If neither a start nor a failure arrives within
    // kLiveOutcomeWait, the open ends with a general error.
    struct Case {
        const char* name;
        std::function<void(FakePlayerEngine&)> during;
        std::chrono::milliseconds after;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"it plays",
         [](FakePlayerEngine& e) {
             e.reportFileLoaded();
             e.reportPlaying(true);
         },
         PlaybackProvider::kResumePoll, std::nullopt},
        {"data arrives",
         [](FakePlayerEngine& e) {
             e.reportFileLoaded();
             e.reportBuffer(2s);
         },
         PlaybackProvider::kResumePoll, std::nullopt},
        // Unpaused is not started: a missing stream fails only after the engine tried it.
        {"unpaused, the file never loads", [](FakePlayerEngine& e) { e.reportPlaying(true); },
         PlaybackProvider::kLiveOutcomeWait + PlaybackProvider::kResumePoll, u"Failed to open"_s},
        {"the engine fails", [](FakePlayerEngine& e) { e.reportError(u"stream: Failed to open x."_s); },
         PlaybackProvider::kResumePoll, u"stream: Failed to open x."_s},
        {"the end of the file comes before the stream's failure",
         [](FakePlayerEngine& e) {
             e.reportError(u"loading failed"_s);
             e.reportError(u"stream: Failed to open x."_s);
         },
         PlaybackProvider::kResumePoll, u"stream: Failed to open x."_s},
        {"nothing within the wait", [](FakePlayerEngine&) {},
         PlaybackProvider::kLiveOutcomeWait + PlaybackProvider::kResumePoll, u"Failed to open"_s},
    };
    for (const Case& c : cases) {
        runTask(playback->stop());
        // An engine that reports only what the case says.
        openFirst(film(u"a"_s));
        engine().reportPlaying(false);
        // Automatic reports are switched off after the first item is open, since that open needs
        // them to look like normal playback. From here the row's script is the engine's only
        // voice.
        engine().setAutoReport(false);
        const auto run = start(playback->open(channel(u"7"_s), true));
        // The channel is resolved on the live database's thread first.
        ASSERT_TRUE(spinUntil([&] { return !opens().isEmpty(); })) << c.name;
        // The open must still be waiting at this point, or the row's reports would come too late
        // to decide anything.
        ASSERT_FALSE(run->done) << c.name;
        c.during(engine());
        advance(c.after);
        ASSERT_TRUE(run->done) << c.name;
        EXPECT_EQ(playback->error(), c.error) << c.name;
        EXPECT_FALSE(playback->opening()) << c.name;
        EXPECT_TRUE(playback->liveChannel()) << c.name;
    }
}

// A zap costs no poll: the wait answers at the engine's own report, with the clock still.
TEST_F(PlaybackOpenTest, ALiveOpenEndsAtTheEnginesReportNotAtTheNextPoll) {
    openFirst(film(u"a"_s));
    engine().reportPlaying(false);
    engine().setAutoReport(false);
    const auto run = start(playback->open(channel(u"7"_s), true));
    ASSERT_TRUE(spinUntil([&] { return !opens().isEmpty(); }));
    // Settling runs what is ready without moving the clock. As the clock stands still in this
    // test, an open that ended here on a poll would be impossible, so its end must come from the
    // report.
    settle();
    ASSERT_FALSE(run->done) << "nothing reported yet";
    engine().reportFileLoaded();
    settle();
    ASSERT_FALSE(run->done) << "loaded, not yet playing";
    engine().reportPlaying(true);
    settle();
    EXPECT_TRUE(run->done);
    EXPECT_FALSE(playback->error());
    EXPECT_FALSE(playback->opening());
}

TEST_F(PlaybackOpenTest, StopClearsTheSessionBeforeTheEngineIsReleased) {
    openFirst(film(u"a"_s, 0, std::chrono::minutes(10)));
    engine().reportPlaying(true);
    engine().reportPosition(5s);
    const QPointer<FakePlayerEngine> first = engines->last();
    // Freezes the stop halfway, while the engine is being released. The item, the chrome and both
    // times must already be cleared, so the view does not show a finished session while a slow
    // engine closes.
    first->holdNext(u"command stop"_s);
    const auto run = start(playback->stop());
    settle();
    EXPECT_FALSE(run->done);
    EXPECT_FALSE(playback->hasCurrentItem());
    EXPECT_FALSE(playback->docked());
    EXPECT_FALSE(playback->expanded());
    EXPECT_EQ(playback->position(), 0ms);
    EXPECT_EQ(playback->duration(), 0ms);
    first->release(u"command stop"_s);
    settle();
    ASSERT_TRUE(run->done);
    // The QPointer turning null shows that the engine was deleted, not just dropped by the
    // session.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(playback->engineRevision(), 2);
}

// The limit is inclusive: 90 seconds away still resumes, 91 do not. The resume waits for a short
// delay after the return, and going to the background again within it cancels the resume.
TEST_F(PlaybackOpenTest, TheBackgroundPausesAndAShortAbsenceResumes) {
    struct Case {
        const char* name;
        std::chrono::seconds away;
        bool hiddenAgain;
        bool resumes;
    };
    const Case cases[] = {
        {"back within 90 s", 90s, false, true},
        {"back after 90 s", 91s, false, false},
        {"hidden again before the resume", 10s, true, false},
    };
    for (const Case& c : cases) {
        runTask(playback->stop());
        openFirst(film(u"a"_s));
        engine().reportPlaying(true);
        runTask(playback->appBackgrounded());
        EXPECT_FALSE(engine().playing()) << c.name;
        // Going to the background notes that playback was running. Without this note the return
        // could not tell a pause of its own from one made by the user.
        EXPECT_TRUE(playback->state().resumeOnForeground) << c.name;
        advance(c.away);
        playback->onAppForegrounded();
        settle();
        if (c.hiddenAgain) runTask(playback->appBackgrounded());
        // Stops one millisecond short of the delay, then takes the last one, so the rows check
        // that the resume comes at the delay and not before it.
        advance(PlaybackProvider::kForegroundResumeDelay - 1ms);
        EXPECT_FALSE(engine().playing()) << c.name;
        advance(1ms);
        EXPECT_EQ(engine().playing(), c.resumes) << c.name;
    }
}

TEST_F(PlaybackOpenTest, ABlurKeepsPlaying) {
    openFirst(film(u"a"_s));
    engine().reportPlaying(true);
    // Losing the focus is not the same as going to the background: the engine must receive no call
    // at all. openFirst() emptied the log, so an empty log proves that.
    playback->onDesktopShellBlurred();
    EXPECT_TRUE(engine().playing());
    EXPECT_TRUE(engine().calls().isEmpty());
    EXPECT_TRUE(logged(u"desktop blur keep-playing mini=false playing=true"_s));
}

TEST_F(PlaybackOpenTest, DisposeReleasesTheEngineAfterItsPause) {
    openFirst(film(u"a"_s));
    const QPointer<FakePlayerEngine> first = engines->last();
    playback->dispose();
    // dispose() is not awaited, so the release goes on after it returns. Settling lets it finish
    // before the engine is expected to be gone.
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(playback->state().player);
}

TEST_F(PlaybackOpenTest, AStopOrTheEndWhileTheEngineTakesTheVolumeLeavesNoEngineLoadingTheFile) {
    // The end comes last: the session is over after it.
    for (const bool dispose : {false, true}) {
        openFirst(film(u"a"_s));
        // The volume is set before the file is loaded, so the open is parked with an engine in
        // hand and "b" not yet handed over. If it went on after the stop, it would load the file
        // with no session to control it.
        engine().holdNext(u"set volume="_s);
        const auto run = start(playback->open(film(u"b"_s), true));
        settle();
        ASSERT_EQ(engine().heldCount(), 1) << dispose;
        const int made = engines->createdCount();
        if (dispose)
            playback->dispose();
        else
            runTask(playback->stop());
        settle();
        ASSERT_TRUE(run->done) << dispose;
        // An unchanged count shows that the resumed open did not ask for a replacement. It also
        // ends quietly: being stopped is not an error to show.
        EXPECT_EQ(engines->createdCount(), made) << dispose;
        EXPECT_FALSE(playback->state().player) << dispose;
        EXPECT_FALSE(playback->error()) << dispose;
    }
}

TEST_F(PlaybackOpenTest, ASlowMediaServerStartOffersTheNextLowerQuality) {
    // The offer depends on the item, the time and the first frame. It needs a media server's film
    // with a lower quality left, and twelve seconds without a picture; one row stops 100 ms short
    // of that.
    struct Case {
        const char* name;
        MediaItem item;
        std::function<void(FakePlayerEngine&)> during;
        std::chrono::milliseconds after;
        bool offered;
    };
    const Case cases[] = {
        {"black after 12 s at the original quality", serverFilm(u"m"_s), [](FakePlayerEngine&) {},
         PlaybackProvider::kSlowLoadSuggestion, true},
        {"not yet at 11.9 s", serverFilm(u"m"_s), [](FakePlayerEngine&) {},
         PlaybackProvider::kSlowLoadSuggestion - 100ms, false},
        {"the first frame came", serverFilm(u"m"_s), [](FakePlayerEngine& e) { e.reportPlaying(true); },
         PlaybackProvider::kSlowLoadSuggestion, false},
        {"nothing lower than data saver", serverFilm(u"m"_s, u"dataSaver"_s), [](FakePlayerEngine&) {},
         PlaybackProvider::kSlowLoadSuggestion, false},
        {"not a media server's stream", film(u"f"_s), [](FakePlayerEngine&) {},
         PlaybackProvider::kSlowLoadSuggestion, false},
    };
    for (const Case& c : cases) {
        runTask(playback->stop());
        openFirst(film(u"a"_s));
        engine().reportPlaying(false);
        // Without automatic reports the opened item stays unplayed, so the session keeps waiting
        // for its first frame while the clock moves.
        engine().setAutoReport(false);
        runTask(playback->open(c.item, true));
        ASSERT_TRUE(playback->awaitingInitialPlayback()) << c.name;
        c.during(engine());
        advance(c.after);
        EXPECT_EQ(playback->slowLoadHint(), c.offered) << c.name;
    }

    // Taken: the film reopens one step lower, where it stood.
    runTask(playback->stop());
    openFirst(film(u"a"_s));
    engine().reportPlaying(false);
    engine().setAutoReport(false);
    // Opened at "high", so that one step down is "medium", which is then expected both as the
    // saved default and as the item's own quality.
    runTask(playback->open(serverFilm(u"m"_s, u"high"_s), true));
    advance(PlaybackProvider::kSlowLoadSuggestion);
    ASSERT_TRUE(playback->slowLoadHint());
    EXPECT_EQ(playback->mediaServerStreamQuality(), MediaServerStreamQuality::high);
    EXPECT_TRUE(logged(u"slow-load hint after 12s kind=vod origin=jellyfin"_s));
    const int epoch = playback->openEpoch();
    // The lower quality is saved as the profile's default after the next frame, then opened.
    auto lower = start(playback->tryLowerMediaServerQuality());
    // The save waits for a frame and for idle time, neither of which comes by itself here, so a
    // round supplies both and moves the clock by 20 ms. Fifty rounds add up to one second, well
    // under the twelve that would bring the offer back.
    for (int i = 0; i < 50 && !lower->done; ++i) {
        scheduler.presentFrame();
        scheduler.runIdle();
        advance(20ms);
    }
    ASSERT_TRUE(lower->done);
    EXPECT_EQ(library->mediaServerStreamQuality(), MediaServerStreamQuality::medium);
    EXPECT_GT(playback->openEpoch(), epoch);
    EXPECT_EQ(playback->item()->resolution(), u"medium"_s);
    EXPECT_FALSE(playback->slowLoadHint());

    // Dismissed: nothing more for the rest of this open; the next open starts over.
    playback->dismissLowerQualitySuggestion();
    advance(PlaybackProvider::kSlowLoadSuggestion);
    EXPECT_FALSE(playback->slowLoadHint());
    runTask(playback->open(serverFilm(u"n"_s), true));
    advance(PlaybackProvider::kSlowLoadSuggestion);
    EXPECT_TRUE(playback->slowLoadHint());

    // A failed stream offers it too, beside the error: a failed open, or the engine's failure.
    engine().failNext(u"open"_s, u"no route"_s);
    runTask(playback->open(serverFilm(u"o"_s), true));
    EXPECT_EQ(playback->error(), u"no route"_s);
    EXPECT_TRUE(playback->slowLoadHint());
    runTask(playback->open(serverFilm(u"p"_s), true));
    ASSERT_FALSE(playback->slowLoadHint());
    engine().reportError(u"Failed to open http://127.0.0.1:1/p.mkv."_s);
    ASSERT_TRUE(playback->error());
    EXPECT_TRUE(playback->slowLoadHint());
}

// Moving on by hand from a watched downloaded episode to the next one schedules the removal of
// its download; another episode, or one not watched far enough, keeps it.
TEST_F(PlaybackOpenTest, LeavingAWatchedDownloadForTheNextEpisodeSchedulesItsRemoval) {
    const QString folder = library->profileFolder() + u"/downloads"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto episode = [](int number) {
        MediaItem::Data d;
        d.id = u"e%1"_s.arg(number);
        d.title = d.id;
        d.playUrl = u"http://127.0.0.1:1/"_s + d.id + u".mkv"_s;
        d.seriesId = u"show"_s;
        d.seasonNumber = 1;
        d.episodeNumber = number;
        return MediaItem(d);
    };
    QFile file(folder + u"/t1.mkv"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The download is a real file of one byte in the profile's folder, closed before it is
    // restored, so that its content is on the disk by then.
    file.write("x");
    file.close();
    const DownloadTask task{
        .id = u"t1"_s, .item = episode(1), .status = DownloadStatus::completed, .localPath = file.fileName()};
    library->downloads().restoreCompletedDownloads({task.asLocalItem()});
    DownloadSettings::Fields f;
    // Removal after watching has to be switched on for this test; the rows then differ only in the
    // episode opened and in how much was watched.
    f.removeAfterWatch = true;
    library->startup().sectionState().downloadSettings = DownloadSettings(f);

    const struct {
        const char* name;
        int openedNumber;
        int watchedSeconds;
        bool scheduled;
    } cases[] = {
        {"the next episode, watched", 2, 90, true},
        {"another episode", 3, 90, false},
        {"the next episode, not watched far enough", 2, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A removal scheduled by the row before would still stand and make the next one look
        // scheduled, so it is withdrawn first.
        library->downloads().cancelScheduledRemoveDownload(episode(1));
        install(episode(1));
        // The position has to be set before the open, which judges the episode being left. Against
        // 100 seconds, 90 watched is enough and 50 is not.
        playback->state().position = std::chrono::seconds(c.watchedSeconds);
        playback->state().duration = std::chrono::seconds(100);
        // Episode 2 is the known next one. Opening episode 3 after the same 90 seconds is a jump
        // elsewhere, so the download stays.
        playback->state().nextEpisode = episode(2);
        runTask(playback->open(episode(c.openedNumber), true));
        EXPECT_EQ(library->downloads().isRemovalScheduled(u"t1"_s), c.scheduled);
    }
}

} // namespace
} // namespace zelv::test

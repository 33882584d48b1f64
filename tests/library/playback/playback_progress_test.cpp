/*
 * Tests what playback does as the position moves and when the media ends: notifying views,
 * recording progress, reporting to a media server, telling a real end from a false one and opening
 * the next episode. Tests play an item, feed ticks or end events straight into progress() and read
 * the shared playback state. Time moves only through advance() on a fake clock, which makes the
 * limits exact. The engine double's recorded calls and the captured log show decisions that the
 * state does not.
 */
#include "library/playback/playback_progress.h"

#include "foundation/network/network_errors.h"
#include "support/log_capture.h"

#include "transport_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace zelv::test {
namespace {

// Adds to the transport fixture a record of when position notifications arrive.
class ProgressTest : public TransportTest {
protected:
    // Position notifications, with the fake clock's time of each.
    std::vector<int64_t> watchPositions() {
        // The list is shared with the connected lambda, so it lives as long as the connection
        // does. A further call would give positionTimes() a fresh list while the old connection
        // kept filling its own.
        auto at = std::make_shared<std::vector<int64_t>>();
        QObject::connect(playback.get(), &PlaybackProvider::positionChanged,
                         [this, at] { at->push_back(timers.nowMillis()); });
        m_positionTimes = at;
        return {};
    }
    // Call watchPositions() first, as there is no list before that. The reference stays live, so
    // later notifications show up in it.
    const std::vector<int64_t>& positionTimes() const { return *m_positionTimes; }

private:
    std::shared_ptr<std::vector<int64_t>> m_positionTimes;
};

TEST_F(ProgressTest, PositionNotificationsAreLimitedToFiveASecond) {
    play(transportItem(u"film"_s, MediaKind::vod, 60min));
    // Watching starts after play(), so notifications from opening the item are not counted.
    watchPositions();
    const int64_t start = timers.nowMillis();
    // An engine reporting every 50 ms for a second.
    for (int i = 0; i < 20; ++i) {
        // Twenty ticks report 1000 ms to 1950 ms. With at least 200 ms between notifications, only
        // five get through in that second.
        progress().onPositionTick(std::chrono::milliseconds(1000 + 50 * i), 60min);
        advance(50ms);
    }
    const std::vector<int64_t>& at = positionTimes();
    ASSERT_EQ(at.size(), 5u);
    EXPECT_EQ(at.front(), start);
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 200) << i;
    // The last tick's position is what the views read once the pending notification fires.
    advance(200ms);
    // The sixth is the notification held back by the limit; without it the views would stay on an
    // older position after the last tick.
    EXPECT_EQ(at.size(), 6u);
    EXPECT_EQ(state().position, 1950ms);

    // After a quiet spell a tick notifies at once.
    advance(5s);
    const size_t before = at.size();
    progress().onPositionTick(3s, 60min);
    EXPECT_EQ(at.size(), before + 1);
}

TEST_F(ProgressTest, ProgressIsRecordedOnceEveryFiveSecondsOfPosition) {
    play(transportItem(u"film"_s, MediaKind::vod, 60min));
    struct Tick {
        std::chrono::milliseconds at;
        int recordedSecond;
    };
    // The position is cut to whole seconds and recorded when that is a multiple of 5 unlike the
    // last one: 10400 ms gives 10, 14900 ms gives 14 and is passed over, 15000 ms gives 15. Zero
    // is a multiple too, but the last row shows that it does not record.
    const Tick ticks[] = {
        {10400ms, 10},
        {11000ms, 10},
        {14900ms, 10},
        {15000ms, 15},
        // Back to 10 s: a multiple of 5 other than the last one, so it records again.
        {10000ms, 10},
        {10500ms, 10},
        {0ms, 10},
    };
    for (const Tick& t : ticks) {
        progress().onPositionTick(t.at, 60min);
        EXPECT_EQ(state().lastProgressSecond, t.recordedSecond) << t.at.count();
    }

    // Without an engine duration the position moves and notifies, and nothing is recorded.
    advance(1s);
    watchPositions();
    // 20 s would be recorded if the duration were known. The second that passed before this tick
    // clears the notification limit, so it notifies at once.
    progress().onPositionTick(20s, 0ms);
    EXPECT_EQ(state().position, 20s);
    EXPECT_EQ(positionTimes().size(), 1u);
    EXPECT_EQ(state().lastProgressSecond, 10);
}

TEST_F(ProgressTest, TheEngineDurationLengthensTheItem) {
    struct Case {
        std::optional<Duration> catalogue;
        std::chrono::milliseconds engine;
        std::optional<Duration> want;
        std::optional<Duration> longest;
    };
    // A longer engine duration replaces the catalogue's, and a missing one is filled in. An excess
    // of 400 ms does not count as longer, and a shorter engine duration never shortens the item.
    // The longest runtime is noted only when the item's duration changes.
    const Case cases[] = {
        {Duration(45min), 47min, Duration(47min), Duration(47min)},
        {Duration(45min), 45min + 400ms, Duration(45min), std::nullopt},
        {std::nullopt, 30min, Duration(30min), Duration(30min)},
        {Duration(50min), 47min, Duration(50min), std::nullopt},
    };
    for (const Case& c : cases) {
        play(transportItem(u"film"_s, MediaKind::vod, c.catalogue));
        // Both values would carry over from the row before. With the mark at -1 the 5 s tick is
        // one that records in each row, and an old 47 minutes cannot pass for a new result.
        state().lastProgressSecond = -1;
        state().longestRuntime.reset();
        progress().onPositionTick(5s, c.engine);
        EXPECT_EQ(state().item->duration(), c.want) << c.engine.count();
        EXPECT_EQ(state().longestRuntime, c.longest) << c.engine.count();
    }
}

TEST_F(ProgressTest, LiveTicksRecordNothing) {
    play(transportItem(u"channel"_s, MediaKind::live));
    progress().onPositionTick(10s, 60s);
    // 10 s with a known duration would be recorded for a film; for a live item the mark keeps its
    // starting value.
    EXPECT_EQ(state().lastProgressSecond, -1);
    EXPECT_EQ(state().position, 10s);
    // Without an item only the position moves.
    state().item.reset();
    watchPositions();
    progress().onPositionTick(11s, 60s);
    EXPECT_EQ(state().position, 11s);
    EXPECT_TRUE(positionTimes().empty());
}

TEST_F(ProgressTest, MediaServerReportsAreThrottled) {
    MediaItem::Data d;
    d.id = u"jf-1"_s;
    d.title = u"Film"_s;
    d.playUrl = u"http://127.0.0.1/f.mp4"_s;
    // The server id makes this an item whose progress is reported; the film further down has none.
    d.serverItemId = u"abc"_s;
    play(MediaItem(d));
    progress().reportServerProgress(false);
    const std::optional<DateTime> first = state().lastServerProgressAt;
    ASSERT_TRUE(first);
    // 29 s is still inside the throttle, so the time stamp must not move.
    advance(29s);
    progress().reportServerProgress(false);
    EXPECT_EQ(state().lastServerProgressAt, first);
    // A pause or a forced report goes at once.
    progress().reportServerProgress(true);
    EXPECT_NE(state().lastServerProgressAt, first);
    const std::optional<DateTime> paused = state().lastServerProgressAt;
    // The clock has to move, or a new stamp would equal the old one and the forced report could
    // not be seen.
    advance(1s);
    progress().reportServerProgress(false, true);
    EXPECT_NE(state().lastServerProgressAt, paused);

    // Items not on a media server report nothing.
    play(transportItem(u"film"_s));
    // Cleared so that a stamp from the first item cannot be mistaken for a report. Even paused and
    // forced together leave it empty.
    state().lastServerProgressAt.reset();
    progress().reportServerProgress(true, true);
    EXPECT_FALSE(state().lastServerProgressAt);
}

TEST_F(ProgressTest, TheEndOfAFilmIsDecidedOnce) {
    LogCapture log;
    play(transportItem(u"film"_s, MediaKind::vod, 60min));
    engine->reportDuration(60min);
    // Near the end the tick finishes the item.
    progress().onPositionTick(59min + 58600ms, 60min);
    // The tick stood at 3598.6 s of 3600 s, 1.4 s before the end. The log cuts it to 3598.
    settle();
    EXPECT_EQ(state().completedItemId, u"film"_s);
    EXPECT_TRUE(log.find(u"near-end item=film pos=3598s engine=3600s reason=end"_s));
    EXPECT_TRUE(log.find(u"vod-complete item=film episode=false pos=3598s"_s));
    // A later end of file for the same item does nothing more.
    const size_t lines = log.tagged(u"play").size();
    // At the full hour the end is a real one, so only the completed id already stored can keep the
    // item from completing twice.
    state().position = 60min;
    progress().onCompleted(true);
    settle();
    EXPECT_EQ(log.messages(u"play").filter(u"vod-complete"_s).size(), 1);
    EXPECT_GT(log.tagged(u"play").size(), lines); // the eof line itself
}

// An end of file at 30 of 60 minutes is false. Each of the first six is answered with a seek and
// an unpause; the seventh is counted but sends the engine nothing.
TEST_F(ProgressTest, AFalseEndNudgesTheEngineOnAndGivesUpAfterSix) {
    LogCapture log;
    play(transportItem(u"film"_s, MediaKind::vod, 60min));
    engine->reportDuration(60min);
    state().position = 30min;
    for (int i = 1; i <= 7; ++i) {
        // Empties the recorded calls, so each pass checks only what its own end event caused.
        engine->takeCalls();
        progress().onCompleted(true);
        settle();
        EXPECT_EQ(state().falseEndRecoveries, i);
        if (i <= 6) {
            EXPECT_EQ(engine->calls().filter(u"command seek"_s).size(), 1) << i;
            EXPECT_TRUE(engine->calls().contains(u"set pause=no"_s)) << i;
        } else {
            EXPECT_TRUE(engine->calls().isEmpty()) << engine->calls().join(u" | "_s).toStdString();
        }
        // Longer than the two seconds required between recoveries, yet far short of the quiet
        // spell that resets the count.
        advance(3s);
    }
    EXPECT_TRUE(log.find(u"eof recover gave up after 7 (progress)"_s));
    EXPECT_EQ(log.messages(u"play").filter(u"eof recover seek+unpause (progress)"_s).size(), 6);
    // Giving up does not mark the film as finished.
    EXPECT_FALSE(state().completedItemId);

    // Two seconds apart at least; a quiet half minute starts a new burst.
    advance(31s);
    progress().onCompleted(true);
    settle();
    EXPECT_EQ(state().falseEndRecoveries, 1);
    // No time has passed since the last recovery, so this end is ignored and the count stays at 1.
    progress().onCompleted(true);
    settle();
    EXPECT_EQ(state().falseEndRecoveries, 1);
}

TEST_F(ProgressTest, AnEarlyEndIsIgnoredAndAFailedRecoveryIsLogged) {
    LogCapture log;
    play(transportItem(u"film"_s, MediaKind::vod, 60min));
    engine->reportDuration(60min);
    // Below two seconds an end of file is ignored as too early; the log cuts 1900 ms to 1 s.
    state().position = 1900ms;
    progress().onCompleted(true);
    settle();
    EXPECT_EQ(state().falseEndRecoveries, 0);
    EXPECT_TRUE(
        log.find(u"eof item=film pos=1s engine=3600s catalog=3600s finished=false reason=too-early"_s));

    state().position = 20min;
    engine->failNext(u"command seek"_s, u"no seek"_s);
    progress().onCompleted(true);
    settle();
    // The count covers attempts, so the failed seek is included.
    EXPECT_EQ(state().falseEndRecoveries, 1);
    const QStringList failed = log.messages(LogLevel::Warning).filter(u"eof recover failed: "_s);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().contains(u"no seek"_s)) << failed.first().toStdString();

    // No recovery while an open runs.
    advance(3s);
    // Three seconds have passed, so the spacing rule would allow a recovery and only this flag can
    // hold it back.
    state().opening = true;
    progress().onCompleted(true);
    settle();
    EXPECT_EQ(state().falseEndRecoveries, 1);
}

TEST_F(ProgressTest, AFinishedEpisodeOpensTheNextInTheFullPlayer) {
    LogCapture log;
    const MediaItem e1 = transportEpisode(u"e1"_s, u"show"_s, 1);
    const MediaItem e2 = transportEpisode(u"e2"_s, u"show"_s, 2);
    play(e1);
    // With the next episode already in the state, the advance does not depend on finding it in the
    // library.
    state().nextEpisode = e2;
    // Started rather than run to its end, because the test must move the fake clock while the task
    // waits. The loop allows up to 100 steps of 100 ms, ten seconds in all.
    auto advancing = startTask(progress().onVodCompleted(e1));
    for (int i = 0; i < 100 && !advancing->done; ++i)
        advance(100ms);
    ASSERT_TRUE(advancing->done);
    EXPECT_EQ(errorText(advancing->error), QString());
    EXPECT_EQ(engine->calls().filter(u"open http://127.0.0.1/e2.mp4"_s).size(), 1)
        << engine->calls().join(u" | "_s).toStdString();
    EXPECT_TRUE(log.find(u"advance-next from=e1 to=e2"_s));
    // The flag must fall again once the next episode is open.
    EXPECT_FALSE(state().advancingToNext);
    ASSERT_TRUE(state().item);
    EXPECT_EQ(state().item->id(), u"e2"_s);

    // No next episode known and none in the library: the session stays.
    play(e2);
    state().nextEpisode.reset();
    runTask(progress().onVodCompleted(e2));
    EXPECT_TRUE(log.find(u"vod-complete no-next item=e2"_s));
    EXPECT_EQ(state().item->id(), u"e2"_s);
    // Both directions return false when there is no episode to go to, rather than failing.
    EXPECT_FALSE(runTask(progress().playNextEpisode()));
    EXPECT_FALSE(runTask(progress().playPreviousEpisode()));
}

TEST_F(ProgressTest, SessionProgressAndTheLongestRuntime) {
    const MediaItem film = transportItem(u"film"_s, MediaKind::vod, 60min).copyWith({.progress = 0.25});
    const MediaItem other = transportItem(u"other"_s).copyWith({.progress = 0.6});
    play(film);
    // Before a duration is set, the item's saved share is used. After that the live position
    // counts: 45 of 60 minutes gives 0.75, and 70 of 60 is capped at 1.0. An item that is not
    // playing keeps its own saved share.
    EXPECT_DOUBLE_EQ(progress().sessionProgress(film), 0.25);
    state().duration = 60min;
    state().position = 45min;
    EXPECT_DOUBLE_EQ(progress().sessionProgress(film), 0.75);
    EXPECT_DOUBLE_EQ(progress().sessionProgress(other), 0.6);
    state().position = 70min;
    EXPECT_DOUBLE_EQ(progress().sessionProgress(film), 1.0);

    // Only a longer value replaces the stored one, so 5 minutes and zero leave the 10 in place.
    progress().noteLongerVodRuntime(Duration(10min));
    progress().noteLongerVodRuntime(Duration(5min));
    progress().noteLongerVodRuntime(Duration::zero());
    EXPECT_EQ(state().longestRuntime, std::optional(Duration(10min)));
}

} // namespace
} // namespace zelv::test

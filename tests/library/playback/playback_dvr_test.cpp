// The live half of the session on the scripted engine: the live edge and native DVR of a live
// HLS playlist, the rewind window of a catch-up channel, the live pause, time-shift clips tried
// one address after another, the quality fallback across a family, zapping, and what happens
// when the user moves on while one of them runs.

#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_test_env.h"
#include "library/playback/playback_transport.h"
#include "library/sources/source_fixtures.h"

#include <QTimeZone>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace zelv::test {
namespace {

// Runs the live half of the session on a fake engine and a test clock, with a small catalog of
// channels whose ids, stream ids and source tie them to one Xtream source. A test opens a channel,
// empties the engine's call log, acts, and then settles or advances the clock before it reads
// which addresses were opened and which seeks were sent. Durations, positions, buffering and
// errors are reported by hand where their moment matters. Tasks that must be interrupted are
// started without waiting, while the engine holds their open back.
MediaItem live(const QString& id, const QString& title, const QString& url, int64_t catchupDays = 0) {
    MediaItem::Data d;
    d.id = id;
    d.title = title;
    d.playUrl = url;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvXtream;
    d.streamId = id;
    d.channelId = id;
    d.sourceId = u"x"_s;
    d.catchupDays = catchupDays;
    return MediaItem(d);
}

class PlaybackDvrTest : public PlaybackTestEnv {
protected:
    void SetUp() override {
        PlaybackTestEnv::SetUp();
        // Archive addresses carry time stamps. With the local zone at UTC, local and UTC stamps
        // are the same, so the number of candidates does not depend on the machine.
        DateTime::setLocalZoneForTesting(QTimeZone::utc());
        IptvSource::Fields xf;
        xf.serverUrl = u"http://127.0.0.1:1"_s;
        xf.username = u"u"_s;
        xf.password = u"p"_s;
        // The channels name their source by the id \"x\", so this entry has to carry the same id.
        library->sources().setSources({sourceOf(u"x"_s, IptvSourceType::xtream, u"X"_s, xf)});
        // Fixes the answer, so the copy chosen within a family does not depend on the screen of
        // the machine.
        library->live().families().setSupportsUhd([] { return false; });
        library->setCatalog({hlsChannel, archived, weekly, alphaFhd, alphaHd, alphaSd, solo});
    }
    void TearDown() override {
        PlaybackTestEnv::TearDown();
        // The zone set in SetUp is not held by the fixture; without the reset it would carry over
        // into later tests of the same process.
        DateTime::resetLocalZone();
    }

    PlaybackDvr& dvr() { return playback->dvr(); }
    // Looks up the newest engine on each call, so a reference kept across an open may belong to an
    // older one.
    FakePlayerEngine& engine() {
        FakePlayerEngine* e = engines->last();
        EXPECT_NE(e, nullptr);
        return *e;
    }
    QStringList opened() {
        QStringList urls;
        if (FakePlayerEngine* e = engines->last())
            for (const QString& line : e->calls())
                if (line.startsWith(u"open "_s)) urls << line.split(u' ').at(1);
        return urls;
    }
    // Keeps the whole line, so the checks cover the number format and the absolute mode along with
    // the target.
    QStringList seeks() {
        QStringList lines;
        if (FakePlayerEngine* e = engines->last())
            for (const QString& line : e->calls())
                if (line.startsWith(u"command seek"_s)) lines << line;
        return lines;
    }
    DateTime now() const { return clock.now(); }
    // Every engine made from now on refuses these addresses.
    void refuse(const QStringList& prefixes) {
        // The hook runs when an engine is made, so it must be set before the open that makes one;
        // an existing engine is not touched. The list is captured by value because the hook
        // outlives this call.
        engines->onCreate = [prefixes](FakePlayerEngine& e) {
            for (const QString& p : prefixes)
                e.failAlways(u"open "_s + p, u"Failed to open "_s + p);
        };
    }

    const MediaItem hlsChannel = live(u"h1"_s, u"Hls One"_s, u"http://127.0.0.1:1/hls/index.m3u8"_s);
    // The last argument is the number of archive days: 1 here, 7 for the next channel, and 0 for
    // the others, which have no archive.
    const MediaItem archived = live(u"a1"_s, u"Archive One"_s, u"http://127.0.0.1:1/live/u/p/a1.ts"_s, 1);
    const MediaItem weekly = live(u"w1"_s, u"Weekly"_s, u"http://127.0.0.1:1/live/u/p/w1.ts"_s, 7);
    // The three Alpha channels differ only in their quality word and so form one family of copies.
    // The other titles have no second copy to fall back on.
    const MediaItem alphaFhd = live(u"al3"_s, u"Alpha FHD"_s, u"http://127.0.0.1:1/live/u/p/al3.ts"_s);
    const MediaItem alphaHd = live(u"al2"_s, u"Alpha HD"_s, u"http://127.0.0.1:1/live/u/p/al2.ts"_s);
    const MediaItem alphaSd = live(u"al1"_s, u"Alpha SD"_s, u"http://127.0.0.1:1/live/u/p/al1.ts"_s);
    const MediaItem solo = live(u"so"_s, u"Solo"_s, u"http://127.0.0.1:1/live/u/p/so.ts"_s);
};

// ---- the live edge and native DVR ----

TEST_F(PlaybackDvrTest, ALiveHlsOpenSeeksNearTheEdgeOnceTheDurationIsKnown) {
    runTask(playback->open(hlsChannel, true));
    ASSERT_FALSE(playback->error());
    EXPECT_TRUE(playback->state().pendingLiveEdgeSeek);
    engine().takeCalls();
    // The first duration consumes the pending seek; a second one starts none.
    engine().reportDuration(6s);
    settle();
    EXPECT_EQ(seeks(), (QStringList{u"command seek 3.0000 absolute"_s}));
    EXPECT_EQ(playback->position(), 3s);
    // Were the pending flag still set, this longer duration would cause a second seek.
    engine().reportDuration(8s);
    settle();
    EXPECT_EQ(seeks().size(), 1);

    // A transport stream never waits for an edge seek.
    runTask(playback->open(solo, true));
    EXPECT_FALSE(playback->state().pendingLiveEdgeSeek);
}

TEST_F(PlaybackDvrTest, TheNearEdgeLoopWaitsForADurationAndGivesUpAfterEightSeconds) {
    // No duration is reported after this open, so the loop below has nothing to seek by and runs
    // until its limit.
    runTask(playback->open(solo, true));
    engine().takeCalls();
    // Started without waiting, so the test can move the clock while the loop runs.
    auto run = start(dvr().seekNearLiveEdge());
    advance(7900ms);
    EXPECT_FALSE(run->done);
    // The loop has now run for 8.14 s. The extra 0.14 s leaves room for a step that began just
    // before the eight seconds were over.
    advance(240ms);
    EXPECT_TRUE(run->done);
    EXPECT_TRUE(seeks().isEmpty());

    // Stop ends a running loop at once.
    run = start(dvr().seekNearLiveEdge());
    runTask(playback->stop());
    // Far less than the eight seconds, so only the stop can have ended the loop.
    advance(200ms);
    EXPECT_TRUE(run->done);
}

TEST_F(PlaybackDvrTest, NativeDvrNeedsSixtySecondsAndMapsThePlayhead) {
    runTask(playback->open(hlsChannel, true));
    // One second short of the limit: there is no window, and the progress reads 1.0, the live end
    // of the bar.
    engine().reportDuration(59s);
    settle();
    EXPECT_FALSE(dvr().nativeHlsDvrEnabled());
    EXPECT_FALSE(dvr().canLiveDvr());
    EXPECT_EQ(dvr().liveDvrWindow(), 0ms);
    EXPECT_DOUBLE_EQ(dvr().liveDvrProgress(), 1.0);

    // At 30 s of 60 s the playhead is 60 - 30 = 30 s behind live. The wall clock is thus now minus
    // 30 s, and the progress 30 / 60 = 0.5.
    engine().reportDuration(60s);
    engine().reportPosition(30s);
    settle();
    EXPECT_TRUE(dvr().nativeHlsDvrEnabled());
    EXPECT_TRUE(dvr().canLiveDvr());
    EXPECT_EQ(dvr().liveDvrWindow(), 60s);
    EXPECT_FALSE(dvr().isAtLiveEdge());
    EXPECT_EQ(dvr().liveDelay(), 30s);
    EXPECT_EQ(dvr().playbackWallClock(), now().addSeconds(-30));
    EXPECT_NEAR(dvr().liveDvrProgress(), 0.5, 1e-9);

    // 20 s back inside the stream's window: a seek of the engine, no new open.
    engine().takeCalls();
    // The target is counted from the end of the stream: 60 - 20 = 40 s.
    runTask(dvr().seekLiveDvrTo(now().addSeconds(-20)));
    EXPECT_EQ(seeks(), (QStringList{u"command seek 40.0000 absolute"_s}));
    EXPECT_TRUE(opened().isEmpty());
}

TEST_F(PlaybackDvrTest, AnArchiveGivesADayOfRewindWhateverItsDays) {
    // One day and seven days of archive must give the same window.
    for (const MediaItem& c : {archived, weekly}) {
        SCOPED_TRACE(c.id().toStdString());
        runTask(playback->open(c, true));
        EXPECT_TRUE(dvr().canLiveDvr());
        EXPECT_EQ(dvr().liveDvrWindow(), 24h);
        EXPECT_TRUE(dvr().isAtLiveEdge());
        EXPECT_EQ(dvr().liveDelay(), 0ms);
    }
    runTask(playback->open(solo, true));
    EXPECT_FALSE(dvr().canLiveDvr());
}

TEST_F(PlaybackDvrTest, ScrubsAtTheEndJumpToLiveWithoutReopening) {
    // In a window of 24 h the fraction 0.985 lies 0.015 x 86400 = 1296 s before now, more than 21
    // minutes, and still counts as live. The end of the bar is therefore a zone and not a single
    // point.
    for (double fraction : {0.985, 0.99, 1.0}) {
        SCOPED_TRACE(fraction);
        runTask(playback->open(archived, true));
        engine().takeCalls();
        runTask(dvr().seekLiveDvrProgress(fraction));
        EXPECT_TRUE(opened().isEmpty());
        // A start time here would mean that a clip had been opened in place of the live stream.
        EXPECT_FALSE(playback->state().timeshiftStart);
        EXPECT_FALSE(playback->state().dvrBusy);
        EXPECT_EQ(playback->itemId(), archived.id());
    }
}

TEST_F(PlaybackDvrTest, ALivePauseKeepsItsTimeAndTheDelayGrows) {
    runTask(playback->open(archived, true));
    ASSERT_TRUE(playback->playing());
    runTask(playback->transport().togglePlayPause());
    EXPECT_FALSE(playback->playing());
    ASSERT_TRUE(playback->state().livePausedAt);
    // Counts what the pause's ticker sends: at least one change a second for three seconds, so
    // that a screen can show the growing delay while nothing plays.
    const int before = *changes;
    advance(3000ms);
    EXPECT_EQ(dvr().liveDelay(), 3s);
    EXPECT_GE(*changes - before, 3);
    // Resumed within 12 s: the engine plays on, no clip is opened.
    engine().takeCalls();
    runTask(playback->transport().togglePlayPause());
    EXPECT_TRUE(playback->playing());
    EXPECT_FALSE(playback->state().livePausedAt);
    // The ticker must go with the pause, or it would keep notifying during playback.
    EXPECT_FALSE(playback->state().livePauseTicker);
    EXPECT_TRUE(opened().isEmpty());

    // A channel without DVR pauses as anything else does.
    runTask(playback->open(solo, true));
    runTask(playback->transport().togglePlayPause());
    EXPECT_FALSE(playback->state().livePausedAt);
    EXPECT_FALSE(playback->playing());
}

// ---- catch-up clips ----

TEST_F(PlaybackDvrTest, ADvrSeekOpensTheClipOnTheFirstAddressThatStarts) {
    runTask(playback->open(archived, true));
    // Kept in a variable because the clip's id, its start and the next seek are all measured from
    // this one moment.
    const DateTime target = now().addSeconds(-600);
    runTask(dvr().seekLiveDvrTo(target));
    ASSERT_FALSE(playback->error()) << playback->error()->toStdString();
    ASSERT_TRUE(playback->item());
    EXPECT_EQ(playback->item()->kind(), MediaKind::catchup);
    // The id holds the channel and the start in milliseconds, so two clips of one channel with
    // different starts have different ids.
    EXPECT_EQ(playback->itemId(), u"dvr-a1-"_s + QString::number(target.millis()));
    EXPECT_EQ(playback->state().timeshiftStart, target);
    // The item is now the clip, while the channel it came from stays known beside it; the way back
    // to live depends on that.
    ASSERT_TRUE(playback->liveChannel());
    EXPECT_EQ(playback->liveChannel()->id(), archived.id());
    EXPECT_EQ(playback->item()->subtitle(), archived.title());
    // Three hours, although only ten minutes have passed since the start: the clip's length is not
    // cut at now.
    EXPECT_EQ(playback->item()->duration(), Duration(10800s));
    EXPECT_FALSE(playback->state().dvrBusy);
    EXPECT_TRUE(playback->item()->playUrl().contains(u"/timeshift/"_s))
        << playback->item()->playUrl().toStdString();
    EXPECT_FALSE(dvr().isAtLiveEdge());

    // Ten seconds on inside the open clip: a seek, not another clip.
    engine().takeCalls();
    // The seek is relative to the clip's own start, so ten seconds later is position 10.
    runTask(dvr().seekLiveDvrTo(target.addSeconds(10)));
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_EQ(seeks(), (QStringList{u"command seek 10.0000 absolute"_s}));

    // The channel again: back to live on its own address.
    engine().takeCalls();
    runTask(playback->open(archived, true));
    EXPECT_EQ(opened(), QStringList{archived.playUrl()});
    EXPECT_FALSE(playback->state().timeshiftStart);
    EXPECT_EQ(playback->itemId(), archived.id());
}

TEST_F(PlaybackDvrTest, AtMostNineArchiveAddressesAreTriedAndTheLastFailureShows) {
    // Local stamps that differ from the UTC ones double the candidates.
    DateTime::setLocalZoneForTesting(QTimeZone(3600));
    runTask(playback->open(archived, true));
    // Three days back lies outside the window of 24 h, so the start has to be moved to now minus
    // 86400 s. The expected list below is built from that moment and not from the target.
    const DateTime target = now().addSeconds(-3 * 86400);
    const QStringList all = library->epg().catchup().timeshiftUrlsFor(
        archived, dvr().continuousTimeshiftDuration(now().addSeconds(-86400)), now().addSeconds(-86400));
    // Without more candidates than the limit, the counts below would not show that the loop stops
    // at it.
    ASSERT_GT(all.size(), PlaybackDvr::kMaxTimeshiftCandidates);
    // Set after the channel has opened, since the prefix matches its live address as well as the
    // archive's.
    engine().failAlways(u"open http://127.0.0.1:1/"_s, u"Failed to open the archive"_s);
    engine().takeCalls();
    // Three days back with a day of archive: the clip starts at the window's start.
    runTask(dvr().seekLiveDvrTo(target));
    EXPECT_EQ(opened().size(), PlaybackDvr::kMaxTimeshiftCandidates);
    // Compared as a list: the order of the attempts must be that of the candidates, with none left
    // out or tried twice.
    EXPECT_EQ(opened(), all.mid(0, PlaybackDvr::kMaxTimeshiftCandidates));
    EXPECT_EQ(playback->errorText(), u"Failed to open the archive"_s);
    // Failed attempts must leave neither a clip's start nor the busy flag, or the session would
    // look as if it stood in the archive.
    EXPECT_FALSE(playback->state().timeshiftStart);
    EXPECT_FALSE(playback->state().dvrBusy);
}

TEST_F(PlaybackDvrTest, AChannelWithoutArchiveAddressesSaysSo) {
    // A copy of the archive channel that keeps its one day of catch-up. Only its source differs,
    // and that source yields no archive address.
    MediaItem::Data d = archived.data();
    d.id = u"m3"_s;
    d.streamId = u"m3"_s;
    d.sourceId = u"m"_s;
    d.origin = MediaOrigin::iptvM3u;
    d.playUrl = u"http://127.0.0.1:1/m3.ts"_s;
    const MediaItem m3u(d);
    // Setting the sources replaces the list, so the first one is passed again.
    library->sources().setSources(
        {library->sources().sources().first(), sourceOf(u"m"_s, IptvSourceType::m3u, u"M"_s)});
    library->setCatalog({m3u});
    runTask(playback->open(m3u, true));
    engine().takeCalls();
    runTask(dvr().seekLiveDvrTo(now().addSeconds(-600)));
    EXPECT_EQ(playback->errorText(), PlaybackDvr::kCatchupUnavailable);
    // The message must come from the missing addresses and not from a failed attempt, so nothing
    // may have been opened.
    EXPECT_TRUE(opened().isEmpty());
}

TEST_F(PlaybackDvrTest, ACatchupItemOpensItsClipFromItsResumePoint) {
    const DateTime start = now().addSeconds(-7200);
    MediaItem::Data d;
    // No other field set here holds the start of the programme, so the session has to read it from
    // the id.
    d.id = u"dvr-a1-"_s + QString::number(start.millis());
    d.title = u"Journal (Catchup)"_s;
    d.playUrl = u"http://127.0.0.1:1/timeshift/u/p/60/x/a1.ts"_s;
    d.kind = MediaKind::catchup;
    d.origin = MediaOrigin::iptvXtream;
    d.streamId = u"a1"_s;
    d.sourceId = u"x"_s;
    d.catchupDays = 1;
    d.duration = Duration(3600s);
    // Half of 3600 s is 1800 s, so the clip must begin 7200 - 1800 = 5400 s before now. The new id
    // carries that start, not the one of the item opened.
    d.progress = 0.5;
    runTask(playback->open(MediaItem(d), true));
    ASSERT_FALSE(playback->error()) << playback->error()->toStdString();
    // Half of the hour in: the clip starts there.
    const DateTime resume = start.addSeconds(1800);
    EXPECT_EQ(playback->state().timeshiftStart, resume);
    EXPECT_EQ(playback->itemId(), u"dvr-a1-"_s + QString::number(resume.millis()));
    ASSERT_TRUE(playback->liveChannel());
    EXPECT_EQ(playback->liveChannel()->id(), archived.id());
    EXPECT_FALSE(playback->opening());
    // Its place as the history will keep it: the clip's own, with the fraction of the clip.
    const std::optional<PlaybackDvr::DvrProgress> record = dvr().dvrProgressRecord(0.25);
    ASSERT_TRUE(record);
    EXPECT_DOUBLE_EQ(record->value, 0.25);
    EXPECT_TRUE(record->item.title().contains(u"(DVR)"_s)) << record->item.title().toStdString();
}

TEST_F(PlaybackDvrTest, TheClipsEndJoinsLiveOrOpensTheNextClip) {
    runTask(playback->open(archived, true));
    runTask(dvr().seekLiveDvrTo(now().addSeconds(-600)));
    ASSERT_TRUE(playback->state().timeshiftStart);
    // Ended 599 s in: one second behind now, so live.
    engine().reportPosition(599s);
    engine().reportCompleted();
    settle();
    EXPECT_FALSE(playback->state().timeshiftStart);
    EXPECT_EQ(playback->itemId(), archived.id());

    // Ended far behind: the next clip from where this one ended.
    runTask(dvr().seekLiveDvrTo(now().addSeconds(-6000)));
    ASSERT_TRUE(playback->state().timeshiftStart);
    // Copied before the clip ends, because the next clip overwrites the start in the state.
    const DateTime first = *playback->state().timeshiftStart;
    engine().reportDuration(1000s);
    engine().reportPosition(1000s);
    engine().reportCompleted();
    settle();
    ASSERT_TRUE(playback->state().timeshiftStart);
    EXPECT_EQ(*playback->state().timeshiftStart, first.addSeconds(1000));
}

// ---- quality fallback and zapping ----

TEST_F(PlaybackDvrTest, AFailedCopyFallsBackThroughItsFamily) {
    // The user chose SD; it is dead, so is FHD; HD works and becomes the session's choice.
    refuse({alphaSd.playUrl(), alphaFhd.playUrl()});
    // Makes SD the choice for the family, so the open begins with this copy and not with a better
    // one.
    runTask(library->live().families().setSessionLiveQuality(alphaSd));
    runTask(playback->open(alphaSd, true));
    EXPECT_FALSE(playback->error()) << playback->errorText().toStdString();
    EXPECT_EQ(playback->itemId(), alphaHd.id());
    EXPECT_FALSE(playback->opening());
    EXPECT_FALSE(playback->state().liveQualityFallbackActive);
    // The working copy replaces the user's choice for the session: asking for SD now gives HD, so
    // the next open does not begin with the dead copy.
    EXPECT_EQ(library->live().families().resolveLiveChannel(alphaSd).id(), alphaHd.id());
    EXPECT_TRUE(playback->state().triedLiveVariants.contains(u"al1"_s));
    EXPECT_TRUE(playback->state().triedLiveVariants.contains(u"al3"_s));
}

TEST_F(PlaybackDvrTest, EveryCopyDeadEndsWithTheLastErrorAndASingleCopyNeverFallsBack) {
    refuse({alphaSd.playUrl(), alphaHd.playUrl(), alphaFhd.playUrl(), solo.playUrl()});
    runTask(library->live().families().setSessionLiveQuality(alphaSd));
    runTask(playback->open(alphaSd, true));
    ASSERT_TRUE(playback->error());
    EXPECT_FALSE(playback->opening());
    EXPECT_EQ(playback->state().triedLiveVariants.size(), 3); // the stream ids are the ids here
    // Three opens for three copies: each address is tried once, beginning with the chosen one, and
    // the search ends by itself.
    const QStringList tried = opened();
    EXPECT_EQ(tried.size(), 3) << tried.join(u' ').toStdString();
    EXPECT_EQ(tried.first(), alphaSd.playUrl());
    // Reopening the same family tries nothing new.
    EXPECT_FALSE(runTask(dvr().tryNextLiveQualitySibling(true, alphaSd)));

    engine().takeCalls();
    runTask(playback->open(solo, true));
    EXPECT_TRUE(playback->error());
    // One open only: without a sibling the failure is final at once, and the failed channel stays
    // the current item.
    EXPECT_EQ(opened().size(), 1) << opened().join(u' ').toStdString();
    EXPECT_EQ(playback->itemId(), solo.id());
}

TEST_F(PlaybackDvrTest, AStreamThatFailsBeforeItsFirstPictureFallsBackFromTheErrorPath) {
    runTask(library->live().families().setSessionLiveQuality(alphaSd));
    // The copy loads and buffers, so its open ends started, but no picture comes yet.
    engines->onCreate = [](FakePlayerEngine& e) { e.setAutoReport(false); };
    auto run = start(playback->open(alphaSd, true));
    settle();
    // A loaded file and 500 ms of buffer are enough for the open to finish without an error, while
    // the session still waits for its first picture. The fallback tested here exists for that gap.
    engine().reportFileLoaded();
    engine().reportBuffer(500ms);
    advance(240ms);
    ASSERT_TRUE(run->done);
    ASSERT_FALSE(playback->error()) << playback->errorText().toStdString();
    ASSERT_TRUE(playback->awaitingInitialPlayback());
    EXPECT_EQ(playback->itemId(), alphaSd.id());

    // The stream fails now: the error path starts the family's fallback by itself.
    engine().setAutoReport(true);
    engine().reportError(u"Failed to open "_s + alphaSd.playUrl());
    // The fallback runs on its own and gives the test no task to wait for. The loop ends as soon
    // as the item changes, and after 20 x 120 ms = 2.4 s at the latest.
    for (int i = 0; i < 20 && playback->itemId() == alphaSd.id(); ++i)
        advance(120ms);
    EXPECT_EQ(playback->itemId(), alphaFhd.id());
    EXPECT_FALSE(playback->error()) << playback->errorText().toStdString();
    EXPECT_FALSE(playback->state().liveQualityFallbackActive);
    EXPECT_EQ(library->live().families().resolveLiveChannel(alphaSd).id(), alphaFhd.id());

    // Once the picture plays, a failure is only shown.
    ASSERT_FALSE(playback->awaitingInitialPlayback());
    // The HD copy has not been tried, so a fallback would have somewhere to go; the session must
    // stay on FHD and show the error instead.
    engine().reportError(u"Failed to open "_s + alphaFhd.playUrl());
    advance(240ms);
    EXPECT_EQ(playback->itemId(), alphaFhd.id());
    EXPECT_TRUE(playback->error());
}

TEST_F(PlaybackDvrTest, BufferingAtTheLiveEdgeSnapsABoostedRateBackToRealTime) {
    runTask(playback->open(solo, true));
    runTask(playback->transport().setPlaybackRate(2.0));
    ASSERT_EQ(engine().rate(), 2.0);
    // A live stream arrives no faster than real time, so at double rate the buffer at the edge
    // would run dry again and again.
    engine().reportBuffering(true);
    settle();
    EXPECT_EQ(engine().rate(), 1.0);

    // A film keeps its rate while it buffers.
    runTask(playback->open(makeItem(u"film"_s, u"http://127.0.0.1:1/film.mp4"_s), true));
    runTask(playback->transport().setPlaybackRate(2.0));
    engine().reportBuffering(true);
    settle();
    EXPECT_EQ(engine().rate(), 2.0);
}

TEST_F(PlaybackDvrTest, ZappingByNumberAndIndex) {
    // Zapping works on this list, and both numbers and indexes count from one.
    dvr().setLiveZapList({archived, solo, hlsChannel});
    struct Case {
        int64_t number;
        std::optional<QString> id;
    };
    for (const Case& c :
         std::vector<Case>{{2, solo.id()}, {1, archived.id()}, {0, std::nullopt}, {4, std::nullopt}}) {
        SCOPED_TRACE(c.number);
        // Taken on each pass, since a zap that fails must leave the channel of the pass before:
        // after 1 succeeds, 0 and 4 both stay on it.
        const QString before = playback->itemId();
        const bool zapped = runTask(dvr().zapLiveByNumber(c.number));
        EXPECT_EQ(zapped, c.id.has_value());
        EXPECT_EQ(playback->itemId(), c.id.value_or(before));
    }
    EXPECT_FALSE(runTask(dvr().zapLiveByIndex(0)));
    EXPECT_FALSE(runTask(dvr().zapLiveByIndex(4)));
    // Index 3 is the last entry of three; 0 and 4 above are the nearest values outside the range.
    EXPECT_TRUE(runTask(dvr().zapLiveByIndex(3)));
    EXPECT_EQ(playback->itemId(), hlsChannel.id());
    EXPECT_FALSE(playback->isExpanded());
}

// ---- the user moves on ----

TEST_F(PlaybackDvrTest, AZapDuringTheCandidateLoopEndsIt) {
    runTask(playback->open(archived, true));
    // The engine parks the next open that begins with this text, which freezes the candidate loop
    // in the middle of its first attempt.
    engine().holdNext(u"open http://127.0.0.1:1/timeshift"_s);
    auto seek = start(dvr().seekLiveDvrTo(now().addSeconds(-600)));
    settle();
    ASSERT_EQ(engine().heldCount(), 1);
    dvr().setLiveZapList({solo});
    runTask(dvr().zapLiveByIndex(1));
    EXPECT_EQ(playback->itemId(), solo.id());
    // Emptied before the release, so an address in the log afterwards can only come from the
    // resumed loop.
    engine().takeCalls();
    // The old attempt finishes only now, after the zap. The loop has to notice that the session
    // has moved on, or it would put its clip in place of the new channel.
    engine().release(u"open http://127.0.0.1:1/timeshift"_s);
    settle();
    EXPECT_TRUE(seek->done);
    // The loop tried nothing further and left the zapped channel alone.
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_EQ(playback->itemId(), solo.id());
    EXPECT_FALSE(playback->state().timeshiftStart);
    EXPECT_FALSE(playback->state().dvrBusy);
}

TEST_F(PlaybackDvrTest, AStopDuringADvrSeekLeavesNothingBehind) {
    runTask(playback->open(archived, true));
    FakePlayerEngine* first = &engine();
    first->holdNext(u"open http://127.0.0.1:1/timeshift"_s);
    auto seek = start(dvr().seekLiveDvrTo(now().addSeconds(-600)));
    settle();
    ASSERT_EQ(first->heldCount(), 1);
    // The held open is not released in this test, so the seek can only finish because the stop
    // ends it.
    runTask(playback->stop());
    settle();
    EXPECT_TRUE(seek->done);
    EXPECT_FALSE(playback->hasCurrentItem());
    // A start, a busy flag or a channel left over here would carry into the next item opened.
    EXPECT_FALSE(playback->state().timeshiftStart);
    EXPECT_FALSE(playback->state().dvrBusy);
    EXPECT_FALSE(playback->liveChannel());
}

} // namespace
} // namespace zelv::test

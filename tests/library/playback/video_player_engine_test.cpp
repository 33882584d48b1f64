// The smart-TV hosts' engine over a scripted host player: open, events from snapshots, the
// completion latch, stale snapshots after a new open, the picture box; and the session on
// those hosts (no picture-in-picture, the aspect from the host's picture).

#include "library/playback/engine/video_player_engine.h"

#include "foundation/host/zelv_host.h"
#include "library/playback/fake_platform_video_player.h"
#include "library/playback/pip_service.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_test_env.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using std::chrono::microseconds;

// Every value a signal carried, in order.
template <typename T, typename Signal> std::shared_ptr<QList<T>> record(PlayerEngine& engine, Signal signal) {
    // Shared with the connected lambda, so the list stays valid for as long as either side needs
    // it.
    auto out = std::make_shared<QList<T>>();
    QObject::connect(&engine, signal, [out](auto... v) {
        // A signal without arguments adds a default value, so for such a signal only the size of
        // the list means something.
        if constexpr (sizeof...(v) == 0)
            out->append(T{});
        else
            out->append(T(v...));
    });
    return out;
}

// Lets queued events reach the recorders; the tests call it after a snapshot change and before
// counting signals.
void drain() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(VideoPlayerEngineTest, OpensPlaysAndTurnsSnapshotsIntoEvents) {
    auto players = std::make_shared<FakePlatformVideoPlayers>();
    VideoPlayerEngine engine(players);
    auto playing = record<bool>(engine, &PlayerEngine::playingChanged);
    auto durations = record<std::chrono::milliseconds>(engine, &PlayerEngine::durationChanged);
    auto positions = record<std::chrono::milliseconds>(engine, &PlayerEngine::positionChanged);
    auto completed = record<bool>(engine, &PlayerEngine::completedReached);
    auto errors = record<QString>(engine, &PlayerEngine::errorReported);

    // Before the first open there is no player, and the engine answers with defaults: not playing,
    // position 0, a black picture.
    EXPECT_FALSE(engine.playing());
    EXPECT_EQ(engine.position(), 0ms);
    EXPECT_TRUE(engine.layout().black);
    runTask(engine.open({.url = u"http://h/a.mp4"_s, .headers = {{u"Referer"_s, u"http://h/"_s}}}));
    ASSERT_EQ(players->players.size(), 1);
    EXPECT_EQ(players->lastHeaders.value(u"Referer"_s), u"http://h/"_s);
    EXPECT_EQ(players->shared->calls, (QStringList{u"initialize"_s, u"play"_s}));
    drain();
    ASSERT_EQ(playing->size(), 1);
    EXPECT_TRUE(playing->at(0));
    EXPECT_EQ(durations->size(), 1);

    FakePlatformVideoPlayer* player = players->players[0];
    player->change([](PlatformVideoSnapshot& s) {
        s.position = 5s;
        // Zero stands for an unknown length here; the duration sent at the open stays the only
        // one.
        s.duration = microseconds(0);
        // Two ranges with a gap from 8 s to 10 s: buffer() gives the end of the last range, 12 s,
        // and not the end of the first.
        s.buffered = {{0ms, 8s}, {10s, 12s}};
    });
    drain();
    EXPECT_EQ(positions->last(), 5s);
    EXPECT_EQ(durations->size(), 1) << "an unknown duration is not sent";
    EXPECT_EQ(engine.buffer(), 12s);

    // Unknown duration: never complete, even paused.
    player->change([](PlatformVideoSnapshot& s) { s.playing = false; });
    drain();
    EXPECT_EQ(completed->size(), 0);

    // The latch: once at the end, again only after leaving it.
    const auto atEnd = [](PlatformVideoSnapshot& s) {
        s.duration = std::chrono::duration_cast<microseconds>(60s);
        // 300 ms before the end of a 60 s film and not playing already counts as the end; the
        // player need not reach 60 s exactly.
        s.position = 59700ms;
        s.playing = false;
    };
    // The same end state is reported twice, yet it gives one completion.
    player->change(atEnd);
    player->change(atEnd);
    drain();
    EXPECT_EQ(completed->size(), 1);
    EXPECT_TRUE(engine.completed());
    // Playing again leaves the end and frees the latch, so the next atEnd counts as a second
    // completion.
    player->change([](PlatformVideoSnapshot& s) { s.playing = true; });
    player->change(atEnd);
    drain();
    EXPECT_EQ(completed->size(), 2);
    // 59.5 s of 60 s is still within the end range, so moving back by 200 ms does not free the
    // latch.
    player->change([](PlatformVideoSnapshot& s) { s.position = 59500ms; });
    drain();
    EXPECT_EQ(completed->size(), 2) << "still at the end: no new completion";

    player->change([](PlatformVideoSnapshot& s) { s.error = u"decode failed"_s; });
    drain();
    ASSERT_EQ(errors->size(), 1);
    EXPECT_EQ(errors->at(0), u"decode failed"_s);

    // Commands the adapter sends.
    players->shared->calls.clear();
    runTask(engine.setProperty(u"pause"_s, u"yes"_s));
    runTask(engine.setProperty(u"speed"_s, u"1.5"_s));
    // The engine command takes seconds and the host player milliseconds: 12.5 becomes 12500.
    runTask(engine.command({u"seek"_s, u"12.5"_s, u"absolute"_s}));
    // The host player gets no stop of its own: the command turns into a pause and a seek to 0, the
    // last two entries below.
    runTask(engine.command({u"stop"_s}));
    EXPECT_EQ(players->shared->calls,
              (QStringList{u"pause"_s, u"speed 1.5"_s, u"seek 12500"_s, u"pause"_s, u"seek 0"_s}));
    EXPECT_EQ(engine.rate(), 1.5);

    // A new open first detaches and disposes the old player, so it can send nothing more.
    players->shared->calls.clear();
    runTask(engine.open({.url = u"http://h/b.mp4"_s}));
    // Only the first three calls are compared, since the order is the point: the old player is
    // detached and disposed before the new one is initialised.
    EXPECT_EQ(players->shared->calls.mid(0, 3), (QStringList{u"detach"_s, u"dispose"_s, u"initialize"_s}));
    EXPECT_FALSE(engine.completed()) << "the latch starts again";
    runTask(engine.dispose());
    EXPECT_EQ(engine.position(), 0ms);
}

// A failure takes two ways out: the caller gets the exception, and listeners get the same text
// once through errorReported.
TEST(VideoPlayerEngineTest, AFailedOpenIsReportedAndRethrown) {
    auto players = std::make_shared<FakePlatformVideoPlayers>();
    players->shared->failInitialize = u"no decoder"_s;
    VideoPlayerEngine engine(players);
    auto errors = record<QString>(engine, &PlayerEngine::errorReported);
    EXPECT_THROW(runTask(engine.open({.url = u"http://h/a.mp4"_s})), std::runtime_error);
    drain();
    ASSERT_EQ(errors->size(), 1);
    EXPECT_EQ(errors->at(0), u"no decoder"_s);
}

TEST(VideoPlayerEngineTest, ThePictureBoxKeepsItsAspectOrFallsBackToSixteenByNine) {
    PlatformVideoSnapshot s;
    EXPECT_TRUE(platformVideoLayout(&s).black) << "not initialised yet";
    s.initialized = true;
    // Initialised but still without a size: the layout is no longer black and uses a 1920 by 1080
    // box.
    PlatformVideoLayout layout = platformVideoLayout(&s);
    EXPECT_FALSE(layout.black);
    EXPECT_DOUBLE_EQ(layout.aspect, 16.0 / 9.0);
    EXPECT_EQ(layout.box, QSizeF(1920, 1080));
    s.width = 720;
    s.height = 576;
    layout = platformVideoLayout(&s);
    // 720 / 576 = 1.25, taken from the stored pixels as they are.
    EXPECT_DOUBLE_EQ(layout.aspect, 1.25);
    EXPECT_EQ(layout.box, QSizeF(720, 576));
}

class SmartTvPlayback : public PlaybackTestEnv {
protected:
    void TearDown() override {
        // The host override is global. Resetting it here also covers a test that an ASSERT ends in
        // the middle of its loop.
        ZelvHost::overrideForTesting(std::nullopt);
        PlaybackTestEnv::TearDown();
    }
};

TEST_F(SmartTvPlayback, OnTizenAndWebOsThePictureSizeComesFromTheHostsPlayer) {
    for (ZelvHostKind host : {ZelvHostKind::tizen, ZelvHostKind::webos}) {
        SCOPED_TRACE(toName(host).toStdString());
        ZelvHost::overrideForTesting(host);
        auto players = std::make_shared<FakePlatformVideoPlayers>();
        // A session of its own for each host, over the fixture's library but with an engine
        // factory that hands out the fake host players.
        PlaybackProvider tv(library.get(), std::make_shared<VideoPlayerEngineFactory>(players));
        DesktopWindowPort* none = nullptr;
        tv.setPipService(std::make_unique<PipService>(none, true));
        // The item is put into the state and the engine opened directly, so the session's own open
        // is not involved.
        tv.state().item = makeItem(u"a"_s, u"http://h/a.mp4"_s);
        runTask(tv.engine().openMedia({.url = u"http://h/a.mp4"_s}));
        ASSERT_EQ(players->players.size(), 1);
        players->players[0]->change([](PlatformVideoSnapshot& s) {
            // Hosts can report fractional sizes. They are rounded to the nearest pixel, 1279.6 to
            // 1280 and 719.6 to 720; cutting them off would give 1279 by 719 and a different
            // aspect pair.
            s.width = 1279.6;
            s.height = 719.6;
        });
        drain();
        EXPECT_EQ(tv.videoFrameWidth(), 1280);
        EXPECT_EQ(tv.videoFrameHeight(), 720);
        EXPECT_EQ(tv.pipAspect(), std::make_pair(1280, 720));
        EXPECT_FALSE(tv.canEnterPip());
        // Has to happen in each round, while the players and the library it uses still exist.
        tv.dispose();
    }
}

} // namespace
} // namespace zelv::test

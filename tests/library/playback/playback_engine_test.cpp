// The session's engine adapter over the scripted engine: the set-up sequence (once per engine,
// every step on its own), opens that wait for it, the per-file transport, the commands as the
// engine receives them, the playing override against stale reports, release and clear, the
// getters without an engine, and the caption rendering modes.

#include "library/playback/fake_player_engine.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_provider.h"
#include "support/coro_test.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// The fixture and the provider share one factory, so a test can script and inspect the engine that
// the adapter creates behind its own interface. m_factory is declared before m_playback because
// the provider is constructed from it. No engine exists yet when a test body starts; the first
// call that needs one makes it.
class PlaybackEngineTest : public ::testing::Test {
protected:
    PlaybackEngineTest()
        : m_factory(std::make_shared<FakePlayerEngineFactory>()), m_playback(nullptr, m_factory) {}
    // The session is ended while the factory and the provider are still alive. Several tests
    // finish with an engine in place, and this is what ends it.
    ~PlaybackEngineTest() override { m_playback.dispose(); }

    PlaybackEngine& adapter() { return m_playback.engine(); }
    PlaybackState& state() { return m_playback.state(); }
    // Dereferences the factory's latest engine, so it may be called only while one exists. The
    // factory's last() is null after a release.
    FakePlayerEngine& fake() { return *m_factory->last(); }
    // The engine, set up, with its set-up calls forgotten.
    FakePlayerEngine& readyEngine() {
        // Waiting for the set-up also creates the engine when there is none. On a later call in
        // the same test the set-up is already done, so the call just empties the log.
        runTask(adapter().awaitEngineSetup());
        fake().takeCalls();
        return fake();
    }

    std::shared_ptr<FakePlayerEngineFactory> m_factory;
    PlaybackProvider m_playback;
};

// The expected lines are built from the style's own property list, so they follow its order and
// formatting. Tests that use this check that the properties are sent, and when, but not which
// values a style yields.
QStringList captionCalls(const CaptionStyleSettings& style = {}) {
    QStringList calls;
    for (const auto& [name, value] : style.toMpvSubProperties())
        calls.append(u"set "_s + name + u'=' + value);
    return calls;
}

// The complete log of an undisturbed set-up, compared as a whole list, so an added, missing or
// reordered step fails the test. The caption mode and the caption properties come last, after the
// volume.
QStringList setupCalls() {
    return QStringList{u"set force-seekable=yes"_s,
                       u"set demuxer-lavf-o="_s + QString::fromLatin1(PlaybackEngine::kHlsDemuxerOptions),
                       u"set network-timeout=30"_s,
                       u"set volume-max=300"_s,
                       u"set deinterlace=auto"_s,
                       u"set volume=100"_s,
                       u"set sub-ass-override=force"_s} +
           captionCalls();
}

// The log is read straight after ensureEngine() with no event loop in between: while the fake
// holds no call, the whole set-up runs inside that one call. The second ensureEngine() must return
// the same object and add nothing to the log.
TEST_F(PlaybackEngineTest, SetUpRunsOncePerEngineInItsOrder) {
    PlayerEngine& engine = adapter().ensureEngine();
    EXPECT_EQ(&adapter().ensureEngine(), &engine);
    EXPECT_EQ(m_factory->createdCount(), 1);
    EXPECT_EQ(state().engineRevision, 1);
    EXPECT_EQ(fake().calls(), setupCalls());
    EXPECT_FALSE(adapter().engineSetupPending());
    EXPECT_TRUE(state().captionRenderingKey.has_value());
}

TEST_F(PlaybackEngineTest, AFailingSetUpStepDoesNotStopTheNext) {
    struct Case {
        QString failing;
        QString stillSent;
    };
    // The failing texts name the beginning of a call, without its value. The equals sign in "set
    // volume=" matters: without it the text would also fit "set volume-max=300" and the row would
    // fail two steps.
    const Case cases[] = {
        {u"set force-seekable"_s, u"set volume-max=300"_s},
        {u"set demuxer-lavf-o"_s, u"set volume-max=300"_s},
        {u"set volume-max"_s, u"set deinterlace=auto"_s},
        {u"set deinterlace"_s, u"set volume=100"_s},
        {u"set volume="_s, u"set sub-ass-override=force"_s},
        {u"set sub-ass-override"_s, u"set volume=100"_s},
    };
    for (const Case& c : cases) {
        // A row needs its own factory and provider because the set-up runs once per engine. The
        // failure is registered in onCreate, which is the moment before the first step is sent;
        // after awaitEngineSetup() it would be too late.
        auto factory = std::make_shared<FakePlayerEngineFactory>();
        factory->onCreate = [&](FakePlayerEngine& e) { e.failAlways(c.failing, u"refused"_s); };
        PlaybackProvider playback(nullptr, factory);
        runTask(playback.engine().awaitEngineSetup());
        EXPECT_TRUE(factory->last()->calls().contains(c.stillSent)) << c.failing.toStdString();
        EXPECT_FALSE(playback.engine().engineSetupPending());
        playback.dispose();
    }
}

// Starts an open that a test can leave hanging. A QCoro task runs at once up to its first
// suspension and goes on when its handle is dropped, so adapter and outcome must outlive it, while
// the request is taken by value into the coroutine. An empty outcome means the open is still
// waiting; a failure is stored as its text, since nobody awaits the task to receive the exception.
QCoro::Task<> openAndMark(PlaybackEngine* adapter, MediaRequest request, QString* outcome) {
    try {
        co_await adapter->openMedia(std::move(request));
        *outcome = u"opened"_s;
    } catch (const std::exception& e) {
        *outcome = QString::fromUtf8(e.what());
    }
}

// Holding the very first set-up step parks both opens in the same set-up. The second open must
// join that wait rather than start a set-up or an engine of its own, hence one created engine and
// one force-seekable line.
TEST_F(PlaybackEngineTest, OpensWaitForTheOneSetUp) {
    m_factory->onCreate = [](FakePlayerEngine& e) { e.holdNext(u"set force-seekable"_s); };
    QString first, second;
    openAndMark(&adapter(), {.url = u"http://127.0.0.1/a.ts"_s}, &first);
    openAndMark(&adapter(), {.url = u"http://127.0.0.1/b.ts"_s}, &second);
    EXPECT_TRUE(first.isEmpty() && second.isEmpty()) << "both wait for the set-up";
    EXPECT_TRUE(adapter().engineSetupPending());
    EXPECT_EQ(m_factory->createdCount(), 1);
    // Releasing the held call resumes the set-up and both opens before it returns, so the outcomes
    // can be read on the next line. They continue in the order they were started, which leaves
    // b.ts as the resolved address.
    ASSERT_TRUE(fake().release(u"set force-seekable"_s));
    EXPECT_EQ(first, u"opened"_s);
    EXPECT_EQ(second, u"opened"_s);
    const QStringList calls = fake().calls();
    EXPECT_EQ(calls.count(u"set force-seekable=yes"_s), 1);
    const qsizetype firstOpen = calls.indexOf(u"open http://127.0.0.1/a.ts ua=ZELV"_s);
    // indexOf gives -1 for a missing line, so the open's presence is settled first, with the whole
    // log as the message, before its place is compared.
    ASSERT_GE(firstOpen, 0) << calls.join(u'\n').toStdString();
    EXPECT_GT(firstOpen, calls.indexOf(u"set volume-max=300"_s)) << "set-up properties come before the load";
    EXPECT_EQ(state().resolvedPlayUrl, u"http://127.0.0.1/b.ts"_s);
}

// The held volume-max call is not released by the test: the release of the engine alone has to end
// the wait. The revision counts both changes, 1 for the creation and 2 for the release.
TEST_F(PlaybackEngineTest, AReleaseDuringSetUpFailsTheWaitingOpen) {
    m_factory->onCreate = [](FakePlayerEngine& e) { e.holdNext(u"set volume-max"_s); };
    QString outcome;
    openAndMark(&adapter(), {.url = u"http://127.0.0.1/a.ts"_s}, &outcome);
    runTask(adapter().releaseEngine());
    EXPECT_EQ(outcome, u"The player was released"_s);
    EXPECT_EQ(m_factory->last(), nullptr) << "the released engine is gone";
    EXPECT_EQ(state().engineRevision, 2);
    EXPECT_FALSE(adapter().engineSetupPending());
}

// An open that resumes after its engine has gone must fail instead of asking for a new one, which
// would leave an engine playing for a session that was stopped or ended. The created count staying
// at 1 proves it.
TEST_F(PlaybackEngineTest, AnOpenWhoseEngineWentWhileItWaitedMakesNoOtherEngine) {
    struct Case {
        const char* name;
        // The engine the open waits on: made ahead for other options (the open releases it), or
        // set up already (the open gives it the volume).
        bool madeAheadForOtherOptions;
        // The engine call the open waits in.
        QString held;
        // What ends the engine meanwhile: the session's end, or a release.
        bool dispose;
    };
    const Case cases[] = {
        {"set-up engine, released during its volume", false, u"set volume="_s, false},
        {"set-up engine, session ended during its volume", false, u"set volume="_s, true},
        {"engine made ahead, session ended during its stop", true, u"command stop"_s, true},
    };
    for (const Case& c : cases) {
        auto factory = std::make_shared<FakePlayerEngineFactory>();
        PlaybackProvider playback(nullptr, factory);
        PlaybackEngine& engine = playback.engine();
        if (c.madeAheadForOtherOptions) {
            // The engine is made ahead with hardware decoding, and the flag is changed only
            // afterwards. Its options no longer fit, so the open starts by stopping it, and that
            // stop is the call the row holds.
            ASSERT_TRUE(engine.prewarmEngine()) << c.name;
            playback.state().forceSoftwareDecoder = true;
        } else {
            runTask(engine.awaitEngineSetup());
        }
        // A QPointer, because the release or the session's end may delete the engine while the row
        // still wants to release its held call; it turns null by itself then.
        const QPointer<FakePlayerEngine> first = factory->last();
        first->holdNext(c.held);
        QString outcome;
        openAndMark(&engine, {.url = u"http://127.0.0.1/a.ts"_s}, &outcome);
        // Proves that the open is parked in the intended call. Otherwise the row could end the
        // engine before or after the open and pass without testing the overlap.
        ASSERT_EQ(first->heldCount(), 1) << c.name;
        if (c.dispose)
            playback.dispose();
        else
            runTask(engine.releaseEngine());
        // Lets the held call return if the engine outlived the step above. The open then continues
        // late, and it must still end with the release text.
        if (first) first->release(c.held);
        EXPECT_EQ(outcome, u"The player was released"_s) << c.name;
        EXPECT_EQ(factory->createdCount(), 1) << c.name;
        EXPECT_EQ(engine.engineOrNull(), nullptr) << c.name;
        // Rows that already ended the session do so a second time here, so dispose() has to accept
        // a repeated call.
        playback.dispose();
    }
}

// The user agent comes from the first header of that name, in any letter case, whose value is not
// blank; without one it is ZELV. In the third row the agent of three spaces is passed over,
// Referer does not count, and USER-AGENT gives Kodi. The router's RTSP address overrides even a
// given agent and asks for UDP, while another RTSP address keeps the defaults.
TEST_F(PlaybackEngineTest, EachRequestCarriesItsOwnTransport) {
    struct Case {
        const char* name;
        QString url;
        QList<QPair<QString, QString>> headers;
        QString userAgent;
        QString rtsp;
    };
    const Case cases[] = {
        {"no headers", u"http://127.0.0.1/a.ts"_s, {}, u"ZELV"_s, {}},
        {"the item's agent", u"http://127.0.0.1/a.ts"_s, {{u"user-agent"_s, u"VLC/3.0"_s}}, u"VLC/3.0"_s, {}},
        {"blank agent skipped",
         u"http://127.0.0.1/a.ts"_s,
         {{u"User-Agent"_s, u"   "_s}, {u"Referer"_s, u"http://x/"_s}, {u"USER-AGENT"_s, u"Kodi"_s}},
         u"Kodi"_s,
         {}},
        {"only blank agents", u"http://127.0.0.1/a.ts"_s, {{u"User-Agent"_s, u" "_s}}, u"ZELV"_s, {}},
        {"router RTSP",
         u"rtsp://mafreebox.freebox.fr/fbxtv_pub/stream?namespace=1&service=201"_s,
         {{u"User-Agent"_s, u"Kodi"_s}},
         u"FBX ExoPlayer RTSP"_s,
         u"udp"_s},
        {"other RTSP", u"rtsp://127.0.0.1/live"_s, {}, u"ZELV"_s, {}},
    };
    for (const Case& c : cases) {
        MediaRequest request{.url = c.url, .headers = c.headers};
        // A static function that fills in the request itself, so no engine is involved. The chosen
        // agent is copied out of the headers, not taken from them.
        PlaybackEngine::configureStreamTransport(request);
        EXPECT_EQ(request.userAgent, c.userAgent) << c.name;
        EXPECT_EQ(request.rtspTransport, c.rtsp) << c.name;
        EXPECT_EQ(request.headers, c.headers) << c.name << ": the headers go as they are";
    }
}

// Rows share one engine, and the complete list of calls is compared, so an extra command fails a
// row as much as a missing one. A seek is sent in seconds with four decimals: 83'250 ms becomes
// 83.2500.
TEST_F(PlaybackEngineTest, CommandsReachTheEngineAsItExpectsThem) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(PlaybackEngine&)> act;
        std::function<void(FakePlayerEngine&)> script;
        QStringList calls;
    };
    const Case cases[] = {
        {"pause", [](PlaybackEngine& a) { return a.enginePause(); }, {}, {u"set pause=yes"_s}},
        {"play", [](PlaybackEngine& a) { return a.enginePlay(); }, {}, {u"set pause=no"_s}},
        {"play after the end restarts",
         [](PlaybackEngine& a) { return a.enginePlay(); },
         [](FakePlayerEngine& e) { e.reportCompleted(); },
         {u"command seek 0 absolute"_s, u"set pause=no"_s}},
        {"pause refused falls back to the command",
         [](PlaybackEngine& a) { return a.enginePause(); },
         [](FakePlayerEngine& e) { e.failNext(u"set pause"_s, u"refused"_s); },
         {u"set pause=yes"_s, u"command set pause yes"_s}},
        {"seek",
         [](PlaybackEngine& a) { return a.engineSeek(milliseconds(83'250)); },
         {},
         {u"command seek 83.2500 absolute"_s}},
        {"rate", [](PlaybackEngine& a) { return a.engineSetRate(1.5); }, {}, {u"set speed=1.5"_s}},
        {"stop", [](PlaybackEngine& a) { return a.engineStop(); }, {}, {u"command stop"_s}},
    };
    for (const Case& c : cases) {
        FakePlayerEngine& engine = readyEngine();
        // The script runs after readyEngine() has emptied the log and before the command, so the
        // list holds just what the command caused. A refused call is logged too, which is why the
        // pause fallback shows both lines.
        if (c.script) c.script(engine);
        runTask(c.act(adapter()));
        EXPECT_EQ(engine.takeCalls(), c.calls) << c.name;
    }
    // A rate of zero is rejected with an exception although an engine is present; it is a caller's
    // error, not something for the engine to refuse.
    EXPECT_THROW(runTask(adapter().engineSetRate(0)), std::invalid_argument);
}

// Without an engine, position and duration come from the stored session state, and the other
// getters have fixed answers: not playing, not buffering, no buffer, rate 1.0.
TEST_F(PlaybackEngineTest, WithoutAnEngineCommandsDoNothingAndGettersAnswer) {
    state().position = milliseconds(4000);
    state().duration = milliseconds(9000);
    runTask(adapter().enginePause());
    runTask(adapter().enginePlay());
    runTask(adapter().engineSeek(milliseconds(10)));
    runTask(adapter().engineSetRate(2));
    runTask(adapter().engineStop());
    EXPECT_EQ(m_factory->createdCount(), 0) << "no command creates an engine";
    EXPECT_FALSE(adapter().enginePlaying());
    EXPECT_FALSE(adapter().engineBuffering());
    EXPECT_EQ(adapter().enginePosition(), milliseconds(4000));
    EXPECT_EQ(adapter().engineDuration(), milliseconds(9000));
    EXPECT_EQ(adapter().engineBuffer(), milliseconds(0));
    EXPECT_DOUBLE_EQ(adapter().engineRate(), 1.0);

    // From here an engine exists and its own reports win: the duration moves from the stored 9
    // seconds to 60 seconds in both the getter and the state.
    FakePlayerEngine& engine = readyEngine();
    engine.reportBuffer(milliseconds(7000));
    engine.reportDuration(milliseconds(60000));
    EXPECT_EQ(adapter().engineBuffer(), milliseconds(7000));
    EXPECT_EQ(adapter().engineDuration(), milliseconds(60000));
    EXPECT_EQ(state().duration, milliseconds(60000)) << "the duration event is stored";
}

// The check comes before the engine is created, so a refused open leaves no trace. The last row's
// address is one that other tests open; there it is the line break inside the header value that
// causes the refusal.
TEST_F(PlaybackEngineTest, RefusedAddressesNeverReachTheEngine) {
    const MediaRequest refused[] = {
        {.url = u"edl://http://127.0.0.1/a.ts"_s},
        {.url = u"lavfi://testsrc"_s},
        {.url = u"memory://abc"_s},
        {.url = u"fd://3"_s},
        {.url = u"/etc/passwd"_s},
        {.url = u"http://127.0.0.1/a.ts"_s, .headers = {{u"X-A"_s, u"1\r\nHost: other"_s}}},
    };
    for (const MediaRequest& request : refused) {
        EXPECT_THROW(runTask(adapter().openMedia(request)), PlayerEngineError) << request.url.toStdString();
    }
    EXPECT_EQ(m_factory->createdCount(), 0) << "nothing was loaded, no engine was made";
    // An accepted address still works after the refusals, and it makes the first engine of this
    // test.
    runTask(adapter().openMedia({.url = u"https://127.0.0.1/live.m3u8"_s}));
    EXPECT_EQ(fake().calls().last(), u"open https://127.0.0.1/live.m3u8 ua=ZELV"_s);
}

// A provider built without a factory can hold a session but cannot create an engine. The direct
// call and the awaited open must both surface this as a PlayerEngineError; runTask passes the
// coroutine's exception on.
TEST_F(PlaybackEngineTest, NoFactoryFailsClearly) {
    PlaybackProvider playback;
    EXPECT_THROW(playback.engine().ensureEngine(), PlayerEngineError);
    EXPECT_THROW(runTask(playback.engine().openMedia({.url = u"http://127.0.0.1/a.ts"_s})),
                 PlayerEngineError);
    playback.dispose();
}

// The result is volume times boost divided by 100, clamped to 0 to 300, the same ceiling that the
// set-up gives volume-max. So 80 at 150 gives 120, 200 at 200 would be 400 and becomes 300, and
// -10 becomes 0. It is computed from the state, with no engine present.
TEST_F(PlaybackEngineTest, EngineVolumeIsTheBoostedVolumeWithinItsRange) {
    struct Case {
        double volume;
        double boost;
        double expected;
    };
    const Case cases[] = {{100, 100, 100}, {80, 150, 120}, {200, 200, 300}, {-10, 100, 0}, {0, 300, 0}};
    for (const Case& c : cases) {
        state().volume = c.volume;
        state().volumeBoost = c.boost;
        EXPECT_DOUBLE_EQ(adapter().engineVolume(), c.expected) << c.volume << " x " << c.boost;
    }
}

// The override holds what was asked for until the engine reports the same value. A differing
// report is taken as left over from before the request and changes nothing; a matching one resets
// the override. After a pause, a late "playing" therefore keeps false, and the following "not
// playing" clears it.
TEST_F(PlaybackEngineTest, APlayingOverrideOutlastsStaleReports) {
    struct Case {
        const char* name;
        std::optional<bool> override;
        bool reported;
        std::optional<bool> after;
    };
    const Case cases[] = {
        {"stale playing after a pause", false, true, false},
        {"the matching report clears it", false, false, std::nullopt},
        {"stale pause after a play", true, false, true},
        {"no override", std::nullopt, true, std::nullopt},
    };
    FakePlayerEngine& engine = readyEngine();
    // Stops the fake from reporting on its own, so the rows' reports are the only ones the session
    // sees.
    engine.setAutoReport(false);
    for (const Case& c : cases) {
        adapter().setPlayingOverride(c.override);
        engine.reportPlaying(c.reported);
        EXPECT_EQ(state().playingOverride, c.after) << c.name;
    }
    // A refused request clears it: the view shows what the engine does.
    adapter().setPlayingOverride(true);
    // Both ways of setting pause have to fail. With the property refused alone, the adapter would
    // fall back to the command and the request would succeed.
    engine.failNext(u"set pause"_s, u"refused"_s);
    engine.failNext(u"command set pause"_s, u"refused"_s);
    runTask(adapter().applyEnginePlaying(true));
    EXPECT_EQ(state().playingOverride, std::nullopt);
}

// A "not buffering" report ends a seek only after buffering was seen since the seek began; the
// first one here may describe the time before it. The flag is cleared together with seekBusy, so
// the next seek starts without it.
TEST_F(PlaybackEngineTest, BufferingEndsASeekThatBuffered) {
    FakePlayerEngine& engine = readyEngine();
    state().seekBusy = true;
    engine.reportBuffering(false);
    EXPECT_TRUE(state().seekBusy) << "no buffering seen yet";
    engine.reportBuffering(true);
    EXPECT_TRUE(state().seekSawBuffering);
    engine.reportBuffering(false);
    EXPECT_FALSE(state().seekBusy);
    EXPECT_FALSE(state().seekSawBuffering);
}

TEST_F(PlaybackEngineTest, PositionTicksLeaveTheSessionNotificationAlone) {
    const auto film = [](std::optional<Duration> catalogue, MediaKind kind = MediaKind::vod) {
        MediaItem::Data d;
        d.id = u"film"_s;
        d.title = u"Film"_s;
        d.playUrl = u"http://127.0.0.1/film.mp4"_s;
        d.kind = kind;
        d.duration = catalogue;
        return MediaItem(d);
    };
    // The two numbers are how often sessionChanged and positionChanged must fire for the row's
    // report alone. Ticks come often, so they go to the position signal and touch the session
    // signal only when something else about the session changed.
    struct Case {
        const char* name;
        std::optional<MediaItem> item;
        std::function<void(FakePlayerEngine&)> report;
        int session;
        int position;
    };
    const Case cases[] = {
        {"a film's tick", film(Duration(std::chrono::minutes(60))),
         [](FakePlayerEngine& e) { e.reportPosition(milliseconds(3200)); }, 0, 1},
        {"a tick that records progress", film(Duration(std::chrono::minutes(60))),
         [](FakePlayerEngine& e) { e.reportPosition(milliseconds(10000)); }, 0, 1},
        {"a live tick", film(std::nullopt, MediaKind::live),
         [](FakePlayerEngine& e) { e.reportPosition(milliseconds(4000)); }, 0, 1},
        {"a tick with nothing open", std::nullopt,
         [](FakePlayerEngine& e) { e.reportPosition(milliseconds(4000)); }, 0, 0},
        {"a tick that finds the film longer", film(Duration(std::chrono::minutes(45))),
         [](FakePlayerEngine& e) { e.reportPosition(milliseconds(5000)); }, 1, 1},
        {"playing starts", film(std::nullopt), [](FakePlayerEngine& e) { e.reportPlaying(true); }, 1, 0},
        {"the file is loaded", film(std::nullopt), [](FakePlayerEngine& e) { e.reportFileLoaded(); }, 1, 0},
        {"the rate changes", film(std::nullopt), [](FakePlayerEngine& e) { Q_EMIT e.rateChanged(1.25); }, 1,
         0},
        {"the duration is known", film(std::nullopt),
         [](FakePlayerEngine& e) { e.reportDuration(std::chrono::minutes(50)); }, 1, 1},
    };
    FakePlayerEngine& engine = readyEngine();
    engine.setAutoReport(false);
    int session = 0;
    int position = 0;
    // The counters' connections end with the test's body: the fixture's session still notifies
    // as it goes, after the counters are gone.
    QObject counters;
    QObject::connect(&m_playback, &PlaybackProvider::sessionChanged, &counters, [&] { ++session; });
    QObject::connect(&m_playback, &PlaybackProvider::positionChanged, &counters, [&] { ++position; });
    for (const Case& c : cases) {
        // Rows share one session, so whatever an earlier tick left behind is put back: the
        // progress second, the time of the last position signal and the loaded flag.
        state().item = c.item;
        state().lastProgressSecond = -1;
        // Each row's tick is the first of its spell, so it notifies at once.
        state().lastPositionNotifyAt.reset();
        state().fileLoaded = false;
        // Gives the rows a common engine duration of 47 minutes. That is less than the 60-minute
        // catalogue value, which stays, and more than the 45-minute one, which the tick then
        // corrects with one session signal. The counters are zeroed afterwards so that this report
        // is not counted.
        engine.reportDuration(std::chrono::minutes(47));
        session = 0;
        position = 0;
        c.report(engine);
        EXPECT_EQ(session, c.session) << c.name;
        EXPECT_EQ(position, c.position) << c.name;
    }
}

// The revision goes up when an engine is created and when one is released, but not when there was
// nothing to release: 1, 2, 2 and then 3 for the next engine.
TEST_F(PlaybackEngineTest, ReleaseStopsForgetsAndUnsubscribes) {
    FakePlayerEngine& engine = readyEngine();
    engine.failNext(u"command stop"_s, u"not running"_s);
    FakePlayerEngine* released = &engine;
    QStringList seen;
    QObject::connect(released, &QObject::destroyed, [&] { seen.append(u"destroyed"_s); });
    // The engine is deleted by the time this returns, so engine and released must not be used
    // below.
    runTask(adapter().releaseEngine());
    EXPECT_EQ(seen, QStringList{u"destroyed"_s}) << "a failing stop still releases";
    EXPECT_EQ(adapter().engineOrNull(), nullptr);
    EXPECT_EQ(state().engineRevision, 2);
    runTask(adapter().releaseEngine());
    EXPECT_EQ(state().engineRevision, 2) << "nothing to release";

    // The next engine takes the current decoder choice.
    state().forceSoftwareDecoder = true;
    // The decoder choice is read when an engine is created; changing the flag does not alter an
    // engine that already exists.
    adapter().ensureEngine();
    EXPECT_EQ(m_factory->createdCount(), 2);
    EXPECT_TRUE(m_factory->lastOptions()->softwareDecoding);
    EXPECT_EQ(state().engineRevision, 3);
}

// Clearing differs from a release: the file's state is reset and a stop is sent, but the engine
// and its set-up are kept for the load that follows. A refused stop must neither throw nor prevent
// the reset.
TEST_F(PlaybackEngineTest, ClearBeforeLoadResetsTheFileState) {
    FakePlayerEngine& engine = readyEngine();
    state().error = u"Stream failed"_s;
    state().position = milliseconds(5000);
    state().duration = milliseconds(9000);
    state().lastProgressSecond = 5;
    engine.failNext(u"command stop"_s, u"idle"_s);
    runTask(adapter().clearEngineBeforeLoad());
    EXPECT_EQ(state().error, std::nullopt);
    EXPECT_EQ(state().position, milliseconds(0));
    EXPECT_EQ(state().duration, milliseconds(0));
    EXPECT_EQ(state().lastProgressSecond, -1);
    EXPECT_EQ(engine.takeCalls(), QStringList{u"command stop"_s});
    EXPECT_EQ(adapter().engineOrNull(), &engine) << "the engine stays";
}

// The rendering key stands for the mode last applied in full. An equal key means nothing is sent,
// and a key that is not updated makes the next call send everything again.
TEST_F(PlaybackEngineTest, CaptionModesApplyOnceAndRetryAfterAFailure) {
    FakePlayerEngine& engine = readyEngine();
    const CaptionStyleSettings big = CaptionStyleSettings().copyWith({.fontSize = 60.0});

    // A fonts folder the engine refuses leaves the other properties to apply.
    engine.failNext(u"set fonts-dir"_s, u"property not found"_s);
    runTask(adapter().applyCaptionStyle(big, u"/fonts"_s));
    EXPECT_EQ(engine.takeCalls(),
              (QStringList{u"set sub-ass-override=force"_s, u"set fonts-dir=/fonts"_s} + captionCalls(big)));
    EXPECT_EQ(state().captionRenderingKey, PlaybackEngine::captionRenderingKey(big, false, u"/fonts"_s));

    runTask(adapter().applyCaptionRenderingMode(big));
    EXPECT_TRUE(engine.takeCalls().isEmpty()) << "the same mode is not sent twice";

    // A caption property that fails keeps the key, so the next trigger tries again.
    const CaptionStyleSettings small = CaptionStyleSettings().copyWith({.fontSize = 30.0});
    engine.failNext(u"set sub-font-size"_s, u"refused"_s);
    runTask(adapter().applyCaptionStyle(small, std::nullopt));
    EXPECT_NE(state().captionRenderingKey, PlaybackEngine::captionRenderingKey(small, false, std::nullopt));
    // Drops the log of the failed attempt, so that the comparison below sees the retry by itself.
    // The retry repeats the complete set, not just the font size that failed.
    engine.takeCalls();
    runTask(adapter().applyCaptionRenderingMode(small));
    EXPECT_EQ(engine.takeCalls(), (QStringList{u"set sub-ass-override=force"_s} + captionCalls(small)));

    // An ASS subtitle with preferAss plays in its own styling.
    engine.reportProperty(u"sid"_s, u"2"_s);
    engine.reportTracks(QVariantList{
        QVariantMap{{u"id"_s, 2}, {u"type"_s, u"sub"_s}, {u"selected"_s, true}, {u"codec"_s, u"ass"_s}}});
    runTask(adapter().applyCaptionRenderingMode(small));
    EXPECT_EQ(engine.takeCalls(), QStringList{u"set sub-ass-override=no"_s});
    EXPECT_EQ(state().captionRenderingKey, u"native:true"_s);
}

// The style has not changed between the two engines. A key kept from the first one would match,
// and the second engine would be left without its caption properties.
TEST_F(PlaybackEngineTest, ANewEngineGetsTheCaptionsAgain) {
    readyEngine();
    runTask(adapter().releaseEngine());
    adapter().ensureEngine();
    const QStringList calls = fake().calls();
    EXPECT_TRUE(calls.contains(u"set sub-ass-override=force"_s)) << "the key was cleared for the new engine";
}

} // namespace
} // namespace zelv::test

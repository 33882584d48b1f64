// The session on a cast receiver: what is sent, the receiver chosen, the local engine paused
// after a successful cast and left playing after a refused one, and the next item re-cast.

#include "library/playback/playback_cast.h"

#include "library/playback/playback_engine.h"
#include "library/playback/playback_test_env.h"
#include "library/playback/playback_transport.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Exercises the session's casting half against a scripted receiver that the library gets through
// its provider options, so the session and the test work on one shared object. A test opens an
// item on the local engine first, because a cast sends the current item, and then casts it. From
// there it sets the fake's fields, calls the stored listener as a receiver's report, and lets
// pending work settle before it looks at the session. The fake records requests, targets and seeks
// in the order they come, and the checks read those lists.
class ScriptedCast final : public CastService {
public:
    bool available() const override { return true; }
    // There is one slot: a second registration replaces the first, and the owner is kept only to
    // be compared on removal.
    void setListener(const void* owner, std::function<void()> l) override {
        listenerOwner = owner;
        listener = std::move(l);
    }
    // A call from another owner leaves the listener in place. After a matching one the function is
    // empty, which is why castMedia tests it before calling.
    void removeListener(const void* owner) override {
        if (owner == listenerOwner) listener = nullptr;
    }
    void dispose() override {}
    bool castingActive() const override { return casting; }
    // The playing field starts out true, so without the casting test an idle receiver would report
    // that it plays.
    bool receiverPlaying() const override { return casting && playing; }
    bool receiverBuffering() const override { return casting && buffering; }
    std::chrono::milliseconds receiverPosition() const override { return position; }
    std::chrono::milliseconds receiverDuration() const override { return duration; }
    double receiverRate() const override { return 1.0; }
    // stop() leaves the active field filled; the casting test is what hides the old target after a
    // cast has ended.
    std::optional<CastTarget> activeTarget() const override { return casting ? active : std::nullopt; }
    std::optional<CastTarget> preferredTarget() const override { return preferred; }
    std::optional<QString> lastError() const override { return error; }
    // Request and target are recorded before the verdict, so a refused cast shows up in the lists
    // too.
    QCoro::Task<bool> castMedia(CastRequest request, std::optional<CastTarget> target) override {
        requests.append(request);
        targets.append(target);
        if (!accept) {
            error = u"refused"_s;
            co_return false;
        }
        // The state is complete before the listener runs, so a session that reads the service from
        // inside the callback already finds the cast running.
        casting = true;
        // A given target wins over the preferred one, and the winner becomes the preferred
        // receiver for later casts that name none. With neither, the cast is still accepted and
        // both stay empty.
        active = target ? target : preferred;
        preferred = active;
        if (listener) listener();
        co_return true;
    }
    QCoro::Task<> playOrPause() override { co_return; }
    // Moves the position without calling the listener. The session hears of it only when the test
    // reports, so a reaction to a seek happens at a moment the test picks.
    QCoro::Task<> seek(std::chrono::milliseconds to) override {
        seeks.append(to);
        position = to;
        co_return;
    }
    QCoro::Task<> setPlaybackRate(double) override { co_return; }
    // Only the casting flag falls. The position, the targets and the recorded lists stay, and no
    // listener is called.
    QCoro::Task<> stop() override {
        casting = false;
        co_return;
    }

    const void* listenerOwner = nullptr;
    std::function<void()> listener;
    QList<CastRequest> requests;
    QList<std::optional<CastTarget>> targets;
    std::optional<CastTarget> active;
    std::optional<CastTarget> preferred;
    std::optional<QString> error;
    bool casting = false;
    bool accept = true;
    bool playing = true;
    bool buffering = false;
    std::chrono::milliseconds position{};
    std::chrono::milliseconds duration{};
    QList<std::chrono::milliseconds> seeks;
};

class PlaybackCastTest : public PlaybackTestEnv {
protected:
    // Calls the library environment's SetUp, not that of the direct base, because the library has
    // to be built here with options that carry the fake.
    void SetUp() override {
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        o.cast = cast;
        library = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, o);
        library->sources().markSourceListLoaded();
        // The session takes a plain pointer to the library, so the library is made first.
        playback = std::make_unique<PlaybackProvider>(library.get(), engines);
        changes = countChanges(*playback);
    }
    // Opens the item on the engine directly instead of through the session's open, which is why a
    // test of the recast calls afterOpen itself. The result can be null and is the newest engine,
    // not necessarily the one of an earlier call.
    FakePlayerEngine* playLocally(const MediaItem& item) {
        install(item);
        runTask(playback->engine().openMedia({.url = item.playUrl()}));
        runTask(playback->engine().enginePlay());
        return engines->last();
    }
    std::shared_ptr<ScriptedCast> cast = std::make_shared<ScriptedCast>();
};

TEST(PlaybackCastRequest, CarriesWhatTheReceiverNeeds) {
    MediaItem::Data d = makeItem(u"c"_s, u"http://h/live.ts"_s, MediaKind::live).data();
    d.subtitle = u"News"_s;
    d.videoCodec = u"hevc"_s;
    d.hdr = u"HDR10"_s;
    // An empty codec must not leave a blank behind: the parts \"hevc\", \"HDR10\" and \"\" give
    // \"hevc HDR10\".
    d.audioCodec = u""_s;
    const CastRequest live =
        PlaybackCast::requestFor(MediaItem(d), u"http://h/live.ts"_s, 5s, 0s, std::nullopt);
    EXPECT_TRUE(live.live);
    // The length passed in is 0 s, which stands for unknown and must become no value, not a film
    // of no length.
    EXPECT_FALSE(live.duration) << "no duration when the engine reports none";
    EXPECT_EQ(live.start, 5s);
    EXPECT_EQ(live.technicalDescription, u"hevc HDR10"_s);
    EXPECT_FALSE(live.fileHint);

    MediaItem::Data t = makeItem(u"t"_s, u"magnet:?xt=1"_s).data();
    t.origin = MediaOrigin::torrent;
    t.subtitle = u"Film.2020.mkv"_s;
    const CastRequest torrent =
        PlaybackCast::requestFor(MediaItem(t), u"http://127.0.0.1:1/s"_s, 0s, 90s, u"x"_s);
    EXPECT_EQ(torrent.fileHint, u"Film.2020.mkv"_s) << "a torrent without a file name hints by its subtitle";
    EXPECT_EQ(torrent.duration, 90s);
    EXPECT_EQ(torrent.serverFallbackUrl, u"x"_s);
    // With both names present the torrent's own file name wins over the subtitle.
    t.torrentFile = u"named.mkv"_s;
    EXPECT_EQ(PlaybackCast::requestFor(MediaItem(t), u"u"_s, 0s, 0s, {}).fileHint, u"named.mkv"_s);
}

TEST_F(PlaybackCastTest, ASuccessfulCastPausesTheEngineAndTheNextItemFollows) {
    // Set on the service only; castCurrent below names no target and has to find it there.
    cast->preferred = CastTarget{.id = u"tv"_s, .name = u"Lounge"_s};
    FakePlayerEngine* engine = playLocally(makeItem(u"e1"_s, u"http://h/e1.mp4"_s));
    ASSERT_TRUE(engine && engine->playing());
    runTask(playback->casting().castCurrent());
    ASSERT_EQ(cast->requests.size(), 1);
    EXPECT_EQ(cast->requests[0].url, u"http://h/e1.mp4"_s);
    EXPECT_EQ(cast->targets[0]->id, u"tv"_s) << "the preferred receiver without a target";
    EXPECT_TRUE(playback->casting().isCasting());
    EXPECT_FALSE(engine->playing());

    // The next episode opened while casting goes to the same receiver; the engine stays paused.
    const int before = *changes;
    // Called with no change to the fake's fields: the report alone must reach the listeners.
    cast->listener();
    settle();
    EXPECT_GT(*changes, before) << "the receiver's changes reach the session's listeners";
    // This starts the local engine again, so the last check of the test proves that the recast
    // paused it and not that it was still paused from before.
    playLocally(makeItem(u"e2"_s, u"http://h/e2.mp4"_s));
    playback->casting().afterOpen();
    settle();
    ASSERT_EQ(cast->requests.size(), 2);
    EXPECT_EQ(cast->requests[1].url, u"http://h/e2.mp4"_s);
    EXPECT_EQ(cast->targets[1]->id, u"tv"_s);
    EXPECT_FALSE(engines->last()->playing());
}

// While a cast runs the session is the receiver's: its playing state (its buffering counts as
// playing), position and length, which the screens and the progress read.
TEST_F(PlaybackCastTest, WhileCastingTheSessionReportsTheReceiver) {
    cast->preferred = CastTarget{.id = u"tv"_s, .name = u"Lounge"_s};
    FakePlayerEngine* engine = playLocally(makeItem(u"e1"_s, u"http://h/e1.mp4"_s));
    ASSERT_TRUE(engine);
    runTask(playback->casting().castCurrent());
    ASSERT_FALSE(engine->playing());
    // The first row is the special one: a receiver that buffers without playing still makes the
    // session count as playing. The last row has neither, and the session is paused.
    const struct {
        bool playing, buffering;
        std::chrono::milliseconds position, duration;
        bool sessionPlaying;
    } reports[] = {
        {false, true, 0s, 0s, true},
        {true, false, 95s, 2h, true},
        {false, false, 60s, 2h, false},
    };
    for (const auto& r : reports) {
        cast->playing = r.playing;
        cast->buffering = r.buffering;
        cast->position = r.position;
        cast->duration = r.duration;
        cast->listener();
        settle();
        EXPECT_EQ(playback->playing(), r.sessionPlaying) << r.position.count();
        EXPECT_EQ(playback->buffering(), r.buffering);
        EXPECT_EQ(playback->position(), r.position);
        // The first row has no length yet, so there is nothing to compare.
        if (r.duration.count() > 0) EXPECT_EQ(playback->duration(), r.duration);
    }
    // A receiver that knows no length yet leaves the session's as it was.
    cast->duration = 0s;
    cast->listener();
    settle();
    EXPECT_EQ(playback->duration(), 2h);
    // After the cast the engine's state is the session's again.
    cast->playing = true;
    runTask(cast->stop());
    EXPECT_FALSE(playback->playing());
}

TEST_F(PlaybackCastTest, ARefusedCastLeavesTheEnginePlaying) {
    cast->accept = false;
    FakePlayerEngine* engine = playLocally(makeItem(u"a"_s, u"http://h/a.mp4"_s));
    runTask(playback->casting().castCurrent(CastTarget{.id = u"x"_s}));
    EXPECT_EQ(cast->targets[0]->id, u"x"_s) << "the given target wins";
    EXPECT_TRUE(engine->playing());
    EXPECT_FALSE(playback->casting().isCasting());
    // Nothing is sent without an item; no recast without a running cast or a chosen receiver.
    runTask(playback->stop());
    runTask(playback->casting().castCurrent());
    EXPECT_EQ(cast->requests.size(), 1);
    playback->casting().afterOpen();
    EXPECT_EQ(cast->requests.size(), 1);
}

TEST_F(PlaybackCastTest, AServerFilmWhoseHighAddressIsItsOwnHasNoFallback) {
    // The setting is on, so a missing fallback address can only be due to the item.
    library->applyStoredCastServerTranscodeFallback(true);
    MediaItem::Data d = makeItem(u"j"_s, u"http://jf/v.mkv"_s).data();
    d.origin = MediaOrigin::jellyfin;
    playLocally(MediaItem(d));
    runTask(playback->casting().castCurrent());
    ASSERT_EQ(cast->requests.size(), 1);
    EXPECT_FALSE(cast->requests[0].serverFallbackUrl);
}

// An episode with its own intro (0:10–1:20), an open credits segment and a preview.
MediaItem segmentedEpisode() {
    MediaItem::Data d = makeItem(u"s1e1"_s, u"http://h/s1e1.mp4"_s).data();
    // The list is out of time order on purpose, and the credits have no end: from 1500 s to 1600 s
    // they overlap the preview, which the test of the skip action uses.
    d.segments = {
        MediaSegment(
            {.type = MediaSegmentType::intro, .start = 10s, .end = Duration(80s), .source = u"catalog"_s}),
        MediaSegment({.type = MediaSegmentType::preview,
                      .start = 1500s,
                      .end = Duration(1600s),
                      .source = u"catalog"_s}),
        MediaSegment({.type = MediaSegmentType::credits, .start = 1400s, .source = u"catalog"_s})};
    return MediaItem(d);
}

TEST_F(PlaybackCastTest, AnIntroIsSkippedOnceOnTheReceiverAndASeekBackStaysInIt) {
    library->applyStoredSkipSettings(SkipSegmentSettings({.autoSkipIntro = true}));
    playLocally(segmentedEpisode());
    EXPECT_FALSE(playback->casting().activeSkipSegment()) << "only while cast";
    runTask(playback->casting().castCurrent(CastTarget{.id = u"tv"_s}));
    settle();
    // Five seconds before the intro's start at 10 s: no active segment and no seek.
    cast->position = 5s;
    cast->listener();
    settle();
    EXPECT_FALSE(playback->casting().activeSkipSegment());
    EXPECT_TRUE(cast->seeks.isEmpty());

    // Inside 10 s to 80 s, so the session seeks the receiver to the intro's end. The fake then
    // stands at 80 s, but has not reported it.
    cast->position = 12s;
    cast->listener();
    settle();
    ASSERT_EQ(cast->seeks.size(), 1);
    EXPECT_EQ(cast->seeks[0], 80s);
    // The user goes back into the intro: it is not skipped a second time while they stay.
    runTask(playback->transport().seekTo(30s));
    cast->listener();
    settle();
    EXPECT_EQ(cast->seeks.size(), 2);
    EXPECT_EQ(cast->position, 30s);
    ASSERT_TRUE(playback->casting().activeSkipSegment());
    EXPECT_EQ(playback->casting().activeSkipSegment()->type(), MediaSegmentType::intro);
    // Leaving every segment clears the flag; the intro is skipped again on a new entry.
    cast->position = 100s;
    cast->listener();
    settle();
    cast->position = 20s;
    cast->listener();
    settle();
    // In order: the skip to 80 s, the user's 30 s, and the skip on the new entry.
    ASSERT_EQ(cast->seeks.size(), 3);
    EXPECT_EQ(cast->seeks.last(), 80s);
}

TEST_F(PlaybackCastTest, TheSkipActionAndTheSegmentsNeverSkippedByThemselves) {
    // Credits are set to be skipped too, so what holds them back below is their missing end, not
    // the setting.
    library->applyStoredSkipSettings(
        SkipSegmentSettings({.autoSkipIntro = true, .autoSkipRecap = true, .autoSkipCredits = true}));
    playLocally(segmentedEpisode());
    runTask(playback->casting().castCurrent(CastTarget{.id = u"tv"_s}));
    settle();
    // Open credits are not skipped by themselves; the action goes one second past their start.
    cast->position = 1450s;
    cast->listener();
    settle();
    EXPECT_TRUE(cast->seeks.isEmpty());
    ASSERT_TRUE(playback->casting().activeSkipSegment());
    // The credits start at 1400 s and have no end to jump to, so the target is 1401 s. That lies
    // behind the position of 1450 s, which the action accepts.
    runTask(playback->casting().skipActiveSegment());
    ASSERT_EQ(cast->seeks.size(), 1);
    EXPECT_EQ(cast->seeks[0], 1401s);
    // At 1550 s the open credits come before the preview by type: still nothing is skipped.
    cast->position = 1550s;
    cast->listener();
    settle();
    EXPECT_EQ(cast->seeks.size(), 1);
    EXPECT_EQ(playback->casting().activeSkipSegment()->type(), MediaSegmentType::credits);

    // A live channel has no segments.
    playLocally(makeItem(u"live"_s, u"http://h/live.ts"_s, MediaKind::live));
    runTask(playback->casting().ensureSkipSegments());
    EXPECT_FALSE(playback->casting().activeSkipSegment());
    // Without an active segment the action does nothing, and the count stays at the one seek from
    // before.
    runTask(playback->casting().skipActiveSegment());
    EXPECT_EQ(cast->seeks.size(), 1);
}

TEST(UnavailableCast, RefusesInTheUsersWords) {
    // The wording comes from a callable, so the service itself holds no fixed text for this case.
    UnavailableCastService service([] { return u"nicht verfügbar"_s; });
    EXPECT_FALSE(runTask(service.castMedia({.url = u"https://h/a.mp4"_s}, std::nullopt)));
    EXPECT_EQ(service.lastError(), u"nicht verfügbar"_s);
    // The address is judged before the availability: for a scheme other than http the user reads
    // that reason, although this service would refuse any address.
    EXPECT_FALSE(runTask(service.castMedia({.url = u"rtsp://h/a"_s}, std::nullopt)));
    EXPECT_EQ(service.lastError(), CastService::kNeedsHttpMessage);
}

} // namespace
} // namespace zelv::test

/*
 * Reports engine errors to an open playback session and checks what becomes of them: shown to the
 * user, ignored, answered by a reopen with software decoding, or answered by a pause. The fixture
 * opens a film first, so a test starts with a session and one scripted engine. From there an error
 * goes from the fake through the provider to its error handling, and the test reads the result
 * from the session state, the engine's call log and the number of engines made. Work that the
 * handling starts by itself is not awaited by the report, so a test has to settle it before
 * looking.
 */
#include "library/playback/playback_errors.h"

#include "fake_player_engine.h"
#include "ingest/playback/drm_detect.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "support/coro_test.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

MediaItem film() {
    MediaItem::Data d;
    d.id = u"film-1"_s;
    d.title = u"Film"_s;
    d.playUrl = u"http://127.0.0.1:9/film.mp4"_s;
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvM3u;
    return MediaItem(std::move(d));
}

class PlaybackErrorsTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests may rely on the
    // engine and the open film.
    void SetUp() override {
        runTask(playback.open(film(), true));
        ASSERT_TRUE(engine());
        ASSERT_EQ(playback.state().item->id(), u"film-1"_s);
    }
    void TearDown() override { playback.dispose(); }

    // Looks the engine up anew at each use. A decoder fallback replaces it, so a pointer kept from
    // before would refer to the old one.
    FakePlayerEngine* engine() const { return engines->last(); }
    // Lets the work started without waiting run to its end (it waits on nothing but the loop).
    void settle() {
        // The bound of 100 rounds turns a fallback that does not end into a failed expectation
        // instead of a hanging test.
        for (int i = 0; i < 100 && playback.state().decoderFallbackRunning; ++i)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<FakePlayerEngineFactory> engines = std::make_shared<FakePlayerEngineFactory>();
    PlaybackProvider playback{nullptr, engines};
};

} // namespace

TEST_F(PlaybackErrorsTest, ShownLoggedOrIgnored) {
    // An empty error means that the message must not reach the user. The same kind of message can
    // go either way: a complaint about a timestamp is dropped while the film plays, but a failed
    // open is shown even then. A decryption failure is replaced by the general DRM text.
    struct Case {
        QString message;
        bool playing;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {u"Cannot seek in this stream."_s, false, std::nullopt},
        {u"  "_s, false, std::nullopt},
        {u"Invalid video timestamp"_s, true, std::nullopt},
        {u"stream: Failed to open http://127.0.0.1:9/film.mp4."_s, true,
         u"stream: Failed to open http://127.0.0.1:9/film.mp4."_s},
        {u"Failed to decrypt sample"_s, false, unsupportedDrmMessage()},
        {u"unrecognized file format"_s, false, u"unrecognized file format"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Cleared per row, since an error already shown can keep a later one out, as the end of
        // this test checks.
        playback.state().error.reset();
        engine()->reportPlaying(c.playing);
        // Playing means a file plays: its position moves.
        engine()->reportPosition(std::chrono::milliseconds(c.playing ? 5000 : 0));
        engine()->reportError(c.message);
        EXPECT_EQ(playback.state().error, c.error);
    }
    // Unpaused with nothing loaded (a web page named like a film): its end-file text is shown.
    playback.state().error.reset();
    engine()->reportPlaying(true);
    engine()->reportPosition(std::chrono::milliseconds(0));
    engine()->reportError(u"unrecognized file format"_s);
    EXPECT_EQ(playback.state().error, u"unrecognized file format"_s);
    // A missing stream's end-file text does not replace the failure already shown.
    playback.state().error = u"stream: Failed to open http://127.0.0.1:9/film.mp4."_s;
    engine()->reportError(u"loading failed"_s);
    EXPECT_EQ(playback.state().error, u"stream: Failed to open http://127.0.0.1:9/film.mp4."_s);
    // None of these messages may count as a decoder failure, which would have made a second
    // engine.
    EXPECT_EQ(engines->createdCount(), 1);
}

TEST_F(PlaybackErrorsTest, HardwareDecoderFailureReopensOnceWithSoftware) {
    engine()->reportPlaying(false);
    // Set directly in the state: this is the place the fallback has to return to, and the reopened
    // film must get exactly one seek to 42 seconds.
    playback.state().position = std::chrono::milliseconds(42000);
    engine()->reportError(u"Could not open codec"_s);
    settle();
    ASSERT_EQ(engines->createdCount(), 2);
    EXPECT_TRUE(engines->lastOptions()->softwareDecoding);
    EXPECT_TRUE(playback.state().forceSoftwareDecoder);
    EXPECT_FALSE(playback.state().decoderFallbackRunning);
    EXPECT_FALSE(playback.state().opening);
    EXPECT_FALSE(playback.state().error);
    const QStringList calls = engine()->calls();
    ASSERT_FALSE(calls.isEmpty());
    ASSERT_FALSE(calls.filter(u"open "_s).isEmpty()) << calls.join(u'|').toStdString();
    EXPECT_TRUE(calls.filter(u"open "_s).first().startsWith(u"open http://127.0.0.1:9/film.mp4"_s))
        << calls.join(u'|').toStdString();
    EXPECT_TRUE(calls.filter(u"command seek 42."_s).size() == 1) << calls.join(u'|').toStdString();

    // Already on software decoding: the next codec failure is shown, nothing reopens.
    engine()->reportPlaying(false);
    // This goes to the second engine. With software decoding already in force there is nothing
    // left to fall back to, so the same text that caused a reopen before now becomes the shown
    // error.
    engine()->reportError(u"Could not open codec"_s);
    settle();
    EXPECT_EQ(engines->createdCount(), 2);
    EXPECT_EQ(playback.state().error, u"Could not open codec"_s);

    // A later item of the same session opens with software decoding too, until the setting changes.
    runTask(playback.errors().reloadForDecoderChange());
    EXPECT_FALSE(playback.state().forceSoftwareDecoder);
    EXPECT_EQ(engines->createdCount(), 3);
    EXPECT_FALSE(engines->lastOptions()->softwareDecoding);
}

TEST_F(PlaybackErrorsTest, ASupersededFallbackStopsBeforeItsOpen) {
    engine()->reportPlaying(false);
    // Parks the fallback in the release of the first engine, before it has opened anything, so
    // that the user's open can overtake it.
    engine()->holdNext(u"command stop"_s);
    engine()->reportError(u"Could not open codec"_s);
    // The user opens something else while the old engine is being released.
    MediaItem::Data d = film().data();
    d.id = u"film-2"_s;
    d.playUrl = u"http://127.0.0.1:9/other.mp4"_s;
    runTask(playback.open(MediaItem(std::move(d)), true));
    // The hold may sit on an engine that is no longer the latest, so it is released wherever an
    // engine still exists; entries of deleted engines are null.
    for (int i = 0; i < engines->createdCount(); ++i)
        if (engines->at(i)) engines->at(i)->release(u"command stop"_s);
    settle();
    EXPECT_EQ(playback.state().item->id(), u"film-2"_s);
    EXPECT_FALSE(playback.state().decoderFallbackRunning);
    // Only the user's open reached an engine made after the fallback began.
    int opensOfTheFirst = 0;
    // Counting starts at 1 because engine 0 opened this film rightfully during SetUp.
    for (int i = 1; i < engines->createdCount(); ++i)
        if (engines->at(i))
            opensOfTheFirst += engines->at(i)->calls().filter(u"open http://127.0.0.1:9/film.mp4"_s).size();
    EXPECT_EQ(opensOfTheFirst, 0);
}

// Eleven decode errors are tolerated and counted; the twelfth pauses the engine, once, and shows
// no error. The count belongs to one stretch of playing, so a pause followed by play brings it
// back to 0.
TEST_F(PlaybackErrorsTest, AudioDecodeFloodPausesThePlayingEngine) {
    engine()->reportPlaying(true);
    engine()->reportPosition(std::chrono::milliseconds(5000));
    engine()->takeCalls();
    for (int i = 0; i < 11; ++i)
        engine()->reportError(u"Error decoding audio."_s);
    EXPECT_TRUE(engine()->calls().filter(u"set pause=yes"_s).isEmpty());
    EXPECT_EQ(playback.errors().audioDecodeErrors().count(), 11);
    engine()->reportError(u"Error decoding audio."_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(engine()->calls().filter(u"set pause=yes"_s).size(), 1);
    EXPECT_FALSE(playback.state().error);

    // Playing again starts the window anew.
    engine()->reportError(u"Error decoding audio."_s);
    engine()->reportPlaying(false);
    engine()->reportPlaying(true);
    EXPECT_EQ(playback.errors().audioDecodeErrors().count(), 0);
}

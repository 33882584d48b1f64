/*
 * Checks how raw engine messages turn into a reaction. Four classifiers judge the text alone,
 * classifyPlayerError() combines the text with the playback state to choose between ignoring,
 * noting, showing and falling back to software decoding, and AudioDecodeErrorWindow counts
 * repeated audio errors over time until a pause is due. The same text can therefore end
 * differently: a codec failure starts the fallback before the first frame but is just noted once
 * playback runs. Times are passed in by the caller, so the window tests need no waiting.
 */
#include "ingest/playback/player_errors.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Texts libmpv 0.35.1 reports (module prefix as the engine adapter passes it on).
const QString kStreamOpen = u"stream: Failed to open http://127.0.0.1:8080/live/u/secret/9.ts."_s;
const QString kTcpRefused = u"ffmpeg: tcp: Connection to tcp://127.0.0.1:1 failed: Connection refused"_s;
const QString kHttp404 = u"ffmpeg: http: HTTP error 404 File not found"_s;
// Matches none of the four classifiers, so the playback state alone decides what becomes of it.
const QString kUnrecognized = u"unrecognized file format"_s;
const QString kCuda = u"ffmpeg: AVHWDeviceContext: Cannot load libcuda.so.1"_s;

} // namespace

TEST(PlayerErrors, Classifiers) {
    struct Case {
        QString message;
        bool codec, fatal, audio, benign;
    };
    const Case cases[] = {
        {kStreamOpen, false, true, false, false},
        {kTcpRefused, false, true, false, false},
        {kHttp404, false, true, false, false},
        {u"HTTP ERROR 503 Service Unavailable"_s, false, true, false, false},
        {u"http error 302 Found"_s, false, false, false, false},
        {u"Connection to tcp://10.0.0.1:80 established"_s, false, false, false, false},
        {u"Connection timed out"_s, false, true, false, false},
        {u"Network is unreachable"_s, false, true, false, false},
        {u"No route to host"_s, false, true, false, false},
        {u"Unable to open the stream"_s, false, true, false, false},
        // Contains "failed to open", yet a codec failure.
        {u"Failed to open codec h264_cuvid"_s, true, false, false, false},
        {u"Could not open codec."_s, true, false, false, false},
        // Never fatal, whatever else it says.
        {u"Could not open/initialize audio device -> no sound. Failed to open pulse"_s, false, false, false,
         false},
        {u"Error decoding audio."_s, false, false, true, false},
        {u"Failed to decode audio frame"_s, false, false, true, false},
        {u"Cannot seek in this stream."_s, false, false, false, true},
        {u"Stream not seekable; use --force-seekable"_s, false, false, false, true},
        {kUnrecognized, false, false, false, false},
        {kCuda, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Adds the message to a failure of any of the four checks, which by themselves would not
        // tell the row.
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(isCodecOpenFailure(c.message), c.codec);
        EXPECT_EQ(isFatalStreamOpenFailure(c.message), c.fatal);
        EXPECT_EQ(isAudioDecodeError(c.message), c.audio);
        EXPECT_EQ(isBenignPlayerMessage(c.message), c.benign);
    }
}

TEST(PlayerErrors, OutcomesByState) {
    using A = PlayerErrorAction;
    struct Case {
        QString message;
        bool awaiting, playing, software;
        A action;
    };
    const QString codec = u"Could not open codec"_s;
    const QString audio = u"Error decoding audio."_s;
    // A failed stream open is shown in both states, and a seek complaint is noted even before the
    // first frame. For audio errors playing outweighs awaiting: with both flags set the result is
    // a note, with neither it is shown.
    const Case cases[] = {
        {u"   "_s, true, false, false, A::ignore},
        {u"Cannot seek in this stream."_s, true, false, false, A::note},
        {kStreamOpen, false, true, false, A::surface},
        {kStreamOpen, true, false, false, A::surface},
        {codec, true, false, false, A::fallBackToSoftware},
        // Software decoding already in use (the setting or an earlier fallback): shown.
        {codec, true, false, true, A::surface},
        {codec, false, true, false, A::note},
        {audio, false, false, false, A::surface},
        {audio, true, true, false, A::note},
        // The end-file text of a body that is not media, while the first frame is awaited.
        {kUnrecognized, true, false, false, A::surface},
        {kUnrecognized, false, false, false, A::surface},
        {kUnrecognized, false, true, false, A::note},
        // Why the engine's module filter is exact: this would be shown while opening.
        {kCuda, true, false, false, A::surface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + (c.awaiting ? " awaiting" : "") +
                     (c.playing ? " playing" : ""));
        // Built anew for each row, so no flag leaks from one to the next; fallbackRunning keeps
        // its default here.
        PlayerErrorContext context;
        context.awaitingInitialPlayback = c.awaiting;
        context.playing = c.playing;
        context.softwareDecoding = c.software;
        EXPECT_EQ(classifyPlayerError(c.message, context), c.action);
    }
    PlayerErrorContext running;
    running.fallbackRunning = true;
    // With a fallback already under way, another codec failure is shown instead of starting a
    // second one.
    EXPECT_EQ(classifyPlayerError(codec, running), A::surface);
}

TEST(PlayerErrors, AudioDecodeFloodPausesAtTwelveWithinTheWindow) {
    AudioDecodeErrorWindow window;
    const QString audio = u"Error decoding audio."_s;
    // Microseconds, so the first error comes at second 1.
    int64_t now = 1'000'000;
    int logged = 0;
    // Stops one short of the limit of twelve. The counter n goes on rising between warnings, so
    // the text names the true count and not the number of lines logged.
    for (int i = 1; i <= 11; ++i) {
        const auto out = window.note(audio, now, true);
        EXPECT_FALSE(out.pause) << i;
        if (out.warning) {
            ++logged;
            EXPECT_EQ(*out.warning, u"audio decode error n=%1"_s.arg(i));
        }
        now += 1'000'000; // one a second: logged at most every 5 s
    }
    // These errors come at seconds 1, 6 and 11, so a gap of exactly 5 s is already enough for the
    // next warning.
    EXPECT_EQ(logged, 3); // n=1, n=6, n=11
    EXPECT_TRUE(window.note(audio, now, true).pause);
    // Asking for the pause clears the count, so the same flood does not ask again with its very
    // next error.
    EXPECT_EQ(window.count(), 0);

    // Not playing: counted on, never paused.
    AudioDecodeErrorWindow idle;
    // Twenty errors within 19 ms go well past twelve, yet without playback there is nothing to
    // pause.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(idle.note(audio, i * 1000, false).pause);
    EXPECT_EQ(idle.count(), 20);

    // More than 120 s after the window began, the count starts again.
    AudioDecodeErrorWindow slow;
    for (int i = 0; i < 11; ++i)
        slow.note(audio, i * 1000, true);
    // This would be the twelfth error and would pause if the old count still held. The window
    // began at 0, so the gap is 1001 microseconds over its length; the late error opens a new
    // window and is the first in it.
    const auto late = slow.note(audio, AudioDecodeErrorWindow::kWindowMicros + 1001, true);
    EXPECT_FALSE(late.pause);
    EXPECT_EQ(slow.count(), 1);
    slow.reset();
    EXPECT_EQ(slow.count(), 0);

    // Another kind of message gets a debug line but no warning, even during playback.
    const auto other = window.note(u"Invalid video timestamp"_s, now, true);
    EXPECT_EQ(other.debugLine, u"Player message while playing: Invalid video timestamp"_s);
    EXPECT_FALSE(other.warning);
}

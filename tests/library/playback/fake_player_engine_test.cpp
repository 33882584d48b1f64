// The scripted engine the playback tests stand on: held calls wait for their release (and fail
// when the engine goes first), scripted failures strike the matching call only.

#include "library/playback/fake_player_engine.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Started without being awaited: a QCoro task runs at once up to its first real wait. The outcome
// stays untouched while the call is held, so the string behind the pointer must outlive the call.
QCoro::Task<> setAndMark(PlayerEngine* engine, QString name, QString value, QString* outcome) {
    try {
        co_await engine->setProperty(name, value);
        *outcome = u"done"_s;
    } catch (const PlayerEngineError& e) {
        *outcome = QString::fromStdString(e.what());
    }
}

TEST(FakePlayerEngineTest, HeldCallWaitsForItsRelease) {
    FakePlayerEngine engine;
    engine.holdNext(u"set pause"_s);
    QString first, second;
    setAndMark(&engine, u"pause"_s, u"no"_s, &first);
    setAndMark(&engine, u"pause"_s, u"yes"_s, &second);
    EXPECT_EQ(first, QString());
    EXPECT_EQ(second, u"done"_s) << "only the next matching call is held";
    EXPECT_EQ(engine.heldCount(), 1);
    // release() runs the held coroutine to its end before it returns, so the outcome can be
    // checked without an event loop.
    EXPECT_TRUE(engine.release(u"set pause"_s));
    EXPECT_EQ(first, u"done"_s);
    EXPECT_EQ(engine.calls(), (QStringList{u"set pause=no"_s, u"set pause=yes"_s}));
}

TEST(FakePlayerEngineTest, HeldCallFailsWhenTheEngineGoes) {
    auto engine = std::make_unique<FakePlayerEngine>();
    engine->holdNext(u"set volume"_s);
    QString outcome;
    setAndMark(engine.get(), u"volume"_s, u"50"_s, &outcome);
    // The destructor resumes the held call, which throws into setAndMark(); the text is stored
    // before reset() returns.
    engine.reset();
    EXPECT_EQ(outcome, u"engine destroyed"_s);
}

TEST(FakePlayerEngineTest, ScriptedFailuresAndAutoReports) {
    FakePlayerEngine engine;
    engine.failNext(u"set speed"_s, u"property unavailable"_s);
    QString outcome;
    setAndMark(&engine, u"speed"_s, u"2"_s, &outcome);
    EXPECT_EQ(outcome, u"property unavailable"_s);
    // The first attempt used up the scripted failure, so the same write now passes and its text
    // "2" becomes the rate 2.0.
    setAndMark(&engine, u"speed"_s, u"2"_s, &outcome);
    EXPECT_EQ(outcome, u"done"_s);
    EXPECT_DOUBLE_EQ(engine.rate(), 2.0);

    bool reported = false;
    QObject::connect(&engine, &PlayerEngine::playingChanged, [&](bool playing) { reported = playing; });
    setAndMark(&engine, u"pause"_s, u"no"_s, &outcome);
    EXPECT_TRUE(reported);
    EXPECT_TRUE(engine.playing());

    // The fake never connects to the address. It takes the start as its position, and the recorded
    // line shows 1500 ms as 1.500.
    runTask(engine.open({.url = u"http://127.0.0.1/a.ts"_s, .start = std::chrono::milliseconds(1500)}));
    EXPECT_EQ(engine.position(), std::chrono::milliseconds(1500));
    EXPECT_EQ(engine.calls().last(), u"open http://127.0.0.1/a.ts start=1.500"_s);
}

} // namespace
} // namespace zelv::test

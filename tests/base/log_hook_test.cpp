/*
 * Checks the replaceable log handler and the capture that tests use to read logged lines back.
 * setLogHandler returns the handler it displaces, so a caller can put it back. A LogCapture
 * receives lines for as long as it lives, and when captures nest the innermost one takes them.
 */
#include "base/log_hook.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zelv;
using zelv::test::CapturedLine;
using zelv::test::LogCapture;

TEST(LogHook, SettingAHandlerAnswersTheOneItReplaced) {
    int first = 0;
    // The lambda counts into a local by reference, so the handler saved in before must be
    // installed again before the test returns.
    const LogHandler before = setLogHandler([&](LogLevel, QStringView, const QString&) { ++first; });
    const LogHandler replaced = setLogHandler({});
    ASSERT_TRUE(replaced);
    // Calls the returned handler directly. The installed one is empty by now, so a count of 1
    // shows that replaced is the counting lambda.
    replaced(LogLevel::Info, u"t", QStringLiteral("m"));
    EXPECT_EQ(first, 1);
    setLogHandler(before);
}

TEST(LogCapture, NestedCapturesPutTheOuterOneBackAlsoWhenAnExceptionPasses) {
    LogCapture outer;
    try {
        LogCapture inner;
        logW(u"inner", QStringLiteral("one"));
        EXPECT_EQ(inner.messages(LogLevel::Warning), QStringList{QStringLiteral("one")});
        throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error&) {
    }
    // Unwinding has destroyed inner by now, so this line lands in outer. That outer then holds one
    // line shows that "one" never reached it.
    logE(u"outer", QStringLiteral("two"));
    ASSERT_EQ(outer.lines.size(), 1u);
    EXPECT_EQ(outer.lines[0].level, LogLevel::Error);
    EXPECT_EQ(outer.lines[0].tag, QStringLiteral("outer"));
    EXPECT_EQ(outer.lines[0].message, QStringLiteral("two"));
}

TEST(LogCapture, SelectsByTagLevelAndMessage) {
    LogCapture log;
    logI(u"a", QStringLiteral("x"));
    logW(u"b", QStringLiteral("y"));
    logW(u"a", QStringLiteral("z"));
    // Selecting by tag cuts across levels: "x" is an info line and "z" a warning. Both come in the
    // order they were logged.
    EXPECT_EQ(log.messages(u"a"), (QStringList{QStringLiteral("x"), QStringLiteral("z")}));
    EXPECT_EQ(log.messages(LogLevel::Warning), (QStringList{QStringLiteral("y"), QStringLiteral("z")}));
    ASSERT_EQ(log.tagged(u"b").size(), 1u);
    ASSERT_EQ(log.atLevel(LogLevel::Info).size(), 1u);
    ASSERT_NE(log.find(u"y"), nullptr);
    EXPECT_EQ(log.find(u"y")->tag, QStringLiteral("b"));
    EXPECT_EQ(log.find(u"w"), nullptr);
    log.clear();
    EXPECT_TRUE(log.lines.empty());
}

TEST(LogCapture, WhatTheObserverThrowsReachesTheCodeThatLogged) {
    LogCapture log([](const CapturedLine& line) {
        if (line.message == u"bad") throw std::runtime_error("observer");
    });
    EXPECT_THROW(logW(u"t", QStringLiteral("bad")), std::runtime_error);
    logW(u"t", QStringLiteral("good"));
    // "bad" is listed although the observer threw on it, so a line is stored before the observer
    // sees it, and the capture goes on recording afterwards.
    EXPECT_EQ(log.messages(u"t"), (QStringList{QStringLiteral("bad"), QStringLiteral("good")}));
}

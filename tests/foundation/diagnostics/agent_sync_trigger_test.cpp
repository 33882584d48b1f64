#include "foundation/diagnostics/agent_sync_trigger.h"

#include "foundation/async/promise.h"
#include "support/coro_test.h"
#include "watchdog_test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace zelv {
namespace {

IptvSource source(const char* id, IptvSourceType type, bool enabled) {
    return IptvSource(IptvSource::Fields{
        .id = QString::fromUtf8(id), .name = QStringLiteral("n"), .type = type, .enabled = enabled});
}

struct SyncCall {
    QString id;
    AgentSyncOptions options;
};

class AgentSyncTriggerTest : public test::WatchdogEnv {
protected:
    void SetUp() override {
        WatchdogEnv::SetUp();
        ASSERT_TRUE(dir.isValid());
    }

    std::unique_ptr<AgentSyncTrigger> makeTrigger() {
        return std::make_unique<AgentSyncTrigger>(
            [this] { return sources; },
            [this](QString id, AgentSyncOptions options) -> QCoro::Task<> {
                calls.push_back({id, options});
                return runSync(gate, failSync);
            },
            [this]() -> QCoro::Task<QString> { return folderOf(dir.path()); }, timers);
    }
    static QCoro::Task<> runSync(std::shared_ptr<Promise<>> gate, bool fail) {
        if (gate) co_await gate->future();
        if (fail) throw std::runtime_error("server said no");
    }
    static QCoro::Task<QString> folderOf(QString path) { co_return path; }

    QString triggerFile() const { return AgentSyncTrigger::triggerPath(dir.path()); }
    void writeTrigger(const QByteArray& content) {
        QDir(dir.path()).mkpath(QStringLiteral(".agent"));
        QFile f(triggerFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QStringList agentLines() const {
        QStringList out;
        for (const auto& l : log.tagged(QStringLiteral("agent")))
            out << l.message;
        return out;
    }

    QTemporaryDir dir;
    QList<IptvSource> sources;
    std::vector<SyncCall> calls;
    std::shared_ptr<Promise<>> gate;
    bool failSync = false;
};

TEST_F(AgentSyncTriggerTest, NamedSourceIsSyncedAndTheFileDeleted) {
    auto trigger = makeTrigger();
    writeTrigger(" src-7 \n");
    test::runTask(trigger->poll());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, QStringLiteral("src-7"));
    EXPECT_TRUE(calls[0].options.refreshVod);
    EXPECT_FALSE(calls[0].options.blockUi);
    EXPECT_EQ(calls[0].options.reason, QStringLiteral("manual"));
    EXPECT_FALSE(QFile::exists(triggerFile()));
    EXPECT_EQ(agentLines(), (QStringList{QStringLiteral("sync trigger firing source=src-7"),
                                         QStringLiteral("sync trigger finished source=src-7")}));
}

TEST_F(AgentSyncTriggerTest, EmptyFileTakesTheFirstEnabledXtreamSource) {
    sources = {source("m", IptvSourceType::m3u, true), source("x1", IptvSourceType::xtream, false),
               source("x2", IptvSourceType::xtream, true), source("x3", IptvSourceType::xtream, true)};
    auto trigger = makeTrigger();
    writeTrigger("  ");
    test::runTask(trigger->poll());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, QStringLiteral("x2"));
}

TEST_F(AgentSyncTriggerTest, EmptyFileWithoutXtreamSourceWarnsAndDeletes) {
    sources = {source("m", IptvSourceType::m3u, true), source("x1", IptvSourceType::xtream, false)};
    auto trigger = makeTrigger();
    writeTrigger("");
    test::runTask(trigger->poll());
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(QFile::exists(triggerFile()));
    const auto warns = log.tagged(QStringLiteral("agent"));
    ASSERT_EQ(warns.size(), 1u);
    EXPECT_EQ(warns[0].level, LogLevel::Warning);
    EXPECT_EQ(warns[0].message, QStringLiteral("sync trigger: no xtream source"));
    EXPECT_FALSE(trigger->isBusy());
}

TEST_F(AgentSyncTriggerTest, MissingFileDoesNothingAndAFailedSyncIsLogged) {
    auto trigger = makeTrigger();
    test::runTask(trigger->poll());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.lines.empty());

    failSync = true;
    writeTrigger("s");
    test::runTask(trigger->poll());
    const auto errors = log.tagged(QStringLiteral("agent"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].level, LogLevel::Error);
    EXPECT_EQ(errors[1].message, QStringLiteral("sync trigger failed: server said no"));
    EXPECT_FALSE(trigger->isBusy());
}

TEST_F(AgentSyncTriggerTest, PollsEveryTwoSecondsAndSkipsWhileBusy) {
    auto trigger = makeTrigger();
    gate = std::make_shared<Promise<>>();
    trigger->start();
    EXPECT_EQ(timers.nextDueInMillis(), 2000);
    EXPECT_EQ(agentLines().value(0),
              QStringLiteral("sync trigger watching Documents/ZELV/.agent/sync_xtream"));

    writeTrigger("a");
    timers.advance(std::chrono::milliseconds(2000));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(trigger->isBusy());
    writeTrigger("b");
    timers.advance(std::chrono::milliseconds(2000)); // busy: the new file waits
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(QFile::exists(triggerFile()));

    gate->complete();
    EXPECT_FALSE(trigger->isBusy());
    gate.reset();
    timers.advance(std::chrono::milliseconds(2000));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].id, QStringLiteral("b"));

    trigger->stop();
    EXPECT_EQ(timers.pendingTimers(), 0);
}

} // namespace
} // namespace zelv

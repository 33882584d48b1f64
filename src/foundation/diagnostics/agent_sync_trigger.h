#pragma once

// Lets an outside tool start an Xtream Codes sync: every 2 seconds it looks for the file
// ".agent/sync_xtream" in the app data folder; its trimmed content names the source to sync
// (empty: the first enabled Xtream Codes source). The file is deleted once read.

#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "models/iptv_source.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace zelv {

struct AgentSyncOptions {
    bool refreshVod = true;
    bool blockUi = false;
    QString reason{};
};

class AgentSyncTrigger {
public:
    using SourcesFn = std::function<QList<IptvSource>()>;
    using SyncFn = std::function<QCoro::Task<>(QString sourceId, AgentSyncOptions options)>;
    // The app data folder (AppDocuments.directory); may fail.
    using FolderFn = std::function<QCoro::Task<QString>()>;

    static constexpr int kPollPeriodMs = 2000;

    AgentSyncTrigger(SourcesFn sources, SyncFn sync, FolderFn appDataFolder,
                     TimerSource& timers = TimerSource::system());
    ~AgentSyncTrigger();
    AgentSyncTrigger(const AgentSyncTrigger&) = delete;
    AgentSyncTrigger& operator=(const AgentSyncTrigger&) = delete;

    void start();
    void stop();
    bool isBusy() const;

    // One poll, as the timer runs it.
    QCoro::Task<> poll();

    static QString triggerPath(const QString& appDataFolder);

private:
    struct Inner;
    static QCoro::Task<> pollImpl(std::shared_ptr<Inner> inner, LivenessToken alive);

    std::shared_ptr<Inner> m_inner;
    TimerSource& m_timers;
    std::unique_ptr<LoopTimer> m_ticker;
    TaskScope m_scope;
};

} // namespace zelv

#pragma once

// The application's handle of one sync job: it builds the job, queues it on the scheduler and,
// in its turn, starts the sync worker (this same program with "--zelv-sync") and talks to it
// over pipes, or runs the engine in process when ZELV_SYNC_INPROCESS is "1". The worker is
// killed after more than 180 s without a line (checked every 30 s) or 7,200 s in all.

#include "ingest/sync_worker/sync_engine.h"
#include "ingest/sync_worker/sync_job.h"
#include "ingest/sync_worker/sync_scheduler.h"

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QProcess;

namespace zelv {

struct SyncClientOptions {
    QString program{};                                // this program when empty
    TimerSource* timers = nullptr;                    // the system's when null
    std::optional<QProcessEnvironment> environment{}; // this process's when none
    SyncScheduler* scheduler = nullptr;               // SyncScheduler::instance() when null
    SyncEngineOptions engine{};                       // for jobs run in process
};

class SyncClient {
public:
    static constexpr std::chrono::seconds kCheckInterval{30};
    static constexpr std::chrono::seconds kSilenceLimit{180};
    static constexpr std::chrono::seconds kTotalLimit{7200};

    explicit SyncClient(SyncClientOptions options = {});
    ~SyncClient(); // kills a worker still running
    SyncClient(const SyncClient&) = delete;
    SyncClient& operator=(const SyncClient&) = delete;

    // The callback receives the worker's progress events, in order (in process: every event
    // the engine reports, the done event included).
    QCoro::Task<SyncJobResult>
    runXtreamLive(IptvSource source, QString profileId, OrderedMap<QString> epgDisplayNames,
                  QList<IptvCategory> liveCategories, OrderedMap<QString> preferredLiveQualities,
                  SyncEventSink onEvent, std::optional<ProxySettings> proxy = std::nullopt);
    QCoro::Task<SyncJobResult> runXtreamVod(IptvSource source, QString profileId, SyncEventSink onEvent,
                                            std::optional<ProxySettings> proxy = std::nullopt);
    QCoro::Task<SyncJobResult> runXmltvEpg(QStringList epgUrls, QStringList warmEpgUrls, QString profileId,
                                           SyncReason reason, QString trigger, SyncEventSink onEvent,
                                           std::optional<ProxySettings> proxy = std::nullopt);
    QCoro::Task<SyncJobResult> run(SyncJob job, SyncEventSink onEvent);

    // Kills the running worker, if any (SIGKILL); nothing for an in-process job that runs. A job
    // still queued then fails with WorkCancelledError when its turn comes, without starting.
    void cancel();

    // The synthetic source of a guide job: "xmltv-merged", guide URL the first of the URLs.
    static IptvSource guideSource(const QStringList& epgUrls);
    // "<op>:<source id>".
    static QString labelOf(const SyncJob& job);

    struct Worker; // the running worker and what its lines told

private:
    QCoro::Task<SyncJobResult> runInTurn(SyncJob job, SyncEventSink onEvent);
    QCoro::Task<SyncJobResult> runOutOfProcess(SyncJob job, SyncEventSink onEvent);

    SyncClientOptions m_options;
    TimerSource* m_timers;
    std::shared_ptr<Worker> m_worker;
    bool m_cancelled = false;
};

} // namespace zelv

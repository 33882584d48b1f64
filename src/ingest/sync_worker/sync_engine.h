#pragma once

// Runs one sync job to the end in the current process (normally the sync worker, in the
// application when the in-process switch is set): an Xtream live or on-demand catalogue, or a
// set of guide feeds, into the profile's databases. It opens and closes its own database
// handles and its own HTTP client of the iptv scope, built from the job's proxy settings, and
// reports through SyncEvent values. One engine per job; nothing is kept between jobs.

#include "foundation/async/timer_source.h"
#include "foundation/network/http_client.h"
#include "ingest/sync_worker/sync_catalog_source.h"
#include "ingest/sync_worker/sync_job.h"
#include "models/proxy_settings.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace zelv {

using SyncEventSink = std::function<void(const SyncEvent&)>;

struct SyncEngineOptions {
    TimerSource* timers = nullptr; // the system's when null; its clock drives the throttle too
    // The client of a scope; createScopeHttpClient when empty.
    std::function<QCoro::Task<HttpClientPtr>(ProxySettings, ProxyTrafficScope)> createHttpClient{};
    // The Xtream loads; defaultCatalogSource when empty.
    SyncCatalogSourceFactory createCatalogSource{};
    // The profile's folder; AppDocuments::profileDirectory when empty.
    std::function<QCoro::Task<QString>(QString profileId)> profileFolder{};
};

class SyncEngine {
public:
    static constexpr std::chrono::milliseconds kHeartbeat{20000};
    static constexpr int64_t kReportThrottleMs = 750;

    explicit SyncEngine(SyncEngineOptions options = {});

    // Exactly one done event, as the last, on success; none on failure (thrown).
    QCoro::Task<SyncJobResult> run(SyncJob job, SyncEventSink onEvent);

    // The process-wide factory of the Xtream loads, used when the options give none: the real
    // Xtream client unless start-up code sets another.
    static SyncCatalogSourceFactory defaultCatalogSource;

private:
    QCoro::Task<SyncJobResult> runXtreamLive(SyncJob job, SyncEventSink onEvent);
    QCoro::Task<SyncJobResult> runXtreamVod(SyncJob job, SyncEventSink onEvent);
    QCoro::Task<SyncJobResult> runXmltvEpg(SyncJob job, SyncEventSink onEvent);
    QCoro::Task<HttpClientPtr> iptvClient(const SyncJob& job);
    QCoro::Task<QString> folderOf(QString profileId);
    std::unique_ptr<SyncCatalogSource> catalogSource(HttpClientPtr http);

    SyncEngineOptions m_options;
    TimerSource* m_timers;
};

} // namespace zelv

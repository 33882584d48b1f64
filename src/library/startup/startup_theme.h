#pragma once

// The start-up and background work of the library: the bootstrap's critical path and deferred
// phases, the reload after a profile sync, the idle source sync with its coalescing after a
// resume, and the paging of the remaining titles of catalogues and media servers (deep sync).

#include "foundation/async/liveness.h"
#include "foundation/async/promise.h"
#include "foundation/async/shared_task.h"
#include "library/startup/library_startup.h"
#include "models/iptv_source.h"
#include "models/iptv_source_type.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace zelv {

class LibraryProvider;
struct LibraryContext;
class LoopTimer;

class StartupTheme final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    StartupTheme(LibraryContext& ctx, LibraryProvider& lib);
    ~StartupTheme() override;

    // ---- start-up and reload after a profile sync ----
    // True from construction until the start-up's critical path has ended.
    bool loading() const { return m_loading; }
    // The start-up failure (a damaged section, an unreadable source list); the sync theme's
    // error() answers it while no source sync has failed since.
    const std::optional<QString>& startupError() const { return m_error; }
    void clearStartupError() { m_error.reset(); }
    // Reads the profile: the critical path, then (48 ms later) the deferred phases; the work
    // that would compete with the first screen waits for the home reveal. Never throws.
    QCoro::Task<> bootstrap();
    // Completes when the deferred stage has ended (at once when disposed).
    QCoro::Task<> bootstrapDeferredFinished();
    bool bootstrapDeferredDone() const { return m_bootstrapDeferredDone.isCompleted(); }
    // Ends the waits for the deferred stage (dispose).
    void releaseBootstrapWaiters();
    // Each critical read's label and milliseconds, in the order they completed.
    const QList<std::pair<QString, int64_t>>& startupTimings() const { return m_startupTimings; }
    // Removes the "demo-" items from local media, history and my list (saving what changed);
    // answers the cleaned local media.
    QCoro::Task<QList<MediaItem>> purgeDemoSamples(QList<MediaItem> localMedia);
    // Reads the changed profile-sync sections again (none: all) under the quiet gate.
    QCoro::Task<> reloadAfterSync(QStringList sections);
    // The reads of the sections named (none: all), all at once; an unreadable one keeps its value.
    QCoro::Task<> reloadSyncableSections(QStringList sections);
    // After a profile sync: re-syncs, one at a time, the enabled sources whose shelves look empty.
    QCoro::Task<> rebuildCatalogFromSources();
    static const QStringList kSyncableSections;
    const LibrarySectionState& sectionState() const { return m_sectionState; }
    LibrarySectionState& sectionState() { return m_sectionState; }
    bool sourcesLoaded() const { return m_sourcesLoaded; }
    bool downloadsRestored() const { return m_downloadsRestored; }
    // The start-up's read of the section (its label) failed: its value is a default, not the
    // stored one.
    bool sectionReadFailed(const QString& label) const { return m_failedSectionReads.contains(label); }

    // ---- idle source sync and coalescing after resume ----
    static constexpr std::chrono::milliseconds kIdleSourceSyncDelay{25000};
    static constexpr std::chrono::milliseconds kIdleSourceSyncGap{3000};
    static constexpr std::chrono::milliseconds kIdleSourceSyncWaveGap{8000};
    static constexpr std::chrono::milliseconds kIdleSourceSyncDeferDelay{4000};
    static constexpr std::chrono::milliseconds kIdleCoalesceQuiet{18000};
    static constexpr int kIdleSourceSyncWave = 2;
    // Queues the idle source sync once; completes when its job has run or was dropped.
    QCoro::Task<> scheduleIdleSourceSync(QString reason);
    // Enabled sources worth a background sync: empty shelves first, then the stalest.
    QList<IptvSource> idleSourceSyncCandidates() const;
    // Catalogue items per source id (items without one are not counted).
    QHash<QString, int64_t> catalogItemCountsBySource() const;
    bool shelfLooksEmpty(const IptvSource& source, const QHash<QString, int64_t>& itemCounts) const;
    // Drops the queued opportunistic jobs and plans the needed idle work after 18 s of quiet.
    void coalesceIdleJobsAfterResume(const QString& reason);
    bool idleCoalescePending() const;
    void stopIdleCoalesce();

    // ---- paging of the remaining titles of custom catalogues and media servers ----
    static constexpr int kDeepSyncPage = 200;
    static constexpr int kDeepSyncBatch = 600;
    static constexpr int64_t kDeepSyncLibraryCap = 12000;
    static constexpr int64_t kDeepSyncTotalCap = 30000;
    static constexpr std::chrono::milliseconds kDeepSyncDelay{3000};
    static constexpr std::chrono::milliseconds kDeepSyncPendingDelay{6000};
    static constexpr std::chrono::milliseconds kDeepSyncPagePause{150};
    static constexpr std::chrono::milliseconds kDeepSyncRetry{12000};
    static bool supportsDeepSync(IptvSourceType type);
    void deepSyncSource(const QString& sourceId);
    // One source's paging, awaited; a failure propagates after the clean-up.
    QCoro::Task<> runDeepSyncSource(QString sourceId, std::chrono::milliseconds delay = kDeepSyncDelay);
    bool hasPendingDeepSync() const;
    // Queues one pass over the sources still to page ("deep-sync-pending").
    QCoro::Task<> deepSyncPendingSources();
    // The same, started without waiting; a failure is logged.
    void startDeepSyncPendingSources();
    // Every enabled source that has never synced gets its first sync now, as an add would,
    // before the idle schedule (which waits for quiet).
    void resumeFirstSyncs();
    void softDeferDeepSync();
    // Stops the armed retry (a resume drops the opportunistic work and plans it again).
    void cancelDeepSyncDeferTimer();
    bool deepSyncRetryArmed() const;
    // Each answers true when it paged to the end, false when its source went away meanwhile.
    QCoro::Task<bool> deepSyncMediaServer(IptvSource source);
    // The pages, each batch's write left running while the next pages come in (one write at a
    // time, in page order); the caller awaits the write still running.
    QCoro::Task<bool> deepSyncMediaServerPages(IptvSource source, std::optional<QCoro::Task<>>& writing);
    QCoro::Task<bool> deepSyncCustomCatalog(IptvSource source);
    QCoro::Task<> appendDeepSynced(QList<MediaItem> batch);

Q_SIGNALS:
    void loadingChanged();

private:
    QCoro::Task<> idleSourceSyncJob(QString root, LivenessToken alive);
    QCoro::Task<> scheduleIdleSourceSyncAfter(std::chrono::milliseconds delay, QString reason,
                                              LivenessToken alive);
    void deferIdleSourceSync(const QString& root);
    void onIdleCoalesceQuiet();
    QCoro::Task<> runIdleSourceSync(QString sourceId);

    // Awaits one started read; records its time since `started`. A failure is noted, not thrown.
    QCoro::Task<> timedLoad(QString label, QCoro::Task<> load, std::chrono::steady_clock::time_point started);
    QCoro::Task<> guardedLoad(QString label, QCoro::Task<> load);
    // The stored source list through loadSourcesFromStore; fails when it was not read.
    QCoro::Task<> loadSourcesChecked();
    // The steps of the bootstrap's critical path, in order.
    QCoro::Task<> readCriticalSections(std::shared_ptr<QList<MediaItem>> storedDownloads,
                                       std::chrono::steady_clock::time_point started);
    void logCriticalReads(const QList<MediaItem>& storedDownloads,
                          std::chrono::steady_clock::time_point started);
    // True when the stored list was read and names sources.
    bool takeStoredSourceList();
    void restoreStoredDownloads(const QList<MediaItem>& storedDownloads);
    void endCriticalPath(bool hadSources, std::chrono::steady_clock::time_point started, LivenessToken alive);
    QCoro::Task<> bootstrapDeferred(bool hadSources);
    QCoro::Task<> runDeferredPhases(bool hadSources, std::chrono::steady_clock::time_point started);
    // Its steps, in order; each ends early when the library goes away.
    QCoro::Task<> saveMergedSections();
    QCoro::Task<> loadDeferredPreferences();
    QCoro::Task<> enableLiveDbEarly();
    QCoro::Task<> loadDeferredCredentials();
    QCoro::Task<> loadDeferredCaches();
    QCoro::Task<> loadDeferredSettings();
    QCoro::Task<> restoreStoredPendingWork();
    QCoro::Task<> enableStoredDatabases();
    QCoro::Task<> loadDeferredCatalog(std::chrono::steady_clock::time_point started);
    QCoro::Task<> restorePinnedChannels();
    QCoro::Task<> finishDeferredStart(bool hadSources, std::chrono::steady_clock::time_point started);
    QCoro::Task<> runPostRevealBootstrapWork(QString reason);
    void armPostRevealBootstrapWork();
    void startSourcesAgentSyncTrigger();
    void noteStartupFailure(const QString& label, const QString& text);
    void setLoading(bool loading);

    QCoro::Task<> deepSyncPendingPass();
    bool deepSyncStillWanted(const QString& sourceId) const;
    QCoro::Task<QSet<QString>> storedTitleIds(QString sourceId);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_bootstrapStarted = false;
    bool m_sourcesLoaded = false;
    bool m_downloadsRestored = false;
    LibrarySectionState m_sectionState;
    QList<std::pair<QString, int64_t>> m_startupTimings;
    Promise<> m_bootstrapDeferredDone;
    QSet<QString> m_failedSectionReads; // labels whose last read failed
    std::unique_ptr<LoopTimer> m_idleCoalesceTimer;
    QString m_idleCoalesceReason;
    std::unique_ptr<LoopTimer> m_deepSyncDeferTimer;
    // Per source, the deep sync's last batch write, still running while the next pages come.
    QHash<QString, SharedTask<>> m_deepSyncWrites;
};

} // namespace zelv

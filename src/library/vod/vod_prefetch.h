#pragma once

// The on-demand fetch of Xtream servers and Stalker portals into the catalogue database: the
// Xtream catalogue through the sync worker's job, the portal's as an ingest plan in process. One
// fetch per source, after a second's pause and after the user's browsing had its turn, quiet
// while it writes. Started by a sync that asks for an on-demand refresh, and by the idle warm,
// which hydrates and then fetches every source whose catalogue is missing or a day old. Also
// answers the screens' loading questions and moves the busy stamp they rebuild on.

#include "models/iptv_source.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>

namespace zelv {

class LibraryProvider;
struct LibraryContext;
struct SyncEvent;

class VodPrefetch final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int vodBusyRevision READ vodBusyRevision NOTIFY vodBusyChanged)

public:
    static constexpr std::chrono::milliseconds kPrefetchPause{1000};
    static constexpr std::chrono::milliseconds kEnsureDelay{8000};
    static constexpr std::chrono::milliseconds kIdleWarmDelay{45000};
    static constexpr std::chrono::milliseconds kSoftDeferDelay{2000};
    static constexpr std::chrono::hours kStaleAfter{24};
    static inline const QString kIdleWarmTag = QStringLiteral("idle-vod-warm");

    VodPrefetch(LibraryContext& ctx, LibraryProvider& lib);

    // Nothing unless the source is an enabled Xtream source with on-demand on (a Stalker
    // source) and no fetch of it runs. Failures stay on the source ("VOD cache: …").
    QCoro::Task<> prefetchXtreamOnDemand(IptvSource source);
    QCoro::Task<> prefetchStalkerOnDemand(IptvSource source);
    // Hydrates, then starts the fetch of every stale source that can fetch.
    QCoro::Task<> ensureVodPrefetch();
    // Queues the idle warm ("idle-vod-warm", low priority) when it has work; once queued,
    // further asks are ignored until the start-up's rules clear the flag.
    void scheduleIdleVodWarm(const QString& reason);
    bool needsIdleVodWarm() const;
    // A source that can fetch: enabled, Xtream with on-demand on, or Stalker.
    static bool prefetchCapable(const IptvSource& source);
    // The guide reload a manual sync held back until the source's on-demand fetch ended.
    void flushPendingEpgAfterVod(const QString& sourceId);

    // ---- loading state ----
    int vodBusyRevision() const { return m_vodBusyRevision; }
    void bumpVodBusy();
    bool isVodPrefetching() const;
    bool isVodCatalogLoading(const QSet<QString>& sourceIds = {}) const;
    QString vodCatalogLoadingReason(const std::optional<QSet<QString>>& sourceIds = std::nullopt) const;

    // The sync client key of the source's fetch job.
    static QString vodSyncClientKey(const QString& sourceId) { return u"vod:" + sourceId; }
    // Kills the source's worker job (its removal); the fetch sees the source gone.
    void stopSourceWork(const QString& sourceId);

Q_SIGNALS:
    void vodBusyChanged();

private:
    // Shared by both fetches: the pause, the yield to browsing.
    QCoro::Task<bool> beginFetch(const IptvSource& source);
    void endFetch(const QString& sourceId);
    QCoro::Task<> runXtreamFetch(IptvSource source);
    QCoro::Task<> runStalkerFetch(IptvSource source);
    void onXtreamProgress(const QString& sourceId, const SyncEvent& e);
    // The source's film and series items leave the catalogue and memory; its record takes the
    // count and the time.
    QCoro::Task<> replaceSourceOnDemand(QString sourceId, int64_t count);
    void recordFailure(const QString& sourceId, const QString& error);
    void forgetFailure(const QString& sourceId);
    QCoro::Task<> idleWarmAction(QString reason);
    QCoro::Task<> scheduleIdleVodWarmAfter(std::chrono::milliseconds delay, QString reason);
    bool stale(const IptvSource& source) const;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    int m_vodBusyRevision = 0;
};

} // namespace zelv

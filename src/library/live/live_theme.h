#pragma once

// The live channels of the library: the live database's switch, the sources it holds rows for
// and its revision, the sync's writes into it, and the operations of the live index, the live
// fill and the guide, which are not built yet (each logs once and answers "nothing to do").

#include "library/live/live_families.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "storage/live/live_channel_db_rows.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace zelv {

class LibraryProvider;
struct LibraryContext;
struct LiveIngestPlan;

class LiveTheme final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasLiveDb READ hasLiveDb NOTIFY liveDbChanged)
    Q_PROPERTY(int liveDbRevision READ liveDbRevision NOTIFY liveDbChanged)

public:
    LiveTheme(LibraryContext& ctx, LibraryProvider& lib);
    ~LiveTheme() override;

    // The quality families, the choices of copy and the family catch-up days.
    LiveFamilies& families() const { return *m_families; }

    // Live channels are served from the live database (switched on by the first write, never off).
    bool hasLiveDb() const { return m_hasLiveDb; }
    // Switches the live database on (never off) and bumps its revision.
    void markLiveDbOn();
    // The sources that have rows in the live database, and its revision.
    const QSet<QString>& liveDbSourceIds() const { return m_liveDbSourceIds; }
    void noteLiveDbSource(const QString& sourceId, bool hasRows);
    // The sources' rows left the database (a prune, a removal): forgets them and bumps.
    void forgetLiveDbSources(const QSet<QString>& sourceIds);
    int liveDbRevision() const { return m_liveDbRevision; }
    void bumpLiveDbRevision();

    // The sync's writes: they replace one source's channels (an empty list empties them). A
    // source removed meanwhile has its rows deleted again, and the write throws
    // SourceRemovedDuringSync.
    QCoro::Task<> replaceLiveSourceInDb(QList<MediaItem> channels, QString sourceId);
    QCoro::Task<> replaceLiveSourceFromPacked(std::shared_ptr<LiveIngestPlan> plan, QString sourceId);
    QCoro::Task<> refreshLiveDbSourceIds();
    // Deletes the rows written for a source removed during the write; always throws
    // SourceRemovedDuringSync.
    QCoro::Task<> undoWriteOfRemovedSource(QString sourceId);

    // ---- not built yet: the live index, the live fill and the guide ----
    // Whether the source feeds the merged guide: its own rule with its guide URL.
    bool contributesMergedXmltv(const IptvSource& source);
    QSet<QString> epgWarmFeedUrls();
    bool epgHasAppliedPrograms();
    QStringList collectMergedEpgUrls();
    // Started, not awaited.
    void scheduleEpgReloadForSource(const QString& sourceId, const QString& reason);
    // The guide display names the live writers take.
    LiveEpgDisplayNames epgDisplayNames();
    // The saved choice of copy per family, as the live writers take it.
    LivePreferredQualities preferredLiveQualities();
    // The in-memory index rebuild while the live database is off, after the delay.
    void ensureLiveIndex(std::chrono::milliseconds delay);
    // The background live fill of an Xtream source, not awaited; it takes the id out of the paused
    // prefetches when it starts.
    void prefetchXtreamLiveCategories(const IptvSource& source);
    // Set by the merged guide reload while it runs.
    bool mergedGuideReloadInFlight() const { return m_mergedGuideReloadInFlight; }
    void setMergedGuideReloadInFlight(bool inFlight) { m_mergedGuideReloadInFlight = inFlight; }
    // The guide download cache and the per-channel guide cache with its recency list.
    void dropGuideMemoryCaches();
    QCoro::Task<> enableLiveDbFromChannels(QList<MediaItem> channels);
    QCoro::Task<> collapseLegacyLivePins();
    void reindexLiveFamiliesAfterReveal();
    // The family maps go (the sources changed).
    void forgetLiveMemos();
    void hydrateEpgReminders();
    QCoro::Task<> enableEpgDb();
    // A reload of the merged guide of every source that feeds it, started.
    void reloadMergedXmltvEpg(const QString& reason);
    // The pinned channels and their shelves read again (after pruning dropped live sources).
    QCoro::Task<> reloadPinnedLiveChannels();
    // The guide reload that waited for a manual sync's on-demand fetch.
    void runPendingGuideAfterVod(const QString& sourceId, const QString& reason);
    // This session's quality choices for the source's channels go (its removal).
    void forgetSessionLiveQualities(const QString& sourceId);
    // The per-channel guide cache empties.
    void clearEpgByChannel();
    // Stops the source's live fill and guide load (its removal).
    void stopSourceWork(const QString& sourceId);

Q_SIGNALS:
    void liveDbChanged();
    // Each call of an operation that is not built yet: its name and its arguments as text.
    void notBuiltReached(const QString& member, const QStringList& args);

private:
    QCoro::Task<> finishLiveSourceWrite(QString sourceId, bool written, qsizetype count, QElapsedTimer watch,
                                        QString what);
    void notBuilt(const QString& member, const QStringList& args = {});

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    bool m_hasLiveDb = false;
    QSet<QString> m_liveDbSourceIds;
    int m_liveDbRevision = 0;
    bool m_mergedGuideReloadInFlight = false;
    std::unique_ptr<LiveFamilies> m_families;
};

} // namespace zelv

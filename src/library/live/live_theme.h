#pragma once

// The live channels of the library: the live database's switch, the sources it holds rows for
// and its revision, the sync's writes into it, the Xtream live fill (live_fill.cpp), and the
// objects that serve the channels (store and index, families, categories, pages, pins, shelves).

#include "foundation/async/shared_task.h"
#include "ingest/sync_worker/sync_client.h"
#include "library/guide/programme_lookup.h"
#include "library/live/live_categories.h"
#include "library/live/live_families.h"
#include "library/live/live_pages.h"
#include "library/live/live_pins.h"
#include "library/live/live_shelves.h"
#include "library/live/live_store.h"
#include "models/iptv_category.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "storage/live/live_channel_db_rows.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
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

    // The objects of the live channels: where they are served from and their index, the quality
    // families, the categories and groups, the pages, the pinned channels and the shelves.
    LiveStore& store() const { return *m_store; }
    LiveFamilies& families() const { return *m_families; }
    LiveCategories& categories() const { return *m_categories; }
    LivePages& pages() const { return *m_pages; }
    LivePins& pins() const { return *m_pins; }
    // The For-You live shelves, the watch-live channel, the recent home row and radio.
    LiveShelves& shelves() const { return *m_shelves; }
    // The guide's programmes as the live screens read them; none until the guide sets its own.
    const ProgrammeLookup& programmes() const { return *m_programmes; }
    void setProgrammeLookup(std::shared_ptr<const ProgrammeLookup> lookup) {
        m_programmes = std::move(lookup);
    }

    // Live channels are served from the live database (switched on by the first write, never off).
    bool hasLiveDb() const { return m_hasLiveDb; }
    // Switches the live database on (never off), bumping its revision when it was off.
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

    // ---- the Xtream live fill ----
    static constexpr std::chrono::milliseconds kPrefetchSettleDelay{400};
    static constexpr int kPrefetchParallelLoads = 2;
    // The background live fill of an Xtream source, started and not awaited: after the home
    // reveal, the sync worker's whole-catalogue job, else the categories one by one. A second
    // call while the source's fill runs does nothing.
    void prefetchXtreamLiveCategories(const IptvSource& source);
    // The same, awaited; its error (other than the fill's own) reaches the caller.
    QCoro::Task<> runXtreamLivePrefetch(IptvSource source);
    // Loads one live category of an Xtream source: user-facing (interactive work) unless in the
    // background. Single-flight per category, except that a user-facing call does not wait
    // behind a background load.
    QCoro::Task<> loadLiveCategory(IptvCategory category, bool background = false);
    // Makes sure a category the user is about to page has rows (stale ones reload behind).
    QCoro::Task<> ensureLiveCategoryAvailable(IptvCategory category);
    // Fetches the live categories of the enabled Xtream sources that have none; single-flight
    // (a second caller waits for the running one, its filter unused).
    QCoro::Task<> ensureXtreamLiveCategoryRows(QSet<QString> sourceIds = {});
    // A category written during a prefetch owes the revision bump paid at its end.
    bool livePrefetchRevisionPending() const { return m_livePrefetchRevisionPending; }
    // True when the source's live channels must come from the network: none stored, or the
    // stored live dump is not fresh.
    QCoro::Task<bool> shouldNetworkRefreshLive(IptvSource source, int64_t channelCount);
    // A new live category generation means every live category of the source is filled again;
    // the loaded generation of "<source id>|<category id>" is the one it was last filled at.
    int liveCategoryGeneration(const QString& sourceId) const {
        return m_liveCategoryGeneration.value(sourceId);
    }
    QHash<QString, int>& liveCategoryLoadedGeneration() { return m_liveCategoryLoadedGeneration; }
    static QString liveCategoryKey(const QString& sourceId, const QString& categoryId) {
        return sourceId + u'|' + categoryId;
    }
    // Every live category of the source is to be filled again.
    void startLiveCategoryGeneration(const QString& sourceId);
    // The categories count as filled at the source's current generation.
    void markLiveCategoriesFilled(const QString& sourceId, const QList<IptvCategory>& categories);
    // The sync client key of the source's fill job.
    static QString liveSyncClientKey(const QString& sourceId) { return u"live:" + sourceId; }

    // ---- media-server live sessions of the player ----
    // A Plex live stream's keep-alive: its state ("stopped" whatever paused says, else "paused"
    // or "playing"), and when stopped the session's end. Nothing for an item whose Plex source
    // is gone.
    QCoro::Task<> pingPlexLiveSession(MediaItem item, bool paused, QString sessionKey, bool stopped = false);
    // Closes the live stream (Jellyfin, Emby) or session (Plex) the player leaves; best effort,
    // never fails.
    QCoro::Task<> closeMediaServerLiveSession(MediaItem item);

    // ---- the pinned channels (pins()) ----
    // Read again after every change of the live rows.
    QCoro::Task<> reloadPinnedLiveChannels();
    // Start-up: the pins of older releases become canonical; the family keys are re-indexed
    // after the home reveal when an older rule made them.
    QCoro::Task<> collapseLegacyLivePins();
    void reindexLiveFamiliesAfterReveal();

    // ---- the live index and the guide's names ----
    // The guide display names the live writers take: those of the guide's last snapshot.
    LiveEpgDisplayNames epgDisplayNames();
    // Makes sure the in-memory channels have a current index (started, not awaited).
    void ensureLiveIndex(std::chrono::milliseconds delay);
    // The live rows of an old catalogue file move into the live database (start-up).
    QCoro::Task<> enableLiveDbFromChannels(QList<MediaItem> channels);

    // ---- the pins ----
    // The saved choice of copy per family, as the live writers take it.
    LivePreferredQualities preferredLiveQualities();
    // The family maps go (the sources changed).
    void forgetLiveMemos();
    // This session's quality choices for the source's channels go (its removal).
    void forgetSessionLiveQualities(const QString& sourceId);
    // Stops the source's live fill and its worker job (its removal).
    void stopSourceWork(const QString& sourceId);

Q_SIGNALS:
    void liveDbChanged();
    // A fill took the source into the running set (the record as its caller handed it).
    void livePrefetchStarted(const QString& sourceId, qint64 channelCount);

private:
    QCoro::Task<> finishLiveSourceWrite(QString sourceId, bool written, qsizetype count, QElapsedTimer watch,
                                        QString what);

    // The fill's steps (live_fill.cpp).
    struct PrefetchRun;
    QCoro::Task<> fillLiveCategories(IptvSource source, QList<IptvCategory> work,
                                     std::shared_ptr<PrefetchRun> run);
    QCoro::Task<> runPrefetchLoad(IptvCategory category, std::shared_ptr<PrefetchRun> run);
    void endLivePrefetch(const QString& sourceId, const PrefetchRun& run);
    // True when the worker's job settled the source (written or unchanged).
    QCoro::Task<bool> tryMergeXtreamLiveDump(IptvSource source, QList<IptvCategory> liveCategories);
    QCoro::Task<> loadLiveCategoryBody(IptvSource source, IptvCategory category, QString key,
                                       bool background);
    QCoro::Task<> awaitLiveCategoryLoad(QString key, uint64_t seq, bool userFacing);
    QCoro::Task<> ensureXtreamLiveCategoryRowsBody(QSet<QString> sourceIds);
    std::optional<IptvSource> xtreamSourceFor(const IptvCategory& category) const;
    // Foreground, focused, not thawing and nothing playing.
    bool livePrefetchMayRun() const;
    // The count goes into the source's record as it is now in the list, which is then saved.
    void storeSourceChannelCount(const QString& sourceId, int64_t count);
    void noteLiveRowsWritten(const QString& sourceId);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    bool m_hasLiveDb = false;
    QSet<QString> m_liveDbSourceIds;
    int m_liveDbRevision = 0;

    struct CategoryLoad {
        SharedTask<> task;
        uint64_t seq = 0;
    };
    QHash<QString, CategoryLoad> m_liveCategoryLoads;
    QSet<QString> m_liveCategoryUserLoads;
    uint64_t m_liveCategoryLoadSeq = 0;
    bool m_livePrefetchRevisionPending = false;
    QHash<QString, int> m_liveCategoryGeneration;
    QHash<QString, int> m_liveCategoryLoadedGeneration;
    std::optional<SharedTask<>> m_xtreamLiveCategoryRowsLoad;
    std::unique_ptr<LiveStore> m_store;
    std::unique_ptr<LiveFamilies> m_families;
    std::unique_ptr<LiveCategories> m_categories;
    std::unique_ptr<LivePages> m_pages;
    std::unique_ptr<LivePins> m_pins;
    std::unique_ptr<LiveShelves> m_shelves;
    std::shared_ptr<const ProgrammeLookup> m_programmes = std::make_shared<UnavailableProgrammeLookup>();
};

} // namespace zelv

#pragma once

// The programme guide of the library: which feeds make up the one merged guide (library_epg.cpp),
// their download with conditional requests and the byte cache (epg_download.cpp), their load into
// the guide database in process or through the sync worker (epg_db_load.cpp), and the debounced
// merged reload with its in-memory fallback (epg_reload.cpp). The guide's channel names are
// published to the live theme after every load.
//
// Everything runs on the event loop; parsing runs on worker threads or in the worker process.

#include "base/date_time.h"
#include "foundation/async/promise.h"
#include "ingest/rules/epg_channel_alias_index.h"
#include "ingest/rules/epg_lookup_index.h"
#include "ingest/sync_worker/sync_job.h"
#include "ingest/xmltv/epg_parser.h"
#include "library/guide/epg_http_cache.h"
#include "models/epg_program.h"
#include "models/iptv_source.h"

#include <QByteArray>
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

namespace zelv {

class EpgGuides;
class LibraryCatchup;
class EpgReminders;
class EpgSearch;
class LibraryProvider;
class LoopTimer;
struct LibraryContext;

class LibraryEpg final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int epgRevision READ epgRevision NOTIFY epgChanged)
    Q_PROPERTY(bool useEpgDb READ useEpgDb NOTIFY epgChanged)

public:
    static constexpr std::chrono::milliseconds kReloadDebounce{750};
    static constexpr std::chrono::milliseconds kProbeTimeout{4000};
    static constexpr std::chrono::milliseconds kHeadTimeout{30000};
    static constexpr std::chrono::milliseconds kBodyStall{45000};
    static constexpr int64_t kMaxFeedBytes = 32LL * 1024 * 1024;
    // A feed is warm, and bytes without validators reused, only this long after it was applied.
    static constexpr int64_t kWarmForMs = 12LL * 3600 * 1000;
    static constexpr int kTraceUrlChars = 60;
    static inline const QString kSyncClientKey = QStringLiteral("epg");
    static inline const QString kMergedSourceId = QStringLiteral("xmltv-merged");

    LibraryEpg(LibraryContext& ctx, LibraryProvider& lib);
    ~LibraryEpg() override;

    // The per-channel guides and the programme lookups.
    EpgGuides& guides() const { return *m_guides; }
    // Catch-up and time-shift items, and recordings of the archives.
    LibraryCatchup& catchup() const { return *m_catchup; }
    // The profile's guide reminders.
    EpgReminders& reminders() const { return *m_reminders; }
    // The guide's share of the library search.
    EpgSearch& search() const { return *m_search; }

    // ---- feeds ----
    // The guide URL text a source contributes (possibly several, comma-separated); none when blank.
    std::optional<QString> resolvedEpgUrlFor(const IptvSource& source) const;
    // The feeds of the merged guide, in source order, each once.
    QStringList collectMergedEpgUrls() const;
    // Whether the source feeds the merged guide with its resolved guide URL.
    bool contributesMergedXmltv(const IptvSource& source) const;
    // The guide URL of an Xtream source that names none: its own, else the first reachable
    // candidate of the server, else the fallback.
    QCoro::Task<std::optional<QString>> resolveXtreamEpgUrl(IptvSource source,
                                                            std::optional<QString> fallback);
    // HEAD, then a ranged GET on 405/501 or a failed HEAD, each within 4 s; a local file exists.
    QCoro::Task<bool> epgUrlLooksReachable(QString url);
    // Feeds loaded and applied within the last 12 hours.
    QSet<QString> epgWarmFeedUrls() const;
    bool epgFeedIsWarm(const QString& url) const;
    bool epgHasAppliedPrograms() const;

    // ---- download ----
    struct EpgBytes {
        QByteArray bytes{};
        std::optional<QString> contentEncoding{};
        bool notModified = false; // the cached bytes: nothing new to parse when applied
    };
    // A feed's bytes with a conditional GET (or a local file's); none when not obtained. A
    // manual reload always asks the server. A local file over 32 MiB throws.
    QCoro::Task<std::optional<EpgBytes>> loadEpgBytes(QString url, bool manual = false);
    // Whole bodies compared, off the loop.
    static QCoro::Task<bool> epgBytesLikelySame(QByteArray a, QByteArray b);
    static QString formatByteSize(int64_t bytes);
    const EpgHttpCache& epgHttpCache() const { return m_epgHttpCache; }

    // ---- state ----
    int epgRevision() const { return m_epgRevision; }
    bool useEpgDb() const { return m_useEpgDb; }
    int64_t epgDbProgramCount() const { return m_epgDbProgramCount; }
    // Keys of the feeds the database holds (see epgFeedKey).
    QSet<QString> epgDbFeedKeys() const;
    const QSet<QString>& epgLoadedFeedUrls() const { return m_epgLoadedFeedUrls; }
    const QHash<QString, QString>& epgDisplayNames() const { return m_epgDisplayNames; }
    const QList<EpgProgram>& epgPrograms() const { return m_epgPrograms; }
    const std::optional<EpgLookupIndex>& epgLookupIndex() const { return m_epgLookupIndex; }
    const std::optional<EpgChannelAliasIndex>& epgAliasIndex() const { return m_epgAliasIndex; }
    void setEpgReloadProgress(const QString& text);
    void bumpEpgRevision();

    // ---- database load ----
    // Exactly "1" keeps guide loads in this process.
    static bool shouldLoadEpgViaSyncEngine();
    static SyncReason syncReasonForEpgTrigger(const QString& trigger);
    QCoro::Task<> loadEpgUrlsIntoDb(QStringList urls, QString reason);
    QCoro::Task<> refreshEpgDbUiState(QSet<QString> feedUrls);
    // At start, when the database holds programmes.
    QCoro::Task<> enableEpgDb();

    // ---- reload ----
    // Marks the source as waiting for the guide, requests a reload, restores its status after.
    void scheduleEpgReloadForSource(const QString& sourceId, const QString& reason);
    // Joins the burst of requests of the last 750 ms; completes when the reload serving it ends.
    QCoro::Task<> reloadMergedXmltvEpg(QString reason = QStringLiteral("unspecified"));
    // The same, started; a failure is logged.
    void requestMergedXmltvReload(const QString& reason = QStringLiteral("unspecified"));
    QCoro::Task<> reloadMergedXmltvEpgNow(QString reason);
    QCoro::Task<> loadEpgUrls(QStringList urls, QString reason);
    bool mergedGuideReloadInFlight() const { return m_reloadInFlight.has_value(); }
    // A burst of requests is collecting (its timer armed), with the latest request's reason.
    bool reloadPending() const { return m_reloadPromise.has_value(); }
    const QString& reloadReason() const { return m_reloadReason; }

    // ---- caches and the sources' work ----
    // Memory pressure: the byte cache and the per-channel guides go.
    void dropGuideMemoryCaches();
    void clearEpgByChannel();
    // The sources changed: what the guide derived from them goes.
    void forgetLiveMemos();
    // The source's guide work stops (its removal).
    void stopSourceWork(const QString& sourceId);
    // Started without waiting: the stored reminders, past ones dropped, handed to the service.
    void hydrateEpgReminders();

Q_SIGNALS:
    void epgChanged();

private:
    struct LoadCounters;
    bool warmForLoad(const QString& url, const QString& reason) const;
    bool feedFresh(int64_t appliedAtMs) const;
    QString traceUrl(const QString& url) const;
    void publishGuideNames();
    void clearGuide();
    void onReloadTimer();
    QCoro::Task<> reloadForSource(QString sourceId, QString reason);
    QCoro::Task<> runBurst(Promise<> promise, QString reason);
    QCoro::Task<> loadEpgUrlsIntoDbInProcess(QStringList urls, QString reason);
    QCoro::Task<> loadEpgUrlsIntoDbViaSyncEngine(QStringList urls, QString reason);
    QCoro::Task<> loadEpgUrlsInMemory(QStringList urls, QString reason);
    QCoro::Task<> reloadFeedsAppliedAt();
    void showDamagedGuide(const QStringList& damaged);
    QCoro::Task<std::optional<int>> probeStatus(QString url, bool ranged);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;

    int m_epgRevision = 0;
    EpgHttpCache m_epgHttpCache;

    // Database state.
    bool m_useEpgDb = false;
    int64_t m_epgDbProgramCount = 0;
    QHash<QString, int64_t> m_epgDbFeeds; // feed key -> applied at (ms)
    QSet<QString> m_epgLoadedFeedUrls;
    QHash<QString, QString> m_epgDisplayNames;
    std::optional<EpgChannelAliasIndex> m_epgAliasIndex;

    // The in-memory guide (when a database load failed).
    QList<EpgProgram> m_epgPrograms;
    struct ParsedFeed {
        EpgParseResult result;
        int64_t parsedAtMs = 0;
    };
    QHash<QString, ParsedFeed> m_epgParsedFeeds;
    std::optional<EpgLookupIndex> m_epgLookupIndex;

    std::unique_ptr<EpgGuides> m_guides;
    std::unique_ptr<LibraryCatchup> m_catchup;
    std::unique_ptr<EpgReminders> m_reminders;
    std::unique_ptr<EpgSearch> m_search;

    // The debounce.
    std::unique_ptr<LoopTimer> m_reloadTimer;
    std::optional<Promise<>> m_reloadPromise;
    QString m_reloadReason = QStringLiteral("unspecified");
    std::optional<Promise<>> m_reloadInFlight;
    uint64_t m_reloadSeq = 0;
    QStringList m_damagedShown;
};

} // namespace zelv

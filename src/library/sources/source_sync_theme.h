#pragma once

// One source's sync: syncSource, its kind stages, the apply step, the follow-ons it starts, the
// catalogue and media-server stages, and what a sync leaves behind (the per-source failures).

#include "foundation/async/liveness.h"
#include "foundation/network/http_headers.h"
#include "library/sources/source_sync_outcome.h"
#include "library/sources/source_sync_stage.h"
#include "models/iptv_category.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "services/catalogs/custom_catalog_client.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelv {

class LibraryProvider;
struct LibraryContext;
class StalkerClient;
class XtreamClient;

class SourceSyncTheme final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString error READ errorLine NOTIFY syncErrorsChanged)

public:
    SourceSyncTheme(LibraryContext& ctx, LibraryProvider& lib);

    static constexpr int kMediaServerFirstPage = 200;
    static constexpr int kCatalogSeedPage = 120;
    static constexpr int64_t kLocalCatalogByteCap = int64_t(64) * 1024 * 1024;

    // Brings one source's content into the library; follow-ons go on in the background.
    // Failures are recorded (error, status, record's lastSyncedAt) and reach the caller only
    // with rethrowErrors.
    QCoro::Task<> syncSource(QString sourceId, bool blockUi = false,
                             QString reason = QStringLiteral("unspecified"), bool refreshVod = false,
                             bool rethrowErrors = false);
    // The sync the adds and edits start: the test seam when set, else syncSource.
    QCoro::Task<> requestSourceSync(QString sourceId, bool blockUi, bool refreshVod, QString reason);
    // Test seam: when set, the adds and edits start this instead of syncSource.
    std::function<QCoro::Task<>(QString sourceId, bool blockUi, bool refreshVod, QString reason)>
        syncSourceHook{};

    // The kind stages. None: the sync ends quietly (the shell refused a yield).
    QCoro::Task<std::optional<SourceSyncStageResult>> syncM3uStage(std::shared_ptr<SourceSyncRun> run);
    QCoro::Task<std::optional<SourceSyncStageResult>> syncXtreamStage(std::shared_ptr<SourceSyncRun> run);
    QCoro::Task<std::optional<SourceSyncStageResult>> syncStalkerStage(std::shared_ptr<SourceSyncRun> run);
    QCoro::Task<std::optional<SourceSyncStageResult>>
    syncCustomCatalogStage(std::shared_ptr<SourceSyncRun> run);
    QCoro::Task<std::optional<SourceSyncStageResult>>
    syncMediaServerStage(std::shared_ptr<SourceSyncRun> run);

    // The text of the last failed sync whose source has not synced since, else the start-up's
    // failure (none when neither).
    std::optional<QString> error() const;
    QString errorLine() const { return error().value_or(QString()); }
    // Each source keeps its own failure until its own next successful sync.
    std::optional<QString> sourceSyncError(const QString& sourceId) const;
    void recordSourceSyncFailure(const QString& sourceId, const QString& text);
    // Stops a source's queued and running work (its sync, live fill, on-demand fetch and guide
    // load); removal calls it first.
    void stopSourceWork(const QString& sourceId);
    // A removed source's failure goes with it.
    void forgetSourceSyncError(const QString& sourceId);
    // "512 B", "12 KB", "1.5 MB".
    static QString formatByteSize(int64_t bytes);

    // ---- catalogues ----
    // "asset://…" exactly (no trimming, case-sensitive).
    static bool isAssetCatalogUrl(const QString& location);
    // The compiled-in resource of a packaged location (":/assets/…"); none when the location is
    // not packaged or its path is not plain relative segments.
    static std::optional<QString> assetCatalogResourcePath(const QString& location);
    QCoro::Task<CustomCatalogParseResult> parseLocalCatalog(QString location,
                                                            std::optional<QString> appVersion,
                                                            CatalogClientProfile profile, QString sourceId);
    QCoro::Task<CustomCatalogParseResult> parseAssetCatalog(QString location,
                                                            std::optional<QString> appVersion,
                                                            CatalogClientProfile profile, QString sourceId);
    // Reads a catalogue about to be added under that source id, so that a document made for a
    // newer app or another device is refused before anything is stored; the first sync of the
    // source takes the document read here instead of reading it again. Only the two refusals
    // reach the caller: any other failure is left to that sync.
    QCoro::Task<> readCustomCatalogBeforeAdd(QString sourceId, QString location,
                                             std::optional<QString> token);
    void dropCatalogReadBeforeAdd() { m_readBeforeAdd.reset(); }
    int64_t localCatalogByteCap() const;
    void setLocalCatalogByteCap(int64_t bytes) { m_localCatalogByteCap = bytes; }
    CatalogClientProfile catalogClientProfile();
    // The bearer token of a custom catalogue (its password field); none for other kinds.
    std::optional<HttpHeaders> customCatalogHeaders(const IptvSource& source) const;
    // The language code catalogue requests carry; none when unset.
    std::optional<QString> catalogLocaleParam() const;
    // A name for a catalogue still named by default (or the demo source); none otherwise.
    static std::optional<QString> preferredCustomCatalogName(const std::optional<QString>& title,
                                                             const IptvSource& source);

    // ---- media servers ----
    // The first page of every video library, then live channels and recordings; liveFetchOk
    // tells how the live part went.
    struct MediaServerFetch {
        QList<MediaItem> items{};
        bool liveFetchOk = false;
    };
    QCoro::Task<MediaServerFetch> syncMediaServerLibraries(IptvSource source);
    // A media-server item under its library: the library's title as group, except for an
    // episode that already names its show.
    static MediaItem withMediaServerLibraryGroup(const MediaItem& item, const QString& libraryTitle);

    // ---- Xtream and Stalker ----
    // The source clients on the current iptv-scope client; callers take them at the time of use.
    // The Stalker client keeps its portal sessions until the iptv client is replaced.
    std::shared_ptr<XtreamClient> xtreamClient() const;
    std::shared_ptr<StalkerClient> stalkerClient();
    // The other sources' categories (those without a source id dropped), then the fresh ones.
    static QList<IptvCategory> mergeSourceCategories(const QList<IptvCategory>& current,
                                                     const QString& sourceId,
                                                     const QList<IptvCategory>& fresh);
    // Drops the loaded catalogue texts (memory pressure).
    void dropAssetCatalogTexts() { m_assetCatalogText.clear(); }

Q_SIGNALS:
    void syncErrorsChanged();

private:
    QCoro::Task<> runSourceSync(std::shared_ptr<SourceSyncRun> run, bool rethrowErrors);
    // The steps of runSourceSync, in order, over what they share.
    struct SyncFrame;
    std::shared_ptr<SyncFrame> beginSyncFrame(SourceSyncRun& run);
    // False: the library went away while the sync waited for its slot.
    QCoro::Task<bool> takeSoftSyncSlot(std::shared_ptr<SourceSyncRun> run, std::shared_ptr<SyncFrame> frame);
    // False: the source (or the library, or the slot) is gone and the sync does nothing.
    bool startSyncOfKind(SourceSyncRun& run, SyncFrame& frame, bool rethrowErrors);
    QCoro::Task<> runSyncOfKind(std::shared_ptr<SourceSyncRun> run, std::shared_ptr<SyncFrame> frame);
    void logSyncDone(const SourceSyncRun& run, const SyncFrame& frame, bool followOn);
    void recordSyncFailure(SourceSyncRun& run, SyncFrame& frame);
    void endSyncFrame(const SourceSyncRun& run, const SyncFrame& frame);

    QCoro::Task<bool> applySourceSyncStage(std::shared_ptr<SourceSyncRun> run, SourceSyncStageResult result,
                                           std::shared_ptr<SourceSyncTimings> times);
    // The steps of the apply step after the live channels. True: the source's catalogue items changed.
    QCoro::Task<bool> replaceSourceCatalogItems(std::shared_ptr<SourceSyncRun> run, QList<MediaItem> rest,
                                                std::shared_ptr<SourceSyncTimings> times);
    void storeSyncedSourceRecord(SourceSyncRun& run, const SourceSyncStageResult& result, qsizetype liveCount,
                                 bool touched);
    QCoro::Task<> saveOwnRow(IptvSource row);
    QCoro::Task<bool> saveSyncedSource(std::shared_ptr<SourceSyncRun> run,
                                       std::shared_ptr<SourceSyncTimings> times, bool touched);

    // The steps of the custom catalogue stage; false ends the stage quietly.
    struct CatalogStage;
    QCoro::Task<bool> readCustomCatalog(std::shared_ptr<SourceSyncRun> run,
                                        std::shared_ptr<CatalogStage> stage);
    void takeCustomCatalogFacts(SourceSyncRun& run, CatalogStage& stage);
    QCoro::Task<bool> saveCustomCatalogVodPlan(std::shared_ptr<SourceSyncRun> run,
                                               std::shared_ptr<CatalogStage> stage);
    QCoro::Task<bool> seedCustomCatalogFromBrowse(std::shared_ptr<SourceSyncRun> run,
                                                  std::shared_ptr<CatalogStage> stage);
    void takeCustomCatalogEntries(CatalogStage& stage);
    QCoro::Task<bool> takeCustomCatalogVodToSqlite(std::shared_ptr<CatalogStage> stage);

    // The steps of the Xtream stage; false ends the stage quietly.
    struct XtreamStage;
    QCoro::Task<bool> fetchXtreamCatalog(std::shared_ptr<SourceSyncRun> run,
                                         std::shared_ptr<XtreamStage> stage);
    QCoro::Task<bool> resolveXtreamStageEpgUrl(std::shared_ptr<SourceSyncRun> run,
                                               std::shared_ptr<XtreamStage> stage);
    QCoro::Task<bool> saveXtreamCategories(std::shared_ptr<SourceSyncRun> run,
                                           std::shared_ptr<XtreamStage> stage);
    void takeResolvedXtreamServer(SourceSyncRun& run, const XtreamStage& stage);
    QCoro::Task<bool> countXtreamChannels(std::shared_ptr<SourceSyncRun> run,
                                          std::shared_ptr<XtreamStage> stage);
    QCoro::Task<bool> refreshXtreamLive(std::shared_ptr<SourceSyncRun> run,
                                        std::shared_ptr<XtreamStage> stage);

    QCoro::Task<> syncXmltvStage(std::shared_ptr<SourceSyncRun> run);
    // True when a follow-on goes on after the sync.
    QCoro::Task<bool> startSyncFollowOns(std::shared_ptr<SourceSyncRun> run);
    QCoro::Task<> forcedOnDemandFetch(IptvSource source, LivenessToken alive);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    QList<std::pair<QString, QString>> m_sourceSyncErrors; // source id, text; the last failure last
    int64_t m_localCatalogByteCap = kLocalCatalogByteCap;
    QHash<QString, QString> m_assetCatalogText;
    // The document the last add read, until its source's first sync takes it.
    struct CatalogReadBeforeAdd {
        QString sourceId;
        QString location;
        std::optional<QString> token;
        CustomCatalogParseResult parsed;
    };
    std::optional<CatalogReadBeforeAdd> m_readBeforeAdd;
};

} // namespace zelv

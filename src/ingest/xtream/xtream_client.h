#pragma once

// The Xtream Codes player API client: login over the source's candidate addresses, the
// category and stream lists, the row mappings into database rows, and the whole-catalogue
// streams of the sync worker (see xtream_packed_job.h). Every request goes through the HTTP
// client of its proxy scope that the owner hands in; the client keeps no other state.

#include "foundation/network/http_client.h"
#include "models/iptv_category.h"
#include "models/iptv_category_kind.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "storage/live/live_channel_db_rows.h"
#include "storage/vod/vod_catalog_row.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelv {

class JsonObject;
class JsonValue;
class VodSqlWriterPort;
class HwndSyncTrace;

// Category id -> name.
using XtreamCategoryNames = QHash<QString, QString>;

// The accepted login answer, as the server sent it (compact JSON), and the base that gave it.
struct XtreamAuthResult {
    QString resolvedServerUrl{};
    QByteArray payloadJson{};
};

// The outcome of a whole-catalogue stream.
struct XtreamPackedIngest {
    QString fingerprint{};
    int64_t rowCount = 0;
    QString indexFingerprint{};
    bool skipped = false;
};

struct XtreamSyncResult {
    QList<IptvCategory> live{};
    QList<IptvCategory> vod{};
    QList<IptvCategory> series{};
    QString epgUrl{};
    QString resolvedServerUrl{};
};

// A decoded list row of a plain list fetch: compact JSON of one object.
using XtreamRow = QByteArray;

class XtreamClient {
public:
    static constexpr int64_t kListBodyCap = 512LL * 1024 * 1024;
    static constexpr int64_t kApiBodyCap = 64LL * 1024 * 1024;

    explicit XtreamClient(HttpClientPtr httpClient);

    const HttpClientPtr& httpClient() const { return m_http; }
    // The byte cap of one list body (kListBodyCap unless lowered).
    int64_t listBodyCap() const { return m_listBodyCap; }
    void setListBodyCap(int64_t bytes) { m_listBodyCap = bytes; }
    void close();

    // ---- Frame ----
    QCoro::Task<XtreamAuthResult> authenticate(IptvSource source);
    static QStringList candidateBases(const IptvSource& source);
    static QString normalizeBase(const QString& text);
    static QUrl playerApi(const QString& base, const QString& username, const QString& password,
                          const QList<std::pair<QString, QString>>& query = {});
    static QString xmltvUrl(const IptvSource& source, const std::optional<QString>& serverUrl = std::nullopt);
    static QStringList epgCandidateUrls(const IptvSource& source);
    // Body bytes as text: valid UTF-8 is UTF-8 whatever is declared; other bytes by the declared
    // charset, else Latin-1.
    static QString responseText(const QByteArray& body, const std::optional<QString>& contentType);

    // ---- Lists ----
    QCoro::Task<QList<IptvCategory>> getCategories(IptvSource source, IptvCategoryKind kind);
    // The rows of one stream list, as compact JSON objects in order.
    QCoro::Task<QList<XtreamRow>> getStreams(IptvSource source, QString categoryId, IptvCategoryKind kind);
    QCoro::Task<QList<LiveChannelRow>> loadCategoryLivePacked(IptvSource source, IptvCategory category);
    QCoro::Task<QList<MediaItem>> loadCategoryStreams(IptvSource source, IptvCategory category);
    QCoro::Task<XtreamSyncResult> syncCatalog(IptvSource source);

    // ---- Row mappings (pure; any thread). A row without its key gives nullopt; a value of a
    // type the mapping cannot take throws JsonFormatError. ----
    static std::optional<LiveChannelRow> packLiveSqlRow(const IptvSource& source, const JsonObject& row,
                                                        const XtreamCategoryNames& names,
                                                        const QSet<QString>& adultIds);
    static std::optional<MediaItem> mapLive(const IptvSource& source, const JsonObject& row,
                                            const XtreamCategoryNames& names, const QSet<QString>& adultIds);
    static std::optional<MediaItem> mapVod(const IptvSource& source, const JsonObject& row,
                                           const XtreamCategoryNames& names, const QSet<QString>& adultIds);
    static std::optional<MediaItem> mapSeries(const IptvSource& source, const JsonObject& row,
                                              const XtreamCategoryNames& names,
                                              const QSet<QString>& adultIds);
    static bool truthy(const JsonValue& value);
    static std::optional<QString> originalTitleFromRow(const JsonObject& row);
    static std::optional<int64_t> tmdbIdFromRow(const JsonObject& row, const std::optional<QString>& title);
    static std::optional<int64_t> yearFromRow(const JsonValue& value);

    // ---- Whole catalogues (the sync worker) ----
    using LiveChunk = std::function<QCoro::Task<>(QList<LiveChannelRow>)>;
    using ListingChunk = std::function<QCoro::Task<>(QList<LiveListingRow>)>;
    using VariantChunk = std::function<QCoro::Task<>(QList<LiveVariantRow>)>;
    using SkipTest = std::function<QCoro::Task<bool>(QString fingerprint, int64_t rows)>;
    using VodChunk = std::function<QCoro::Task<>(QList<VodCatalogRow>, int64_t total)>;
    using SinkOpener = std::function<QCoro::Task<std::shared_ptr<VodSqlWriterPort>>()>;
    using FingerprintStore = std::function<QCoro::Task<>(QString)>;
    using BodySkipTest = std::function<QCoro::Task<bool>(QString)>;

    struct LiveStreamOptions {
        std::optional<QList<IptvCategory>> categories{};
        QHash<QString, QString> epgDisplayNames{};
        QHash<QString, QString> preferredLiveQualities{};
        LiveChunk onChannelChunk{};
        ListingChunk onListingChunk{};
        VariantChunk onVariantChunk{};
        SkipTest skip{};
    };
    QCoro::Task<XtreamPackedIngest> streamLiveCatalog(IptvSource source, LiveStreamOptions options);

    struct OnDemandCallbacks {
        VodChunk onRowChunk{};
        SinkOpener openSink{};
        FingerprintStore storeBodyFingerprint{};
        SkipTest skipIds{};
        BodySkipTest skipBody{};
    };
    // Logs in, loads the film and series categories, then ingestOnDemandCatalog.
    QCoro::Task<XtreamPackedIngest> streamOnDemandCatalog(IptvSource source, OnDemandCallbacks callbacks);
    QCoro::Task<XtreamPackedIngest>
    ingestOnDemandCatalog(IptvSource source, OnDemandCallbacks callbacks, XtreamCategoryNames vodNames,
                          QSet<QString> vodAdult, XtreamCategoryNames seriesNames, QSet<QString> seriesAdult);
    // "body:" + SHA-1 of the raw list body, nothing decoded.
    QCoro::Task<QString> streamDumpBodyFingerprint(IptvSource source, IptvCategoryKind kind);

    // The list action of a kind ("get_live_streams", "get_vod_streams", "get_series").
    static QString streamsAction(IptvCategoryKind kind);

private:
    QCoro::Task<QByteArray> getListBody(IptvSource source, QString action,
                                        QList<std::pair<QString, QString>> extraQuery);

    HttpClientPtr m_http;
    int64_t m_listBodyCap = kListBodyCap;
};

} // namespace zelv

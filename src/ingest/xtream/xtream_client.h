#pragma once

// The Xtream Codes player API client: login over the source's candidate addresses, the
// category and stream lists, the row mappings into database rows, and the whole-catalogue
// streams of the sync worker (see xtream_packed_job.h). Every request goes through the HTTP
// client of its proxy scope that the owner hands in; the client keeps no other state.

#include "foundation/network/http_client.h"
#include "models/cast_member.h"
#include "models/epg_program.h"
#include "models/iptv_category.h"
#include "models/iptv_category_kind.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "models/series_info.h"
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
    int64_t rowCount = 0; // the rows written (or found unchanged): those the mappings kept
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

// The film details of one get_vod_info answer; each absent when the answer lacks it.
struct XtreamVodInfo {
    std::optional<int64_t> tmdbId{};
    std::optional<QString> plot{};
    QStringList genres{};
    std::optional<int64_t> year{};
    std::optional<double> rating{};
    std::optional<QString> posterUrl{};
    std::optional<QString> backdropUrl{};
    std::optional<QString> youtubeTrailer{};
    std::optional<Duration> duration{};
    QList<CastMember> cast{};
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

    // ---- Title details and the short guide ----
    // Nothing for a status of 400 or more or an answer that is not an object. Interactive work
    // passes its context, so its request doesn't wait behind itself.
    QCoro::Task<std::optional<XtreamVodInfo>> fetchVodInfo(IptvSource source, QString streamId,
                                                           RequestContext context = {});
    static MediaItem applyVodInfo(const MediaItem& item, const XtreamVodInfo& info);
    QCoro::Task<SeriesInfo> fetchSeriesInfo(IptvSource source, QString seriesId);
    static std::optional<XtreamVodInfo> parseVodInfo(const QByteArray& json);
    static SeriesInfo parseSeriesInfo(const QByteArray& json, const QString& seriesId);
    // Sorted by start; a refused request (4xx) gives an empty list, a 5xx answer throws an
    // HttpException, as network failures do.
    // Interactive work passes its context, so its requests don't wait behind itself.
    QCoro::Task<QList<EpgProgram>> fetchChannelEpg(IptvSource source, bool archive, QString streamId,
                                                   RequestContext context = {});
    static QList<EpgProgram> parseEpgListings(const QByteArray& json, const QString& streamId);
    static QList<EpgProgram> mergeEpgPrograms(const QList<EpgProgram>& primary,
                                              const QList<EpgProgram>& secondary);
    static std::optional<DateTime> parseEpgTime(const JsonValue& value);
    static QString decodeXtreamText(const QString& text);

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
    using StoredTest = std::function<QCoro::Task<bool>()>;
    using RowsExpected = std::function<void(int64_t)>;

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
        // Whether the catalogue holds a fingerprint of the source. Without one the skip tests
        // cannot hit, so each list is fetched and decoded once, by the pass that writes it.
        StoredTest storedFingerprints{};
        // The rows a write that starts before its rows are counted is reported against (at most
        // the lists' elements), before its first row.
        RowsExpected expectRows{};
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
    // The body as UTF-8 text of one API answer; nullopt at status 400 or more, except that a
    // 5xx answer throws an HttpException when serverErrorsThrow is set (worth asking again).
    QCoro::Task<std::optional<QByteArray>> getApiText(IptvSource source,
                                                      QList<std::pair<QString, QString>> query,
                                                      bool serverErrorsThrow = false,
                                                      RequestContext context = {});
    QCoro::Task<QByteArray> getListBody(IptvSource source, QString action,
                                        QList<std::pair<QString, QString>> extraQuery);

    HttpClientPtr m_http;
    int64_t m_listBodyCap = kListBodyCap;
};

} // namespace zelv

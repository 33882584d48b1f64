#pragma once

// The client of Stalker middleware portals, spoken as an emulated MAG250 set-top box: a
// handshake gives a bearer token (the working base and API path are remembered), the box's
// profile is announced, and every request goes through one layer that falls back from GET to
// POST and re-opens the session once when the portal refuses it. Sessions live 300 seconds on
// the injected clock; concurrent operations of one portal and MAC share one running handshake.

#include "foundation/async/shared_task.h"
#include "foundation/network/http_client.h"
#include "ingest/plans/vod_ingest_plan.h"
#include "models/iptv_category.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "models/series_info.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace zelv {

class Clock;
class JsonObject;

struct StalkerSession {
    QString token{};
    QString base{}; // ends with "/"
    QString apiPath{};
    QString portalUrl{};
    QString mac{};
    std::optional<QString> serial{};
};

struct StalkerSyncResult {
    QList<MediaItem> channels{};
    QList<IptvCategory> liveCategories{};
    QList<IptvCategory> vodCategories{};
    QList<IptvCategory> seriesCategories{};
};

using StalkerParams = QList<std::pair<QString, QString>>;

class StalkerClient {
public:
    static constexpr std::chrono::seconds kSessionLifetime{300};
    static constexpr std::chrono::milliseconds kDefaultTimeout{20000};
    static constexpr int kPageStopRows = 2000;

    // The clock (the system clock when null) times the session cache; it outlives the client.
    explicit StalkerClient(HttpClientPtr httpClient, const Clock* clock = nullptr);

    static QString normalizeMac(const QString& text);
    static QString normalizePortal(const QString& text);
    // The headers of every request; throws when the MAC or serial cannot go into a header.
    static HttpHeaders headers(const QString& mac, const QString& portalUrl,
                               const std::optional<QString>& serial, const QString& token = {});
    static QStringList candidateBases(const QString& portalUrl);

    QCoro::Task<> authenticate(IptvSource source);
    QCoro::Task<StalkerSession> session(IptvSource source);

    // Nothing on any failure.
    QCoro::Task<std::optional<QByteArray>> portalFetch(StalkerSession session, StalkerParams params,
                                                       std::chrono::milliseconds timeout = kDefaultTimeout);
    // The answer object as compact JSON; re-opens the session once, then throws.
    QCoro::Task<QByteArray> portalFetchRetry(StalkerSession session, StalkerParams params,
                                             std::chrono::milliseconds timeout = kDefaultTimeout);

    QCoro::Task<StalkerSyncResult> syncCatalog(IptvSource source);
    QCoro::Task<QList<MediaItem>> loadCategoryStreams(IptvSource source, IptvCategory category);
    // Every on-demand and series title. A page that fails fails the plan: the source keeps
    // its rows rather than losing the titles of that page.
    QCoro::Task<VodIngestPlan> fetchOnDemandCatalogPlan(IptvSource source);

    QCoro::Task<QString> createLink(IptvSource source, QString command,
                                    std::optional<int64_t> episode = std::nullopt, bool live = false);
    QCoro::Task<SeriesInfo> fetchSeriesInfo(IptvSource source, QString seriesId);

    static std::optional<MediaItem> mapVod(const IptvSource& source, const JsonObject& row,
                                           const QString& category, bool adult);
    static std::optional<MediaItem> mapSeries(const IptvSource& source, const JsonObject& row,
                                              const QString& category, bool adult);
    // The portal's host put in place of a loopback host; the http(s) check.
    static QString cleanStreamUrl(const QString& command, const QString& portalUrl);

    int handshakeCount() const { return m_handshakes; }

private:
    struct PathEntry {
        QString apiPath;
        QString base;
    };
    struct CachedSession {
        StalkerSession session;
        DateTime expiresAt;
    };
    QCoro::Task<StalkerSession> openSession(QString key, QString portal, QString mac,
                                            std::optional<QString> serial);
    QCoro::Task<std::optional<QString>> tryHandshake(QString apiPath, QString base, QString mac,
                                                     QString portal, std::optional<QString> serial);
    QCoro::Task<> ensureProfile(StalkerSession session);
    QCoro::Task<std::optional<QByteArray>> sendOnce(QString method, QUrl url, HttpHeaders headers,
                                                    QByteArray body, std::chrono::milliseconds timeout);
    QCoro::Task<QList<QByteArray>> fetchCategoriesRaw(StalkerSession session, QString type);
    QCoro::Task<QList<IptvCategory>> fetchCategories(StalkerSession session, IptvSource source, QString type);
    // strict: a failing page throws instead of ending the list.
    QCoro::Task<QList<QByteArray>> fetchOrderedList(StalkerSession session, QString categoryId, QString type,
                                                    bool strict);

    HttpClientPtr m_http;
    const Clock* m_clock;
    QHash<QString, PathEntry> m_paths;
    QHash<QString, CachedSession> m_sessions;
    QHash<QString, SharedTask<StalkerSession>> m_opening;
    int m_handshakes = 0;
};

} // namespace zelv

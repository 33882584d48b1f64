#pragma once

// The custom catalogue client as the library's sync and paging use it: fetching and parsing a
// catalogue document, and browsing a query catalogue page by page. The program's client is
// HttpCustomCatalogClient; the unavailable one refuses every catalogue with a clear message,
// and tests give a recording fake.

#include "base/zelv_error.h"
#include "foundation/network/http_headers.h"
#include "ingest/plans/vod_ingest_plan.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/series_season_details.h"
#include "services/service_availability.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace zelv {

// Who asks for a catalogue: sent with every catalogue request.
struct CatalogClientProfile {
    std::optional<QString> appVersion{};
    std::optional<QString> platform{};
    std::optional<QString> device{};
    QStringList capabilities{};
    bool operator==(const CatalogClientProfile&) const = default;
};

// A source a catalogue names for its entries.
struct CatalogNamedSource {
    QString id{};
    QString name{};
    bool operator==(const CatalogNamedSource&) const = default;
};

// One parsed catalogue document.
struct CustomCatalogParseResult {
    std::optional<QString> name{};
    int64_t version = 1;
    std::optional<QString> minVersion{};
    QStringList capabilities{};
    std::optional<int64_t> itemCount{}; // announced, else the number of entries
    std::optional<QString> vastUrl{};
    std::optional<QString> epgUrl{};
    QList<CatalogNamedSource> sources{};
    HeaderMap playHeaders{};
    QList<MediaItem> entries{};
    // Only for documents parsed off the loop; its rows are the films and series.
    std::shared_ptr<VodIngestPlan> vodPlan{};
    QMap<QString, MediaDetails> details{};

    // Titles are searched and browsed on demand rather than listed in full.
    bool isQueryApi() const { return version >= 2 || (version == 1 && !capabilities.isEmpty()); }
    bool hasPlanRows() const { return vodPlan && !vodPlan->rows.isEmpty(); }
};

// One browse page of a query catalogue.
struct CustomCatalogPage {
    QList<MediaItem> items{};
    QMap<QString, MediaDetails> details{};
};

// One item as the catalogue answers it: the item, its details, every item of the entry (that
// item first: further versions or related items), every details record, the play headers.
struct CustomCatalogItemResult {
    MediaItem item{};
    std::optional<MediaDetails> details{};
    QList<MediaItem> items{};
    QMap<QString, MediaDetails> detailsById{};
    HeaderMap playHeaders{};
};

// The named arguments of an episode listing.
struct CatalogEpisodesQuery {
    std::optional<int64_t> season{};
    // The server works out the streams of each episode.
    bool resolve = false;
    std::optional<int> limit{};
    int offset = 0;
};

// A catalogue answered with an HTTP status above 399; 401 and 403 carry the access-token message.
class CatalogHttpError : public ZelvError {
public:
    CatalogHttpError(int status, const QString& message) : ZelvError(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

// A catalogue answered 404 to its search endpoint: it has no search of its own.
class CatalogSearchUnsupportedException : public ZelvError {
public:
    CatalogSearchUnsupportedException() : ZelvError(QStringLiteral("Catalog search unsupported (404)")) {}
};

class CustomCatalogClient : public ServiceAvailability {
public:
    virtual ~CustomCatalogClient() = default;

    // Sent with every catalogue request; set before each catalogue sync.
    CatalogClientProfile profile{};

    // One item with its versions; none for 404 or a body naming no item.
    virtual QCoro::Task<std::optional<CustomCatalogItemResult>> fetchItem(QString catalogUrl,
                                                                          HttpHeaders headers, QString itemId,
                                                                          std::optional<QString> locale,
                                                                          QString sourceId) = 0;
    // A series' seasons with their episode records; empty for 404.
    virtual QCoro::Task<QList<SeriesSeasonDetails>> fetchEpisodes(QString catalogUrl, HttpHeaders headers,
                                                                  QString itemId,
                                                                  std::optional<QString> locale,
                                                                  CatalogEpisodesQuery query) = 0;

    // This device's identity for the given app version.
    virtual CatalogClientProfile profileForDevice(std::optional<QString> appVersion) const;
    // GET of the catalogue document, parsed off the loop.
    virtual QCoro::Task<CustomCatalogParseResult> fetchRoot(QString location,
                                                            std::optional<QString> appVersion,
                                                            HttpHeaders headers, CatalogClientProfile profile,
                                                            QString sourceId) = 0;
    // Parses a document on the calling thread (no packed plan).
    virtual CustomCatalogParseResult parse(QString text, std::optional<QString> appVersion,
                                           CatalogClientProfile profile, QString sourceId) = 0;
    // Parses document bytes, off the loop when large (with a packed plan then).
    virtual QCoro::Task<CustomCatalogParseResult> parseCatalogBodyInIsolate(QByteArray bytes,
                                                                            std::optional<QString> appVersion,
                                                                            CatalogClientProfile profile,
                                                                            QString sourceId) = 0;
    // A page of the location's browse listing.
    virtual QCoro::Task<CustomCatalogPage> browse(QString location, HttpHeaders headers, int limit,
                                                  std::optional<QString> locale, QString sourceId,
                                                  int page = 1) = 0;
    // The first page of the catalogue's own search for the query. 404 throws
    // CatalogSearchUnsupportedException; the caller bounds the wait.
    virtual QCoro::Task<CustomCatalogPage> search(QString catalogUrl, HttpHeaders headers, int limit,
                                                  std::optional<QString> locale, QString query,
                                                  QString sourceId) = 0;

    // None for a blank token; else "Authorization" with the trimmed token, as a bearer token
    // unless it already names that scheme.
    static std::optional<HttpHeaders> authHeaders(const std::optional<QString>& token);
};

// The client of a program without catalogue support: every request fails with one message.
class UnavailableCustomCatalogClient final : public CustomCatalogClient {
public:
    bool available() const override { return false; }
    QCoro::Task<CustomCatalogParseResult> fetchRoot(QString location, std::optional<QString> appVersion,
                                                    HttpHeaders headers, CatalogClientProfile profile,
                                                    QString sourceId) override;
    CustomCatalogParseResult parse(QString text, std::optional<QString> appVersion,
                                   CatalogClientProfile profile, QString sourceId) override;
    QCoro::Task<CustomCatalogParseResult> parseCatalogBodyInIsolate(QByteArray bytes,
                                                                    std::optional<QString> appVersion,
                                                                    CatalogClientProfile profile,
                                                                    QString sourceId) override;
    QCoro::Task<CustomCatalogPage> browse(QString location, HttpHeaders headers, int limit,
                                          std::optional<QString> locale, QString sourceId, int page) override;
    QCoro::Task<CustomCatalogPage> search(QString catalogUrl, HttpHeaders headers, int limit,
                                          std::optional<QString> locale, QString query,
                                          QString sourceId) override;
    QCoro::Task<std::optional<CustomCatalogItemResult>> fetchItem(QString catalogUrl, HttpHeaders headers,
                                                                  QString itemId,
                                                                  std::optional<QString> locale,
                                                                  QString sourceId) override;
    QCoro::Task<QList<SeriesSeasonDetails>> fetchEpisodes(QString catalogUrl, HttpHeaders headers,
                                                          QString itemId, std::optional<QString> locale,
                                                          CatalogEpisodesQuery query) override;
};

// An absolute guide URL stays; a relative one is resolved against the catalogue's location;
// none for a blank one.
std::optional<QString> resolveCatalogEpgUrl(const std::optional<QString>& guideUrl, const QString& location);

} // namespace zelv

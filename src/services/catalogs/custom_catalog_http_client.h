#pragma once

// The catalogue client of the program: every request on the catalogues' HTTP client carries
// this device's identity; root documents are parsed off the loop; the query API's answers are
// read with the document reader. It remembers, per catalogue, the named sources and play
// headers of its last root document for the query answers that follow.

#include "services/catalogs/catalog_client_gate.h"
#include "services/catalogs/custom_catalog_client.h"
#include "services/catalogs/custom_catalog_reader.h"

#include "foundation/background/request_context.h"

#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>

namespace zelv {

class HttpClient;
class TaskScope;

class HttpCustomCatalogClient final : public CustomCatalogClient,
                                      public std::enable_shared_from_this<HttpCustomCatalogClient> {
public:
    // Bounds of a root document (the whole exchange) and of a query answer.
    struct Limits {
        int64_t rootBytes = int64_t(64) * 1024 * 1024;
        std::chrono::milliseconds rootTotal{180000};
        int64_t answerBytes = int64_t(8) * 1024 * 1024;
        std::chrono::milliseconds answerHead{30000};
        std::chrono::milliseconds answerSilence{60000};
    };

    explicit HttpCustomCatalogClient(std::shared_ptr<HttpClient> http);
    HttpCustomCatalogClient(std::shared_ptr<HttpClient> http, Limits limits);
    ~HttpCustomCatalogClient() override;

    bool available() const override { return true; }
    const std::shared_ptr<HttpClient>& http() const { return m_http; }
    QCoro::Task<CustomCatalogParseResult> fetchRoot(QString location, std::optional<QString> appVersion,
                                                    HttpHeaders headers, CatalogClientProfile profile,
                                                    QString sourceId) override;
    CustomCatalogParseResult parse(QString text, std::optional<QString> appVersion,
                                   CatalogClientProfile profile, QString sourceId) override;
    // A file the user opened: its local paths are kept.
    QCoro::Task<CustomCatalogParseResult> parseCatalogBodyInIsolate(QByteArray bytes,
                                                                    std::optional<QString> appVersion,
                                                                    CatalogClientProfile profile,
                                                                    QString sourceId) override;
    QCoro::Task<CustomCatalogPage> browse(QString location, HttpHeaders headers, int limit,
                                          std::optional<QString> locale, QString sourceId, int page) override;
    QCoro::Task<CustomCatalogPage> search(QString catalogUrl, HttpHeaders headers, int limit,
                                          std::optional<QString> locale, QString query,
                                          QString sourceId) override;
    // The same for work the user waits for: its request carries that work's context, so the
    // gate does not hold it back behind the very work that waits for it.
    QCoro::Task<CustomCatalogPage> search(RequestContext context, QString catalogUrl, HttpHeaders headers,
                                          int limit, std::optional<QString> locale, QString query,
                                          QString sourceId);
    QCoro::Task<std::optional<CustomCatalogItemResult>> fetchItem(QString catalogUrl, HttpHeaders headers,
                                                                  QString itemId,
                                                                  std::optional<QString> locale,
                                                                  QString sourceId) override;
    QCoro::Task<QList<SeriesSeasonDetails>> fetchEpisodes(QString catalogUrl, HttpHeaders headers,
                                                          QString itemId, std::optional<QString> locale,
                                                          CatalogEpisodesQuery query) override;

    void rememberNamedSources(const QString& catalog, const QList<CatalogNamedSourceGate>& sources);
    void rememberPlayHeaders(const QString& catalog, const HeaderMap& headers);
    QMap<QString, CatalogClientGate> namedSourcesFor(const QString& catalog) const;
    HeaderMap playHeadersFor(const QString& catalog) const;

    // The query API's address of path below the catalogue's root.
    static QUrl joinApi(const QString& root, const QString& path);
    // The identity query added where the address does not carry its keys, before any fragment.
    static QUrl withClientQuery(const QUrl& url, const std::optional<CatalogClientProfile>& profile);

private:
    struct Answer {
        int status = 0;
        QByteArray body{};
        std::optional<QString> contentType{};
    };
    QCoro::Task<Answer> get(QUrl url, HttpHeaders headers, RequestContext context);
    QCoro::Task<CustomCatalogPage> parsePageAsync(QByteArray body, QString catalog, QString sourceId,
                                                  std::optional<QString> query);

    std::shared_ptr<HttpClient> m_http;
    Limits m_limits;
    QMap<QString, QMap<QString, CatalogClientGate>> m_gatesByCatalog;
    QMap<QString, HeaderMap> m_headersByCatalog;
    // Item and episode answers are read on the loop by this one reader.
    CustomCatalogReader m_reader;
    // The refused bodies read to their end, so that their request slots go back.
    std::unique_ptr<TaskScope> m_drains;
};

// Parses document bytes off the loop; from 65,536 bytes on the films and series come back packed.
QCoro::Task<CustomCatalogParseResult> parseCatalogBodyInIsolate(QByteArray bytes,
                                                                std::optional<QString> appVersion,
                                                                CatalogClientProfile profile,
                                                                QString sourceId, bool allowLocalPaths);

// The catalogue's own error text ("error", "message", "detail", "errorMessage", or such an object's).
std::optional<QString> catalogErrorMessage(const JsonObject& answer);
// The catalogue's own search through the client, with the context of the work that waits for it
// when the client is the program's own.
QCoro::Task<CustomCatalogPage> searchCustomCatalog(CustomCatalogClient& client, RequestContext context,
                                                   QString catalogUrl, HttpHeaders headers, int limit,
                                                   std::optional<QString> locale, QString query,
                                                   QString sourceId);

// That text, else "Catalog <operation> failed (<status>)".
QString catalogHttpError(const QString& operation, int status, const QByteArray& body);

} // namespace zelv

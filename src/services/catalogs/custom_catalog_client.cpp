// The catalogue client's shared helpers and the unavailable client of a program without catalogues.

#include "services/catalogs/custom_catalog_client.h"

#include "base/zelv_error.h"
#include "services/catalogs/catalog_client_identity.h"

#include <QUrl>

namespace zelv {

namespace {

// Holds what catalogue clients share: the device profile, the authorization header and the
// resolving of guide addresses. The unavailable client answers its requests with the one error
// built here. Its parse throws straight from the call, while its coroutine methods hand the error
// over through their task.
ZelvError unavailable() {
    return ZelvError(QStringLiteral("Custom catalogs are not available in this build"));
}

} // namespace

CatalogClientProfile CustomCatalogClient::profileForDevice(std::optional<QString> appVersion) const {
    return catalogClientProfileForDevice(std::move(appVersion));
}

std::optional<HttpHeaders> CustomCatalogClient::authHeaders(const std::optional<QString>& token) {
    if (!token) return std::nullopt;
    const QString t = token->trimmed();
    if (t.isEmpty()) return std::nullopt;
    HttpHeaders h;
    // The scheme is matched in any case and with its space: "BEARER abc" is sent as written, "abc"
    // becomes "Bearer abc".
    h.set(QStringLiteral("Authorization"),
          t.startsWith(u"bearer ", Qt::CaseInsensitive) ? t : QStringLiteral("Bearer ") + t);
    return h;
}

QCoro::Task<CustomCatalogParseResult>
UnavailableCustomCatalogClient::fetchRoot(QString, std::optional<QString>, HttpHeaders, CatalogClientProfile,
                                          QString) {
    throw unavailable();
    // Never reached, but it makes the function a coroutine: the error is stored in the task and
    // rethrown where that is awaited. Without it the throw would leave the call itself.
    co_return CustomCatalogParseResult{};
}

CustomCatalogParseResult UnavailableCustomCatalogClient::parse(QString, std::optional<QString>,
                                                               CatalogClientProfile, QString) {
    throw unavailable();
}

QCoro::Task<CustomCatalogParseResult>
UnavailableCustomCatalogClient::parseCatalogBodyInIsolate(QByteArray, std::optional<QString>,
                                                          CatalogClientProfile, QString) {
    throw unavailable();
    co_return CustomCatalogParseResult{};
}

QCoro::Task<CustomCatalogPage> UnavailableCustomCatalogClient::browse(QString, HttpHeaders, int,
                                                                      std::optional<QString>, QString, int) {
    throw unavailable();
    co_return CustomCatalogPage{};
}

QCoro::Task<CustomCatalogPage>
UnavailableCustomCatalogClient::search(QString, HttpHeaders, int, std::optional<QString>, QString, QString) {
    throw unavailable();
    co_return CustomCatalogPage{};
}

QCoro::Task<std::optional<CustomCatalogItemResult>>
UnavailableCustomCatalogClient::fetchItem(QString, HttpHeaders, QString, std::optional<QString>, QString) {
    // Fails rather than answering none, which would read as a catalogue that lacks the item.
    throw unavailable();
    co_return std::nullopt;
}

QCoro::Task<QList<SeriesSeasonDetails>> UnavailableCustomCatalogClient::fetchEpisodes(QString, HttpHeaders,
                                                                                      QString,
                                                                                      std::optional<QString>,
                                                                                      CatalogEpisodesQuery) {
    throw unavailable();
    co_return QList<SeriesSeasonDetails>{};
}

std::optional<QString> resolveCatalogEpgUrl(const std::optional<QString>& guideUrl, const QString& location) {
    if (!guideUrl) return std::nullopt;
    const QString g = guideUrl->trimmed();
    if (g.isEmpty()) return std::nullopt;
    const QUrl base(location.trimmed());
    const QString baseScheme = base.scheme().toLower();
    // A catalogue on a web server names no file of this device.
    const bool remote = baseScheme == u"http" || baseScheme == u"https";
    auto allowed = [&](const QString& u) -> std::optional<QString> {
        if (remote && !u.startsWith(u"http://", Qt::CaseInsensitive) &&
            !u.startsWith(u"https://", Qt::CaseInsensitive))
            return std::nullopt;
        return u;
    };
    const QUrl url(g);
    // An absolute guide skips the base's path but not the check on its scheme.
    if (url.isValid() && !url.scheme().isEmpty() && !url.isRelative()) return allowed(g);
    // Without a usable base, such as the plain path "/srv/list.json", a relative guide comes back
    // trimmed but unresolved.
    if (!base.isValid() || base.scheme().isEmpty()) return g;
    // The guide replaces the last segment of the base's path: "guide.xml" against "/a/list.json"
    // gives "/a/guide.xml", while "/guide.xml" starts at the root.
    return allowed(base.resolved(url).toString());
}

} // namespace zelv

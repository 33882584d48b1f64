// Stand-ins for the item and episode requests until the catalogue client answers them.

#include "services/catalogs/custom_catalog_client.h"

#include "base/zelv_error.h"

namespace zelv {

// Both requests fail with a ZelvError once they run and use none of their arguments.
QCoro::Task<std::optional<CustomCatalogItemResult>>
CustomCatalogClient::fetchItem(QString, HttpHeaders, QString, std::optional<QString>, QString) {
    throw ZelvError(QStringLiteral("Custom catalogs are not available in this build"));
    // Never reached, but a co_return makes this function a coroutine, so the error surfaces where
    // the task is awaited and not at the call.
    co_return std::nullopt;
}

QCoro::Task<QList<SeriesSeasonDetails>> CustomCatalogClient::fetchEpisodes(QString, HttpHeaders, QString,
                                                                           std::optional<QString>,
                                                                           CatalogEpisodesQuery) {
    throw ZelvError(QStringLiteral("Custom catalogs are not available in this build"));
    co_return QList<SeriesSeasonDetails>{};
}

} // namespace zelv

#include "services/catalogs/remote_catalog_search.h"

namespace zelv {

QCoro::Task<QList<MediaItem>> UnavailableRemoteCatalogSearch::searchSource(IptvSource, QString) {
    co_return QList<MediaItem>{};
}

} // namespace zelv

// Until the series loader lands: no series info, no catalogue shells.

#include "library/details/series_loader.h"

namespace zelv {

QCoro::Task<SeriesInfo> SeriesLoader::loadSeriesInfo(MediaItem series) {
    co_return SeriesInfo({.seriesId = series.id()});
}

QCoro::Task<std::optional<MediaDetails>> SeriesLoader::ensureCustomCatalogDetails(MediaItem) {
    co_return std::nullopt;
}

} // namespace zelv

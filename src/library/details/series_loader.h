#pragma once

// Series info and the custom catalogue's details and series shells.

#include "models/media_details.h"
#include "models/media_item.h"
#include "models/series_info.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class SeriesLoader final : public QObject {
    Q_OBJECT

public:
    SeriesLoader(LibraryContext& ctx, LibraryProvider& lib);

    // The series as seasons with episodes, from its source (user-facing work).
    QCoro::Task<SeriesInfo> loadSeriesInfo(MediaItem series);
    // The custom catalogue's shell of the item, fetched when the cached one is not good enough.
    QCoro::Task<std::optional<MediaDetails>> ensureCustomCatalogDetails(MediaItem item);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv

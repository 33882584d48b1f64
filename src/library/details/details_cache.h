#pragma once

// The details of titles the library has fetched or been given, their cache and its write-behind.

#include "models/media_details.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class DetailsCache final : public QObject {
    Q_OBJECT

public:
    DetailsCache(LibraryContext& ctx, LibraryProvider& lib);

    // The cached record of the item, or none.
    std::optional<MediaDetails> detailsFor(const MediaItem& item) const;
    // Stores the record under all its keys and schedules the write-behind save.
    QCoro::Task<> cacheDetails(MediaDetails details, bool notify = true);
    // Merges the details onto every library copy of the item.
    QCoro::Task<> applyDetailsToCatalog(MediaItem item, MediaDetails details);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv

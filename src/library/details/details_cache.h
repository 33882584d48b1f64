#pragma once

// The details of titles the library has fetched or been given, their cache and its write-behind.

#include "models/media_details.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class DetailsCache final : public QObject {
    Q_OBJECT

public:
    DetailsCache(LibraryContext& ctx, LibraryProvider& lib);

    // The cached record of the item: its details id (else id), id, stream id, then the
    // provider keys of its external ids; none when no key hits.
    std::optional<MediaDetails> detailsFor(const MediaItem& item) const;
    // Stores the record under all its keys, schedules the write-behind and (when asked) notifies.
    QCoro::Task<> cacheDetails(MediaDetails details, bool notify = true);
    // The key of a resolved custom-catalogue episode: source id (empty when none), "|ep|", id.
    static QString customCatalogEpisodeCacheKey(const std::optional<QString>& sourceId,
                                                const QString& episodeId);
    // The details of a title from the cache, else its source; none when nothing is known of it.
    QCoro::Task<std::optional<MediaDetails>> loadMediaDetails(MediaItem item, bool forceRefresh = false);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv

#pragma once

// One row per title in a search or a shelf: films and series of one family (across sources and
// editions) collapse to the family's preferred variant, the editions of one live channel to the
// copy with catch-up, while guide hits, episodes and local items stay. The dedupe key is the
// identity the home, catalogue and My List rows share. Synchronous, on the event loop.

#include "models/media_item.h"

#include <QList>
#include <QString>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class SearchCollapse {
public:
    SearchCollapse(LibraryContext& ctx, LibraryProvider& lib);

    // At most limit items, best first for the query (by display title for a blank one); the
    // input is not changed.
    QList<MediaItem> collapseSearchHits(const QList<MediaItem>& hits, int limit, const QString& query);
    // The key under which two items count as one title; never empty.
    QString searchDedupeKey(const MediaItem& item);

private:
    LibraryProvider& m_lib;
};

} // namespace zelv

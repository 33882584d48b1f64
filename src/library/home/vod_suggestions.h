#pragma once

// What to watch next while a film or series plays: titles of its catalogue group, then
// recommended titles that share a genre, then the home previews (its own kind first). The list
// from memory comes at once; the one from the catalogue database's sample replaces it.

#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class VodSuggestions {
public:
    VodSuggestions(LibraryContext& ctx, LibraryProvider& lib);

    // At most count titles, never the item itself or its series.
    QList<MediaItem> vodSuggestionsFor(const MediaItem& item, int count);
    QCoro::Task<QList<MediaItem>> vodSuggestionsForAsync(MediaItem item, int count);

private:
    QList<MediaItem> fill(const MediaItem& item, const QList<MediaItem>& sample, int count);

    LibraryProvider& m_lib;
};

} // namespace zelv

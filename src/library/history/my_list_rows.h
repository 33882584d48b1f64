#pragma once

// The rows My List shows for a source. The own list (for Local and All): rows of visible
// sources only, an episode as its series, one row per title, a film as its family's chosen
// edition. All adds the tracker lists after it, and a tracker source is its list alone; the
// tracker sync is not built, so those lists are empty.

#include "models/media_item.h"

#include <QList>

namespace zelv {

class LibraryProvider;
enum class MyListSourceFilter;

class MyListRows {
public:
    static QList<MediaItem> myListBrowseItems(LibraryProvider& lib, MyListSourceFilter source);
};

} // namespace zelv

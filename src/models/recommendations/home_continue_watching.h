#pragma once

// The identity keys under which two items stand for the same title, whichever source, id scheme
// or episode they come from, and the home screen's continue-watching row built on them.

#include "models/media_item.h"
#include "models/recommendations/title_keys.h"

#include <QList>
#include <QSet>
#include <QString>

namespace zelv {

class HomeContinueWatching {
public:
    HomeContinueWatching() = delete;

    static QSet<QString> identityKeys(const MediaItem& item, const TitleKeys& keys);
    static bool overlaps(const MediaItem& item, const QSet<QString>& keySet, const TitleKeys& keys);
    static QSet<QString> keySet(const QList<MediaItem>& items, const TitleKeys& keys);
    // The row to show: the current rows, topped up from the snapshot's where they are shorter
    // and its titles are still backed by history; never a title of the watching row.
    static QList<MediaItem> resolve(const QSet<QString>& supportKeys, const QList<MediaItem>& currentRows,
                                    bool loading, const QList<MediaItem>& snapshotRows,
                                    const QList<MediaItem>& watchingItems, const TitleKeys& keys);
};

} // namespace zelv

/*
 * Builds live playlist channels whose title and address both follow from the id, and reads results
 * back as plain id lists.
 */
#pragma once

// Small records and readings shared by the start-up and reload tests.

#include "models/media_item.h"

#include <QSet>
#include <QStringList>

namespace zelv::test {

inline MediaItem liveChannel(const QString& id, const QString& sourceId) {
    MediaItem::Data d;
    d.id = id;
    d.title = u"Channel " + id;
    d.playUrl = u"http://127.0.0.1/live/" + id;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = sourceId;
    return MediaItem(d);
}

inline QStringList idsOf(const QList<MediaItem>& items) {
    QStringList ids;
    for (const MediaItem& i : items)
        ids.append(i.id());
    return ids;
}

// A QSet has no fixed iteration order, so sorting is what lets two equal sets compare equal as
// lists.
inline QStringList sorted(QSet<QString> set) {
    QStringList out(set.begin(), set.end());
    out.sort();
    return out;
}

} // namespace zelv::test

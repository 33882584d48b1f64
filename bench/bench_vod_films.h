#pragma once

// The in-memory films the on-demand benches run on: a third of the titles in two or three
// editions (" 4K", " [FR]") from other sources, the rest alone.

#include "models/media_item.h"

#include <QList>
#include <QString>

namespace zelv::bench {

inline QList<MediaItem> filmsOf(int count, const QString& prefix) {
    static const char* const kEditions[] = {"", " 4K", " [FR]"};
    QList<MediaItem> out;
    out.reserve(count);
    int family = 0;
    while (out.size() < count) {
        const int editions = family % 3 == 0 ? 2 + family % 2 : 1;
        for (int e = 0; e < editions && out.size() < count; ++e) {
            MediaItem::Data d;
            d.id = prefix + QString::number(out.size());
            d.title = prefix + u" Film " + QString::number(family) + u" (" +
                      QString::number(1950 + family % 70) + u")" + QString::fromLatin1(kEditions[e]);
            d.kind = MediaKind::vod;
            d.origin = MediaOrigin::iptvXtream;
            d.sourceId = QStringLiteral("s%1").arg(e);
            d.playUrl = u"http://x.test/movie/" + d.id + u".mp4";
            out.append(MediaItem(std::move(d)));
        }
        ++family;
    }
    return out;
}

} // namespace zelv::bench

#pragma once

// The in-memory live channels the live benches run on: the first third in quality families of
// three (" HD", " FHD", " 4K"), the rest alone, in 200 groups of one playlist source.

#include "models/media_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelv::bench {

struct BenchLiveChannelsShape {
    int count = 100000;
    // Each value renames the middle channel: a new list with new content.
    std::optional<int> renameMiddle{};
    // Channels carry guide ids, one per family.
    bool guideIds = false;
};

inline QList<MediaItem> benchLiveChannels(const BenchLiveChannelsShape& shape) {
    static const char* const kTags[] = {" HD", " FHD", " 4K"};
    QList<MediaItem> out;
    out.reserve(shape.count);
    for (int i = 0; i < shape.count; ++i) {
        const bool family = i < shape.count / 3;
        const int name = family ? i / 3 : i;
        MediaItem::Data d;
        d.id = QStringLiteral("live-") + QString::number(i);
        d.title = QStringLiteral("Channel ") + QString::number(name) + QString::fromLatin1(kTags[i % 3]);
        if (shape.renameMiddle && i == shape.count / 2) d.title += QString::number(*shape.renameMiddle);
        d.kind = MediaKind::live;
        d.origin = MediaOrigin::iptvM3u;
        d.sourceId = QStringLiteral("3f1c2a9e-8b7d-4c55-9e21-100001");
        d.streamId = d.id;
        if (shape.guideIds)
            d.epgChannelId = QStringLiteral("ch") + QString::number(name) + QStringLiteral(".tv");
        d.playUrl = QStringLiteral("http://provider.test/live/") + QString::number(i) + QStringLiteral(".ts");
        d.group = QStringLiteral("Group ") + QString::number(i % 200);
        out.append(MediaItem(std::move(d)));
    }
    return out;
}

} // namespace zelv::bench

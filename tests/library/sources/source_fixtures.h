/*
 * Builds source and media item records from a few arguments, leaving the remaining fields to the
 * caller's extra record.
 */
#pragma once

// Small records for the source tests.

#include "models/iptv_source.h"
#include "models/media_item.h"

namespace zelv::test {

inline IptvSource sourceOf(QString id, IptvSourceType type, QString name = QStringLiteral("S"),
                           IptvSource::Fields extra = {}) {
    // The named arguments are written after extra is taken over, so they win over the same fields
    // in it.
    IptvSource::Fields f = std::move(extra);
    f.id = std::move(id);
    f.type = type;
    f.name = std::move(name);
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

inline MediaItem itemOf(QString id, MediaOrigin origin, std::optional<QString> sourceId, QString playUrl = {},
                        MediaItem::Data extra = {}) {
    MediaItem::Data d = std::move(extra);
    d.id = std::move(id);
    d.title = d.id;
    // An empty play URL becomes a test address ending in the id.
    d.playUrl = playUrl.isEmpty() ? QStringLiteral("http://x.test/") + d.id : std::move(playUrl);
    d.origin = origin;
    d.sourceId = std::move(sourceId);
    return MediaItem(std::move(d));
}

} // namespace zelv::test

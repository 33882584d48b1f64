/*
 * Builds predictable media items and turns records to and from JSON text, so a test can compare
 * what a store gives back with what went in.
 */
#pragma once

// Sample records for the library store tests, each with values away from its defaults.

#include "base/json.h"
#include "foundation/files/json_map.h"
#include "models/media_item.h"

#include <QList>
#include <QString>

#include <string>
#include <vector>

namespace zelv::test {

template <typename R> R fromJsonText(std::string_view json) {
    const JsonDocument doc = JsonDocument::parse(json);
    return R::fromJson(doc.root().toObject());
}

template <typename R> std::string jsonOf(const R& r) {
    return r.toJson();
}

template <typename R> std::vector<std::string> jsonOf(const QList<R>& list) {
    std::vector<std::string> out;
    for (const R& r : list)
        out.push_back(r.toJson());
    return out;
}

// The index alone decides the varying fields: item 13 is in "Group 3", has progress 0.3, year 2003
// and day 14; odd indexes are vod, even ones series.
inline MediaItem sampleItem(int i, MediaOrigin origin = MediaOrigin::url) {
    MediaItem::Data d;
    d.id = QStringLiteral("item-") + QString::number(i);
    d.title = QStringLiteral("Fïlm ") + QString::number(i);
    d.playUrl = QStringLiteral("https://media.example/") + QString::number(i) + QStringLiteral(".mkv");
    d.kind = i % 2 ? MediaKind::vod : MediaKind::series;
    d.origin = origin;
    d.group = QStringLiteral("Group ") + QString::number(i % 5);
    d.progress = (i % 10) / 10.0;
    d.year = 1990 + i % 30;
    d.genres = {QStringLiteral("Drama"), QStringLiteral("Comedy")};
    d.rating = 7.5;
    d.httpHeaders = {{QStringLiteral("Referer"), QStringLiteral("https://media.example/")}};
    // The remainder keeps the day between 1 and 28, so every index from zero up gives a valid
    // date.
    d.updatedAt = DateTime::utc(2024, 3, 1 + i % 28, 12, 0, 0, i % 1000);
    return MediaItem(std::move(d));
}

// Calls with separate index ranges share no id, and a count of zero gives an empty list.
inline QList<MediaItem> sampleItems(int count, int from = 0) {
    QList<MediaItem> out;
    for (int i = 0; i < count; ++i)
        out.append(sampleItem(from + i));
    return out;
}

} // namespace zelv::test

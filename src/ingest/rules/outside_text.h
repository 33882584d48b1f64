#pragma once

// Texts and artwork addresses that come from outside (playlists, guides, servers) as the rows
// keep them: a hostile playlist can send a title of ten megabytes, names full of NULs or a logo
// that points at a script or a file of the device. Applied once, where the rows are made.

#include "models/iptv_category.h"
#include "models/media_item.h"
#include "storage/live/live_channel_db_rows.h"

#include <QString>

#include <optional>

namespace zelv::outside {

// Names, titles, group and channel names.
inline constexpr qsizetype kMaxNameLength = 1024;
// Descriptions and plots.
inline constexpr qsizetype kMaxDescriptionLength = 16384;

// NUL and the other control characters removed (a tab becomes a space; a description keeps its
// line breaks), then cut at maxLength UTF-16 units without splitting a surrogate pair. The text
// is left untouched, without a copy, when it needs neither. True when it changed.
bool boundText(QString& text, qsizetype maxLength, bool keepLineBreaks = false);
// The same on an optional text; one that ends up empty becomes absent.
void boundText(std::optional<QString>& text, qsizetype maxLength, bool keepLineBreaks = false);

inline void boundName(QString& text) {
    boundText(text, kMaxNameLength);
}
inline void boundName(std::optional<QString>& text) {
    boundText(text, kMaxNameLength);
}
inline void boundDescription(std::optional<QString>& text) {
    boundText(text, kMaxDescriptionLength, true);
}

// An artwork address as the rows may keep it: http and https only, and "file:" when the list
// that names it is a local one the user opened. Every other scheme (javascript:, data:, qrc:,
// a bare path) gives none: the image loader only fetches, it never opens what a list names.
std::optional<QString> safeArtworkUrl(const std::optional<QString>& url, bool allowLocalFiles);

// A name that must not end up empty: one that bounding empties becomes the fallback.
void boundName(QString& text, const QString& fallback);

// The rows a server sends (Xtream, Stalker): names bounded (an emptied title or category name
// becomes the fallback), the plot as a description, artwork only over http(s) since a server
// never names a file of this device.
void boundServerItem(MediaItem::Data& item, const QString& fallbackTitle);
void boundServerRow(LiveChannelRow& row, const QString& fallbackTitle);
void boundServerCategory(IptvCategory::Fields& category, const QString& fallbackName);

} // namespace zelv::outside

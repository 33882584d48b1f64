#pragma once

// Texts and artwork addresses that come from outside (playlists, guides, servers) as the rows
// keep them: a hostile playlist can send a title of ten megabytes, names full of NULs or a logo
// that points at a script or a file of the device. Applied once, where the rows are made.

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

} // namespace zelv::outside

#pragma once

// The shapes of torrent links: magnet URIs and ".torrent" files (paths or URLs), and the title a
// magnet link names.

#include <QString>

namespace zelv {

// The trimmed, lower-cased text starts with "magnet:".
bool isMagnetUri(const QString& text);
// A magnet URI, or a path or URL whose path ends in ".torrent".
bool looksLikeTorrentPlayUrl(const QString& text);
// The magnet's "dn" parameter ("+" as blanks, percent-decoded; the raw value when that fails),
// else "Torrent " and the first 8 characters of its info hash and "…", else "Torrent".
QString magnetDisplayName(const QString& link);

} // namespace zelv

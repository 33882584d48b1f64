#pragma once

// Items for files, links and magnet links that the operating system hands to the application.

#include "models/media_item.h"

#include <QString>

namespace zelv {

// A magnet link or a local ".torrent" file becomes a torrent item, another "file:" or
// "content:" location a local item, anything else a network link.
MediaItem mediaItemFromExternalUri(const QString& uri, const QString& itemId);

// The trimmed file name without one trailing media or torrent extension (any letter case).
QString displayTitleFromFileName(const QString& fileName);

} // namespace zelv

#pragma once

// Whether a source's location (a playlist, a custom catalogue, a guide file) is a file on the
// device, its folder, and entry locations made absolute against it. Plain text functions: no
// file is touched.

#include "models/media_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelv {

class LocalSourcePath {
public:
    LocalSourcePath() = delete;

    // The file path of a "file:" URI, an absolute or drive path, or a relative name ending in
    // ".m3u", ".m3u8", ".json", ".xml", ".xml.gz" or ".gz"; nullopt for anything else (http,
    // https, asset and every other scheme included).
    static std::optional<QString> tryLocalFilePath(const QString& location);
    // http or https, any letter case.
    static bool isRemoteUrl(const QString& text);
    // The folder of tryLocalFilePath.
    static std::optional<QString> localBaseDir(const QString& location);

    // An absolute path, or a URI of a known stream or file scheme (magnet and content included).
    static bool isAbsolutePlayUrl(const QString& text);
    // The trimmed location, joined to the folder and normalised when it is relative.
    static QString resolveEntryUrl(const QString& playUrl, const QString& baseDir);
    // Every play URL resolved; without a folder (or with no items) the very list given.
    static QList<MediaItem> resolveEntryUrls(const QList<MediaItem>& items,
                                             const std::optional<QString>& baseDir);
};

} // namespace zelv

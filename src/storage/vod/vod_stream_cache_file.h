#pragma once

// The on-demand stream cache file "vod_stream_cache.json": the films and series the library
// keeps in memory when it does not use the catalogue database, and the source of the one-time
// move into it. Loading parses on a worker thread that streams rows in chunks of 400 and drops
// rows of sources that no longer exist.

#include "models/media_item.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace zelv {

class VodStreamCacheFile {
public:
    static inline const QString kFileName = QStringLiteral("vod_stream_cache.json");
    static inline const QString kLocalSourceId = QStringLiteral("__local__");
    static constexpr int kChunkRows = 400;

    explicit VodStreamCacheFile(std::function<QString()> profileFolder);

    // Writes the films and series among the items ("[]" for none); failures are swallowed.
    QCoro::Task<> saveVodCache(QList<MediaItem> items);
    // Rows without a source, of local media and of the known sources; empty for a missing or
    // empty file. A file that can't be read or is no list of titles is copied aside and fails
    // with UnreadableSectionError: it is never taken for an empty cache.
    QCoro::Task<QList<MediaItem>> loadVodCache(QSet<QString> knownSourceIds);
    // Fails when the bytes are not a readable JSON list.
    static QCoro::Task<QList<MediaItem>> parseVodCacheBytesChunked(QByteArray bytes,
                                                                   QStringList knownSourceIds);

private:
    std::function<QString()> m_profileFolder;
};

} // namespace zelv

/*
 * Writes the films and series of a library to one JSON array and reads them back without holding
 * up the event loop. Saving filters on the loop in time slices, then serialises and writes in a
 * compute job. Loading reads the bytes in such a job and passes them to a parsing worker, which
 * filters by source and sends row views through a channel; the loop turns these into items. The
 * two directions treat failure differently: a failed save is silent, a failed load throws, so the
 * caller can tell an unreadable cache from an empty one.
 */
#include "storage/vod/vod_stream_cache_file.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/files/atomic_file_writer.h"
#include "foundation/files/damaged_copy.h"
#include "foundation/files/json_map.h"
#include "foundation/network/network_errors.h"
#include "storage/stores/library_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace zelv {

VodStreamCacheFile::VodStreamCacheFile(std::function<QString()> profileFolder)
    : m_profileFolder(std::move(profileFolder)) {}

// The items come by value, so the coroutine owns the list it walks across its suspensions. With
// nothing to keep, an empty array is still written and replaces the earlier contents.
QCoro::Task<> VodStreamCacheFile::saveVodCache(QList<MediaItem> items) {
    QList<MediaItem> kept;
    SliceWatch watch;
    for (const MediaItem& item : items) {
        if (item.kind() != MediaKind::vod && item.kind() != MediaKind::series) continue;
        kept.append(item);
        co_await yieldUiSlice(watch, kept.size() - 1, kDefaultSliceCheckMask,
                              QStringLiteral("vod-cache-save-maps"));
    }
    try {
        // The folder callback runs here on the loop; the job gets only copies of the path and the
        // rows, so it doesn't touch this object.
        const QString path = QDir(m_profileFolder()).filePath(kFileName);
        co_await zelvCompute(
            [kept, path] {
                JsonWriter w;
                w.beginArray();
                for (const MediaItem& item : kept)
                    item.writeJson(w);
                w.endArray();
                writeFileAtomically(path, w.text());
            },
            QStringLiteral("catalog-save"));
    } catch (const std::exception&) {
        // The previous file (if any) stays.
    }
}

QCoro::Task<QList<MediaItem>> VodStreamCacheFile::parseVodCacheBytesChunked(QByteArray bytes,
                                                                            QStringList knownSourceIds) {
    auto worker = Worker<QList<JsonMap>>::start(
        [bytes, knownSourceIds](std::stop_token stop, Channel<QList<JsonMap>>& out) {
            // Shared, because the row views sent to the loop refer to this document and are still
            // decoded after the worker function has returned.
            auto doc = std::make_shared<const JsonDocument>(JsonDocument::parse(bytes));
            const JsonValue root = doc->root();
            if (!root.isArray()) throw ZelvError(QStringLiteral("not a list of titles"));
            const QSet<QString> known(knownSourceIds.begin(), knownSourceIds.end());
            QList<JsonMap> chunk;
            const JsonArray arr = root.toArray();
            for (const JsonValue& e : arr) {
                if (stop.stop_requested()) return;
                if (!e.isObject()) continue;
                const JsonObject o = e.toObject();
                // A title of no source is written with a null id and is kept.
                const JsonValue sourceValue = o.value("sourceId");
                // A missing id and a null one both become an empty string, which the next test
                // lets through along with the local source and the known ones.
                const QString source = sourceValue.isMissingOrNull() ? QString() : sourceValue.textForm();
                if (!source.isEmpty() && source != kLocalSourceId && !known.contains(source)) continue;
                chunk.append(JsonMap::view(doc, e));
                // Only kept rows count towards a chunk: 1000 kept rows leave as 400, 400 and 200,
                // the last by the send after the loop. A refused send means the receiver is gone,
                // so parsing stops.
                if (chunk.size() == kChunkRows) {
                    if (!out.send(std::move(chunk), stop)) return;
                    chunk = {};
                }
            }
            if (!chunk.isEmpty()) out.send(std::move(chunk), stop);
        });
    QList<MediaItem> items;
    SliceWatch watch;
    while (auto chunk = co_await worker->next()) {
        // The wait for the chunk is not loop work.
        watch.reset();
        for (const JsonMap& m : *chunk) {
            // Only a format error is confined to its row; another exception ends the whole load.
            // An array whose rows all fail to decode therefore gives an empty list, not an error.
            try {
                const JsonObject o = m.object();
                items.append(MediaItem::fromJson(o));
            } catch (const JsonFormatError&) {
                // A row that does not decode is skipped; the others stay.
            }
            co_await yieldUiIfDue(watch, QStringLiteral("vod-cache-hydrate"));
        }
        co_await yieldAfterIsolateChunk();
    }
    co_return items;
}

QCoro::Task<QList<MediaItem>> VodStreamCacheFile::loadVodCache(QSet<QString> knownSourceIds) {
    QString path;
    QByteArray bytes;
    try {
        path = QDir(m_profileFolder()).filePath(kFileName);
        // Tens of megabytes: read off the loop.
        bytes = co_await zelvCompute(
            [path] {
                QFile f(path);
                // A missing file is a normal first start and yields no bytes, while one that
                // exists but won't open is an error. Without this test both would fail at the
                // open.
                if (!f.exists()) return QByteArray();
                if (!f.open(QIODevice::ReadOnly)) throw UnreadableSectionError(u"can't open " + kFileName);
                return f.readAll();
            },
            QStringLiteral("vod-cache-read"));
    } catch (const UnreadableSectionError&) {
        // Rethrown as it is; the handler below would wrap its text a second time.
        logW(u"vod", u"disk cache unreadable: can't open " + kFileName);
        throw;
    } catch (const std::exception& e) {
        throw UnreadableSectionError(kFileName + u": " + QString::fromUtf8(e.what()));
    }
    if (bytes.isEmpty()) co_return QList<MediaItem>();
    QElapsedTimer clock;
    clock.start();
    std::optional<QString> failure;
    QList<MediaItem> items;
    try {
        items = co_await parseVodCacheBytesChunked(bytes,
                                                   QStringList(knownSourceIds.begin(), knownSourceIds.end()));
    } catch (const std::exception& e) {
        failure = errorText(e);
        logW(u"vod", u"disk cache parse failed: " + *failure);
    }
    // From here the bytes were read but did not parse. The copy is made before the throw, since
    // the caller may go on to save over the same path.
    if (failure) {
        // Kept aside before a save can overwrite it; unreadable is never taken for empty.
        keepDamagedFile(path, QStringLiteral("not a readable JSON document"));
        throw UnreadableSectionError(kFileName + u": " + *failure);
    }
    logI(u"vod", u"disk cache parse " + QString::number(clock.elapsed()) + u"ms items=" +
                     QString::number(items.size()) + u" bytes=" + QString::number(bytes.size()));
    co_return items;
}

} // namespace zelv

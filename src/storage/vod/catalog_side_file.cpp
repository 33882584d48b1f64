/*
 * Saves and loads the catalogue items that are kept in a JSON file, with a preference as the
 * second place for both. A save filters the items on the calling loop and encodes and writes them
 * through zelvCompute. A load runs decode(), which sorts raw rows into kept and live ones, and
 * then hydrate(), which turns the rows into MediaItems and hands live ones to the caller's
 * handler. The same two steps serve the preference text, but without paths, so nothing is then
 * written back or copied aside.
 */
#include "storage/vod/catalog_side_file.h"

#include "base/log_hook.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/files/atomic_file_writer.h"
#include "foundation/files/damaged_copy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace zelv {

namespace {

// The same rule as in decodeCatalogMaps(), which applies it to the raw "kind" and "origin"
// strings. The two must change together: a row saved here but taken out there would vanish at the
// next load. Xtream items of other kinds than film and series do belong in the file.
bool belongsInFile(const MediaItem& item) {
    if (item.kind() == MediaKind::live) return false;
    return !(item.origin() == MediaOrigin::iptvXtream &&
             (item.kind() == MediaKind::vod || item.kind() == MediaKind::series));
}

void writeItems(JsonWriter& w, const QList<MediaItem>& items) {
    w.beginArray();
    for (const MediaItem& item : items)
        item.writeJson(w);
    w.endArray();
}

QByteArray encodeItems(const QList<MediaItem>& items) {
    JsonWriter w;
    writeItems(w, items);
    return w.toByteArray();
}

// Written in pieces as they are encoded: the text of 50,000 items (about 50 MB) is never held
// whole, and one small buffer serves the whole file.
void writeItemsFile(const QString& path, const QList<MediaItem>& items) {
    // 262,144 bytes. The size is checked after each whole item, so a piece can exceed this by up
    // to one item. At about 1 KB an item, a piece holds some 260 items.
    constexpr size_t kPieceBytes = size_t(256) << 10;
    AtomicFileStream file(path);
    JsonWriter w;
    w.beginArray();
    for (const MediaItem& item : items) {
        item.writeJson(w);
        if (w.size() >= kPieceBytes) {
            file.write(QByteArrayView(w.text().data(), qsizetype(w.size())));
            // Only the text is dropped. The writer must still know that it is inside an array, or
            // the next item's comma and the closing bracket would go wrong.
            w.clearBuffer();
        }
    }
    w.endArray();
    // The remainder: the items since the last full piece and the closing bracket. An empty list
    // writes its whole "[]" here.
    file.write(QByteArrayView(w.text().data(), qsizetype(w.size())));
    file.commit();
}

// Joins the rows' own JSON text without building MediaItems. Two rows give "[a,b]" and no rows
// give "[]", so a file whose rows were all taken out becomes an empty array and not an empty file.
std::string encodeMaps(const QList<JsonMap>& maps) {
    std::string out = "[";
    for (qsizetype i = 0; i < maps.size(); ++i) {
        if (i) out.push_back(',');
        maps.at(i).appendJsonText(out);
    }
    out.push_back(']');
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw ZelvError(u"Cannot read " + path + u": " + f.errorString());
    return f.readAll();
}

// One message from the decoding worker: up to kChunkRows rows, all from the same list, with live
// telling which.
struct DecodeChunk {
    bool live = false;
    QList<JsonMap> rows;
};

} // namespace

CatalogSideFile::CatalogSideFile(std::function<QString()> profileFolder, CatalogPreferenceFallback preference)
    : m_profileFolder(std::move(profileFolder)), m_preference(std::move(preference)) {}

CatalogSideFile::Decoded CatalogSideFile::decodeCatalogMaps(const QByteArray& bytes) {
    // Shared because each JsonMap made below is a view into this document; the views get the
    // pointer along with their element.
    auto doc = std::make_shared<const JsonDocument>(JsonDocument::parse(bytes));
    Decoded out;
    const JsonValue root = doc->root();
    if (!root.isArray()) return out;
    // Counts only rows that belong in the databases. Entries that are not objects are skipped
    // without counting, so they alone cause no rewrite. Example: a live row, an Xtream film, a row
    // without "kind" and the number 5 give one live row, one kept row, a count of 2 and a rewrite
    // holding the one kept row.
    int takenOut = 0;
    const JsonArray arr = root.toArray();
    for (const JsonValue& e : arr) {
        if (!e.isObject()) continue;
        const JsonObject o = e.toObject();
        const JsonValue kind = o.value("kind");
        const JsonValue origin = o.value("origin");
        const QString k = kind.isString() ? kind.toString() : QString();
        const QString org = origin.isString() ? origin.toString() : QString();
        if (kind.isString() && k == u"live") {
            out.live.append(JsonMap::view(doc, e));
            ++takenOut;
        } else if (origin.isString() && org == u"iptvXtream" && (k == u"vod" || k == u"series")) {
            // Dropped without being handed on, unlike a live row.
            ++takenOut;
        } else {
            out.kept.append(JsonMap::view(doc, e));
        }
    }
    if (takenOut > 0) out.rewrite = encodeMaps(out.kept);
    return out;
}

// Takes the text from bytes when given, else from sourcePath. The size picks the path: 32,767
// bytes are decoded right here, 32,768 on a worker. Without sourcePath no damaged copy is made,
// and without rewritePath nothing is written back.
QCoro::Task<CatalogSideFile::Decoded> CatalogSideFile::decode(std::optional<QByteArray> bytes,
                                                              std::optional<QString> sourcePath,
                                                              std::optional<QString> rewritePath,
                                                              int64_t size) {
    if (size < kWorkerThreshold) {
        // Read outside the try below, so a small file that can't be opened is not copied aside as
        // damaged.
        const QByteArray data = bytes ? *bytes : (sourcePath ? readAll(*sourcePath) : QByteArray());
        Decoded d;
        try {
            d = decodeCatalogMaps(data);
        } catch (const JsonFormatError& e) {
            if (sourcePath) keepDamagedFile(*sourcePath, e.message());
            throw;
        }
        if (rewritePath && d.rewrite) {
            try {
                writeFileAtomically(*rewritePath, *d.rewrite);
            } catch (const ZelvError&) {
                // The next load takes the rows out again.
            }
        }
        // The text has served its purpose, so it is freed before the rows go on to hydrate().
        d.rewrite.reset();
        co_return d;
    }
    UiStallWatchdog::PhaseScope phase(QStringLiteral("catalog-decode"));
    auto worker = Worker<DecodeChunk>::start(
        [bytes, sourcePath, rewritePath](std::stop_token, Channel<DecodeChunk>& out) {
            Decoded d;
            try {
                d = decodeCatalogMaps(bytes ? *bytes : (sourcePath ? readAll(*sourcePath) : QByteArray()));
            } catch (const ZelvError& e) {
                // An undecodable large file fails like a small one; its bytes are kept aside.
                if (sourcePath) keepDamagedFile(*sourcePath, e.message());
                throw;
            }
            if (rewritePath && d.rewrite) {
                try {
                    writeFileAtomically(*rewritePath, *d.rewrite);
                } catch (const ZelvError&) {
                }
            }
            // Kept rows go first, then live ones, in chunks of 400. With 1,000 kept and 50 live
            // rows the chunks are 400, 400, 200 and 50, the last one marked live. The rewrite text
            // is not sent. When send() returns false the worker stops early.
            for (int pass = 0; pass < 2; ++pass) {
                const QList<JsonMap>& rows = pass == 0 ? d.kept : d.live;
                for (qsizetype i = 0; i < rows.size(); i += kChunkRows)
                    if (!out.send({pass == 1, rows.mid(i, kChunkRows)})) return;
            }
        });
    Decoded result;
    while (auto chunk = co_await worker->next()) {
        (chunk->live ? result.live : result.kept).append(chunk->rows);
        // Gives the loop a turn after each chunk, so that collecting a large catalogue does not
        // hold it in one go.
        co_await yieldAfterIsolateChunk();
    }
    co_return result;
}

QCoro::Task<QList<MediaItem>> CatalogSideFile::hydrate(Decoded decoded, LegacyLiveHandler onLegacyLive,
                                                       bool skipLive) {
    auto toItem = [](const JsonMap& m) {
        const JsonObject o = m.decoded().object();
        return MediaItem::fromJson(o);
    };
    // With skipLive the live rows are neither converted nor handed over. The handler is awaited
    // before the kept rows are converted, so its failure ends the load.
    if (!decoded.live.isEmpty() && !skipLive) {
        auto live = co_await mapYielding(decoded.live, toItem, QStringLiteral("catalog-hydrate"));
        if (onLegacyLive) co_await onLegacyLive(std::move(live));
    }
    QList<MediaItem> items = co_await mapYielding(decoded.kept, toItem, QStringLiteral("catalog-hydrate"));
    // A large decoded file (the whole document and a view per row) is freed on a worker: it
    // would hold the loop. A small one costs less than starting the worker. The items are
    // loaded either way.
    if (decoded.kept.size() + decoded.live.size() <= kChunkRows) co_return items;
    try {
        // The rows are moved into the job and emptied inside it. Capturing a copy would leave the
        // last reference, and so the freeing, with this coroutine.
        co_await zelvCompute([d = std::move(decoded)]() mutable { d = Decoded(); },
                             QStringLiteral("catalog-decoded-free"));
    } catch (const std::exception& e) {
        logW(u"catalog", u"decoded file freed on the loop: " + QString::fromUtf8(e.what()));
    }
    co_return items;
}

QCoro::Task<> CatalogSideFile::saveCatalog(QList<MediaItem> items) {
    QElapsedTimer total;
    total.start();
    QList<MediaItem> kept;
    SliceWatch watch;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!belongsInFile(items.at(i))) continue;
        kept.append(items.at(i));
        co_await yieldUiSlice(watch, i, 31, QStringLiteral("catalog-save-maps"));
    }
    // restart() returns the time so far and starts again from zero, so total.elapsed() below
    // covers encoding and writing only.
    const int64_t mapMs = total.restart();
    auto line = [&](int64_t writeMs) -> QString {
        return u"save in " + QString::number(mapMs + writeMs) + u"ms items=" + QString::number(kept.size()) +
               u" map=" + QString::number(mapMs) + u" encode+write=" + QString::number(writeMs);
    };
    // Carries the failure out of the handler, because C++ allows no co_await inside a catch block
    // and the fallback needs one.
    bool failed = false;
    try {
        const QString path = QDir(m_profileFolder()).filePath(kFileName);
        co_await zelvCompute([kept, path] { writeItemsFile(path, kept); }, QStringLiteral("catalog-save"));
        // Only after the file is written: an old preference left behind would be loaded as the
        // catalogue if the file later became unreadable.
        if (m_preference.remove) m_preference.remove();
        logI(u"catalog", line(total.elapsed()));
    } catch (const std::exception&) {
        failed = true;
    }
    if (!failed) co_return;
    // The file could not be written: the text lands in the preference (its failure reaches the caller).
    const QByteArray text =
        co_await zelvCompute([kept] { return encodeItems(kept); }, QStringLiteral("catalog-json"));
    if (!m_preference.write) throw ZelvError(QStringLiteral("The catalogue could not be saved."));
    m_preference.write(QString::fromUtf8(text));
    logI(u"catalog", line(total.elapsed()) + u" source=prefs");
}

QCoro::Task<QList<MediaItem>> CatalogSideFile::loadCatalog(LegacyLiveHandler onLegacyLive, bool skipLive) {
    QElapsedTimer clock;
    clock.start();
    std::optional<QList<MediaItem>> fromFile;
    std::optional<QString> unreadable; // why the file could not be read
    try {
        const QString path = QDir(m_profileFolder()).filePath(kFileName);
        const QFileInfo info(path);
        if (info.exists()) {
            const int64_t size = info.size();
            const int64_t readMs = clock.elapsed();
            // Zero bytes are not a JSON document and would fail to parse. Such a file counts as a
            // catalogue without items, and the preference is not asked.
            if (size == 0) {
                logI(u"catalog",
                     u"load in " + QString::number(readMs) + u"ms items=0 read=" + QString::number(readMs));
                co_return QList<MediaItem>();
            }
            Decoded d = co_await decode(std::nullopt, path, path, size);
            // The times in the log add up to the total. With 2 ms after the size check, 50 ms
            // after decoding and 80 ms at the end, the line shows read=2, decode=48 and
            // hydrate=30.
            const int64_t decodeMs = clock.elapsed() - readMs;
            auto items = co_await hydrate(std::move(d), onLegacyLive, skipLive);
            const int64_t all = clock.elapsed();
            logI(u"catalog", u"load in " + QString::number(all) + u"ms items=" +
                                 QString::number(items.size()) + u" read=" + QString::number(readMs) +
                                 u" decode=" + QString::number(decodeMs) + u" hydrate=" +
                                 QString::number(all - readMs - decodeMs) + u" skipLive=" +
                                 (skipLive ? QStringLiteral("true") : QStringLiteral("false")));
            fromFile = std::move(items);
        }
    } catch (const std::exception& e) {
        // Kept for the error below, which is thrown only if the preference has no text either.
        unreadable = QString::fromUtf8(e.what());
        logW(u"catalog", u"side file unreadable, trying the preference: " + *unreadable);
    }
    if (fromFile) co_return *fromFile;
    const std::optional<QString> text = m_preference.read ? m_preference.read() : std::nullopt;
    // Unreadable is not empty: the caller must not take it for a catalogue without items.
    if (!text && unreadable)
        throw CatalogUnreadableError(QStringLiteral("The catalogue file ") + kFileName +
                                     QStringLiteral(" can't be read (") + *unreadable + u')');
    if (!text) {
        logI(u"catalog", u"load in " + QString::number(clock.elapsed()) + u"ms items=0 source=prefs");
        co_return QList<MediaItem>();
    }
    // The threshold in decode() counts bytes, so the size passed on is that of the UTF-8 text and
    // not the number of characters.
    const QByteArray bytes = text->toUtf8();
    const int64_t readMs = clock.elapsed();
    Decoded d = co_await decode(bytes, std::nullopt, std::nullopt, bytes.size());
    const int64_t decodeMs = clock.elapsed() - readMs;
    auto items = co_await hydrate(std::move(d), onLegacyLive, skipLive);
    const int64_t all = clock.elapsed();
    logI(u"catalog", u"load in " + QString::number(all) + u"ms items=" + QString::number(items.size()) +
                         u" read=" + QString::number(readMs) + u" decode=" + QString::number(decodeMs) +
                         u" hydrate=" + QString::number(all - readMs - decodeMs) + u" source=prefs");
    co_return items;
}

} // namespace zelv

// Media-item lists and the metadata caches.

#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/files/json_file_workers.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/library_store_internal.h"

namespace zelv {

using namespace library_store_detail;

namespace {
const QString kHistory = QStringLiteral("watch_history");
const QString kHistoryDeleted = QStringLiteral("watch_history_deleted");
const QString kWatchlist = QStringLiteral("watchlist");
const QString kLocalMedia = QStringLiteral("local_media");
const QString kDownloads = QStringLiteral("offline_downloads");
const QString kSegments = QStringLiteral("media_segments_cache");
const QString kDetails = QStringLiteral("media_details_cache");
const QString kKnownEpisodes = QStringLiteral("known_series_episode_ids");
const QString kPendingRemove = QStringLiteral("pending_remove_after_watch");

QString skippedReason(qsizetype skipped, const QString& firstError) {
    return QString::number(skipped) + QStringLiteral(" unreadable entries, first: ") + firstError;
}

std::function<void(JsonWriter&)> itemListWriter(QList<MediaItem> items) {
    return [items = std::move(items)](JsonWriter& w) {
        w.beginArray();
        for (const MediaItem& item : items)
            item.writeJson(w);
        w.endArray();
    };
}

} // namespace

QCoro::Task<LibraryStore::Hydrated> LibraryStore::hydrateInSlices(QList<JsonMap> maps, QString label) {
    Hydrated out;
    out.items.reserve(maps.size());
    SliceWatch watch;
    for (qsizetype i = 0; i < maps.size(); ++i) {
        try {
            const JsonObject obj = maps.at(i).object();
            out.items.append(MediaItem::fromJson(obj));
        } catch (const JsonFormatError& e) {
            if (out.skipped++ == 0) out.firstError = e.message();
        }
        if (isSliceCheckpoint(i, kDefaultSliceCheckMask)) co_await yieldUiIfDue(watch, label);
    }
    co_return out;
}

QCoro::Task<QList<MediaItem>> LibraryStore::loadMediaItemList(QString name) {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(name);
    if (!text || text->isEmpty()) co_return QList<MediaItem>{};
    QList<JsonMap> maps = co_await decodeStoredList(p, name, *text, false);
    Hydrated h = co_await hydrateInSlices(std::move(maps), QStringLiteral("store-hydrate-items"));
    // One bad item costs that item only; the text is kept since the next save drops it.
    if (h.skipped) co_await keepDamaged(p, name, *text, skippedReason(h.skipped, h.firstError));
    co_return h.items;
}

QCoro::Task<> LibraryStore::saveMediaItemList(QString name, QList<MediaItem> items, bool offLoop) {
    ScopedPrefs p = co_await ensurePrefs();
    const qsizetype count = offLoop ? items.size() : 0;
    QString text = co_await encodeJson(itemListWriter(std::move(items)), count);
    co_await p.setString(name, std::move(text));
}

QCoro::Task<QList<MediaItem>> LibraryStore::loadHistory() {
    return loadMediaItemList(kHistory);
}
QCoro::Task<> LibraryStore::saveHistory(QList<MediaItem> items) {
    return saveMediaItemList(kHistory, std::move(items), true);
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadWatchlist() {
    return loadMediaItemList(kWatchlist);
}
QCoro::Task<> LibraryStore::saveWatchlist(QList<MediaItem> items) {
    return saveMediaItemList(kWatchlist, std::move(items), false);
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadLocalMedia() {
    return loadMediaItemList(kLocalMedia);
}
QCoro::Task<> LibraryStore::saveLocalMedia(QList<MediaItem> items) {
    return saveMediaItemList(kLocalMedia, std::move(items), true);
}

QCoro::Task<QMap<QString, DateTime>> LibraryStore::loadHistoryDeleted() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kHistoryDeleted);
    if (!text || text->isEmpty()) co_return QMap<QString, DateTime>{};
    QString reason;
    if (auto doc = parseText(*text, &reason)) {
        if (doc->root().isObject()) {
            QMap<QString, DateTime> out;
            const JsonObject obj = doc->root().toObject();
            for (const auto& m : obj.members()) {
                const QString key = QString::fromUtf8(m.key.data(), qsizetype(m.key.size())).trimmed();
                if (key.isEmpty()) continue;
                const auto at = DateTime::parse(m.value.textForm());
                if (!at) continue;
                out.insert(key, at->toUtc());
            }
            co_return out;
        }
        reason = QStringLiteral("not a JSON object");
    }
    co_await keepDamaged(p, kHistoryDeleted, *text, reason);
    co_return QMap<QString, DateTime>{};
}

QCoro::Task<> LibraryStore::saveHistoryDeleted(QMap<QString, DateTime> marks) {
    ScopedPrefs p = co_await ensurePrefs();
    if (marks.isEmpty()) {
        co_await p.remove(kHistoryDeleted);
        co_return;
    }
    JsonWriter w;
    w.beginObject();
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        w.key(it.key()).value(it.value().toUtc().toIsoString());
    w.endObject();
    co_await p.setString(kHistoryDeleted, fromUtf8(w.text()));
}

QCoro::Task<QList<MediaItem>> LibraryStore::loadDownloads() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kDownloads);
    if (!text) co_return QList<MediaItem>{};
    const QList<JsonMap> maps = co_await decodeStoredList(p, kDownloads, *text, true);
    QList<MediaItem> items;
    items.reserve(maps.size());
    for (const JsonMap& m : maps)
        items.append(MediaItem::fromJson(m.object()));
    bool changed = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).origin() != MediaOrigin::download) continue;
        const QString path = co_await AppDocuments::relocateIfMoved(items.at(i).playUrl());
        if (path != items.at(i).playUrl()) {
            items[i] = items.at(i).copyWith({.playUrl = path});
            changed = true;
        }
    }
    if (changed) {
        co_await saveDownloads(items);
    }
    co_return items;
}

QCoro::Task<> LibraryStore::saveDownloads(QList<MediaItem> items) {
    return saveMediaItemList(kDownloads, std::move(items), false);
}

QCoro::Task<QMap<QString, MediaSegmentBundle>> LibraryStore::loadSegmentCache() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kSegments);
    if (!text || text->isEmpty()) co_return QMap<QString, MediaSegmentBundle>{};
    QString reason;
    KeyedJsonMaps decoded;
    try {
        decoded = co_await decodeJsonObjectMapsInIsolate(*text);
    } catch (const JsonFormatError& e) {
        reason = e.message();
    }
    if (reason.isEmpty() && decoded.isEmpty() && text->size() >= kJsonWorkerMinChars)
        reason = QStringLiteral("no entries");
    QMap<QString, MediaSegmentBundle> out;
    qsizetype skipped = 0;
    QString firstError;
    SliceWatch watch;
    int64_t index = 0;
    for (const auto& [key, map] : decoded.entries()) {
        try {
            out.insert(key, MediaSegmentBundle::fromJson(map.object()));
        } catch (const JsonFormatError& e) {
            if (skipped++ == 0) firstError = e.message();
        }
        if (isSliceCheckpoint(index++, kDefaultSliceCheckMask))
            co_await yieldUiIfDue(watch, QStringLiteral("playback-segments-decode"));
    }
    if (skipped) reason = skippedReason(skipped, firstError);
    if (!reason.isEmpty()) co_await keepDamaged(p, kSegments, *text, reason);
    co_return out;
}

QCoro::Task<> LibraryStore::saveSegmentCache(QMap<QString, MediaSegmentBundle> cache) {
    ScopedPrefs p = co_await ensurePrefs();
    const qsizetype count = cache.size();
    std::function<void(JsonWriter&)> write = [cache = std::move(cache)](JsonWriter& w) {
        w.beginObject();
        for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
            w.key(it.key());
            it.value().writeJson(w);
        }
        w.endObject();
    };
    QString text = co_await encodeJson(std::move(write), count);
    co_await p.setString(kSegments, std::move(text));
}

QCoro::Task<QMap<QString, MediaDetails>> LibraryStore::loadDetailsCache() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kDetails);
    if (!text || text->isEmpty()) co_return QMap<QString, MediaDetails>{};
    QString reason;
    KeyedJsonMaps decoded;
    try {
        decoded = co_await decodeJsonObjectMapsInIsolate(*text);
    } catch (const JsonFormatError& e) {
        reason = e.message();
    }
    if (reason.isEmpty() && decoded.isEmpty() && text->size() >= kJsonWorkerMinChars)
        reason = QStringLiteral("no entries");
    QMap<QString, MediaDetails> out;
    qsizetype skipped = 0;
    QString firstError;
    SliceWatch watch;
    int64_t index = 0;
    for (const auto& [key, map] : decoded.entries()) {
        try {
            out.insert(key, MediaDetails::fromJson(map.object()));
        } catch (const JsonFormatError& e) {
            if (skipped++ == 0) firstError = e.message();
        }
        if (isSliceCheckpoint(index++, kDefaultSliceCheckMask))
            co_await yieldUiIfDue(watch, QStringLiteral("catalog-details-decode"));
    }
    if (skipped) reason = skippedReason(skipped, firstError);
    if (!reason.isEmpty()) co_await keepDamaged(p, kDetails, *text, reason);
    co_return out;
}

QCoro::Task<> LibraryStore::saveDetailsCache(QMap<QString, MediaDetails> cache) {
    ScopedPrefs p = co_await ensurePrefs();
    const qsizetype count = cache.size();
    std::function<void(JsonWriter&)> write = [cache = std::move(cache)](JsonWriter& w) {
        w.beginObject();
        for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
            w.key(it.key());
            it.value().writeJson(w);
        }
        w.endObject();
    };
    QString text = co_await encodeJson(std::move(write), count);
    co_await p.setString(kDetails, std::move(text));
}

QCoro::Task<QMap<QString, QStringList>> LibraryStore::loadKnownEpisodeIds() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kKnownEpisodes);
    if (!text || text->isEmpty()) co_return QMap<QString, QStringList>{};
    struct Result {
        QMap<QString, QStringList> map;
        QString error;
    };
    auto parse = [t = *text]() -> Result {
        QString reason;
        auto doc = parseText(t, &reason);
        if (!doc) return {{}, reason};
        if (!doc->root().isObject()) return {{}, QStringLiteral("not a JSON object")};
        Result r;
        const JsonObject obj = doc->root().toObject();
        for (const auto& m : obj.members()) {
            if (!m.value.isArray()) continue;
            QStringList ids;
            const JsonArray a = m.value.toArray();
            for (const JsonValue& v : a)
                ids.append(v.textForm());
            r.map.insert(QString::fromUtf8(m.key.data(), qsizetype(m.key.size())), ids);
        }
        return r;
    };
    Result r = co_await zelvCompute(std::move(parse));
    if (!r.error.isEmpty()) {
        co_await keepDamaged(p, kKnownEpisodes, *text, r.error);
        co_return QMap<QString, QStringList>{};
    }
    co_return r.map;
}

QCoro::Task<> LibraryStore::saveKnownEpisodeIds(QMap<QString, QStringList> ids) {
    JsonWriter w;
    w.beginObject();
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        w.key(it.key()).value(it.value());
    w.endObject();
    return saveText(kKnownEpisodes, w.take());
}

QCoro::Task<QList<MediaItem>> LibraryStore::loadPendingRemoveAfterWatch() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kPendingRemove);
    if (!text || text->isEmpty()) co_return QList<MediaItem>{};
    QString reason;
    if (auto doc = parseText(*text, &reason)) {
        if (doc->root().isArray()) {
            QList<MediaItem> items;
            try {
                const JsonArray a = doc->root().toArray();
                for (const JsonValue& v : a) {
                    if (!v.isObject()) throw JsonFormatError(QStringLiteral("an element is not an object"));
                    items.append(MediaItem::fromJson(v.toObject()));
                }
                co_return items;
            } catch (const JsonFormatError& e) {
                reason = e.message();
            }
        } else {
            reason = QStringLiteral("not a JSON array");
        }
    }
    co_await keepDamaged(p, kPendingRemove, *text, reason);
    co_return QList<MediaItem>{};
}

QCoro::Task<> LibraryStore::savePendingRemoveAfterWatch(QList<MediaItem> items) {
    if (items.isEmpty()) {
        ScopedPrefs p = co_await ensurePrefs();
        co_await p.remove(kPendingRemove);
        co_return;
    }
    co_await saveMediaItemList(kPendingRemove, std::move(items), false);
}

} // namespace zelv

// Tracker shelves, statuses, queues, stamps and account credentials.

#include "foundation/diagnostics/log_redactor.h"
#include "storage/stores/library_store_internal.h"

namespace zelv {

using namespace library_store_detail;

namespace {
const QString kTraktWatchlist = QStringLiteral("trakt_watchlist_items");
const QString kSimklPlan = QStringLiteral("simkl_plan_to_watch_items");
const QString kSimklWatching = QStringLiteral("simkl_watching_items");
const QString kSerializdWatchlist = QStringLiteral("serializd_watchlist_items");
const QString kSerializdWatching = QStringLiteral("serializd_watching_items");
const QString kBetaseriesPlan = QStringLiteral("betaseries_plan_items");
const QString kBetaseriesWatching = QStringLiteral("betaseries_watching_items");
const QString kLetterboxdWatchlist = QStringLiteral("letterboxd_watchlist_items");
const QString kPlexWatchlist = QStringLiteral("plex_watchlist_items");
const QString kStatuses = QStringLiteral("tracker_status_entries");
const QString kSerializdQueue = QStringLiteral("pending_serializd_scrobbles");
const QString kSimklQueue = QStringLiteral("pending_simkl_scrobbles");
const QString kTraktLastSync = QStringLiteral("trakt_last_sync_at");
const QString kSimklLastSync = QStringLiteral("simkl_last_sync_at");
const QString kSerializdLastSync = QStringLiteral("serializd_last_sync_at");
const QString kBetaseriesLastSync = QStringLiteral("betaseries_last_sync_at");
const QString kLetterboxdLastImport = QStringLiteral("letterboxd_last_import_at");
const QString kTraktActivities = QStringLiteral("trakt_last_activities");
const QString kSimklActivities = QStringLiteral("simkl_activities");
const QString kSimklDateFrom = QStringLiteral("simkl_sync_date_from");
const QString kTrakt = QStringLiteral("trakt_credentials");
const QString kSimkl = QStringLiteral("simkl_credentials");
const QString kSerializd = QStringLiteral("serializd_credentials");
const QString kBetaseries = QStringLiteral("betaseries_credentials");
const QString kTmdb = QStringLiteral("tmdb_credentials");
} // namespace

#define ZELV_SHELF(Name, key)                                                                                \
    QCoro::Task<QList<MediaItem>> LibraryStore::load##Name() {                                               \
        return loadMediaItemList(key);                                                                       \
    }                                                                                                        \
    QCoro::Task<> LibraryStore::save##Name(QList<MediaItem> items) {                                         \
        return saveMediaItemList(key, std::move(items), false);                                              \
    }

ZELV_SHELF(TraktWatchlist, kTraktWatchlist)
ZELV_SHELF(SimklPlanToWatch, kSimklPlan)
ZELV_SHELF(SimklWatching, kSimklWatching)
ZELV_SHELF(SerializdWatchlist, kSerializdWatchlist)
ZELV_SHELF(SerializdWatching, kSerializdWatching)
ZELV_SHELF(BetaseriesPlan, kBetaseriesPlan)
ZELV_SHELF(BetaseriesWatching, kBetaseriesWatching)
ZELV_SHELF(LetterboxdWatchlist, kLetterboxdWatchlist)
ZELV_SHELF(PlexWatchlist, kPlexWatchlist)
#undef ZELV_SHELF

QCoro::Task<QList<TrackerStatusEntry>> LibraryStore::loadTrackerStatuses() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kStatuses);
    if (!text || text->isEmpty()) co_return QList<TrackerStatusEntry>{};
    QString reason;
    if (auto doc = parseText(*text, &reason)) {
        if (doc->root().isArray()) co_return TrackerStatusEntry::listFromJson(doc->root().toArray());
        reason = QStringLiteral("not a JSON array");
    }
    co_await keepDamaged(p, kStatuses, *text, reason);
    co_return QList<TrackerStatusEntry>{};
}

QCoro::Task<> LibraryStore::saveTrackerStatuses(QList<TrackerStatusEntry> entries) {
    return saveText(kStatuses, encodeRecordList(entries));
}

QCoro::Task<QList<PendingSerializdScrobble>> LibraryStore::loadPendingSerializdScrobbles() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kSerializdQueue);
    if (!text || text->isEmpty()) co_return QList<PendingSerializdScrobble>{};
    QString reason;
    if (auto doc = parseText(*text, &reason)) {
        if (doc->root().isArray()) co_return PendingSerializdScrobble::listFromJson(doc->root().toArray());
        reason = QStringLiteral("not a JSON array");
    }
    co_await keepDamaged(p, kSerializdQueue, *text, reason);
    co_return QList<PendingSerializdScrobble>{};
}

QCoro::Task<> LibraryStore::savePendingSerializdScrobbles(QList<PendingSerializdScrobble> queue) {
    return saveText(kSerializdQueue, encodeRecordList(queue));
}

QCoro::Task<QList<JsonMap>> LibraryStore::loadPendingSimklScrobbles() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kSimklQueue);
    if (!text || text->isEmpty()) co_return QList<JsonMap>{};
    QString reason;
    if (auto doc = parseText(*text, &reason)) {
        if (doc->root().isArray()) {
            QList<JsonMap> out;
            bool allObjects = true;
            const JsonArray a = doc->root().toArray();
            for (const JsonValue& v : a) {
                if (!v.isObject()) {
                    allObjects = false;
                    break;
                }
                out.append(JsonMap::parse(v.toJsonText()));
            }
            if (allObjects) co_return out;
            reason = QStringLiteral("an element is not an object");
        } else {
            reason = QStringLiteral("not a JSON array");
        }
    }
    co_await keepDamaged(p, kSimklQueue, *text, reason);
    co_return QList<JsonMap>{};
}

QCoro::Task<> LibraryStore::savePendingSimklScrobbles(QList<JsonMap> queue) {
    if (queue.isEmpty()) {
        ScopedPrefs p = co_await ensurePrefs();
        co_await p.remove(kSimklQueue);
        co_return;
    }
    std::string json = "[";
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (i) json.push_back(',');
        queue.at(i).appendJsonText(json);
    }
    json.push_back(']');
    co_await saveText(kSimklQueue, std::move(json));
}

QCoro::Task<std::optional<DateTime>> LibraryStore::loadTraktLastSyncAt() {
    return loadStamp(kTraktLastSync);
}
QCoro::Task<> LibraryStore::saveTraktLastSyncAt(DateTime at) {
    return saveStamp(kTraktLastSync, at);
}
QCoro::Task<std::optional<DateTime>> LibraryStore::loadSimklLastSyncAt() {
    return loadStamp(kSimklLastSync);
}
QCoro::Task<> LibraryStore::saveSimklLastSyncAt(DateTime at) {
    return saveStamp(kSimklLastSync, at);
}
QCoro::Task<std::optional<DateTime>> LibraryStore::loadSerializdLastSyncAt() {
    return loadStamp(kSerializdLastSync);
}
QCoro::Task<> LibraryStore::saveSerializdLastSyncAt(DateTime at) {
    return saveStamp(kSerializdLastSync, at);
}
QCoro::Task<std::optional<DateTime>> LibraryStore::loadBetaseriesLastSyncAt() {
    return loadStamp(kBetaseriesLastSync);
}
QCoro::Task<> LibraryStore::saveBetaseriesLastSyncAt(DateTime at) {
    return saveStamp(kBetaseriesLastSync, at);
}
QCoro::Task<std::optional<DateTime>> LibraryStore::loadLetterboxdLastImportAt() {
    return loadStamp(kLetterboxdLastImport);
}
QCoro::Task<> LibraryStore::saveLetterboxdLastImportAt(DateTime at) {
    return saveStamp(kLetterboxdLastImport, at);
}
QCoro::Task<> LibraryStore::clearLetterboxdLastImportAt() {
    ScopedPrefs p = co_await ensurePrefs();
    co_await p.remove(kLetterboxdLastImport);
}

QCoro::Task<std::optional<TraktLastActivities>> LibraryStore::loadTraktLastActivities() {
    ScopedPrefs p = co_await ensurePrefs();
    if (!p.containsKey(kTraktActivities)) co_return std::nullopt;
    const QString text = p.getString(kTraktActivities).value_or(QString());
    QString reason;
    if (auto doc = parseText(text, &reason)) {
        if (doc->root().isObject()) {
            try {
                co_return TraktLastActivities::fromJson(doc->root().toObject());
            } catch (const JsonFormatError& e) {
                reason = e.message();
            }
        } else {
            reason = QStringLiteral("not a JSON object");
        }
    }
    co_await keepDamaged(p, kTraktActivities, text, reason);
    co_return std::nullopt;
}

QCoro::Task<> LibraryStore::saveTraktLastActivities(TraktLastActivities activities) {
    return saveText(kTraktActivities, encodeRecord(activities));
}

QCoro::Task<std::optional<JsonMap>> LibraryStore::loadSimklActivities() {
    ScopedPrefs p = co_await ensurePrefs();
    if (!p.containsKey(kSimklActivities)) co_return std::nullopt;
    const QString text = p.getString(kSimklActivities).value_or(QString());
    QString reason;
    if (auto doc = parseText(text, &reason)) {
        if (doc->root().isObject()) co_return JsonMap::parse(doc->root().toJsonText());
        reason = QStringLiteral("not a JSON object");
    }
    co_await keepDamaged(p, kSimklActivities, text, reason);
    co_return std::nullopt;
}

QCoro::Task<> LibraryStore::saveSimklActivities(JsonMap activities) {
    return saveText(kSimklActivities, activities.toJsonText());
}

QCoro::Task<std::optional<QString>> LibraryStore::loadSimklSyncDateFrom() {
    ScopedPrefs p = co_await ensurePrefs();
    co_return p.getString(kSimklDateFrom);
}

QCoro::Task<> LibraryStore::saveSimklSyncDateFrom(std::optional<QString> value) {
    ScopedPrefs p = co_await ensurePrefs();
    if (!value || value->isEmpty()) {
        co_await p.remove(kSimklDateFrom);
        co_return;
    }
    co_await p.setString(kSimklDateFrom, *value);
}

QCoro::Task<TraktCredentials> LibraryStore::loadTrakt() {
    std::function<void(const TraktCredentials&)> onLoaded = [](const TraktCredentials& c) {
        LogRedactor::instance().registerSecrets(
            QList<std::optional<QString>>{c.clientSecret(), c.accessToken(), c.refreshToken()});
    };
    return loadSecretRecord<TraktCredentials>(kTrakt, TraktCredentials(), false, std::move(onLoaded));
}
QCoro::Task<> LibraryStore::saveTrakt(TraktCredentials c) {
    return saveSecret(kTrakt, encodeRecord(c));
}

QCoro::Task<SimklCredentials> LibraryStore::loadSimkl() {
    std::function<void(const SimklCredentials&)> onLoaded = [](const SimklCredentials& c) {
        LogRedactor::instance().registerSecret(c.accessToken());
    };
    return loadSecretRecord<SimklCredentials>(kSimkl, SimklCredentials(), true, std::move(onLoaded));
}
QCoro::Task<> LibraryStore::saveSimkl(SimklCredentials c) {
    return saveSecret(kSimkl, encodeRecord(c));
}

QCoro::Task<SerializdCredentials> LibraryStore::loadSerializd() {
    std::function<void(const SerializdCredentials&)> onLoaded = [](const SerializdCredentials& c) {
        LogRedactor::instance().registerSecret(c.accessToken());
    };
    return loadSecretRecord<SerializdCredentials>(kSerializd, SerializdCredentials(), false,
                                                  std::move(onLoaded));
}
QCoro::Task<> LibraryStore::saveSerializd(SerializdCredentials c) {
    return saveSecret(kSerializd, encodeRecord(c));
}

QCoro::Task<BetaseriesCredentials> LibraryStore::loadBetaseries() {
    std::function<void(const BetaseriesCredentials&)> onLoaded = [](const BetaseriesCredentials& c) {
        LogRedactor::instance().registerSecrets(
            QList<std::optional<QString>>{c.apiSecret(), c.accessToken()});
    };
    return loadSecretRecord<BetaseriesCredentials>(kBetaseries, BetaseriesCredentials(), false,
                                                   std::move(onLoaded));
}
QCoro::Task<> LibraryStore::saveBetaseries(BetaseriesCredentials c) {
    return saveSecret(kBetaseries, encodeRecord(c));
}

QCoro::Task<TmdbCredentials> LibraryStore::loadTmdb() {
    std::function<void(const TmdbCredentials&)> onLoaded = [](const TmdbCredentials& c) {
        LogRedactor::instance().registerSecret(c.apiKey());
    };
    return loadSecretRecord<TmdbCredentials>(kTmdb, TmdbCredentials(), false, std::move(onLoaded));
}
QCoro::Task<> LibraryStore::saveTmdb(TmdbCredentials c) {
    return saveSecret(kTmdb, encodeRecord(c));
}

} // namespace zelv

// The History views, removals, clearing and the deletion marks (tombstones) that keep a removed
// title gone: from Continue Watching, from local media at the next start, and across profile
// syncs, where the other side's copy is dropped unless it was watched after the removal.

#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/startup/startup_theme.h"
#include "models/sync/history_sync_data.h"
#include "services/metadata/local_recommender.h"
#include "storage/stores/library_store.h"

#include "base/log_hook.h"

namespace zelv {

namespace {

// Pads to at least two digits and never cuts: 5 gives "05", 12 stays "12", 123 stays "123".
QString twoDigits(int64_t n) {
    return QString::number(n).rightJustified(2, u'0');
}

} // namespace

// For these origins the play URL identifies an item as well as its id does, so removals and
// tombstone checks below also match entries by URL.
bool HistoryTheme::isUrlKeyedOrigin(MediaOrigin origin) {
    return origin == MediaOrigin::localFile || origin == MediaOrigin::url || origin == MediaOrigin::torrent ||
           origin == MediaOrigin::download;
}

// A reference into the start-up section state, which saveTombstones overwrites in place. Code that
// changes the marks works on a copy and hands that over.
const QMap<QString, DateTime>& HistoryTheme::historyTombstones() const {
    return m_lib.startup().sectionState().historyTombstones;
}

// ---- views ----

QList<std::pair<QString, QList<MediaItem>>> HistoryTheme::historyByDay() const {
    // Groups follow the order in which days are first met. The hash holds each day's position in
    // the list, not a pointer, because appending a new day may move the earlier ones.
    QList<std::pair<QString, QList<MediaItem>>> days;
    QHash<QString, qsizetype> index;
    for (const MediaItem& entry : std::as_const(*m_history)) {
        // An entry without a watch time is filed under the epoch, so such entries share one day
        // group instead of being left out.
        const DateTime at = entry.lastWatchedAt().value_or(DateTime::fromMicros(0, true).toLocal());
        const CivilTime c = at.civil();
        const QString day = QString::number(c.year) + u'-' + twoDigits(c.month) + u'-' + twoDigits(c.day);
        const auto it = index.constFind(day);
        if (it == index.cend()) {
            index.insert(day, days.size());
            days.append({day, {entry}});
        } else {
            days[*it].second.append(entry);
        }
    }
    return days;
}

// Tries the most telling title first. With season 1, episode 3 and a known series the result is
// the series title followed by " · S01E03"; without a series, the code alone replaces a title that
// is only a bare episode label; otherwise the item's own title stands. If either number is
// missing, the code stays empty and is not used.
QString HistoryTheme::historyDisplayTitle(const MediaItem& item) {
    if (item.kind() == MediaKind::live || item.kind() == MediaKind::catchup)
        return m_lib.epg().catchup().liveOrCatchupDisplayTitle(item);
    if (!item.isEpisode()) return item.title();
    QString code;
    if (item.seasonNumber() && item.episodeNumber())
        code = u'S' + twoDigits(*item.seasonNumber()) + u'E' + twoDigits(*item.episodeNumber());
    if (const std::optional<QString> series = m_lib.details().navigation().seriesTitleForOrphanEpisode(item))
        return code.isEmpty() ? *series : *series + u" · " + code;
    if (!code.isEmpty() && EpisodeNavigation::isBareEpisodeTitle(item.title().trimmed())) return code;
    return item.title();
}

// ---- removal ----

QCoro::Task<> HistoryTheme::finishRemoval(QStringList ids, QStringList urls) {
    // The library may be destroyed while a write is suspended, so the token is checked after each
    // await before any member is touched again.
    const LivenessToken alive = m_lib.livenessToken();
    m_lib.notifyPierceQuiet();
    // Writes whatever list is installed now, so callers must install the shortened list before
    // they call this.
    co_await persistHistoryNow(*m_history);
    if (!alive) co_return;
    co_await tombstoneHistoryIds(std::move(ids), std::move(urls));
    if (!alive) co_return;
    m_lib.noteSyncableChange();
}

QCoro::Task<> HistoryTheme::removeFromHistory(QString id) {
    // This reference and the entry pointer look into the list that installHistory lets go of.
    // Everything needed later, the ids and the URL, is therefore copied out first.
    const QList<MediaItem>& current = *m_history;
    const MediaItem* entry = nullptr;
    for (const MediaItem& e : current)
        if (e.id() == id) {
            entry = &e;
            break;
        }
    // The requested id is included even when no entry carries it, so a mark is still left for it.
    // Entries of URL-keyed origins that play the same address go along: if a and b share one URL,
    // removing a removes and marks both.
    QSet<QString> ids{id};
    const QString url = entry ? entry->playUrl().trimmed() : QString();
    if (entry && isUrlKeyedOrigin(entry->origin()) && !url.isEmpty())
        for (const MediaItem& e : current)
            if (isUrlKeyedOrigin(e.origin()) && e.playUrl().trimmed() == url) ids.insert(e.id());
    // A write of the old list that is still running compares this number when it ends and then
    // writes the current list. A write that is only queued is cancelled below, because
    // finishRemoval writes at once.
    ++m_historyGeneration;
    cancelPendingHistoryPersist();
    QList<MediaItem> kept;
    for (const MediaItem& e : current)
        if (!ids.contains(e.id())) kept.append(e);
    installHistory(std::move(kept));
    resetProgressNotify();
    invalidateContinueWatching();
    ++m_historyRevision;
    // The URL is tombstoned whatever the entry's origin.
    co_await finishRemoval(QStringList(ids.cbegin(), ids.cend()),
                           url.isEmpty() ? QStringList() : QStringList{url});
}

QCoro::Task<> HistoryTheme::removeFromContinueWatching(MediaItem item) {
    const QList<MediaItem>& current = *m_history;
    QList<MediaItem> kept;
    // An episode counts as series content through its series id, so removing one episode card
    // clears the whole series from the shelf.
    const bool series =
        item.kind() == MediaKind::series || !item.seriesId().value_or(QString()).trimmed().isEmpty();
    if (series) {
        // Only entries that are candidates for the shelf are dropped. Other entries of the same
        // series stay in the history.
        for (const MediaItem& e : current)
            if (!(historyBelongsToSeries(e, item) && LocalRecommender::isContinueWatchingCandidate(e)))
                kept.append(e);
    } else if (isVodMovieWatchItem(item)) {
        for (const MediaItem& e : current)
            if (!(sameMovieWatchFamily(e, item) && LocalRecommender::isContinueWatchingCandidate(e)))
                kept.append(e);
    } else {
        kept = current;
    }
    // An unchanged size means the family match dropped nothing, or the item is neither a series
    // nor a film. The entry with exactly this id is then removed, candidate or not.
    if (kept.size() == current.size()) {
        kept.clear();
        for (const MediaItem& e : current)
            if (e.id() != item.id()) kept.append(e);
    }
    // Still nothing to remove: returns before any counter moves, mark is written or sync is told.
    if (kept.size() == current.size()) co_return;
    // An id is marked only if no kept entry has it, so a mark never hits the id of an entry that
    // stays.
    QSet<QString> keptIds;
    for (const MediaItem& e : std::as_const(kept))
        keptIds.insert(e.id());
    QStringList ids;
    QSet<QString> urls;
    for (const MediaItem& e : current) {
        if (keptIds.contains(e.id())) continue;
        if (!ids.contains(e.id())) ids.append(e.id());
        const QString url = e.playUrl().trimmed();
        if (isUrlKeyedOrigin(e.origin()) && !url.isEmpty()) urls.insert(url);
    }
    // The ids and URLs were collected above because the old list, which current refers to, may be
    // freed here.
    installHistory(std::move(kept));
    ++m_historyGeneration;
    cancelPendingHistoryPersist();
    resetProgressNotify();
    invalidateContinueWatching();
    ++m_historyRevision;
    co_await finishRemoval(std::move(ids), QStringList(urls.cbegin(), urls.cend()));
}

QCoro::Task<> HistoryTheme::clearHistory() {
    // Every cleared entry leaves its mark; the older marks stay. Without them the next profile
    // sync would bring the whole history back from the other devices.
    QStringList ids;
    QStringList urls;
    // Must run before the empty list is installed, since afterwards there is nothing left to
    // collect from.
    for (const MediaItem& e : std::as_const(*m_history)) {
        ids.append(e.id());
        if (isUrlKeyedOrigin(e.origin()) && !e.playUrl().trimmed().isEmpty()) urls.append(e.playUrl());
    }
    ++m_historyGeneration;
    cancelPendingHistoryPersist();
    installHistory({});
    resetProgressNotify();
    invalidateContinueWatching();
    ++m_historyRevision;
    co_await finishRemoval(std::move(ids), std::move(urls));
}

// ---- tombstones ----

QCoro::Task<> HistoryTheme::saveTombstones(QMap<QString, DateTime> map) {
    // Memory changes before the store does, so isHistoryTombstoned honours the new marks while the
    // write is still running.
    m_lib.startup().sectionState().historyTombstones = map;
    ++m_historyTombstoneRevision;
    invalidateContinueWatching();
    // The local shared pointer keeps the store alive until the awaited write is over.
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->saveHistoryDeleted(std::move(map));
}

QCoro::Task<> HistoryTheme::tombstoneHistoryIds(QStringList ids, QStringList urls) {
    // One time for the whole batch. Inserting replaces an older mark, which matters for an item
    // watched in between: removed at 10:00, watched at 11:00 and removed again at 12:00, it needs
    // the mark of 12:00 to outdate that watch.
    const DateTime now = m_lib.clock().nowUtc();
    QMap<QString, DateTime> map = historyTombstones();
    bool changed = false;
    for (const QString& id : std::as_const(ids)) {
        const QString key = id.trimmed();
        if (key.isEmpty()) continue;
        map.insert(key, now);
        changed = true;
    }
    for (const QString& url : std::as_const(urls)) {
        // URL keys share one map with the ids. An address that yields no key is skipped.
        if (const std::optional<QString> key = HistorySyncData::urlTombstoneKey(url)) {
            map.insert(*key, now);
            changed = true;
        }
    }
    // With only blank ids and unusable URLs, nothing is written and the revision stays as it is.
    if (!changed) co_return;
    co_await saveTombstones(std::move(map));
}

bool HistoryTheme::isHistoryTombstoned(const MediaItem& item) const {
    const QMap<QString, DateTime>& map = historyTombstones();
    if (map.isEmpty()) return false;
    if (map.contains(item.id())) return true;
    // A URL mark may come from an entry of another origin, but it is matched only against items of
    // URL-keyed origins; the rest are matched by id alone.
    if (!isUrlKeyedOrigin(item.origin())) return false;
    const std::optional<QString> key = HistorySyncData::urlTombstoneKey(item.playUrl());
    return key && map.contains(*key);
}

QCoro::Task<> HistoryTheme::clearHistoryTombstone(QString itemId, QString playUrl) {
    const QMap<QString, DateTime>& current = historyTombstones();
    if (current.isEmpty()) co_return;
    QMap<QString, DateTime> map = current;
    bool removed = false;
    if (const QString id = itemId.trimmed(); !id.isEmpty()) removed = map.remove(id) > 0;
    // The remove call stands first in the condition so that it runs even when the id was already
    // found. The other way round, short-circuiting would leave the URL mark behind.
    if (const std::optional<QString> key = HistorySyncData::urlTombstoneKey(playUrl))
        removed = map.remove(*key) > 0 || removed;
    if (!removed) co_return;
    co_await saveTombstones(std::move(map));
}

void HistoryTheme::purgeTombstonedOwnedLibraryRows() {
    const StartupTheme& startup = m_lib.startup();
    // Unreadable is not empty: without readable marks nothing is purged, and a list whose read
    // failed is never written over.
    if (startup.sectionReadFailed(QStringLiteral("historyDeleted"))) {
        logW(u"history", QStringLiteral("tombstones unreadable: no rows purged"));
        return;
    }
    if (historyTombstones().isEmpty()) return;
    // Each list is guarded by its own read flag, so a failed read of one does not stop the purge
    // of the other.
    if (!startup.sectionReadFailed(QStringLiteral("localMedia"))) {
        QList<MediaItem> kept;
        for (const MediaItem& row : m_lib.localMedia())
            if (!isHistoryTombstoned(row)) kept.append(row);
        // The filter can only drop rows, so equal sizes mean nothing matched and no write is
        // needed.
        if (kept.size() != m_lib.localMedia().size()) {
            // The replacement comes before the write because it bumps the generation that the
            // write takes as its starting point. The list is copied here and moved into the write,
            // which runs in the task scope without being awaited.
            replaceLocalMediaForWrite(kept);
            m_lib.taskScope().start(persistLocalMediaNow(std::move(kept)));
        }
    }
    if (!startup.sectionReadFailed(QStringLiteral("history"))) {
        QList<MediaItem> kept;
        for (const MediaItem& e : std::as_const(*m_history))
            if (!isHistoryTombstoned(e)) kept.append(e);
        if (kept.size() != m_history->size()) {
            // The same steps for the history: install, bump the generation, drop the queued write,
            // then write at once.
            installHistory(kept);
            ++m_historyGeneration;
            cancelPendingHistoryPersist();
            invalidateContinueWatching();
            m_lib.taskScope().start(persistHistoryNow(std::move(kept)));
        }
    }
}

} // namespace zelv

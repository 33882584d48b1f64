// Recording into the history: progress ticks, watches, the queued next episode, and the family
// rules that keep one entry per watched title.

#include "foundation/async/timer_source.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "models/recommendations/home_continue_watching.h"
#include "services/downloads/download_manager.h"
#include "services/trackers/tracker_scrobbler.h"

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

// NaN is caught first because its comparisons are all false, so std::clamp would hand it back
// unchanged. Otherwise 1.7 becomes 1.0 and -0.2 becomes 0.0.
double clampProgress(double progress) {
    if (std::isnan(progress)) return 0.0;
    return std::clamp(progress, 0.0, 1.0);
}

QString trimmedOf(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

} // namespace

// ---- the operations ----

QCoro::Task<> HistoryTheme::recordProgress(MediaItem item, double progress, std::optional<Duration> duration,
                                           bool forceScrobble) {
    // This is the path for repeated ticks. It awaits nothing, asks for soft persists and leaves
    // notifyWatchProgress free to hold back listeners.
    const double p = clampProgress(progress);
    QStringList tags = item.tags();
    // Past 2 percent the episode counts as started and is no longer queued; at exactly 0.02 the
    // tag stays.
    if (p > 0.02) tags.removeAll(kUpNextTag);
    const MediaItem entry = item.copyWith(
        {.duration = duration, .progress = p, .lastWatchedAt = m_ctx.clock.now(), .tags = tags});
    patchLocalMediaProgress(entry, true);
    // The history must hold the entry before notifyWatchProgress runs, because listeners may read
    // it at once.
    upsertHistory(entry);
    m_lib.downloadManager().syncItemProgress(item, entry.duration(), p, false);
    m_lib.scheduleSoftPersist(PersistTarget::history);
    notifyWatchProgress(entry);
    trackerScrobbler().scrobble(entry, forceScrobble);
    co_return;
}

QCoro::Task<> HistoryTheme::recordWatch(MediaItem item, std::optional<double> progress) {
    const LivenessToken alive = m_lib.livenessToken();
    // Without an explicit value the item's own progress is recorded. Tags are left as they are,
    // which is why markAsWatched and markAsUnwatched strip theirs before calling.
    const double p = clampProgress(progress.value_or(item.progress()));
    const MediaItem entry = item.copyWith({.progress = p, .lastWatchedAt = m_ctx.clock.now()});
    // The catalogue is replaced, not changed in place: holders of the old list keep theirs.
    const QList<MediaItem>& catalog = m_lib.catalog();
    for (qsizetype i = 0; i < catalog.size(); ++i) {
        if (catalog.at(i).id() != entry.id()) continue;
        QList<MediaItem> updated = catalog;
        updated[i] = entry;
        // The reference to the old catalogue is not used after this call; the break below ends the
        // loop before it could be read again.
        m_lib.setCatalog(std::move(updated));
        m_lib.schedulePersist(PersistTarget::catalog);
        break;
    }
    patchLocalMediaProgress(entry);
    // The entry goes in before the first await, so it is already visible while the tombstone is
    // being cleared.
    upsertHistory(entry);
    co_await clearHistoryTombstone(item.id(), item.playUrl());
    if (!alive) co_return;
    m_lib.downloadManager().syncItemProgress(item, entry.duration(), p, true);
    m_lib.schedulePersist(PersistTarget::history);
    // Live and catch-up items are recorded as a channel visit and return without
    // notifyWatchProgress.
    if (item.kind() == MediaKind::live || item.kind() == MediaKind::catchup) {
        co_await m_lib.live().pins().recordChannelVisit(item);
        co_return;
    }
    notifyWatchProgress(entry, true);
}

QCoro::Task<> HistoryTheme::markAsWatched(MediaItem item) {
    const LivenessToken alive = m_lib.livenessToken();
    QStringList tags = item.tags();
    // recordWatch keeps the tags it is given, so a finished episode would otherwise stay marked as
    // queued.
    tags.removeAll(kUpNextTag);
    const MediaItem untagged = item.copyWith({.tags = tags});
    co_await recordWatch(untagged, 1.0);
    if (!alive) co_return;
    // recordWatch returns no entry, so the finished state is built again for the trackers, with
    // the scrobble forced.
    trackerScrobbler().scrobble(untagged.copyWith({.progress = 1.0, .lastWatchedAt = m_ctx.clock.now()}),
                                true);
    // The server update runs in the library's task scope and is not awaited, so a slow server does
    // not hold up this call.
    m_lib.taskScope().start(setServerPlayed(item, true));
}

QCoro::Task<> HistoryTheme::markAsUnwatched(MediaItem item) {
    const LivenessToken alive = m_lib.livenessToken();
    QStringList tags = item.tags();
    tags.removeAll(kUpNextTag);
    // The entry stays in the history with zero progress instead of being removed. The explicit 0.0
    // matters: without a value recordWatch would fall back to the item's old progress.
    co_await recordWatch(item.copyWith({.tags = tags}), 0.0);
    if (!alive) co_return;
    m_lib.taskScope().start(setServerPlayed(item, false));
}

// Queues an episode by writing it into the history at zero progress with the queue tag;
// recordProgress takes the tag off once viewing passes 2 percent.
QCoro::Task<> HistoryTheme::seedContinueWatchingNext(MediaItem episode) {
    if (!episode.isEpisode()) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    for (const MediaItem& e : std::as_const(*m_history)) {
        if (e.id() != episode.id()) continue;
        // An episode already under way keeps its entry: 0.4 returns here untouched, while 0.01 is
        // replaced by a fresh queued entry at 0.0.
        if (e.progress() > 0.02) co_return;
        break;
    }
    QStringList tags = episode.tags();
    // Removing before appending leaves the tag in the list exactly once, even if the episode
    // already carried it.
    tags.removeAll(kUpNextTag);
    tags.append(kUpNextTag);
    const MediaItem entry =
        episode.copyWith({.progress = 0.0, .lastWatchedAt = m_ctx.clock.now(), .tags = tags});
    upsertHistory(entry);
    co_await clearHistoryTombstone(episode.id(), episode.playUrl());
    if (!alive) co_return;
    m_continueWatchingCacheStamp = -1;
    m_lib.schedulePersist(PersistTarget::history);
    notifyWatchProgress(entry, true);
}

// ---- families ----

void HistoryTheme::upsertHistory(const MediaItem& entry) {
    // Rebuilds the history with the new entry first and the others in their old order, leaving out
    // those that stand for the same title. The old list is only read until installHistory takes
    // the new one.
    const QList<MediaItem>& current = *m_history;
    QList<MediaItem> next;
    next.reserve(std::min<qsizetype>(current.size() + 1, kHistoryLimit));
    next.append(entry);
    const bool entryIsMovie = isVodMovieWatchItem(entry);
    const bool entryIsEpisode = entry.isEpisode();
    for (const MediaItem& e : current) {
        // The new entry counts towards the limit, so with a full list and nothing left out below,
        // the last entry falls off.
        if (next.size() >= kHistoryLimit) break;
        if (e.id() == entry.id()) continue;
        // Catch-up entries that can no longer be played are dropped whenever anything is recorded.
        if (isCatchupGone(e)) continue;
        if (entryIsMovie && sameMovieWatchFamily(e, entry)) continue;
        if (entryIsEpisode && sameEpisodeWatchFamily(e, entry)) continue;
        next.append(e);
    }
    installHistory(std::move(next));
}

// Two different ids count as one episode when season and episode numbers agree and at least one
// series-level id is shared. Both at season 2, episode 5 with tmdb id 500 match even if their
// series ids differ.
bool HistoryTheme::sameEpisodeWatchFamily(const MediaItem& a, const MediaItem& b) {
    if (a.id() == b.id()) return true;
    if (!a.isEpisode() || !b.isEpisode()) return false;
    // Both numbers are required on both sides; otherwise two absent numbers would pass as equal in
    // the next test.
    if (!a.seasonNumber() || !a.episodeNumber() || !b.seasonNumber() || !b.episodeNumber()) return false;
    if (*a.seasonNumber() != *b.seasonNumber() || *a.episodeNumber() != *b.episodeNumber()) return false;
    const QString seriesA = trimmedOf(a.seriesId());
    if (!seriesA.isEmpty() && seriesA == trimmedOf(b.seriesId())) return true;
    // Zero and negative ids count as unset, so two entries that both hold 0 do not match here.
    if (a.anilistId() && *a.anilistId() > 0 && a.anilistId() == b.anilistId()) return true;
    if (a.tmdbId() && *a.tmdbId() > 0 && a.tmdbId() == b.tmdbId()) return true;
    const QString simklA = trimmedOf(a.simklId());
    return !simklA.isEmpty() && simklA == trimmedOf(b.simklId());
}

// A movie is defined by exclusion, so local and network files count as well as on-demand films.
bool HistoryTheme::isVodMovieWatchItem(const MediaItem& item) {
    const MediaKind k = item.kind();
    return k != MediaKind::live && k != MediaKind::catchup && k != MediaKind::series && !item.isEpisode();
}

bool HistoryTheme::sameMovieWatchFamily(const MediaItem& a, const MediaItem& b) {
    if (a.id() == b.id()) return true;
    if (!isVodMovieWatchItem(a) || !isVodMovieWatchItem(b)) return false;
    const std::optional<QString> familyA = canonicalFamilyKey(a);
    // The first key must exist, since two absent keys would compare equal and merge unrelated
    // films. Without a family match, one shared identity key is enough.
    if (familyA && familyA == canonicalFamilyKey(b)) return true;
    return overlapsIdentity(a, b);
}

bool HistoryTheme::isCatchupGone(const MediaItem& item) const {
    // The guide is asked only about catch-up items; for any other kind the answer is false at
    // once.
    return item.kind() == MediaKind::catchup && !m_lib.epg().catchup().isCatchupAvailable(item);
}

// The keys of an entry are asked on every tick for up to 200 entries: they are kept per item
// (records are shared, so the data block names the item), and the family keys only while the
// catalogue, the on-demand pool and the sources are unchanged.
const HistoryTheme::ItemKeys& HistoryTheme::keysOf(const MediaItem& item) {
    const std::size_t stamp =
        qHashMulti(0, m_lib.catalogStamp(), m_lib.vod().vodRevision(), m_lib.sources().sourcesRevision());
    // A changed stamp makes the stored family keys stale. The size bound is needed as well,
    // because each tick creates a new entry with its own data block and the map would keep
    // growing.
    if (stamp != m_itemKeysStamp || m_itemKeys.size() > 4 * kHistoryLimit) {
        m_itemKeys.clear();
        m_itemKeysStamp = stamp;
    }
    const MediaItem::Data* key = &item.data();
    auto it = m_itemKeys.find(key);
    if (it == m_itemKeys.end()) {
        ItemKeys keys;
        // Holding the item keeps its data block alive, so the address used as the key cannot be
        // reused by another item while the keys are stored.
        keys.held = item;
        keys.family = m_lib.vod().families().canonicalVodGroupKey(item);
        keys.identity = HomeContinueWatching::identityKeys(item, titleKeys());
        it = m_itemKeys.insert(key, std::move(keys));
    }
    // The reference lasts only until the next keysOf call, which may clear the map or insert into
    // it.
    return *it;
}

std::optional<QString> HistoryTheme::canonicalFamilyKey(const MediaItem& item) {
    return keysOf(item).family;
}

bool HistoryTheme::overlapsIdentity(const MediaItem& a, const MediaItem& b) {
    // The first set is copied on purpose: the lookup for the second item may rehash or clear the
    // map and leave a reference dangling. The second can stay a reference because no lookup
    // follows it.
    const QSet<QString> keysA = keysOf(a).identity;
    const QSet<QString>& keysB = keysOf(b).identity;
    for (const QString& k : keysA)
        if (keysB.contains(k)) return true;
    return false;
}

// ---- local media and notifications ----

bool HistoryTheme::patchLocalMediaProgress(const MediaItem& entry, bool softPersist) {
    const QList<MediaItem>& rows = m_lib.localMedia();
    if (rows.isEmpty()) return false;
    // All three fields must be present on the entry, or absent values would compare equal and tie
    // it to unrelated rows.
    const bool byEpisode = entry.seriesId() && entry.seasonNumber() && entry.episodeNumber();
    QList<MediaItem> mapped;
    bool matched = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const MediaItem& row = rows.at(i);
        const bool match = row.id() == entry.id() || (byEpisode && row.seriesId() == entry.seriesId() &&
                                                      row.seasonNumber() == entry.seasonNumber() &&
                                                      row.episodeNumber() == entry.episodeNumber());
        if (!match) continue;
        if (!matched) {
            // The list is copied at the first match only, so a tick for an item with no local row
            // costs just the scan. The loop goes on, as several rows can match.
            mapped = rows;
            matched = true;
        }
        // Progress is always taken over, while duration and watch time keep the row's value when
        // the entry has none.
        mapped[i] = row.copyWith(
            {.duration = entry.duration() ? entry.duration() : row.duration(),
             .progress = entry.progress(),
             .lastWatchedAt = entry.lastWatchedAt() ? entry.lastWatchedAt() : row.lastWatchedAt()});
    }
    if (!matched) return false;
    m_lib.setLocalMedia(std::move(mapped));
    if (softPersist)
        m_lib.scheduleSoftPersist(PersistTarget::localMedia);
    else
        m_lib.schedulePersist(PersistTarget::localMedia);
    return true;
}

void HistoryTheme::invalidateContinueWatching() {
    m_continueWatchingCache.reset();
    m_continueWatchingCacheStamp = -1;
}

// With the key forgotten, the next tick cannot look like a repeat and reaches listeners
// immediately.
void HistoryTheme::resetProgressNotify() {
    if (m_watchProgressNotifyTimer) m_watchProgressNotifyTimer->stop();
    m_lastWatchProgressKey.reset();
}

// Structural changes and a switch to another item notify at once. Further ticks of the same item
// notify only when they enter a new progress step, and then after a delay.
void HistoryTheme::notifyWatchProgress(const MediaItem& entry, bool structural) {
    invalidateContinueWatching();
    ++m_historyRevision;
    // Progress is cut into steps of 5 percent: 0.42 and 0.44 both give step 8, and 0.46 gives step
    // 9.
    const QString key = entry.id() + u':' + QString::number(int(std::floor(entry.progress() * 20)));
    // The colon belongs to the prefix so that an id such as "ab" does not match a key that starts
    // with "abc".
    const QString samePrefix = entry.id() + u':';
    if (!structural && m_lastWatchProgressKey && m_lastWatchProgressKey->startsWith(samePrefix)) {
        // Within the same step listeners are not called, though the cache and the revision above
        // have already moved on.
        if (key == *m_lastWatchProgressKey) return;
        m_lastWatchProgressKey = key;
        if (m_disposed) return;
        if (!m_watchProgressNotifyTimer) {
            m_watchProgressNotifyTimer = m_ctx.timers.newTimer([this] {
                // The timer can fire after disposal has begun, so both flags are checked again
                // here.
                if (!m_disposed && !m_lib.isDisposed()) m_lib.notifyListeners();
            });
        }
        // A running timer is not restarted, so a steady flow of ticks cannot keep pushing the
        // notification back.
        if (!m_watchProgressNotifyTimer->isActive())
            m_watchProgressNotifyTimer->start(kProgressNotifyDelay, false);
        return;
    }
    // The immediate call below covers whatever the pending timer was going to announce.
    if (m_watchProgressNotifyTimer) m_watchProgressNotifyTimer->stop();
    m_lastWatchProgressKey = key;
    m_lib.notifyListeners();
}

} // namespace zelv

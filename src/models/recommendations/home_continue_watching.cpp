/*
 * Decides whether items stand for the same title by giving each a set of prefixed keys and looking
 * for one in common. resolve() uses this to remove titles that are already being watched, to avoid
 * duplicates and to check which snapshot rows still have support. Sets that are compared must be
 * built with the same TitleKeys, since some keys come from its functions and are left out when a
 * function is not set.
 */
#include "models/recommendations/home_continue_watching.h"

namespace zelv {

namespace {

// An episode may carry a kind other than series, so both tests are needed.
bool isSeriesOrEpisode(const MediaItem& item) {
    return item.kind() == MediaKind::series || item.isEpisode();
}

// Folds a missing id and a blank one into the empty string, so callers need a single test.
QString trimmed(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

QList<MediaItem> withoutWatching(const QList<MediaItem>& rows, const QSet<QString>& watching,
                                 const TitleKeys& keys) {
    if (watching.isEmpty()) return rows;
    QList<MediaItem> out;
    for (const MediaItem& row : rows)
        if (!HomeContinueWatching::overlaps(row, watching, keys)) out.append(row);
    return out;
}

} // namespace

QSet<QString> HomeContinueWatching::identityKeys(const MediaItem& item, const TitleKeys& keys) {
    QSet<QString> out;
    // Every item gets this key, so a key set is never empty. The prefixes keep equal values of
    // different id schemes apart.
    out.insert(u"id:" + item.id());
    if (item.anilistId() && *item.anilistId() > 0) out.insert(u"al:" + QString::number(*item.anilistId()));
    if (const QString simkl = trimmed(item.simklId()); !simkl.isEmpty()) out.insert(u"simkl:" + simkl);
    const bool seriesLike = isSeriesOrEpisode(item);
    // TMDB numbers films and shows separately, so the same number can mean two titles: 550 becomes
    // "tmdb:550" for a film and "tmdb-tv:550" for a series or episode.
    if (item.tmdbId() && *item.tmdbId() > 0)
        out.insert((seriesLike ? u"tmdb-tv:" : u"tmdb:") + QString::number(*item.tmdbId()));
    // The second key links an episode to its series entry: an episode with series id "s1" gets
    // "id:s1", the very key that an item whose own id is "s1" has.
    if (const QString series = trimmed(item.seriesId()); !series.isEmpty()) {
        out.insert(u"series:" + series);
        out.insert(u"id:" + series);
    }
    if (const QString stream = trimmed(item.streamId()); seriesLike && !stream.isEmpty())
        out.insert(u"stream:" + stream);
    // The year is part of the key, so a series with a year and the same title without one do not
    // meet here: "dark|2017" differs from "dark|". A title that normalises to nothing gives no
    // key, as it would join unrelated series.
    if (item.kind() == MediaKind::series && keys.normalizeTitle) {
        const QString title = keys.normalizeTitle(item.title());
        if (!title.isEmpty())
            out.insert(u"series-title:" + title + u'|' +
                       (item.year() ? QString::number(*item.year()) : QString()));
    }
    const bool film = item.kind() != MediaKind::series && item.kind() != MediaKind::live &&
                      item.kind() != MediaKind::catchup && !item.isEpisode();
    if (film) {
        if (keys.groupKey)
            if (const std::optional<QString> family = keys.groupKey(item)) out.insert(u"vod:" + *family);
        // Aliases share the "vod:" prefix with the group key, so one film's alias can meet
        // another's group key. Those without a '|' are passed over.
        if (keys.nameGroupAliases)
            for (const QString& alias : keys.nameGroupAliases(item))
                if (alias.contains(u'|')) out.insert(u"vod:" + alias);
    }
    return out;
}

bool HomeContinueWatching::overlaps(const MediaItem& item, const QSet<QString>& keySet,
                                    const TitleKeys& keys) {
    if (keySet.isEmpty()) return false;
    const QSet<QString> own = identityKeys(item, keys);
    for (const QString& key : own)
        if (keySet.contains(key)) return true;
    return false;
}

QSet<QString> HomeContinueWatching::keySet(const QList<MediaItem>& items, const TitleKeys& keys) {
    QSet<QString> out;
    for (const MediaItem& item : items)
        out.unite(identityKeys(item, keys));
    return out;
}

QList<MediaItem> HomeContinueWatching::resolve(const QSet<QString>& supportKeys,
                                               const QList<MediaItem>& currentRows, bool loading,
                                               const QList<MediaItem>& snapshotRows,
                                               const QList<MediaItem>& watchingItems, const TitleKeys& keys) {
    // The watching titles go first from both lists, so the size comparison below counts only rows
    // that could be shown.
    const QSet<QString> watching = keySet(watchingItems, keys);
    const QList<MediaItem> current = withoutWatching(currentRows, watching, keys);
    const QList<MediaItem> snapshot = withoutWatching(snapshotRows, watching, keys);
    if (!current.isEmpty()) {
        // The current rows stand alone when they are at least as many as the snapshot's, or when
        // no support keys exist to vouch for an addition.
        if (current.size() >= snapshot.size() || supportKeys.isEmpty()) return current;
        QSet<QString> seen = keySet(current, keys);
        QList<MediaItem> out = current;
        for (const MediaItem& row : snapshot) {
            // A snapshot row is added only if it is new and supported. With A current, A, B, C in
            // the snapshot and support for B alone, the result is A, B. Adding each row's keys to
            // `seen` also stops duplicates within the snapshot.
            if (overlaps(row, seen, keys) || !overlaps(row, supportKeys, keys)) continue;
            out.append(row);
            seen.unite(identityKeys(row, keys));
        }
        return out;
    }
    // While loading, an empty current list proves nothing yet, so the snapshot stays up without a
    // support check. Once loaded, only supported rows survive.
    if (loading) return snapshot;
    if (snapshot.isEmpty() || supportKeys.isEmpty()) return {};
    QList<MediaItem> out;
    for (const MediaItem& row : snapshot)
        if (overlaps(row, supportKeys, keys)) out.append(row);
    return out;
}

} // namespace zelv

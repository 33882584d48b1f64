#pragma once

// The browse preferences applied to candidate titles: the hide-watched rule and the genre
// filters drop what they exclude, the sort orders the rest, the limit cuts the list. The
// watched index tells from the watch history and the tracker statuses whether a title was
// watched. No state, no I/O: the library keeps the index and the rank map between calls.

#include "models/catalog_browse_prefs.h"
#include "models/media_item.h"
#include "models/tracker_status_entry.h"
#include "models/tracker_status_store.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace zelv {

// Two items count as one title for taste and watched tests under this key.
QString tasteIdentityKey(const MediaItem& item);

// Watched titles of the history (finished films and series) and the tracker statuses.
class CatalogWatchedIndex {
public:
    CatalogWatchedIndex() = default;
    CatalogWatchedIndex(const QList<MediaItem>& history, const QList<TrackerStatusEntry>& trackerStatuses);

    // Episodes never count here; a progress of 0.9 or more does.
    bool isWatched(const MediaItem& item) const;

private:
    QSet<QString> m_keys;
    TrackerStatusStore m_trackers;
};

// TMDB id (above 0) to rank (0 is the most popular).
using CatalogPopularRank = QHash<int64_t, int>;
// Popularity key to a norm between 0 and 1 within the item's source.
using CatalogPopularityNorms = QHash<QString, double>;
using CatalogExtraGenres = std::function<QStringList(const MediaItem&)>;

// The kept candidates, ordered, at most `limit` (all for a negative limit).
QList<MediaItem> applyCatalogBrowse(const QList<MediaItem>& items, const CatalogBrowsePrefs& prefs,
                                    const CatalogExtraGenres& extraGenres, int limit,
                                    const CatalogPopularRank& popularRank,
                                    const CatalogWatchedIndex& watched);
// By VodGrouping::compareDisplayTitle, the first `limit` (all for a negative limit).
QList<MediaItem> catalogSortByDisplayTitle(const QList<MediaItem>& items, int limit = -1);
bool catalogItemMatchesBrowse(const MediaItem& item, const CatalogBrowsePrefs& prefs,
                              const QStringList& extraGenres, const CatalogWatchedIndex& watched);
QSet<QString> catalogItemGenreSet(const MediaItem& item, const QStringList& extraGenres);
// Trimmed, lower-cased, empty ones dropped.
QSet<QString> catalogNormGenreSet(const QStringList& genres);
QStringList catalogWatchKeys(const MediaItem& item);
CatalogPopularityNorms catalogPopularityNorms(const QList<MediaItem>& items);
// Source id (empty for none), U+001F, id.
QString catalogPopularityKey(const MediaItem& item);
std::optional<int> catalogTmdbRank(const MediaItem& item, const CatalogPopularRank& popularRank);
// Trending items first, then popular ones; each TMDB id takes the rank of its first occurrence.
CatalogPopularRank catalogPopularRankByTmdbId(const QList<MediaItem>& popular,
                                              const QList<MediaItem>& trending);

} // namespace zelv

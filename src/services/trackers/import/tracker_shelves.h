#pragma once

// The tracker lists as shelves of local items: each entry becomes the local item it stands for
// (with the tracker's watch data) or, unmatched, a tracker list shell; the re-links later swap
// shells for local items as the catalogue grows. A re-link that changes nothing gives back the
// very list it was given. Long runs yield to the loop (every 12th result, every 16th item).

#include "ingest/metadata/simkl_match_index.h"
#include "models/media_item.h"
#include "models/trackers/betaseries_lists.h"
#include "models/trackers/serializd_lists.h"
#include "models/trackers/simkl_records.h"
#include "models/trackers/trakt_id_hit.h"
#include "services/trackers/import/tracker_progress_merger.h"
#include "services/trackers/letterboxd/letterboxd_export.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelv {

class TimerSource;

using IndexPtr = std::shared_ptr<const SimklMatchIndex>;
using ShellPredicate = bool (*)(const MediaItem&);

namespace shelf_tags {
inline const QString simklWatching = QStringLiteral("simkl-watching");
inline const QString simklPlan = QStringLiteral("simkl-plantowatch");
inline const QString traktWatchlist = QStringLiteral("trakt-watchlist");
inline const QString betaseriesWatching = QStringLiteral("betaseries-watching");
inline const QString betaseriesPlan = QStringLiteral("betaseries-plan");
inline const QString serializdWatching = QStringLiteral("serializd-watching");
inline const QString serializdWatchlist = QStringLiteral("serializd-watchlist");
inline const QString letterboxdWatchlist = QStringLiteral("letterboxd-watchlist");
} // namespace shelf_tags

// Dated items first, newest first; then by title in code-unit order (upper case first).
void sortWatchingShelf(QList<MediaItem>& shelf);

// ---- SIMKL ----
// Without an index, one is built over the pools (catalogue, history, watchlist, further items).
QCoro::Task<QList<MediaItem>> resolveSimklWatchingItemsAsync(QList<SimklLibraryItem> entries,
                                                             TrackerMatchPools pools, IndexPtr index,
                                                             TimerSource& timers);
QCoro::Task<QList<MediaItem>> resolveSimklPlanToWatchItemsAsync(QList<SimklLibraryItem> entries,
                                                                TrackerMatchPools pools, IndexPtr index,
                                                                TimerSource& timers);
MediaItem simklLibraryShell(const SimklLibraryItem& entry, const QString& tag = shelf_tags::simklWatching);
MediaItem applySimklWatchingMeta(const MediaItem& local, const SimklLibraryItem& entry);
QCoro::Task<ItemList> relinkSimklPlanItemsAsync(ItemList shelf, IndexPtr index);
QCoro::Task<ItemList> relinkSimklWatchingItemsAsync(ItemList shelf, IndexPtr index);
std::optional<MediaItem> promoteWatchingEpisodeHit(const MediaItem& episode, const SimklMatchIndex& index);
MediaItem watchingShellFromOrphanEpisode(const MediaItem& episode);

// ---- Trakt ----
QCoro::Task<QList<MediaItem>> resolveTraktWatchlistItemsAsync(QList<TraktIdHit> rows, IndexPtr index);
MediaItem traktWatchlistShell(const TraktIdHit& row);
MediaItem applyTraktMeta(const MediaItem& local, const TraktIdHit& row);
QCoro::Task<ItemList> relinkTraktWatchlistItemsAsync(ItemList shelf, IndexPtr index);

// ---- BetaSeries ----
QCoro::Task<QList<MediaItem>> resolveBetaseriesWatchingItemsAsync(QList<BetaseriesShowHit> rows,
                                                                  TrackerMatchPools pools);
QCoro::Task<QList<MediaItem>> resolveBetaseriesPlanItemsAsync(QList<BetaseriesShowHit> rows,
                                                              TrackerMatchPools pools);
MediaItem betaseriesWatchingShell(const BetaseriesShowHit& row);
MediaItem betaseriesPlanShell(const BetaseriesShowHit& row);
MediaItem applyBetaseriesWatchingMeta(const MediaItem& local, const BetaseriesShowHit& row);
MediaItem applyBetaseriesPlanMeta(const MediaItem& local, const BetaseriesShowHit& row);
QCoro::Task<ItemList> relinkBetaseriesWatchingItemsAsync(ItemList shelf, TrackerMatchPools pools);
QCoro::Task<ItemList> relinkBetaseriesPlanItemsAsync(ItemList shelf, TrackerMatchPools pools);

// ---- Serializd ----
QCoro::Task<QList<MediaItem>> resolveSerializdWatchingItemsAsync(QList<SerializdShowHit> rows,
                                                                 TrackerMatchPools pools,
                                                                 TimerSource& timers);
QCoro::Task<QList<MediaItem>> resolveSerializdWatchlistItemsAsync(QList<SerializdShowHit> rows,
                                                                  TrackerMatchPools pools,
                                                                  TimerSource& timers);
MediaItem serializdWatchingShell(const SerializdShowHit& row);
MediaItem serializdWatchlistShell(const SerializdShowHit& row);
MediaItem applySerializdMeta(const MediaItem& local, const SerializdShowHit& row, const QString& tag);
// In one piece, no de-duplication.
ItemList relinkSerializdShelf(const ItemList& shelf, const TrackerMatchPools& pools, ShellPredicate isShell,
                              const QString& tag);

// ---- Letterboxd ----
QCoro::Task<QList<MediaItem>> resolveLetterboxdWatchlistItemsAsync(QList<LetterboxdFilmRow> rows,
                                                                   IndexPtr index);
MediaItem letterboxdWatchlistShell(const LetterboxdFilmRow& row);
MediaItem applyLetterboxdMeta(const MediaItem& local, const LetterboxdFilmRow& row);
QCoro::Task<ItemList> relinkLetterboxdWatchlistItemsAsync(ItemList shelf, IndexPtr index);

} // namespace zelv

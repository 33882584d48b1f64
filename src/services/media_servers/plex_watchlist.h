#pragma once

// The Plex account's watchlist as the "Plex" shelf of My List: a title the catalogue holds is the
// catalogue's own item tagged "plex-watchlist"; a title it lacks is a watchlist shell, playable
// through Plex's cloud channel provider when the profile has one (the FAST source). A relink
// swaps shells for catalogue items later and gives back the very list when nothing changed.

#include "ingest/metadata/simkl_match_index.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "services/media_servers/plex_account_client.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace zelv {

inline const QString kPlexWatchlistTag = QStringLiteral("plex-watchlist");
inline const QString kPlexWatchlistIdPrefix = QStringLiteral("plex-watchlist:");

bool isPlexWatchlistItem(const MediaItem& item);
// Origin plex with a server item id and a source id.
bool isPlexWatchlistPlayable(const MediaItem& item);
MediaItem plexWatchlistShell(const PlexWatchlistHit& hit, const std::optional<IptvSource>& fast);
MediaItem applyPlexWatchlistMeta(const MediaItem& match, const PlexWatchlistHit& hit);
// Dated items first, newest first; then by title in code-unit order.
void sortPlexWatchlist(QList<MediaItem>& shelf);

// De-duplicated by id (the first wins), sorted; yields every 12 kept items.
QCoro::Task<QList<MediaItem>> resolvePlexWatchlistItemsAsync(QList<PlexWatchlistHit> hits,
                                                             std::optional<IptvSource> fast,
                                                             std::shared_ptr<const SimklMatchIndex> index);
// In input order; the given list itself when nothing changed; yields every 16 items.
QCoro::Task<std::shared_ptr<const QList<MediaItem>>>
relinkPlexWatchlistItemsAsync(std::shared_ptr<const QList<MediaItem>> shelf, std::optional<IptvSource> fast,
                              std::shared_ptr<const SimklMatchIndex> index);

} // namespace zelv

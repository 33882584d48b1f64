#pragma once

// Series info and the custom catalogue's details and series shells.

#include "models/iptv_source.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/series_episode.h"
#include "models/series_episode_details.h"
#include "models/series_info.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class SeriesLoader final : public QObject {
    Q_OBJECT

public:
    SeriesLoader(LibraryContext& ctx, LibraryProvider& lib);

    // The series as seasons with episodes, from its source (user-facing work).
    QCoro::Task<SeriesInfo> loadSeriesInfo(MediaItem series);
    // The custom catalogue's shell of the item, fetched when the cached one is not good enough.
    QCoro::Task<std::optional<MediaDetails>> ensureCustomCatalogDetails(MediaItem item);
    SeriesInfo seriesInfoFromDetails(const MediaItem& series, const MediaDetails& details) const;
    // A cached row as an episode; an episode resolved for playback wins over the row.
    SeriesEpisode seriesEpisodeFromDetails(const MediaItem& series, const SeriesEpisodeDetails& row) const;
    // The custom catalogue source of the item with a catalogue URL; none otherwise.
    std::optional<IptvSource> customCatalogSourceFor(const MediaItem& item) const;
    // The id the catalogue knows the item by: its trimmed stream id, else its id.
    static QString customCatalogRemoteId(const MediaItem& item);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv

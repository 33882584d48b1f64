#pragma once

// Episode items, their play variants, their playback resolution and prefetch.

#include "models/series_episode.h"

#include <QObject>
#include <QString>

#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class EpisodePlayback final : public QObject {
    Q_OBJECT

public:
    EpisodePlayback(LibraryContext& ctx, LibraryProvider& lib);

    // The first resolved episode (in insertion order) with that id, from any source.
    std::optional<SeriesEpisode> resolvedEpisodeCached(const QString& episodeId) const;
    std::optional<SeriesEpisode> customCatalogEpisodeCached(const QString& key) const;

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv

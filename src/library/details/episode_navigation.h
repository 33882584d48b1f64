#pragma once

// The series shell of an episode, its neighbours, skip segments and edition switching.

#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class EpisodeNavigation final : public QObject {
    Q_OBJECT

public:
    EpisodeNavigation(LibraryContext& ctx, LibraryProvider& lib);

    // The next and the previous playable episode of an episode's series; none when there is none
    // or on failure.
    QCoro::Task<std::optional<MediaItem>> nextEpisodeItem(MediaItem episode);
    QCoro::Task<std::optional<MediaItem>> previousEpisodeItem(MediaItem episode);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv

#pragma once

// Episode items, their play variants, their playback resolution and prefetch.

#include <QObject>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class EpisodePlayback final : public QObject {
    Q_OBJECT

public:
    EpisodePlayback(LibraryContext& ctx, LibraryProvider& lib);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv

#pragma once

// The series shell of an episode, its neighbours, skip segments and edition switching.

#include <QObject>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class EpisodeNavigation final : public QObject {
    Q_OBJECT

public:
    EpisodeNavigation(LibraryContext& ctx, LibraryProvider& lib);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv

#pragma once

// Metadata enrichment of titles, their episode art and their collections.

#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class Enrichment final : public QObject {
    Q_OBJECT

public:
    Enrichment(LibraryContext& ctx, LibraryProvider& lib);

    // An Xtream film completed from its server's info; the item itself when nothing could be done.
    QCoro::Task<MediaItem> enrichVodItem(MediaItem item, bool awaitSiblings = false,
                                         bool discoverSiblings = true, bool userFacing = true);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv

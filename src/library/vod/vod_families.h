#pragma once

// The on-demand title families: the variant index over the catalogue (built in slices on a
// worker, deferred while the home screen settles), the identity lookup, the variants of a title
// and the one to show, the collapse to one tile per family, the search family overlay and the
// family hydrate from the catalogue database.

#include "models/media_item.h"

#include <QList>
#include <QObject>
#include <QString>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class VodFamilies final : public QObject {
    Q_OBJECT

public:
    VodFamilies(LibraryContext& ctx, LibraryProvider& lib);
    ~VodFamilies() override;

    // The visible members of the item's family, best first (the item alone when it has none).
    QList<MediaItem> vodVariantsFor(const MediaItem& item);
    // The member to show or play in the item's place.
    MediaItem resolveVodVariant(const MediaItem& item);
    // One item per family, in the input's order, each the family's resolved variant.
    QList<MediaItem> collapseVodVariants(const QList<MediaItem>& items);

Q_SIGNALS:
    void familiesChanged();

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv

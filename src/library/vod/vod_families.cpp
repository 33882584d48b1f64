// The on-demand title families.

#include "library/vod/vod_families.h"

#include "library/core/library_context.h"
#include "library/core/library_provider.h"

namespace zelv {

VodFamilies::VodFamilies(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

VodFamilies::~VodFamilies() = default;

QList<MediaItem> VodFamilies::vodVariantsFor(const MediaItem& item) {
    return {item};
}

MediaItem VodFamilies::resolveVodVariant(const MediaItem& item) {
    return item;
}

QList<MediaItem> VodFamilies::collapseVodVariants(const QList<MediaItem>& items) {
    return items;
}

} // namespace zelv

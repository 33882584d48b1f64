#include "library/live/live_pages.h"

#include "library/core/library_provider.h"
#include "library/core/not_built.h"

namespace zelv {

LivePages::LivePages(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

LivePages::~LivePages() = default;

QCoro::Task<QList<MediaItem>> LivePages::pageLiveChannels(LivePageRequest) {
    noteNotBuilt(u"live", u"pageLiveChannels");
    co_return QList<MediaItem>{};
}

QCoro::Task<> LivePages::ensureLiveListingsWarm(std::optional<QSet<QString>>) {
    noteNotBuilt(u"live", u"ensureLiveListingsWarm");
    co_return;
}

} // namespace zelv

#include "library/live/live_pins.h"

#include "library/core/library_provider.h"
#include "library/core/not_built.h"

namespace zelv {

LivePins::LivePins(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

LivePins::~LivePins() = default;

bool LivePins::isFavoriteChannel(const MediaItem&) {
    noteNotBuilt(u"live", u"isFavoriteChannel");
    return false;
}

QCoro::Task<> LivePins::reloadPinnedLiveChannels() {
    noteNotBuilt(u"live", u"reloadPinnedLiveChannels");
    co_return;
}

QCoro::Task<> LivePins::collapseLegacyLivePins() {
    noteNotBuilt(u"live", u"collapseLegacyLivePins");
    co_return;
}

void LivePins::reindexLiveFamiliesAfterReveal() {
    noteNotBuilt(u"live", u"reindexLiveFamiliesAfterReveal");
}

} // namespace zelv

// Memory pressure: what the library can drop and rebuild.

#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"

namespace zelv {

// Called after the image caches were cleared. Nothing is written: what goes is reloaded on demand.
void LibraryCore::dropTransientMemoryCaches() {
    if (isDisposed()) return;
    m_epg->dropGuideMemoryCaches();
}

} // namespace zelv

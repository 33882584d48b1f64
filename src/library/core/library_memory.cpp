// Memory pressure: what the library can drop and rebuild.

#include "library/core/library_provider.h"

namespace zelv {

// Called after the image caches were cleared. Nothing is written: what goes is reloaded on demand.
void LibraryProvider::dropTransientMemoryCaches() {
    if (isDisposed()) return;
    if (idleHooks.dropGuideMemoryCaches) idleHooks.dropGuideMemoryCaches();
}

} // namespace zelv

// Memory pressure: what the library can drop and rebuild.

#include "library/core/library_provider.h"

namespace zelv {

void LibraryProvider::dropTransientMemoryCaches() {}

} // namespace zelv

// Until the enrichment lands: nothing is completed.

#include "library/details/enrichment.h"

namespace zelv {

QCoro::Task<MediaItem> Enrichment::enrichVodItem(MediaItem item, bool, bool, bool) {
    co_return item;
}

} // namespace zelv

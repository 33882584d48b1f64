/*
 * The base enricher ignores its request and finishes with an empty boost map.
 */
#include "services/metadata/for_you_remote_enricher.h"

namespace zelv {

QCoro::Task<QHash<QString, double>> ForYouRemoteEnricher::collectBoosts(ForYouBoostRequest request) {
    Q_UNUSED(request);
    co_return QHash<QString, double>{};
}

} // namespace zelv

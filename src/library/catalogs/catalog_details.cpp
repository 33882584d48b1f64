/*
 * Lays new title details over a copy of the cache; neither input changes.
 */
#include "library/catalogs/catalog_details.h"

namespace zelv {

QMap<QString, MediaDetails> mergeCatalogDetails(const QMap<QString, MediaDetails>& cache,
                                                const QMap<QString, MediaDetails>& details) {
    QMap<QString, MediaDetails> out = cache;
    for (auto it = details.constBegin(); it != details.constEnd(); ++it) {
        out.insert(it.key(), it.value());
        // Key "k1" with id "tt5" is filed under both; an empty id adds nothing.
        if (!it.value().id().isEmpty() && it.value().id() != it.key())
            out.insert(it.value().id(), it.value());
    }
    return out;
}

} // namespace zelv

#pragma once

// The streaming parse of a large catalogue document: the body goes to a worker thread in slices,
// the worker reads it with a fresh reader, packs the films and series into an ingest plan and
// sends everything back as records in small chunks, so the loop keeps drawing between them. A
// failure in the worker fails the parse; what arrived before it is never taken for a result.

#include "services/catalogs/catalog_client_gate.h"
#include "services/catalogs/custom_catalog_client.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zelv {

struct CatalogStreamedParse {
    CustomCatalogParseResult result{};
    QList<CatalogNamedSourceGate> namedSources{};
};

// Slices of the body, and chunks of rows, pairs or items, as they cross between the threads.
inline constexpr qsizetype kCatalogBodySlice = 262144;
inline constexpr qsizetype kCatalogResultChunk = 400;

QCoro::Task<CatalogStreamedParse> streamCatalogParse(QByteArray body, std::optional<QString> appVersion,
                                                     CatalogClientProfile profile, QString sourceId,
                                                     bool allowLocalPaths);

} // namespace zelv

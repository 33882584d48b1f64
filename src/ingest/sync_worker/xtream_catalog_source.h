#pragma once

// The engine's Xtream loads over XtreamClient, one per job, on the job's client of the iptv
// scope that the engine hands in.

#include "ingest/sync_worker/sync_catalog_source.h"

namespace zelv {

std::unique_ptr<SyncCatalogSource> createXtreamCatalogSource(HttpClientPtr http);

} // namespace zelv

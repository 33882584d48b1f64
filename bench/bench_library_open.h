#pragma once

// A library of the bench profile over the given sources, as the library benches start one:
// the profile folder and image cache of the bench environment, the source list loaded.

#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "storage/stores/app_documents.h"

#include <memory>

namespace zelv::bench {

inline std::unique_ptr<LibraryProvider> openBenchLibrary(LibraryBenchEnv& env, QList<IptvSource> sources) {
    LibraryProviderOptions o;
    o.profileFolder = runOnLoop(AppDocuments::profileDirectory(QStringLiteral("bench")));
    o.imageCache = env.images();
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("bench"), std::nullopt, std::move(o));
    lib->sources().setSources(std::move(sources));
    lib->sources().markSourceListLoaded();
    return lib;
}

// The one custom source "b" of the search and home benches.
inline IptvSource benchCustomSource() {
    IptvSource::Fields f;
    f.id = QStringLiteral("b");
    f.type = IptvSourceType::custom;
    f.name = QStringLiteral("Bench");
    f.playlistUrl = QStringLiteral("http://127.0.0.1:9/list.json");
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

} // namespace zelv::bench

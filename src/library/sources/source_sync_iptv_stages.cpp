// The Xtream and Stalker stages of the source sync.

#include "library/core/library_provider.h"

#include <stdexcept>

namespace zelv {

QCoro::Task<std::optional<SourceSyncStageResult>>
LibraryProvider::syncXtreamStage(std::shared_ptr<SourceSyncRun>) {
    throw std::runtime_error("Xtream sync is not available");
    co_return std::nullopt;
}

QCoro::Task<std::optional<SourceSyncStageResult>>
LibraryProvider::syncStalkerStage(std::shared_ptr<SourceSyncRun>) {
    throw std::runtime_error("Stalker sync is not available");
    co_return std::nullopt;
}

} // namespace zelv

// The per-source sync: guard, background slot, status, kind stage, apply step, follow-ons.

#include "library/core/library_provider.h"

#include <stdexcept>

namespace zelv {

QCoro::Task<> LibraryProvider::syncSource(QString sourceId, bool blockUi, QString reason, bool refreshVod,
                                          bool rethrowErrors) {
    (void)rethrowErrors;
    if (syncSourceHook) co_await syncSourceHook(sourceId, blockUi, refreshVod, reason);
}

QCoro::Task<std::optional<SourceSyncStageResult>>
LibraryProvider::syncM3uStage(std::shared_ptr<SourceSyncRun>) {
    throw std::runtime_error("Playlist sync is not available");
    co_return std::nullopt;
}

} // namespace zelv

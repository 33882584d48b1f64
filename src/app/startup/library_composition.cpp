#include "app/startup/library_composition.h"

#include "library/core/library_provider.h"

namespace zelv {

QCoro::Task<std::unique_ptr<LibraryProvider>>
composeLibrary(QString profileId, std::optional<HomeShelfSnapshot> snapshot, LibraryCompositionSeams seams) {
    LibraryProviderOptions options;
    options.timers = seams.timers;
    options.clock = seams.clock;
    options.syncClient.program = std::move(seams.syncWorkerProgram);
    co_return co_await LibraryProvider::create(std::move(profileId), std::move(snapshot), std::move(options));
}

} // namespace zelv

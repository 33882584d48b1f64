/*
 * Announces the loading flag only when its value changes, and ends the deferred-stage waits and
 * the idle timer on request.
 */
#include "library/startup/startup_theme.h"

#include "foundation/async/timer_source.h"
#include "library/core/library_provider.h"

namespace zelv {

StartupTheme::StartupTheme(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

// Defined here, where LoopTimer is complete, because the header only forward-declares it for its
// unique_ptr members.
StartupTheme::~StartupTheme() = default;

void StartupTheme::setLoading(bool loading) {
    if (m_loading == loading) return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void StartupTheme::releaseBootstrapWaiters() {
    m_bootstrapDeferredDone.complete();
}

void StartupTheme::stopIdleCoalesce() {
    if (m_idleCoalesceTimer) m_idleCoalesceTimer->stop();
}

} // namespace zelv

/*
 * Stops one source's work by cancelling its sync client first and then its live, guide and
 * on-demand work, and clears the sync errors held for it.
 */
#include "library/sources/source_sync_theme.h"

#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_theme.h"

namespace zelv {

SourceSyncTheme::SourceSyncTheme(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

void SourceSyncTheme::stopSourceWork(const QString& sourceId) {
    m_lib.cancelSyncClient(sourceId);
    m_lib.live().stopSourceWork(sourceId);
    m_lib.epg().stopSourceWork(sourceId);
    m_lib.vod().stopSourceWork(sourceId);
}

void SourceSyncTheme::forgetSourceSyncError(const QString& sourceId) {
    const qsizetype before = m_sourceSyncErrors.size();
    m_sourceSyncErrors.removeIf([&](const auto& e) { return e.first == sourceId; });
    // Signals only if an entry was removed, so a source without errors triggers no update.
    if (m_sourceSyncErrors.size() != before) Q_EMIT syncErrorsChanged();
}

} // namespace zelv

#include "library/sources/source_sync_theme.h"

#include "library/core/library_provider.h"
#include "library/startup/startup_theme.h"

namespace zelv {

SourceSyncTheme::SourceSyncTheme(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

void SourceSyncTheme::forgetSourceSyncError(const QString& sourceId) {
    const qsizetype before = m_sourceSyncErrors.size();
    m_sourceSyncErrors.removeIf([&](const auto& e) { return e.first == sourceId; });
    if (m_sourceSyncErrors.size() != before) Q_EMIT syncErrorsChanged();
}

} // namespace zelv

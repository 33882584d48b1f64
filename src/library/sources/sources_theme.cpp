/*
 * Keeps the in-memory source list, where replacing it through setSources moves the stamp that
 * marks a new list and refreshes the artwork headers, while the two revision counters change
 * before their signals go out.
 */
#include "library/sources/sources_theme.h"

#include "library/core/library_provider.h"
#include "library/sources/media_server_artwork.h"
#include "library/sources/source_sync_outcome.h"

namespace zelv {

SourcesTheme::SourcesTheme(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

void SourcesTheme::setSources(QList<IptvSource> sources) {
    m_sources = std::move(sources);
    ++m_sourcesListStamp;
    refreshArtworkHeaders(m_lib, m_sources, m_mediaServerSessions);
}

std::optional<IptvSource> SourcesTheme::sourceById(const QString& id) const {
    for (const IptvSource& s : m_sources)
        if (s.id() == id) return s;
    return std::nullopt;
}

void SourcesTheme::bumpSourcesRevision() {
    ++m_sourcesRevision;
    Q_EMIT sourcesChanged();
}

void SourcesTheme::bumpSourceLabelsRevision() {
    ++m_sourceLabelsRevision;
    Q_EMIT sourceLabelsChanged();
}

// The list is searched on each call, so a sync must ask again after every wait.
void SourcesTheme::requireSourceForWrite(const QString& sourceId) const {
    if (m_lib.isDisposed() || !sourceById(sourceId)) throw SourceRemovedDuringSync();
}

void SourcesTheme::storeSourceRecord(const IptvSource& record) {
    // Works on a copy: an unknown id throws with m_sources untouched, and a match goes through
    // setSources.
    QList<IptvSource> list = m_sources;
    for (IptvSource& s : list) {
        if (s.id() != record.id()) continue;
        s = record;
        setSources(std::move(list));
        return;
    }
    throw SourceRemovedDuringSync();
}

} // namespace zelv

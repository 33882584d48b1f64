// The per-source visibility tests every channel and title list applies: no waiting, a linear look
// over the source list. Items of no source ("__local__" or none) always pass.

#include "library/sources/sources_theme.h"

#include "library/core/library_provider.h"
#include "services/app_services/parental_lock_provider.h"

namespace zelv {

namespace {

bool isLocalOrNone(const std::optional<QString>& id) {
    return !id || id->isEmpty() || *id == SourcesTheme::kLocalSourceId;
}

const IptvSource* findSource(const QList<IptvSource>& sources, const QString& id) {
    for (const IptvSource& s : sources)
        if (s.id() == id) return &s;
    return nullptr;
}

} // namespace

bool SourcesTheme::isSourceContentVisible(const std::optional<QString>& sourceId) const {
    if (isLocalOrNone(sourceId)) return true;
    if (parentalLock && parentalLock->isSourceIdHidden(*sourceId)) return false;
    const IptvSource* s = findSource(m_sources, *sourceId);
    return !s || s->enabled();
}

bool SourcesTheme::isSourceVodContentVisible(const std::optional<QString>& sourceId) const {
    if (isLocalOrNone(sourceId)) return true;
    if (parentalLock && parentalLock->isSourceIdHidden(*sourceId)) return false;
    const IptvSource* s = findSource(m_sources, *sourceId);
    if (!s) return true;
    if (!s->enabled()) return false;
    return !(s->type() == IptvSourceType::xtream && !s->vodEnabled());
}

bool SourcesTheme::isListedVodSourceVisible(const std::optional<QString>& sourceId) const {
    if (!isSourceVodContentVisible(sourceId)) return false;
    if (!m_sourceListLoaded || isLocalOrNone(sourceId)) return true;
    // Items of a removed source disappear once the stored list is known.
    return findSource(m_sources, *sourceId) != nullptr;
}

QList<IptvSource> SourcesTheme::parentalVisibleSources() const {
    if (!parentalLock) return m_sources;
    if (parentalLock->loaded() && (!parentalLock->hasPin() || parentalLock->unlocked())) return m_sources;
    QList<IptvSource> out;
    for (const IptvSource& s : m_sources)
        if (!parentalLock->isSourceIdHidden(s.id())) out.append(s);
    return out;
}

} // namespace zelv

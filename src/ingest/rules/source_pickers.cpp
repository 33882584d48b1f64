#include "ingest/rules/source_pickers.h"

namespace zelv {

namespace {

bool isPickable(const IptvSource& s) {
    return s.enabled() && s.type() != IptvSourceType::xmltv;
}

} // namespace

bool iptvSourceContributesCatalog(const IptvSource& source) {
    if (!source.enabled()) return false;
    switch (source.type()) {
    case IptvSourceType::xmltv:
        return false;
    case IptvSourceType::xtream:
        return source.vodEnabled();
    case IptvSourceType::m3u:
    case IptvSourceType::stalker:
    case IptvSourceType::custom:
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex:
        return true;
    }
    return false;
}

QList<IptvSource> catalogPickerSources(const QStringList& selectedIds, const QList<IptvSource>& sources) {
    QList<IptvSource> out;
    for (const IptvSource& s : sources)
        if (isPickable(s) && (iptvSourceContributesCatalog(s) || selectedIds.contains(s.id()))) out.append(s);
    return out;
}

bool tvPickerNeedsLiveFilter(const QList<IptvSource>& sources) {
    bool someWithout = false;
    bool someWith = false;
    for (const IptvSource& s : sources) {
        if (!isPickable(s)) continue;
        if (s.channelCount() < 1)
            someWithout = true;
        else
            someWith = true;
        if (someWith && someWithout) return true;
    }
    return false;
}

QList<IptvSource> tvPickerSources(bool filterToLiveSources, const QList<IptvSource>& sources,
                                  const QStringList& selectedIds) {
    QList<IptvSource> out;
    for (const IptvSource& s : sources) {
        if (!isPickable(s)) continue;
        if (filterToLiveSources && s.channelCount() <= 0 && !selectedIds.contains(s.id())) continue;
        out.append(s);
    }
    return out;
}

} // namespace zelv

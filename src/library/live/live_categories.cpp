#include "library/live/live_categories.h"

#include "library/core/library_provider.h"
#include "library/core/not_built.h"

namespace zelv {

LiveCategories::LiveCategories(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

LiveCategories::~LiveCategories() = default;

QList<IptvCategory> LiveCategories::liveCategories() {
    noteNotBuilt(u"live", u"liveCategories");
    return {};
}

QStringList LiveCategories::liveAllowedSourceIds() {
    noteNotBuilt(u"live", u"liveAllowedSourceIds");
    return {};
}

LiveSourceFilter LiveCategories::resolveLiveSourceFilter(const std::optional<QString>& sourceId,
                                                         const std::optional<QSet<QString>>&) {
    noteNotBuilt(u"live", u"resolveLiveSourceFilter");
    return LiveSourceFilter{sourceId, {}};
}

QCoro::Task<QStringList> LiveCategories::liveGroupNames(std::optional<QSet<QString>>) {
    noteNotBuilt(u"live", u"liveGroupNames");
    co_return QStringList{};
}

QCoro::Task<QList<LiveGroupCount>> LiveCategories::liveGroupCounts(std::optional<QSet<QString>>) {
    noteNotBuilt(u"live", u"liveGroupCounts");
    co_return QList<LiveGroupCount>{};
}

std::optional<QStringList> LiveCategories::parentalExcludedGroupNames() {
    return std::nullopt;
}

bool LiveCategories::parentalExcludeAdult() {
    return false;
}

void LiveCategories::invalidateParentalLiveCaches() {
    noteNotBuilt(u"live", u"invalidateParentalLiveCaches");
}

QList<MediaItem> LiveCategories::filterBySource(const QList<MediaItem>& items,
                                                const std::optional<QSet<QString>>& sourceIds) {
    if (!sourceIds) return items;
    QList<MediaItem> out;
    for (const MediaItem& item : items)
        if (sourceIds->contains(item.sourceId().value_or(QString()))) out.append(item);
    return out;
}

} // namespace zelv

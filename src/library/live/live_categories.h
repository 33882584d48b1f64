#pragma once

// The live categories and groups a user may see: the category list through the parental lock,
// the source filter every live query takes, and the group names and counts (cached on the live
// database's revision, the sources and the lock).

#include "models/iptv_category.h"
#include "models/media_item.h"
#include "storage/live/live_channel_db.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

// The sources a live query reads: one source, or the allowed ones.
struct LiveSourceFilter {
    std::optional<QString> sourceId{};
    QStringList allowedSourceIds{};
    bool operator==(const LiveSourceFilter&) const = default;
};

class LiveCategories {
public:
    LiveCategories(LibraryContext& ctx, LibraryProvider& lib);
    ~LiveCategories();

    // The live categories, in list order, through the parental lock.
    QList<IptvCategory> liveCategories();
    QStringList liveAllowedSourceIds();
    LiveSourceFilter resolveLiveSourceFilter(const std::optional<QString>& sourceId,
                                             const std::optional<QSet<QString>>& sourceIds);
    // Visible group names, sorted case-insensitively.
    QCoro::Task<QStringList> liveGroupNames(std::optional<QSet<QString>> sourceIds = std::nullopt);
    QCoro::Task<QList<LiveGroupCount>> liveGroupCounts(std::optional<QSet<QString>> sourceIds = std::nullopt);
    // The lock's hidden live group names while it is active and has some.
    std::optional<QStringList> parentalExcludedGroupNames();
    bool parentalExcludeAdult();
    // The lock changed: the caches over it go.
    void invalidateParentalLiveCaches();
    QList<MediaItem> filterBySource(const QList<MediaItem>& items,
                                    const std::optional<QSet<QString>>& sourceIds);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv

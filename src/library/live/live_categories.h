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
class ParentalLockProvider;
struct LibraryContext;

// The sources a live query reads: nothing at all, one source, or the allowed ones.
struct LiveSourceFilter {
    std::optional<QString> sourceId{};
    QStringList allowedSourceIds{};
    // Nothing may be shown: every live query answers empty.
    bool none = false;
    bool operator==(const LiveSourceFilter&) const = default;
};

class LiveCategories {
public:
    LiveCategories(LibraryContext& ctx, LibraryProvider& lib);
    ~LiveCategories();

    // Every source's categories, live and on-demand, as stored; the sync replaces a source's share.
    const QList<IptvCategory>& list() const { return m_list; }
    void setList(QList<IptvCategory> categories) { m_list = std::move(categories); }

    // The live categories, in list order, through the parental lock (whose names of hidden
    // categories they refresh first).
    QList<IptvCategory> liveCategories();
    // Field by field, position by position (the same list object is equivalent at once).
    static bool iptvCategoriesEquivalent(const QList<IptvCategory>& a, const QList<IptvCategory>& b);
    // The enabled sources the lock does not hide, in source order.
    QStringList liveAllowedSourceIds();
    LiveSourceFilter resolveLiveSourceFilter(const std::optional<QString>& sourceId,
                                             const std::optional<QSet<QString>>& sourceIds);
    // Visible group names, sorted case-insensitively.
    QCoro::Task<QStringList> liveGroupNames(std::optional<QSet<QString>> sourceIds = std::nullopt);
    // Visible groups with their channel counts, sorted case-insensitively by name.
    QCoro::Task<QList<LiveGroupCount>> liveGroupCounts(std::optional<QSet<QString>> sourceIds = std::nullopt);
    // The lock's hidden live group names while it is active and has some.
    std::optional<QStringList> parentalExcludedGroupNames();
    // Whether database queries leave adult channels out: the lock's switch while it loads or is
    // active.
    bool parentalExcludeAdult();
    // The lock changed: the caches over it go (nothing is notified).
    void invalidateParentalLiveCaches();
    // No set or an empty one keeps all; {"__local__"} keeps local files, addresses and torrents.
    QList<MediaItem> filterBySource(const QList<MediaItem>& items,
                                    const std::optional<QSet<QString>>& sourceIds);
    // The group caches go (a source removal).
    void forgetGroupCaches();
    // Hands the unfiltered live categories to the lock, which refreshes its saved names.
    void syncParentalLiveCategoryNames();

private:
    ParentalLockProvider* lock() const;
    QString groupCacheKey(const LiveSourceFilter& filter) const;
    QList<LiveGroupCount> inMemoryGroupCounts(const LiveSourceFilter& filter);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    QList<IptvCategory> m_list;

    std::optional<QStringList> m_groupNames;
    QString m_groupNamesKey;
    int m_groupNamesDbRevision = -1;
    std::optional<QList<LiveGroupCount>> m_groupCounts;
    QString m_groupCountsKey;
    int m_groupCountsDbRevision = -1;
};

} // namespace zelv

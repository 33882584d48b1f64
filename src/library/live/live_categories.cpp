/*
 * Answers which live categories and groups may be shown for a choice of sources under the parental
 * lock. A selection is first resolved to a filter, which then drives either a database query or a
 * count over the channels in memory. Database answers are filtered by the lock and cached, and
 * they are reused while the filter, the source revision, the lock's stamp and the database
 * revision all stay the same. Category names are handed to the lock before it is asked to judge
 * them.
 */
#include "library/live/live_categories.h"

#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/parental_lock_provider.h"

#include <algorithm>

namespace zelv {

namespace {

bool lessCaseInsensitive(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

bool isLocalOrigin(MediaOrigin origin) {
    return origin == MediaOrigin::localFile || origin == MediaOrigin::url || origin == MediaOrigin::torrent;
}

} // namespace

LiveCategories::LiveCategories(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

LiveCategories::~LiveCategories() = default;

// Borrowed, not owned, and may be null; the methods here read null as nothing being locked.
ParentalLockProvider* LiveCategories::lock() const {
    return m_lib.sources().parentalLock.get();
}

QList<IptvCategory> LiveCategories::liveCategories() {
    QList<IptvCategory> live;
    for (const IptvCategory& c : m_list)
        if (c.kind() == IptvCategoryKind::live) live.append(c);
    ParentalLockProvider* parental = lock();
    if (!parental) return live;
    parental->syncCategoryNames(live);
    return parental->filterLiveCategories(live);
}

// Order counts: the same categories in another order are not equivalent. Lists that still share
// their data, as Qt copies do until one is modified, are settled by the pointer test without a
// walk.
bool LiveCategories::iptvCategoriesEquivalent(const QList<IptvCategory>& a, const QList<IptvCategory>& b) {
    if (a.constData() == b.constData() && a.size() == b.size()) return true;
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const IptvCategory& x = a.at(i);
        const IptvCategory& y = b.at(i);
        if (x.id() != y.id() || x.name() != y.name() || x.kind() != y.kind() ||
            x.parentId() != y.parentId() || x.sourceId() != y.sourceId() || x.isAdult() != y.isAdult())
            return false;
    }
    return true;
}

void LiveCategories::syncParentalLiveCategoryNames() {
    ParentalLockProvider* parental = lock();
    if (!parental) return;
    QList<IptvCategory> live;
    for (const IptvCategory& c : m_list)
        if (c.kind() == IptvCategoryKind::live) live.append(c);
    parental->syncCategoryNames(live);
}

// Leaves out disabled sources and those the lock hides.
QStringList LiveCategories::liveAllowedSourceIds() {
    const ParentalLockProvider* parental = lock();
    QStringList out;
    for (const IptvSource& s : m_lib.sources().sources())
        if (s.enabled() && !(parental && parental->isSourceIdHidden(s.id()))) out.append(s.id());
    return out;
}

// Narrows a selection to sources that may be shown. With no usable id asked for, the filter covers
// all allowed sources. If ids were asked for and none survives, the answer is none, so that
// choosing a disabled source gives an empty list and not everything.
LiveSourceFilter LiveCategories::resolveLiveSourceFilter(const std::optional<QString>& sourceId,
                                                         const std::optional<QSet<QString>>& sourceIds) {
    // Sets have no order of their own: sorted, so that a selection always resolves the same way.
    QStringList asked;
    if (sourceIds) {
        for (const QString& id : *sourceIds)
            if (const QString t = id.trimmed(); !t.isEmpty() && !asked.contains(t)) asked.append(t);
        asked.sort();
    }
    // The single id counts only when the set gave no usable id.
    if (asked.isEmpty() && sourceId && !sourceId->trimmed().isEmpty()) asked.append(sourceId->trimmed());

    const QStringList allowed = liveAllowedSourceIds();
    if (asked.isEmpty()) return {.allowedSourceIds = allowed, .none = allowed.isEmpty()};

    const SourcesTheme& sources = m_lib.sources();
    QStringList kept;
    for (const QString& id : std::as_const(asked)) {
        const std::optional<IptvSource> source = sources.sourceById(id);
        if (source && source->enabled() && sources.isSourceContentVisible(id)) kept.append(id);
    }
    // One survivor goes into sourceId: asking for a and b with b disabled gives sourceId a, with
    // the full allowed list beside it.
    if (kept.size() == 1) return {.sourceId = kept.first(), .allowedSourceIds = allowed};
    QStringList keptAllowed;
    for (const QString& id : std::as_const(kept))
        if (allowed.contains(id)) keptAllowed.append(id);
    // Several survivors are cut to the allowed ones and travel as the list, without a sourceId,
    // even if just one is left.
    if (kept.size() > 1 && !keptAllowed.isEmpty()) return {.allowedSourceIds = keptAllowed};
    return {.none = true};
}

// Sources a and b at revision 7 with no lock give "null|a,b|7|none". The lock's stamp has to be
// part of it because the cached lists are stored after the lock has filtered them.
QString LiveCategories::groupCacheKey(const LiveSourceFilter& filter) const {
    const ParentalLockProvider* parental = lock();
    return filter.sourceId.value_or(QStringLiteral("null")) + u'|' + filter.allowedSourceIds.join(u',') +
           u'|' + QString::number(m_lib.sources().sourcesRevision()) + u'|' +
           (parental ? parental->lockFilterStamp() : QStringLiteral("none"));
}

QCoro::Task<QStringList> LiveCategories::liveGroupNames(std::optional<QSet<QString>> sourceIds) {
    // Without a database the names are taken from the counts, so both methods list the same groups
    // in the same order.
    if (!m_lib.live().hasLiveDb()) {
        QStringList names;
        for (const LiveGroupCount& g : co_await liveGroupCounts(std::move(sourceIds)))
            names.append(g.name);
        co_return names;
    }
    const LiveSourceFilter filter = resolveLiveSourceFilter(std::nullopt, sourceIds);
    if (filter.none) co_return QStringList{};
    // Runs before the key is built, so that the key carries the lock's stamp as it stands after
    // the sync.
    syncParentalLiveCategoryNames();
    const QString key = groupCacheKey(filter);
    // Read before the query and stored with its result. If the database moves on during the wait,
    // the list is kept under the old revision and the next call queries again.
    const int revision = m_lib.live().liveDbRevision();
    if (m_groupNames && key == m_groupNamesKey && revision == m_groupNamesDbRevision)
        co_return QStringList(*m_groupNames);
    const LivenessToken alive = m_lib.livenessToken();
    QStringList names = co_await m_ctx.liveDb.listGroupNames(filter.allowedSourceIds, parentalExcludeAdult(),
                                                             filter.sourceId);
    // The owner is gone, so neither the lock nor the caches may be touched.
    if (!alive) co_return names;
    // The lock is looked up again after the wait rather than held across it.
    if (const ParentalLockProvider* parental = lock(); parental && parental->restricts())
        names.removeIf([parental](const QString& name) { return parental->isGroupNameHidden(name); });
    m_groupNames = names;
    m_groupNamesKey = key;
    m_groupNamesDbRevision = revision;
    co_return names;
}

// Follows the same steps as liveGroupNames with a cache of its own. An empty result is cached too,
// as the optional tells it apart from no result.
QCoro::Task<QList<LiveGroupCount>> LiveCategories::liveGroupCounts(std::optional<QSet<QString>> sourceIds) {
    const LiveSourceFilter filter = resolveLiveSourceFilter(std::nullopt, sourceIds);
    if (filter.none) co_return QList<LiveGroupCount>{};
    // Counted afresh on each call; the cache serves database answers only.
    if (!m_lib.live().hasLiveDb()) co_return inMemoryGroupCounts(filter);
    syncParentalLiveCategoryNames();
    const QString key = groupCacheKey(filter);
    const int revision = m_lib.live().liveDbRevision();
    if (m_groupCounts && key == m_groupCountsKey && revision == m_groupCountsDbRevision)
        co_return QList<LiveGroupCount>(*m_groupCounts);
    const LivenessToken alive = m_lib.livenessToken();
    QList<LiveGroupCount> counts = co_await m_ctx.liveDb.listGroupCounts(
        filter.allowedSourceIds, parentalExcludeAdult(), filter.sourceId);
    if (!alive) co_return counts;
    if (const ParentalLockProvider* parental = lock(); parental && parental->restricts())
        counts.removeIf([parental](const LiveGroupCount& g) { return parental->isGroupNameHidden(g.name); });
    m_groupCounts = counts;
    m_groupCountsKey = key;
    m_groupCountsDbRevision = revision;
    co_return counts;
}

// Applies the source and lock tests channel by channel and skips channels without a group name.
// Names are trimmed but keep their case, so "News" and "news" are separate groups that sort next
// to each other.
QList<LiveGroupCount> LiveCategories::inMemoryGroupCounts(const LiveSourceFilter& filter) {
    const QStringList sourceSet = filter.sourceId ? QStringList{*filter.sourceId} : filter.allowedSourceIds;
    const QSet<QString> wanted(sourceSet.cbegin(), sourceSet.cend());
    const ParentalLockProvider* parental = lock();
    QHash<QString, qsizetype> slot;
    QList<LiveGroupCount> counts;
    for (const MediaItem& channel : m_lib.live().store().liveChannels()) {
        const QString sourceId = channel.sourceId().value_or(QString());
        // An empty wanted set lets all channels through; callers have already returned for a
        // filter marked none.
        if (!wanted.isEmpty() && (sourceId.isEmpty() || !wanted.contains(sourceId))) continue;
        if (parental &&
            (parental->isSourceIdHidden(sourceId) || parental->isGroupNameHidden(channel.group()) ||
             parental->isAdultItemHidden(channel)))
            continue;
        const QString name = channel.group().value_or(QString()).trimmed();
        if (name.isEmpty()) continue;
        const auto it = slot.constFind(name);
        if (it == slot.constEnd()) {
            // Remembers the group's position in counts. Channels in News, Sport, News give News
            // slot 0 and Sport slot 1, and the third raises slot 0 to 2. The positions hold only
            // until the sort below.
            slot.insert(name, counts.size());
            counts.append({.count = 1, .name = name});
        } else {
            ++counts[*it].count;
        }
    }
    // Being stable, the sort keeps names that differ only in case in the order they were first
    // met.
    std::stable_sort(counts.begin(), counts.end(), [](const LiveGroupCount& a, const LiveGroupCount& b) {
        return lessCaseInsensitive(a.name, b.name);
    });
    return counts;
}

// No lock, a lock that does not restrict and a lock with no hidden groups all give nullopt, so a
// returned list has at least one name.
std::optional<QStringList> LiveCategories::parentalExcludedGroupNames() {
    const ParentalLockProvider* parental = lock();
    if (!parental || !parental->restricts()) return std::nullopt;
    QStringList names = parental->hiddenLiveGroupNames();
    if (names.isEmpty()) return std::nullopt;
    return names;
}

// Decides whether the database queries leave out adult content; that takes a lock that is
// restricting and set to hide it.
bool LiveCategories::parentalExcludeAdult() {
    const ParentalLockProvider* parental = lock();
    return parental && parental->restricts() && parental->hideSourceAdult();
}

// The keys and revisions can stay, as they are compared only when a list is present.
void LiveCategories::forgetGroupCaches() {
    m_groupNames.reset();
    m_groupCounts.reset();
}

// Drops the group lists together with the live channels, family maps, catch-up days and home
// shelves, so that none of them keeps showing what an earlier lock state allowed.
void LiveCategories::invalidateParentalLiveCaches() {
    forgetGroupCaches();
    LiveTheme& live = m_lib.live();
    live.store().invalidateLiveChannels();
    live.families().forgetFamilyMaps();
    live.families().forgetFamilyCatchupDays();
    m_lib.home().shelves().invalidateHomeShelfCaches();
}

// A missing or empty set means no filter.
QList<MediaItem> LiveCategories::filterBySource(const QList<MediaItem>& items,
                                                const std::optional<QSet<QString>>& sourceIds) {
    if (!sourceIds || sourceIds->isEmpty()) return items;
    QList<MediaItem> out;
    // Chosen alone, the local source is matched by where an item came from (file, URL or torrent),
    // not by its source id. Any other selection goes by source id, and items without one are
    // dropped.
    if (sourceIds->size() == 1 && sourceIds->contains(SourcesTheme::kLocalSourceId)) {
        for (const MediaItem& item : items)
            if (isLocalOrigin(item.origin())) out.append(item);
        return out;
    }
    for (const MediaItem& item : items)
        if (item.sourceId() && sourceIds->contains(*item.sourceId())) out.append(item);
    return out;
}

} // namespace zelv

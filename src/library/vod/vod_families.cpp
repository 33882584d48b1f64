// The on-demand title families: the variant index and the queries over it.

#include "library/vod/vod_families.h"

#include "base/log_hook.h"
#include "base/ordered_map.h"
#include "base/text_ids.h"
#include "foundation/async/change_notifier.h"
#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/plans/vod_ingest_plan.h"
#include "ingest/plans/vod_variant_index.h"
#include "ingest/rules/series_watchlist_title.h"
#include "ingest/rules/vod_grouping.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/stores/library_store.h"

#include <QHashFunctions>

#include <algorithm>
#include <utility>

namespace zelv {

namespace {

const QString kIndexLabel = QStringLiteral("vod-variant-index");
const QString kCollapseLabel = QStringLiteral("vod-collapse");
// A collapsed item costs ~17 µs: the budget is tested every 32.
constexpr int kCollapseSliceMask = 31;

// Keys with this prefix are the weak ones in computeVariants: it follows them only as the item's
// own key, beside an identity target, or when the catalogue ties them to one identity.
bool startsWithName(const QString& key) {
    return key.startsWith(u"name:");
}

// The year-qualified aliases of an item ("…|<year>").
QStringList yearAliasesOf(const QStringList& aliases) {
    // Aliases without a bar are dropped, so catalogIdentityLookup cannot tie items together by one
    // that carries no year.
    QStringList out;
    for (const QString& a : aliases)
        if (a.contains(u'|')) out.append(a);
    return out;
}

QStringList aliasesOf(const MediaItem& item) {
    return VodGrouping::nameGroupAliases(item);
}

// The sort is stable, so variants that compare equal keep the order they came in. The index sorts
// with no languages and stores that order; computeVariants sorts again with the preferred ones, so
// a language change needs no new index.
void sortVariants(QList<MediaItem>& items, const QStringList& langs) {
    VodVariantPreferences prefs;
    prefs.preferredLangs = langs;
    std::stable_sort(items.begin(), items.end(), [&](const MediaItem& a, const MediaItem& b) {
        return VodGrouping::compareVariants(a, b, prefs) < 0;
    });
}

// The joining rules of the worker's clustering, on items: a name group whose aliases reach one
// identity joins that identity's family; an ungrouped item joins the family its first unique
// alias names, or none.
std::shared_ptr<VodFamilies::VariantMaps> finalizeIndex(const QList<MediaItem>& ungrouped,
                                                        const OrderedMap<QList<MediaItem>>& groups) {
    // Maps an alias to the identity groups whose items carry it. A set is used so that several
    // items of one group count once.
    QHash<QString, QSet<QString>> aliasIdentities;
    for (const auto& [key, items] : groups) {
        if (!VodGrouping::isIdentityGroupKey(key)) continue;
        for (const MediaItem& item : items)
            for (const QString& alias : aliasesOf(item))
                aliasIdentities[alias].insert(key);
    }
    // Only aliases that reach exactly one identity may join anything. An alias carried by the
    // groups A and B has a set of two and is left out, so it pulls a name group towards neither.
    QHash<QString, QString> uniqueAlias;
    for (auto it = aliasIdentities.cbegin(); it != aliasIdentities.cend(); ++it)
        if (it->size() == 1) uniqueAlias.insert(it.key(), *it->cbegin());

    // Finds the identity a group should join, or nothing if it keeps its own key. For an identity
    // group the scan of the members can find only its own key, since a unique alias of its items
    // names that very group.
    auto identityTarget = [&](const QString& key, const QList<MediaItem>& items) -> std::optional<QString> {
        // The group's key is tried as an alias before the items are read; a hit here settles the
        // target whatever the members' other aliases say.
        if (const auto hit = uniqueAlias.constFind(key); hit != uniqueAlias.cend()) return *hit;
        std::optional<QString> found;
        for (const MediaItem& item : items)
            for (const QString& alias : aliasesOf(item)) {
                const auto hit = uniqueAlias.constFind(alias);
                if (hit == uniqueAlias.cend()) continue;
                if (found && *found != *hit) return std::nullopt; // two identities: neither
                found = *hit;
            }
        return found;
    };

    auto maps = std::make_shared<VodFamilies::VariantMaps>();
    OrderedMap<QList<MediaItem>> families;
    for (const auto& [key, items] : groups) {
        const QString target = identityTarget(key, items).value_or(key);
        // A group without a target maps to itself, so a lookup of its key succeeds even when
        // nothing was joined.
        maps->canonical.insert(key, target);
        // Several groups may share one target, so items are appended to the slot rather than
        // assigned.
        families.slot(target) += items;
    }
    // An alias that is also a group key writes the same target again, because identityTarget looks
    // that key up first.
    for (auto it = uniqueAlias.cbegin(); it != uniqueAlias.cend(); ++it)
        maps->canonical.insert(it.key(), *it);
    for (const MediaItem& item : ungrouped) {
        const QStringList aliases = aliasesOf(item);
        std::optional<QString> target;
        for (const QString& alias : aliases)
            if (const auto hit = uniqueAlias.constFind(alias); hit != uniqueAlias.cend()) {
                target = *hit;
                break;
            }
        // An ungrouped item with no unique alias gets no family and no canonical entry;
        // canonicalVodGroupKey then finds nothing for it here and the item stands alone.
        if (!target) continue;
        families.slot(*target).append(item);
        // An alias that is already mapped keeps its target, so an ungrouped item can add aliases
        // but not redirect one.
        for (const QString& alias : aliases)
            if (!maps->canonical.contains(alias)) maps->canonical.insert(alias, *target);
    }
    for (const auto& [key, items] : families) {
        QList<MediaItem> members;
        if (items.size() > 1) {
            // One member per id: its first position, its last item.
            QHash<QString, qsizetype> at;
            // The ids a, b, a give two members: the second a overwrites position 0 and b stays at
            // 1. The positions matter because the sort that follows is stable.
            for (const MediaItem& item : items) {
                const auto hit = at.constFind(item.id());
                if (hit != at.cend()) {
                    members[*hit] = item;
                    continue;
                }
                at.insert(item.id(), members.size());
                members.append(item);
            }
            sortVariants(members, {});
        } else {
            members = items;
        }
        QStringList ids;
        ids.reserve(members.size());
        for (const MediaItem& m : members)
            ids.append(m.id());
        maps->families.insert(key, ids);
    }
    return maps;
}

} // namespace

VodFamilies::VodFamilies(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

VodFamilies::~VodFamilies() = default;

// ---- what the families read ----

bool VodFamilies::indexGateOpen() const {
    // A small catalogue opens the gate at once; a large one waits until the home reveal has
    // settled. While it is closed, canonicalVodGroupKey starts no build and reads only the maps
    // already there.
    return m_lib.homeRevealSettled() || m_lib.catalog().size() < kIndexGateItems;
}

bool VodFamilies::deferred() const {
    return m_lib.vodIndexDeferred();
}

// The flag is held by the library provider, not here. It records that a build is owed but was put
// off, and scheduleDeferredVodVariantIndexResume does nothing without it.
void VodFamilies::setDeferred(bool on) {
    m_lib.setVodIndexDeferred(on);
}

bool VodFamilies::visible(const MediaItem& item) const {
    return m_lib.sources().isSourceVodContentVisible(item.sourceId());
}

QStringList VodFamilies::preferredContentLangs() const {
    return m_lib.vod().locale().preferredContentLangs();
}

// The category pages held in memory join the pool.
const QList<MediaItem>& VodFamilies::categoryItems() const {
    return m_lib.vod().browse().vodCategoryItems();
}

// Turns an id from the index back into an item: stream cache first, then category pages, then the
// catalogue. The index may be older than these lists, so an id can be gone; computeVariants skips
// such an id.
std::optional<MediaItem> VodFamilies::memberById(const QString& id) const {
    const QHash<QString, MediaItem>& cache = m_lib.vod().vodStreamCache();
    if (const auto it = cache.constFind(id); it != cache.cend()) return *it;
    for (const MediaItem& item : categoryItems())
        if (item.id() == id) return item;
    const QList<MediaItem>& catalog = m_lib.catalog();
    if (m_catalogIdsStamp != m_lib.catalogStamp()) {
        // The catalogue is replaced whole; its ids are indexed once per install.
        m_catalogIds.clear();
        // Filling from the back lets the lowest position be written last: the ids a, b, a at 0, 1,
        // 2 leave a at 0.
        m_catalogIds.reserve(catalog.size());
        // The first item of an id stands for it.
        for (qsizetype i = catalog.size() - 1; i >= 0; --i)
            m_catalogIds.insert(catalog.at(i).id(), i);
        m_catalogIdsStamp = m_lib.catalogStamp();
    }
    // The bound check keeps a stored position from reading past the end if the catalogue is
    // shorter than when it was indexed.
    if (const auto it = m_catalogIds.constFind(id); it != m_catalogIds.cend() && *it < catalog.size())
        return catalog.at(*it);
    return std::nullopt;
}

// ---- the pool ----

std::size_t VodFamilies::vodPoolStamp() const {
    // One number for the state the pool was built from; equal stamps let the cached pool and the
    // index be reused. m_indexEpoch is part of it so that invalidateVodVariantIndex can change the
    // stamp when the other inputs stay the same.
    return qHashMulti(0, m_lib.vod().vodRevision(), m_lib.catalog().size(), categoryItems().size(),
                      m_lib.sources().sourcesRevision(), m_indexEpoch);
}

// Joins the three lists into one item per id. computeIndex must apply the same filter, order and
// replacement, because runSlicedBuild stores its pool in the cache that is read here.
QList<MediaItem> VodFamilies::vodPool() {
    const std::size_t stamp = vodPoolStamp();
    if (m_poolCache && m_poolCacheStamp == stamp) return *m_poolCache;
    QList<MediaItem> pool;
    QHash<QString, qsizetype> at;
    auto put = [&](const MediaItem& item) {
        if (!isVodMovieFamilyItem(item)) return;
        // A repeated id keeps its first place but takes the later item, so a category page
        // overrides the catalogue, and the catalogue overrides the stream cache.
        if (const auto hit = at.constFind(item.id()); hit != at.cend()) {
            pool[*hit] = item;
            return;
        }
        at.insert(item.id(), pool.size());
        pool.append(item);
    };
    for (const MediaItem& item : m_lib.vod().vodStreamCache())
        put(item);
    for (const MediaItem& item : m_lib.catalog())
        put(item);
    for (const MediaItem& item : categoryItems())
        put(item);
    m_poolCache = pool;
    m_poolCacheStamp = stamp;
    return pool;
}

// ---- the index ----

bool VodFamilies::vodVariantIndexResumeArmed() const {
    return m_resumeTimer && m_resumeTimer->isActive();
}

// Stale maps do not count as current. Both paths that retire the maps also reset the stamp, so an
// old stamp cannot vouch for them.
bool VodFamilies::vodVariantIndexCurrent() const {
    return m_current && m_indexStamp == vodPoolStamp();
}

// Falls back to the retired maps while a new index is on its way, so families do not fall apart in
// between. The result is null before the first index, and the pointer must not be held across a
// store.
const VodFamilies::VariantMaps* VodFamilies::variantMaps() const {
    return m_current ? m_current.get() : m_stale.get();
}

void VodFamilies::ensureVodVariantIndex() {
    if (vodVariantIndexCurrent()) return;
    // Above the limit the call returns before an index exists, and the caller works with what
    // variantMaps() gives. At or below it, the index is ready on return. A title in both lists
    // counts twice here.
    if (m_lib.vod().vodStreamCache().size() + m_lib.catalog().size() > kSyncIndexLimit) {
        scheduleVodVariantIndexBuild();
        return;
    }
    buildVodVariantIndexSync(vodPool(), vodPoolStamp());
}

// Starts at most one build, and none beside a merge. With force, the foreground test is skipped;
// endVodVariantIndexBuild uses that to repeat a build that was overtaken.
void VodFamilies::scheduleVodVariantIndexBuild(bool force) {
    if (m_building || m_merging || vodVariantIndexCurrent()) return;
    if (m_lib.vod().vodStreamCache().isEmpty() && m_lib.catalog().isEmpty()) return;
    // In the background, or without the desktop shell active, the build is only noted as owed; the
    // resume path picks it up from the flag.
    if (!force && !(m_lib.appForeground() && m_lib.desktopShellActive())) {
        setDeferred(true);
        return;
    }
    // A resume still waiting would only ask for the build that starts here.
    cancelVodVariantIndexResume();
    setDeferred(false);
    // Set before the task starts, so a second request finds it; endVodVariantIndexBuild clears it,
    // after a failed build too.
    m_building = true;
    m_ctx.scope.start(finishVodVariantIndexBuild(vodPoolStamp()));
}

QCoro::Task<> VodFamilies::finishVodVariantIndexBuild(std::size_t stamp) {
    // Taken before the first suspension, because this object may be gone when the coroutine
    // resumes.
    const LivenessToken alive = m_ctx.liveness.token();
    bool restart = false;
    try {
        co_await UiStallWatchdog::span(
            QStringLiteral("vod-index"),
            [this, stamp, &restart]() -> QCoro::Task<> { co_await runSlicedBuild(stamp, restart); });
    } catch (const std::exception& e) {
        // The error ends here so that the closing step still runs. With an unchanged stamp, that
        // step does not repeat a failed build.
        if (alive) logW(u"vod", u"variant index build failed: " + QString::fromUtf8(e.what()));
    }
    // Without this check, the closing step would write to members of a destroyed object.
    if (!alive) co_return;
    endVodVariantIndexBuild(stamp, restart);
}

// Runs on a worker, so it takes its lists by value and reads no member of the families. It returns
// the maps together with the pool they were made from.
VodFamilies::IndexBuild VodFamilies::computeIndex(QHash<QString, MediaItem> cache, QList<MediaItem> catalog,
                                                  QList<MediaItem> categoryItems) {
    IndexBuild out;
    out.pool.reserve(cache.size());
    // Ranked as they are keyed: the rows need not be kept.
    VodVariantRowKeys keys(cache.size(), true);
    // The cache is keyed by id, so its items need no table of ids; one is made (the pool's ids
    // interned in order, so that an id's number is its place) once an id may come again: a key
    // that is not its item's id, or the lists after the cache.
    std::optional<TextIds> at;
    const auto index = [&] {
        at.emplace(cache.size() + catalog.size() + categoryItems.size());
        for (const MediaItem& item : std::as_const(out.pool))
            at->intern(item.id());
    };
    // Each item is packed, keyed and ranked while it is at hand (a later one of the same id
    // replaces it): the cache is read in hash order, all over memory, and a second pass over
    // the rows would fetch every title from memory again.
    auto put = [&](const MediaItem& item) {
        if (!isVodMovieFamilyItem(item)) return;
        // With the table, a known id gives its old place and a new id gives the next free one.
        // With a and b in the pool, b interns to 1 and is replaced, while c interns to 2 and is
        // appended.
        const qsizetype place = at ? at->intern(item.id()) : out.pool.size();
        // The row is keyed again when an item is replaced, so the keys describe the item that ends
        // up in the pool.
        keys.key(place, VodVariantIndex::packRow(item));
        if (place < out.pool.size())
            out.pool[place] = item;
        else
            out.pool.append(item);
    };
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
        // The test comes before the item is put, so the table first takes in what the pool already
        // holds and then numbers this item.
        if (!at && it.key() != it->id()) index();
        put(*it);
    }
    if (!at && !(catalog.isEmpty() && categoryItems.isEmpty())) index();
    for (const MediaItem& item : std::as_const(catalog))
        put(item);
    for (const MediaItem& item : std::as_const(categoryItems))
        put(item);
    VodVariantIndexEntries data = VodVariantIndex::buildEntries(out.pool, keys);
    out.maps = std::make_shared<VariantMaps>();
    out.maps->families.reserve(data.families.size());
    // Families without ids are left out, so a lookup misses instead of returning an empty list.
    for (auto& [key, ids] : data.families)
        if (!ids.isEmpty()) out.maps->families.insert(std::move(key), std::move(ids));
    out.maps->canonical.reserve(data.canonical.size());
    for (auto& [key, target] : data.canonical)
        out.maps->canonical.insert(std::move(key), std::move(target));
    return out;
}

// Snapshot on the loop, compute on a worker, store on the loop. The state is tested again after
// each wait before it is used, and an early return leaves the decision about a new build to
// endVodVariantIndexBuild.
QCoro::Task<> VodFamilies::runSlicedBuild(std::size_t stamp, bool& restart) {
    const LivenessToken alive = m_ctx.liveness.token();
    const int64_t startedMicros = m_ctx.clock.monotonicMicros();
    // The liveness test has to stay first: the others read members, which is allowed only while
    // the object exists.
    auto stale = [&] { return !alive || m_lib.isDisposed() || vodPoolStamp() != stamp; };
    // The loop only takes the snapshot and stores the result: collecting, packing and
    // clustering 200,000 titles would cost it seconds. The lists are implicitly shared, so the
    // snapshot is a copy of three pointers and the worker reads what the loop no longer changes.
    co_await pumpUi(kIndexLabel);
    if (stale()) co_return;
    int64_t segment = m_ctx.clock.monotonicMicros();
    QHash<QString, MediaItem> cache = m_lib.vod().vodStreamCache();
    QList<MediaItem> catalog = m_lib.catalog();
    QList<MediaItem> categories = categoryItems();
    // Kept because the cache is moved into the worker; its size is compared with the live cache
    // before the result is stored.
    const qsizetype n = cache.size();
    int64_t loopMicros = m_ctx.clock.monotonicMicros() - segment;
    IndexBuild built = co_await zelvCompute(
        [cache = std::move(cache), catalog = std::move(catalog),
         categories = std::move(categories)]() mutable {
            return computeIndex(std::move(cache), std::move(catalog), std::move(categories));
        },
        kIndexLabel);
    // Only liveness matters for the next step; the full test follows the pump, when more may have
    // changed.
    if (!alive) co_return;
    co_await pumpUi(kIndexLabel);
    if (stale()) co_return;
    segment = m_ctx.clock.monotonicMicros();
    // Titles came or went without a change of the stamp: this index would miss them.
    if (m_lib.vod().vodStreamCache().size() != n) {
        // The stamp is equal at this point, so the caller could not tell by itself that another
        // build is needed.
        restart = true;
        co_return;
    }
    const qsizetype poolSize = built.pool.size();
    // The pool that matches this index is kept, so the next vodPool() call under the same stamp
    // has nothing to collect.
    m_poolCache = std::move(built.pool);
    m_poolCacheStamp = stamp;
    storeIndex(std::move(built.maps), stamp);
    setDeferred(false);
    // Counts only the time spent on the loop, the snapshot plus the store, without the wait for
    // the worker.
    m_lastBuildLoopMicros = loopMicros + m_ctx.clock.monotonicMicros() - segment;
    co_await pumpUi(kIndexLabel);
    // The pump is another suspension, so liveness is tested once more before the signal is sent.
    if (!alive) co_return;
    Q_EMIT homeShelvesReset();
    if (!m_lib.isDisposed()) m_lib.notifyListenersAfterIdle();
    const int64_t ms = (m_ctx.clock.monotonicMicros() - startedMicros) / 1000;
    ZelvLog::slow(u"vod",
                  u"variant index in " + QString::number(ms) + u"ms items=" + QString::number(poolSize) +
                      u" isolate=true",
                  ms);
}

// Closes a build however it ended. The flag is cleared first, since scheduleVodVariantIndexBuild
// returns at once while it is set.
void VodFamilies::endVodVariantIndexBuild(std::size_t stamp, bool restart) {
    m_building = false;
    if (m_lib.isDisposed()) return;
    // An invalidation during a build does not schedule a new one; it changes the stamp, and the
    // difference is found here. The build is forced, so it starts in the background too.
    if (restart || vodPoolStamp() != stamp) {
        scheduleVodVariantIndexBuild(true);
        return;
    }
    if (deferred()) scheduleDeferredVodVariantIndexResume(QStringLiteral("index-finally"), std::nullopt);
}

// Installs maps as the current ones and drops both the previous and the stale ones. The raised
// generation tells a merge on a worker that its copy is out of date.
void VodFamilies::storeIndex(std::shared_ptr<VariantMaps> maps, std::size_t stamp) {
    ++m_mapsGeneration;
    discardOffLoop(std::exchange(m_current, std::move(maps)));
    discardOffLoop(std::exchange(m_stale, nullptr));
    m_indexStamp = stamp;
}

// Maps that are null, or small, or still held elsewhere are simply released on return; with
// another holder, letting go of this pointer frees nothing.
void VodFamilies::discardOffLoop(std::shared_ptr<VariantMaps> maps) {
    // Freeing the maps of 200,000 titles takes the loop tens of milliseconds; a worker does it.
    if (!maps || maps.use_count() > 1 || maps->families.size() + maps->canonical.size() < kDiscardOffLoopFrom)
        return;
    m_ctx.scope.start(zelvCompute([m = std::move(maps)]() mutable { m.reset(); }, kIndexLabel));
}

// Does the whole build on the loop, which is why ensureVodVariantIndex keeps it to small
// libraries.
void VodFamilies::buildVodVariantIndexSync(const QList<MediaItem>& pool, std::size_t stamp) {
    QList<MediaItem> ungrouped;
    OrderedMap<QList<MediaItem>> groups;
    for (const MediaItem& item : pool) {
        if (const std::optional<QString> key = VodGrouping::groupKey(item))
            groups.slot(*key).append(item);
        else
            ungrouped.append(item);
    }
    storeIndex(finalizeIndex(ungrouped, groups), stamp);
}

// Arms the timer for a build that was put off, provided the app is in the foreground with the
// shell active. The time away comes from the caller, else from the recorded blur.
void VodFamilies::scheduleDeferredVodVariantIndexResume(const QString& reason,
                                                        std::optional<std::chrono::milliseconds> blurredFor) {
    if (m_building) return;
    if (vodVariantIndexCurrent()) {
        // The index became current by another way, for instance a merge, so nothing is owed any
        // more.
        setDeferred(false);
        return;
    }
    if (!deferred() || !m_lib.appForeground() || !m_lib.desktopShellActive()) return;
    // With neither a given span nor a blur time, away stays equal to kShortAway; the comparison
    // below is strict, so the delay for a long absence applies.
    std::chrono::milliseconds away = kShortAway;
    if (blurredFor) {
        away = *blurredFor;
    } else if (const std::optional<int64_t> blurredAt = m_lib.shellBlurredAtMicros()) {
        away = std::chrono::milliseconds((m_ctx.timers.clock().monotonicMicros() - *blurredAt) / 1000);
    }
    const std::chrono::milliseconds delay = away < kShortAway ? kResumeAfterShortAway : kResumeAfterLongAway;
    // Calling again while a resume waits restarts the countdown with the new delay.
    cancelVodVariantIndexResume();
    logI(u"vod", u"variant index resume delayed " + QString::number(delay.count() / 1000) + u"s after " +
                     reason + u" (away=" + QString::number(away.count() / 1000) + u"s)");
    // A one-shot timer kept for the next arming: a timer may not destroy itself as it fires.
    if (!m_resumeTimer) m_resumeTimer = m_ctx.timers.newTimer([this] { resumeDeferredVodVariantIndex(); });
    m_resumeTimer->start(delay, false);
}

void VodFamilies::cancelVodVariantIndexResume() {
    // The timer is stopped but kept, since start can arm it again.
    if (m_resumeTimer) m_resumeTimer->stop();
}

void VodFamilies::resumeDeferredVodVariantIndex() {
    // The conditions are tested again because they may have changed during the delay. If one fails
    // here, the flag stays set and a later call can arm the timer anew.
    if (!deferred() || !m_lib.appForeground() || !m_lib.desktopShellActive() || m_building) return;
    // Cleared before the build is requested; scheduleVodVariantIndexBuild sets it again if the
    // build has to be put off.
    setDeferred(false);
    if (vodVariantIndexCurrent()) return;
    // The absence has been dealt with, so a later delay is not measured from this old blur.
    m_lib.clearShellBlurredAt();
    scheduleVodVariantIndexBuild();
}

namespace {

// Later entries win: the stale maps, the ones given, the plan's.
void mergePlanInto(VodFamilies::VariantMaps& maps, const VodFamilies::VariantMaps* stale,
                   const VodIngestPlan& plan) {
    // Stale entries only fill gaps. With a key mapped to A in the stale maps, B in the given ones
    // and C in the plan, C remains; without the plan's entry it is B.
    if (stale) {
        for (auto it = stale->families.cbegin(); it != stale->families.cend(); ++it)
            if (!maps.families.contains(it.key())) maps.families.insert(it.key(), *it);
        for (auto it = stale->canonical.cbegin(); it != stale->canonical.cend(); ++it)
            if (!maps.canonical.contains(it.key())) maps.canonical.insert(it.key(), *it);
    }
    maps.families.reserve(maps.families.size() + plan.families.size());
    maps.canonical.reserve(maps.canonical.size() + plan.canonical.size());
    // A family in the plan replaces the list of ids under its key as a whole; the two lists are
    // not joined.
    for (const auto& [key, ids] : plan.families)
        maps.families.insert(key, ids);
    for (const auto& [key, target] : plan.canonical)
        maps.canonical.insert(key, target);
}

} // namespace

void VodFamilies::mergePackedVodVariantIndex(const VodIngestPlan& plan) {
    // The current maps are extended in place (nobody else holds them), so a merge costs the
    // plan, not the index.
    std::shared_ptr<VariantMaps> maps = m_current ? std::move(m_current) : std::make_shared<VariantMaps>();
    // The stale maps are read before storeIndex, which drops them.
    mergePlanInto(*maps, m_stale.get(), plan);
    // The merged maps count as the index of the pool as it is now, so no full build is due until
    // the stamp changes.
    storeIndex(std::move(maps), vodPoolStamp());
    setDeferred(false);
}

QCoro::Task<> VodFamilies::mergePackedVodVariantIndexOffLoop(std::shared_ptr<const VodIngestPlan> plan) {
    // A small plan is merged on the spot, and so is one that arrives during another merge. The
    // direct merge raises the generation, which the merge in progress compares when its worker is
    // done.
    if (m_merging || qsizetype(plan->families.size() + plan->canonical.size()) < kMergeOffLoopFrom) {
        mergePackedVodVariantIndex(*plan);
        co_return;
    }
    const LivenessToken alive = m_ctx.liveness.token();
    const int generation = m_mapsGeneration;
    // Holds back scheduleVodVariantIndexBuild, so that no full build starts while the merge runs.
    m_merging = true;
    // The copies are taken here, so an edit on the loop meanwhile detaches from what the worker
    // reads; the worker's first insert makes its own deep copy.
    std::shared_ptr<VariantMaps> merged = co_await zelvCompute(
        [maps = m_current ? *m_current : VariantMaps{},
         stale = m_stale ? std::optional<VariantMaps>(*m_stale) : std::nullopt, plan]() mutable {
            mergePlanInto(maps, stale ? &*stale : nullptr, *plan);
            stale.reset();
            return std::make_shared<VariantMaps>(std::move(maps));
        },
        kIndexLabel);
    m_merging = false;
    if (!alive || m_lib.isDisposed()) co_return;
    if (m_mapsGeneration != generation) {
        // The maps were stored or dropped meanwhile: the plan goes over what is there now.
        discardOffLoop(std::move(merged));
        mergePackedVodVariantIndex(*plan);
        co_return;
    }
    // The stamp is taken after the wait, so it describes the pool at the moment the maps are
    // installed.
    storeIndex(std::move(merged), vodPoolStamp());
    setDeferred(false);
}

// Retires the index and asks for a new one. The old maps keep answering as stale ones meanwhile;
// if there are no current maps, an earlier stale set is kept.
void VodFamilies::invalidateVodVariantIndex() {
    ++m_mapsGeneration;
    if (m_current) m_stale = std::move(m_current);
    m_current.reset();
    m_indexStamp.reset();
    // Changes the pool stamp, so a build already running finds itself outdated and does not store
    // its result.
    ++m_indexEpoch;
    m_poolCache.reset();
    m_identity.reset();
    Q_EMIT homeShelvesReset();
    // A running build needs no request: its closing step sees the changed stamp and starts the
    // next one.
    if (!m_building) scheduleVodVariantIndexBuild();
}

// Unlike invalidateVodVariantIndex, this leaves the epoch alone, sends no signal and schedules
// nothing; the next ensureVodVariantIndex call does the work.
void VodFamilies::dropDerivedFromVodCache() {
    ++m_mapsGeneration;
    if (m_current) m_stale = std::move(m_current);
    m_current.reset();
    m_indexStamp.reset();
    m_poolCache.reset();
    clearVodSearchHay();
}

// Gives keys and identities from the visible catalogue items alone, to fill in where the index has
// no entry. The reference holds until the lookup is rebuilt or the index is invalidated.
const VodFamilies::CatalogIdentity& VodFamilies::catalogIdentityLookup() {
    const QList<MediaItem>& catalog = m_lib.catalog();
    // The catalogue is replaced whole: its install stamp is its identity.
    const std::size_t stamp =
        qHashMulti(0, catalog.size(), m_lib.catalogStamp(), m_lib.sources().sourcesRevision());
    if (m_identity && m_identityStamp == stamp) return *m_identity;
    CatalogIdentity out;
    QHash<QString, QSet<QString>> aliasIdentities;
    for (const MediaItem& item : catalog) {
        if (!isVodMovieFamilyItem(item) || !visible(item)) continue;
        const std::optional<QString> key = VodGrouping::groupKey(item);
        if (key) out.itemsByKey[*key].append(item);
        const bool identity = key && VodGrouping::isIdentityGroupKey(*key);
        // The item is listed under its year-qualified aliases as well as its group key, so it can
        // be found in several lists; computeVariants keeps one entry per id.
        for (const QString& alias : yearAliasesOf(aliasesOf(item))) {
            if (identity) aliasIdentities[alias].insert(*key);
            out.itemsByKey[alias].append(item);
        }
    }
    // The same rule as in finalizeIndex: an alias shared by two identities names neither.
    for (auto it = aliasIdentities.cbegin(); it != aliasIdentities.cend(); ++it)
        if (it->size() == 1) out.aliasToIdentity.insert(it.key(), *it->cbegin());
    m_identity = std::move(out);
    m_identityStamp = stamp;
    return *m_identity;
}

// ---- the families ----

bool VodFamilies::isVodMovieFamilyItem(const MediaItem& item) {
    // An episode is refused whatever its kind, so this test comes before the switch.
    if (item.isEpisode()) return false;
    switch (item.kind()) {
    case MediaKind::series:
    case MediaKind::vod:
    case MediaKind::local:
    case MediaKind::network:
        return true;
    case MediaKind::live:
    case MediaKind::catchup:
        return false;
    }
    return false;
}

// Decides whether two family members may stand for each other. Equal raw titles settle it before
// the platform test; display titles are compared only when both or neither are platform labels.
bool VodFamilies::vodVariantTitleCompatible(const MediaItem& a, const MediaItem& b) {
    if (a.id() == b.id()) return true;
    if (SeriesWatchlistTitle::titlesMatch(a.title(), b.title())) return true;
    // A bare platform shelf ("Netflix") is no edition of a real title.
    if (SeriesWatchlistTitle::isPlatformLabel(a.title()) != SeriesWatchlistTitle::isPlatformLabel(b.title()))
        return false;
    return SeriesWatchlistTitle::titlesMatch(VodGrouping::displayTitle(a), VodGrouping::displayTitle(b));
}

// Gives the key under which an item's family is collapsed. The index answers first, then the
// catalogue's identities, then the item's own group key; no value means that the item stands
// alone.
std::optional<QString> VodFamilies::canonicalVodGroupKey(const MediaItem& item) {
    const bool gate = indexGateOpen();
    if (gate) ensureVodVariantIndex();
    // An empty map to bind the references to when there is no index or the gate is closed.
    static const QHash<QString, QString> kNoMap;
    const VariantMaps* maps = variantMaps();
    const QHash<QString, QString>& canonical = maps ? maps->canonical : kNoMap;
    const QHash<QString, QString>& identity = gate ? catalogIdentityLookup().aliasToIdentity : kNoMap;
    const std::optional<QString> key = VodGrouping::groupKey(item);
    if (!key) {
        // Aliases are tried in order, each against both maps, so an earlier alias known only to
        // the catalogue beats a later one known to the index.
        for (const QString& alias : aliasesOf(item)) {
            if (const auto it = canonical.constFind(alias); it != canonical.cend()) return *it;
            if (const auto it = identity.constFind(alias); it != identity.cend()) return *it;
        }
        return std::nullopt;
    }
    if (const auto it = canonical.constFind(*key); it != canonical.cend()) return *it;
    if (const auto it = identity.constFind(*key); it != identity.cend()) return *it;
    return key;
}

std::size_t VodFamilies::variantsStamp() const {
    const std::shared_ptr<ParentalLockProvider>& lock = m_lib.sources().parentalLock;
    // Covers what the cached answers depend on besides the item. The lock's filter is included so
    // that locking or unlocking cannot leave older answers in use.
    return qHashMulti(0, vodPoolStamp(), m_mapsGeneration, m_overlayRevision, m_lib.catalogStamp(),
                      m_lib.sources().sourcesRevision(), lock ? lock->lockFilterStamp() : QString(),
                      preferredContentLangs());
}

QList<MediaItem> VodFamilies::vodVariantsFor(const MediaItem& item) {
    // With the gate closed, the answer is only the item itself or nothing, so it is not cached.
    if (!isVodMovieFamilyItem(item) || !indexGateOpen()) return computeVariants(item);
    ensureVodVariantIndex();
    // A grid asks for the same titles several times per frame (tile, count, badge): the answers
    // hold until the index, the overlay, the catalogue, the sources or the languages change.
    const std::size_t stamp = variantsStamp();
    // The stamp is taken after the index was ensured, since a build on the loop raises the
    // generation. A full cache is emptied as a whole rather than entry by entry.
    if (stamp != m_variantsStamp || m_variantsCache.size() >= kVariantsCacheSize) {
        m_variantsCache.clear();
        m_variantsStamp = stamp;
    }
    // The title belongs to the key, so one id asked for under two titles gets two entries; the
    // control character separates the two parts.
    const QString key = item.id() + QChar(0x1f) + item.title();
    if (const auto it = m_variantsCache.constFind(key); it != m_variantsCache.cend()) return *it;
    QList<MediaItem> out = computeVariants(item);
    m_variantsCache.insert(key, out);
    return out;
}

// Gathers a family by following the item's keys through the index and the catalogue, then sorts it
// for the preferred languages. Items from hidden sources are left out.
QList<MediaItem> VodFamilies::computeVariants(const MediaItem& item) {
    if (isVodMovieFamilyItem(item) && indexGateOpen()) {
        static const VariantMaps kNoMaps;
        const VariantMaps& maps = variantMaps() ? *variantMaps() : kNoMaps;
        const CatalogIdentity& identity = catalogIdentityLookup();
        const std::optional<QString> ownKey = VodGrouping::groupKey(item);
        OrderedMap<MediaItem> result;
        auto add = [&](const MediaItem& m) {
            if (isVodMovieFamilyItem(m) && visible(m)) result.insert(m.id(), m);
        };
        // Adds what is filed under a key and under the key it resolves to, taking the index's
        // target before the catalogue's.
        auto collect = [&](const std::optional<QString>& k) {
            if (!k || k->isEmpty()) return;
            std::optional<QString> target;
            if (const auto it = maps.canonical.constFind(*k); it != maps.canonical.cend())
                target = *it;
            else if (const auto hit = identity.aliasToIdentity.constFind(*k);
                     hit != identity.aliasToIdentity.cend())
                target = *hit;
            // A key that resolves to itself would otherwise be read twice.
            if (target == k) target.reset();
            const bool identityTarget = target && VodGrouping::isIdentityGroupKey(*target);
            QStringList keys{*k};
            if (target) keys.append(*target);
            for (const QString& current : std::as_const(keys)) {
                const bool aliasHit = identity.aliasToIdentity.contains(current);
                const bool weakName = startsWithName(current) && !aliasHit;
                // A bare name reached by an alias, with no identity behind it, could bring in
                // unrelated titles of the same name, so it is skipped. The item's own key is still
                // followed.
                if (weakName && !identityTarget && current != ownKey) continue;
                if (const auto ids = maps.families.constFind(current); ids != maps.families.cend())
                    for (const QString& id : *ids)
                        if (const std::optional<MediaItem> m = memberById(id)) add(*m);
                if (const auto items = identity.itemsByKey.constFind(current);
                    items != identity.itemsByKey.cend())
                    for (const MediaItem& m : *items) {
                        if (weakName) {
                            // Under a weak name, a catalogue item with an identity of its own is
                            // taken only if that identity is the target; with no target, such
                            // items are all skipped.
                            const std::optional<QString> mk = VodGrouping::groupKey(m);
                            if (mk && VodGrouping::isIdentityGroupKey(*mk) && mk != target) continue;
                        }
                        add(m);
                    }
            }
        };
        add(item);
        collect(ownKey);
        collect(canonicalVodGroupKey(item));
        for (const QString& alias : aliasesOf(item))
            collect(alias);
        // Works on a copy of the entries, since collect adds to the result while the loop runs.
        // Members added in this pass are not followed further.
        const auto found = result.entries();
        for (const auto& [id, m] : found) {
            const std::optional<QString> k = VodGrouping::groupKey(m);
            if (k && VodGrouping::isIdentityGroupKey(*k)) collect(k);
        }
        if (const auto it = m_overlay.constFind(item.id()); it != m_overlay.cend())
            for (const MediaItem& m : *it)
                add(m);
        if (!result.isEmpty()) {
            QList<MediaItem> out;
            out.reserve(result.size());
            for (const auto& [id, m] : result)
                out.append(m);
            sortVariants(out, preferredContentLangs());
            return out;
        }
    }
    // Reached with the gate closed or for items outside the families; also when the result is
    // empty, in which case the item is hidden and the list stays empty.
    if (visible(item)) return {item};
    return {};
}

// Picks the variant to show: a saved choice first, then the best language rank among variants with
// a compatible title.
MediaItem VodFamilies::resolveVodVariant(const MediaItem& item) {
    const QList<MediaItem> variants = vodVariantsFor(item);
    // No visible variant remains, so the item is handed back as it came.
    if (variants.isEmpty()) return item;
    if (variants.size() == 1) return variants.first();
    const QMap<QString, QString>& preferred = m_lib.startup().sectionState().preferredVodVariants;
    auto chosenUnder = [&](const QString& key) -> std::optional<MediaItem> {
        const auto it = preferred.constFind(key);
        if (it == preferred.cend()) return std::nullopt;
        // A saved id counts only while it is among the present variants and its title still fits
        // the item; otherwise the choice is passed over.
        for (const MediaItem& v : variants)
            if (v.id() == *it && vodVariantTitleCompatible(v, item)) return v;
        return std::nullopt;
    };
    const QString prefKey = VodGrouping::preferenceKey(item);
    if (std::optional<MediaItem> v = chosenUnder(prefKey)) return *v;
    const std::optional<QString> canonKey = canonicalVodGroupKey(item);
    if (canonKey && *canonKey != prefKey)
        if (std::optional<MediaItem> v = chosenUnder(*canonKey)) return *v;
    QList<MediaItem> candidates;
    for (const MediaItem& v : variants)
        if (vodVariantTitleCompatible(item, v)) candidates.append(v);
    // If no title is compatible, the whole family competes, so there is a first candidate to rank.
    if (candidates.isEmpty()) candidates = variants;
    const QStringList langs = preferredContentLangs();
    qsizetype best = 0;
    int bestRank = VodGrouping::rankFor(candidates.first(), langs);
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        const int rank = VodGrouping::rankFor(candidates[i], langs);
        // The higher rank wins and a tie goes to the lower display title. With ranks 2, 3, 3 the
        // titles decide between the last two; if those are equal as well, the earlier one stays.
        if (rank > bestRank ||
            (rank == bestRank && VodGrouping::compareDisplayTitle(candidates[i], candidates[best]) < 0)) {
            best = i;
            bestRank = rank;
        }
    }
    return candidates[best];
}

// Items outside the families, or without a key, pass through unmerged, even when they repeat.
void VodFamilies::collapseInto(const MediaItem& item, QSet<QString>& seen, QList<MediaItem>& out) {
    if (!isVodMovieFamilyItem(item)) {
        out.append(item);
        return;
    }
    const std::optional<QString> key = canonicalVodGroupKey(item);
    if (!key) {
        out.append(item);
        return;
    }
    // The first item of a family sets its place. A1, B1, A2 give two entries, the variant chosen
    // for A1 and then the one for B1.
    if (seen.contains(*key)) return;
    seen.insert(*key);
    out.append(resolveVodVariant(item));
}

QList<MediaItem> VodFamilies::collapseVodVariants(const QList<MediaItem>& items) {
    ensureVodVariantIndex();
    QList<MediaItem> out;
    out.reserve(items.size());
    QSet<QString> seen;
    for (const MediaItem& item : items)
        collapseInto(item, seen, out);
    return out;
}

// The list is taken by value because the coroutine can outlast the caller's. Its steps match
// collapseVodVariants, with pauses for the loop.
QCoro::Task<QList<MediaItem>> VodFamilies::collapseVodVariantsYielding(QList<MediaItem> items) {
    const LivenessToken alive = m_ctx.liveness.token();
    ensureVodVariantIndex();
    QList<MediaItem> out;
    out.reserve(items.size());
    QSet<QString> seen;
    SliceWatch watch;
    for (qsizetype i = 0; i < items.size(); ++i) {
        collapseInto(items.at(i), seen, out);
        if (isSliceCheckpoint(i, kCollapseSliceMask)) {
            co_await yieldUiIfDue(watch, kCollapseLabel);
            // On teardown, the part collapsed so far is returned, so a caller may receive a
            // shortened list.
            if (!alive || m_lib.isDisposed()) co_return out;
        }
    }
    co_return out;
}

// Saves the choice under the keys of the item and its family members, so resolveVodVariant finds
// it from whichever of them it starts.
QCoro::Task<> VodFamilies::setPreferredVodVariant(MediaItem item) {
    QStringList keys;
    auto note = [&](const QString& key) {
        if (!keys.contains(key)) keys.append(key);
    };
    note(VodGrouping::preferenceKey(item));
    if (const std::optional<QString> canon = canonicalVodGroupKey(item)) note(*canon);
    for (const MediaItem& member : vodVariantsFor(item)) {
        // A member without a group key is noted by its id.
        note(VodGrouping::groupKey(member).value_or(member.id()));
        if (const std::optional<QString> canon = canonicalVodGroupKey(member)) note(*canon);
    }
    QMap<QString, QString> preferred = m_lib.startup().sectionState().preferredVodVariants;
    for (const QString& key : std::as_const(keys))
        preferred.insert(key, item.id());
    // Memory is updated before listeners are told, so they already read the new choice; the write
    // to the store comes last and does not delay them.
    m_lib.startup().sectionState().preferredVodVariants = preferred;
    m_ctx.notifier.notifyListeners();
    Q_EMIT familiesChanged();
    co_await m_ctx.store.savePreferredVodVariants(std::move(preferred));
}

VodFamilyLayout VodFamilies::vodFamilyLayoutFor(const MediaItem& item) {
    return VodGrouping::familyLayout(vodVariantsFor(item), preferredContentLangs());
}

// The item itself is counted when visible, so 1 means no alternative and 0 means nothing visible.
int VodFamilies::vodVariantCountFor(const MediaItem& item) {
    return int(vodVariantsFor(item).size());
}

// Counts distinct source ids after trimming: \"a\" and \" a\" count as one, and variants with a
// missing or blank id add nothing.
int VodFamilies::vodFamilySourceCount(const MediaItem& item) {
    QSet<QString> sources;
    for (const MediaItem& v : vodVariantsFor(item))
        if (v.sourceId() && !v.sourceId()->trimmed().isEmpty()) sources.insert(v.sourceId()->trimmed());
    return int(sources.size());
}

} // namespace zelv

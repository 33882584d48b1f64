// The search family overlay (editions found in the catalogue database that memory does not
// hold), the family hydrate that fills it, and the search haystacks of the titles in memory.

#include "base/log_hook.h"
#include "base/ordered_map.h"
#include "foundation/async/change_notifier.h"
#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/ui_yield.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/plans/vod_variant_index.h"
#include "ingest/rules/vod_grouping.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/iptv_search_query.h"
#include "storage/vod/vod_catalog_db.h"

#include <algorithm>

namespace zelv {

namespace {

// A blank or whitespace-only series id counts as none, so such a title still passes as a film; a
// season or episode number, or any real series id, rules it out.
bool isFilmHit(const MediaItem& item) {
    return item.kind() == MediaKind::vod && !item.seasonNumber() && !item.episodeNumber() &&
           !(item.seriesId() && !item.seriesId()->trimmed().isEmpty());
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList out;
    out.reserve(items.size());
    for (const MediaItem& m : items)
        out.append(m.id());
    return out;
}

} // namespace

// ---- the overlay ----

VodFamilies::FamilyOverlay VodFamilies::vodSearchFamilyIndex(const QList<MediaItem>& hits) {
    // Keyed by id in order of arrival. A hit overwrites a copy that came in earlier as another
    // hit's variant, while a variant only fills a gap, so the copy passed in by the caller wins.
    OrderedMap<MediaItem> collected;
    for (const MediaItem& hit : hits) {
        if (!isFilmHit(hit)) continue;
        collected.insert(hit.id(), hit);
        for (const MediaItem& member : vodVariantsFor(hit))
            if (!collected.contains(member.id())) collected.insert(member.id(), member);
    }
    if (collected.isEmpty()) return {};
    QList<MediaItem> items;
    items.reserve(collected.size());
    for (const auto& [id, item] : collected)
        items.append(item);
    // The hits and their known variants are clustered together, so editions that only memory holds
    // land in the same family as the database rows. Only the id lists of the families are used.
    const auto [canonical, families] = VodVariantIndex::clusterItems(items);
    Q_UNUSED(canonical);
    const QStringList langs = preferredContentLangs();
    VodVariantPreferences prefs;
    prefs.preferredLangs = langs;
    FamilyOverlay out;
    for (const auto& [key, ids] : families) {
        QList<MediaItem> members;
        for (const QString& id : ids)
            if (const MediaItem* m = collected.find(id)) members.append(*m);
        if (members.isEmpty()) continue;
        // Editions that compare equal keep the order the clustering gave them, so equal input
        // gives the same first member.
        std::stable_sort(members.begin(), members.end(), [&](const MediaItem& a, const MediaItem& b) {
            return VodGrouping::compareVariants(a, b, prefs) < 0;
        });
        // The whole sorted list is stored under each member's id, so a lookup by whichever edition
        // is at hand finds the family without knowing its key.
        for (const MediaItem& m : std::as_const(members))
            out.insert(m.id(), members);
    }
    return out;
}

// A text search also returns other titles with similar words. The rows are clustered with the item
// and only the cluster holding the item is kept; when the item is in none, the result is empty and
// the merge ignores it.
VodFamilies::FamilyOverlay VodFamilies::vodHydrateOverlayIndex(const MediaItem& item,
                                                               const QList<MediaItem>& rows) {
    QList<MediaItem> hits{item};
    hits += rows;
    const FamilyOverlay all = vodSearchFamilyIndex(hits);
    const auto it = all.constFind(item.id());
    if (it == all.cend()) return {};
    FamilyOverlay out;
    for (const MediaItem& m : *it)
        out.insert(m.id(), *it);
    return out;
}

void VodFamilies::mergeVodSearchFamilyOverlay(const FamilyOverlay& overlay, bool notify) {
    if (overlay.isEmpty()) return;
    bool changed = false;
    // Incoming keys count in full even when already stored: 790 held plus 12 incoming makes 802,
    // which clears the overlay. The hydrated keys must go with it, or families whose editions were
    // just dropped would never be fetched again.
    if (m_overlay.size() + overlay.size() > kOverlayKeyCap) {
        m_overlay.clear();
        m_hydratedKeys.clear();
        changed = true;
    }
    for (auto it = overlay.cbegin(); it != overlay.cend(); ++it) {
        if (it->isEmpty()) continue;
        const auto stored = m_overlay.find(it.key());
        // A longer list replaces the stored one whole. Otherwise the two are joined by id: stored
        // a, b, c and incoming b, d give a, b, c, d, with b taken from the incoming list.
        if (stored == m_overlay.end() || stored->size() < it->size()) {
            m_overlay.insert(it.key(), *it);
            changed = true;
            continue;
        }
        const QStringList storedIds = idsOf(*stored);
        bool bringsNew = false;
        for (const MediaItem& m : *it)
            bringsNew = bringsNew || !storedIds.contains(m.id());
        // With no unknown id the stored list stays as it is, and this entry alone neither moves
        // the revision nor notifies.
        if (!bringsNew) continue;
        // The stored members keep their places (taking the new items); the new ones follow.
        OrderedMap<MediaItem> merged;
        for (const MediaItem& m : std::as_const(*stored))
            merged.insert(m.id(), m);
        for (const MediaItem& m : *it)
            merged.insert(m.id(), m);
        QList<MediaItem> list;
        list.reserve(merged.size());
        for (const auto& [id, m] : merged)
            list.append(m);
        *stored = std::move(list);
        changed = true;
    }
    if (!changed) return;
    ++m_overlayRevision;
    if (notify) {
        m_ctx.notifier.notifyListeners();
        Q_EMIT familiesChanged();
    }
}

// The item is taken by value because the coroutine still reads it after the database await, when a
// caller's reference could be gone.
QCoro::Task<> VodFamilies::hydrateVodFamilyFromDb(MediaItem item, bool notify) {
    if (!m_lib.vod().useVodDb() || !isVodMovieFamilyItem(item)) co_return;
    // The key falls back from the index's canonical key to the title's own group key and at last
    // to its id, so an item without a family still has something to be remembered by.
    const QString key = canonicalVodGroupKey(item).value_or(VodGrouping::groupKey(item).value_or(item.id()));
    if (m_hydratedKeys.contains(key) || m_hydratingKeys.contains(key)) co_return;
    m_hydratingKeys.insert(key);
    const LivenessToken alive = m_ctx.liveness.token();
    // Takes the key out of the in-flight set on every way out, early returns and exceptions
    // included. It is declared after the key and the token it refers to, so it is destroyed before
    // them, and it leaves the members alone once the library is gone.
    struct Leave {
        VodFamilies* self;
        const QString& key;
        const LivenessToken& alive;
        ~Leave() {
            if (alive) self->m_hydratingKeys.remove(key);
        }
    } leave{this, key, alive};

    // A family that already holds a playlist or Xtream edition besides the item is complete.
    if (const auto it = m_overlay.constFind(item.id()); it != m_overlay.cend() && it->size() > 1) {
        const bool hasIptv = std::any_of(it->cbegin(), it->cend(), [](const MediaItem& m) {
            return m.origin() == MediaOrigin::iptvXtream || m.origin() == MediaOrigin::iptvM3u;
        });
        if (hasIptv) {
            m_hydratedKeys.insert(key);
            co_return;
        }
    }
    const QString title = VodGrouping::displayTitle(item).trimmed();
    if (title.size() < 2) co_return; // asked again later
    try {
        VodSearchQuery query;
        query.query = title;
        query.excludeAdult = m_lib.vod().store().parentalExcludeAdult();
        query.limit = kHydrateRowLimit;
        query.series = item.kind() == MediaKind::series;
        const QList<MediaItem> rows = co_await m_ctx.vodDb.searchFts(std::move(query));
        if (!alive) co_return;
        if (!rows.isEmpty()) mergeVodSearchFamilyOverlay(vodHydrateOverlayIndex(item, rows), notify);
        // Must follow the merge, which may clear the hydrated keys when the overlay is full. An
        // empty result is marked too, so it is not searched again; after an exception the key
        // stays unmarked and a later call retries.
        m_hydratedKeys.insert(key);
    } catch (const std::exception& e) {
        if (alive) logD(u"vod", u"hydrateVodFamilyFromDb failed: " + QString::fromUtf8(e.what()));
    }
}

// ---- the haystacks ----

void VodFamilies::scheduleVodSearchHayBuild() {
    const int revision = m_lib.vod().vodRevision();
    if (m_hayBuilding || (m_hay && m_hayRevision == revision)) return;
    const QHash<QString, MediaItem>& cache = m_lib.vod().vodStreamCache();
    // An empty cache gets an empty map at once rather than none, so readers can tell a finished
    // build from one that has not happened.
    if (cache.isEmpty()) {
        m_hay = QHash<QString, QString>();
        m_hayRevision = revision;
        return;
    }
    m_hayBuilding = true;
    logI(u"vod", u"search hay scheduled n=" + QString::number(cache.size()) + u" rev=" +
                     QString::number(revision) + u" queue=" +
                     QString::number(m_ctx.backgroundQueue.pendingCount()));
    m_ctx.scope.start(finishVodSearchHayBuild(revision));
}

QCoro::Task<> VodFamilies::finishVodSearchHayBuild(int revision) {
    const LivenessToken alive = m_ctx.liveness.token();
    const int64_t startedMicros = m_ctx.clock.monotonicMicros();
    auto elapsedMs = [&] { return (m_ctx.clock.monotonicMicros() - startedMicros) / 1000; };
    const QString label = QStringLiteral("vod-search-hay");
    const QHash<QString, MediaItem>& cache = m_lib.vod().vodStreamCache();
    logI(u"vod",
         u"search hay start n=" + QString::number(cache.size()) + u" rev=" + QString::number(revision));
    UiStallWatchdog::enter(label);
    try {
        SliceWatch slice;
        // The walk goes over a snapshot of the keys because the cache may change during a yield,
        // which would invalidate an iterator into it. Each title is looked up again by key.
        const QStringList keys = cache.keys();
        const int mask = keys.size() > 50000 ? 31 : 63;
        QHash<QString, QString> hay;
        hay.reserve(keys.size());
        int64_t count = 0;
        bool cancelled = false;
        for (const QString& key : keys) {
            if (m_lib.vod().vodRevision() != revision) {
                logI(u"vod",
                     u"search hay cancelled rev-mismatch after " + QString::number(elapsedMs()) + u"ms");
                cancelled = true;
                break;
            }
            const auto it = cache.constFind(key);
            if (it == cache.cend()) continue;
            hay.insert(it->id(), IptvSearchQuery::hayForItem(*it));
            // With the mask 63 a yield is considered after titles 64, 128 and so on; above 50,000
            // titles the mask 31 halves that distance.
            if ((++count & mask) == 0) {
                co_await yieldUiIfDue(slice, label);
                if (!alive) {
                    UiStallWatchdog::leave(label);
                    co_return;
                }
            }
        }
        if (!cancelled) {
            // The last yield can fall after the last title, as with exactly 128 of them, and the
            // loop then ends without another look at the revision. This check keeps an outdated
            // map from being stored.
            if (m_lib.vod().vodRevision() == revision) {
                const qsizetype entries = hay.size();
                m_hay = std::move(hay);
                m_hayRevision = revision;
                ZelvLog::slow(u"vod",
                              u"search hay done in " + QString::number(elapsedMs()) + u"ms n=" +
                                  QString::number(entries),
                              elapsedMs());
            } else {
                logI(u"vod", u"search hay cancelled rev-mismatch at end after " +
                                 QString::number(elapsedMs()) + u"ms");
            }
        }
    } catch (const std::exception& e) {
        if (alive) logW(u"vod", u"search hay build failed: " + QString::fromUtf8(e.what()));
    }
    UiStallWatchdog::leave(label);
    // A cancelled or failed build also lowers the flag, without restarting itself; the next call
    // to schedule can then begin a new one.
    if (alive) m_hayBuilding = false;
}

// Updates only a map that is already built and leaves its revision alone. Before the first build
// there is nothing to keep current.
void VodFamilies::putVodSearchHay(const MediaItem& item) {
    if (m_hay) m_hay->insert(item.id(), IptvSearchQuery::hayForItem(item));
}

// A build already under way is not stopped by this and may still store its result if the revision
// has not moved.
void VodFamilies::clearVodSearchHay() {
    m_hay.reset();
    m_hayRevision.reset();
}

} // namespace zelv

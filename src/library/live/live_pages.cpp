/*
 * Answers requests for pages of live channels, from the database when there is one and from the
 * in-memory store otherwise. Requests go through pageLiveChannels to pageBody, which applies the
 * parental lock and the source filter before either path reads. The database path remembers a few
 * cursors, so that paging on continues after the last row delivered. The player's peer channels,
 * the warm-up of an empty listing and the pages of one language are built on these pages.
 * Coroutines that wait test a liveness token before they use the library again.
 */
#include "library/live/live_pages.h"

#include "base/text.h"
#include "foundation/async/liveness.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "ingest/rules/live_category_order.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "models/iptv/channel_quality.h"
#include "models/iptv/iptv_search_query.h"
#include "services/app_services/parental_lock_provider.h"

#include <algorithm>

namespace zelv {

namespace {

// Hands back the same item when the title already fits, which spares a copy with changes.
MediaItem titled(const MediaItem& item, const QString& title) {
    if (item.title() == title) return item;
    return item.copyWith({.title = title});
}

// The candidate is the channel that plays: the same id, or the same stream of the same source.
bool isPeerCurrent(const MediaItem& current, const MediaItem& candidate) {
    if (candidate.id() == current.id()) return true;
    // An absent stream id becomes an empty string and is then ruled out, or two channels without a
    // stream id would pass for the same one.
    const QString stream = current.streamId().value_or(QString());
    return !stream.isEmpty() && candidate.streamId().value_or(QString()) == stream &&
           candidate.sourceId() == current.sourceId();
}

// At most kPeerShown candidates in order, without the playing channel and without repeats.
QList<MediaItem> takePeers(const MediaItem& current, const QList<MediaItem>& candidates) {
    QList<MediaItem> out;
    QSet<QString> taken;
    for (const MediaItem& c : candidates) {
        // Tested against what was taken, not what was looked at, so the playing channel and
        // repeats do not use up places.
        if (out.size() >= LivePages::kPeerShown) break;
        if (isPeerCurrent(current, c) || taken.contains(c.id())) continue;
        taken.insert(c.id());
        out.append(c);
    }
    return out;
}

// Computes each key once and sorts pairs of key and old index, comparing keys only. Titles "B",
// "a", "b" give the keys b, a, b and come out as "a", "B", "b": equal keys keep their order. The
// call inside decltype is never run, so an empty list is fine.
template <class Key> void stableSortBy(QList<MediaItem>& items, Key key) {
    using K = decltype(key(items.first()));
    QList<std::pair<K, qsizetype>> keys;
    keys.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.append({key(items.at(i)), i});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<MediaItem> sorted;
    sorted.reserve(items.size());
    for (const auto& k : keys)
        sorted.append(items.at(k.second));
    items = std::move(sorted);
}

} // namespace

LivePages::LivePages(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

LivePages::~LivePages() = default;

QCoro::Task<QList<MediaItem>> LivePages::pageLiveChannels(LivePageRequest request) {
    // The span measures the call under the name "live-page". pageBody takes the request by value,
    // so its frame has its own copy and does not depend on the lambda.
    return UiStallWatchdog::span(QStringLiteral("live-page"),
                                 [this, request = std::move(request)] { return pageBody(request); });
}

QCoro::Task<QList<MediaItem>> LivePages::pageBody(LivePageRequest request) {
    LiveCategories& categories = m_lib.live().categories();
    categories.syncParentalLiveCategoryNames();
    const std::shared_ptr<ParentalLockProvider> lock = m_lib.sources().parentalLock;
    // While the lock has not loaded, nobody can tell what must be hidden, so the page stays empty,
    // just as for a hidden group.
    if (lock && (!lock->loaded() || lock->isGroupNameHidden(request.groupName))) co_return QList<MediaItem>();
    const LiveSourceFilter filter = categories.resolveLiveSourceFilter(request.sourceId, request.sourceIds);
    // Here no source may be shown at all. It needs its own flag, because an empty source list
    // means "no restriction" in pageFromMemory.
    if (filter.none) co_return QList<MediaItem>();
    // The flag wins over whatever sort order the request carries, on both paths.
    if (request.catchupFirst) request.sort = LiveListingSort::catchupFirst;

    if (m_lib.live().hasLiveDb()) {
        LivePageQuery q;
        q.allowedSourceIds = filter.allowedSourceIds;
        q.catchupFirst = request.catchupFirst;
        q.catchupOnly = request.catchupOnly;
        q.excludeAdult = categories.parentalExcludeAdult();
        q.excludedGroupNames = categories.parentalExcludedGroupNames();
        q.groupName = request.groupName;
        q.limit = request.limit;
        q.offset = request.offset;
        q.search = request.query;
        q.sort = request.sort;
        q.sourceId = filter.sourceId;
        co_return co_await pageFromDb(std::move(q));
    }
    // A single resolved source takes precedence over the list of allowed ones.
    const QStringList sources = filter.sourceId ? QStringList{*filter.sourceId} : filter.allowedSourceIds;
    co_return pageFromMemory(request, sources);
}

QCoro::Task<QList<MediaItem>> LivePages::pageFromDb(LivePageQuery query) {
    const LivenessToken alive = m_lib.livenessToken();
    // Read before the query. If the revision moves while the page is read, the cursor stored below
    // carries the old number and is not used again.
    const int revision = m_lib.live().liveDbRevision();
    // The query without limit and offset names the listing itself, so pages of different size or
    // position share one cursor.
    LivePageQuery listing = query;
    listing.limit = 0;
    listing.offset = 0;
    const int64_t offset = query.offset;
    // A search orders by rank, which has no key to continue from. Rows a running fill writes
    // before the revision moves shift the offsets; continuing after the last row shown is what
    // the screen paging on wants then.
    if (text::trim(query.search.value_or(QString())).isEmpty()) {
        for (const PageCursor& c : std::as_const(m_cursors)) {
            // Say the last page ended at 50. A request at 50 continues right after that row with
            // offset 0, and one at 70 continues with offset 20. A request at 30 lies before the
            // cursor and runs with its plain offset.
            if (c.listing == listing && c.liveDbRevision == revision && c.nextOffset <= offset) {
                query.after = c.key;
                query.offset = offset - c.nextOffset;
                break;
            }
        }
    }
    const QList<LiveListingEntry> rows = co_await m_ctx.liveDb.pageListings(std::move(query));
    QList<MediaItem> out;
    if (!alive) co_return out;
    if (!rows.isEmpty() && text::trim(listing.search.value_or(QString())).isEmpty()) {
        // One cursor per listing, the newest in front; beyond kCursors the oldest drop off. The
        // position counts the rows as read, before the parental lock removes some below, so it
        // stays in step with the database.
        m_cursors.removeIf([&](const PageCursor& c) { return c.listing == listing; });
        m_cursors.prepend({listing, revision, offset + rows.size(), rows.last().key});
        if (m_cursors.size() > kCursors) m_cursors.resize(kCursors);
    }
    // The lock may have changed while the page was read: rows it hides now go, so a page may
    // hold fewer than its limit while the next one still starts at offset + limit.
    const std::shared_ptr<ParentalLockProvider> lock = m_lib.sources().parentalLock;
    LiveFamilies& families = m_lib.live().families();
    out.reserve(rows.size());
    for (const LiveListingEntry& row : rows) {
        const MediaItem& item = row.item;
        if (lock && (lock->isSourceIdHidden(item.sourceId().value_or(QString())) ||
                     lock->isGroupNameHidden(item.group()) || lock->isAdultItemHidden(item)))
            continue;
        MediaItem entry = titled(item, families.officialLiveTitle(item));
        // A channel counts as at least one variant, so a count of 0 is noted as 1.
        families.noteLiveVariantCount(entry.id(), int(std::max<int64_t>(row.variantCount, 1)));
        families.rememberFamilyCatchupDays(entry.id(), row.familyCatchupDays);
        out.append(std::move(entry));
    }
    co_return out;
}

// The order of the steps matters: sources and search narrow the single channels, then the quality
// variants collapse into entries, and only then come catch-up, sorting and the cut. Offset and
// limit thus count entries as shown, not variants.
QList<MediaItem> LivePages::pageFromMemory(const LivePageRequest& request, const QStringList& sources) {
    LiveTheme& live = m_lib.live();
    QList<MediaItem> channels = live.store().liveChannelsInGroup(request.groupName.value_or(QString()));
    if (!sources.isEmpty()) {
        const QSet<QString> allowed(sources.cbegin(), sources.cend());
        // A channel without a source id cannot be matched to an allowed source and is left out.
        QList<MediaItem> kept;
        for (const MediaItem& c : std::as_const(channels))
            if (c.sourceId() && allowed.contains(*c.sourceId())) kept.append(c);
        channels = std::move(kept);
    }
    const QString query = text::trim(request.query.value_or(QString()));
    if (!query.isEmpty()) {
        QList<MediaItem> kept;
        for (const MediaItem& c : std::as_const(channels))
            if (IptvSearchQuery::matchesFields(query, {c.title(), c.channelName(), c.group(), c.streamId()}))
                kept.append(c);
        channels = std::move(kept);
    }
    LiveFamilies& families = live.families();
    QList<MediaItem> entries = families.collapseLiveQualities(channels);
    if (request.catchupOnly) {
        // An entry stays when it has catch-up days itself, when its family has some, or when a
        // catch-up channel can be resolved for it.
        QList<MediaItem> kept;
        for (const MediaItem& e : std::as_const(entries))
            if (e.catchupDays() > 0 || families.liveFamilyCatchupDays(e) > 0 ||
                families.resolveCatchupChannel(e))
                kept.append(e);
        entries = std::move(kept);
    }
    switch (request.sort) {
    case LiveListingSort::name:
        stableSortBy(entries, [](const MediaItem& e) { return e.title().toLower(); });
        break;
    case LiveListingSort::category:
        stableSortBy(entries, [](const MediaItem& e) {
            // Pairs compare by group first and by title only within the same group; channels
            // without a group share the empty name and come first.
            return std::pair{e.group().value_or(QString()), e.title().toLower()};
        });
        break;
    case LiveListingSort::catchupFirst:
        stableSortBy(entries, [&families](const MediaItem& e) {
            // 0 sorts before 1, so entries with catch-up lead, and each half is ordered by title.
            return std::pair{families.liveSupportsCatchup(e) ? 0 : 1, e.title().toLower()};
        });
        break;
    case LiveListingSort::position:
        // The entries keep the order in which collapseLiveQualities returned them.
        break;
    }
    // An offset at or past the end gives an empty page, which tells the caller that the listing is
    // over.
    if (request.offset < 0 || request.offset >= entries.size() || request.limit <= 0) return {};
    return entries.mid(request.offset, request.limit);
}

// Makes sure that at least one channel can be shown. It gets the category rows first, since
// without them there is nothing to choose from, then probes, and then loads categories in ranked
// order until a probe finds a channel.
QCoro::Task<> LivePages::ensureLiveListingsWarm(std::optional<QSet<QString>> sourceIds) {
    if (const std::shared_ptr<ParentalLockProvider>& lock = m_lib.sources().parentalLock;
        lock && !lock->loaded())
        co_return;
    const LivenessToken alive = m_lib.livenessToken();
    LiveTheme& live = m_lib.live();
    co_await live.ensureXtreamLiveCategoryRows(sourceIds.value_or(QSet<QString>()));
    if (!alive) co_return;
    LivePageRequest first;
    // One row is enough to know that the listing is not empty. The request is passed as a copy
    // each time, so it serves for all probes.
    first.limit = 1;
    first.sourceIds = sourceIds;
    if (!(co_await pageLiveChannels(first)).isEmpty() || !alive) co_return;

    const QList<IptvCategory> categories = live.categories().liveCategories();
    QStringList names;
    for (const IptvCategory& c : categories)
        names.append(c.name());
    const QStringList ranked = IptvLocaleHints::rankGroups(names, IptvLocaleHints::contentLocale());
    // Stays unset when the caller made no selection, which keeps that case apart from an empty
    // selection.
    std::optional<QStringList> selected;
    if (sourceIds) selected = QStringList(sourceIds->cbegin(), sourceIds->cend());
    for (const IptvCategory& category : liveCategoriesToWarm(categories, ranked, selected)) {
        // One category at a time, with a probe after each, so no more is loaded than the first
        // visible channel needs.
        co_await live.ensureLiveCategoryAvailable(category);
        if (!alive) co_return;
        if (!(co_await pageLiveChannels(first)).isEmpty() || !alive) co_return;
    }
}

// ---- the player's peer channels ----

PlayerPeerChannels LivePages::playerPeerChannelsFor(const MediaItem& item) {
    LiveTheme& live = m_lib.live();
    const MediaItem current = live.families().resolveLiveChannel(item);
    // The resolved channel's own group counts; the group of the item passed in stands in only when
    // the resolved one has none.
    const QString group = text::trim(current.group() ? *current.group() : item.group().value_or(QString()));
    if (!group.isEmpty()) {
        QList<MediaItem> candidates;
        if (live.hasLiveDb()) {
            // The database's group is read by the asynchronous form only.
        } else if (live.store().hasLiveIndex()) {
            candidates = indexedLivePage(group, kPeerPage);
        } else {
            candidates = live.families().collapseLiveQualities(live.store().liveChannelsInGroup(group));
        }
        // A group that holds nothing but the playing channel gives no peers, and the favourites
        // get their turn.
        if (QList<MediaItem> taken = takePeers(current, candidates); !taken.isEmpty())
            return {group, std::move(taken), PlayerPeerSource::category};
    }
    if (QList<MediaItem> taken = takePeers(current, live.pins().favoriteChannels()); !taken.isEmpty())
        return {std::nullopt, std::move(taken), PlayerPeerSource::favorites};
    // The last resort, returned even when it is empty.
    return {std::nullopt, takePeers(current, live.pins().recentChannels()), PlayerPeerSource::forYou};
}

QCoro::Task<PlayerPeerChannels> LivePages::playerPeerChannelsForAsync(MediaItem item) {
    LiveTheme& live = m_lib.live();
    // With a database the group's page is read here. If that brings no peers, the synchronous form
    // takes over, which passes over the group in this case and goes to favourites and recent
    // channels.
    if (live.hasLiveDb()) {
        const MediaItem current = live.families().resolveLiveChannel(item);
        const QString group =
            text::trim(current.group() ? *current.group() : item.group().value_or(QString()));
        if (!group.isEmpty()) {
            const LivenessToken alive = m_lib.livenessToken();
            LivePageRequest request;
            request.limit = kPeerPage;
            request.groupName = group;
            // Groups of the same name can exist in several sources; the peers come from that of
            // the playing channel.
            request.sourceId = current.sourceId();
            const QList<MediaItem> page = co_await pageLiveChannels(std::move(request));
            if (!alive) co_return PlayerPeerChannels{};
            if (QList<MediaItem> taken = takePeers(current, page); !taken.isEmpty())
                co_return PlayerPeerChannels{group, std::move(taken), PlayerPeerSource::category};
        }
    }
    co_return playerPeerChannelsFor(item);
}

QList<MediaItem> LivePages::indexedLivePage(const QString& group, int count) {
    LiveStore& store = m_lib.live().store();
    // The index pointer is tested here because presentIndexedLive dereferences it without asking.
    if (count <= 0 || !store.hasLiveIndex() || !store.liveIndex()) return {};
    const QStringList ids = store.liveIndex()->idsForGroup(group);
    const qsizetype n = std::min<qsizetype>(count, ids.size());
    QList<MediaItem> out;
    out.reserve(n);
    // A channel the index names but the list lost shortens the page; it does not reach further.
    for (qsizetype i = 0; i < n; ++i)
        if (std::optional<MediaItem> item = presentIndexedLive(ids.at(i))) out.append(std::move(*item));
    return out;
}

// Turns an indexed id into the entry to show: the best variant of its family under its official
// title. Gives nullopt when the channel list no longer has the id.
std::optional<MediaItem> LivePages::presentIndexedLive(const QString& id) {
    LiveTheme& live = m_lib.live();
    const QHash<QString, MediaItem>& byId = live.store().liveById();
    const auto found = byId.constFind(id);
    if (found == byId.constEnd()) return std::nullopt;
    MediaItem item = *found;
    const LiveChannelIndex& index = *live.store().liveIndex();
    LiveFamilies& families = live.families();
    if (const QString* family = index.familyByChannelId().find(id)) {
        QList<MediaItem> members;
        // Members missing from the channel list are passed over. If none is left, the channel
        // found under the id itself is used.
        if (const QStringList* memberIds = index.variantIdsByFamily().find(*family))
            for (const QString& memberId : *memberIds)
                if (const auto m = byId.constFind(memberId); m != byId.constEnd()) members.append(*m);
        if (!members.isEmpty()) {
            // The lasting choice of quality and the choice of this session are passed separately,
            // and pickVariant weighs them.
            std::optional<QString> preferred, session;
            if (const auto p = families.preferredLiveQualities().constFind(*family);
                p != families.preferredLiveQualities().constEnd())
                preferred = *p;
            if (const auto s = families.sessionLiveQualities().constFind(*family);
                s != families.sessionLiveQualities().constEnd())
                session = *s;
            item = ChannelQuality::pickVariant(members, preferred,
                                               {.allowUhd = true, .sessionStreamId = session});
        }
    }
    MediaItem result = titled(item, families.officialLiveTitle(item));
    // The count under the requested id comes first, then that of the chosen variant, and 1 if
    // neither has one. It is noted under the id of the result, which can differ from the requested
    // id.
    int64_t count = 1;
    if (const int64_t* c = index.variantCountById().find(id))
        count = *c;
    else if (const int64_t* own = index.variantCountById().find(item.id()))
        count = *own;
    families.noteLiveVariantCount(result.id(), int(count));
    return result;
}

// ---- the pages of one language ----

QCoro::Task<QList<MediaItem>> LivePages::pageLocaleLiveChannels(int limit, IptvLocale locale, int offset,
                                                                std::optional<QString> query,
                                                                std::optional<QSet<QString>> sourceIds) {
    QList<MediaItem> out;
    if (limit <= 0) co_return out;
    const LivenessToken alive = m_lib.livenessToken();
    const QStringList names = co_await m_lib.live().categories().liveGroupNames(sourceIds);
    if (!alive) co_return out;
    // No other groups stand in when none fits the locale.
    const QStringList ranked = IptvLocaleHints::rankGroups(names, locale);
    // A channel listed in several groups is delivered and counted once, at its first place.
    QSet<QString> seen;
    int skipped = 0;
    for (const QString& group : ranked) {
        for (int returned = 0;;) {
            LivePageRequest request;
            request.limit = kLocaleGroupPage;
            request.groupName = group;
            request.offset = returned;
            request.query = query;
            request.sourceIds = sourceIds;
            const QList<MediaItem> page = co_await pageLiveChannels(std::move(request));
            if (!alive) co_return out;
            for (const MediaItem& c : page) {
                if (seen.contains(c.id())) continue;
                seen.insert(c.id());
                // The offset counts distinct channels across all groups. With offset 3 and groups
                // holding a, b and then b, c, d, the channels a, b and c are passed over, the
                // second b does not count, and d comes first.
                if (skipped < offset) {
                    ++skipped;
                    continue;
                }
                out.append(c);
                if (out.size() >= limit) co_return out;
            }
            // The next page of the group starts behind the rows received, including those passed
            // over as repeats or by the offset.
            returned += int(page.size());
            if (page.size() < kLocaleGroupPage) break;
        }
    }
    co_return out;
}

} // namespace zelv

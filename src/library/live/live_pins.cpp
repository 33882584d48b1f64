/*
 * Keeps three ordered id lists (favourite channels, recent channels, favourite categories) and the
 * channel items resolved from the first two. The id lists are what gets stored; the items are
 * rebuilt from them by reloadPinnedLiveChannels, out of the live database or the in-memory
 * channels. A change lands in memory first and then goes through saveIds, which refuses a list
 * whose stored copy could not be read. Generation counters tell the favourite memo when its
 * answers are out of date. A coroutine that touches members after a co_await takes a liveness
 * token beforehand and tests it on resuming.
 */
#include "library/live/live_pins.h"

#include "base/log_hook.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/ui_yield.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "models/iptv/channel_quality.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"

#include <QHashFunctions>

namespace zelv {

namespace {

QString nameOf(LivePins::PinList list) {
    switch (list) {
    case LivePins::PinList::favoriteChannels:
        return QStringLiteral("favoriteChannels");
    case LivePins::PinList::recentChannels:
        return QStringLiteral("recentChannels");
    case LivePins::PinList::favoriteCategories:
        return QStringLiteral("favoriteCategories");
    }
    // Reached only by a value outside the enum; with no default case, a compiler can warn when a
    // new enumerator is left out.
    return {};
}

// Each id is hashed with the previous result as its seed, so the order counts as well as the ids.
// Titles and other fields do not take part, and an empty list gives 0.
size_t idsHash(const QList<MediaItem>& items) {
    size_t seed = 0;
    for (const MediaItem& item : items)
        seed = qHashMulti(seed, item.id());
    return seed;
}

// The first occurrence of each id, in order.
QStringList firstOccurrences(const QStringList& ids) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    return out;
}

} // namespace

LivePins::LivePins(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

LivePins::~LivePins() = default;

// Hands out the member itself: a write through this reference neither clears the unreadable mark
// nor moves m_favoritesGeneration, which the setters do.
QStringList& LivePins::idsOf(PinList list) {
    switch (list) {
    case PinList::favoriteChannels:
        return m_favoriteChannelIds;
    case PinList::recentChannels:
        return m_recentChannelIds;
    case PinList::favoriteCategories:
        break;
    }
    return m_favoriteCategoryIds;
}

bool LivePins::unreadable(PinList list) const {
    return m_unreadable[size_t(list)];
}

// Clears the unreadable mark, so saveIds accepts this list again, and moves the generation, so the
// favourite memo is rebuilt. The resolved items stay as they were until the next
// reloadPinnedLiveChannels.
void LivePins::setFavoriteChannelIds(QStringList ids) {
    m_favoriteChannelIds = std::move(ids);
    m_unreadable[size_t(PinList::favoriteChannels)] = false;
    ++m_favoritesGeneration;
}

// No generation step here: the favourite memo does not depend on the recents.
void LivePins::setRecentChannelIds(QStringList ids) {
    m_recentChannelIds = std::move(ids);
    m_unreadable[size_t(PinList::recentChannels)] = false;
}

void LivePins::setFavoriteCategoryIds(QStringList ids) {
    m_favoriteCategoryIds = std::move(ids);
    m_unreadable[size_t(PinList::favoriteCategories)] = false;
}

// Awaits a read the caller has already created and hands its ids back without storing them. A
// failure marks the list unreadable and is rethrown, so the caller still has to deal with it;
// success does not clear the mark, the matching setter does.
QCoro::Task<QStringList> LivePins::readStored(PinList list, QCoro::Task<QStringList> read) {
    const LivenessToken alive = m_lib.livenessToken();
    try {
        QStringList ids = co_await std::move(read);
        co_return ids;
    } catch (const std::exception& e) {
        // The object may be gone by the time the read fails; then only the rethrow is left to do.
        if (alive) {
            m_unreadable[size_t(list)] = true;
            logW(u"live", u"pins " + nameOf(list) + u" unreadable; kept unsaved until read: " + errorText(e));
        }
        throw;
    }
}

// Returns false only when the save is refused because the list is unreadable: writing then would
// replace stored pins that nobody has seen. An exception from the store passes through to the
// caller.
QCoro::Task<bool> LivePins::saveIds(PinList list, QStringList ids) {
    if (unreadable(list)) {
        logW(u"live", u"pins " + nameOf(list) + u" not saved: the stored list is unreadable");
        co_return false;
    }
    switch (list) {
    case PinList::favoriteChannels:
        co_await m_ctx.store.saveFavoriteChannelIds(std::move(ids));
        break;
    case PinList::recentChannels:
        co_await m_ctx.store.saveRecentChannelIds(std::move(ids));
        break;
    case PinList::favoriteCategories:
        co_await m_ctx.store.saveFavoriteCategoryIds(std::move(ids));
        break;
    }
    co_return true;
}

// ---- the pinned channels ----

QList<MediaItem> LivePins::visible(const QList<MediaItem>& items) const {
    // The filter runs at every read and leaves the member lists whole, so pins hidden by a source
    // or the lock come back without a reload once they are allowed again.
    const SourcesTheme& sources = m_lib.sources();
    const ParentalLockProvider* lock = sources.parentalLock.get();
    QList<MediaItem> out;
    out.reserve(items.size());
    for (const MediaItem& item : items) {
        if (!sources.isSourceContentVisible(item.sourceId())) continue;
        if (lock) {
            // An item without a source id skips this test only; its group and the adult test still
            // apply.
            if (item.sourceId() && lock->isSourceIdHidden(*item.sourceId())) continue;
            if (lock->isGroupNameHidden(item.group()) || lock->isAdultItemHidden(item)) continue;
        }
        out.append(item);
    }
    return out;
}

QList<MediaItem> LivePins::favoriteChannels() {
    return visible(m_favoriteChannelItems);
}

QList<MediaItem> LivePins::recentChannels() {
    return visible(m_recentChannelItems);
}

void LivePins::refreshFavoriteMemo() {
    LiveFamilies& families = m_lib.live().families();
    // Reading the channels first lets a changed catalogue bump the families' generation now.
    (void)families.liveChannels();
    FavoriteMemo& memo = m_favoriteMemo;
    if (memo.favoritesGeneration == m_favoritesGeneration &&
        memo.familiesGeneration == families.familiesGeneration())
        return;
    // Ids come from the full id list, but family keys only from the resolved items, so a favourite
    // whose channel was not found can match by id alone.
    memo.ids = QSet<QString>(m_favoriteChannelIds.cbegin(), m_favoriteChannelIds.cend());
    memo.familyKeys.clear();
    for (const MediaItem& item : std::as_const(m_favoriteChannelItems))
        if (std::optional<QString> key = families.familyKeyOf(item)) memo.familyKeys.insert(*key);
    // Cached answers rest on the ids and keys just replaced, so they must go with them.
    memo.answers.clear();
    memo.favoritesGeneration = m_favoritesGeneration;
    memo.familiesGeneration = families.familiesGeneration();
}

// Tries the cached answer, then the id, then the ids of the quality variants, then the family key.
// With id 7 a favourite, a question about id 9 whose variants include 7 gives true, and that is
// cached under 9.
bool LivePins::isFavoriteChannel(const MediaItem& channel) {
    refreshFavoriteMemo();
    FavoriteMemo& memo = m_favoriteMemo;
    if (const auto it = memo.answers.constFind(channel.id()); it != memo.answers.cend()) return *it;
    LiveFamilies& families = m_lib.live().families();
    bool favorite = memo.ids.contains(channel.id());
    if (!favorite) {
        for (const MediaItem& variant : families.qualityVariantsFor(channel))
            if (memo.ids.contains(variant.id())) {
                favorite = true;
                break;
            }
    }
    if (!favorite && !memo.familyKeys.isEmpty()) {
        const std::optional<QString> key = families.familyKeyOf(channel);
        // A channel without a family key stays a non-favourite here.
        favorite = key && memo.familyKeys.contains(*key);
    }
    // A lookup above may have built the family maps: the answer then waits for the next stamp.
    if (memo.familiesGeneration == families.familiesGeneration()) memo.answers.insert(channel.id(), favorite);
    return favorite;
}

bool LivePins::isFavoriteCategory(const IptvCategory& category) const {
    return m_favoriteCategoryIds.contains(category.id());
}

// Finds the one item that stands for all copies of a channel, so pinning any copy gives the same
// id. With a live database its listing decides for every kind of item; otherwise the in-memory
// families do. An item with no match stands for itself.
QCoro::Task<MediaItem> LivePins::canonicalLivePin(MediaItem item) {
    if (m_lib.live().hasLiveDb()) {
        // The family's listing stands for every copy; it is not resolved further.
        std::optional<MediaItem> listed = co_await m_ctx.liveDb.listingForChannel(item);
        co_return listed.value_or(item);
    }
    LiveFamilies& families = m_lib.live().families();
    if (item.kind() == MediaKind::live) co_return families.resolveLiveChannel(item);
    // A catch-up item pins the channel it was recorded from.
    for (const MediaItem& channel : families.liveChannels())
        if (channel.streamId() == item.streamId() && channel.sourceId() == item.sourceId())
            co_return families.resolveLiveChannel(channel);
    co_return item;
}

QCoro::Task<QString> LivePins::canonicalLivePinId(MediaItem item) {
    const MediaItem pin = co_await canonicalLivePin(std::move(item));
    co_return pin.id();
}

QCoro::Task<> LivePins::toggleFavoriteChannel(MediaItem channel) {
    const LivenessToken alive = m_lib.livenessToken();
    const QString id = co_await canonicalLivePinId(std::move(channel));
    if (!alive) co_return;
    // Copied after the lookup, so a change made to the list while it ran is included.
    QStringList ids = m_favoriteChannelIds;
    if (ids.contains(id))
        ids.removeAll(id);
    else
        ids.prepend(id);
    // Memory changes before the save, and the items are reloaded before listeners are told, so
    // they find the new list already resolved.
    m_favoriteChannelIds = ids;
    ++m_favoritesGeneration;
    co_await reloadPinnedLiveChannels();
    if (!alive) co_return;
    // Shown at once, even while bulk work holds the gate.
    m_ctx.notifier.notifyListenersIgnoringGate();
    // On a refusal the toggle stays in memory and on screen, and the exception tells the caller
    // that it was not stored. A syncable change is noted only after a completed save.
    if (!co_await saveIds(PinList::favoriteChannels, std::move(ids)))
        throw UnreadableSectionError(
            QStringLiteral("The favourite channels could not be read; the change is not saved."));
    if (alive) m_lib.noteSyncableChange();
}

QCoro::Task<> LivePins::toggleFavoriteCategory(IptvCategory category) {
    const LivenessToken alive = m_lib.livenessToken();
    // Category ids need no canonical form and have no resolved items, so listeners can be told
    // before the first suspension.
    QStringList ids = m_favoriteCategoryIds;
    if (ids.contains(category.id()))
        ids.removeAll(category.id());
    else
        ids.prepend(category.id());
    m_favoriteCategoryIds = ids;
    m_ctx.notifier.notifyListenersIgnoringGate();
    if (!co_await saveIds(PinList::favoriteCategories, std::move(ids)))
        throw UnreadableSectionError(
            QStringLiteral("The favourite categories could not be read; the change is not saved."));
    if (alive) m_lib.noteSyncableChange();
}

QCoro::Task<> LivePins::recordChannelVisit(MediaItem item) {
    if (item.kind() != MediaKind::live && item.kind() != MediaKind::catchup) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    const QString id = co_await canonicalLivePinId(std::move(item));
    if (!alive) co_return;
    // Moves the visited id to the front and drops its older place: [b, a, c] with a visit to a
    // becomes [a, b, c]. The new id counts towards kMaxRecentChannels, so the oldest ids fall off
    // the end.
    QStringList ids{id};
    for (const QString& old : std::as_const(m_recentChannelIds))
        if (old != id && ids.size() < kMaxRecentChannels) ids.append(old);
    m_recentChannelIds = ids;
    // The result is ignored on purpose of flow: with unreadable recents the visit still shows in
    // memory, and saveIds has logged the refusal.
    co_await saveIds(PinList::recentChannels, std::move(ids));
    if (!alive) co_return;
    co_await reloadPinnedLiveChannels();
    if (alive) m_ctx.notifier.notifyListeners();
}

// Resolves the favourite and recent ids into items. Ids without a channel yield no item but stay
// in the id lists, so they can resolve on a later reload.
QCoro::Task<> LivePins::reloadPinnedLiveChannels() {
    LiveTheme& live = m_lib.live();
    LiveFamilies& families = live.families();
    // With neither a database nor channels in memory there is nothing to resolve against; going on
    // would empty the lists shown now.
    if (!live.hasLiveDb() && families.liveChannels().isEmpty()) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    // The newest reload wins: an older one that ends later must not put back stale lists.
    const uint64_t seq = ++m_reloadSeq;
    QList<MediaItem> favorites, recents;
    if (live.hasLiveDb()) {
        QList<MediaItem> found, foundRecents;
        try {
            found = co_await m_ctx.liveDb.channelsByIds(m_favoriteChannelIds);
            if (!alive) co_return;
            foundRecents = co_await m_ctx.liveDb.channelsByIds(m_recentChannelIds);
        } catch (const std::exception& e) {
            if (alive)
                logW(u"live", u"pinned channels reload failed, keeping the last ones: " + errorText(e));
            co_return;
        }
        // If reload 4 is still waiting when reload 5 starts, 4 resumes with seq 4 against
        // m_reloadSeq 5 and leaves its result unused. The token is tested first because
        // m_reloadSeq is a member.
        if (!alive || seq != m_reloadSeq) co_return;
        // A channel alone in its family gets its own display title, one with two or more members
        // the family's title. The item is copied only when the title really differs.
        const auto titled = [&families](const MediaItem& channel) {
            const QList<MediaItem> members = families.qualityVariantsFor(channel);
            const QString title =
                members.size() < 2
                    ? ChannelQuality::displayTitle(channel, families.guideDisplayNameFor(channel))
                    : ChannelQuality::familyDisplayTitle(channel, members, [&families](const MediaItem& m) {
                          return families.guideDisplayNameFor(m);
                      });
            return title == channel.title() ? channel : channel.copyWith({.title = title});
        };
        for (const MediaItem& c : std::as_const(found))
            favorites.append(titled(c));
        for (const MediaItem& c : std::as_const(foundRecents))
            recents.append(titled(c));
    } else {
        const QHash<QString, MediaItem>& byId = live.store().liveById();
        // Walking the ids rather than the hash keeps the pin order.
        for (const QString& id : std::as_const(m_favoriteChannelIds))
            if (const auto it = byId.constFind(id); it != byId.cend()) favorites.append(*it);
        for (const QString& id : std::as_const(m_recentChannelIds))
            if (const auto it = byId.constFind(id); it != byId.cend()) recents.append(*it);
    }
    m_favoriteChannelItems = std::move(favorites);
    m_recentChannelItems = std::move(recents);
    // The ids may be unchanged, but the memo takes its family keys from these items, so it has to
    // be rebuilt.
    ++m_favoritesGeneration;
    rememberLivePinsFinger(true);
}

// Moves the revision only when the pinned ids or their order changed; a reload that merely alters
// titles leaves it alone. With bump false the new state is remembered silently.
void LivePins::rememberLivePinsFinger(bool bump) {
    const size_t finger = qHashMulti(0, idsHash(m_recentChannelItems), idsHash(m_favoriteChannelItems));
    if (m_livePinsFinger == finger) return;
    m_livePinsFinger = finger;
    if (bump) ++m_livePinsRevision;
}

// Fills the recents from the snapshot only while both item lists are empty, so resolved pins are
// not overwritten. The id lists stay untouched. As the fingerprint is stored without a bump, a
// later reload that finds the same ids does not move the revision.
void LivePins::seedFromHomeSnapshot(const HomeShelfSnapshot& snapshot) {
    if (snapshot.recentLive().isEmpty() || !m_recentChannelItems.isEmpty() ||
        !m_favoriteChannelItems.isEmpty())
        return;
    m_recentChannelItems = snapshot.recentLive();
    rememberLivePinsFinger(false);
}

// Replaces each pinned id by its family's canonical id and removes the repeats this creates. If 1
// and 2 are copies that resolve to 1, [1, 2, 3] becomes [1, 1, 3] and then [1, 3]. Lists marked
// unreadable are left out.
QCoro::Task<> LivePins::collapseLegacyLivePins() {
    const LivenessToken alive = m_lib.livenessToken();
    const bool collapseFavorites = !unreadable(PinList::favoriteChannels);
    const bool collapseRecents = !unreadable(PinList::recentChannels);
    if (!collapseFavorites && !collapseRecents) co_return;
    const QStringList favoritesBefore = m_favoriteChannelIds;
    const QStringList recentsBefore = m_recentChannelIds;
    QStringList favorites, recents;
    try {
        QHash<QString, MediaItem> byId;
        if (m_lib.live().hasLiveDb()) {
            QStringList wanted;
            if (collapseFavorites) wanted += favoritesBefore;
            if (collapseRecents) wanted += recentsBefore;
            // One query serves both lists, with ids present in both asked for once.
            const QList<MediaItem> found = co_await m_ctx.liveDb.channelsByIds(firstOccurrences(wanted));
            if (!alive) co_return;
            for (const MediaItem& c : found)
                byId.insert(c.id(), c);
        } else {
            byId = m_lib.live().store().liveById();
        }
        // This lambda is a coroutine that captures by reference; that holds because it is awaited
        // here, while the enclosing frame and byId are still alive.
        const auto collapse = [&](QStringList ids) -> QCoro::Task<QStringList> {
            QStringList out;
            for (const QString& id : ids) {
                const auto it = byId.constFind(id);
                // An id whose channel was not found is kept as it is, not dropped.
                out.append(it == byId.cend() ? id : co_await canonicalLivePinId(*it));
                // The partial list returned here is not used: the caller tests the same token
                // straight after.
                if (!alive) co_return out;
            }
            co_return firstOccurrences(out);
        };
        if (collapseFavorites) favorites = co_await collapse(favoritesBefore);
        if (!alive) co_return;
        if (collapseRecents) recents = co_await collapse(recentsBefore);
        if (!alive) co_return;
    } catch (const std::exception& e) {
        logW(u"live", u"legacy pins collapse failed, pins kept: " + errorText(e));
        co_return;
    }
    // A list changed meanwhile (a toggle, a visit) is newer than what was collapsed.
    bool changed = false;
    // Comparing with the copy taken at the start detects such a change; the collapsed result is
    // then discarded for that list.
    if (collapseFavorites && favorites != favoritesBefore && m_favoriteChannelIds == favoritesBefore) {
        m_favoriteChannelIds = favorites;
        ++m_favoritesGeneration;
        changed = true;
        co_await saveIds(PinList::favoriteChannels, favorites);
        if (!alive) co_return;
    }
    if (collapseRecents && recents != recentsBefore && m_recentChannelIds == recentsBefore) {
        m_recentChannelIds = recents;
        changed = true;
        co_await saveIds(PinList::recentChannels, recents);
        if (!alive) co_return;
    }
    if (changed) {
        logI(u"live", QStringLiteral("legacy pins collapsed favorites=%1->%2 recents=%3->%4")
                          .arg(favoritesBefore.size())
                          .arg(m_favoriteChannelIds.size())
                          .arg(recentsBefore.size())
                          .arg(m_recentChannelIds.size()));
        co_await reloadPinnedLiveChannels();
    }
}

// Removes pins whose channel the live database no longer returns; the in-memory channels are not
// consulted. Unreadable lists are neither asked about nor trimmed.
QCoro::Task<> LivePins::dropPinsWithoutChannels() {
    const bool favoritesReadable = !unreadable(PinList::favoriteChannels);
    const bool recentsReadable = !unreadable(PinList::recentChannels);
    QStringList asked;
    if (favoritesReadable) asked += m_favoriteChannelIds;
    if (recentsReadable) asked += m_recentChannelIds;
    asked = firstOccurrences(asked);
    if (asked.isEmpty()) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    QSet<QString> present;
    try {
        for (const MediaItem& c : co_await m_ctx.liveDb.channelsByIds(asked))
            present.insert(c.id());
    } catch (const std::exception& e) {
        if (alive) logW(u"live", u"pins kept: the live database could not be read: " + errorText(e));
        // A failed read must not pass for an empty answer, which would remove every pin asked
        // about.
        co_return;
    }
    if (!alive) co_return;
    // Ids added while the database answered were not asked about and stay.
    const QSet<QString> askedSet(asked.cbegin(), asked.cend());
    // With 1 and 2 asked about and only 1 present, a current list [3, 1, 2] becomes [3, 1]: 3
    // arrived later and stays, 2 goes.
    const auto kept = [&](const QStringList& ids) {
        QStringList out;
        for (const QString& id : ids)
            if (present.contains(id) || !askedSet.contains(id)) out.append(id);
        return out;
    };
    const QStringList favorites = favoritesReadable ? kept(m_favoriteChannelIds) : m_favoriteChannelIds;
    const QStringList recents = recentsReadable ? kept(m_recentChannelIds) : m_recentChannelIds;
    // The filter only removes ids and never reorders them, so comparing sizes is enough to see a
    // change.
    const bool favoritesChanged = favorites.size() != m_favoriteChannelIds.size();
    const bool recentsChanged = recents.size() != m_recentChannelIds.size();
    if (favoritesChanged) {
        m_favoriteChannelIds = favorites;
        ++m_favoritesGeneration;
    }
    // Assigned before the first save suspends: done after it, this could overwrite a visit
    // recorded in the meantime.
    if (recentsChanged) m_recentChannelIds = recents;
    if (favoritesChanged) co_await saveIds(PinList::favoriteChannels, favorites);
    if (alive && recentsChanged) co_await saveIds(PinList::recentChannels, recents);
}

// Starts the work in the library's scope and returns at once; a failure is only logged.
void LivePins::reindexLiveFamiliesAfterReveal() {
    if (m_ctx.scope.isDisposed()) return;
    m_ctx.scope.start(reindexAfterReveal(), [](std::exception_ptr e) {
        logW(u"live", u"family key reindex failed: " + errorText(e));
    });
}

QCoro::Task<> LivePins::reindexAfterReveal() {
    const LivenessToken alive = m_lib.livenessToken();
    co_await m_lib.waitUntilHomeRevealSettled();
    // The wait can be long enough for the library to be disposed or the database to go, so all of
    // it is tested again.
    if (!alive || m_lib.isDisposed() || !m_lib.live().hasLiveDb()) co_return;
    co_await pumpUi();
    if (!alive) co_return;
    co_await maybeReindexLiveFamilyKeys();
}

QCoro::Task<> LivePins::maybeReindexLiveFamilyKeys() {
    LiveTheme& live = m_lib.live();
    if (!live.hasLiveDb()) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    try {
        // Asking first spares the rewrite when the stored keys are still current.
        if (!co_await m_ctx.liveDb.needsFamilyKeyReindex()) co_return;
        if (!alive) co_return;
        co_await m_ctx.liveDb.reindexFamilyKeys(live.epgDisplayNames(), live.preferredLiveQualities());
    } catch (const std::exception& e) {
        // Never reported: the old keys keep working until the next start tries again.
        if (alive) logI(u"live", u"family key reindex skipped: " + errorText(e));
        co_return;
    }
    if (!alive) co_return;
    // Reached only after a successful reindex. Maps built on the old keys are forgotten, and the
    // revision moves so that state stamped with the earlier one, such as a page cursor, can be
    // told apart.
    live.families().forgetFamilyMaps();
    live.bumpLiveDbRevision();
    logI(u"live", QStringLiteral("family keys reindexed"));
}

} // namespace zelv

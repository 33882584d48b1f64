// After a profile sync wrote new versions of some sections: they are read again under the quiet
// gate, the data of sources that went away is pruned, and the screens are told once, only when
// what they show changed. Then the sources whose shelves look empty are synced one at a time.
// A section that can't be read keeps its current value; while the source list can't be read,
// nothing is pruned and nothing is synced.

#include "foundation/images/zelv_image_cache.h"
#include "library/startup/startup_theme.h"

#include "base/log_hook.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/when_all.h"
#include "foundation/host/tv_platform.h"
#include "foundation/network/network_errors.h"
#include "ingest/rules/source_shelf_checks.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_reminders.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/home/home_shelves.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/live/live_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/sync_reasons.h"
#include "services/torrents/torrent_stream_service.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zelv {

// Re-reads synced library sections from the store into memory, then cleans up whatever depended on
// the old source list. reloadAfterSync drives the pass: it records the state before, awaits
// reloadSyncableSections, compares and prunes, then decides whether to notify.
// rebuildCatalogFromSources is a separate pass that picks enabled sources with empty-looking
// shelves and syncs them in turn. These coroutines share m_lib and can outlive it, so they take a
// liveness token at the start and test it after a suspension before touching members again. The
// section names below must match the strings tested in reloadSyncableSections exactly.
const QStringList StartupTheme::kSyncableSections = {
    QStringLiteral("sources"),
    QStringLiteral("history"),
    QStringLiteral("watchlist"),
    QStringLiteral("favoriteChannels"),
    QStringLiteral("favoriteCategories"),
    QStringLiteral("recentChannels"),
    QStringLiteral("categories"),
    QStringLiteral("preferredLiveQualities"),
    QStringLiteral("preferredVodVariants"),
    QStringLiteral("collections"),
    QStringLiteral("playlists"),
    QStringLiteral("skipSettings"),
    QStringLiteral("trackLanguages"),
    QStringLiteral("downloadSettings"),
    QStringLiteral("metadataSettings"),
    QStringLiteral("displaySettings"),
    QStringLiteral("proxySettings"),
    QStringLiteral("liveScrubMode"),
    QStringLiteral("liveQualityMode"),
    QStringLiteral("mediaServerQuality"),
    QStringLiteral("cyclePlaybackSpeeds"),
    QStringLiteral("epgReminders"),
    QStringLiteral("trackerStatuses"),
};

namespace {

using SteadyClock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the wall clock during a reload can't distort the logged
// durations. Fractions are cut off: 1.9 ms gives 1.
int64_t msSince(SteadyClock::time_point started) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started).count();
}

QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// Assigns the read's value while the owner is there; a failed read leaves the field as it is.
template <typename T, typename Assign>
QCoro::Task<> reloadInto(QString section, LivenessToken alive, QCoro::Task<T> read, Assign assign) {
    // The outcome is carried out of the try block, so an exception thrown by assign is not
    // mistaken for a failed read. Such an exception leaves through the task instead.
    std::optional<T> value;
    std::optional<QString> failure;
    try {
        value.emplace(co_await std::move(read));
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // The assign closures hold raw pointers into the owner, so they may run only after this test.
    // If the owner is gone, the value is dropped and nothing is logged.
    if (!alive) co_return;
    if (value)
        assign(std::move(*value));
    else
        logW(u"sync",
             u"reload " + section + u" failed, keeping the current value: " + failure.value_or(QString()));
}

// Sources do not go through reloadInto because loadSourcesFromStore hands back no value to assign.
// A failed read is seen afterwards through the sourcesUnreadable flag, and lib is touched again
// only if the owner is still there.
QCoro::Task<> noteSourcesUnread(LibraryProvider* lib, LivenessToken alive) {
    co_await lib->sources().loadSourcesFromStore();
    if (alive && lib->sources().sourcesUnreadable())
        logW(u"sync", QStringLiteral("reload sources failed, keeping the current value"));
}

// Condenses the list's ids and two switches into a value for comparing before and after. A source
// "a" that is enabled with VOD off adds "a|10" and a newline. Order counts, so moving a source
// changes the result, while a new name alone does not.
QByteArray sourcesFingerprint(const QList<IptvSource>& sources) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const IptvSource& s : sources) {
        hash.addData(s.id().toUtf8());
        hash.addData(QByteArrayView(s.enabled() ? "|1" : "|0"));
        hash.addData(QByteArrayView(s.vodEnabled() ? "1\n" : "0\n"));
    }
    return hash.result();
}

// Order and duplicates are lost here, so two lists with the same ids in a different order compare
// as equal sets, unlike their fingerprints.
QSet<QString> idsOf(const QList<IptvSource>& sources) {
    QSet<QString> ids;
    for (const IptvSource& s : sources)
        ids.insert(s.id());
    return ids;
}

// Gives the sort rank for rebuildCatalogFromSources, lower first. The switch has no default label,
// so a compiler can warn when a new source type is not placed; the return after it covers values
// outside the enumerators.
int rebuildGroup(IptvSourceType type) {
    switch (type) {
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex:
    case IptvSourceType::custom:
        return 0;
    case IptvSourceType::m3u:
    case IptvSourceType::xtream:
    case IptvSourceType::stalker:
        return 1;
    case IptvSourceType::xmltv:
        return 2;
    }
    return 2;
}

} // namespace

// Builds one task per wanted read and awaits them together. QCoro tasks start when they are
// created, so reads may already be under way while later ones are being added, and they can finish
// in any order. No assignment may therefore rely on another section having been loaded first.
// Names that match no test below are ignored.
QCoro::Task<> StartupTheme::reloadSyncableSections(QStringList sections) {
    LivenessToken alive = m_lib.livenessToken();
    // This shared pointer keeps the store alive until the reads are finished, even if the owner
    // goes away meanwhile. The state pointer on the next line has no such hold and depends on the
    // liveness test in reloadInto.
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    LibrarySectionState* st = &m_sectionState;
    // An empty list means every section, not none. Callers with nothing to reload must not call
    // this with an empty list.
    const bool all = sections.isEmpty();
    auto wants = [&](const char* name) { return all || sections.contains(QLatin1String(name)); };
    std::vector<QCoro::Task<>> reads;
    auto add = [&](const char* name, auto read, auto assign) {
        reads.push_back(reloadInto(QString::fromLatin1(name), alive, std::move(read), std::move(assign)));
    };
    if (wants("sources")) reads.push_back(noteSourcesUnread(&m_lib, alive));
    if (wants("history")) {
        // One section, two independent reads. If one of them fails, the other is still applied, so
        // new history can stand beside the old tombstones or the reverse.
        add("history", store->loadHistory(),
            [this](QList<MediaItem> v) { m_lib.history().setHistory(std::move(v)); });
        add("history", store->loadHistoryDeleted(),
            [st](QMap<QString, DateTime> v) { st->historyTombstones = std::move(v); });
    }
    if (wants("watchlist"))
        add("watchlist", store->loadWatchlist(),
            [this](QList<MediaItem> v) { m_lib.setWatchlist(std::move(v)); });
    // The three pinned lists pass their load through readStored, tagged with the list they belong
    // to, instead of giving it straight to reloadInto.
    LivePins* pins = &m_lib.live().pins();
    using PinList = LivePins::PinList;
    if (wants("favoriteChannels"))
        add("favoriteChannels", pins->readStored(PinList::favoriteChannels, store->loadFavoriteChannelIds()),
            [pins](QStringList v) { pins->setFavoriteChannelIds(std::move(v)); });
    if (wants("favoriteCategories"))
        add("favoriteCategories",
            pins->readStored(PinList::favoriteCategories, store->loadFavoriteCategoryIds()),
            [pins](QStringList v) { pins->setFavoriteCategoryIds(std::move(v)); });
    if (wants("recentChannels"))
        add("recentChannels", pins->readStored(PinList::recentChannels, store->loadRecentChannelIds()),
            [pins](QStringList v) { pins->setRecentChannelIds(std::move(v)); });
    if (wants("categories"))
        add("categories", store->loadCategories(),
            [this](QList<IptvCategory> v) { m_lib.live().categories().setList(std::move(v)); });
    if (wants("preferredLiveQualities"))
        add("preferredLiveQualities", store->loadPreferredLiveQualities(),
            [st](QMap<QString, QString> v) { st->preferredLiveQualities = std::move(v); });
    if (wants("preferredVodVariants"))
        add("preferredVodVariants", store->loadPreferredVodVariants(),
            [st](QMap<QString, QString> v) { st->preferredVodVariants = std::move(v); });
    if (wants("collections"))
        add("collections", store->loadCollections(),
            [st](QList<LibraryCollection> v) { st->collections = std::move(v); });
    if (wants("playlists"))
        add("playlists", store->loadPlaylists(),
            [st](QList<LibraryPlaylist> v) { st->playlists = std::move(v); });
    // Some sections are handed to a method of m_lib or one of its parts, others are written
    // straight into the section state. A new section needs the first form if anything beyond the
    // stored field has to follow the change.
    if (wants("skipSettings"))
        add("skipSettings", store->loadSkipSettings(),
            [this](SkipSegmentSettings v) { m_lib.applyStoredSkipSettings(std::move(v)); });
    if (wants("trackLanguages"))
        add("trackLanguages", store->loadTrackLanguageSettings(),
            [this](TrackLanguageSettings v) { m_lib.applyStoredTrackLanguageSettings(std::move(v)); });
    if (wants("downloadSettings"))
        add("downloadSettings", store->loadDownloadSettings(),
            [st](DownloadSettings v) { st->downloadSettings = std::move(v); });
    if (wants("metadataSettings"))
        add("metadataSettings", store->loadMetadataSettings(),
            [this](MetadataSettings v) { m_lib.applyStoredMetadataSettings(std::move(v)); });
    if (wants("displaySettings"))
        add("displaySettings", store->loadDisplaySettings(),
            [this](DisplaySettings v) { m_lib.applyStoredDisplaySettings(std::move(v)); });
    if (wants("proxySettings"))
        add("proxySettings", store->loadProxySettings(),
            [this](ProxySettings v) { m_lib.setProxySettings(std::move(v)); });
    if (wants("liveScrubMode")) {
        // The fallback passed to the store depends on the device: program on a TV shell, timeline
        // elsewhere.
        const LiveScrubMode fallback =
            TvPlatform::isTvShell() ? LiveScrubMode::program : LiveScrubMode::timeline;
        add("liveScrubMode", store->loadLiveScrubMode(fallback),
            [st](LiveScrubMode v) { st->liveScrubMode = v; });
    }
    if (wants("liveQualityMode"))
        add("liveQualityMode", store->loadLiveQualityMode(),
            [st](LiveQualityMode v) { st->liveQualityMode = v; });
    if (wants("mediaServerQuality"))
        add("mediaServerQuality", store->loadMediaServerStreamQuality(),
            [this](MediaServerStreamQuality v) { m_lib.applyStoredMediaServerStreamQuality(v); });
    if (wants("cyclePlaybackSpeeds"))
        add("cyclePlaybackSpeeds", store->loadCyclePlaybackSpeeds(),
            [this](QList<double> v) { m_lib.applyStoredCyclePlaybackSpeeds(std::move(v)); });
    if (wants("epgReminders"))
        add("epgReminders", store->loadEpgReminders(),
            [st](QList<EpgReminder> v) { st->epgReminders = std::move(v); });
    if (wants("trackerStatuses"))
        add("trackerStatuses", store->loadTrackerStatuses(),
            [st](QList<TrackerStatusEntry> v) { st->trackers.statuses = std::move(v); });
    // No member is used after this await, so no liveness test follows; the caller has to make its
    // own before going on.
    co_await whenAll(std::move(reads));
}

// The steps depend on their order: record the old state, reload, apply reminders and proxy, prune,
// compare, then leave the gate. The early returns inside the try block happen only when the owner
// is gone, so there is no gate left to leave. Failures are held until the gate has been left.
QCoro::Task<> StartupTheme::reloadAfterSync(QStringList sections) {
    // Tested before enterQuiet, so this return leaves no gate held.
    if (m_lib.isDisposed()) co_return;
    LivenessToken alive = m_lib.livenessToken();
    const SteadyClock::time_point started = SteadyClock::now();
    // The gate is held without the usual notification on leaving: the reload tells the
    // screens itself, and only when what they show changed.
    m_lib.enterQuiet();
    const bool all = sections.isEmpty();
    const bool sourcesTouched = all || sections.contains(QStringLiteral("sources"));
    const bool proxyTouched = all || sections.contains(QStringLiteral("proxySettings"));
    const bool remindersTouched = all || sections.contains(QStringLiteral("epgReminders"));
    // With an empty list this is already true through sourcesTouched. A change to
    // favoriteCategories alone does not count, so it starts no reload of the pinned channels.
    const bool pinsTouched = sourcesTouched || sections.contains(QStringLiteral("favoriteChannels")) ||
                             sections.contains(QStringLiteral("recentChannels"));
    auto contentStamp = [this] { return m_lib.home().shelves().homeShelfContentStamp(); };
    std::exception_ptr failure;
    try {
        // These three values must be taken before the reload overwrites the lists; taken later,
        // the comparisons would see no difference.
        const int64_t stampBefore = contentStamp();
        const QSet<QString> idsBefore = idsOf(m_lib.sources().sources());
        const QByteArray fingerprintBefore = sourcesFingerprint(m_lib.sources().sources());
        if (sourcesTouched) {
            // Dropped whenever the sources section was asked for, even if the list then turns out
            // unchanged or unreadable.
            m_lib.live().forgetLiveMemos();
            m_lib.epg().forgetLiveMemos();
            m_lib.sources().clearMediaServerSessions();
            m_lib.imageCache().clearOriginHeaders();
        }

        // The reload replaces the reminder list, so the old one is kept here for
        // applySyncedReminders. The empty list in the other case is not used, since that call has
        // the same condition.
        const QList<EpgReminder> remindersBefore =
            remindersTouched ? m_lib.epg().reminders().epgReminders() : QList<EpgReminder>{};
        const SteadyClock::time_point loadStarted = SteadyClock::now();
        co_await reloadSyncableSections(sections);
        if (!alive) co_return;
        if (remindersTouched) {
            co_await m_lib.epg().reminders().applySyncedReminders(remindersBefore);
            if (!alive) co_return;
        }
        // Runs when the proxy section was asked for, without comparing old and new settings. It
        // must follow the reload, because the torrent service is given the settings m_lib holds at
        // that moment.
        if (proxyTouched) {
            co_await m_lib.rebuildNetworkClients();
            if (!alive) co_return;
            m_lib.torrentStreamService().applyProxySettings(m_lib.proxySettings());
        }
        co_await yieldAfterIsolateChunk();
        if (!alive) co_return;
        // Besides the store reads, this time includes applying reminders, rebuilding the network
        // clients and the yield above.
        const int64_t loadMs = msSince(loadStarted);

        // The revision moves only if an id, a switch or the order changed. A sync that merely
        // renamed a source leaves it alone.
        if (sourcesFingerprint(m_lib.sources().sources()) != fingerprintBefore)
            m_lib.sources().bumpSourcesRevision();

        const SteadyClock::time_point pruneStarted = SteadyClock::now();
        // Comes after the reload so that newly synced tombstones are taken into account. It runs
        // whichever sections were asked for.
        m_lib.history().purgeTombstonedOwnedLibraryRows();
        const QSet<QString> idsAfter = idsOf(m_lib.sources().sources());
        // An unreadable list kept the old one: nothing below sees a source as gone.
        if (sourcesTouched && !m_lib.sources().sourcesUnreadable()) {
            // Items without a source id belong to no source and are kept. With sources a and b
            // reduced to a, a catalog of two items from a, two from b and one without an id keeps
            // three. If the list was read and is empty, only items without an id remain.
            QList<MediaItem> kept;
            kept.reserve(m_lib.catalog().size());
            for (const MediaItem& item : std::as_const(m_lib.catalog()))
                if (!item.sourceId() || idsAfter.contains(*item.sourceId())) kept.append(item);
            // The kept list is a subset in the same order, so equal sizes mean nothing was
            // dropped, and both the replacement and the save are skipped.
            if (kept.size() != m_lib.catalog().size()) {
                m_lib.setCatalog(kept);
                // Started on the task scope and not awaited: the reload goes on without waiting
                // for the write.
                m_lib.taskScope().start(m_lib.persistence()->saveCatalog(kept));
            }
        }
        // Equal size plus containment means equal sets. Going from {a, b} to {a, c} keeps the size
        // but fails the second test; going to {a} fails the first.
        const bool idsChanged = idsBefore.size() != idsAfter.size() || !idsBefore.contains(idsAfter);
        if (idsChanged) {
            co_await m_lib.yieldToBrowse(QStringLiteral("reloadAfterSync-vod-prune"));
            if (!alive) co_return;
            co_await m_lib.vod().pruneVodCacheToKnownSources();
            if (!alive) co_return;
        }
        // The source ids held for the live and VOD databases are refreshed before
        // pruneUnknownSourceCaches is called, the same order as in rebuildCatalogFromSources.
        if (sourcesTouched) {
            co_await m_lib.live().refreshLiveDbSourceIds();
            if (!alive) co_return;
            co_await m_lib.vod().refreshVodDbSourceIds();
            if (!alive) co_return;
            co_await m_lib.vod().refreshVodDbGroupCache();
            if (!alive) co_return;
        }
        if (sourcesTouched || idsChanged) {
            co_await m_lib.yieldToBrowse(QStringLiteral("reloadAfterSync-orphan-prune"));
            if (!alive) co_return;
            co_await m_lib.sources().healOrphanedSourceIds();
            if (!alive) co_return;
            co_await m_lib.sources().pruneUnknownSourceCaches();
            if (!alive) co_return;
        } else {
            // Healing runs in both branches; the browse wait and the cache prune are left out when
            // neither the source section nor the set of ids was touched.
            co_await m_lib.sources().healOrphanedSourceIds();
            if (!alive) co_return;
        }
        const int64_t pruneMs = msSince(pruneStarted);

        // Compared after pruning, so rows removed above count as a change as well as values that
        // were read. The shelf caches are invalidated before the notification below, so that
        // listeners don't rebuild from old ones.
        const bool contentChanged = contentStamp() != stampBefore;
        if (contentChanged) m_lib.home().shelves().invalidateHomeShelfCaches();
        if ((sourcesTouched || idsChanged) && !m_lib.sources().sourcesUnreadable()) {
            m_sourcesLoaded = true;
            m_lib.home().snapshot().pruneHomeShelfSnapshotToVisibleSources();
        }
        logI(u"sync", u"reloadAfterSync in " + QString::number(msSince(started)) + u"ms loadMs=" +
                          QString::number(loadMs) + u" pruneMs=" + QString::number(pruneMs) +
                          u" contentChanged=" + boolText(contentChanged) + u" sections=" +
                          (all ? QStringLiteral("all") : sections.join(u',')));
        if (contentChanged)
            m_lib.notifyListenersAfterIdle();
        else
            logI(u"sync", QStringLiteral("reloadAfterSync skip notify (content unchanged)"));
    } catch (...) {
        // Held instead of thrown on, so the steps after the try block also run on failure.
        // Otherwise the quiet gate would stay entered.
        failure = std::current_exception();
    }
    // If the owner went away, a held failure is dropped too, since the remaining steps need m_lib.
    if (!alive) co_return;
    m_lib.leaveQuietSilently();
    // Not awaited, and started only once the gate has been left. It also runs after a failure,
    // because some pinned lists may already have been replaced.
    if (pinsTouched) m_lib.taskScope().start(m_lib.live().reloadPinnedLiveChannels());
    m_lib.logSourcesFeatureSummary(QStringLiteral("profile-sync"));
    // The caller learns of the failure last. Sections assigned before it keep their new values;
    // nothing is rolled back.
    if (failure) std::rethrow_exception(failure);
}

// Prepares the databases, selects sources, then syncs them in sequence. Selection works on copies,
// so the live source list may change during the waits without disturbing the loop.
QCoro::Task<> StartupTheme::rebuildCatalogFromSources() {
    LivenessToken alive = m_lib.livenessToken();
    co_await m_lib.waitUntilHomeRevealSettled();
    // The order of the test matters: m_lib may be asked whether it is disposed only once the token
    // says it still exists.
    if (!alive || m_lib.isDisposed()) co_return;
    co_await m_lib.vod().maybeMigrateVodJsonToDb();
    if (!alive) co_return;
    co_await m_lib.live().refreshLiveDbSourceIds();
    if (!alive) co_return;
    co_await m_lib.vod().refreshVodDbSourceIds();
    if (!alive) co_return;
    co_await m_lib.sources().pruneUnknownSourceCaches();
    if (!alive) co_return;

    // This return also skips the healing at the end, which the other two outcomes do reach.
    if (m_lib.sources().sourcesUnreadable()) {
        logI(u"source", QStringLiteral("rebuildCatalog skip reason=profile-sync (sources unreadable)"));
        co_return;
    }
    // Counts catalog rows per source. A source with no rows has no entry, and the lookup below
    // then yields 0.
    QHash<QString, int64_t> perSource;
    for (const MediaItem& item : std::as_const(m_lib.catalog()))
        if (item.sourceId()) ++perSource[*item.sourceId()];
    const DateTime now = m_lib.clock().now();
    // Used only for the log line. The demo source is counted when enabled, although it can't be
    // selected.
    int enabled = 0;
    QList<IptvSource> selected;
    for (const IptvSource& s : std::as_const(m_lib.sources().sources())) {
        if (!s.enabled()) continue;
        ++enabled;
        if (s.id() == u"demo-open-movies") continue;
        const bool hasCatalogRows = m_lib.vod().hasVodCacheFor(s.id());
        const bool empty =
            sourceShelfLooksEmpty(perSource.value(s.id()), m_lib.live().liveDbSourceIds().contains(s.id()),
                                  hasCatalogRows, s.lastSyncedAt(), s.type());
        // Two filters: the shelf must look empty, and an empty source must not be held back as too
        // recently synced for another try. The second call is reached only when empty is true. All
        // sources are measured against the single time taken above.
        if (!empty || skipRecentEmptyHeavySyncRetry(s.lastSyncedAt(), empty, now, s.type())) continue;
        selected.append(s);
    }
    if (selected.isEmpty()) {
        logI(u"source",
             u"rebuildCatalog skip reason=profile-sync (shelves warm) sources=" + QString::number(enabled));
    } else {
        // Sorts by group, then by name without regard to case; equal names keep their list order.
        // An m3u "Beta", a jellyfin "Zed" and an m3u "alpha" come out as Zed, alpha, Beta.
        std::stable_sort(selected.begin(), selected.end(), [](const IptvSource& a, const IptvSource& b) {
            const int ga = rebuildGroup(a.type()), gb = rebuildGroup(b.type());
            if (ga != gb) return ga < gb;
            return a.name().toLower() < b.name().toLower();
        });
        QStringList kinds;
        for (const IptvSource& s : std::as_const(selected))
            kinds.append(toName(s.type()));
        logI(u"source", u"rebuildCatalog start reason=profile-sync n=" + QString::number(selected.size()) +
                            u" kinds=" + kinds.join(u','));
        for (qsizetype i = 0; i < selected.size(); ++i) {
            // The reference stays valid across the awaits because selected is local and is not
            // modified during the loop.
            const IptvSource& s = selected.at(i);
            // The source may have been removed during an earlier sync or pause. Skipping it here
            // also skips the pause that would follow.
            if (!m_lib.sources().sourceById(s.id())) continue;
            // Asked again instead of reusing the answer from selection, since time has passed and
            // other syncs have run. An m3u source without a VOD cache gets refreshVod true; an
            // xtream or stalker source gets false either way.
            const bool hasVod = m_lib.vod().hasVodCacheFor(s.id());
            const bool refreshVod =
                !hasVod && s.type() != IptvSourceType::xtream && s.type() != IptvSourceType::stalker;
            try {
                co_await m_lib.sync().requestSourceSync(s.id(), false, refreshVod, kSyncReasonRebuildCatalog);
            } catch (...) {
                // One source's failure does not hold up the next.
            }
            // Stands after the catch so that it covers both a finished and a failed sync.
            if (!alive) co_return;
            // The pause lies between sources, not after the last: three selected sources that are
            // all still present give two pauses, 3 seconds in total.
            if (i + 1 < selected.size()) {
                co_await m_lib.timers().sleep(std::chrono::milliseconds(1500));
                if (!alive) co_return;
            }
        }
        // The number is how many were selected, including sources that were skipped as removed or
        // whose sync failed.
        logI(u"source", u"rebuildCatalog done reason=profile-sync n=" + QString::number(selected.size()));
    }
    // Reached both after the syncs and when no source needed one.
    co_await m_lib.sources().healOrphanedSourceIds();
}

} // namespace zelv

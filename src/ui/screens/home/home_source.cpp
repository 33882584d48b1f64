/*
 * Answers the home screen's questions from the live library and passes its reports and warm-up
 * requests back. The library is held by a weak pointer, so each call that needs it checks it first
 * and falls back to zero, false, an empty value or no action once it is gone. The main path is a
 * cheap stamp to notice a change, then one gathering of inputs whose cost grows with the reveal
 * phase. Warming the guides takes two steps: pick the pinned channels that still lack one, then
 * fetch for that list. Nothing is cached here, so every call reads the library's state at that
 * moment.
 */
#include "ui/screens/home/home_source.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_provider.h"
#include "library/core/sync_status_line.h"
#include "library/downloads/library_downloads.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/home/discovery_shelves.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/live/live_families.h"
#include "library/live/live_pins.h"
#include "library/live/live_shelves.h"
#include "library/live/live_store.h"
#include "library/live/live_theme.h"
#include "library/search/library_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/trackers/trackers_theme.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "models/recommendations/home_continue_watching.h"
#include "ui/widgets/ui_localization.h"

#include <QSet>

namespace zelv {

LibraryHomeSource::LibraryHomeSource(LibraryProvider* library) : m_library(library) {}

int64_t LibraryHomeSource::stamp() {
    if (!m_library) return 0;
    const int64_t content = m_library->home().shelves().homeShelfContentStamp();
    // The shelves' titles are in the interface language.
    return static_cast<int64_t>(qHashMulti(0, content, m_library->sources().sourceLabelsRevision(),
                                           m_library->startup().loading(), uiLocalization().languageCode()));
}

bool LibraryHomeSource::loading() {
    return m_library && m_library->startup().loading();
}

bool LibraryHomeSource::firstSyncRunning() {
    return m_library && m_library->isFirstCatalogSyncRunning();
}

QString LibraryHomeSource::syncStatusLine() {
    return m_library ? zelv::syncStatusLine(*m_library).value_or(QString()) : QString();
}

HomeInputs LibraryHomeSource::inputs(int phase, bool tvShell) {
    HomeInputs in;
    in.phase = phase;
    in.tvShell = tvShell;
    LibraryProvider* lib = m_library;
    if (!lib) return in;
    in.loading = lib->startup().loading();
    in.cover = lib->displaySettings().moviesCoverOrientation();
    in.snapshot = lib->home().snapshot().homeShelfSnapshot();
    // A snapshot without content is dropped here, so the type order and the continue row below
    // need only one test for "no snapshot".
    if (in.snapshot && !in.snapshot->hasContent()) in.snapshot.reset();
    HistoryTheme& history = lib->history();
    std::optional<QList<HomeContentType>> stored;
    if (in.snapshot && !in.snapshot->typeOrder().isEmpty()) stored = in.snapshot->typeOrder();
    in.typeOrder = HomeTypeOrder::rank(history.history(), stored);
    in.watching = lib->startup().sectionState().trackers.simklWatching;
    in.simklSyncing = lib->trackers().isSyncing(TrackerAccount::simkl);
    const TitleKeys& keys = HistoryTheme::titleKeys();
    const QSet<QString> support =
        HomeContinueWatching::keySet(history.continueWatchingHistorySupport(), keys);
    in.continueWatchingCount = history.continueWatching().size();
    in.continueRows = HomeContinueWatching::resolve(
        support, history.continueWatching(), in.loading,
        in.snapshot ? in.snapshot->continueWatching() : QList<MediaItem>{}, in.watching, keys);
    // This function and the two others stored in the result outlive this call, so they capture the
    // library pointer by value and not the local references. They do not check it, so they must
    // not be called after the library is destroyed.
    in.collapse = [lib](const QList<MediaItem>& items, int limit) {
        return lib->home().shelves().collapseHomeShelfItems(items, limit);
    };
    in.dedupeKey = [lib](const MediaItem& item) { return lib->search().collapse().searchDedupeKey(item); };
    const QList<MediaItem>& watchlist = lib->watchlist();
    const SourcesTheme& sources = lib->sources();
    // Pools recommendations, then the watchlist, then the catalogue preview, and collapses the lot
    // to the shelf limit. The pool is not deduplicated here: a title that is both recommended and
    // on the watchlist goes into it twice before the collapse.
    const auto shelfOf = [&](bool series) {
        QList<MediaItem> pool;
        const auto listed = [&](const MediaItem& item) {
            return sources.isListedVodSourceVisible(item.sourceId());
        };
        const auto accept = [series](const MediaItem& item) {
            // Tested before the kind, so an episode is kept off both shelves whatever its kind is.
            if (item.isEpisode()) return false;
            if (series) return item.kind() == MediaKind::series;
            return item.kind() == MediaKind::vod || item.kind() == MediaKind::local ||
                   item.kind() == MediaKind::network;
        };
        for (const MediaItem& item : lib->home().recommendations().recommendations())
            if (accept(item) && listed(item)) pool << item;
        for (const MediaItem& item : watchlist)
            if (accept(item) && listed(item)) pool << item;
        pool << lib->vod().groups().vodPreview(36, series);
        return lib->home().shelves().collapseHomeShelfItems(pool, HomeInputs::kShelfLimit);
    };
    const HomeContentType firstVod = HomeTypeOrder::firstVodType(in.typeOrder);
    // The phases add up: each one keeps the lists of those before it. In phase 1 only the higher
    // ranked of the two catalogue shelves is built; with series first, in.series is filled and
    // in.movies stays empty until phase 2.
    if (phase >= 1) {
        in.downloadedSeries = lib->downloads().downloadedSeriesItems().mid(0, HomeInputs::kShelfLimit);
        in.downloaded = lib->downloads().offlineItemsOutsideSeries();
        if (phase >= 2 || firstVod == HomeContentType::movies) in.movies = shelfOf(false);
        if (phase >= 2 || firstVod == HomeContentType::series) in.series = shelfOf(true);
    }
    if (phase >= 3) {
        in.recommendations = lib->home().recommendations().recommendations();
        in.trending = lib->home().discovery().tmdbTrendingShelf();
        in.popular = lib->home().discovery().tmdbPopularShelf();
        in.watchlist = watchlist;
        in.tmdbKey = !lib->tmdbCredentials().apiKey().trimmed().isEmpty();
        in.discoveryLoaded = lib->tmdbDiscoveryAttempted();
    }
    // The titles to exclude come from the caller, so the previews are built when this function is
    // called and cost nothing while the inputs are gathered.
    if (phase >= 4)
        in.groups = [lib](const QSet<QString>& exclude) {
            QList<HomeGroupPreview> out;
            for (const CatalogGroupPreview& g : lib->vod().groups().catalogGroupPreviews(exclude))
                out << HomeGroupPreview{g.title, g.items};
            return out;
        };
    // The pin and channel flags are needed from phase 0 on, so they stand outside the phase
    // checks; the lists below depend only on the shell.
    LiveTheme& live = lib->live();
    in.pinnedChannels =
        !live.pins().favoriteChannelIds().isEmpty() || !live.pins().recentChannelIds().isEmpty();
    in.liveChannelsListed = !live.liveDbSourceIds().isEmpty() || !live.store().liveChannels().isEmpty();
    if (tvShell) {
        in.recentLive = live.shelves().recentLiveHomeRow();
        in.preferredLiveChannel = live.shelves().preferredWatchLiveChannel();
        in.liveSignals =
            live.hasLiveDb() || live.store().hasLiveIndex() || !live.store().liveChannels().isEmpty();
    }
    return in;
}

bool LibraryHomeSource::vodHydrated() {
    return m_library && m_library->vod().vodHydrated();
}

QString LibraryHomeSource::diagnostics() {
    if (!m_library) return {};
    const auto b = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    const VodStore& store = m_library->vod().store();
    // The text starts with a space so that it can be appended to a log line. A hydration that is
    // running but waiting for idle time is logged as hydrating=false idleWait=true, so the two are
    // never both true.
    return QStringLiteral(" hydrated=") + b(store.vodHydrated()) + QStringLiteral(" hydrating=") +
           b(store.vodHydrateRunning() && !store.vodHydrateIdleWaiting()) + QStringLiteral(" idleWait=") +
           b(store.vodHydrateIdleWaiting()) + QStringLiteral(" vodBusy=") +
           m_library->vod().prefetch().vodCatalogLoadingReason() + QStringLiteral(" sync=") +
           b(zelv::syncStatusLine(*m_library).has_value());
}

void LibraryHomeSource::noteHomeShelfPaint(const HomeShelfPaint& paint) {
    if (m_library) m_library->home().snapshot().noteHomeShelfPaint(paint);
}

void LibraryHomeSource::markHomeRevealSettled(const QString& reason) {
    if (m_library) m_library->markHomeRevealSettled(reason);
}

QCoro::Task<> LibraryHomeSource::scheduleIdleVodWarm(QString reason) {
    // Nothing is awaited, so the task ends once the request is handed over; its completion does
    // not mean that the warm-up has finished.
    if (m_library) m_library->vod().scheduleIdleVodWarm(reason);
    co_return;
}

bool LibraryHomeSource::needsLiveIndex() {
    if (!m_library) return false;
    LiveTheme& live = m_library->live();
    // True only when there is at least one source and neither the database nor an index can serve
    // live channels; with no sources there is nothing to index.
    return !live.hasLiveDb() && !live.store().hasLiveIndex() && !m_library->sources().sources().isEmpty();
}

void LibraryHomeSource::ensureLiveIndex() {
    if (m_library) m_library->live().ensureLiveIndex(std::chrono::seconds(1));
}

std::pair<int, int> LibraryHomeSource::pinCounts() {
    if (!m_library) return {0, 0};
    const LivePins& pins = m_library->live().pins();
    return {static_cast<int>(pins.favoriteChannelIds().size()),
            static_cast<int>(pins.recentChannelIds().size())};
}

// Keeps the order of the pinned list. With limit 2 and stream ids a, blank, a, b, c, where b's
// guide is loaded, the result is a and c: the blank and the second a are skipped, and b does not
// use up a place.
QList<MediaItem> LibraryHomeSource::warmCandidates(const QList<MediaItem>& pinned, int limit,
                                                   const std::function<bool(const MediaItem&)>& guideOn,
                                                   const std::function<bool(const MediaItem&)>& guideLoaded) {
    QList<MediaItem> out;
    QSet<QString> seen;
    for (const MediaItem& channel : pinned) {
        if (out.size() >= limit) break;
        const QString streamId = channel.streamId().value_or(QString());
        if (streamId.isEmpty() || seen.contains(streamId)) continue;
        // Marked as seen before the guide checks, so a repeated stream id is not checked again
        // even if its first channel was turned down.
        seen.insert(streamId);
        if (!guideOn(channel) || guideLoaded(channel)) continue;
        out << channel;
    }
    return out;
}

QList<MediaItem> LibraryHomeSource::onNowWarmCandidates(int limit) {
    if (!m_library) return {};
    LivePins& pins = m_library->live().pins();
    EpgGuides& guides = m_library->epg().guides();
    // Favourites come first, so they take the places under the limit before any recent channel; a
    // channel in both lists is dropped at its second appearance by its stream id.
    const QList<MediaItem> pinned = pins.favoriteChannels() + pins.recentChannels();
    return warmCandidates(
        pinned, limit, [&](const MediaItem& c) { return guides.isEpgEnabledForChannel(c); },
        [&](const MediaItem& c) { return guides.epgByChannel().contains(EpgGuides::guideKeyFor(c)); });
}

void LibraryHomeSource::fetchChannelGuides(QList<MediaItem> channels, int concurrency) {
    if (!m_library) return;
    // The fetch runs in the library's task scope, so it is not tied to the life of this source or
    // of the screen. A failure ends in a warning in the log and is not passed to the caller.
    m_library->taskScope().start(
        m_library->epg().guides().fetchChannelGuides(std::move(channels), concurrency),
        [](std::exception_ptr) {
            ZelvLog::w(QStringLiteral("vod"), QStringLiteral("home on-now guides failed"));
        });
}

QList<OnNowEntry> LibraryHomeSource::onNow(int limit) {
    QList<OnNowEntry> out;
    if (!m_library) return out;
    LiveFamilies& families = m_library->live().families();
    for (const EpgGuides::OnNow& entry : m_library->epg().guides().onNowChannels(limit)) {
        // The card plays the variant the library would play, under the channel's official title.
        MediaItem resolved = families.resolveLiveChannel(entry.channel);
        // The title is looked up from the resolved variant before that variant is replaced by its
        // renamed copy. The programme still comes from the guide entry, not from a new lookup for
        // the variant.
        resolved = resolved.copyWith({.title = families.officialLiveTitle(resolved)});
        out << OnNowEntry{std::move(resolved), entry.program};
    }
    return out;
}

} // namespace zelv

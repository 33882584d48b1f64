/*
 * Reduces item lists to one visible tile per title, condenses the inputs of the home rows into a
 * stamp, words the caption under a tile and hydrates film families from the database in idle time.
 * For the hydrate, enqueueHomeFamilyHydrate fills a queue, scheduleHomeFamilyHydratePump asks for
 * one idle callback, and pumpHomeFamilyHydrate works through the queue one family at a time.
 * m_queue holds the order and m_queued the ids in it, so the two must change together.
 * m_pumpScheduled and m_pumping keep a second pump from starting.
 */
#include "library/home/home_shelves.h"

#include "foundation/async/frame_scheduler.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "ingest/rules/vod_grouping.h"
#include "l10n/app_localizations.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/search/library_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/sources_theme.h"
#include "library/trackers/trackers_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "services/downloads/download_manager.h"

#include <QRegularExpression>

namespace zelv {

HomeShelves::HomeShelves(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

HomeShelves::~HomeShelves() = default;

QList<MediaItem> HomeShelves::collapseHomeShelfItems(const QList<MediaItem>& items, int limit) {
    // The size is tested only after an append, so a limit of 0 or less would let one item through
    // anyway; the lower bound of 1 makes that explicit.
    const int cap = std::max(1, limit);
    SourcesTheme& sources = m_lib.sources();
    SearchCollapse& collapse = m_lib.search().collapse();
    VodFamilies& families = m_lib.vod().families();
    QList<MediaItem> out;
    QSet<QString> seen;
    for (const MediaItem& item : items) {
        const bool liveLike = item.kind() == MediaKind::live || item.kind() == MediaKind::catchup;
        if (!(liveLike ? sources.isSourceContentVisible(item.sourceId())
                       : sources.isSourceVodContentVisible(item.sourceId())))
            continue;
        // Taken from the item as it came in, before a film is swapped for its preferred variant.
        // The first visible item with a key decides the position of the tile.
        const QString key = collapse.searchDedupeKey(item);
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append(VodFamilies::isVodMovieFamilyItem(item) ? families.resolveVodVariant(item) : item);
        if (out.size() >= cap) break;
    }
    return out;
}

bool HomeShelves::sameShelfIds(const QList<MediaItem>& a, const QList<MediaItem>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id() != b[i].id()) return false;
    return true;
}

int64_t HomeShelves::homeShelfContentStamp() {
    const QList<MediaItem>& history = m_lib.history().history();
    size_t head = 0;
    if (!history.isEmpty()) {
        const MediaItem& first = history.first();
        // The second entry is hashed with its progress as well, so the stamp also moves when only
        // that entry advances.
        const size_t second =
            history.size() > 1 ? qHashMulti(0, history[1].id(), history[1].progress()) : size_t(0);
        // The -1 keeps an entry without a watch time apart from one whose time is 0 milliseconds.
        head = qHashMulti(0, history.size(), first.id(), first.progress(),
                          first.lastWatchedAt() ? first.lastWatchedAt()->millis() : int64_t(-1), second);
    }
    const LivePins& pins = m_lib.live().pins();
    const std::shared_ptr<ParentalLockProvider>& lock = m_lib.sources().parentalLock;
    // Downloads tell only their completed items so far.
    const size_t downloads = qHash(m_lib.downloadManager().completedItems().size());
    // Only sizes, revisions and small stamps go in, so no list is walked here. A new input of the
    // home rows needs its own term, or the screen will not learn of its changes.
    const size_t stamp = qHashMulti(
        0, head, m_lib.watchlist().size(), m_lib.vod().groups().vodPreviewRevision(), m_lib.catalog().size(),
        m_lib.localMedia().size(), m_lib.sources().sources().size(), m_lib.sources().sourcesRevision(),
        pins.favoriteChannelIds().size(), pins.recentChannelIds().size(), downloads,
        int(m_lib.displaySettings().moviesCoverOrientation()), m_lib.tmdbDiscoveryStamp(),
        lock ? lock->lockFilterStamp() : QStringLiteral("none"),
        m_lib.home().snapshot().homeSnapshotGeneration(), pins.livePinsRevision(),
        m_lib.trackers().simklWatchingShelfStamp(), m_lib.trackers().isSyncing(TrackerAccount::simkl));
    // The result is a hash: it may be negative and has no order, so it is fit only for a test of
    // equality.
    return int64_t(stamp);
}

// The group caches are dropped before the signal goes out, so a directly connected slot that reads
// them does not find the old contents.
void HomeShelves::invalidateHomeShelfCaches() {
    m_lib.vod().groups().dropHomeCaches();
    Q_EMIT homeShelfCachesInvalidated();
}

// Decides by origin where that is enough. Other origins count only if the item is a tracker list
// entry or shares its id with a local or a completed downloaded item.
bool HomeShelves::isLibraryBackedShelfItem(const MediaItem& item) {
    switch (item.origin()) {
    case MediaOrigin::iptvM3u:
    case MediaOrigin::iptvXtream:
    case MediaOrigin::iptvStalker:
    case MediaOrigin::customCatalog:
    case MediaOrigin::jellyfin:
    case MediaOrigin::emby:
    case MediaOrigin::plex:
        return true;
    default:
        break;
    }
    if (m_lib.history().isTrackerListShell(item)) return true;
    for (const MediaItem& m : m_lib.localMedia())
        if (m.id() == item.id()) return true;
    for (const MediaItem& m : m_lib.downloadManager().completedItems())
        if (m.id() == item.id()) return true;
    return false;
}

int HomeShelves::vodSourceCountFor(const MediaItem& item) {
    return m_lib.vod().families().vodFamilySourceCount(item);
}

// The pattern may match anywhere in the subtitle: "3/10 eps" and "3 / 10 EPS" fit, "3/10" does
// not. Without such a text, a tagged series must be under way: 0.5 passes, while 0 and 1 fail.
bool HomeShelves::looksLikeSimklEpisodeProgress(const MediaItem& item) const {
    static const QRegularExpression kEpisodes(QStringLiteral("\\d+\\s*/\\s*\\d+\\s*eps"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (item.subtitle() && kEpisodes.match(item.subtitle()->trimmed()).hasMatch()) return true;
    return item.tags().contains(QStringLiteral("simkl-watching")) && item.kind() == MediaKind::series &&
           item.progress() > 0.02 && item.progress() < 0.99;
}

// Labels are compared whole, against the fixed English texts and then the translated ones, so a
// source named "My Plex" is not generic.
bool HomeShelves::isGenericOriginSourceLabel(const QString& label) const {
    static const QStringList kLabels = {
        QStringLiteral("Custom catalog"), QStringLiteral("URL"),      QStringLiteral("M3U"),
        QStringLiteral("Xtream"),         QStringLiteral("Stalker"),  QStringLiteral("Local file"),
        QStringLiteral("Torrent"),        QStringLiteral("Jellyfin"), QStringLiteral("Emby"),
        QStringLiteral("Plex"),           QStringLiteral("Download")};
    if (kLabels.contains(label)) return true;
    const AppLocalizations& l10n = m_lib.uiL10n();
    return label == l10n.originCustomCatalog() || label == l10n.url() || label == l10n.originLocalFile() ||
           label == l10n.originTorrent() || label == l10n.originDownload();
}

// The cases are tried in order: a tracker list entry keeps its own label, then a film found in
// several sources shows their number, so a count of 3 gives nSources(3) and a count of 1 falls
// through. "SIMKL" replaces only a generic label; a source with a name of its own keeps it.
QString HomeShelves::shelfSourceLabelFor(const MediaItem& item) {
    if (m_lib.history().isTrackerListShell(item)) return m_lib.sources().sourceLabelFor(item);
    if (VodFamilies::isVodMovieFamilyItem(item)) {
        const int count = vodSourceCountFor(item);
        if (count > 1) return m_lib.uiL10n().nSources(count);
    }
    const QString label = m_lib.sources().sourceLabelFor(item);
    const bool simklMarked = item.tags().contains(QStringLiteral("simkl-watching")) ||
                             item.id().startsWith(u"simkl:") ||
                             (item.simklId() && !item.simklId()->trimmed().isEmpty());
    if (looksLikeSimklEpisodeProgress(item) && isGenericOriginSourceLabel(label) && simklMarked)
        return QStringLiteral("SIMKL");
    return label;
}

void HomeShelves::enqueueHomeFamilyHydrate(const QList<MediaItem>& items) {
    if (!m_lib.vod().useVodDb() || m_lib.isDisposed()) return;
    VodFamilies& families = m_lib.vod().families();
    bool queued = false;
    for (const MediaItem& item : items) {
        if (!VodFamilies::isVodMovieFamilyItem(item) || m_queued.contains(item.id())) continue;
        // Falls back from the canonical key to the grouping rule's key and last to the item's id,
        // so there is a key to look up in every case.
        const QString key =
            families.canonicalVodGroupKey(item).value_or(VodGrouping::groupKey(item).value_or(item.id()));
        if (families.vodHydratedFamilyKeys().contains(key) || families.vodHydratingFamilyKeys().contains(key))
            continue;
        m_queue.append(item);
        m_queued.insert(item.id());
        queued = true;
    }
    if (queued) scheduleHomeFamilyHydratePump();
}

// Asked before each family, so when playback starts the pump stops after the one in hand. The rest
// stays queued until scheduleHomeFamilyHydratePump is called again.
bool HomeShelves::pumpMayRun() const {
    return !m_lib.isDisposed() && m_lib.appForeground() && m_lib.desktopShellActive() &&
           !m_lib.shellThawing() && !m_lib.playbackActive();
}

void HomeShelves::scheduleHomeFamilyHydratePump() {
    if (m_lib.isDisposed() || m_pumpScheduled || m_pumping || m_queue.isEmpty()) return;
    m_pumpScheduled = true;
    LivenessToken alive = m_ctx.liveness.token();
    // The callback may run after this object is gone, so the token is tested before any member is
    // used.
    FrameScheduler::current().callAtIdle([this, alive] {
        if (!alive) return;
        m_pumpScheduled = false;
        if (!m_lib.isDisposed()) m_ctx.scope.start(pumpHomeFamilyHydrate());
    });
}

QCoro::Task<> HomeShelves::pumpHomeFamilyHydrate() {
    if (m_pumping || m_lib.isDisposed()) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    VodFamilies& families = m_lib.vod().families();
    // Kept as the baseline for the whole run. If the first of 10 hydrates changes the overlay,
    // listeners are notified after the 4th, the 8th and at the end.
    const int revision = families.vodSearchFamilyOverlayRevision();
    m_pumping = true;
    // Clears m_pumping on every way out, an exception included, but only while the owner still
    // exists.
    struct Running {
        HomeShelves* self;
        LivenessToken alive;
        ~Running() {
            if (alive) self->m_pumping = false;
        }
    } running{this, alive};
    int done = 0;
    while (!m_queue.isEmpty() && pumpMayRun()) {
        // The item is copied and leaves both containers before the wait, since more items may be
        // queued while the hydrate runs.
        const MediaItem item = m_queue.takeFirst();
        m_queued.remove(item.id());
        co_await families.hydrateVodFamilyFromDb(item, false);
        if (!alive) co_return;
        if (++done % kNotifyEveryHydrates == 0 && families.vodSearchFamilyOverlayRevision() != revision)
            m_lib.notifyListenersAfterIdle();
        // Gives other work a turn between two families.
        co_await m_ctx.timers.sleep(std::chrono::milliseconds(0));
        if (!alive) co_return;
    }
    // Cleared by hand because the schedule call below returns at once while the flag is set, and
    // the guard object clears it only when the coroutine ends.
    m_pumping = false;
    if (m_lib.isDisposed()) co_return;
    if (families.vodSearchFamilyOverlayRevision() != revision) m_lib.notifyListenersAfterIdle();
    if (!m_queue.isEmpty() && pumpMayRun()) scheduleHomeFamilyHydratePump();
}

} // namespace zelv

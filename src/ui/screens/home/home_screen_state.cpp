/*
 * Keeps the home screen's sections in step with the library without rebuilding more than needed.
 * Changes of library, language, visibility or shell end in build(), which decides between doing
 * nothing, rebuilding now and rebuilding at idle; fullBuild() then fetches the inputs, has
 * HomeAssembly assemble them and publishes the result. While there is content, full builds drive
 * the reveal: each arms a timer that raises the phase and builds again, until phase 4 ends the
 * reveal and rows start to grow up to the tile cap. Deferred callbacks hold a QPointer and test
 * the state again, since the screen may be gone, hidden or covered by then. Opening tiles and live
 * channels runs as coroutines in m_scope.
 */
#include "ui/screens/home/home_screen_state.h"

#include "foundation/async/frame_scheduler.h"
#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/core/library_sync_status_tick.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/live/live_shelves.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "services/downloads/download_manager.h"
#include "ui/screens/live/live_watch_nav.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

namespace {

// A finished task with no result, so that both arms of the lookup's conditional below have the
// same type.
QCoro::Task<std::optional<MediaItem>> noCatchup() {
    co_return std::nullopt;
}

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

HomeScreenState::HomeScreenState(QObject* parent) : QObject(parent) {
    // Comes first because builds start these timers without a null check.
    makeTimers();
    // A language switch renames the shelves at once.
    m_languageConnection = connect(&uiLocalization(), &LocalizationScope::languageChanged, this, [this] {
        m_shelvesDirty = true;
        build();
    });
    // The clock gives milliseconds; times 1000 the row gets microseconds.
    m_onNow.setNow([] { return QDateTime::currentMSecsSinceEpoch() * 1000; });
}

HomeScreenState::~HomeScreenState() {
    // The timers go first: nothing fires into a half-destroyed screen.
    m_bumpTimer.reset();
    m_settleTimer.reset();
    m_tileTimer.reset();
    m_scope.dispose();
}

// Each timer callback first checks `self`, and the bump and tile steps then wait for an idle
// moment, so the rebuild they cause does not compete with a frame. Since time passes between timer
// and idle, the conditions are checked again in the inner callback.
void HomeScreenState::makeTimers() {
    QPointer<HomeScreenState> self(this);
    const UiClock& clock = UiClock::instance();
    m_bumpTimer = clock.newTimer([self] {
        if (!self) return;
        if (self->m_revealDone) {
            self->m_revealBumpPending = false;
            return;
        }
        FrameScheduler::current().callAtIdle([self] {
            if (!self) return;
            // The flag stays set from the arming until here, through both the timer and the idle
            // wait, so builds in between cannot arm a second bump and skip a phase. It is cleared
            // before build(), which has to be able to arm the next one.
            self->m_revealBumpPending = false;
            // The dropped bump is not lost: when the tab returns, build() sees an unfinished
            // reveal, marks the shelves dirty, and the full build arms a new one.
            if (self->m_revealDone || !self->m_branchVisible) return; // a hidden tab drops the bump
            self->m_revealPhase = std::clamp(self->m_revealPhase + 1, 0, 4);
            self->m_shelvesDirty = true;
            // The end is marked before build() because scheduleTileExpand() and reportPaint() both
            // refuse to work while m_revealDone is false. This last build is thus the first whose
            // shelves may be saved.
            if (self->m_revealPhase >= 4) {
                self->m_revealDone = true;
                self->scheduleRevealSettle();
                self->scheduleTileExpand();
            }
            self->build();
        });
    });
    m_settleTimer = clock.newTimer([self] {
        // The settle timer can be started by several builds; this check lets the reveal be
        // reported once.
        if (!self || self->m_revealSettled) return;
        self->m_revealSettled = true;
        self->m_settledReason = QStringLiteral("reveal");
        if (self->m_source) self->m_source->markHomeRevealSettled(self->m_settledReason);
        Q_EMIT self->built();
        self->scheduleTileExpand();
    });
    m_tileTimer = clock.newTimer([self] {
        if (!self) return;
        self->m_tileExpandPending = false;
        FrameScheduler::current().callAtIdle([self] {
            if (!self || !self->m_branchVisible || self->m_tileCap >= kMaxTileCap) return;
            // Rows grow by kTileCapStep per round. The next round is armed before build(), and the
            // pending flag then keeps the full build from arming another. When the tab is hidden
            // the chain stops, and the first full build after its return takes it up again.
            self->m_tileCap = std::clamp(self->m_tileCap + kTileCapStep, kFirstTileCap, kMaxTileCap);
            self->m_shelvesDirty = true;
            if (self->m_tileCap < kMaxTileCap) self->scheduleTileExpand();
            self->build();
        });
    });
}

LibraryProvider* HomeScreenState::library() const {
    return m_library.data();
}

// Connections to the old library are cut before the new one is taken, so its late signals cannot
// build from the new source. A null library leaves no source, and build() then stops after the
// download figures.
void HomeScreenState::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    disconnect(m_libraryConnection);
    disconnect(m_epgConnection);
    disconnect(m_statusConnection);
    m_library = library;
    m_sections.setLibrary(library);
    if (library) {
        m_source = std::make_unique<LibraryHomeSource>(library);
        // Runs on every library change, which is cheap: build() compares stamps and puts the real
        // work off to an idle moment.
        m_libraryConnection = connect(library, &ChangeNotifier::changed, this, &HomeScreenState::build);
        // Without content the home shows the first-sync notice or the empty home, which follow
        // the syncs: a first sync that ended, in a failure too, changes nothing in the library,
        // yet the notice must go.
        m_statusConnection = connect(&library->syncStatusTick(), &ChangeNotifier::changed, this, [this] {
            if (!m_source) return;
            refreshSyncLine();
            // With content only the notice above the shelves follows the syncs: it comes and goes.
            if (m_contentState == QLatin1String("content") &&
                m_source->firstSyncRunning() == (m_sections.indexOfKind(QStringLiteral("firstSync")) >= 0))
                return;
            m_shelvesDirty = true;
            build();
        });
        // The On-now row follows the guide alone.
        m_epgConnection = connect(&library->epg(), &LibraryEpg::epgChanged, this, [this] {
            // Replaces the row's entries without a full build. Whether the row's section stands at
            // all is settled in publish(), from phase 2 on, hence the same limit here.
            if (m_source && effectivePhase() >= 2)
                m_onNow.setEntries(m_source->onNow(kOnNowLimit).mid(0, m_tileCap));
        });
        // The lookups live in m_onNow and can be called after the library is destroyed, so they
        // hold a guarded pointer and then answer with no item.
        QPointer<LibraryProvider> lib(library);
        m_onNow.setLookups(
            [lib](const MediaItem& channel, const EpgProgram& program) -> std::optional<MediaItem> {
                if (!lib) return std::nullopt;
                return lib->epg().catchup().catchupItem(channel, program);
            },
            [lib](MediaItem channel, EpgProgram program) {
                return lib ? lib->epg().catchup().catchupItemAsync(std::move(channel), std::move(program))
                           : noCatchup();
            });
    } else {
        m_source.reset();
    }
    Q_EMIT libraryChanged();
    build();
}

// Signals on a real change only, because it is called on each sync tick as well as on each full
// build.
void HomeScreenState::refreshSyncLine() {
    const QString line = m_source ? m_source->syncStatusLine() : QString();
    if (line == m_syncLine) return;
    m_syncLine = line;
    Q_EMIT syncLineChanged();
}

void HomeScreenState::setSource(std::unique_ptr<HomeSource> source) {
    m_source = std::move(source);
    // Stamps of two sources cannot be compared, so the cached one is void and build() goes
    // straight to a full build.
    m_hasCache = false;
    build();
}

void HomeScreenState::setTvShell(bool on) {
    if (m_tvShell == on) return;
    m_tvShell = on;
    // The shell is an input of the assembly but not part of the source's stamp; without the flag
    // build() would find nothing to do.
    m_shelvesDirty = true;
    Q_EMIT inputsChanged();
    build();
}

void HomeScreenState::setBranchVisible(bool on) {
    if (m_branchVisible == on) return;
    m_branchVisible = on;
    Q_EMIT inputsChanged();
    // Needed when hiding too: that call records m_wasHidden, on which the catch-up at the next
    // showing depends.
    build();
}

void HomeScreenState::setCovered(bool on) {
    if (m_covered == on) return;
    m_covered = on;
    Q_EMIT inputsChanged();
    build();
}

void HomeScreenState::setScrolling(bool on) {
    if (m_scrolling == on) return;
    m_scrolling = on;
    Q_EMIT inputsChanged();
    // Takes up the one rebuild that scheduleDeferredRebuild() parked during the scroll, however
    // many changes came in meanwhile.
    if (!on && m_rebuildAfterScroll) {
        m_rebuildAfterScroll = false;
        scheduleDeferredRebuild();
    }
}

void HomeScreenState::refreshDownloads() {
    // Without a library the figures fall back to 0 and false, which clears the badge.
    const int active = m_library ? m_library->downloadManager().activeCount() : 0;
    const bool waiting = m_library && m_library->downloadManager().waitingForWifi();
    if (active == m_downloadsActive && waiting == m_downloadsWaitingWifi) return;
    m_downloadsActive = active;
    m_downloadsWaitingWifi = waiting;
    Q_EMIT downloadsChanged();
}

QString HomeScreenState::downloadsTooltipFor(const AppLocalizations& l10n, int active, bool waitingForWifi) {
    if (waitingForWifi) return l10n.downloadsWaitingWifi();
    return active == 0 ? l10n.downloads() : l10n.downloadsActiveCount(active);
}

QString HomeScreenState::downloadsTooltip() const {
    return downloadsTooltipFor(uiLocalization().catalogue(), m_downloadsActive, m_downloadsWaitingWifi);
}

// No badge while downloads wait for Wi-Fi, even with active ones: 3 active give "3", but 3 active
// and waiting give an empty text.
QString HomeScreenState::downloadsBadge() const {
    return m_downloadsWaitingWifi || m_downloadsActive == 0 ? QString() : QString::number(m_downloadsActive);
}

// The gate to all rebuilding; callers may call it freely. Download figures are refreshed first
// because they are wanted even when the rest stops. After that, in order: no source or a build
// already running ends it, a hidden tab only leaves a mark, and a covered screen keeps its dirty
// flag until it is uncovered.
void HomeScreenState::build() {
    refreshDownloads();
    if (!m_source || m_building) return;
    if (!m_branchVisible) {
        m_wasHidden = true;
        return;
    }
    const int64_t stamp = m_source->stamp();
    if (m_wasHidden) {
        m_wasHidden = false;
        // While hidden, bumps and tile steps were dropped, so an unfinished reveal or unfilled
        // rows need a full build to start them again, even with an unchanged stamp.
        if (!m_revealDone || m_tileCap < kMaxTileCap || stamp != m_cachedStamp) m_shelvesDirty = true;
    }
    if (m_covered) return;
    if (m_hasCache && stamp == m_cachedStamp && !m_shelvesDirty) {
        // An empty home that was covered before its report comes into view unchanged.
        if (!m_revealSettled && m_contentState == QLatin1String("empty")) noteRevealEmptyOrDone(false, false);
        return;
    }
    // A missing cache or a dirty flag means the change must show at once. A new stamp alone, such
    // as an ordinary library change, falls through to the deferred path.
    if (!m_hasCache || m_shelvesDirty) {
        // Cleared before the work, so that a request made during the build sets it again and
        // survives.
        m_shelvesDirty = false;
        m_building = true;
        fullBuild();
        m_building = false;
        return;
    }
    scheduleDeferredRebuild();
}

void HomeScreenState::scheduleDeferredRebuild() {
    // Joins a burst of changes: ten library signals before the idle moment give one rebuild.
    if (m_deferredPending) return;
    m_deferredPending = true;
    QPointer<HomeScreenState> self(this);
    FrameScheduler::current().callAtIdle([self] {
        if (!self) return;
        self->m_deferredPending = false;
        // Dropping it here is harmless, since the cached stamp is still the old one: showing or
        // uncovering the screen calls build(), which notices the difference.
        if (!self->m_branchVisible || self->m_covered) return;
        if (self->m_scrolling) {
            // Once, when the scrolling stops.
            self->m_rebuildAfterScroll = true;
            return;
        }
        // Sends build() down the immediate path; with only a changed stamp it would defer once
        // more and never get to the work.
        self->m_shelvesDirty = true;
        self->build();
    });
}

void HomeScreenState::fullBuild() {
    ++m_fullBuilds;
    // Read before the inputs. If the library changes during the build, the cached stamp is then
    // already outdated and the next build() catches the change.
    const int64_t stamp = m_source->stamp();
    const HomeInputs in = m_source->inputs(effectivePhase(), m_tvShell);
    const HomeAssembled a = HomeAssembly::assemble(in);
    const bool loading = in.loading;
    m_assembled = a;
    m_topCtaPresent = a.topCtaPresent;
    m_watchLiveChannel = a.watchLiveChannel;

    // The reveal.
    const bool ready = !a.continueRows.isEmpty() || (in.snapshot && in.snapshot->hasContent()) || !loading;
    if (a.hasContent && ready && !m_revealDone)
        scheduleRevealBump();
    else if (a.hasContent && m_revealPhase >= 4) {
        m_revealDone = true;
        scheduleRevealSettle();
    }
    // Content that comes after a reveal that ended empty grows its rows like any other.
    if (a.hasContent && m_revealDone) scheduleTileExpand();
    // May be called before publish() sets the content state, because the state is read later, in
    // the idle callback.
    noteRevealEmptyOrDone(loading, a.hasContent);

    refreshSyncLine();
    // publish() comes first so that the sections are in place before the paint is saved and
    // background work is asked for.
    publish(in, a);
    reportPaint(in, a);
    requestBackgroundWork();
    logState(in, a, loading);

    // A spinner is not worth caching: without a cache the next build() runs in full even if the
    // stamp has not moved.
    if (loading && !a.hasContent) {
        m_hasCache = false;
        m_cachedStamp = 0;
    } else {
        m_hasCache = true;
        m_cachedStamp = stamp;
    }
    Q_EMIT built();
}

// Lays out the sections in screen order and hands them over in one piece. Shelves keep the full
// assembled lists in `a`; only the tiles passed on are cut to the current cap, so a later build
// with a larger cap can show more.
void HomeScreenState::publish(const HomeInputs& in, const HomeAssembled& a) {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    const int cap = m_tileCap;
    const int w = effectivePhase();
    const auto capped = [cap](const QList<MediaItem>& items) { return items.mid(0, cap); };
    QList<HomeSection> out;
    // A running first sync outranks the spinner, and the spinner outranks the empty home. The
    // On-now entries are cleared too, as they live in a model of their own.
    if (!a.hasContent) {
        m_contentState = m_source->firstSyncRunning() ? QStringLiteral("firstSync")
                         : in.loading                 ? QStringLiteral("spinner")
                                                      : QStringLiteral("empty");
        m_sections.setSections({});
        m_onNow.setEntries({});
        return;
    }
    m_contentState = QStringLiteral("content");
    if (m_source->firstSyncRunning()) out << HomeSection{QStringLiteral("firstSync"), QString(), QString()};
    const auto shelf = [&](QString kind, QString title, QString subtitle, const QList<MediaItem>& items,
                           QString actionLabel = {}, QString route = {}, bool push = false) {
        if (items.isEmpty()) return;
        HomeSection s{std::move(kind),        std::move(title), std::move(subtitle),
                      std::move(actionLabel), std::move(route), push,
                      capped(items)};
        // Judged on the capped tiles, so with the automatic shape a poster beyond the cap does not
        // count until the row has grown to it.
        s.portrait = HomeAssembly::shelfPortrait(in.cover, s.items);
        out << std::move(s);
    };
    const QString watchLiveTitle = l10n.watchLive();
    m_watchLiveSubtitle = a.watchLiveChannel ? l10n.watchLiveChannelSubtitle(a.watchLiveChannel->title())
                                             : l10n.watchLiveSubtitle();
    // Placed either at the very top or at the live type's turn in the loop below; the liveFirst
    // test there keeps it from appearing twice.
    const auto watchLiveBlock = [&] {
        out << HomeSection{QStringLiteral("watchLive"), watchLiveTitle, m_watchLiveSubtitle};
        if (!a.recentLive.isEmpty()) {
            HomeSection recent{QStringLiteral("recentLive"),
                               l10n.recentLive(),
                               l10n.recentLiveSubtitle(),
                               QStringLiteral("TV"),
                               QStringLiteral("/tv"),
                               false,
                               a.recentLive.mid(0, kRecentLiveTiles)};
            // Live tiles are never portrait here, whatever cover the user chose, and the row has
            // its own limit instead of the growing cap.
            recent.portrait = false;
            out << std::move(recent);
        }
    };
    if (a.liveFirst) watchLiveBlock();
    shelf(QStringLiteral("continue"), l10n.continueWatching(), l10n.continueWatchingSubtitle(),
          a.continueRows);
    shelf(QStringLiteral("watching"), l10n.watching(),
          in.simklSyncing ? l10n.refreshingFromSimkl() : l10n.watchingSimklSubtitle(), a.watching,
          l10n.seeAll(), QStringLiteral("/mylist"), true);
    // A SIMKL sync runs only for a signed-in account: while it fills an empty list, the shelf
    // stands with an empty row.
    if (a.watching.isEmpty() && in.simklSyncing)
        out << HomeSection{QStringLiteral("watching"), l10n.watching(),
                           l10n.refreshingFromSimkl(), l10n.seeAll(),
                           QStringLiteral("/mylist"),  true};
    if (!out.isEmpty() && out.last().kind == QLatin1String("watching"))
        out.last().actionExtra = QStringLiteral("simklWatching");
    if (w >= 1) {
        shelf(QStringLiteral("downloadedSeries"), l10n.downloadedSeries(), l10n.downloadedSeriesSubtitle(),
              a.downloadedSeries, l10n.seeAll(), QStringLiteral("/downloaded-series"), true);
        shelf(QStringLiteral("downloaded"), l10n.downloaded(), l10n.availableOffline(), a.downloaded,
              l10n.seeAll(), QStringLiteral("/downloads"), true);
        if (!out.isEmpty() && out.last().kind == QLatin1String("downloaded")) out.last().resume = true;
    }
    for (HomeContentType type : a.typeOrder) {
        // A type whose phase has not come yet is skipped, but keeps its place in the order for a
        // later build.
        if (w < HomeTypeOrder::minRevealPhase(type, a.typeOrder)) continue;
        switch (type) {
        case HomeContentType::live:
            if (!a.liveFirst && a.watchLive) watchLiveBlock();
            break;
        case HomeContentType::movies:
            shelf(QStringLiteral("movies"), l10n.movies(), l10n.onDemandTitles(), a.movies, l10n.seeAll(),
                  QStringLiteral("/catalog"));
            break;
        case HomeContentType::series:
            shelf(QStringLiteral("series"), l10n.series(), l10n.showsAndSeasons(), a.series, l10n.seeAll(),
                  QStringLiteral("/catalog"));
            break;
        }
    }
    if (w >= 2) {
        // The tiles go to m_onNow, and the section carries just the heading. An empty list still
        // has to be set, or entries from an earlier build would remain.
        const QList<OnNowEntry> onNow = m_source->onNow(kOnNowLimit).mid(0, cap);
        m_onNow.setEntries(onNow);
        if (!onNow.isEmpty())
            out << HomeSection{QStringLiteral("onNow"), l10n.onNow(), l10n.onNowSubtitle(),
                               QStringLiteral("TV"), QStringLiteral("/tv")};
    }
    if (w >= 3) {
        shelf(QStringLiteral("forYou"), l10n.forYou(), l10n.forYouSubtitle(), a.forYou);
        shelf(QStringLiteral("trending"), l10n.trending(), l10n.trendingInYourCatalog(), a.trending);
        shelf(QStringLiteral("popular"), l10n.popular(), l10n.popularInYourCatalog(), a.popular);
        if (a.discoveryEmpty)
            out << HomeSection{QStringLiteral("discoveryEmpty"), l10n.trendingAndPopular(),
                               l10n.tmdbDiscoveryEmpty()};
        shelf(QStringLiteral("myList"), l10n.myList(), l10n.savedForLater(), a.myList, l10n.seeAll(),
              QStringLiteral("/mylist"), true);
    }
    // Needs no phase test: assemble() leaves the groups empty before phase 4.
    for (const HomeGroupPreview& g : a.groups) {
        if (g.items.isEmpty()) continue;
        HomeSection s{QStringLiteral("group"),    g.title, l10n.fromYourCatalog(), l10n.seeAll(),
                      QStringLiteral("/catalog"), false,   capped(g.items)};
        s.portrait = HomeAssembly::shelfPortrait(in.cover, s.items);
        // Groups share one kind, so the title is what tells their sections apart.
        s.key = g.title;
        out << std::move(s);
    }
    m_sections.setSections(std::move(out));
}

// One link of the reveal chain: a full build arms the timer, the timer raises the phase by one,
// and that step's build arms the next. From phase 1 this gives 2, 3 and 4, where the chain ends.
void HomeScreenState::scheduleRevealBump() {
    if (m_revealDone || m_revealBumpPending) return;
    if (m_revealPhase >= 4) {
        m_revealDone = true;
        scheduleRevealSettle();
        return;
    }
    m_revealBumpPending = true;
    m_bumpTimer->start(kBumpDelay, false);
}

void HomeScreenState::scheduleRevealSettle() {
    if (m_revealSettled) return;
    m_settleTimer->start(kSettleDelay, false);
}

void HomeScreenState::scheduleTileExpand() {
    // Growing waits for the end of the reveal, so new rows and longer rows do not add to the same
    // builds.
    if (m_tileExpandPending || m_tileCap >= kMaxTileCap || !m_revealDone) return;
    m_tileExpandPending = true;
    m_tileTimer->start(kTileDelay, false);
}

void HomeScreenState::noteRevealEmptyOrDone(bool loading, bool hasContent) {
    // A first sync that is filling the library is not an empty home.
    if (m_revealSettled || hasContent || loading || m_source->firstSyncRunning() || m_emptyReportPending)
        return;
    // The empty state shows at once; it counts as the end of the reveal once it is still on
    // screen after the frame. A start that goes straight on to another page (the welcome page
    // of a first start) never showed an empty home, and its home reveals its shelves later.
    m_emptyReportPending = true;
    QPointer<HomeScreenState> self(this);
    // The conditions are tested again because the home may have changed since. A pending rebuild
    // also stops the report: it may bring content, and if it does not, its full build comes back
    // here.
    FrameScheduler::current().callAtIdle([self] {
        if (!self) return;
        self->m_emptyReportPending = false;
        if (!self->m_source || self->m_revealSettled || self->m_deferredPending || self->m_covered ||
            !self->m_branchVisible || self->m_contentState != QLatin1String("empty"))
            return;
        // Ends the reveal without going through the phases; from here on scheduleRevealBump() does
        // nothing, and later content relies on the tile growth in fullBuild().
        self->m_revealDone = true;
        self->m_revealSettled = true;
        self->m_settledReason = QStringLiteral("empty");
        self->m_source->markHomeRevealSettled(self->m_settledReason);
        Q_EMIT self->built();
    });
}

// Hands the shown shelves to the source for the next snapshot. It holds back until the reveal is
// done and loading is over, since the shelves of later phases would otherwise be reported as
// empty.
void HomeScreenState::reportPaint(const HomeInputs& in, const HomeAssembled& a) {
    if (!m_revealDone || !a.hasContent || in.loading) return;
    // Films, series and For you are weighed as one sum. A snapshot of 18 + 18 + 10 = 46 titles is
    // not replaced by a paint of 30 until the catalogue is hydrated; a paint of 46 goes through at
    // once.
    const qsizetype painted = a.movies.size() + a.series.size() + a.forYou.size();
    const qsizetype snapped = in.snapshot ? in.snapshot->movies().size() + in.snapshot->series().size() +
                                                in.snapshot->forYou().size()
                                          : 0;
    // A thinner paint never replaces the snapshot before the catalogue has hydrated.
    if (in.snapshot && painted < snapped && !m_source->vodHydrated()) return;
    m_source->noteHomeShelfPaint(HomeShelfPaint{.continueWatching = a.continueRows,
                                                .watching = a.watching,
                                                .movies = a.movies,
                                                .series = a.series,
                                                .forYou = a.forYou,
                                                .myList = a.myList,
                                                .trending = a.trending,
                                                .popular = a.popular,
                                                .recentLive = a.recentLive,
                                                .watchLive = a.watchLive,
                                                .typeOrder = a.typeOrder});
}

// Takes a guarded pointer instead of using `this`, because the screen can be destroyed while the
// warm-up is suspended.
QCoro::Task<> HomeScreenState::warmVod(QPointer<HomeScreenState> self) {
    if (!self || !self->m_source) co_return;
    std::exception_ptr failure;
    try {
        co_await self->m_source->scheduleIdleVodWarm(QStringLiteral("home-idle"));
    } catch (...) {
        // Held back so that the request flag below is reset after a failure too; the rethrow then
        // takes it to the handler in requestBackgroundWork(), which logs it.
        failure = std::current_exception();
    }
    // Completed or failed: a later build asks anew while the catalogue is still cold.
    if (self && self->m_source && !self->m_source->vodHydrated()) self->m_vodWarmRequested = false;
    if (failure) std::rethrow_exception(failure);
}

// Starts what the shelves still lack, each piece after the next frame so that the fresh sections
// get painted first.
void HomeScreenState::requestBackgroundWork() {
    QPointer<HomeScreenState> self(this);
    FrameScheduler& frames = FrameScheduler::current();
    if (!m_source->vodHydrated() && !m_vodWarmRequested) {
        // Set when queued, not when started, so that full builds before the callback do not queue
        // a second warm-up.
        m_vodWarmRequested = true;
        frames.callAfterNextFrame([self] {
            if (!self) return;
            self->m_scope.start(warmVod(self), [](std::exception_ptr) {
                ZelvLog::w(QStringLiteral("vod"), QStringLiteral("home catalogue warm-up failed"));
            });
        });
    }
    if (m_source->needsLiveIndex())
        frames.callAfterNextFrame([self] {
            if (self && self->m_source) self->m_source->ensureLiveIndex();
        });
    const std::pair<int, int> pins = m_source->pinCounts();
    // New pin counts make the warmed guides outdated. The flag has to be reset here, or
    // warmOnNowEpg() would return at once.
    if (m_pinStamp != pins) {
        m_pinStamp = pins;
        m_onNowWarmed = false;
        frames.callAfterNextFrame([self] {
            if (self) self->warmOnNowEpg();
        });
    }
}

void HomeScreenState::warmOnNowEpg() {
    if (m_onNowWarmed || !m_source) return;
    // Set before the candidates are known: finding none also counts as done, until the pin counts
    // change.
    m_onNowWarmed = true;
    QList<MediaItem> channels = m_source->onNowWarmCandidates(kOnNowWarmChannels);
    if (!channels.isEmpty()) m_source->fetchChannelGuides(std::move(channels), kOnNowWarmConcurrency);
}

void HomeScreenState::logState(const HomeInputs& in, const HomeAssembled& a, bool loading) {
    const QString word = a.hasContent ? QStringLiteral("content")
                         : loading    ? QStringLiteral("spinner")
                                      : QStringLiteral("empty");
    const bool snap = in.snapshot && in.snapshot->hasContent();
    // More rows than the library's own list means the snapshot topped them up: 5 rows against a
    // count of 3 logs snapCw=true.
    const bool snapCw = in.continueRows.size() > in.continueWatchingCount;
    QString line =
        word + QStringLiteral(" loading=") + boolText(loading) + QStringLiteral(" snap=") + boolText(snap) +
        QStringLiteral(" snapCw=") + boolText(snapCw) + QStringLiteral(" reveal=") +
        QString::number(effectivePhase()) + QStringLiteral("/4") +
        (m_revealDone ? QStringLiteral("+done") : QString()) + QStringLiteral(" tiles=") +
        QString::number(m_tileCap) + QStringLiteral(" cw=") + QString::number(a.continueRows.size()) +
        QStringLiteral(" watch=") + QString::number(a.watching.size()) + QStringLiteral(" movies=") +
        QString::number(a.movies.size()) + QStringLiteral(" series=") + QString::number(a.series.size()) +
        QStringLiteral(" forYou=") + QString::number(a.forYou.size()) + QStringLiteral(" groups=") +
        QString::number(a.groups.size()) + QStringLiteral(" watchLive=") + boolText(a.watchLive) +
        QStringLiteral(" liveRow=") + QString::number(a.recentLive.size()) + QStringLiteral(" types=") +
        HomeTypeAffinity::encodeOrder(a.typeOrder).join(u',') + m_source->diagnostics();
    m_statusLine = line;
    // The status line is always current, but the log gets a line only when its text differs from
    // the last one.
    if (line == m_lastUiLog) return;
    m_lastUiLog = line;
    ZelvLog::i(QStringLiteral("vod"), QStringLiteral("home ui ") + line);
}

QVariant HomeScreenState::watchLiveChannelValue() const {
    // No channel gives an invalid QVariant; otherwise the channel travels as JSON text.
    if (!m_watchLiveChannel) return {};
    return QString::fromStdString(m_watchLiveChannel->toJson());
}

PlaybackProvider* HomeScreenState::playback() const {
    return m_playback.data();
}

void HomeScreenState::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    m_playback = playback;
    Q_EMIT libraryChanged();
}

MediaNavContext HomeScreenState::navContext() {
    // Built anew for each action, so it carries the router of that moment, which may be null.
    return {.library = m_library,
            .playback = m_playback,
            .router = RouterPort::current(),
            .view = m_scope.token()};
}

void HomeScreenState::openTile(const QString& kind, MediaItemListModel* tiles, int row) {
    const MediaItem* item = tiles ? tiles->itemAt(row) : nullptr;
    if (!item) return;
    // The item is copied into the coroutine, as the pointer leads into the model, whose tiles a
    // rebuild may replace while the coroutine is suspended.
    m_scope.start(openTileItem(QPointer<HomeScreenState>(this), navContext(), kind, *item));
}

// The tile is resolved first; no result, or a screen that has gone, opens nothing. The shelf then
// decides before the item's own kind does: a live item on the continue shelf takes the continue
// route, while on other shelves, downloads aside, it starts live playback.
QCoro::Task<> HomeScreenState::openTileItem(QPointer<HomeScreenState> self, MediaNavContext ctx, QString kind,
                                            MediaItem item) {
    const auto resolving = [self](bool on) {
        if (!self || self->m_resolving == on) return;
        self->m_resolving = on;
        Q_EMIT self->resolvingChanged();
    };
    std::optional<MediaItem> local = co_await MediaItemNavigation::resolveTrackerShell(ctx, item, resolving);
    if (!local || !self) co_return;
    if (kind == QLatin1String("continue"))
        co_await MediaItemNavigation::openContinueWatchingItem(std::move(ctx), std::move(*local));
    else if (kind == QLatin1String("downloaded"))
        co_await MediaItemNavigation::playMediaItem(std::move(ctx), std::move(*local));
    else if (local->kind() == MediaKind::live)
        co_await openLivePlayback(std::move(ctx), std::move(*local));
    else
        co_await openItem(std::move(ctx), std::move(*local));
}

QCoro::Task<> HomeScreenState::openItem(MediaNavContext ctx, MediaItem item) {
    // A saved copy plays at once; an episode plays rather than opening its series.
    const bool plain = item.kind() != MediaKind::live && item.kind() != MediaKind::catchup &&
                       item.kind() != MediaKind::local && item.kind() != MediaKind::series &&
                       item.origin() != MediaOrigin::localFile;
    // Tested before `plain`, so a downloaded episode goes straight to the player rather than
    // through playMediaItem(). Without a router nothing happens.
    if (item.origin() == MediaOrigin::download) {
        if (ctx.router) ctx.router->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(item));
    } else if (plain && item.isEpisode()) {
        co_await MediaItemNavigation::playMediaItem(std::move(ctx), std::move(item));
    } else {
        co_await MediaItemNavigation::openMediaItem(std::move(ctx), std::move(item));
    }
}

void HomeScreenState::playOnNow(int row, bool fromStart) {
    // The row comes from the view and may be out of date after the entries were replaced.
    if (row < 0 || row >= m_onNow.count()) return;
    if (fromStart) {
        // Without a catch-up item the card has no start-over: nothing happens.
        if (const auto& catchup = m_onNow.catchupAt(row); catchup && RouterPort::current())
            RouterPort::current()->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(*catchup));
        return;
    }
    m_scope.start(openLivePlayback(navContext(), m_onNow.entryAt(row).channel));
}

// Uses the channel the last build found, else asks the library, and with neither leads to the TV
// page. The second check of `self` is needed because the lookup suspends.
QCoro::Task<> HomeScreenState::playPreferred(QPointer<HomeScreenState> self,
                                             std::optional<MediaItem> channel) {
    if (!self) co_return;
    if (!channel && self->m_library)
        channel = co_await self->m_library->live().shelves().resolvePreferredWatchLiveChannel();
    if (!self) co_return;
    RouterPort* router = RouterPort::current();
    if (!channel) {
        if (router) router->go(QStringLiteral("/tv"));
        co_return;
    }
    co_await openLivePlayback(self->navContext(), *channel);
}

void HomeScreenState::watchLive() {
    // The channel is passed by value, so a rebuild during the lookup does not change what this tap
    // opens.
    m_scope.start(playPreferred(QPointer<HomeScreenState>(this), m_watchLiveChannel));
}

} // namespace zelv

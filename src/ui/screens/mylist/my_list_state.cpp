/*
 * Builds two cell models for the screen, one for the merged watchlist and one for the starred live
 * channels, plus the chip lists and empty panes around them. Changes to a query, a chip, the
 * route's source or the library end in rebuild(), which hashes its inputs and stops early when the
 * hash equals the last one. The item path runs from effectiveSource() to the library's browse
 * list, through filterItems() and into one cell per item. Saved choices arrive later through a
 * coroutine that refresh() starts once. Opening a row runs another coroutine, which swaps a
 * tracker entry for a local title before it navigates.
 */
#include "ui/screens/mylist/my_list_state.h"

#include "ingest/rules/vod_grouping.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/history/tracker_accounts.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/trackers/trackers_theme.h"
#include "storage/stores/library_store.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include <QHashFunctions>

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

QVariantMap chip(const QString& label, const QString& key, bool selected) {
    return {{QStringLiteral("label"), label},
            {QStringLiteral("key"), key},
            {QStringLiteral("selected"), selected}};
}

QVariantMap paneMap(const MyListState::EmptyPane& pane) {
    return {{QStringLiteral("icon"), pane.icon},
            {QStringLiteral("title"), pane.title},
            {QStringLiteral("message"), pane.message}};
}

QString sourceLabel(const AppLocalizations& l10n, MyListSourceFilter source) {
    switch (source) {
    case MyListSourceFilter::all:
        return l10n.allSources();
    case MyListSourceFilter::local:
        return l10n.local();
    case MyListSourceFilter::simkl:
    case MyListSourceFilter::simklWatching:
        return l10n.myListSourceWatching();
    case MyListSourceFilter::simklPlan:
        return l10n.myListSourcePlanToWatch();
    case MyListSourceFilter::trakt:
        return l10n.myListSourceTrakt();
    case MyListSourceFilter::plex:
        return l10n.myListSourcePlex();
    case MyListSourceFilter::letterboxd:
        return l10n.myListSourceLetterboxd();
    case MyListSourceFilter::serializdWatching:
        return l10n.myListSourceSerializdWatching();
    case MyListSourceFilter::serializdWatchlist:
        return l10n.myListSourceSerializdWatchlist();
    case MyListSourceFilter::betaseriesWatching:
        return l10n.myListSourceBetaseriesWatching();
    case MyListSourceFilter::betaseriesPlan:
        return l10n.myListSourceBetaseriesPlan();
    }
    // Reached only by a value that no case names; the chip then carries the raw key as its label
    // instead of nothing.
    return toName(source);
}

} // namespace

// Both models have to exist before the body runs: setInitialSource ends in rebuild(), which writes
// to them even when there is no library.
MyListState::MyListState(QObject* parent)
    : LibraryPageState(parent), m_items(std::make_unique<BrowseCellModel>()),
      m_favorites(std::make_unique<BrowseCellModel>()) {
    // The page's route may name the source to start on.
    if (RouterPort* r = RouterPort::current(); r && r->currentPath() == u"/mylist")
        if (const std::optional<MyListSourceFilter> source =
                myListSourceFilterFromName(r->currentMyListSource()))
            setInitialSource(source);
}

MyListState::~MyListState() = default;

QList<MyListSourceFilter> MyListState::offeredSourcesFor(const LibraryTrackerState& t,
                                                         bool plexWatchlistSource, bool letterboxdImport) {
    QList<MyListSourceFilter> out{MyListSourceFilter::all, MyListSourceFilter::local};
    const auto offer = [&](MyListSourceFilter source, bool when) {
        if (when) out.append(source);
    };
    // One sign-in decides for both Simkl lists. Signed in with both lists empty still offers both
    // chips; signed out with three rows left in the watching list and none in the plan offers the
    // first chip alone.
    const bool simkl = t.simkl.isAuthenticated();
    offer(MyListSourceFilter::simklWatching, simkl || !t.simklWatching.isEmpty());
    offer(MyListSourceFilter::simklPlan, simkl || !t.simklPlanToWatch.isEmpty());
    offer(MyListSourceFilter::trakt, t.trakt.isAuthenticated() || !t.traktWatchlist.isEmpty());
    offer(MyListSourceFilter::plex, plexWatchlistSource || !t.plexWatchlist.isEmpty());
    offer(MyListSourceFilter::letterboxd, letterboxdImport);
    const bool serializd = t.serializd.isAuthenticated();
    offer(MyListSourceFilter::serializdWatching, serializd || !t.serializdWatching.isEmpty());
    offer(MyListSourceFilter::serializdWatchlist, serializd || !t.serializdWatchlist.isEmpty());
    const bool betaseries = t.betaseries.isAuthenticated();
    offer(MyListSourceFilter::betaseriesWatching, betaseries || !t.betaseriesWatching.isEmpty());
    offer(MyListSourceFilter::betaseriesPlan, betaseries || !t.betaseriesPlan.isEmpty());
    return out;
}

// Without a library only the two sources that need no tracker are offered, so effectiveSource()
// reads a saved tracker source as All until a library is set.
QList<MyListSourceFilter> MyListState::offeredSources() const {
    if (!m_library) return {MyListSourceFilter::all, MyListSourceFilter::local};
    return offeredSourcesFor(m_library->startup().sectionState().trackers,
                             m_library->trackers().hasPlexWatchlistSource(),
                             TrackerAccounts::hasLetterboxdImport(*m_library));
}

QString MyListState::shellBadgeFor(const AppLocalizations& l10n, MyListSourceFilter source,
                                   const MediaItem& item) {
    // The labels come from the catalogue passed in, so the table is built on each call rather than
    // kept static. Row order matters: the first row that matches wins, whichever of its three
    // tests succeeded.
    const struct {
        MyListSourceFilter source;
        QLatin1StringView tag, idPrefix;
        QString label;
    } lists[] = {
        {MyListSourceFilter::simklWatching, "simkl-watching"_L1, "simkl:"_L1, l10n.myListSourceWatching()},
        {MyListSourceFilter::simklPlan, "simkl-plantowatch"_L1, "simkl-plan:"_L1,
         l10n.myListSourcePlanToWatch()},
        {MyListSourceFilter::trakt, "trakt-watchlist"_L1, "trakt:"_L1, l10n.myListSourceTrakt()},
        {MyListSourceFilter::plex, "plex-watchlist"_L1, "plex-watchlist:"_L1, l10n.myListSourcePlex()},
        {MyListSourceFilter::letterboxd, "letterboxd-watchlist"_L1, "letterboxd:"_L1,
         l10n.myListSourceLetterboxd()},
        {MyListSourceFilter::serializdWatching, "serializd-watching"_L1, "serializd:watching:"_L1,
         l10n.myListSourceSerializdWatching()},
        {MyListSourceFilter::serializdWatchlist, "serializd-watchlist"_L1, "serializd:watchlist:"_L1,
         l10n.myListSourceSerializdWatchlist()},
        {MyListSourceFilter::betaseriesWatching, "betaseries-watching"_L1, "betaseries:"_L1,
         l10n.myListSourceBetaseriesWatching()},
        {MyListSourceFilter::betaseriesPlan, "betaseries-plan"_L1, "betaseries-plan:"_L1,
         l10n.myListSourceBetaseriesPlan()},
    };
    // The table has no row for the plain simkl value, so it is read as the watching list before
    // the comparison, just as effectiveSourceOf does.
    const MyListSourceFilter chosen =
        source == MyListSourceFilter::simkl ? MyListSourceFilter::simklWatching : source;
    // With All chosen, no source test succeeds and the tag or id decides. An untagged item whose
    // id starts with "simkl-plan:" fails the first row, because its sixth character is a hyphen
    // and not the colon of "simkl:", and takes its label from the second.
    for (const auto& list : lists)
        if (chosen == list.source || item.tags().contains(QString(list.tag)) ||
            item.id().startsWith(list.idPrefix))
            return list.label;
    return l10n.watching();
}

MyListSourceFilter MyListState::effectiveSourceOf(MyListSourceFilter saved,
                                                  const QList<MyListSourceFilter>& offered) {
    const MyListSourceFilter source =
        saved == MyListSourceFilter::simkl ? MyListSourceFilter::simklWatching : saved;
    return offered.contains(source) ? source : MyListSourceFilter::all;
}

// Worked out on demand and never written back to the choices. A saved tracker source that drops
// out of the offer shows as All, and returns by itself once it is offered again.
MyListSourceFilter MyListState::effectiveSource() const {
    return effectiveSourceOf(m_prefs.source(), offeredSources());
}

QList<MediaItem> MyListState::filterItems(const QList<MediaItem>& items, MyListKindFilter kind,
                                          const QString& query, MyListSort sort,
                                          const std::function<QString(const MediaItem&)>& titleOf) {
    const QString needle = query.trimmed().toLower();
    // The lower-cased title is kept beside its item so that titleOf runs once per item, not again
    // for each comparison of the sort.
    QList<std::pair<QString, MediaItem>> kept;
    for (const MediaItem& item : items) {
        const MediaKind k = item.kind();
        // This chip works by exclusion: a kind not named here stays visible under it. An episode
        // whose own kind is not series passes neither this test nor the next one, so it appears
        // only under All.
        if (kind == MyListKindFilter::movies &&
            (k == MediaKind::series || item.isEpisode() || k == MediaKind::live || k == MediaKind::catchup))
            continue;
        if (kind == MyListKindFilter::series && k != MediaKind::series) continue;
        QString title = titleOf(item).toLower();
        // The query was trimmed first, so one made only of spaces leaves an empty needle and hides
        // nothing.
        if (!needle.isEmpty() && !title.contains(needle)) continue;
        kept.append({std::move(title), item});
    }
    // Titles that differ only in case, such as "Dune" and "dune", compare equal here, and the
    // stable sort leaves them in the order of the list. The other order needs no step, since the
    // items were collected in that order.
    if (sort == MyListSort::titleAsc)
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<MediaItem> out;
    out.reserve(kept.size());
    // The kept list is local and ends with this function, so its items can be moved out instead of
    // copied.
    for (auto& [title, item] : kept)
        out.append(std::move(item));
    return out;
}

// ownListEmpty matters for All and Local alone: the tracker cases return before it is read. A new
// tracker source needs its own case here to get a help text.
MyListState::EmptyPane MyListState::emptyPaneFor(const AppLocalizations& l10n, MyListSourceFilter source,
                                                 bool ownListEmpty) {
    // An empty tracker list explains how to fill it.
    switch (source) {
    case MyListSourceFilter::simkl:
    case MyListSourceFilter::simklWatching:
        return {QStringLiteral("\u2601"), l10n.watching(), l10n.myListSimklEmptyHelp()};
    case MyListSourceFilter::simklPlan:
        return {QStringLiteral("\u2611"), l10n.myListSourcePlanToWatch(), l10n.myListPlanEmptyHelp()};
    case MyListSourceFilter::trakt:
        return {QStringLiteral("\u2690"), l10n.myListSourceTrakt(), l10n.myListTraktEmptyHelp()};
    case MyListSourceFilter::plex:
        return {QStringLiteral("\u25A6"), l10n.myListSourcePlex(), l10n.myListPlexEmptyHelp()};
    case MyListSourceFilter::letterboxd:
        return {QStringLiteral("\u25A4"), l10n.myListSourceLetterboxd(), l10n.myListLetterboxdEmptyHelp()};
    case MyListSourceFilter::serializdWatching:
        return {QStringLiteral("\u25A3"), l10n.myListSourceSerializdWatching(),
                l10n.myListSerializdEmptyHelp()};
    case MyListSourceFilter::serializdWatchlist:
        return {QStringLiteral("\u2690"), l10n.myListSourceSerializdWatchlist(),
                l10n.myListSerializdEmptyHelp()};
    case MyListSourceFilter::betaseriesWatching:
        return {QStringLiteral("\u2601"), l10n.myListSourceBetaseriesWatching(),
                l10n.myListBetaseriesEmptyHelp()};
    case MyListSourceFilter::betaseriesPlan:
        return {QStringLiteral("\u2611"), l10n.myListSourceBetaseriesPlan(),
                l10n.myListBetaseriesEmptyHelp()};
    case MyListSourceFilter::all:
    case MyListSourceFilter::local:
        break;
    }
    if (ownListEmpty) return {QStringLiteral("\u2606"), l10n.yourShelfIsEmpty(), l10n.myListEmptyHelp()};
    return {QStringLiteral("\u2298"), l10n.noMatches(), l10n.myListNoFilterMatches()};
}

// An unchanged value stops here, so a text field bound both ways settles without another signal.
// The text is stored as typed, spaces included, because the property hands it back; trimming and
// lower-casing happen only while filtering.
void MyListState::setQuery(const QString& query) {
    if (query == m_query) return;
    m_query = query;
    Q_EMIT inputsChanged();
    rebuild();
}

void MyListState::setFavoritesQuery(const QString& query) {
    if (query == m_favoritesQuery) return;
    m_favoritesQuery = query;
    Q_EMIT inputsChanged();
    rebuild();
}

// The source is remembered as well as applied, because loadPrefs() later replaces the choices with
// the stored ones and has to lay it over them again.
void MyListState::setInitialSource(std::optional<MyListSourceFilter> source) {
    m_initialSource = source;
    m_prefs = applyMyListInitialSource(m_prefs, source);
    rebuild();
}

QVariantList MyListState::kindChips() const {
    const AppLocalizations& t = l10n();
    return {chip(t.all(), toName(MyListKindFilter::all), m_prefs.kind() == MyListKindFilter::all),
            chip(t.movies(), toName(MyListKindFilter::movies), m_prefs.kind() == MyListKindFilter::movies),
            chip(t.series(), toName(MyListKindFilter::series), m_prefs.kind() == MyListKindFilter::series)};
}

// Selection follows the effective source and not the saved one, so exactly one chip is marked.
// With Trakt saved but not offered, the mark is on All.
QVariantList MyListState::sourceChips() const {
    QVariantList out;
    const MyListSourceFilter effective = effectiveSource();
    for (MyListSourceFilter source : offeredSources())
        out.append(chip(sourceLabel(l10n(), source), toName(source), source == effective));
    return out;
}

QVariantList MyListState::sortChips() const {
    const AppLocalizations& t = l10n();
    return {chip(t.sortRecentlyAdded(), toName(MyListSort::recentlyAdded),
                 m_prefs.sort() == MyListSort::recentlyAdded),
            chip(t.sortTitleAz(), toName(MyListSort::titleAsc), m_prefs.sort() == MyListSort::titleAsc)};
}

QVariantMap MyListState::emptyPane() const {
    if (m_items->count() > 0 || !m_prefsLoaded) return {};
    return paneMap(emptyPaneFor(l10n(), effectiveSource(), m_ownListEmpty));
}

// m_hasFavorites is taken before the search is applied. The first pane therefore means that no
// channel is starred, the second that the search hid all of them.
QVariantMap MyListState::favoritesEmptyPane() const {
    if (!m_hasFavorites)
        return paneMap(
            {QStringLiteral("\u2605"), l10n().noChannelsInThisList(), l10n().starLiveChannelsHelp()});
    if (m_favorites->count() == 0)
        return paneMap({QStringLiteral("\u2298"), l10n().noMatches(), l10n().myListNoFilterMatches()});
    return {};
}

// A key that names no kind parses to nothing and leaves the choices as they are; copyWith carries
// the source and the order over unchanged. The two methods below work the same way.
void MyListState::chooseKind(const QString& key) {
    if (const auto kind = myListKindFilterFromName(key)) setPrefs(m_prefs.copyWith({.kind = *kind}));
}

void MyListState::chooseSource(const QString& key) {
    if (const auto source = myListSourceFilterFromName(key)) setPrefs(m_prefs.copyWith({.source = *source}));
}

void MyListState::chooseSort(const QString& key) {
    if (const auto sort = myListSortFromName(key)) setPrefs(m_prefs.copyWith({.sort = *sort}));
}

void MyListState::setPrefs(const MyListUiPrefs& prefs) {
    m_prefs = prefs;
    rebuild();
    if (!m_library) return;
    std::shared_ptr<LibraryStore> store = m_library->storePtr();
    // The lambda captures nothing and gets the store and the choices as by-value parameters.
    // Parameters are copied into the coroutine frame, while captures would vanish with the
    // temporary lambda at the end of this statement. The shared pointer in the frame keeps the
    // store alive until the write is done.
    run([](std::shared_ptr<LibraryStore> store,
           MyListUiPrefs prefs) -> QCoro::Task<> { co_await store->saveMyListUiPrefs(prefs); }(store, prefs),
        QStringLiteral("save my list choices"));
}

QCoro::Task<> MyListState::loadPrefs() {
    // The page can be destroyed while the store is being read. The guarded pointer lives in the
    // coroutine frame and is tested before any member is touched again.
    QPointer<MyListState> self = this;
    std::shared_ptr<LibraryStore> store = m_library->storePtr();
    const MyListUiPrefs loaded = co_await store->loadMyListUiPrefs();
    if (!self) co_return;
    m_prefs = applyMyListInitialSource(loaded, m_initialSource);
    m_prefsLoaded = true;
    // Clearing the stamp makes sure that the rebuild runs to its end and emits listChanged, even
    // when the loaded choices equal the defaults. prefsLoaded and emptyPane are announced by that
    // signal.
    m_builtStamp.reset();
    rebuild();
}

// Gives the text that search and title order work on. Live and catch-up items take theirs from the
// guide's catch-up part, which needs the library; without one the plain title serves.
QString MyListState::displayTitle(const MediaItem& item) const {
    switch (item.kind()) {
    case MediaKind::live:
    case MediaKind::catchup:
        return m_library ? m_library->epg().catchup().liveOrCatchupDisplayTitle(item) : item.title();
    case MediaKind::vod:
    case MediaKind::series:
        return VodGrouping::displayTitle(item);
    default:
        return item.title();
    }
}

namespace {

// The nine tracker shelves by identity and length, the four sign-in states and whether a Plex
// token or a Letterboxd import is there: what decides the source chips and the tracker rows.
size_t trackersStamp(const LibraryProvider& lib) {
    // Hashing the storage address and the length of each shelf avoids walking its items. This
    // relies on a changed shelf arriving with new storage or a new length.
    const LibraryTrackerState& t = lib.startup().sectionState().trackers;
    size_t seed = 0;
    for (const QList<MediaItem>* shelf :
         {&t.simklWatching, &t.simklPlanToWatch, &t.traktWatchlist, &t.plexWatchlist, &t.letterboxdWatchlist,
          &t.serializdWatching, &t.serializdWatchlist, &t.betaseriesWatching, &t.betaseriesPlan})
        seed = qHashMulti(seed, quintptr(shelf->constData()), shelf->size());
    // The flags are mixed in because a sign-in alone can change which chips are offered while
    // every shelf stays the same.
    return qHashMulti(seed, t.simkl.isAuthenticated(), t.trakt.isAuthenticated(),
                      t.serializd.isAuthenticated(), t.betaseries.isAuthenticated(),
                      lib.trackers().hasPlexWatchlistSource(), TrackerAccounts::hasLetterboxdImport(lib));
}

} // namespace

// Needs a library; rebuild() tests for one before calling. Anything whose change should produce
// new cells has to be mixed in here, otherwise rebuild() returns early and the old cells stay. The
// watchlist goes in by address and length, the guide and the sources by their revision numbers.
size_t MyListState::stamp() const {
    const LibraryProvider& lib = *m_library;
    const LivePins& pins = lib.live().pins();
    return qHashMulti(0, quintptr(lib.watchlistList().get()), lib.watchlist().size(),
                      pins.favoriteChannelIds(), pins.livePinsRevision(),
                      int(lib.displaySettings().moviesCoverOrientation()), lib.epg().epgRevision(),
                      lib.sources().sourcesRevision(), m_query, m_favoritesQuery, int(m_prefs.kind()),
                      int(m_prefs.source()), int(m_prefs.sort()), m_prefsLoaded, trackersStamp(lib));
}

void MyListState::refresh() {
    m_items->setLibrary(m_library);
    m_favorites->setLibrary(m_library);
    if (m_library && !m_prefsAsked) {
        // Set before the load starts rather than when it ends, so that a refresh arriving in
        // between does not start a second one.
        m_prefsAsked = true;
        run(loadPrefs(), QStringLiteral("load my list choices"));
    }
    rebuild();
}

void MyListState::rebuild() {
    // A stamp cannot be taken without a library. Both lists are emptied instead, and the signal
    // still goes out so that chips and panes are read again.
    if (!m_library) {
        m_items->showCells({}, m_portrait);
        m_favorites->showCells({}, false);
        Q_EMIT listChanged();
        return;
    }
    const size_t now = stamp();
    if (m_builtStamp == now) return;
    m_builtStamp = now;
    // Counts full passes only, so builds() tells whether a call did the work or was stopped by the
    // stamp.
    ++m_builds;
    LibraryProvider& lib = *m_library;
    const AppLocalizations& t = l10n();
    HistoryTheme& history = lib.history();

    const MyListSourceFilter source = effectiveSource();
    const QList<MediaItem> base = lib.history().myListBrowseItems(source);
    // Taken from the watchlist before kind and search are applied, so that emptyPane() can tell an
    // empty shelf from filters that match nothing.
    m_ownListEmpty = lib.watchlist().isEmpty();
    const QList<MediaItem> shown = filterItems(base, m_prefs.kind(), m_query, m_prefs.sort(),
                                               [this](const MediaItem& item) { return displayTitle(item); });
    m_portrait = lib.displaySettings().moviesCoverGridPortrait();
    QList<BrowseCellModel::Cell> cells;
    cells.reserve(shown.size());
    HomeShelves& shelves = lib.home().shelves();
    for (const MediaItem& item : shown) {
        BrowseCellModel::Cell cell{item};
        const bool shell = history.isTrackerListShell(item);
        cell.badge = shell ? shellBadgeFor(t, source, item) : shelves.shelfSourceLabelFor(item);
        // The first matching branch wins. A series tagged "simkl-watching" gets the series label;
        // the item's own subtitle is used only for a tagged item that is neither a shell nor a
        // series, and is blank when it has none.
        if (shell)
            cell.subtitle = t.notInLibrary();
        else if (item.kind() == MediaKind::series)
            cell.subtitle = t.series();
        else if (item.tags().contains(QStringLiteral("simkl-watching")))
            cell.subtitle = item.subtitle().value_or(QString());
        cells << cell;
    }
    m_items->showCells(std::move(cells), m_portrait);

    const QList<MediaItem> channels = lib.live().pins().favoriteChannels();
    m_hasFavorites = !channels.isEmpty();
    const QString needle = m_favoritesQuery.trimmed().toLower();
    // Read once for the whole list, so that the programme of each row refers to the same moment.
    const DateTime at = lib.clock().now();
    QList<BrowseCellModel::Cell> favorites;
    for (const MediaItem& channel : channels) {
        if (!needle.isEmpty() && !channel.title().toLower().contains(needle)) continue;
        // A programme "News" in the group "Sports" gives "News · Sports". A missing or blank part
        // is left out together with its separator, so with no programme the line is just "Sports".
        QStringList parts;
        if (const std::optional<EpgProgram> programme = lib.epg().guides().programAt(channel, at))
            if (!programme->title().trimmed().isEmpty()) parts << programme->title().trimmed();
        if (const QString group = channel.group().value_or(QString()).trimmed(); !group.isEmpty())
            parts << group;
        favorites.append(
            {channel, parts.join(QStringLiteral(" · ")), lib.sources().sourceLabelFor(channel), true});
    }
    m_favorites->showCells(std::move(favorites), false);
    // Sent last, when both models and the flags hold the new state, because the panes and chips
    // are read in answer to it.
    Q_EMIT listChanged();
}

// A row outside the model yields no item and is ignored. The item is passed on by value, since a
// rebuild during the lookup may replace the cells that the pointer refers to.
void MyListState::open(int row) {
    const MediaItem* item = m_items->itemAt(row);
    if (!item || !m_library) return;
    m_scope.start(openItem(QPointer<MyListState>(this), *item));
}

// Being static and holding a guarded pointer, the coroutine can outlive the page. Up to the wait
// it uses the page directly, as open() has just passed a live one; afterwards it tests the pointer
// first.
QCoro::Task<> MyListState::openItem(QPointer<MyListState> self, MediaItem item) {
    const MediaNavContext ctx{
        .library = self->m_library, .router = self->router(), .view = self->m_scope.token()};
    // Signals only on a real change, so repeated reports of the same state stay silent, and does
    // nothing once the page is gone.
    const auto resolving = [self](bool on) {
        if (!self || self->m_resolving == on) return;
        self->m_resolving = on;
        Q_EMIT self->resolvingChanged();
    };
    std::optional<MediaItem> local = co_await MediaItemNavigation::resolveTrackerShell(ctx, item, resolving);
    // No local title means that there is nothing to open, so the page stays where it is.
    if (!local || !self) co_return;
    self->push(local->kind() == MediaKind::series ? QStringLiteral("/series") : QStringLiteral("/player"),
               *local);
}

// Starred channels need no lookup and go straight to the player.
void MyListState::openFavorite(int row) {
    if (const MediaItem* item = m_favorites->itemAt(row)) push(QStringLiteral("/player"), *item);
}

} // namespace zelv

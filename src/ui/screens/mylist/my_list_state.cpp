#include "ui/screens/mylist/my_list_state.h"

#include "ingest/rules/vod_grouping.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "storage/stores/library_store.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include <QHashFunctions>

#include <algorithm>

namespace zelv {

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
    default:
        return toName(source);
    }
}

} // namespace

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

QList<MyListSourceFilter> MyListState::offeredSources() {
    return {MyListSourceFilter::all, MyListSourceFilter::local};
}

MyListSourceFilter MyListState::effectiveSourceOf(MyListSourceFilter saved,
                                                  const QList<MyListSourceFilter>& offered) {
    const MyListSourceFilter source =
        saved == MyListSourceFilter::simkl ? MyListSourceFilter::simklWatching : saved;
    return offered.contains(source) ? source : MyListSourceFilter::all;
}

MyListSourceFilter MyListState::effectiveSource() const {
    return effectiveSourceOf(m_prefs.source(), offeredSources());
}

QList<MediaItem> MyListState::filterItems(const QList<MediaItem>& items, MyListKindFilter kind,
                                          const QString& query, MyListSort sort,
                                          const std::function<QString(const MediaItem&)>& titleOf) {
    const QString needle = query.trimmed().toLower();
    QList<std::pair<QString, MediaItem>> kept;
    for (const MediaItem& item : items) {
        const MediaKind k = item.kind();
        if (kind == MyListKindFilter::movies &&
            (k == MediaKind::series || item.isEpisode() || k == MediaKind::live || k == MediaKind::catchup))
            continue;
        if (kind == MyListKindFilter::series && k != MediaKind::series) continue;
        QString title = titleOf(item).toLower();
        if (!needle.isEmpty() && !title.contains(needle)) continue;
        kept.append({std::move(title), item});
    }
    if (sort == MyListSort::titleAsc)
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<MediaItem> out;
    out.reserve(kept.size());
    for (auto& [title, item] : kept)
        out.append(std::move(item));
    return out;
}

MyListState::EmptyPane MyListState::emptyPaneFor(const AppLocalizations& l10n, MyListSourceFilter source,
                                                 bool ownListEmpty) {
    // Every tracker list is empty in this build, so a tracker source explains how to link it.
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

QVariantMap MyListState::favoritesEmptyPane() const {
    if (!m_hasFavorites)
        return paneMap(
            {QStringLiteral("\u2605"), l10n().noChannelsInThisList(), l10n().starLiveChannelsHelp()});
    if (m_favorites->count() == 0)
        return paneMap({QStringLiteral("\u2298"), l10n().noMatches(), l10n().myListNoFilterMatches()});
    return {};
}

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
    run([](std::shared_ptr<LibraryStore> store,
           MyListUiPrefs prefs) -> QCoro::Task<> { co_await store->saveMyListUiPrefs(prefs); }(store, prefs),
        QStringLiteral("save my list choices"));
}

QCoro::Task<> MyListState::loadPrefs() {
    QPointer<MyListState> self = this;
    std::shared_ptr<LibraryStore> store = m_library->storePtr();
    const MyListUiPrefs loaded = co_await store->loadMyListUiPrefs();
    if (!self) co_return;
    m_prefs = applyMyListInitialSource(loaded, m_initialSource);
    m_prefsLoaded = true;
    m_builtStamp.reset();
    rebuild();
}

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

size_t MyListState::stamp() const {
    const LibraryProvider& lib = *m_library;
    const LivePins& pins = lib.live().pins();
    return qHashMulti(0, quintptr(lib.watchlistList().get()), lib.watchlist().size(),
                      pins.favoriteChannelIds(), pins.livePinsRevision(),
                      int(lib.displaySettings().moviesCoverOrientation()), lib.epg().epgRevision(),
                      lib.sources().sourcesRevision(), m_query, m_favoritesQuery, int(m_prefs.kind()),
                      int(m_prefs.source()), int(m_prefs.sort()), m_prefsLoaded);
}

void MyListState::refresh() {
    m_items->setLibrary(m_library);
    m_favorites->setLibrary(m_library);
    if (m_library && !m_prefsAsked) {
        m_prefsAsked = true;
        run(loadPrefs(), QStringLiteral("load my list choices"));
    }
    rebuild();
}

void MyListState::rebuild() {
    if (!m_library) {
        m_items->showCells({}, m_portrait);
        m_favorites->showCells({}, false);
        Q_EMIT listChanged();
        return;
    }
    const size_t now = stamp();
    if (m_builtStamp == now) return;
    m_builtStamp = now;
    ++m_builds;
    LibraryProvider& lib = *m_library;
    const AppLocalizations& t = l10n();
    HistoryTheme& history = lib.history();

    const MyListSourceFilter source = effectiveSource();
    const QList<MediaItem> base = lib.history().myListBrowseItems(source);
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
        cell.badge = shell ? t.watching() : shelves.shelfSourceLabelFor(item);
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
    const DateTime at = lib.clock().now();
    QList<BrowseCellModel::Cell> favorites;
    for (const MediaItem& channel : channels) {
        if (!needle.isEmpty() && !channel.title().toLower().contains(needle)) continue;
        QStringList parts;
        if (const std::optional<EpgProgram> programme = lib.epg().guides().programAt(channel, at))
            if (!programme->title().trimmed().isEmpty()) parts << programme->title().trimmed();
        if (const QString group = channel.group().value_or(QString()).trimmed(); !group.isEmpty())
            parts << group;
        favorites.append(
            {channel, parts.join(QStringLiteral(" · ")), lib.sources().sourceLabelFor(channel), true});
    }
    m_favorites->showCells(std::move(favorites), false);
    Q_EMIT listChanged();
}

void MyListState::open(int row) {
    const MediaItem* item = m_items->itemAt(row);
    if (!item || !m_library) return;
    if (m_library->history().isTrackerListShell(*item)) {
        // Resolving a tracker row needs the tracker sync, which this build does not have.
        AppMessenger::instance().showMessage(l10n().noLocalStreamYet());
        return;
    }
    push(item->kind() == MediaKind::series ? QStringLiteral("/series") : QStringLiteral("/player"), *item);
}

void MyListState::openFavorite(int row) {
    if (const MediaItem* item = m_favorites->itemAt(row)) push(QStringLiteral("/player"), *item);
}

} // namespace zelv

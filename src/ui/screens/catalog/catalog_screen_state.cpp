/*
 * Builds the on-demand tab for films or series, either as poster shelves with trending and popular
 * rows or as a filterable category list. Changes to inputs and library notifications meet in
 * `refresh`, which compares a stamp of what the page depends on with the one it was built under,
 * then keeps the page, builds it now or defers the build. Shelves draw from a cache of samples;
 * misses, outdated samples and empty shelves near the scroll position start tasks that fill the
 * cache and refresh again. Three sets of category ids record which of these tasks are running and
 * keep them from overlapping.
 */
#include "ui/screens/catalog/catalog_screen_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "ingest/rules/display_name_cleaning.h"
#include "ingest/rules/live_category_order.h"
#include "ingest/rules/source_colors.h"
#include "ingest/rules/source_filters.h"
#include "ingest/rules/source_pickers.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/home/discovery_shelves.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/search/library_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_theme.h"
#include "models/catalog_category_args.h"
#include "models/tmdb_credentials.h"
#include "storage/stores/preference_store.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_localization.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace zelv {

using namespace std::chrono_literals;

namespace {

const QString kTag = QStringLiteral("vod");

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Addition gives the same total in whatever order the set is walked, so equal sets add the same
// value to the page stamp. An empty set gives 0.
size_t hashIds(const QSet<QString>& ids) {
    // Order-free: the sum of the element hashes.
    size_t h = 0;
    for (const QString& id : ids)
        h += qHash(id);
    return h;
}

const char* flag(bool b) {
    return b ? "true" : "false";
}

} // namespace

CatalogScreenState::CatalogScreenState(QObject* parent)
    : BranchTabState(parent), m_shelves(std::make_unique<CatalogShelvesModel>()),
      m_trending(std::make_unique<MediaItemListModel>()), m_popular(std::make_unique<MediaItemListModel>()),
      m_browse(std::make_unique<CatalogBrowseControls>()) {
    m_trending->setCompact(true);
    m_popular->setCompact(true);
    // The typed text takes effect when this timer fires. If the mode was left in the meantime
    // nothing happens, and `toggleMode` picks the text up on return.
    m_filterTimer = UiClock::instance().newTimer([this] {
        if (!m_categoryMode) return;
        m_filterText = m_filterInput;
        invalidatePage();
        refresh();
    });
    m_deferredTimer = UiClock::instance().newTimer([this] {
        // Cleared before the returns below, so a run that does nothing still lets a later one be
        // scheduled.
        m_deferredScheduled = false;
        if (!m_library || !m_tabVisible || m_covered) return;
        if (m_scrolling) {
            // Once the gesture ends (setScrolling) the rebuild is asked for again.
            m_waitingForScrollEnd = true;
            return;
        }
        // Without this mark `refresh` would see a built but outdated page and schedule this timer
        // again instead of building.
        m_pageDirty = true;
        refresh();
    });
    m_warmTimer = UiClock::instance().newTimer([this] {
        m_warmScheduled = false;
        if (!m_categoryMode) warmEmptyShelves();
    });
    // The shelves model calls back here for what a shelf shows. The sample callback is more than a
    // getter: on a miss or an outdated sample it can start a query.
    m_shelves->setSource({
        .sample = [this](const IptvCategory& c) { return sampleFor(c); },
        .loading = [this](const IptvCategory& c) { return shelfLoading(c); },
        .favorite =
            [this](const IptvCategory& c) {
                return m_library && m_library->live().pins().isFavoriteCategory(c);
            },
        .portrait =
            [this](const QList<MediaItem>& items) {
                return !m_library || m_library->displaySettings().resolveMoviesCoverPortrait(items);
            },
        .emptyText =
            [this] {
                if (!m_library) return QString();
                const CatalogBrowsePrefs& prefs = m_library->vod().browse().catalogBrowsePrefs();
                return prefs.hideWatched() || prefs.hasGenreFilters() ? l10n().noTitlesMatchFilters()
                                                                      : l10n().noTitlesCachedYet();
            },
    });
    connect(m_browse.get(), &CatalogBrowseControls::changed, this,
            [this](const CatalogBrowsePrefs& prefs) { setBrowse(prefs); });
    connect(m_browse.get(), &CatalogBrowseControls::filtersRequested, this, &CatalogScreenState::openFilters);
    // This runs before a library is bound, so the saved ids are taken as they are and matched with
    // the sources later, in `effectiveSourceKeys`.
    start(restoreSourceFilter(), QStringLiteral("restore source filter"));
}

CatalogScreenState::~CatalogScreenState() {
    // The tasks and the shelves' callbacks both refer to this object, so the scope, the
    // connections and the samples are released here while the members still exist.
    m_scope.dispose();
    disconnectLibrary();
    m_shelves->dropSamples();
}

void CatalogScreenState::start(QCoro::Task<> task, const QString& what) {
    m_scope.start(std::move(task), [what](std::exception_ptr error) {
        ZelvLog::w(QStringLiteral("uncaught"), u"catalog " + what + u": " + describe(std::move(error)));
    });
}

// ---- inputs ----

QList<QMetaObject::Connection> CatalogScreenState::bindLibrary(LibraryProvider* library) {
    m_shelves->setLibrary(library);
    m_trending->setLibrary(library);
    m_popular->setLibrary(library);
    // Samples, task marks and stamps describe the previous library. Clearing
    // `m_demandHydrateQueued` makes the first build with the new one ask for its data again, and
    // `m_hydratePending` lets an empty page count as loading until that is settled.
    resetShelfState();
    m_built = false;
    m_dataStamp.reset();
    m_demandHydrateQueued = false;
    m_hydratePending = true;
    // Without a library the models and the state above are still reset, and there is nothing to
    // follow.
    if (!library) return {};
    const auto follow = [this] { onLibraryNotified(); };
    QList<QMetaObject::Connection> followed = {
        connect(library, &ChangeNotifier::changed, this, follow),
        connect(&library->sources(), &SourcesTheme::sourcesChanged, this, follow),
        connect(&library->sources(), &SourcesTheme::sourceLabelsChanged, this, follow),
        connect(&library->vod(), &VodTheme::vodChanged, this, follow),
        connect(&library->vod().prefetch(), &VodPrefetch::vodBusyChanged, this, follow),
        connect(&library->vod().browse(), &VodBrowse::categoriesChanged, this, follow),
        connect(&library->vod().browse(), &VodBrowse::browsePrefsChanged, this, follow),
        connect(&library->startup(), &StartupTheme::loadingChanged, this, follow),
    };
    m_browse->setPrefs(library->vod().browse().catalogBrowsePrefs());
    start(restoreBrowsePrefs(), QStringLiteral("browse prefs"));
    return followed;
}

void CatalogScreenState::setScrolling(bool scrolling) {
    if (scrolling == m_scrolling) return;
    m_scrolling = scrolling;
    Q_EMIT inputsChanged();
    // The rebuild that was held back during the gesture is scheduled once, and the mark is cleared
    // so that the end of the next gesture does not repeat it.
    if (!scrolling && m_waitingForScrollEnd) {
        m_waitingForScrollEnd = false;
        scheduleDeferredRebuild();
    }
}

void CatalogScreenState::setScrollOffset(double offset) {
    if (offset == m_scrollOffset) return;
    m_scrollOffset = offset;
    Q_EMIT inputsChanged();
    // A new offset moves the window of shelves that `warmEmptyShelves` looks at. The category list
    // has no posters to warm.
    if (!m_categoryMode) scheduleWarmPass();
}

void CatalogScreenState::setShelfHeight(double height) {
    // Heights of zero or less are ignored, as the value later divides the scroll offset.
    if (height <= 0 || height == m_shelfHeight) return;
    m_shelfHeight = height;
    Q_EMIT inputsChanged();
}

// Tab 1 is series and every other number is films. The task marks are keyed by category id without
// the kind, so they are cleared along with the samples on a change.
void CatalogScreenState::setTab(int tab) {
    const IptvCategoryKind kind = tab == 1 ? IptvCategoryKind::series : IptvCategoryKind::vod;
    if (kind == m_kind) return;
    m_kind = kind;
    resetShelfState();
    invalidatePage();
    refresh();
}

// The text is taken over directly and not through the timer, so the first list after the switch is
// already filtered.
void CatalogScreenState::toggleMode() {
    m_categoryMode = !m_categoryMode;
    // The text stays across modes and applies again on return.
    if (m_categoryMode) m_filterText = m_filterInput;
    invalidatePage();
    refresh();
}

void CatalogScreenState::setCategoryFilter(const QString& text) {
    if (text == m_filterInput) return;
    m_filterInput = text;
    Q_EMIT inputsChanged();
    if (!m_categoryMode) return;
    // Stopping and starting again restarts the delay with each keystroke, so the list is filtered
    // once after typing pauses.
    m_filterTimer->stop();
    m_filterTimer->start(kFilterDebounce, false);
}

// ---- the source filter ----

QStringList CatalogScreenState::effectiveSourceKeys() const {
    // The saved selection is matched on each call with the sources that are visible now and supply
    // a catalogue. A source that is hidden or removed therefore counts at once, without a change
    // to `m_sourceFilterIds`. An empty result stands for all sources.
    if (!m_library || m_sourceFilterIds.isEmpty()) return {};
    QSet<QString> known;
    for (const IptvSource& s : m_library->sources().parentalVisibleSources())
        if (iptvSourceContributesCatalog(s)) known.insert(s.id());
    return normalizeSourceSelection(m_sourceFilterIds, known);
}

// Turns the empty list into no value, which is how the queries and the category route are told not
// to restrict by source.
std::optional<QSet<QString>> CatalogScreenState::keysArg() const {
    const QStringList keys = effectiveSourceKeys();
    if (keys.isEmpty()) return std::nullopt;
    return QSet<QString>(keys.begin(), keys.end());
}

bool CatalogScreenState::sourceChipShown() const {
    return m_library &&
           catalogPickerSources(m_sourceFilterIds, m_library->sources().parentalVisibleSources()).size() > 1;
}

QString CatalogScreenState::sourceChipLabel() const {
    if (!m_library) return l10n().allSources();
    const QList<IptvSource> sources = m_library->sources().parentalVisibleSources();
    return sourceFilterChipLabel(
        l10n().allSources(), [](int n) { return l10n().nSources(n); },
        [&sources](const QString& id) {
            // An id with no visible source is shown as the id itself, so the label does not come
            // out blank.
            for (const IptvSource& s : sources)
                if (s.id() == id) return s.name();
            return id;
        },
        effectiveSourceKeys());
}

QString CatalogScreenState::sourceChipColor() const {
    const QStringList keys = effectiveSourceKeys();
    // A colour belongs to one source, so it is given for a selection of exactly one.
    if (!m_library || keys.size() != 1) return {};
    const std::optional<SourceColor> color = m_library->sources().colorForSourceId(keys.first());
    return color ? encodeSourceColor(*color) : QString();
}

QVariantList CatalogScreenState::sourceChoices() const {
    QVariantList out;
    if (!m_library) return out;
    const QStringList keys = effectiveSourceKeys();
    for (const IptvSource& s : catalogPickerSources(keys, m_library->sources().parentalVisibleSources())) {
        const std::optional<SourceColor> color = m_library->sources().colorForSourceId(s.id());
        out.append(QVariantMap{{QStringLiteral("id"), s.id()},
                               {QStringLiteral("name"), s.name()},
                               {QStringLiteral("color"), color ? encodeSourceColor(*color) : QString()},
                               {QStringLiteral("selected"), keys.contains(s.id())}});
    }
    return out;
}

void CatalogScreenState::pickSources(const QStringList& ids) {
    if (!m_library) return;
    QSet<QString> known;
    for (const IptvSource& s : m_library->sources().parentalVisibleSources())
        if (iptvSourceContributesCatalog(s)) known.insert(s.id());
    const QStringList selection = normalizeSourceSelection(ids, known);
    // Picking the same selection again ends here, before the samples are thrown away and the value
    // is saved.
    if (sourceSelectionStamp(selection) == sourceSelectionStamp(m_sourceFilterIds)) return;
    m_sourceFilterIds = selection;
    resetShelfState();
    invalidatePage();
    start(persistSourceFilter(), QStringLiteral("save source filter"));
    refresh();
}

QCoro::Task<> CatalogScreenState::restoreSourceFilter() {
    const LivenessToken alive = m_scope.token();
    const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
    if (!alive || !store) co_return;
    const QStringList ids = decodeSourceSelection(store->getString(kSourceFilterKey));
    if (ids.isEmpty()) co_return;
    // The ids are stored even when no library is bound: `refresh` then returns at once, and the
    // mark left by `invalidatePage` has the page built later.
    m_sourceFilterIds = ids;
    invalidatePage();
    refresh();
}

QCoro::Task<> CatalogScreenState::persistSourceFilter() {
    // The selection is encoded before the first wait, so a later pick does not alter what this
    // call writes. No member is used after the wait, so no token is needed.
    const QString value = encodeSourceSelection(m_sourceFilterIds);
    const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
    if (store) co_await store->setString(kSourceFilterKey, value);
}

// ---- browse options ----

QCoro::Task<> CatalogScreenState::restoreBrowsePrefs() {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    if (!lib) co_return;
    const CatalogBrowsePrefs prefs = co_await lib->vod().browse().loadCatalogBrowsePrefs();
    if (!alive || !m_library) co_return;
    m_browse->setPrefs(prefs);
    // Samples taken before the stored options arrived may not fit them. The cache, its order and
    // its revisions go together, so the eviction order does not name samples that are gone.
    m_sampleCache.clear();
    m_sampleOrder.clear();
    m_sampleRevisions.clear();
    invalidatePage();
    refresh();
}

void CatalogScreenState::setBrowse(const CatalogBrowsePrefs& prefs) {
    if (!m_library) return;
    // The page is marked before the options are handed over, so a notification caused by saving
    // them builds at once instead of being deferred.
    invalidatePage();
    m_sampleCache.clear();
    m_sampleOrder.clear();
    m_sampleRevisions.clear();
    start(m_library->vod().browse().setCatalogBrowsePrefs(prefs), QStringLiteral("save browse prefs"));
    refresh();
}

void CatalogScreenState::openFilters() {
    if (!m_library) return;
    m_browse->setGenres(
        m_library->vod().browse().catalogBrowseGenreOptions(m_kind == IptvCategoryKind::series));
    Q_EMIT filtersOpened();
}

// ---- categories ----

QList<IptvCategory> CatalogScreenState::categories() const {
    if (!m_library) return {};
    VodBrowse& browse = m_library->vod().browse();
    const bool series = m_kind == IptvCategoryKind::series;
    QList<IptvCategory> list = series ? browse.seriesCategories() : browse.vodCategories();
    const QStringList keys = effectiveSourceKeys();
    // With sources selected, a category stays if at least one of them has it for the current kind.
    if (!keys.isEmpty()) {
        QList<IptvCategory> kept;
        for (const IptvCategory& c : std::as_const(list))
            if (std::any_of(keys.begin(), keys.end(), [&](const QString& key) {
                    return browse.onDemandCategoryMatchesSource(c, series, key);
                }))
                kept.append(c);
        list = std::move(kept);
    }
    // Ordering scores every name against the locale: a page rebuild per arriving shelf would
    // do it again for the same list. The same list, favourites and locale give the same order.
    const QStringList favorites = m_library->live().pins().favoriteCategoryIds();
    const IptvLocale locale = IptvLocaleHints::contentLocale();
    // Qt lists share their buffer until one is written to, so the same address and size mean the
    // same list without comparing names. The cache holds a copy in `from`, which keeps that buffer
    // alive and its address from being reused. A list narrowed by source is a new buffer on each
    // call and is ordered again.
    if (m_orderedCache && m_orderedCache->from.constData() == list.constData() &&
        m_orderedCache->from.size() == list.size() && m_orderedCache->favorites == favorites &&
        m_orderedCache->locale == locale)
        return m_orderedCache->ordered;
    QList<IptvCategory> ordered = iptvCategoriesWithFavoritesFirst(list, favorites, locale);
    m_orderedCache = OrderedCategories{list, favorites, locale, ordered};
    return ordered;
}

QList<IptvCategory> CatalogScreenState::filteredCategories() const {
    const QList<IptvCategory> all = categories();
    // The text is trimmed and lowercased, and a match in either the cleaned or the raw name is
    // enough, so a prefix that cleaning removes can still be searched for.
    const QString needle = m_filterText.trimmed().toLower();
    if (needle.isEmpty()) return all;
    QList<IptvCategory> out;
    for (const IptvCategory& c : all)
        if (cleanIptvDisplayName(c.name()).toLower().contains(needle) || c.name().toLower().contains(needle))
            out.append(c);
    return out;
}

QString CatalogScreenState::categoryHeader() const {
    if (!m_library) return l10n().categories();
    // Counts what the last build put on the page, so the numbers follow the filter. With 3
    // favourites among 12 shown it gives the 3, the word for favourites and then 12; with none, 12
    // and the word for categories.
    const QList<IptvCategory>& shown = m_pageCategories;
    if (shown.isEmpty()) return l10n().categories();
    int favorites = 0;
    for (const IptvCategory& c : shown)
        if (m_library->live().pins().isFavoriteCategory(c)) ++favorites;
    if (favorites == 0) return QString::number(shown.size()) + u' ' + l10n().categories().toLower();
    return QString::number(favorites) + u' ' + l10n().favorites().toLower() + u" · " +
           QString::number(shown.size());
}

QString CatalogScreenState::emptyText() const {
    if (m_pageState == QLatin1String("loading")) return l10n().loadingCategories();
    if (m_pageState == QLatin1String("empty")) return l10n().noCategoriesYet();
    // A filter that matches nothing leaves the page state at content, because categories do exist,
    // so this case is told apart here.
    if (m_categoryMode && m_pageCategories.isEmpty()) return l10n().noCategoriesMatch();
    return {};
}

void CatalogScreenState::openCategory(int row) {
    const IptvCategory* c = m_shelves->categoryAt(row);
    RouterPort* router = m_router ? m_router : RouterPort::current();
    if (!c || !router) return;
    // The source selection travels with the category, so the opened screen queries the same
    // sources as the shelf did.
    const CatalogCategoryArgs args(*c, keysArg());
    router->push(QStringLiteral("/catalog/category"), QString::fromStdString(args.toJson()));
}

void CatalogScreenState::toggleFavorite(int row) {
    const IptvCategory* c = m_shelves->categoryAt(row);
    if (!c || !m_library) return;
    start(m_library->live().pins().toggleFavoriteCategory(*c), QStringLiteral("favourite category"));
}

void CatalogScreenState::openItem(const MediaItem& item) {
    RouterPort* router = m_router ? m_router : RouterPort::current();
    if (!router) return;
    router->push(item.kind() == MediaKind::series ? QStringLiteral("/series") : QStringLiteral("/title"),
                 MediaItemNavigation::extraOf(item));
}

void CatalogScreenState::openShelfItem(int shelfRow, int itemRow) {
    MediaItemListModel* items = m_shelves->itemsAt(shelfRow);
    const MediaItem* item = items ? items->itemAt(itemRow) : nullptr;
    if (item) openItem(*item);
}

void CatalogScreenState::openDiscoveryItem(const QString& shelf, int itemRow) {
    // Every name other than popular means the trending row.
    MediaItemListModel* items = shelf == QLatin1String("popular") ? m_popular.get() : m_trending.get();
    if (const MediaItem* item = items->itemAt(itemRow)) openItem(*item);
}

// ---- the page ----

bool CatalogScreenState::hydrateBlocking() const {
    if (!m_library) return false;
    const VodStore& store = m_library->vod().store();
    // All four conditions must hold: this screen's request is still open, nothing is hydrated yet,
    // the database is not in use, and the store is not waiting for an idle moment. Failing one of
    // them, an empty shelf or page is not held as loading for this reason.
    return m_hydratePending && !store.vodHydrated() && !store.useVodDb() && !store.vodHydrateIdleWaiting();
}

bool CatalogScreenState::isLoadingPage() const {
    if (!m_library) return true;
    const QStringList keys = effectiveSourceKeys();
    return m_library->startup().loading() || hydrateBlocking() ||
           m_library->vod().prefetch().isVodCatalogLoading(QSet<QString>(keys.begin(), keys.end()));
}

size_t CatalogScreenState::dataStamp() const {
    if (!m_library) return 0;
    const VodStore& store = m_library->vod().store();
    // Covers the catalogue data itself. When it moves, `refresh` drops the page and lets empty
    // shelves be warmed again.
    return qHashMulti(0, store.vodRevision(), m_library->vod().groups().vodPreviewRevision(),
                      store.vodDbGroupsRevision());
}

size_t CatalogScreenState::libraryStamp() const {
    if (!m_library) return 0;
    LibraryProvider& lib = *m_library;
    const QStringList& favorites = lib.live().pins().favoriteCategoryIds();
    VodBrowse& browse = lib.vod().browse();
    // What the page shows from the library has to be represented here; a value left out could
    // change while `refresh` still takes the page for current. The favourites go in by content and
    // order as well as by count, so swapping one for another is noticed.
    return qHashMulti(
        0, lib.sources().sources().size(), lib.sources().sourcesRevision(),
        lib.sources().sourceLabelsRevision(), lib.vod().vodRevision(), lib.vod().prefetch().vodBusyRevision(),
        dataStamp(), browse.vodCategories().size(), browse.seriesCategories().size(), favorites.size(),
        qHashRange(favorites.begin(), favorites.end()), int(lib.displaySettings().moviesCoverOrientation()),
        lib.tmdbDiscoveryStamp(), browse.catalogBrowseStamp(), lib.startup().loading());
}

size_t CatalogScreenState::pageStamp() const {
    // The applied filter text counts, not the typed one, so typing alone does not outdate the
    // page. The two id sets are in it because shelves show a spinner while their category is in
    // one.
    return qHashMulti(libraryStamp(), int(m_kind), m_categoryMode, m_filterText,
                      sourceSelectionStamp(m_sourceFilterIds), m_hydratePending, hashIds(m_warmingIds),
                      hashIds(m_sampleLoadingIds));
}

void CatalogScreenState::invalidatePage() {
    // Clearing `m_built` makes `refresh` skip the stamp comparison. Nothing is built here, so
    // callers go on to `refresh`, or leave the mark for the next one.
    m_built = false;
    m_pageDirty = true;
}

void CatalogScreenState::resetShelfState() {
    // Tasks already running are not stopped by this. When they finish they remove an id that is no
    // longer there, which does nothing.
    m_warmingIds.clear();
    m_sampleLoadingIds.clear();
    m_warmCheckedIds.clear();
    m_revalidatingIds.clear();
    m_sampleCache.clear();
    m_sampleOrder.clear();
    m_sampleRevisions.clear();
}

void CatalogScreenState::onLibraryNotified() {
    if (m_library) m_browse->setPrefs(m_library->vod().browse().catalogBrowsePrefs());
    refresh();
}

void CatalogScreenState::refresh() {
    if (!m_library) return;
    const size_t data = dataStamp();
    // The stored stamp is empty after a library is bound, and an empty optional differs from every
    // value, so the first call invalidates. This runs before the visibility check, so a hidden tab
    // remembers that its page is outdated.
    if (m_dataStamp != data) {
        m_dataStamp = data;
        m_warmCheckedIds.clear();
        invalidatePage();
    }
    // A hidden or covered tab keeps the page it has.
    if (!m_tabVisible || m_covered) return;
    const size_t stamp = pageStamp();
    if (m_built && m_builtStamp == stamp) {
        m_pageDirty = false;
        return;
    }
    // An invalidated page, or one with shelves still loading, is built at once. Other changes wait
    // for the timer, which joins a burst of notifications and holds back while the user scrolls.
    if (!m_built || m_pageDirty || hydrateBlocking() || !m_warmingIds.isEmpty() ||
        !m_sampleLoadingIds.isEmpty())
        buildPage();
    else
        scheduleDeferredRebuild();
}

void CatalogScreenState::scheduleDeferredRebuild() {
    // Five notifications before the timer fires lead to one rebuild.
    if (m_deferredScheduled) return;
    m_deferredScheduled = true;
    m_deferredTimer->start(0ms, false);
}

void CatalogScreenState::buildPage() {
    m_pageDirty = false;
    ++m_pageBuilds;
    // This comes before the rest because it sets `m_hydratePending`, which decides below between
    // the loading and the empty page.
    if (!m_demandHydrateQueued) queueDemandHydrate();
    const QList<IptvCategory> all = categories();
    const QStringList keys = effectiveSourceKeys();
    const QString kind =
        m_kind == IptvCategoryKind::series ? QStringLiteral("series") : QStringLiteral("vod");
    // The test is on the unfiltered list: an empty page means the catalogue has no categories for
    // this kind and these sources, whatever text is typed.
    if (all.isEmpty()) {
        const bool loading = isLoadingPage();
        m_pageState = loading ? QStringLiteral("loading") : QStringLiteral("empty");
        m_pageCategories.clear();
        logUiState(0, keys, loading);
    } else {
        m_pageState = QStringLiteral("content");
        m_pageCategories = m_categoryMode ? filteredCategories() : all;
        logUiState(int(all.size()), keys, false);
    }
    m_shelves->setCategories(m_pageCategories, kind);
    // The category list has no discovery rows, so their models are emptied and not merely hidden.
    if (m_categoryMode) {
        m_trending->setItems({});
        m_popular->setItems({});
    } else {
        rebuildDiscovery(keys);
        if (!m_warmScheduled) scheduleWarmPass();
    }
    // Taken at the end, because the build changes its own inputs: queueing the hydration sets
    // `m_hydratePending`, and asking for samples can mark categories as loading. A stamp from the
    // start would make the next `refresh` take a fresh page for an outdated one.
    m_builtStamp = pageStamp();
    m_built = true;
    Q_EMIT pageChanged();
}

void CatalogScreenState::rebuildDiscovery(const QStringList& keys) {
    // Needs a bound library; `refresh`, through which builds come, returns early without one.
    LibraryProvider& lib = *m_library;
    const bool series = m_kind == IptvCategoryKind::series;
    const CatalogBrowsePrefs& prefs = lib.vod().browse().catalogBrowsePrefs();
    const auto shelf = [&](const QList<MediaItem>& source) {
        QList<MediaItem> kept;
        for (const MediaItem& item : source) {
            // Films here means everything that is neither a series nor an episode, so single
            // episodes appear on neither tab by this route.
            const bool tab = series ? item.kind() == MediaKind::series
                                    : item.kind() != MediaKind::series && !item.isEpisode();
            const QString sourceId = item.sourceId().value_or(QString());
            // A title without a source id passes the source filter, since it cannot be assigned to
            // a source that was left out.
            if (!tab || (!keys.isEmpty() && !sourceId.isEmpty() && !keys.contains(sourceId))) continue;
            kept.append(item);
        }
        kept = lib.home().shelves().collapseHomeShelfItems(kept, kDiscoverySize);
        return lib.vod().browse().applyCatalogBrowseItems(kept, kDiscoverySize, prefs);
    };
    const QList<MediaItem> trending = shelf(lib.home().discovery().tmdbTrendingShelf());
    // A title in both lists stays in trending and is left out of popular. The comparison uses the
    // search's dedupe key and not the id, so entries with different ids can count as one title.
    QSet<QString> trendingKeys;
    for (const MediaItem& item : trending)
        trendingKeys.insert(lib.search().collapse().searchDedupeKey(item));
    QList<MediaItem> popular;
    for (const MediaItem& item : shelf(lib.home().discovery().tmdbPopularShelf()))
        if (!trendingKeys.contains(lib.search().collapse().searchDedupeKey(item))) popular.append(item);
    // Every build of the page comes here: the same titles keep their tiles.
    const auto rows = [](const QList<MediaItem>& items) {
        QList<MediaItemListModel::Row> out;
        out.reserve(items.size());
        for (const MediaItem& item : items)
            out.append({item});
        return out;
    };
    m_trending->refreshRows(rows(trending));
    m_popular->refreshRows(rows(popular));
    // Two empty rows count as a result only after a fetch was attempted with a key set. Before
    // that, or without a key, the page does not report discovery as empty.
    const bool empty = trending.isEmpty() && popular.isEmpty() && lib.tmdbDiscoveryAttempted() &&
                       !lib.tmdbCredentials().apiKey().trimmed().isEmpty();
    if (empty != m_discoveryEmpty) {
        m_discoveryEmpty = empty;
        Q_EMIT pageChanged();
    }
}

void CatalogScreenState::logUiState(int count, const QStringList& keys, bool spinner) {
    if (!m_library) return;
    const VodStore& store = m_library->vod().store();
    const std::optional<QSet<QString>> ids =
        keys.isEmpty() ? std::nullopt : std::optional<QSet<QString>>(QSet<QString>(keys.begin(), keys.end()));
    const QString state = spinner     ? QStringLiteral("spinner")
                          : count > 0 ? QStringLiteral("content")
                                      : QStringLiteral("empty");
    const QString line =
        QStringLiteral(
            "%1 cats=%2 reason=%3 hydratePending=%4 hydrated=%5 hydrating=%6 idleWait=%7 loading=%8")
            .arg(state)
            .arg(count)
            .arg(m_library->vod().prefetch().vodCatalogLoadingReason(ids))
            .arg(QLatin1String(flag(m_hydratePending)), QLatin1String(flag(store.vodHydrated())),
                 QLatin1String(flag(store.vodHydrateRunning() && !store.vodHydrateIdleWaiting())),
                 QLatin1String(flag(store.vodHydrateIdleWaiting())),
                 QLatin1String(flag(m_library->startup().loading())));
    // Builds are frequent, so a line equal to the last one is not logged again; the log then shows
    // changes of state.
    if (line == m_lastUiLogLine) return;
    m_lastUiLogLine = line;
    ZelvLog::i(kTag, u"catalog ui " + line);
}

void CatalogScreenState::queueDemandHydrate() {
    // Set before the task starts, so further builds do not queue a second one; binding a library
    // clears it. If the store is already hydrated, nothing is held as pending.
    m_demandHydrateQueued = true;
    const VodStore& store = m_library->vod().store();
    m_hydratePending = !store.vodHydrated();
    ZelvLog::i(kTag, QStringLiteral("catalog demand hydrate queued pending=%1 hydrated=%2 idleWait=%3")
                         .arg(QLatin1String(flag(m_hydratePending)), QLatin1String(flag(store.vodHydrated())),
                              QLatin1String(flag(store.vodHydrateIdleWaiting()))));
    start(demandHydrate(), QStringLiteral("demand hydrate"));
}

QCoro::Task<> CatalogScreenState::demandHydrate() {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    // After the frame.
    co_await UiClock::instance().timerSource().sleep(0ms);
    if (!alive || !lib) co_return;
    std::exception_ptr failure;
    try {
        co_await lib->vod().store().ensureVodDiskHydrated();
        // The group index is started as a task of its own, so the page does not wait for it and
        // its failure is logged separately.
        if (alive && lib) start(lib->vod().groups().ensureVodGroupIndex(), QStringLiteral("group index"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    // Cleared after a failure too, otherwise `hydrateBlocking` could keep the spinner up with
    // nothing running. The exception is kept until the page is refreshed and then thrown on, to be
    // logged by the handler in `start`.
    m_hydratePending = false;
    invalidatePage();
    refresh();
    if (failure) std::rethrow_exception(failure);
}

// ---- shelf samples ----

QString CatalogScreenState::sampleKey(const IptvCategory& category) const {
    // Kind, category, sources and browse options are all part of the key, so a sample made under
    // one filter is not found under another, and switching back finds the earlier one if it is
    // still cached.
    const QString kind =
        m_kind == IptvCategoryKind::series ? QStringLiteral("series") : QStringLiteral("vod");
    const size_t stamp = m_library ? m_library->vod().browse().catalogBrowsePrefs().stamp() : 0;
    return kind + u':' + category.id() + u':' + encodeSourceSelection(effectiveSourceKeys()) + u':' +
           QString::number(stamp);
}

// Compares ids and their order. A title that changed in other respects counts as the same, and the
// shelf is then left as it is.
bool CatalogScreenState::sameShelfIds(const QList<MediaItem>& a, const QList<MediaItem>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id() != b[i].id()) return false;
    return true;
}

void CatalogScreenState::storeSample(const QString& key, QList<MediaItem> items, int revision) {
    // Removing the key first keeps it in the order list once. The end of the list is the most
    // recently used, the front is what gets evicted first.
    m_sampleOrder.removeOne(key);
    m_sampleOrder.append(key);
    m_sampleCache.insert(key, std::move(items));
    m_sampleRevisions.insert(key, revision);
}

void CatalogScreenState::dropSample(const QString& key) {
    m_sampleOrder.removeOne(key);
    m_sampleCache.remove(key);
    m_sampleRevisions.remove(key);
}

void CatalogScreenState::touchSample(const QString& key) {
    m_sampleOrder.removeOne(key);
    m_sampleOrder.append(key);
}

bool CatalogScreenState::shelfLoading(const IptvCategory& category) const {
    const QString& id = category.id();
    // A shelf being revalidated still has its old sample to show, so it gets no spinner.
    if (m_revalidatingIds.contains(id)) return false;
    if (m_warmingIds.contains(id) || m_sampleLoadingIds.contains(id)) return true;
    return hydrateBlocking();
}

// Answers at once with what there is: a cached sample, else a direct one from the library, else an
// empty list while a task fetches it. Both the drawing of shelves and the warm pass come through
// here.
QList<MediaItem> CatalogScreenState::sampleFor(const IptvCategory& category) {
    if (!m_library) return {};
    VodBrowse& browse = m_library->vod().browse();
    const std::optional<QSet<QString>> keys = keysArg();
    const QString key = sampleKey(category);
    const auto hit = m_sampleCache.constFind(key);
    if (hit != m_sampleCache.constEnd()) {
        // A copy, because a task started below may change the cache and invalidate the iterator.
        const QList<MediaItem> items = *hit;
        touchSample(key);
        // A sample stored at revision 4 is still returned when the catalogue is at 5, and a task
        // checks it in the background. A sample without a stored revision reads as -1 and counts
        // as outdated.
        if (!items.isEmpty() && m_sampleRevisions.value(key, -1) != m_library->vod().vodRevision()) {
            const QString& id = category.id();
            if (m_library->vod().useVodDb() && !m_revalidatingIds.contains(id) &&
                !m_sampleLoadingIds.contains(id) && !m_warmingIds.contains(id))
                start(revalidateShelf(category, key, keys), QStringLiteral("shelf revalidation"));
        }
        return items;
    }
    const int revision = m_library->vod().vodRevision();
    const VodShelfOptions options{.browse = browse.catalogBrowsePrefs(),
                                  .series = m_kind == IptvCategoryKind::series,
                                  .sourceKeys = keys};
    const QList<MediaItem> sample = browse.vodShelfSample(category.name(), kSampleSize, options);
    const QString& id = category.id();
    // An empty direct answer may just mean that the database has to be asked. The id is marked
    // before the task starts, so drawing the shelf again does not start a second query.
    if (sample.isEmpty() && m_library->vod().useVodDb() && !m_sampleLoadingIds.contains(id) &&
        !m_warmingIds.contains(id) && !m_revalidatingIds.contains(id)) {
        m_sampleLoadingIds.insert(id);
        start(loadSample(category, key, keys), QStringLiteral("shelf sample"));
    }
    // Empty samples are not cached, so the next request looks again instead of holding on to an
    // empty shelf.
    if (!sample.isEmpty()) storeSample(key, sample, revision);
    // Eviction starts above the high mark and goes down to the lower one, so it does not run for
    // each new sample. The oldest keys are copied out first, since `dropSample` changes the list
    // they come from.
    if (m_sampleOrder.size() > kCacheHigh) {
        const qsizetype drop = m_sampleOrder.size() - kCacheKeep;
        const QStringList oldest = m_sampleOrder.mid(0, drop);
        for (const QString& k : oldest)
            dropSample(k);
    }
    return sample;
}

// The arguments are taken by value because the task outlives the caller's references. The key was
// formed when the sample was asked for, so a late result is stored under the options of that time.
QCoro::Task<> CatalogScreenState::loadSample(IptvCategory category, QString key,
                                             std::optional<QSet<QString>> keys) {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    std::exception_ptr failure;
    QList<MediaItem> items;
    try {
        items = co_await lib->vod().browse().vodShelfSampleAsync(
            category.name(), kSampleSize,
            {.browse = lib->vod().browse().catalogBrowsePrefs(),
             .series = category.kind() == IptvCategoryKind::series || m_kind == IptvCategoryKind::series,
             .sourceKeys = keys});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    // The mark goes before the refresh and also after a failure, so the shelf is not drawn with a
    // spinner for a query that has ended.
    m_sampleLoadingIds.remove(category.id());
    if (!failure && !items.isEmpty() && lib) {
        storeSample(key, items, lib->vod().vodRevision());
        invalidatePage();
    }
    refresh();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> CatalogScreenState::revalidateShelf(IptvCategory category, QString key,
                                                  std::optional<QSet<QString>> keys) {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    if (!lib || !lib->vod().useVodDb()) co_return;
    const QString id = category.id();
    if (m_revalidatingIds.contains(id) || m_sampleLoadingIds.contains(id) || m_warmingIds.contains(id))
        co_return;
    m_revalidatingIds.insert(id);
    std::exception_ptr failure;
    QList<MediaItem> items;
    try {
        items = co_await lib->vod().browse().vodShelfSampleAsync(
            category.name(), kSampleSize,
            {.browse = lib->vod().browse().catalogBrowsePrefs(),
             .series = m_kind == IptvCategoryKind::series,
             .sourceKeys = keys});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    m_revalidatingIds.remove(id);
    if (!failure && lib) {
        const QList<MediaItem> previous = m_sampleCache.value(key);
        // The revision is recorded even when the titles are the same or the answer is empty, so
        // the shelf is not queried again until the catalogue changes. An empty answer leaves the
        // old sample in place.
        m_sampleRevisions.insert(key, lib->vod().vodRevision());
        // Rebuilding just for a real difference keeps a catalogue update from redrawing shelves
        // whose titles did not change.
        if (!items.isEmpty() && !sameShelfIds(previous, items)) {
            storeSample(key, items, lib->vod().vodRevision());
            invalidatePage();
            refresh();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void CatalogScreenState::scheduleWarmPass() {
    if (m_warmScheduled) return;
    m_warmScheduled = true;
    m_warmTimer->start(0ms, false);
}

void CatalogScreenState::warmEmptyShelves() {
    const QList<IptvCategory>& list = m_pageCategories;
    m_lastPassJobs = 0;
    if (!m_library || list.isEmpty()) return;
    ++m_warmPasses;
    // At least 1, so an unmeasured shelf height cannot divide by zero.
    const double height = std::max(1.0, m_shelfHeight);
    // With an offset of 900 and shelves 300 high the window starts at row 3. The clamp covers
    // overscroll and an offset kept from a longer list.
    const int first = std::clamp(int(std::floor(m_scrollOffset / height)), 0, int(list.size()) - 1);
    bool marked = false;
    for (int i = first; i < std::min<int>(int(list.size()), first + kWarmWindow); ++i) {
        const IptvCategory& c = list[i];
        if (m_warmingIds.contains(c.id()) || m_warmCheckedIds.contains(c.id())) continue;
        if (!sampleFor(c).isEmpty()) {
            m_warmCheckedIds.insert(c.id());
            continue;
        }
        m_warmingIds.insert(c.id());
        // Marked as checked when the job starts, not when it succeeds, so a category that stays
        // empty is not warmed over and over. A new data stamp or a reset clears the mark.
        m_warmCheckedIds.insert(c.id());
        marked = true;
        start(warmJob(c), QStringLiteral("warm shelf"));
        // The rest of the window is left to the next pass: the refresh below builds the page, and
        // the build schedules another pass.
        if (++m_lastPassJobs >= kWarmJobsPerPass) break;
    }
    // A pass that starts no job must not refresh, as build and pass would otherwise keep calling
    // for each other.
    if (marked) {
        invalidatePage();
        refresh();
    }
}

QCoro::Task<> CatalogScreenState::warmJob(IptvCategory category) {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    std::exception_ptr failure;
    try {
        co_await lib->vod().browse().ensureVodCategoryAvailable(category);
        // Without the database no sample is fetched here; once the category has been made
        // available, the next build reads it directly through `sampleFor`.
        if (alive && lib && lib->vod().useVodDb()) {
            const QString key = sampleKey(category);
            const QList<MediaItem> items = co_await lib->vod().browse().vodShelfSampleAsync(
                category.name(), kSampleSize,
                {.browse = lib->vod().browse().catalogBrowsePrefs(),
                 .series = m_kind == IptvCategoryKind::series,
                 .sourceKeys = keysArg()});
            if (alive && lib && !items.isEmpty()) storeSample(key, items, lib->vod().vodRevision());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    // Removed on success and failure alike, and the rebuild follows in both cases, so the spinner
    // ends and the shelf shows its titles or its empty text.
    m_warmingIds.remove(category.id());
    invalidatePage();
    refresh();
    if (failure) std::rethrow_exception(failure);
}

} // namespace zelv

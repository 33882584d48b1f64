/*
 * Loads one category's titles into a poster grid and reloads them when the catalogue or the browse
 * options move on. Work starts once both a library and arguments are present; a first task fetches
 * the stored options and then hands over to `load`, which next pages, retries and option changes
 * use too. Each successful load keeps the stamps it was made under, and library notifications
 * compare them with the current ones to find a stale grid. The coroutines run in `m_scope` and
 * test its token after each wait before they touch members.
 */
#include "ui/screens/catalog/catalog_category_state.h"

#include "base/json.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/rules/display_name_cleaning.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

using namespace std::chrono_literals;

namespace {

const QString kTag = QStringLiteral("vod");

// Rethrowing is how a stored exception gives up its text. The pointer must hold an exception, as
// rethrowing a null one is undefined; something not derived from `std::exception` gets the fixed
// text.
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The route's arguments: category arguments, or a bare category (tagged) for all sources.
std::optional<CatalogCategoryArgs> argsOfJson(const QString& json) {
    if (json.isEmpty()) return std::nullopt;
    const auto doc = JsonDocument::tryParse(json.toStdString());
    if (!doc) return std::nullopt;
    const JsonValue root = doc->root();
    // The full arguments are tried first. A bare category passes only with its route tag, and one
    // that fails to parse counts as no arguments instead of throwing into `setLibrary`.
    if (auto args = CatalogCategoryArgs::tryParse(root)) return args;
    if (root.isObject()) {
        const JsonObject o = root.toObject();
        const JsonValue tag = o.value("__route");
        if (tag.isString() && tag.toString() == QLatin1String("IptvCategory")) {
            try {
                return CatalogCategoryArgs(IptvCategory::fromJson(o));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

} // namespace

CatalogCategoryState::CatalogCategoryState(QObject* parent)
    : QObject(parent), m_items(std::make_unique<PosterGridModel>()),
      m_browse(std::make_unique<CatalogBrowseControls>()) {
    connect(m_browse.get(), &CatalogBrowseControls::changed, this, [this](const CatalogBrowsePrefs& prefs) {
        run(changeBrowse(prefs), QStringLiteral("browse prefs"));
    });
    connect(m_browse.get(), &CatalogBrowseControls::filtersRequested, this,
            &CatalogCategoryState::openFilters);
}

CatalogCategoryState::~CatalogCategoryState() {
    m_scope.dispose();
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
}

// An exception that leaves a task ends here as a log line and changes no view state, so a task
// that must clear a spinner or show an error does that itself. `what` is captured by value because
// the handler can run after the caller has returned.
void CatalogCategoryState::run(QCoro::Task<> task, const QString& what) {
    m_scope.start(std::move(task), [what](std::exception_ptr error) {
        ZelvLog::w(QStringLiteral("uncaught"), u"category " + what + u": " + describe(std::move(error)));
    });
}

LibraryProvider* CatalogCategoryState::library() const {
    return m_library;
}

// Connections to the previous library are dropped before the new one is followed. The router is
// asked for arguments just once: `m_argsSet` is set even when none were found, and `setArgs` sets
// it too, so explicit arguments are not replaced by the route's.
void CatalogCategoryState::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_library = library;
    m_items->setLibrary(library);
    if (library) {
        const auto follow = [this] { onLibraryNotified(); };
        m_connections = {
            connect(library, &ChangeNotifier::changed, this, follow),
            connect(&library->vod(), &VodTheme::vodChanged, this, follow),
            connect(&library->vod().browse(), &VodBrowse::browsePrefsChanged, this, follow),
            connect(&library->sources(), &SourcesTheme::sourceLabelsChanged, this, follow),
            connect(library, &QObject::destroyed, this, [this] { setLibrary(nullptr); }),
        };
        m_browse->setPrefs(library->vod().browse().catalogBrowsePrefs());
        if (!m_argsSet) {
            RouterPort* router = m_router ? m_router : RouterPort::current();
            m_args = router ? argsOfJson(router->currentExtraJson()) : std::nullopt;
            m_argsSet = true;
        }
        start();
    }
    Q_EMIT libraryChanged();
    Q_EMIT changed();
}

PlaybackProvider* CatalogCategoryState::playback() const {
    return m_playback;
}

void CatalogCategoryState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    m_playback = playback;
    Q_EMIT libraryChanged();
}

void CatalogCategoryState::setArgs(std::optional<CatalogCategoryArgs> args) {
    m_args = std::move(args);
    m_argsSet = true;
    Q_EMIT changed();
    start();
}

// Called from both setters, so library and arguments may come in either order. `m_started` keeps
// the first load from running twice.
void CatalogCategoryState::start() {
    if (m_started || !m_library || !m_args) return;
    m_started = true;
    run(firstLoad(), QStringLiteral("load"));
}

QString CatalogCategoryState::title() const {
    return m_args ? cleanIptvDisplayName(m_args->category().name()) : QString();
}

bool CatalogCategoryState::favorite() const {
    return m_library && m_args && m_library->live().pins().isFavoriteCategory(m_args->category());
}

bool CatalogCategoryState::portrait() const {
    return !m_library || m_library->displaySettings().moviesCoverGridPortrait();
}

// The order is the precedence: a running load hides an old error, and an error hides the two texts
// for an empty result. Those differ by whether options that can remove titles are on.
QString CatalogCategoryState::emptyText() const {
    const AppLocalizations& l = uiLocalization().catalogue();
    if (m_loading) return l.loadingEllipsis();
    if (m_error) return *m_error;
    const CatalogBrowsePrefs prefs =
        m_library ? m_library->vod().browse().catalogBrowsePrefs() : CatalogBrowsePrefs::defaults();
    return prefs.hideWatched() || prefs.hasGenreFilters() ? l.noTitlesMatchFilters() : l.noTitlesInCategory();
}

// The library and this object can both go away during a wait, hence the two checks after each. The
// stored options reach the controls before the query, so the controls and the first page agree.
QCoro::Task<> CatalogCategoryState::firstLoad() {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    // After the first frame.
    co_await UiClock::instance().timerSource().sleep(0ms);
    if (!alive || !lib) co_return;
    const CatalogBrowsePrefs prefs = co_await lib->vod().browse().loadCatalogBrowsePrefs();
    if (!alive || !lib) co_return;
    m_browse->setPrefs(prefs);
    co_await load(true);
}

// With `reset` the limit returns to 60 and the category is prepared first; without it the query
// runs at the current `m_limit`, which `loadMore` has already raised. Both paths replace the whole
// grid with the result.
QCoro::Task<> CatalogCategoryState::load(bool reset) {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    if (!lib || !m_args) co_return;
    const IptvCategory category = m_args->category();
    if (reset) {
        m_loading = true;
        m_error.reset();
        m_queryFailed = false;
        m_limit = kPage;
        m_hasMore = true;
        Q_EMIT changed();
        try {
            co_await lib->vod().browse().ensureVodCategoryAvailable(category);
        } catch (const std::exception& e) {
            if (!alive) co_return;
            // The query still runs; what it finds is shown.
            m_error = QString::fromUtf8(e.what());
            Q_EMIT changed();
        }
        if (!alive || !lib) co_return;
    }
    VodBrowse& browse = lib->vod().browse();
    // The stamps are read before the query. If the revision goes from 7 to 8 while it runs, 7 is
    // what gets stored, and the check at the end sees the difference and queues a reload; reading
    // them afterwards would hide that change.
    const size_t browseStamp = browse.catalogBrowseStamp();
    const int revision = lib->vod().vodRevision();
    const int limit = m_limit;
    ++m_queries;
    QList<MediaItem> items;
    try {
        // There is no offset: the second page is a query for 120 titles from the start, not for
        // titles 61 to 120.
        items = co_await browse.queryVodCatalogAsync(browse.catalogBrowsePrefs(), category.name(), limit,
                                                     category.kind() == IptvCategoryKind::series
                                                         ? std::optional<bool>(true)
                                                         : std::optional<bool>(false),
                                                     m_args->sourceKeys());
    } catch (const std::exception& e) {
        if (!alive) co_return;
        // Without this the spinner would stay: the error shows with Retry.
        const QString text = QString::fromUtf8(e.what());
        ZelvLog::w(kTag, u"category page failed: " + text);
        m_loading = false;
        m_loadingMore = false;
        m_queryFailed = true;
        m_error = text;
        Q_EMIT changed();
        co_return;
    }
    if (!alive || !lib) co_return;
    m_items->showItems(items, portrait());
    // A full result means there may be more: 120 titles for a limit of 120 keep paging on, 87 end
    // it. A category of exactly 60 costs one more query, which returns 60 for 120 and ends it.
    m_hasMore = items.size() >= limit;
    m_loading = false;
    m_loadingMore = false;
    m_queryFailed = false;
    m_loadedBrowseStamp = browseStamp;
    m_loadedVodRevision = revision;
    Q_EMIT changed();
    // This must follow the clearing of both loading flags, since the check returns at once while
    // either is set.
    checkStale();
}

QCoro::Task<> CatalogCategoryState::changeBrowse(CatalogBrowsePrefs prefs) {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    if (!lib) co_return;
    // The new options are handed to the library before loading, because `load` takes them from
    // there and not from a parameter.
    co_await lib->vod().browse().setCatalogBrowsePrefs(std::move(prefs));
    if (!alive) co_return;
    co_await load(true);
}

void CatalogCategoryState::onLibraryNotified() {
    if (!m_library) return;
    m_browse->setPrefs(m_library->vod().browse().catalogBrowsePrefs());
    Q_EMIT changed();
    checkStale();
}

void CatalogCategoryState::checkStale() {
    // Notifications during a load are ignored here, as a load that succeeds checks again at its
    // end. The queued flag folds a burst of them into one reload.
    if (!m_library || m_loading || m_loadingMore || m_staleCheckQueued) return;
    const bool browseStale =
        m_loadedBrowseStamp && *m_loadedBrowseStamp != m_library->vod().browse().catalogBrowseStamp();
    const bool catalogueStale = m_loadedVodRevision && *m_loadedVodRevision != m_library->vod().vodRevision();
    if (!browseStale && !catalogueStale) return;
    m_staleCheckQueued = true;
    // The pointer and the token are passed as parameters, which are copied into the coroutine's
    // frame. Captures would live in the lambda object, which is gone once this method returns.
    QPointer<CatalogCategoryState> self = this;
    const LivenessToken alive = m_scope.token();
    // After the frame, checked again.
    auto task = [](QPointer<CatalogCategoryState> self, LivenessToken alive) -> QCoro::Task<> {
        co_await UiClock::instance().timerSource().sleep(0ms);
        if (!alive || !self) co_return;
        // Cleared before the checks below, so that leaving early still lets a later change queue a
        // new check.
        self->m_staleCheckQueued = false;
        if (!self->m_library || self->m_loading || self->m_loadingMore) co_return;
        LibraryProvider& lib = *self->m_library;
        const bool browse = self->m_loadedBrowseStamp &&
                            *self->m_loadedBrowseStamp != lib.vod().browse().catalogBrowseStamp();
        const bool catalogue =
            self->m_loadedVodRevision && *self->m_loadedVodRevision != lib.vod().vodRevision();
        if (!browse && !catalogue) co_return;
        // Changed options give a full reset. A changed catalogue alone reloads at the current
        // limit, so a grid grown to 180 asks for 180 again.
        co_await self->load(browse);
    };
    run(task(self, alive), QStringLiteral("reload"));
}

// With a largest offset of 5000 the next page is asked for beyond 4200. A grid too short to scroll
// has a largest offset of 0, so offset 0 already qualifies.
void CatalogCategoryState::onScroll(double offset, double maxOffset) {
    // After a failed page only Retry asks again: a scroll at the end would repeat the failing
    // query at every step.
    if (m_hasMore && !m_loading && !m_loadingMore && !m_queryFailed && offset > maxOffset - kLoadMoreDistance)
        loadMore();
}

void CatalogCategoryState::loadMore() {
    if (!m_hasMore || m_loadingMore || m_loading) return;
    m_loadingMore = true;
    m_limit += kPage;
    Q_EMIT changed();
    run(load(false), QStringLiteral("next page"));
}

void CatalogCategoryState::retry() {
    if (m_loading || m_loadingMore) return;
    // A failed next page asks for the same page again; a failed first page starts over.
    const bool reset = m_items->count() == 0;
    // The failed page left `m_limit` raised, so a page that failed at 120 is asked for at 120
    // again.
    if (!reset) m_loadingMore = true;
    run(load(reset), QStringLiteral("retry"));
}

void CatalogCategoryState::toggleFavorite() {
    if (!m_library || !m_args) return;
    run(m_library->live().pins().toggleFavoriteCategory(m_args->category()), QStringLiteral("favourite"));
}

void CatalogCategoryState::openItem(int row) {
    const MediaItem* item = m_items->itemAt(row);
    RouterPort* router = m_router ? m_router : RouterPort::current();
    if (!item || !router) return;
    router->push(item->kind() == MediaKind::series ? QStringLiteral("/series") : QStringLiteral("/title"),
                 MediaItemNavigation::extraOf(*item));
}

void CatalogCategoryState::openFilters() {
    if (!m_library || !m_args) return;
    // The genres are set before the signal, so whoever opens the filters on it finds the list
    // filled.
    m_browse->setGenres(m_library->vod().browse().catalogBrowseGenreOptions(
        m_args->category().kind() == IptvCategoryKind::series, m_args->category().name()));
    Q_EMIT filtersOpened();
}

} // namespace zelv

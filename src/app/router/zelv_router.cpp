#include "app/router/zelv_router.h"

#include "foundation/diagnostics/zelv_log.h"
#include "models/deep_links/deep_link_predicates.h"

#include <QUrl>

namespace zelv {

namespace {

enum class Kind { view, instant, redirect };

struct RouteSpec {
    const char* path;
    Kind kind;
    const char* view;
};

// The top-level routes outside the shell, in the order they are matched.
const RouteSpec kRoutes[] = {
    {"/welcome", Kind::view, "WelcomeScreen"},
    {"/restore/alongside", Kind::view, "SyncImportScreen"},
    {"/restore", Kind::view, "SyncRestoreScreen"},
    {"/add", Kind::redirect, ""},
    {"/pair", Kind::redirect, ""},
    {"/iptv", Kind::redirect, ""},
    {"/sports", Kind::view, "SportsScreen"},
    {"/history", Kind::instant, "HistoryScreen"},
    {"/sources", Kind::instant, "SourcesScreen"},
    {"/search", Kind::instant, "SearchScreen"},
    {"/mylist", Kind::instant, "MyListScreen"},
    {"/catalog/category", Kind::view, "CatalogCategoryScreen"},
    {"/captions", Kind::view, "CaptionStyleScreen"},
    {"/series", Kind::view, "SeriesDetailScreen"},
    {"/title", Kind::view, "TitleDetailScreen"},
    {"/player", Kind::instant, "PlayerScreen"},
    {"/cast", Kind::view, "CastRemoteScreen"},
    {"/tv/watch", Kind::instant, "TvLiveOverlayScreen"},
    {"/tv/pair", Kind::view, "TvPairingScreen"},
    {"/genres", Kind::view, "GenreBrowseScreen"},
    {"/collections", Kind::view, "CollectionsScreen"},
    {"/playlists", Kind::view, "PlaylistsScreen"},
    {"/downloads", Kind::view, "DownloadsScreen"},
    {"/downloaded-series", Kind::view, "DownloadedSeriesScreen"},
};

// The shell's branches: location and view, by branch index.
const RouteSpec kBranches[] = {
    {"/home", Kind::view, "HomeScreen"},       {"/tv", Kind::view, "TvScreen"},
    {"/catalog", Kind::view, "CatalogScreen"}, {"/music", Kind::view, "MusicScreen"},
    {"/library", Kind::view, "LibraryScreen"}, {"/settings", Kind::view, "SettingsScreen"},
};

struct SettingsPage {
    const char* path;
    const char* titleKey;
    const char* tab;
};

const SettingsPage kSettingsPages[] = {
    {"general", "settingsGeneral", "SettingsGeneralTab"},
    {"appearance", "settingsAppearance", "SettingsAppearanceTab"},
    {"parental", "parentalControls", "SettingsParentalTab"},
    {"profiles", "settingsProfiles", "SettingsProfilesTab"},
    {"integrations", "settingsIntegrations", "SettingsIntegrationsTab"},
    {"playback", "settingsPlayback", "SettingsPlaybackTab"},
    {"network", "settingsNetwork", "SettingsNetworkTab"},
    {"diagnostics", "settingsDiagnostics", "SettingsDiagnosticsTab"},
    {"sports", "sportsSettings", "SportsSettingsTab"},
};

const RouteSpec* findRoute(const QString& path) {
    for (const RouteSpec& r : kRoutes)
        if (path == QLatin1String(r.path)) return &r;
    return nullptr;
}

int findBranch(const QString& path) {
    for (int i = 0; i < static_cast<int>(std::size(kBranches)); ++i)
        if (path == QLatin1String(kBranches[i].path)) return i;
    return -1;
}

const SettingsPage* findSettingsPage(const QString& path) {
    static const QString prefix = QStringLiteral("/settings/");
    if (!path.startsWith(prefix)) return nullptr;
    const QString rest = path.mid(prefix.size());
    for (const SettingsPage& p : kSettingsPages)
        if (rest == QLatin1String(p.path)) return &p;
    return nullptr;
}

QString pathOf(const QUrl& url) {
    const QString path = url.path();
    return path.isEmpty() ? QStringLiteral("/") : path;
}

bool isLinkForHandling(const QUrl& url) {
    return isExternalDeepLink(url) || isZelvAddSourceLink(url) || isZelvPairLink(url);
}

RoutePage notFound(RoutePage page, const char* key) {
    page.view = QStringLiteral("NotFoundPage");
    page.messageKey = QLatin1String(key);
    return page;
}

} // namespace

const QStringList& ZelvRouter::branchLocations() {
    static const QStringList list = [] {
        QStringList l;
        for (const RouteSpec& b : kBranches)
            l << QLatin1String(b.path);
        return l;
    }();
    return list;
}

ZelvRouter::ZelvRouter(RouterHost& host, const QString& initialRoute, QObject* parent)
    : QObject(parent), m_host(host) {
    QString start = QStringLiteral("/home");
    if (!m_host.openedViaExternalDeepLink() && !initialRoute.isEmpty()) {
        const QUrl url(initialRoute);
        if (pathOf(url) != QLatin1String("/")) start = initialRoute;
    }
    m_branchPages.resize(static_cast<int>(std::size(kBranches)));
    auto page = resolve(start, {});
    if (!page) page = resolve(QStringLiteral("/home"), {});
    setPages({*page});
}

void ZelvRouter::setPages(QList<RoutePage> pages) {
    m_pages = std::move(pages);
    const RoutePage& root = m_pages.first();
    if (root.branch >= 0 && root.branch < m_branchPages.size()) m_branchPages[root.branch] = root;
}

QStringList ZelvRouter::branchViews() const {
    QStringList views;
    for (int i = 0; i < m_branchPages.size(); ++i)
        views << (m_branchPages[i] ? m_branchPages[i]->view : QLatin1String(kBranches[i].view));
    return views;
}

QStringList ZelvRouter::branchPaths() const {
    QStringList paths;
    for (int i = 0; i < m_branchPages.size(); ++i)
        paths << (m_branchPages[i] ? m_branchPages[i]->path : QLatin1String(kBranches[i].path));
    return paths;
}

bool ZelvRouter::isRoute(const QString& path) const {
    return findRoute(path) || findBranch(path) >= 0 || findSettingsPage(path);
}

std::optional<QString> ZelvRouter::topLevelRedirect(const QString& path) const {
    if (m_host.libraryLoading() || m_host.openedViaExternalDeepLink() || m_host.handlingExternalLink())
        return std::nullopt;
    const bool onboarded = m_host.onboardingCompleted();
    static const QStringList open = {QStringLiteral("/welcome"), QStringLiteral("/restore"),
                                     QStringLiteral("/sources"), QStringLiteral("/add"),
                                     QStringLiteral("/pair"),    QStringLiteral("/tv/pair")};
    if (!onboarded && !open.contains(path)) return QStringLiteral("/welcome");
    if (onboarded && path == QLatin1String("/welcome")) return QStringLiteral("/home");
    return std::nullopt;
}

std::optional<RoutePage> ZelvRouter::resolve(const QString& start, const RouteExtra& extra) {
    QString location = start;
    for (int redirects = 0;; ++redirects) {
        if (redirects > kRedirectLimit) {
            ZelvLog::w(QStringLiteral("router"), QStringLiteral("too many redirects from ") + start);
            return buildPage(QStringLiteral("/home"), QStringLiteral("/home"), {});
        }
        const QUrl url(location);
        const QString path = pathOf(url);
        // A relative location only names a route; anything with a scheme is an address.
        if (!url.isRelative() || !isRoute(path)) {
            if (isLinkForHandling(url)) {
                m_host.handleExternalDeepLink(url.toString());
                return std::nullopt;
            }
            location = QStringLiteral("/home");
            continue;
        }
        if (auto target = topLevelRedirect(path)) {
            location = *target;
            continue;
        }
        if (path == QLatin1String("/add") || path == QLatin1String("/pair")) {
            m_host.handleExternalDeepLink(location);
            location = path == QLatin1String("/add") ? QStringLiteral("/sources") : QStringLiteral("/home");
            continue;
        }
        if (path == QLatin1String("/iptv")) {
            location = QStringLiteral("/tv");
            continue;
        }
        return buildPage(location, path, extra);
    }
}

RoutePage ZelvRouter::buildPage(const QString& location, const QString& path, const RouteExtra& extra) const {
    RoutePage page;
    page.location = location;
    page.path = path;
    page.extra = extra;
    if (const int b = findBranch(path); b >= 0) {
        page.branch = b;
        page.view = QLatin1String(kBranches[b].view);
        return page;
    }
    if (const SettingsPage* s = findSettingsPage(path)) {
        page.branch = static_cast<int>(std::size(kBranches)) - 1;
        page.view = QStringLiteral("SettingsSubpage");
        page.messageKey = QLatin1String(s->titleKey);
        page.settingsTab = QLatin1String(s->tab);
        return page;
    }
    const RouteSpec* r = findRoute(path);
    page.view = QLatin1String(r->view);
    page.instant = r->kind == Kind::instant;
    const RouteExtra decoded = ZelvRouteExtraCodec::decode(extra);
    if (path == QLatin1String("/title") || path == QLatin1String("/player") ||
        path == QLatin1String("/series")) {
        const char* missing = path == QLatin1String("/title")    ? "titleNotFound"
                              : path == QLatin1String("/player") ? "nothingToPlay"
                                                                 : "seriesNotFound";
        const auto item = mediaItemOfExtra(decoded);
        // The series page gets the detail page's check: it would otherwise be a way round the lock.
        if (!item || !m_host.parentalAllows(*item)) return notFound(std::move(page), missing);
        page.extra = *item;
        return page;
    }
    if (path == QLatin1String("/catalog/category")) {
        if (!std::holds_alternative<CatalogCategoryArgs>(decoded) &&
            !std::holds_alternative<IptvCategory>(decoded))
            return notFound(std::move(page), "categoryNotFound");
        page.extra = decoded;
        return page;
    }
    if (path == QLatin1String("/mylist")) {
        // A filter, or its name as a screen hands it over; any other value gives no initial filter.
        page.extra = RouteExtra{};
        if (std::holds_alternative<MyListSourceFilter>(decoded)) {
            page.extra = decoded;
        } else if (const auto* plain = std::get_if<RouteExtraJson>(&decoded)) {
            QString name = QString::fromStdString(plain->text).trimmed();
            if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
                name = name.mid(1, name.size() - 2);
            if (const std::optional<MyListSourceFilter> filter = myListSourceFilterFromName(name))
                page.extra = *filter;
        }
        return page;
    }
    return page;
}

void ZelvRouter::goTo(const QString& location, RouteExtra extra) {
    auto page = resolve(location, extra);
    if (!page) return;
    setPages({*page});
    Q_EMIT changed();
}

void ZelvRouter::pushTo(const QString& location, RouteExtra extra) {
    auto page = resolve(location, extra);
    if (!page) return;
    // A shell branch is never stacked: it replaces the pages over the shell.
    if (page->branch >= 0)
        setPages({*page});
    else
        m_pages.append(*page);
    Q_EMIT changed();
}

void ZelvRouter::push(const QString& location, const QVariant& extra) {
    pushTo(location, routeExtraFromVariant(extra));
}

void ZelvRouter::go(const QString& location) {
    goTo(location, {});
}

void ZelvRouter::replaceTop(const QString& location) {
    auto page = resolve(location, {});
    if (!page) return;
    if (m_pages.size() <= 1 || page->branch >= 0) {
        goTo(location, {});
        return;
    }
    m_pages.last() = *page;
    Q_EMIT changed();
}

void ZelvRouter::setPopGuard(QObject* owner, std::function<void()> onAttempt) {
    if (m_popGuardOwner && m_popGuardOwner != owner)
        m_popGuardsBelow.append({m_popGuardOwner, m_popGuardDepth, m_popGuardPath, m_popGuard});
    m_popGuardOwner = owner;
    m_popGuardDepth = m_pages.size();
    m_popGuardPath = top().path;
    m_popGuard = std::move(onAttempt);
}

void ZelvRouter::clearPopGuard(QObject* owner) {
    if (m_popGuardOwner != owner) {
        m_popGuardsBelow.removeIf([owner](const SavedPopGuard& g) { return !g.owner || g.owner == owner; });
        return;
    }
    m_popGuardOwner.clear();
    m_popGuard = nullptr;
    // The page beneath guards its pops again.
    while (!m_popGuardsBelow.isEmpty()) {
        SavedPopGuard below = m_popGuardsBelow.takeLast();
        if (!below.owner) continue;
        m_popGuardOwner = below.owner;
        m_popGuardDepth = below.depth;
        m_popGuardPath = below.path;
        m_popGuard = std::move(below.onAttempt);
        break;
    }
}

void ZelvRouter::pop() {
    // The guarded page on top hears the pop instead.
    if (m_popGuardOwner && m_popGuard && m_pages.size() == m_popGuardDepth && top().path == m_popGuardPath) {
        const std::function<void()> guard = m_popGuard;
        guard();
        return;
    }
    if (m_pages.size() <= 1) {
        if (!top().settingsTab.isEmpty()) goTo(QLatin1String(kBranches[std::size(kBranches) - 1].path), {});
        return;
    }
    m_pages.removeLast();
    // The page uncovered may redirect by now (the welcome page once a restore on top of it
    // completed the onboarding).
    const RoutePage uncovered = top();
    if (auto page = resolve(uncovered.location, uncovered.extra);
        page && (page->location != uncovered.location || page->view != uncovered.view))
        setPages({*page});
    Q_EMIT changed();
}

QString ZelvRouter::currentPath() const {
    return top().path;
}

QString ZelvRouter::currentItemJson() const {
    const std::optional<MediaItem> item = mediaItemOfExtra(top().extra);
    return item ? QString::fromStdString(item->toJson()) : QString();
}

QString ZelvRouter::currentMyListSource() const {
    const auto* filter = std::get_if<MyListSourceFilter>(&top().extra);
    return filter ? toName(*filter) : QString();
}

QString ZelvRouter::currentExtraJson() const {
    const RouteExtra encoded = ZelvRouteExtraCodec::encode(top().extra);
    if (const auto* plain = std::get_if<RouteExtraJson>(&encoded)) return QString::fromStdString(plain->text);
    return {};
}

void ZelvRouter::refresh() {
    const RoutePage current = top();
    auto page = resolve(current.location, current.extra);
    if (!page || (page->location == current.location && page->view == current.view)) return;
    setPages({*page});
    Q_EMIT changed();
}

void ZelvRouter::goBranch(int branch, bool initialLocation) {
    if (branch < 0 || branch >= static_cast<int>(std::size(kBranches))) branch = 0;
    const std::optional<RoutePage>& left = m_branchPages[branch];
    if (initialLocation || !left) {
        go(QLatin1String(kBranches[branch].path));
        return;
    }
    goTo(left->location, left->extra);
}

RouteExtra routeExtraFromVariant(const QVariant& extra) {
    if (extra.metaType() == QMetaType::fromType<RouteExtra>()) return extra.value<RouteExtra>();
    if (extra.metaType() == QMetaType::fromType<QString>())
        return RouteExtraJson{extra.toString().toStdString()};
    return {};
}

} // namespace zelv

/*
 * Drives ZelvRouter against a fake host whose plain fields stand for the library's state, and
 * checks which page, branch and stack each move ends on. Most tests are tables: a case sets the
 * host's flags, builds a new router, makes one move and compares the result. The others follow one
 * router through a series of moves, where each step rests on the stack left by the one before. The
 * codec that turns page extras into JSON text and back, and RouterRefresh, which decides when the
 * router should look at the flags again, are tested without a router.
 */
#include "app/router/router_refresh.h"
#include "app/router/zelv_router.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The router asks the host for its state when it makes a decision, and nothing tells it that a
// field has changed, so a test that changes one calls refresh() next. The defaults describe a
// library that is loaded and onboarded, with no link involved. The tests declare the host before
// the router that uses it, so it is destroyed after it.
struct FakeRouterHost : RouterHost {
    bool loading = false;
    bool onboarded = true;
    bool openedViaLink = false;
    bool handlingLink = false;
    // Ids hidden by the parental lock; an item not listed here is allowed.
    QSet<QString> hiddenIds;
    // Links in the order they were handed over, so a test can also see that a link came once and
    // not twice.
    QStringList handedLinks;

    bool libraryLoading() const override { return loading; }
    bool onboardingCompleted() const override { return onboarded; }
    bool openedViaExternalDeepLink() const override { return openedViaLink; }
    bool handlingExternalLink() const override { return handlingLink; }
    void handleExternalDeepLink(const QString& link) override { handedLinks << link; }
    bool parentalAllows(const MediaItem& item) const override { return !hiddenIds.contains(item.id()); }
};

// Sets no kind. The title follows from the id: "a" gives "Title a".
MediaItem item(const QString& id) {
    return MediaItem({.id = id, .title = u"Title "_s + id, .playUrl = u"http://127.0.0.1/v"_s});
}

// Belongs to source s1, which the source keys in the tests below name as well.
IptvCategory category() {
    return IptvCategory(
        {.id = u"c7"_s, .name = u"Films"_s, .kind = IptvCategoryKind::vod, .sourceId = u"s1"_s});
}

} // namespace

TEST(ZelvRouter, OnboardingRedirect) {
    struct Case {
        const char* location;
        bool loading;
        bool onboarded;
        bool openedViaLink;
        bool handlingLink;
        const char* landsOn;
    };
    const Case cases[] = {
        // A first start goes to the welcome screen, except on the pages onboarding itself uses.
        {"/home", false, false, false, false, "/welcome"},
        {"/settings/network", false, false, false, false, "/welcome"},
        {"/sources", false, false, false, false, "/sources"},
        {"/add?url=x", false, false, false, false, "/sources"},
        {"/pair?code=1", false, false, false, false,
         "/welcome"}, // "/pair" itself stays, then "/home" redirects
        // Nothing is redirected while the library loads, for a link-started process, or while a link runs.
        {"/home", true, false, false, false, "/home"},
        {"/home", false, false, true, false, "/home"},
        {"/home", false, false, false, true, "/home"},
        // Once onboarded the welcome screen leads home.
        {"/welcome", false, true, false, false, "/home"},
        {"/iptv", false, true, false, false, "/tv"},
        {"/nowhere", false, true, false, false, "/home"},
        {"/", false, true, false, false, "/home"},
    };
    for (const Case& c : cases) {
        // A new host and router per case keep one case's stack and flags out of the next. The
        // flags are set first because the constructor already picks a start page by them.
        FakeRouterHost host;
        host.loading = c.loading;
        host.onboarded = c.onboarded;
        host.openedViaLink = c.openedViaLink;
        host.handlingLink = c.handlingLink;
        ZelvRouter router(host);
        router.go(QString::fromLatin1(c.location));
        EXPECT_EQ(router.currentPath(), QString::fromLatin1(c.landsOn)) << c.location;
    }
}

// The start page depends on the route the platform passes in. An empty route and "/" both mean
// home, and in all cases the stack holds one page, so there is nothing to go back to.
TEST(ZelvRouter, InitialLocation) {
    struct Case {
        const char* platformRoute;
        bool openedViaLink;
        const char* landsOn;
    };
    const Case cases[] = {
        {"", false, "/home"},
        {"/", false, "/home"},
        {"/search", false, "/search"},
        // A link-started process ignores the platform's route.
        {"/search", true, "/home"},
    };
    for (const Case& c : cases) {
        FakeRouterHost host;
        host.openedViaLink = c.openedViaLink;
        ZelvRouter router(host, QString::fromLatin1(c.platformRoute));
        EXPECT_EQ(router.currentPath(), QString::fromLatin1(c.landsOn)) << c.platformRoute;
        EXPECT_EQ(router.depth(), 1);
    }
}

// Two rules in turn: the constructor drops the platform's "/welcome" because a link started the
// process, and the refresh after loading does not bring the welcome screen back although
// onboarding is still open.
TEST(ZelvRouter, LinkStartedProcessNeverWelcomes) {
    FakeRouterHost host;
    host.onboarded = false;
    host.openedViaLink = true;
    host.loading = true;
    ZelvRouter router(host, u"/welcome"_s);
    EXPECT_EQ(router.currentPath(), u"/home"_s);
    host.loading = false;
    router.refresh();
    EXPECT_EQ(router.currentPath(), u"/home"_s);
}

TEST(ZelvRouter, RefreshRunsTheRedirectWhenLoadingEnds) {
    FakeRouterHost host;
    host.loading = true;
    host.onboarded = false;
    ZelvRouter router(host);
    // Counts the changed signals, to show that a refresh which leads to the same page stays
    // silent.
    int changes = 0;
    QObject::connect(&router, &ZelvRouter::changed, [&] { ++changes; });
    EXPECT_EQ(router.currentPath(), u"/home"_s);
    // Still loading, so the redirect is held back and the page stays home without a signal.
    router.refresh();
    EXPECT_EQ(changes, 0);
    // With loading over and onboarding open, the same call now moves to the welcome screen and
    // signals once.
    host.loading = false;
    router.refresh();
    EXPECT_EQ(router.currentPath(), u"/welcome"_s);
    EXPECT_EQ(changes, 1);
    // Finishing the onboarding leads away from the welcome screen by the same redirect, without a
    // navigation call.
    host.onboarded = true;
    router.refresh();
    EXPECT_EQ(router.currentPath(), u"/home"_s);
}

// The location is handed over exactly as it came, with its percent signs still encoded. Some links
// also navigate: "/add" goes to the sources page and "/pair" goes home.
TEST(ZelvRouter, LinksAreHandedOver) {
    struct Case {
        const char* location;
        const char* handed; // "" when nothing is handed
        const char* landsOn;
    };
    const Case cases[] = {
        {"/add?url=http%3A%2F%2F127.0.0.1%2Fl.m3u", "/add?url=http%3A%2F%2F127.0.0.1%2Fl.m3u", "/sources"},
        {"/pair?code=ABC", "/pair?code=ABC", "/home"},
        // Unmatched addresses that are links go to link handling and navigate nowhere.
        {"https://127.0.0.1/movie.mkv", "https://127.0.0.1/movie.mkv", "/search"},
        {"magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc", "/search"},
        {"file:///tmp/a.mkv", "file:///tmp/a.mkv", "/search"},
        {"zelv://add?url=x", "zelv://add?url=x", "/search"},
        // A relative location that is no link goes home.
        {"/not/a/route", "", "/home"},
    };
    for (const Case& c : cases) {
        FakeRouterHost host;
        // Starts on the search page, so that staying in place and being sent home can be told
        // apart.
        ZelvRouter router(host, u"/search"_s);
        router.go(QString::fromLatin1(c.location));
        // An empty string in the table stands for an empty list. Comparing the whole list also
        // fails if a link is handed over twice.
        const QStringList expected = *c.handed ? QStringList{QString::fromLatin1(c.handed)} : QStringList{};
        EXPECT_EQ(host.handedLinks, expected) << c.location;
        EXPECT_EQ(router.currentPath(), QString::fromLatin1(c.landsOn)) << c.location;
    }
}

// The branch is the index of the shell's tab, 0 to 5, or -1 for a page outside the tabs. Settings
// subpages share one view and branch 5, and the message key tells them apart.
TEST(ZelvRouter, RouteTable) {
    struct Case {
        const char* location;
        const char* view;
        int branch;
        bool instant;
        const char* messageKey;
    };
    const Case cases[] = {
        {"/home", "HomeScreen", 0, false, ""},
        {"/tv", "TvScreen", 1, false, ""},
        {"/catalog", "CatalogScreen", 2, false, ""},
        {"/music", "MusicScreen", 3, false, ""},
        {"/library", "LibraryScreen", 4, false, ""},
        {"/settings", "SettingsScreen", 5, false, ""},
        {"/settings/parental", "SettingsSubpage", 5, false, "parentalControls"},
        {"/settings/sports", "SettingsSubpage", 5, false, "sportsSettings"},
        {"/welcome", "WelcomeScreen", -1, false, ""},
        {"/sources", "SourcesScreen", -1, true, ""},
        {"/history", "HistoryScreen", -1, true, ""},
        {"/tv/watch", "TvLiveOverlayScreen", -1, true, ""},
        {"/downloaded-series", "DownloadedSeriesScreen", -1, false, ""},
        {"/mylist", "MyListScreen", -1, true, ""},
        // Pages that need an extra show their not-found page without one.
        {"/title", "NotFoundPage", -1, false, "titleNotFound"},
        {"/series", "NotFoundPage", -1, false, "seriesNotFound"},
        {"/player", "NotFoundPage", -1, true, "nothingToPlay"},
        {"/catalog/category", "NotFoundPage", -1, false, "categoryNotFound"},
    };
    for (const Case& c : cases) {
        FakeRouterHost host;
        // Needed even though the host counts as onboarded: without it "/welcome" would be
        // redirected to "/home" and could not be checked here.
        host.loading = true; // no redirects
        ZelvRouter router(host);
        router.go(QString::fromLatin1(c.location));
        EXPECT_EQ(router.currentView(), QString::fromLatin1(c.view)) << c.location;
        EXPECT_EQ(router.branch(), c.branch) << c.location;
        EXPECT_EQ(router.instant(), c.instant) << c.location;
        EXPECT_EQ(router.messageKey(), QString::fromLatin1(c.messageKey)) << c.location;
    }
}

// The extra may be a typed value or JSON text, and the view shows whether the router could use it.
// A wrong or hidden extra gives the not-found page, except on "/mylist", which opens without its
// filter.
TEST(ZelvRouter, ExtrasAndParentalChecks) {
    struct Case {
        const char* location;
        RouteExtra extra;
        bool hidden; // the item is hidden by the engaged lock
        const char* view;
    };
    const Case cases[] = {
        {"/title", item(u"a"_s), false, "TitleDetailScreen"},
        {"/title", item(u"a"_s), true, "NotFoundPage"},
        // The series page is checked like the detail page.
        {"/series", item(u"a"_s), true, "NotFoundPage"},
        {"/series", item(u"a"_s), false, "SeriesDetailScreen"},
        {"/player", item(u"a"_s), true, "NotFoundPage"},
        // A map with an id and a title but no kind plays as on-demand; without a title nothing plays.
        {"/player", RouteExtraJson{R"({"id":"a","title":"T","playUrl":"http://127.0.0.1/v"})"}, false,
         "PlayerScreen"},
        {"/player", RouteExtraJson{R"({"id":"a","playUrl":"http://127.0.0.1/v"})"}, false, "NotFoundPage"},
        {"/player", RouteExtraJson{"not json"}, false, "NotFoundPage"},
        {"/catalog/category", category(), false, "CatalogCategoryScreen"},
        {"/catalog/category", CatalogCategoryArgs(category(), QSet<QString>{u"s1"_s}), false,
         "CatalogCategoryScreen"},
        {"/catalog/category", item(u"a"_s), false, "NotFoundPage"},
        {"/mylist", MyListSourceFilter::trakt, false, "MyListScreen"},
        {"/mylist", item(u"a"_s), false, "MyListScreen"},
    };
    for (const Case& c : cases) {
        FakeRouterHost host;
        // Hides by id, so it affects just the cases whose item is "a".
        if (c.hidden) host.hiddenIds.insert(u"a"_s);
        ZelvRouter router(host);
        router.pushTo(QString::fromLatin1(c.location), c.extra);
        EXPECT_EQ(router.currentView(), QString::fromLatin1(c.view)) << c.location;
        // The push counts even when the page turns out to be the not-found page: home lies beneath
        // it, and going back works as usual.
        EXPECT_EQ(router.depth(), 2) << c.location;
    }

    FakeRouterHost host;
    ZelvRouter router(host);
    // An empty kind is treated like a missing one. The router stores the JSON as a MediaItem, so
    // the page gets a typed item with the kind filled in as vod.
    router.pushTo(u"/player"_s, RouteExtraJson{R"({"id":"a","title":"T","kind":""})"});
    // Points into the router's own top entry, so it is read before the next push changes the
    // stack.
    const auto* played = std::get_if<MediaItem>(&router.top().extra);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->kind(), MediaKind::vod);
    // An item is no filter for this page, so the router drops it instead of keeping it as the
    // extra.
    router.pushTo(u"/mylist"_s, item(u"a"_s));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(router.top().extra)); // no filter
    EXPECT_EQ(router.currentMyListSource(), QString());
    // A screen hands the filter over by its name, bare or as a JSON text; other names give none.
    for (const auto& [text, name] :
         {std::pair{"local", u"local"_s}, {R"("trakt")", u"trakt"_s}, {"nope", QString()}}) {
        // "local" is the bare name and "trakt" comes in JSON quotes; both are understood. "nope"
        // is no known filter and gives an empty name.
        router.pushTo(u"/mylist"_s, RouteExtraJson{text});
        EXPECT_EQ(router.currentMyListSource(), name) << text;
    }
}

TEST(ZelvRouter, StackAndBranches) {
    FakeRouterHost host;
    ZelvRouter router(host);
    router.pushTo(u"/search"_s, {});
    router.pushTo(u"/title"_s, item(u"a"_s));
    // Home, search and title. The pop below takes off the title and leaves search on top.
    EXPECT_EQ(router.depth(), 3);
    EXPECT_TRUE(router.canPop());
    router.pop();
    EXPECT_EQ(router.currentPath(), u"/search"_s);
    // A shell branch replaces the pages over the shell rather than stacking.
    router.pushTo(u"/tv"_s, {});
    // The stack held home and search; pushing the tab drops both and leaves the tab as the one
    // page.
    EXPECT_EQ(router.depth(), 1);
    EXPECT_FALSE(router.canPop());
    // Popping the last page does nothing, so the stack cannot become empty.
    router.pop();
    EXPECT_EQ(router.currentPath(), u"/tv"_s);
    router.goBranch(5);
    EXPECT_EQ(router.currentPath(), u"/settings"_s);
    // There are six branches, 0 to 5. An index beyond them leads home.
    router.goBranch(9);
    EXPECT_EQ(router.currentPath(), u"/home"_s);
}

TEST(ZelvRouter, BranchesKeepTheirPages) {
    FakeRouterHost host;
    ZelvRouter router(host);
    // branch() describes the page on top, while shellBranch() tells which tab lies beneath it. The
    // two differ once a page covers the shell.
    EXPECT_EQ(router.shellBranch(), 0);
    // Every tab has a view from the start, including those not visited yet, in the order of the
    // branch indexes.
    EXPECT_EQ(router.branchViews(), (QStringList{u"HomeScreen"_s, u"TvScreen"_s, u"CatalogScreen"_s,
                                                 u"MusicScreen"_s, u"LibraryScreen"_s, u"SettingsScreen"_s}));
    router.go(u"/settings/network"_s);
    EXPECT_EQ(router.shellBranch(), 5);
    // No second argument, so the target tab opens where it was left. The catalog has not been used
    // yet and opens on its root page.
    router.goBranch(2);
    EXPECT_EQ(router.currentPath(), u"/catalog"_s);
    // Another tab restores the branch where it was left; its page stays its own meanwhile.
    EXPECT_EQ(router.branchPaths()[5], u"/settings/network"_s);
    router.goBranch(5);
    EXPECT_EQ(router.currentPath(), u"/settings/network"_s);
    EXPECT_EQ(router.branchViews()[5], u"SettingsSubpage"_s);
    // Choosing the current tab again goes back to its root page.
    router.goBranch(5, true);
    // The true passed above asks for the root page, and the remembered path is reset with it, so a
    // later visit does not bring the subpage back.
    EXPECT_EQ(router.currentPath(), u"/settings"_s);
    EXPECT_EQ(router.branchPaths()[5], u"/settings"_s);

    // Pages over the shell leave the branch under them.
    router.pushTo(u"/search"_s, {});
    EXPECT_EQ(router.branch(), -1);
    EXPECT_EQ(router.shellBranch(), 5);
    // A stack that starts outside the shell has no branch under it.
    router.go(u"/title"_s);
    // go() replaces the stack, so the settings tab that lay beneath the search page is gone as
    // well.
    EXPECT_EQ(router.shellBranch(), -1);
}

// Encoding turns a typed extra into JSON text tagged with "__route", and decoding reads the tag to
// build the type again.
TEST(ZelvRouteExtraCodec, RoundTrips) {
    const RouteExtra encodedCategory = ZelvRouteExtraCodec::encode(category());
    const auto* plain = std::get_if<RouteExtraJson>(&encodedCategory);
    ASSERT_NE(plain, nullptr);
    // Compares the start of the text, so the tag has to come first and the id right after it.
    EXPECT_TRUE(plain->text.starts_with(R"({"__route":"IptvCategory","id":"c7")")) << plain->text;
    const RouteExtra back = ZelvRouteExtraCodec::decode(encodedCategory);
    const auto* cat = std::get_if<IptvCategory>(&back);
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(cat->id(), u"c7"_s);
    EXPECT_EQ(cat->name(), u"Films"_s);
    EXPECT_EQ(cat->kind(), IptvCategoryKind::vod);
    EXPECT_EQ(cat->sourceId(), u"s1"_s);

    const MediaItem original = item(u"m1"_s);
    const RouteExtra itemBack = ZelvRouteExtraCodec::decode(ZelvRouteExtraCodec::encode(original));
    const auto* decodedItem = std::get_if<MediaItem>(&itemBack);
    ASSERT_NE(decodedItem, nullptr);
    // Compared as JSON, which covers all the fields that an item writes out instead of a chosen
    // few.
    EXPECT_EQ(decodedItem->toJson(), original.toJson());

    const CatalogCategoryArgs args(category(), QSet<QString>{u"s2"_s, u"s1"_s});
    const RouteExtra argsEncoded = ZelvRouteExtraCodec::encode(args);
    EXPECT_TRUE(
        std::get<RouteExtraJson>(argsEncoded).text.starts_with(R"({"__route":"CatalogCategoryArgs")"));
    const RouteExtra argsBack = ZelvRouteExtraCodec::decode(argsEncoded);
    const auto* decodedArgs = std::get_if<CatalogCategoryArgs>(&argsBack);
    ASSERT_NE(decodedArgs, nullptr);
    EXPECT_EQ(decodedArgs->category().id(), u"c7"_s);
    // The keys are a set, so the order in which they were written to the text does not matter.
    EXPECT_EQ(decodedArgs->sourceKeys(), (QSet<QString>{u"s1"_s, u"s2"_s}));
    // Arguments without source keys keep none.
    const RouteExtra noKeys =
        ZelvRouteExtraCodec::decode(ZelvRouteExtraCodec::encode(CatalogCategoryArgs(category())));
    // No keys and an empty set of keys are different values, and the round trip must not turn the
    // first into the second.
    EXPECT_FALSE(std::get<CatalogCategoryArgs>(noKeys).sourceKeys().has_value());

    // Other values pass through both ways.
    const RouteExtra filter = MyListSourceFilter::plex;
    // std::get throws if the variant holds another type, so these lines check the type as well as
    // the value.
    EXPECT_EQ(std::get<MyListSourceFilter>(ZelvRouteExtraCodec::encode(filter)), MyListSourceFilter::plex);
    EXPECT_EQ(std::get<MyListSourceFilter>(ZelvRouteExtraCodec::decode(filter)), MyListSourceFilter::plex);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ZelvRouteExtraCodec::decode(RouteExtra{})));
    // Plain data that is none of the kinds stays as it is.
    const RouteExtra other = RouteExtraJson{R"({"__route":"IptvCategory","kind":"nope"})"};
    // The tag names a known type, but the kind "nope" cannot be read. Decoding then hands back the
    // text unchanged instead of a category with a made-up kind.
    EXPECT_EQ(std::get<RouteExtraJson>(ZelvRouteExtraCodec::decode(other)).text,
              std::get<RouteExtraJson>(other).text);
}

// RouterRefresh reads the flags when a notifier signals and passes the signal on if they differ
// from the last reading. This spares the router a refresh for library changes that cannot alter a
// redirect.
TEST(RouterRefresh, PassesOnlyFlagChanges) {
    ChangeNotifier first;
    ChangeNotifier second;
    // The reader lambdas capture this by reference, so changing it here changes what the next
    // signal finds.
    RouterFlags flags{.loading = true, .onboarded = false};
    RouterRefresh refresh;
    int refreshes = 0;
    QObject::connect(&refresh, &RouterRefresh::refreshNeeded, [&] { ++refreshes; });
    refresh.attach(&first, [&] { return flags; });
    // Attaching asks for a refresh at once, without waiting for a signal.
    EXPECT_EQ(refreshes, 1);
    Q_EMIT first.changed(); // nothing of interest changed
    EXPECT_EQ(refreshes, 1);
    flags.loading = false;
    Q_EMIT first.changed();
    Q_EMIT first.changed();
    // Two signals but one refresh: the first reports the end of loading, and at the second the
    // flags are as they were last read.
    EXPECT_EQ(refreshes, 2);
    flags.onboarded = true;
    Q_EMIT first.changed();
    EXPECT_EQ(refreshes, 3);
    // After a switch the old library is no longer followed.
    refresh.attach(&second, [&] { return flags; });
    // The flags are the same as before the switch, yet attaching still asks for a refresh, since
    // another library now stands behind them.
    EXPECT_EQ(refreshes, 4);
    flags.onboarded = false;
    Q_EMIT first.changed();
    EXPECT_EQ(refreshes, 4);
    // The change made before the signal from the old notifier is still unreported, so the new one
    // brings it through.
    Q_EMIT second.changed();
    EXPECT_EQ(refreshes, 5);
}

// A settings subpage can be popped even as the one page on the stack: its way back is the settings
// page, not an entry beneath it. The depth is therefore 1 while canPop() is true.
TEST(ZelvRouter, ASettingsPagePopsToTheHub) {
    FakeRouterHost host;
    ZelvRouter router(host);
    router.go(u"/settings/network"_s);
    EXPECT_EQ(router.depth(), 1);
    EXPECT_TRUE(router.canPop());
    router.pop();
    EXPECT_EQ(router.currentPath(), u"/settings"_s);
    // The settings page itself is the root of its branch, so going back ends here.
    EXPECT_FALSE(router.canPop());
    // Pushed from the hub it pops the same way.
    router.pushTo(u"/settings/parental"_s, {});
    router.pop();
    EXPECT_EQ(router.currentPath(), u"/settings"_s);
}

// A guarded page under another guarded page hears its pops again once the upper one lifts its
// guard (the player over the live overlay, then leaving it).
TEST(ZelvRouter, PopGuardsStackWithTheirPages) {
    FakeRouterHost host;
    ZelvRouter router(host);
    router.pushTo(u"/search"_s, {});
    // The guards are registered under the address of an object that stands for the page, and the
    // same object is used to lift them.
    QObject lower;
    QObject upper;
    int lowerPops = 0;
    int upperPops = 0;
    // While a guard is set, pop() calls it instead of leaving the page. The page decides what
    // happens, and the path stays as it was.
    router.setPopGuard(&lower, [&] { ++lowerPops; });
    router.pop();
    EXPECT_EQ(lowerPops, 1);
    EXPECT_EQ(router.currentPath(), u"/search"_s);

    router.pushTo(u"/title"_s, item(u"a"_s));
    router.setPopGuard(&upper, [&] { ++upperPops; });
    router.pop();
    // Just the guard on top is asked; the count of the lower one does not move.
    EXPECT_EQ(upperPops, 1);
    EXPECT_EQ(router.currentPath(), u"/title"_s);
    // The upper page leaves by itself: its guard goes first, then its pop.
    router.clearPopGuard(&upper);
    router.pop();
    EXPECT_EQ(router.currentPath(), u"/search"_s);
    EXPECT_EQ(upperPops, 1);
    // The lower page guards again.
    router.pop();
    EXPECT_EQ(lowerPops, 2);
    EXPECT_EQ(router.currentPath(), u"/search"_s);
    // Lifting a guard that sits beneath another only drops it.
    router.pushTo(u"/title"_s, item(u"b"_s));
    router.setPopGuard(&upper, [&] { ++upperPops; });
    // Takes out the lower guard while the upper one is still on top of it, then the upper one as
    // well, so none is left.
    router.clearPopGuard(&lower);
    router.clearPopGuard(&upper);
    router.pop();
    router.pop();
    // Both pops went through unguarded, from title to search and from search to home, so the
    // counts stay at 2 and 1 and one page remains.
    EXPECT_EQ(lowerPops, 2);
    EXPECT_EQ(upperPops, 1);
    EXPECT_EQ(router.depth(), 1);
}

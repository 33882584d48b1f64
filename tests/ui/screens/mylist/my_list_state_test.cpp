/*
 * Checks the static functions of MyListState against fixed tables, with no window or library
 * behind them. One group narrows and orders a list of items; the others decide which source chips
 * are offered, which saved source takes effect, what badge a shell gets and what an empty pane
 * says. The functions build on each other: offeredSourcesFor yields the list that
 * effectiveSourceOf then checks a saved choice against. Text is compared through the shared
 * localization catalogue.
 */
#include "ui/screens/mylist/my_list_state.h"

#include "l10n/app_localizations.h"
#include "library/startup/library_startup.h"
#include "ui/widgets/ui_localization.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The title doubles as the id, so titles have to differ within a list. Passing an episode number
// turns a vod entry into an episode: "Ep" with 2 is left out by the movies filter although its
// kind is vod.
MediaItem item(const QString& title, MediaKind kind, std::optional<int64_t> episode = std::nullopt) {
    return MediaItem(
        {.id = title, .title = title, .playUrl = u"x"_s, .kind = kind, .episodeNumber = episode});
}

// Comparing title lists checks in one step which items were kept and in what order.
QStringList titles(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& i : items)
        out << i.title();
    return out;
}

// The caller supplies the title lookup to filterItems; here it is the item's plain title, so the
// expected lists can be read straight off the items.
const auto byTitle = [](const MediaItem& i) { return i.title(); };

} // namespace

TEST(MyListState, KindFilterSearchAndOrder) {
    // The input is not in alphabetical order: sorted by title it would start with alpha and end
    // with Zeta. A sort applied by mistake to the recently added order would therefore show in the
    // first row.
    const QList<MediaItem> items = {
        item(u"Zeta"_s, MediaKind::vod),      item(u"alpha"_s, MediaKind::series),
        item(u"Bravo"_s, MediaKind::network), item(u"Ep"_s, MediaKind::vod, 2),
        item(u"Live One"_s, MediaKind::live), item(u"Old Show"_s, MediaKind::catchup),
        item(u"Mike"_s, MediaKind::local)};
    struct Case {
        MyListKindFilter kind;
        QString query;
        MyListSort sort;
        QStringList expected;
    };
    // The query is trimmed and matched without regard to case: "  ONE " finds "Live One", which it
    // would miss with its spaces or capitals kept.
    const Case cases[] = {
        // Recently added keeps the list's order.
        {MyListKindFilter::all,
         {},
         MyListSort::recentlyAdded,
         {u"Zeta"_s, u"alpha"_s, u"Bravo"_s, u"Ep"_s, u"Live One"_s, u"Old Show"_s, u"Mike"_s}},
        // Movies drops series, episodes, live and catch-up, keeps local and network files.
        {MyListKindFilter::movies, {}, MyListSort::recentlyAdded, {u"Zeta"_s, u"Bravo"_s, u"Mike"_s}},
        {MyListKindFilter::series, {}, MyListSort::recentlyAdded, {u"alpha"_s}},
        // A–Z by the lower-cased title: a small first letter is not sorted after the capitals.
        {MyListKindFilter::movies, {}, MyListSort::titleAsc, {u"Bravo"_s, u"Mike"_s, u"Zeta"_s}},
        {MyListKindFilter::all, u"  ONE "_s, MyListSort::titleAsc, {u"Live One"_s}},
        // Anywhere inside the title, not only at word starts.
        {MyListKindFilter::all, u"lph"_s, MyListSort::recentlyAdded, {u"alpha"_s}},
    };
    // Rows without a query print an empty message, so a failure there is told apart by the two
    // lists printed.
    for (const Case& c : cases)
        EXPECT_EQ(titles(MyListState::filterItems(items, c.kind, c.query, c.sort, byTitle)), c.expected)
            << c.query.toStdString();
    // Ordering by raw character codes would give Alpha, Carol, beta, since 'C' (67) comes before
    // 'b' (98). Lower-casing first gives Alpha, beta, Carol.
    const QList<MediaItem> mixed = {item(u"beta"_s, MediaKind::vod), item(u"Alpha"_s, MediaKind::vod),
                                    item(u"Carol"_s, MediaKind::vod)};
    // The parentheses around the expected list are needed: the preprocessor would otherwise split
    // the macro's arguments at the commas inside the braces.
    EXPECT_EQ(
        titles(MyListState::filterItems(mixed, MyListKindFilter::all, {}, MyListSort::titleAsc, byTitle)),
        (QStringList{u"Alpha"_s, u"beta"_s, u"Carol"_s}));
}

// A tracker's chips show when it is signed in or its list holds rows; Plex also with a Plex
// source's token, Letterboxd only with an import.
TEST(MyListState, TheSourceChipsFollowTheTrackersAndTheirLists) {
    using F = MyListSourceFilter;
    const MediaItem row = item(u"Row"_s, MediaKind::vod);
    // Fills a default state through the callback and returns it by value, so each table row can
    // build its own trackers in place and no row sees another's changes.
    const auto with = [](const std::function<void(LibraryTrackerState&)>& set) {
        LibraryTrackerState t;
        set(t);
        return t;
    };
    // The chips are compared in order: Trakt comes before Plex. Signing in to Simkl offers both
    // its chips, while a row on the plan shelf alone offers just simklPlan.
    const struct {
        const char* name;
        LibraryTrackerState trackers;
        bool plexSource, letterboxd;
        QList<F> offered;
    } cases[] = {
        {"nothing", {}, false, false, {F::all, F::local}},
        {"a Plex source with a token", {}, true, false, {F::all, F::local, F::plex}},
        {"a Plex shelf without a source",
         with([&](auto& t) { t.plexWatchlist = {row}; }),
         false,
         false,
         {F::all, F::local, F::plex}},
        {"a Letterboxd import", {}, false, true, {F::all, F::local, F::letterboxd}},
        {"Simkl signed in",
         with([](auto& t) { t.simkl = SimklCredentials({.clientId = u"c"_s, .accessToken = u"a"_s}); }),
         false,
         false,
         {F::all, F::local, F::simklWatching, F::simklPlan}},
        {"only the plan shelf",
         with([&](auto& t) { t.simklPlanToWatch = {row}; }),
         false,
         false,
         {F::all, F::local, F::simklPlan}},
        {"Trakt rows and a Plex source, in the chips' order",
         with([&](auto& t) { t.traktWatchlist = {row}; }),
         true,
         false,
         {F::all, F::local, F::trakt, F::plex}},
        {"a BetaSeries plan shelf",
         with([&](auto& t) { t.betaseriesPlan = {row}; }),
         false,
         false,
         {F::all, F::local, F::betaseriesPlan}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MyListState::offeredSourcesFor(c.trackers, c.plexSource, c.letterboxd), c.offered)
            << c.name;
}

// A shell's badge names the list it comes from: the chosen source, else its tag or id.
TEST(MyListState, AShellsBadgeNamesItsList) {
    // The expected badges come from the same catalogue that is handed to shellBadgeFor, so these
    // rows don't depend on the wording.
    const AppLocalizations& l10n = uiLocalization().catalogue();
    const auto shell = [](const QString& id, const QStringList& tags = {}) {
        return MediaItem({.id = id, .title = u"T"_s, .kind = MediaKind::vod, .tags = tags});
    };
    // Each rule gets a row where it alone can decide: with the id "x", first the tag and then the
    // chosen source gives Plex. An id that names no known list, "other", gets the general watching
    // label.
    const struct {
        MyListSourceFilter source;
        MediaItem item;
        QString badge;
    } cases[] = {
        {MyListSourceFilter::all, shell(u"plex-watchlist:k9"_s), l10n.myListSourcePlex()},
        {MyListSourceFilter::all, shell(u"x"_s, {u"plex-watchlist"_s}), l10n.myListSourcePlex()},
        {MyListSourceFilter::plex, shell(u"x"_s), l10n.myListSourcePlex()},
        {MyListSourceFilter::all, shell(u"trakt:5"_s), l10n.myListSourceTrakt()},
        {MyListSourceFilter::all, shell(u"simkl-plan:5"_s), l10n.myListSourcePlanToWatch()},
        {MyListSourceFilter::all, shell(u"serializd:watchlist:5"_s), l10n.myListSourceSerializdWatchlist()},
        {MyListSourceFilter::all, shell(u"other"_s), l10n.watching()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MyListState::shellBadgeFor(l10n, c.source, c.item), c.badge) << c.item.id().toStdString();
}

TEST(MyListState, EffectiveSourceFallsBackToAllWhenItsChipIsNotOffered) {
    // With no tracker, Plex source or import, all and local remain. Later rows reuse this list as
    // the one where the saved chip is missing.
    const QList<MyListSourceFilter> offered = MyListState::offeredSourcesFor({}, false, false);
    // An assertion that ends the test, because the fallback rows mean nothing if this list is
    // different.
    ASSERT_EQ(offered, (QList<MyListSourceFilter>{MyListSourceFilter::all, MyListSourceFilter::local}));
    struct Case {
        MyListSourceFilter saved;
        QList<MyListSourceFilter> offered;
        MyListSourceFilter effective;
    };
    // The legacy value is translated before the check against the offered chips: simkl becomes
    // simklWatching where that chip is offered, and all where it is not.
    const Case cases[] = {
        {MyListSourceFilter::local, offered, MyListSourceFilter::local},
        {MyListSourceFilter::trakt, offered, MyListSourceFilter::all},
        // The legacy Simkl value is Watching.
        {MyListSourceFilter::simkl,
         {MyListSourceFilter::all, MyListSourceFilter::simklWatching},
         MyListSourceFilter::simklWatching},
        {MyListSourceFilter::simkl, offered, MyListSourceFilter::all},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MyListState::effectiveSourceOf(c.saved, c.offered), c.effective)
            << toName(c.saved).toStdString();
}

TEST(MyListState, EmptyPanes) {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    struct Case {
        MyListSourceFilter source;
        bool ownEmpty;
        QString title;
    };
    // These titles are literal English, so the test needs the catalogue to be the English one. For
    // the same source, all, ownEmpty alone switches the title between an empty shelf and a search
    // without matches.
    const Case cases[] = {
        {MyListSourceFilter::all, true, u"Your shelf is empty"_s},
        {MyListSourceFilter::local, true, u"Your shelf is empty"_s},
        {MyListSourceFilter::all, false, u"No matches"_s},
        {MyListSourceFilter::trakt, true, u"Trakt"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MyListState::emptyPaneFor(l10n, c.source, c.ownEmpty).title, c.title)
            << toName(c.source).toStdString();
    EXPECT_EQ(MyListState::emptyPaneFor(l10n, MyListSourceFilter::trakt, true).message,
              u"Link Trakt under Integrations to pull your watchlist."_s);
}

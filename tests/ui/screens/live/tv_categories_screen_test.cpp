// The live tab's Categories page in the program's own window over 500 groups in the live
// database: the grid lists every group with its count, the page's search narrows it, and a tile
// opens its group on the Channels page.

#include "app/router/zelv_router.h"
#include "foundation/host/desktop_ui.h"
#include "library/core/library_provider.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/widgets/app_messenger.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// channels() makes twice this many items, so each group holds exactly two; the size checks on an
// opened group rely on that.
constexpr int kGroups = 500;

// Makes channels 0 to 999 and deals them out by i % kGroups, so 49 and 549 both land in Group 49.
// The first ten items fall into ten different groups, which matters to the test that takes only
// those.
QList<MediaItem> channels() {
    QList<MediaItem> out;
    for (int i = 0; i < kGroups * 2; ++i) {
        MediaItem::Data d{.id = u"a:"_s + QString::number(i),
                          .title = u"Channel "_s + QString::number(i),
                          .playUrl = u"http://127.0.0.1:9/"_s + QString::number(i) + u".ts"_s,
                          .kind = MediaKind::live,
                          .origin = MediaOrigin::iptvM3u};
        d.group = u"Group "_s + QString::number(i % kGroups);
        // Has to match the id given to setSources and replaceLiveSourceInDb in the tests.
        d.sourceId = u"a"_s;
        d.epgChannelId = u"ch."_s + QString::number(i);
        out.append(MediaItem(d));
    }
    return out;
}

// The first visible row with the given action, or null when there is none. Rows that exist but are
// hidden are passed over, so a match is one the user could click.
QQuickItem* actionRow(ScreenSession& session, const QString& action) {
    for (QQuickItem* row : session.findAll(u"tvCategoryAction"_s))
        if (row->property("action").toString() == action && row->isVisible()) return row;
    return nullptr;
}

// Keeps the order in which findAll returns the rows; the sheet test reads the pin text at position
// 1 and the hide text at position 2.
QStringList actionTexts(ScreenSession& session) {
    QStringList out;
    for (QQuickItem* row : session.findAll(u"tvCategoryAction"_s))
        if (row->isVisible()) out.append(row->property("text").toString());
    return out;
}

// Null until the screen exists, which is why callers poll it with waitFor before they keep the
// pointer.
TvScreenState* tabState(ScreenSession& session) {
    QQuickItem* screen = session.find(u"TvScreen"_s);
    return screen ? screen->findChild<TvScreenState*>() : nullptr;
}

// The shared body of the three layout tests. It returns void because the ASSERT macros leave the
// function with a plain return. The steps build on each other: the Group 49 opened after the
// search is the one that the marks and the television focus are checked against later.
void categoriesPageOverFiveHundredGroups(const QString& layout, QSize size) {
    // The touch form: the desktop window without the desktop interface, as on a phone.
    const bool touch = layout == u"phone"_s;
    ScreenSession session({.layout = touch ? u"desktop"_s : layout, .size = size});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    // A scope guard: the destructor clears the override even when a failed ASSERT returns early,
    // so it can't leak into the next test. With on false it leaves the override alone. It is set
    // before the router goes to the page, so the page is created under it.
    struct TouchForm {
        explicit TouchForm(bool on) : on(on) {
            if (on) DesktopUi::setEnabledOverride(false);
        }
        ~TouchForm() {
            if (on) DesktopUi::setEnabledOverride(std::nullopt);
        }
        bool on;
    } touchForm(touch);
    LibraryProvider* lib = session.library();
    lib->sources().setSources({test::sourceOf(u"a"_s, IptvSourceType::m3u)});
    // Run to its end before the route is opened, so the page starts with all 500 groups stored.
    test::runTask(lib->live().replaceLiveSourceInDb(channels(), u"a"_s));
    ASSERT_TRUE(lib->live().hasLiveDb());

    session.router().go(u"/tv"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
    TvScreenState* tab = tabState(session);
    tab->setTabIndex(0);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->scopedCategories().size() == kGroups; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !session.findAll(u"tvCategoryTile"_s).isEmpty(); }));
    session.settle();
    EXPECT_EQ(tab->filteredCategories().size(), kGroups);
    // The counts load once: every group has its count and the summary adds them up.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->groupCounts().size() == kGroups; }));
    int64_t total = 0;
    for (const int64_t n : tab->groupCounts())
        total += n;
    // A lower bound only, one channel per group on average. The exact sum is compared with the
    // page's own figure through the summary text that follows.
    EXPECT_GE(total, kGroups);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return session.texts(u"tvCategoriesSummary"_s).value(0) ==
               u"500 categories \u00b7 "_s + QString::number(total) + u" channels"_s;
    })) << session.texts(u"tvCategoriesSummary"_s).value(0).toStdString();
    session.screenshot(u"live-tab-categories-500-groups-"_s + layout);

    // Scrolled to the end of the grid and back, while the counts and the view change.
    auto* grid = session.find(u"tvCategoryGrid"_s);
    ASSERT_NE(grid, nullptr);
    // Called by name because the grid is held as a plain QQuickItem, which doesn't declare the
    // view's methods.
    QMetaObject::invokeMethod(grid, "positionViewAtEnd");
    session.settle();
    // Refreshed while the view stands at its end, so the jump back to the beginning happens right
    // after the state was told to reload.
    tab->refresh();
    QMetaObject::invokeMethod(grid, "positionViewAtBeginning");
    session.settle();

    // The page's own search narrows the grid: "group 49" is Group 49 and Group 490…499.
    tab->setCategorySearchText(u"group 49"_s);
    session.settle();
    EXPECT_EQ(tab->filteredCategories().size(), 11);
    EXPECT_TRUE(session.texts(u"tvCategoriesSummary"_s).value(0).startsWith(u"11 categories"_s));

    // A tile opens its group on the Channels page.
    const QString id = tab->filteredCategories().at(0).toMap().value(u"id"_s).toString();
    tab->openCategory(id);
    // Page 1 is Channels. The page index alone isn't enough: listCurrent has to hold too before
    // the channel list is read.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->tabIndex() == 1 && tab->listCurrent(); }));
    // Channels 49 and 549.
    ASSERT_EQ(tab->liveChannels().size(), 2);
    EXPECT_EQ(tab->liveChannels().at(0).group(), u"Group 49"_s);

    // Back on the page: the opened category's tile is marked with a check, the others with a
    // chevron; compact tiles read their count after the name, two-line ones under it.
    tab->setCategorySearchText(QString());
    tab->setTabIndex(0);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !session.findAll(u"tvCategoryTile"_s).isEmpty(); }));
    session.settle();
    const bool compact = layout != u"phone"_s;
    // Both marks are counted over the visible tiles that exist at this moment, so neither is a
    // total for the 500 groups. The chevrons are checked for every layout, the checks only in the
    // television branch.
    int checks = 0;
    int chevrons = 0;
    for (QQuickItem* mark : session.findAll(u"tvCategoryTrailing"_s)) {
        if (!mark->isVisible()) continue;
        const QString t = mark->property("text").toString();
        if (t == u"\u2714"_s) ++checks;
        if (t == u"\u203A"_s) ++chevrons;
    }
    EXPECT_GT(chevrons, 0);
    // The first visible name decides, then the loop ends. A dot inside the name means the count is
    // on the same line.
    for (QQuickItem* name : session.findAll(u"tvCategoryName"_s))
        if (name->isVisible()) {
            EXPECT_EQ(name->property("text").toString().contains(u" \u00b7 "_s), compact)
                << name->property("text").toString().toStdString();
            break;
        }
    // One visible count line is enough. It is expected on the phone alone, the mirror image of the
    // name check.
    bool countShown = false;
    for (QQuickItem* line : session.findAll(u"tvCategoryCount"_s))
        countShown =
            countShown || (line->isVisible() && line->property("text").toString().endsWith(u"channels"_s));
    EXPECT_EQ(countShown, !compact);
    session.screenshot(u"live-tab-categories-selected-"_s + layout);

    // On the television the focus coming down from the page tabs into the grid lands on the
    // opened category's tile, brought into sight, and Select there opens it again.
    if (layout == u"tv"_s) {
        // Puts the view back at the start, so the opened tile has to be brought into sight by the
        // focus and not by an earlier scroll.
        QMetaObject::invokeMethod(grid, "positionViewAtBeginning");
        QQuickItem* tabStop = session.find(u"tvTabFocus0"_s);
        ASSERT_NE(tabStop, nullptr);
        tabStop->forceActiveFocus(Qt::TabFocusReason);
        session.settle();
        // Climbs from the item with active focus through its parents to the enclosing tile, since
        // focus may rest on an item inside it. Gives an empty string when no tile holds the focus.
        const auto focusedTile = [&]() -> QString {
            for (QQuickItem* i = session.window()->activeFocusItem(); i; i = i->parentItem())
                if (i->objectName() == u"tvCategoryTile"_s) return i->property("label").toString();
            return QString();
        };
        // Presses Down at most four times and stops as soon as any tile has focus; a further press
        // could move on from the tile where the focus landed.
        for (int i = 0; i < 4 && focusedTile().isEmpty(); ++i) {
            session.key(Qt::Key_Down);
            session.settle();
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedTile() == u"Group 49"_s; }))
            << focusedTile().toStdString();
        // Counted above, before the focus was moved.
        EXPECT_EQ(checks, 1);
        session.screenshot(u"live-tab-categories-tv-focus"_s);
        // The tab is on page 0 here, so the wait for page 1 can't be met by the earlier opening.
        session.key(Qt::Key_Return);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->tabIndex() == 1 && tab->listCurrent(); }));
        EXPECT_EQ(tab->liveChannels().at(0).group(), u"Group 49"_s);
    }
}

} // namespace

TEST(TvCategoriesScreen, FiveHundredGroupsOnTheDesktop) {
    categoriesPageOverFiveHundredGroups(u"desktop"_s, {1280, 800});
}

TEST(TvCategoriesScreen, FiveHundredGroupsOnThePhone) {
    categoriesPageOverFiveHundredGroups(u"phone"_s, {412, 860});
}

TEST(TvCategoriesScreen, FiveHundredGroupsOnTheTelevision) {
    categoriesPageOverFiveHundredGroups(u"tv"_s, {1920, 1080});
}

// The long press's sheet: pin and unpin, hide and show through the parental lock (no PIN set:
// the confirmation says a PIN is needed), and open.
TEST(TvCategoriesScreen, TheActionsSheetPinsHidesAndOpensACategory) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    lib->sources().setSources({test::sourceOf(u"a"_s, IptvSourceType::m3u)});
    test::runTask(lib->live().replaceLiveSourceInDb(channels(), u"a"_s));
    ParentalLockProvider* lock = lib->sources().parentalLock.get();
    ASSERT_NE(lock, nullptr);
    // The sheet's help line and the confirmation after hiding, both checked below, are the ones
    // for a lock without a PIN.
    ASSERT_FALSE(lock->hasPin());
    session.router().go(u"/tv"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
    TvScreenState* tab = tabState(session);
    tab->setTabIndex(0);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->scopedCategories().size() == kGroups; }));
    // The id is looked up by name because the test data sets only group names. The same id is then
    // used for the sheet, the pins and the hidden categories.
    QString id;
    for (const IptvCategory& c : tab->scopedCategories())
        if (c.name() == u"Group 7"_s) id = c.id();
    ASSERT_FALSE(id.isEmpty());
    QQuickItem* sheet = session.find(u"tvCategoryActions"_s);
    ASSERT_NE(sheet, nullptr);
    // Opens the sheet by writing its categoryId instead of making a long press, and returns
    // whether it is open so that each caller can assert it.
    const auto openSheet = [&] {
        sheet->setProperty("categoryId", id);
        session.settle();
        return sheet->property("open").toBool();
    };

    ASSERT_TRUE(openSheet());
    EXPECT_EQ(session.texts(u"tvCategoryActionsTitle"_s).value(0), u"Group 7"_s);
    EXPECT_EQ(actionTexts(session), (QStringList{u"Open category"_s, u"Pin category"_s, u"Hide category"_s}));
    EXPECT_TRUE(session.texts(u"tvCategoryActionHelp"_s)
                    .contains(u"Set a parental PIN in Settings to hide categories."_s));
    session.screenshot(u"live-tab-category-actions-desktop"_s);

    // Pin: the sheet closes and the category sorts first.
    session.click(actionRow(session, u"pin"_s));
    // Read straight after the click without a wait, so the sheet must have closed by the time
    // click returns. The pin and the new order are waited for.
    EXPECT_FALSE(sheet->property("open").toBool());
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return lib->live().pins().favoriteCategoryIds().contains(id); }));
    // value(0) gives an empty QVariant if the list is empty, so polling is harmless while the list
    // changes.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return tab->filteredCategories().value(0).toMap().value(u"id"_s).toString() == id; }));
    ASSERT_TRUE(openSheet());
    EXPECT_EQ(actionTexts(session).value(1), u"Unpin category"_s);

    // Hide, then show again: each confirmed in the message strip.
    session.click(actionRow(session, u"hide"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lock->hiddenLiveCategoryIds().contains(id); }));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() ==
               u"Group 7 hidden \u00b7 Set a parental PIN in Settings to hide categories."_s;
    })) << AppMessenger::instance().text().toStdString();
    ASSERT_TRUE(openSheet());
    EXPECT_EQ(actionTexts(session).value(2), u"Show category"_s);
    // The row keeps the action name "hide" even while its text reads "Show category"; one action
    // toggles both ways.
    session.click(actionRow(session, u"hide"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !lock->hiddenLiveCategoryIds().contains(id); }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return AppMessenger::instance().text() == u"Group 7 shown"_s; }))
        << AppMessenger::instance().text().toStdString();

    // Open: the group on the Channels page.
    ASSERT_TRUE(openSheet());
    session.click(actionRow(session, u"open"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->tabIndex() == 1 && tab->listCurrent(); }));
    // Channels 7 and 507.
    ASSERT_EQ(tab->liveChannels().size(), 2);
    EXPECT_EQ(tab->liveChannels().at(0).group(), u"Group 7"_s);
}

// On the television a channel row's long select (the Menu key) opens the channel's actions:
// its favourite row favours the channel.
TEST(TvCategoriesScreen, OnTheTelevisionTheMenuKeyOpensAChannelsActions) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    lib->sources().setSources({test::sourceOf(u"a"_s, IptvSourceType::m3u)});
    // Channels 0 to 9 only, one in each of ten groups, so the All chip should list exactly ten.
    test::runTask(lib->live().replaceLiveSourceInDb(channels().mid(0, 10), u"a"_s));
    session.router().go(u"/tv"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
    TvScreenState* tab = tabState(session);
    tab->chooseChip(u"All"_s);
    // Waits for the focus items as well as the data, because the row lookup below needs rows that
    // have been created.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return tab->listCurrent() && tab->liveChannels().size() == 10 &&
               !session.findAll(u"mediaTileFocus"_s).isEmpty();
    }));
    session.settle();
    QQuickItem* first = nullptr;
    // Picks the row by its index property, not by its place in findAll, so it matches
    // liveChannels().at(0), used in the later checks.
    for (QQuickItem* row : session.findAll(u"tvChannelRow"_s))
        if (row->property("index").toInt() == 0) first = row;
    ASSERT_NE(first, nullptr);
    // Searched from the row, since this object name isn't unique to one row. The key press goes to
    // whichever item has focus, so focus is forced first.
    auto* focus = first->findChild<QQuickItem*>(u"mediaTileFocus"_s);
    ASSERT_NE(focus, nullptr);
    focus->forceActiveFocus();
    session.key(Qt::Key_Menu);
    QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return menu->property("isOpen").toBool(); }));
    session.settle();
    const QStringList labels = session.texts(u"actionLabel"_s);
    EXPECT_TRUE(labels.contains(u"Favorite channel"_s)) << labels.join(u" | "_s).toStdString();
    EXPECT_EQ(session.texts(u"actionsTitle"_s).value(0), tab->liveChannels().at(0).title());
    session.screenshot(u"live-tab-channel-actions-tv"_s);
    QQuickItem* favourite = nullptr;
    // Matched by actionId, so the click doesn't depend on the label or the order of the rows.
    for (QQuickItem* row : session.findAll(u"actionRow"_s))
        if (row->property("actionId").toString() == u"favorite"_s) favourite = row;
    ASSERT_NE(favourite, nullptr);
    session.click(favourite);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return lib->live().pins().isFavoriteChannel(tab->liveChannels().at(0)); }));
}

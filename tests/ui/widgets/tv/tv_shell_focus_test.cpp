#include "ui/widgets/tv/tv_shell_focus.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace zelv {
namespace {

TEST(TvShellFocus, HeaderActionAcceptsFocusFrom) {
    struct Case {
        const char* name;
        QRectF focus, header;
        bool below, right, accepts;
    } const cases[] = {
        {"same row", QRectF(0, 100, 200, 40), QRectF(900, 110, 80, 30), false, false, true},
        {"the tile under the header", QRectF(960, 60, 160, 240), QRectF(1000, 10, 80, 30), true, true, true},
        {"far on its row with content right and below", QRectF(0, 100, 160, 40), QRectF(1000, 110, 80, 30),
         true, true, false},
        {"far on its row, content right, none below, header below", QRectF(0, 100, 160, 40),
         QRectF(1000, 130, 80, 30), false, true, true},
        {"too far below the header", QRectF(0, 700, 160, 240), QRectF(40, 10, 80, 30), true, false, false},
        {"header below the focus, nothing below", QRectF(0, 10, 160, 40), QRectF(40, 400, 80, 30), false,
         false, true},
        {"header below the focus, content below", QRectF(0, 10, 160, 40), QRectF(40, 400, 80, 30), true,
         false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvHeaderActionAcceptsFocusFrom(c.focus, c.header, c.below, c.right), c.accepts) << c.name;
}

TEST(TvShellFocus, HeaderNeighbours) {
    const QRectF focus(100, 100, 100, 100);
    struct Case {
        QList<QRectF> targets;
        bool below, right;
    } const cases[] = {
        {{}, false, false},
        {{QRectF(100, 192, 100, 100)}, true, false}, // top at bottom − 8
        {{QRectF(196, 150, 100, 100)}, false, true}, // left at right − 4, centres 50 apart
        {{QRectF(300, 240, 100, 100)}, true, false}, // right but 140 lower: below only
        {{QRectF(300, 100, 50, 50), QRectF(0, 400, 10, 10)}, true, true},
    };
    for (const Case& c : cases) {
        const HeaderNeighbours n = tvHeaderNeighbours(focus, c.targets);
        EXPECT_EQ(n.below, c.below);
        EXPECT_EQ(n.right, c.right);
    }
}

TEST(TvShellFocus, NearestInDirection) {
    // A 3×3 grid of 100×100 tiles with 20 between them; the focus on the middle one.
    QList<QRectF> grid;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            grid.append(QRectF(col * 120, row * 120, 100, 100));
    const QRectF middle = grid[4];
    grid.removeAt(4); // indices 0..7: 0 1 2 / 3 . 4 / 5 6 7
    using D = FocusDirection;
    struct Case {
        QRectF from;
        D direction;
        int expected;
    } const cases[] = {
        {middle, D::Right, 4},
        {middle, D::Left, 3},
        {middle, D::Up, 1},
        {middle, D::Down, 6},
        {grid[0], D::Up, -1},
        {grid[7], D::Right, -1},
        // From a wide header above the grid, down lands on the nearest tile of the band.
        {QRectF(200, -80, 200, 40), D::Down, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvNearestInDirection(c.from, c.direction, grid), c.expected) << int(c.direction);
}

} // namespace
} // namespace zelv

namespace zelv {
namespace {

// A page of four stops in a row, each with a child the focus may sit on.
struct MemoryPage {
    QQuickItem page;
    QList<QQuickItem*> stops;
    MemoryPage() {
        page.setSize({400, 100});
        for (int i = 0; i < 4; ++i) {
            auto* stop = new QQuickItem(&page);
            stop->setProperty("tvFocusStop", true);
            stop->setPosition({i * 100.0, 0});
            stop->setSize({90, 90});
            auto* inner = new QQuickItem(stop);
            inner->setSize({10, 10});
            stops << stop;
        }
    }
};

// A card with buttons over its picture: left and right enter them first, nearest to the card's
// centre on that side; up and down, and a card without buttons on that side, keep moving
// between cards.
TEST(TvShellFocus, InnerStopsComeFirstSideways) {
    const QRectF card(0, 0, 400, 300);
    const QRectF download(350, 10, 40, 40);
    const QRectF version(306, 10, 40, 40);
    const QRectF resume(20, 250, 160, 40);
    using D = FocusDirection;
    struct Case {
        const char* name;
        QRectF from;
        D direction;
        QList<QRectF> candidates;
        int expected;
    } const cases[] = {
        {"right: the button on the card", card, D::Right, {download}, 0},
        {"right: the nearer of two buttons first", card, D::Right, {download, version}, 1},
        {"left: a button left of the centre", card, D::Left, {resume, download}, 0},
        {"left: none on that side", card, D::Left, {download}, -1},
        {"up and down stay between cards", card, D::Up, {download}, -1},
        {"down", card, D::Down, {resume}, -1},
        // Drawn scaled past the card's edge while it is focused: still its own.
        {"a button drawn past the edge", card, D::Right, {QRectF(380, 6, 44, 44)}, 0},
        {"nothing inside", card, D::Right, {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvInnerStopInDirection(c.from, c.direction, c.candidates), c.expected) << c.name;
}

TEST(TvFocusMemory, RecallsTheStopByItsPlaceOnThePageBuiltAgain) {
    TvFocusMemory memory;
    MemoryPage before;
    // The focus on a stop's child is the stop's.
    memory.remember(2, QStringLiteral("/catalog/category"), &before.page,
                    before.stops[2]->childItems().first());
    EXPECT_TRUE(memory.has(2, QStringLiteral("/catalog/category")));
    MemoryPage again;
    EXPECT_EQ(memory.recall(2, QStringLiteral("/catalog/category"), &again.page), again.stops[2]);
    // Another place in the stack, or another location, is another page.
    EXPECT_EQ(memory.recall(3, QStringLiteral("/catalog/category"), &again.page), nullptr);
    EXPECT_EQ(memory.recall(2, QStringLiteral("/title"), &again.page), nullptr);
    // A page with fewer stops so far gives none yet.
    MemoryPage fewer;
    delete fewer.stops[3];
    delete fewer.stops[2];
    EXPECT_EQ(memory.recall(2, QStringLiteral("/catalog/category"), &fewer.page), nullptr);
    // A later focus replaces the noted one; a focus outside the page notes nothing.
    memory.remember(2, QStringLiteral("/catalog/category"), &before.page, before.stops[1]);
    MemoryPage other;
    memory.remember(2, QStringLiteral("/catalog/category"), &before.page, other.stops[3]);
    EXPECT_EQ(memory.recall(2, QStringLiteral("/catalog/category"), &again.page), again.stops[1]);
}

TEST(TvFocusMemory, ThePagesAboveTheStackAreForgotten) {
    TvFocusMemory memory;
    MemoryPage page;
    memory.remember(1, QStringLiteral("/search"), &page.page, page.stops[1]);
    memory.remember(2, QStringLiteral("/title"), &page.page, page.stops[2]);
    memory.forgetDeeperThan(1);
    EXPECT_TRUE(memory.has(1, QStringLiteral("/search")));
    EXPECT_FALSE(memory.has(2, QStringLiteral("/title")));
    memory.forgetDeeperThan(0);
    EXPECT_FALSE(memory.has(1, QStringLiteral("/search")));
}

TEST(TvFocusMemory, ThePagesUnderALocationAreForgottenAndItselfKept) {
    TvFocusMemory memory;
    MemoryPage page;
    for (const char* at : {"/settings", "/settings/general", "/settings/general/x", "/settingsx"})
        memory.remember(0, QString::fromLatin1(at), &page.page, page.stops[1]);
    memory.forgetBelow(QStringLiteral("/settings"));
    EXPECT_TRUE(memory.has(0, QStringLiteral("/settings")));
    EXPECT_FALSE(memory.has(0, QStringLiteral("/settings/general")));
    EXPECT_FALSE(memory.has(0, QStringLiteral("/settings/general/x")));
    EXPECT_TRUE(memory.has(0, QStringLiteral("/settingsx")));
}

// A window with the shell's two scopes: the rail's entry lies 30 px left of the page's first
// button, nearer than any other stop of the page (90 px right), and must never take its focus.
struct KeeperScene {
    QQuickWindow window;
    QQuickItem* rail = nullptr;
    QQuickItem* page = nullptr;
    QQuickItem* railEntry = nullptr;
    // The page's buttons: [0] at the left edge, [1] beside it, [2] far right, [3] below [1].
    QList<QQuickItem*> buttons;
    TvFocusKeeper keeper;

    static QQuickItem* scope(QQuickItem* parent, QRectF rect) {
        auto* item = new QQuickItem(parent);
        item->setFlag(QQuickItem::ItemIsFocusScope);
        item->setProperty("tvFocusScope", true);
        item->setPosition(rect.topLeft());
        item->setSize(rect.size());
        return item;
    }
    static QQuickItem* stop(QQuickItem* parent, QRectF rect) {
        auto* item = new QQuickItem(parent);
        item->setProperty("tvFocusStop", true);
        item->setPosition(rect.topLeft());
        item->setSize(rect.size());
        return item;
    }
    KeeperScene() {
        window.resize(1000, 600);
        rail = scope(window.contentItem(), {0, 0, 100, 600});
        page = scope(window.contentItem(), {110, 0, 890, 600});
        railEntry = stop(rail, {10, 10, 80, 60});
        // The page's buttons sit in a card of their own (a focus scope without the mark).
        auto* card = new QQuickItem(page);
        card->setFlag(QQuickItem::ItemIsFocusScope);
        card->setSize({890, 600});
        buttons << stop(card, {10, 10, 100, 40}) << stop(card, {200, 10, 100, 40})
                << stop(card, {700, 10, 100, 40}) << stop(card, {200, 300, 100, 40});
        window.show();
        keeper.setWindow(&window);
    }
    QQuickItem* focus() const { return window.activeFocusItem(); }
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

TEST(TvFocusKeeper, AHiddenOrDisabledFocusGoesToTheNearestStopOfItsPage) {
    enum class Change { Hide, Disable };
    struct Case {
        const char* name;
        int focused;
        QList<int> goneAlso; // buttons hidden before the focused one goes
        Change change;
        int expected; // index into buttons, -1: the rail entry, -2: the focus stays put
    };
    const QList<Case> cases = {
        {"hidden beside the rail: the neighbour on the page, not the rail", 0, {}, Change::Hide, 1},
        {"disabled beside the rail", 0, {}, Change::Disable, 1},
        {"the nearest by the gap between them", 1, {}, Change::Hide, 0},
        {"the neighbours gone: the one below", 1, {0}, Change::Hide, 3},
        {"the page's last stop gone: nowhere, never the rail", 2, {0, 1, 3}, Change::Hide, -2},
    };
    for (const Case& c : cases) {
        KeeperScene scene;
        QQuickItem* focused = scene.buttons[c.focused];
        focused->forceActiveFocus();
        ASSERT_EQ(scene.focus(), focused) << c.name;
        for (int i : c.goneAlso)
            scene.buttons[i]->setVisible(false);
        if (c.change == Change::Hide)
            focused->setVisible(false);
        else
            focused->setEnabled(false);
        KeeperScene::settle();
        QQuickItem* got = scene.focus();
        if (c.expected >= 0)
            EXPECT_EQ(got, scene.buttons[c.expected]) << c.name;
        else
            EXPECT_TRUE(got != scene.railEntry && !scene.rail->isAncestorOf(got)) << c.name;
    }
}

TEST(TvFocusKeeper, ADisabledStopTakesItsFocusBackUnlessTheUserMovedOn) {
    {
        KeeperScene scene;
        scene.buttons[1]->forceActiveFocus();
        scene.buttons[1]->setEnabled(false);
        KeeperScene::settle();
        ASSERT_EQ(scene.focus(), scene.buttons[0]);
        // Enabled again while the focus still rests where it went: back on the button.
        scene.buttons[1]->setEnabled(true);
        KeeperScene::settle();
        EXPECT_EQ(scene.focus(), scene.buttons[1]);
    }
    {
        KeeperScene scene;
        scene.buttons[1]->forceActiveFocus();
        scene.buttons[1]->setEnabled(false);
        KeeperScene::settle();
        ASSERT_EQ(scene.focus(), scene.buttons[0]);
        scene.buttons[2]->forceActiveFocus();
        scene.buttons[1]->setEnabled(true);
        KeeperScene::settle();
        EXPECT_EQ(scene.focus(), scene.buttons[2]);
    }
    {
        // Disabled and then hidden (a busy button that goes when the work ends): the focus stays
        // where it went.
        KeeperScene scene;
        scene.buttons[1]->forceActiveFocus();
        scene.buttons[1]->setEnabled(false);
        KeeperScene::settle();
        scene.buttons[1]->setVisible(false);
        scene.buttons[1]->setEnabled(true);
        KeeperScene::settle();
        EXPECT_EQ(scene.focus(), scene.buttons[0]);
    }
}

TEST(TvFocusKeeper, AFocusMovedElsewhereBeforeTheHandOverIsLeftAlone) {
    KeeperScene scene;
    scene.buttons[1]->forceActiveFocus();
    scene.buttons[1]->setVisible(false);
    // The page gives the focus to a stop of its own choice in the same turn.
    scene.buttons[2]->forceActiveFocus();
    KeeperScene::settle();
    EXPECT_EQ(scene.focus(), scene.buttons[2]);
    // A focus on the rail when a page's stop goes stays on the rail.
    scene.railEntry->forceActiveFocus();
    scene.buttons[2]->setVisible(false);
    KeeperScene::settle();
    EXPECT_EQ(scene.focus(), scene.railEntry);
}

// A dialog of its own (a file chooser) that closes hands the focus to the window: it goes back
// to the stop that opened it; a stop that went meanwhile is not given it.
TEST(TvFocusKeeper, AFocusThatFallsOntoNothingGoesBackToItsStop) {
    for (const bool pageGoes : {false, true}) {
        KeeperScene scene;
        scene.buttons[1]->forceActiveFocus();
        auto* dialog = new QQuickItem(scene.window.contentItem());
        dialog->forceActiveFocus();
        ASSERT_EQ(scene.focus(), dialog);
        if (pageGoes) scene.page->setVisible(false);
        delete dialog;
        ASSERT_EQ(scene.focus(), scene.window.contentItem());
        KeeperScene::settle();
        EXPECT_EQ(scene.focus(), pageGoes ? scene.window.contentItem() : scene.buttons[1]) << pageGoes;
    }
}

// The message bar's action: an edge stop outside the page, under its buttons.
struct EdgeScene : KeeperScene {
    QQuickItem* action = nullptr;
    TvEdgeStop edge;
    EdgeScene() {
        action = stop(window.contentItem(), {400, 540, 80, 40});
        action->setProperty("tvEdgeStop", true);
        edge.setItem(action);
    }
};

TEST(TvEdgeStop, DownFromThePagesLastRowReachesItAndNothingElseDoes) {
    FocusNavigator nav;
    {
        EdgeScene scene;
        // A stop with another below it moves there; the last row goes on to the action.
        scene.buttons[1]->forceActiveFocus();
        ASSERT_TRUE(nav.move(scene.buttons[1], FocusNavigator::Down));
        EXPECT_EQ(scene.focus(), scene.buttons[3]);
        ASSERT_TRUE(nav.move(scene.buttons[3], FocusNavigator::Down));
        EXPECT_EQ(scene.focus(), scene.action);
        EXPECT_EQ(scene.edge.origin(), scene.buttons[3]);
        // The keeper leaves it there: it is a stop, only not one of the page's.
        KeeperScene::settle();
        EXPECT_EQ(scene.focus(), scene.action);
        // The other arrows stay on it; Up goes back where it came from.
        for (int d : {FocusNavigator::Left, FocusNavigator::Right, FocusNavigator::Down}) {
            EXPECT_TRUE(nav.move(scene.action, d));
            EXPECT_EQ(scene.focus(), scene.action) << d;
        }
        ASSERT_TRUE(nav.move(scene.action, FocusNavigator::Up));
        EXPECT_EQ(scene.focus(), scene.buttons[3]);
        // Sideways from the page never lands on it.
        scene.buttons[2]->forceActiveFocus();
        EXPECT_FALSE(nav.move(scene.buttons[2], FocusNavigator::Right));
        EXPECT_EQ(scene.focus(), scene.buttons[2]);
        // It is no stop of the window's own (a modal's content moves among those).
        EXPECT_FALSE(FocusNavigator::focusStops(scene.window.contentItem()).contains(scene.action));
    }
    {
        // From the last row of an open modal (a dialog over the page) it is not reached.
        EdgeScene scene;
        QQuickItem* modal = KeeperScene::scope(scene.window.contentItem(), {300, 100, 400, 300});
        modal->setProperty("appModalHost", true);
        QQuickItem* confirm = KeeperScene::stop(modal, {20, 200, 120, 40});
        confirm->forceActiveFocus();
        EXPECT_FALSE(nav.move(confirm, FocusNavigator::Down));
        EXPECT_EQ(scene.focus(), confirm);
        EXPECT_EQ(scene.edge.origin(), nullptr);
    }
    enum class Off { Inactive, Hidden, Disabled };
    for (Off off : {Off::Inactive, Off::Hidden, Off::Disabled}) {
        EdgeScene scene;
        if (off == Off::Inactive) scene.edge.setActive(false);
        if (off == Off::Hidden) scene.action->setVisible(false);
        if (off == Off::Disabled) scene.action->setEnabled(false);
        scene.buttons[3]->forceActiveFocus();
        EXPECT_FALSE(nav.move(scene.buttons[3], FocusNavigator::Down)) << int(off);
        EXPECT_EQ(scene.focus(), scene.buttons[3]) << int(off);
    }
}

TEST(TvEdgeStop, WhenItGoesWhileFocusedTheFocusGoesBackUnlessItMovedOn) {
    FocusNavigator nav;
    enum class Off { Inactive, Hidden, Disabled };
    struct Case {
        const char* name;
        Off off;
        bool movedOn; // Select opened something that took the focus first
    };
    const Case cases[] = {
        {"the message leaves", Off::Inactive, false},
        {"the bar hides", Off::Hidden, false},
        {"the action is disabled", Off::Disabled, false},
        {"a page took the focus, then the bar hid", Off::Hidden, true},
    };
    for (const Case& c : cases) {
        EdgeScene scene;
        scene.buttons[3]->forceActiveFocus();
        ASSERT_TRUE(nav.move(scene.buttons[3], FocusNavigator::Down)) << c.name;
        ASSERT_EQ(scene.focus(), scene.action) << c.name;
        KeeperScene::settle();
        ASSERT_EQ(scene.focus(), scene.action) << c.name;
        if (c.movedOn) scene.buttons[2]->forceActiveFocus();
        if (c.off == Off::Inactive) scene.edge.setActive(false);
        if (c.off == Off::Hidden) scene.action->setVisible(false);
        if (c.off == Off::Disabled) scene.action->setEnabled(false);
        // At once, before the keeper's turn.
        EXPECT_EQ(scene.focus(), c.movedOn ? scene.buttons[2] : scene.buttons[3]) << c.name;
        KeeperScene::settle();
        EXPECT_EQ(scene.focus(), c.movedOn ? scene.buttons[2] : scene.buttons[3]) << c.name;
    }
}

} // namespace
} // namespace zelv

// Which pointers drag the program's lists: outside the television layout the mouse drags a list
// like a finger does; in the television layout the mouse does not (a click still picks a row),
// while touch still drags. Driven on the live tab's category picker of the real window.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/widgets/desktop/desktop_scroll_behavior.h"

#include <QPointingDevice>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using T = QInputDevice::DeviceType;

namespace {

QList<MediaItem> channels(int groups) {
    QList<MediaItem> out;
    for (int i = 0; i < groups; ++i) {
        MediaItem::Data d{.id = u"a:"_s + QString::number(i),
                          .title = u"Channel "_s + QString::number(i),
                          .playUrl = u"http://127.0.0.1:9/"_s + QString::number(i) + u".ts"_s,
                          .kind = MediaKind::live,
                          .origin = MediaOrigin::iptvM3u};
        d.group = QStringLiteral("Group %1").arg(i, 3, 10, QChar(u'0'));
        d.sourceId = u"a"_s;
        out.append(MediaItem(d));
    }
    return out;
}

TvScreenState* tabState(ScreenSession& session) {
    QQuickItem* screen = session.find(u"TvScreen"_s);
    return screen ? screen->findChild<TvScreenState*>() : nullptr;
}

// Opens the category picker of the live tab over 80 groups; its list, or null.
QQuickItem* openPicker(ScreenSession& session) {
    LibraryProvider* lib = session.library();
    lib->sources().setSources({test::sourceOf(u"a"_s, IptvSourceType::m3u)});
    test::runTask(lib->live().replaceLiveSourceInDb(channels(80), u"a"_s));
    session.router().go(u"/tv"_s);
    if (!ScreenSession::waitFor([&] { return tabState(session) != nullptr; })) return nullptr;
    TvScreenState* tab = tabState(session);
    if (!ScreenSession::waitFor([&] { return tab->scopedCategories().size() == 80; })) return nullptr;
    session.find(u"TvScreen"_s)->setProperty("panel", u"category"_s);
    QQuickItem* list = nullptr;
    if (!ScreenSession::waitFor(
            [&] { return (list = test::visibleItem(session, u"categoryPickerList"_s)) != nullptr; }))
        return nullptr;
    session.settle();
    return list;
}

// A mouse drag upwards from the list's centre, in steps; how far the list moved before the
// release. The list is let come to rest first: keeping its current row in view may still move it.
// Halfway, the library tells its screens that it changed (as syncs and guides do all the time),
// which hands the picker the same categories again.
double mouseDrag(ScreenSession& session, QQuickItem* list) {
    ScreenSession::waitFor([&] { return !list->property("moving").toBool(); });
    const double before = list->property("contentY").toDouble();
    const QPoint start = ScreenSession::centreOf(list);
    session.press(start);
    for (int dy = 10; dy <= 200; dy += 10) {
        session.move(start - QPoint(0, dy));
        if (dy == 50) session.library()->notifyListeners();
        session.settle();
    }
    const double offset = list->property("contentY").toDouble() - before;
    session.release(start - QPoint(0, 200));
    return offset;
}

double touchDrag(ScreenSession& session, QQuickItem* list) {
    static QPointingDevice* touch = QTest::createTouchDevice();
    const QPoint start = ScreenSession::centreOf(list);
    QTest::touchEvent(session.window(), touch).press(0, start);
    for (int dy = 10; dy <= 200; dy += 10) {
        QTest::touchEvent(session.window(), touch).move(0, start - QPoint(0, dy));
        session.settle();
    }
    const double offset = list->property("contentY").toDouble() - list->property("originY").toDouble();
    QTest::touchEvent(session.window(), touch).release(0, start - QPoint(0, 200));
    return offset;
}

} // namespace

TEST(DesktopScrollBehavior, TheDesktopSetAddsTheMouseToTheStandardOne) {
    struct Case {
        T type;
        bool desktop;
        bool standard;
    };
    const Case cases[] = {
        {T::Mouse, true, false},     {T::TouchScreen, true, true}, {T::TouchPad, true, true},
        {T::Stylus, true, true},     {T::Airbrush, true, true},    {T::Unknown, true, true},
        {T::Keyboard, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(DesktopScrollBehavior::dragsWith(c.type, true), c.desktop);
        EXPECT_EQ(DesktopScrollBehavior::dragsWith(c.type, false), c.standard);
    }
}

TEST(DesktopScrollBehavior, OnTheDesktopTheMouseDragsAList) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    QQuickItem* list = openPicker(session);
    ASSERT_NE(list, nullptr);
    EXPECT_GT(mouseDrag(session, list), 50.0);
    session.screenshot(u"scroll-behaviour-mouse-drag-desktop"_s);
}

TEST(DesktopScrollBehavior, OnTheTelevisionTheMouseClicksButDoesNotDragWhileTouchDoes) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    QQuickItem* list = openPicker(session);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(mouseDrag(session, list), 0.0);
    session.settle();
    QMetaObject::invokeMethod(list, "cancelFlick");
    list->setProperty("contentY", list->property("originY"));
    EXPECT_GT(touchDrag(session, list), 50.0);
    session.settle();
    session.screenshot(u"scroll-behaviour-touch-drag-tv"_s);

    // A mouse click still picks: the row under the pointer becomes the live tab's category.
    QMetaObject::invokeMethod(list, "cancelFlick");
    list->setProperty("contentY", list->property("originY"));
    session.settle();
    QQuickItem* row = nullptr;
    for (QQuickItem* r : session.findAll(u"categoryPickerRow"_s))
        if (r->isVisible() && r->property("text").toString() == u"Group 003"_s) row = r;
    ASSERT_NE(row, nullptr);
    const QString id = row->property("categoryId").toString();
    session.click(row);
    TvScreenState* tab = tabState(session);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->selectedCategoryId() == id; }));
}

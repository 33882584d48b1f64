// The live lists' toolbar in the real window: the count shows while the field is empty, typing
// reaches the owner at once, the clear button reports the clear and then the empty text, the
// filters button carries its dot only while a filter is set, and the phone button shows only
// where the phone remote is offered. The live tab uses it for its channel search.

#include "app/router/zelv_router.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ScreenSession = zelv::test::InterfaceSession;

namespace {

const char* kToolbarScene = R"(
import QtQuick
import Zelv.Ui

Item {
    width: 600
    height: 100
    property var heard: []
    property alias toolbar: bar
    IptvToolbar {
        id: bar
        x: 20
        y: 20
        width: 560
        hint: "Search channels…"
        countLabel: "12"
        onEdited: (text) => heard = heard.concat(["edited:" + text])
        onCleared: heard = heard.concat(["cleared"])
        onFiltersClicked: heard = heard.concat(["filters"])
    }
}
)";

bool shown(ScreenSession& session, const QString& name) {
    QQuickItem* item = session.find(name);
    return item && item->isVisible();
}

} // namespace

TEST(IptvToolbarScreen, CountClearFiltersAndThePhoneButton) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    QQuickItem* scene = session.showScene(QString::fromUtf8(kToolbarScene));
    ASSERT_NE(scene, nullptr) << session.failure().toStdString();
    auto* bar = scene->property("toolbar").value<QQuickItem*>();
    ASSERT_NE(bar, nullptr);
    session.settle();
    EXPECT_DOUBLE_EQ(bar->height(), 36);

    // Empty: the count, no clear button; no phone button where the remote is not offered.
    EXPECT_TRUE(shown(session, u"iptvToolbarCount"_s));
    EXPECT_FALSE(shown(session, u"iptvToolbarClear"_s));
    EXPECT_FALSE(shown(session, u"iptvToolbarPhone"_s));
    EXPECT_FALSE(shown(session, u"iptvToolbarFiltersDot"_s));

    session.click(session.find(u"iptvToolbarField"_s));
    QTest::keyClick(session.window(), Qt::Key_A);
    QTest::keyClick(session.window(), Qt::Key_B);
    session.settle();
    EXPECT_EQ(scene->property("heard").toStringList(), (QStringList{u"edited:a"_s, u"edited:ab"_s}));
    EXPECT_FALSE(shown(session, u"iptvToolbarCount"_s));
    ASSERT_TRUE(shown(session, u"iptvToolbarClear"_s));
    session.screenshot(u"iptv-toolbar-typed-desktop"_s);

    scene->setProperty("heard", QStringList{});
    session.click(session.find(u"iptvToolbarClear"_s));
    session.settle();
    EXPECT_EQ(scene->property("heard").toStringList(), (QStringList{u"cleared"_s, u"edited:"_s}));
    EXPECT_TRUE(shown(session, u"iptvToolbarCount"_s));

    bar->setProperty("filtersActive", true);
    bar->setProperty("phoneRemoteEntry", true);
    session.settle();
    EXPECT_TRUE(shown(session, u"iptvToolbarFiltersDot"_s));
    EXPECT_TRUE(shown(session, u"iptvToolbarPhone"_s));
    scene->setProperty("heard", QStringList{});
    session.click(session.find(u"iptvToolbarFilters"_s));
    EXPECT_EQ(scene->property("heard").toStringList(), QStringList{u"filters"_s});
    session.screenshot(u"iptv-toolbar-filters-active-desktop"_s);
}

TEST(IptvToolbarScreen, TheLiveTabSearchesThroughIt) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    session.router().go(u"/tv"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return shown(session, u"tvToolbar"_s); }));
    QQuickItem* bar = session.find(u"tvToolbar"_s);
    EXPECT_EQ(bar->property("hint").toString(), u"Search channels…"_s);
    session.screenshot(u"iptv-toolbar-live-tab-desktop"_s);
}

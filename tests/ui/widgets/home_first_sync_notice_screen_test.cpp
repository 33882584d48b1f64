// The first-sync notice in the program's window, both forms: a blank detail shows no detail
// line; a long detail stays on one line with an ellipsis in the strip and wraps in the full form.

#include "support/screens/interface_session.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The notice's own compact flag picks its height: the strip takes its implicit height, while the
// full form fills the 800 px scene and so has room to wrap.
const char* kScene = R"(
import QtQuick
import Zelv.Ui

Rectangle {
    color: AppTheme.background
    width: 1280
    height: 800
    property string detail
    property bool compact
    HomeFirstSyncNotice {
        width: parent.width
        height: compact ? implicitHeight : parent.height
        compact: parent.compact
        detail: parent.detail
    }
}
)";

// Takes the first visible match. An item that exists but is hidden counts as absent, so a null
// result covers both ways of not showing a line.
QQuickItem* shown(ScreenSession& session, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) return item;
    return nullptr;
}

} // namespace

TEST(HomeFirstSyncNotice, BlankDetailsHideAndLongOnesEllipsizeOrWrap) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    const QString longDetail =
        u"Syncing News · 12,400 of 90,000 titles · Films, Series and the guide of every channel "_s
        u"of this very long playlist, with more to come after the films: the series of every "_s
        u"panel, their seasons and episodes, and the guides of the other sources"_s;
    struct Case {
        bool compact;
        QString detail;
        QString shot;
        // No value means that the detail line must not be visible; the cases with blank text use
        // it.
        std::optional<QString> shownDetail;
        // Read just for cases that show a detail: true expects one truncated line, false several
        // lines and no truncation.
        bool oneLine;
    };
    const Case cases[] = {
        {true, u"   "_s, u"home-first-sync-compact-blank"_s, std::nullopt, true},
        {true, longDetail, u"home-first-sync-compact-long"_s, longDetail, true},
        {false, u"\t "_s, u"home-first-sync-full-blank"_s, std::nullopt, false},
        {false, u"  "_s + longDetail + u" "_s, u"home-first-sync-full-long"_s, longDetail, false},
    };
    for (const Case& c : cases) {
        QQuickItem* scene = session.showScene(QString::fromUtf8(kScene),
                                              {{u"detail"_s, c.detail}, {u"compact"_s, c.compact}});
        ASSERT_NE(scene, nullptr) << session.failure().toStdString();
        session.settle();
        QQuickItem* title = shown(session, u"homeFirstSyncTitle"_s);
        ASSERT_TRUE(title) << c.shot.toStdString();
        EXPECT_EQ(title->property("text").toString(), u"First sync in progress"_s);
        QQuickItem* detail = shown(session, u"homeFirstSyncDetail"_s);
        if (!c.shownDetail) {
            EXPECT_FALSE(detail) << c.shot.toStdString();
        } else {
            ASSERT_TRUE(detail) << c.shot.toStdString();
            // The full form gets the text with spaces around it and must show it trimmed. In the
            // strip the text property still holds the whole string, since eliding changes what is
            // painted and not the property.
            EXPECT_EQ(detail->property("text").toString(), *c.shownDetail);
            EXPECT_EQ(detail->property("truncated").toBool(), c.oneLine) << c.shot.toStdString();
            EXPECT_EQ(detail->property("lineCount").toInt() > 1, !c.oneLine) << c.shot.toStdString();
        }
        session.screenshot(c.shot);
        // Deleted before the next pass, so that lookups by name don't meet this case's items.
        delete scene;
    }
}

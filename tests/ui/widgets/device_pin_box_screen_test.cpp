// The device sign-in box in the program's window: an address with a scheme shows its QR code
// (beside the code from 420 px inside the frame, above it when narrower); one without a scheme
// shows the code alone; the television makes the code 220 px and drops the buttons.

#include "support/screens/interface_session.h"
#include "ui/widgets/qr_code_item.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The test sets url and boxWidth from outside when it shows the scene, and the box takes its
// address and width from them. The copies property counts the calls of copyAction, which lets a
// test see from C++ that the copy button worked.
const char* kScene = R"(
import QtQuick
import Zelv.Ui

Rectangle {
    color: AppTheme.background
    width: 1280
    height: 800
    property string url
    property real boxWidth
    property int copies: 0
    DevicePinBox {
        x: 20
        y: 20
        width: parent.boxWidth
        code: "AB12-CD34"
        verificationUrl: parent.url
        copyAction: function() { parent.copies += 1 }
    }
}
)";

// Several items may carry the same name, so the first visible one is taken. Null means that none
// is visible, whether the item is hidden or does not exist.
QQuickItem* shown(ScreenSession& session, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) return item;
    return nullptr;
}

} // namespace

TEST(DevicePinBox, TheQrCodeFollowsTheAddressAndTheWidth) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    struct Case {
        QString name;
        QString url;
        qreal width;
        bool qr;
        bool beside;
    };
    // The narrow box is 412 px even before its frame is taken off, so it falls below the 420 px
    // limit. The address without a scheme gets the wide box, which shows that the address and not
    // the width removes the QR code; its last flag is not read.
    const Case cases[] = {
        {u"device-pin-wide"_s, u"https://trakt.tv/activate"_s, 700, true, true},
        {u"device-pin-narrow"_s, u"https://simkl.com/pin"_s, 412, true, false},
        {u"device-pin-no-scheme"_s, u"simkl.com/pin"_s, 700, false, false},
    };
    for (const Case& c : cases) {
        QQuickItem* scene =
            session.showScene(QString::fromUtf8(kScene), {{u"url"_s, c.url}, {u"boxWidth"_s, c.width}});
        ASSERT_NE(scene, nullptr) << session.failure().toStdString();
        session.settle();
        QQuickItem* qr = shown(session, u"devicePinQr"_s);
        QQuickItem* code = shown(session, u"devicePinCode"_s);
        ASSERT_TRUE(code) << c.name.toStdString();
        EXPECT_EQ(code->property("text").toString(), u"AB12-CD34"_s);
        EXPECT_EQ(qr != nullptr, c.qr) << c.name.toStdString();
        if (qr) {
            EXPECT_EQ(qr->width(), 168);
            // Both corners are mapped into the scene, since positions relative to different
            // parents cannot be compared. Beside means that the text starts past the QR code's
            // right edge: with the QR code at x 40 and 168 px wide, the text must start beyond
            // 208.
            const QPointF codeAt = code->mapToItem(scene, QPointF(0, 0));
            const QPointF qrAt = qr->mapToItem(scene, QPointF(0, 0));
            if (c.beside)
                EXPECT_GT(codeAt.x(), qrAt.x() + qr->width()) << c.name.toStdString();
            else
                EXPECT_GT(codeAt.y(), qrAt.y() + qr->height()) << c.name.toStdString();
            QrCodeItem* drawn = qr->findChild<QrCodeItem*>();
            ASSERT_TRUE(drawn);
            // The smallest QR symbol has 21 modules a side, so more than 20 shows that an address
            // was really encoded.
            EXPECT_GT(drawn->modules(), 20);
            EXPECT_TRUE(drawn->dark(0, 0)); // the finder pattern's corner
        } else {
            // With no QR code to stand next to, the text is centred.
            EXPECT_EQ(code->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
        }
        QQuickItem* copy = shown(session, u"devicePinCopy"_s);
        ASSERT_TRUE(copy);
        session.click(copy);
        // The counter starts at 0 in each new scene, so 1 means that this click ran the action
        // once.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return scene->property("copies").toInt() == 1; }));
        session.screenshot(c.name);
        // Removes this case's box, so that the next case's lookups by name cannot find it.
        delete scene;
    }
}

TEST(DevicePinBox, TheTelevisionShowsALargerCodeAndNoButtons) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    QQuickItem* scene = session.showScene(QString::fromUtf8(kScene),
                                          {{u"url"_s, u"https://trakt.tv/activate"_s}, {u"boxWidth"_s, 900}});
    ASSERT_NE(scene, nullptr) << session.failure().toStdString();
    session.settle();
    QQuickItem* qr = shown(session, u"devicePinQr"_s);
    ASSERT_TRUE(qr);
    // The desktop test expects 168 px for the same address.
    EXPECT_EQ(qr->width(), 220);
    // The buttons are looked up by the name of their group, not one by one.
    EXPECT_FALSE(shown(session, u"devicePinButtons"_s));
    session.screenshot(u"device-pin-tv"_s);
}

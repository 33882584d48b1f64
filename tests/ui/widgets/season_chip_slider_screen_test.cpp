// The season chips in the program's window: opening on the first season does not scroll; on
// the fifth of twelve, wider than the row, the chip stands at 40 % of the row after the first
// frames; a tap chooses without scrolling; a season list with one more season reveals again.

#include "support/screens/interface_session.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

const char* kScene = R"(
import QtQuick
import Zelv.Ui

Rectangle {
    color: AppTheme.background
    width: 412
    height: 120
    property var seasons: []
    property int selected: -1
    property var chosenNumbers: []
    SeasonChipSlider {
        objectName: "slider"
        width: parent.width
        seasons: parent.seasons
        selectedSeasonNumber: parent.selected
        onChosen: (number) => parent.chosenNumbers = parent.chosenNumbers.concat([number])
    }
}
)";

QVariantList seasonsUpTo(int count) {
    QVariantList out;
    for (int n = 1; n <= count; ++n)
        out.append(QVariantMap{{u"number"_s, n}, {u"name"_s, u"Season %1"_s.arg(n)}});
    return out;
}

QQuickItem* chipNamed(ScreenSession& session, const QString& name) {
    for (QQuickItem* chip : session.findAll(u"seasonChip"_s))
        if (chip->property("text").toString() == name) return chip;
    return nullptr;
}

// Where the chip stands in the row, as a share of the room the row has beside it.
double alignmentOf(QQuickItem* slider, QQuickItem* chip) {
    const double x = chip->x() - slider->property("contentX").toDouble();
    return x / (slider->width() - chip->width());
}

} // namespace

TEST(SeasonChipSlider, TheSelectedChipStandsAtFortyPercentAndATapDoesNotScroll) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();

    QQuickItem* first =
        session.showScene(QString::fromUtf8(kScene), {{u"seasons"_s, seasonsUpTo(12)}, {u"selected"_s, 1}});
    ASSERT_NE(first, nullptr) << session.failure().toStdString();
    QQuickItem* slider = session.find(u"slider"_s);
    ASSERT_TRUE(slider);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return slider->property("revealed").toInt() == 1; }));
    EXPECT_DOUBLE_EQ(slider->property("contentX").toDouble(), slider->property("originX").toDouble() - 16);
    delete first;

    QQuickItem* scene =
        session.showScene(QString::fromUtf8(kScene), {{u"seasons"_s, seasonsUpTo(12)}, {u"selected"_s, 5}});
    ASSERT_NE(scene, nullptr) << session.failure().toStdString();
    slider = session.find(u"slider"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return slider->property("revealed").toInt() == 5; }));
    QQuickItem* fifth = chipNamed(session, u"Season 5"_s);
    ASSERT_TRUE(fifth);
    EXPECT_NEAR(alignmentOf(slider, fifth), 0.4, 0.01);
    session.screenshot(u"season-chips-fifth"_s);

    // A tap on another chip reports it and leaves the row where it is.
    const double before = slider->property("contentX").toDouble();
    QQuickItem* sixth = chipNamed(session, u"Season 6"_s);
    ASSERT_TRUE(sixth);
    session.click(sixth);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return scene->property("chosenNumbers").toList().size() == 1; }));
    EXPECT_EQ(scene->property("chosenNumbers").toList().first().toInt(), 6);
    scene->setProperty("selected", 6);
    session.settle();
    session.settle();
    EXPECT_DOUBLE_EQ(slider->property("contentX").toDouble(), before);

    // One season more: revealed is cleared and the selected chip comes to 40 % again.
    scene->setProperty("selected", 9);
    scene->setProperty("seasons", seasonsUpTo(13));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return slider->property("revealed").toInt() == 9; }));
    QQuickItem* ninth = chipNamed(session, u"Season 9"_s);
    ASSERT_TRUE(ninth);
    EXPECT_NEAR(alignmentOf(slider, ninth), 0.4, 0.01);

    // A season that is not in the list selects nothing and scrolls nothing.
    const double now = slider->property("contentX").toDouble();
    scene->setProperty("selected", 40);
    session.settle();
    session.settle();
    EXPECT_DOUBLE_EQ(slider->property("contentX").toDouble(), now);
    for (QQuickItem* chip : session.findAll(u"seasonChip"_s))
        EXPECT_FALSE(chip->property("selected").toBool());
    delete scene;
}

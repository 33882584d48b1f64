// The source picker sheet in the program's own window at the television layout, over the
// library's sources (two with channels, one with films only, a guide), driven by the remote's
// keys: it opens in all mode on the all-sources chip; the custom chip shows the live scope and
// the live sources; Arrow Up on the first source row goes straight back to the custom chip;
// Select tints a row; OK finishes with that source; Back dismisses with nothing.

#include "library/core/library_provider.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

constexpr const char* kScene = R"(
import QtQuick
import Zelv.Ui
Item {
    id: root
    property var lib: null
    property var result: "open"
    width: 1920
    height: 1080
    TvSourcePickerSheet {
        anchors.fill: parent
        library: root.lib
        initialIds: []
        onFinished: (ids) => { root.result = ids.join(",") }
        onDismissed: root.result = "dismissed"
    }
}
)";

IptvSource source(const QString& id, const QString& name, int64_t channels, int64_t vod,
                  IptvSourceType type = IptvSourceType::m3u) {
    IptvSource::Fields f;
    f.channelCount = channels;
    f.vodCount = vod;
    return sourceOf(id, type, name, f);
}

TEST(TvSourcePickerSheetScreen, TheRemoteWalksTheModesAndTheRows) {
    InterfaceSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    lib->sources().setSources({source(u"a"_s, u"Alpha"_s, 12, 0), source(u"b"_s, u"Beta"_s, 0, 40),
                               source(u"c"_s, u"Gamma"_s, 1, 3),
                               source(u"g"_s, u"Guide"_s, 0, 0, IptvSourceType::xmltv)});
    const auto open = [&] {
        QQuickItem* scene =
            session.showScene(QString::fromUtf8(kScene), {{u"lib"_s, QVariant::fromValue(lib)}});
        EXPECT_NE(scene, nullptr) << session.failure().toStdString();
        return scene;
    };
    const auto focused = [&] {
        QQuickItem* item = session.window()->activeFocusItem();
        return item ? item->objectName() : QString();
    };

    QQuickItem* scene = open();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return focused() == u"tvSourcePickerAll"_s; }));
    session.screenshot(u"tv-source-picker-all"_s);
    session.key(Qt::Key_Right);
    session.settle();
    ASSERT_EQ(focused(), u"tvSourcePickerCustom"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        InterfaceSession::waitFor([&] { return visibleItem(session, u"tvSourcePickerScope"_s) != nullptr; }));
    // The live scope is on: the sources with channels.
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        return session.texts(u"tvSourcePickerRowName"_s) == QStringList{u"Alpha"_s, u"Gamma"_s};
    }));
    for (int i = 0; i < 4 && focused() != u"tvSourcePickerRow"_s; ++i) {
        session.key(Qt::Key_Down);
        session.settle();
    }
    ASSERT_EQ(focused(), u"tvSourcePickerRow"_s);
    session.key(Qt::Key_Return);
    session.settle();
    session.screenshot(u"tv-source-picker-custom"_s);
    session.key(Qt::Key_Up);
    session.settle();
    EXPECT_EQ(focused(), u"tvSourcePickerCustom"_s) << "Up on the first row passes over the scope chips";
    session.key(Qt::Key_Up);
    session.settle();
    ASSERT_EQ(focused(), u"tvSourcePickerOk"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return scene->property("result").toString() == u"a"_s; }))
        << scene->property("result").toString().toStdString();
    delete scene;

    // Back dismisses and finishes with nothing.
    scene = open();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return focused() == u"tvSourcePickerAll"_s; }));
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(
        InterfaceSession::waitFor([&] { return scene->property("result").toString() == u"dismissed"_s; }));
    delete scene;
}

} // namespace
} // namespace zelv::test

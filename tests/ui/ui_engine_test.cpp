#include "ui/theme/app_theme.h"
#include "ui/ui_engine.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_environment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

namespace zelv {
namespace {

QString errorsOf(const QQmlComponent& component) {
    QString out;
    for (const QQmlError& e : component.errors())
        out += e.toString() + u'\n';
    return out;
}

// The types the module declares in QML files (not the C++ ones its plugin registers) are found
// from a file outside the module, as the application's root file uses them.
TEST(UiEngine, ModuleQmlFileTypesLoadFromAnotherFile) {
    QQmlEngine engine;
    prepareUiEngine(&engine);
    struct Case {
        const char* type;
        const char* body;
    } const cases[] = {
        {"AppDivider", ""},
        {"AppMessageBar", ""},
        {"AppActionButton", "label: \"OK\"; variant: \"outlined\""},
        {"Kicker", "rawText: \"New\""},
        {"TvFocusable", ""},
    };
    for (const Case& c : cases) {
        const QByteArray qml = QByteArray("import QtQuick\nimport Zelv.Ui\nItem { ") + c.type +
                               " { objectName: \"probe\"; " + c.body + " } }\n";
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/zelv/test/Probe.qml")));
        ASSERT_TRUE(component.isReady()) << c.type << ": " << errorsOf(component).toStdString();
        std::unique_ptr<QObject> root(component.create());
        ASSERT_NE(root, nullptr) << c.type << ": " << errorsOf(component).toStdString();
        auto* probe = root->findChild<QQuickItem*>(QStringLiteral("probe"));
        ASSERT_NE(probe, nullptr) << c.type;
        EXPECT_TRUE(QString::fromLatin1(probe->metaObject()->className()).startsWith(QLatin1String(c.type)))
            << c.type << " made a " << probe->metaObject()->className();
    }
    // Artwork and avatars have their providers on the same engine.
    EXPECT_NE(engine.imageProvider(QStringLiteral("zelvart")), nullptr);
    EXPECT_NE(engine.imageProvider(QStringLiteral("zelvavatar")), nullptr);
}

// The singletons that C++ reaches through instance() are the very objects QML sees, so what the
// application shows from C++ (a message, a clock, the layout) is what the screen binds to.
TEST(UiEngine, QmlSingletonsAreTheProcessInstances) {
    QQmlEngine engine;
    prepareUiEngine(&engine);
    struct Case {
        const char* name;
        QObject* instance;
    } const cases[] = {
        {"AppMessenger", &AppMessenger::instance()},
        {"AppTheme", &AppTheme::instance()},
        {"UiClock", &UiClock::instance()},
        {"UiEnvironment", &UiEnvironment::instance()},
    };
    for (const Case& c : cases) {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQml\nimport Zelv.Ui\nQtObject { property QtObject seen: ") +
                              c.name + " }\n",
                          QUrl(QStringLiteral("qrc:/zelv/test/Singleton.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_NE(root, nullptr) << c.name << ": " << errorsOf(component).toStdString();
        EXPECT_EQ(root->property("seen").value<QObject*>(), c.instance) << c.name;
    }
}

} // namespace
} // namespace zelv

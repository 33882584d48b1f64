#include "support/crash_backtrace.h"
#include "ui/support/ui_test_env.h"
#include "ui/theme/app_fonts.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

// The interface tests paint text and scenes, so they need a QGuiApplication (offscreen) rather
// than the shared QCoreApplication main; with this main defined, the linker never pulls that one in.
int main(int argc, char** argv) {
    zelv::test::installCrashBacktrace();
    zelv::test::prepareHeadlessEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    zelv::registerAppFonts();
    return RUN_ALL_TESTS();
}

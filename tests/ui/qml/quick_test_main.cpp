/*
 * Runs the QML scene tests with the application's own fonts, key tracking and engine preparation:
 * the first slot runs once the application exists, the second for each new QML engine.
 */
#include "ui/support/ui_test_harness.h"
#include "ui/theme/app_fonts.h"
#include "ui/ui_engine.h"
#include "ui/widgets/tv/tv_keys.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

// Every scene test imports Zelv.Ui from the resources and the helpers as Zelv.UiTest.
class UiQuickSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        zelv::registerAppFonts();
        zelv::PressedKeys::instance().installOnApplication();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        zelv::prepareUiEngine(engine);
        // The harness is created and registered with the first engine; later engines share that
        // instance, whose owner is this object.
        if (!m_harness) {
            m_harness = new zelv::test::UiTestHarness(this);
            qmlRegisterSingletonInstance("Zelv.UiTest", 1, 0, "UiTest", m_harness);
        }
    }

private:
    zelv::test::UiTestHarness* m_harness = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(zelv_ui, UiQuickSetup)

#include "quick_test_main.moc"

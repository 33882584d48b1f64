#include "ui/ui_engine.h"

#include "ui/widgets/art_image_provider.h"

#include <QQmlEngine>

namespace zelv {

void prepareUiEngine(QQmlEngine* engine) {
    // The module's qmldir and QML files sit under this resource folder. Qt 6.4 does not search
    // it by itself: without it the import finds only the static plugin's C++ types, and every
    // type declared in a QML file of the module is "not a type".
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    registerUiImageProviders(engine);
}

} // namespace zelv

#pragma once

class QQmlEngine;

namespace zelv {

// Readies an engine for the interface's QML (the application's and each test's): the Zelv.Ui
// module's QML files are found in the resources, and its image providers are there. The
// program links the module's static plugin and imports it with Q_IMPORT_QML_PLUGIN.
void prepareUiEngine(QQmlEngine* engine);

} // namespace zelv

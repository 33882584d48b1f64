#include "ui/widgets/ui_localization.h"

#include <QJSEngine>

namespace zelv {

LocalizationScope& uiLocalization() {
    static LocalizationScope* scope = new LocalizationScope(); // process lifetime; QML never owns it
    return *scope;
}

LocalizationScope* L10nForeign::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&uiLocalization(), QJSEngine::CppOwnership);
    return &uiLocalization();
}

} // namespace zelv

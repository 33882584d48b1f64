#pragma once

// The active locale's catalogue as the QML singleton L10n.

#include "l10n/localization_scope.h"

#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace zelv {

// The process-wide scope the interface reads; the application sets its locale.
LocalizationScope& uiLocalization();

struct L10nForeign {
    Q_GADGET
    QML_FOREIGN(zelv::LocalizationScope)
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON

public:
    static LocalizationScope* create(QQmlEngine*, QJSEngine*);
};

} // namespace zelv

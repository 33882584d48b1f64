#pragma once

// The parental gate before a source is added, edited or removed: open without a PIN or while
// the lock is open. A closed lock refuses with its snackbar; the PIN dialog that would open it
// here belongs to the parental screens.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LibraryProvider;

class SourceSheetGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")

public:
    using QObject::QObject;

    // True when the action may go ahead; false after showing "Unlock parental controls to manage sources".
    Q_INVOKABLE bool passes(zelv::LibraryProvider* library) const;
};

} // namespace zelv

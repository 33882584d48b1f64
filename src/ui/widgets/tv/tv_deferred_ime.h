#pragma once

// Keeps a text field's on-screen keyboard closed while the field merely has focus on the
// television shell: arrows move on, select (or a tap) starts editing, Back or leaving the field
// ends it. Off the television shell it changes nothing.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class TvDeferredIme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    // The field is then read-only and asks for no keyboard.
    Q_PROPERTY(bool deferred READ deferred NOTIFY changed)

public:
    explicit TvDeferredIme(QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool editing() const { return m_editing; }
    bool deferred() const;

    // A key at the field: true when handled here; arrows ask for a focus move.
    // phase: 0 down, 1 repeat, 2 up (as TvSelectActivation::KeyPhase).
    Q_INVOKABLE bool keyEvent(int key, int phase);
    Q_INVOKABLE void beginEditing();
    Q_INVOKABLE void endEditing();
    Q_INVOKABLE void focusChanged(bool hasFocus);

Q_SIGNALS:
    void changed();
    // FocusNavigator direction.
    void moveFocusRequested(int direction);

private:
    bool m_enabled = true;
    bool m_editing = false;
};

} // namespace zelv

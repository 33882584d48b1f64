/*
 * Holds one flag, editing, that decides whether a text field on the television shell may open its
 * keyboard. Keys come in through keyEvent, which starts or ends editing, asks for a focus move or
 * leaves the key to the field. Losing focus ends editing too, and the changed signal reports each
 * switch.
 */
#include "ui/widgets/tv/tv_deferred_ime.h"

#include "ui/widgets/tv/tv_keys.h"
#include "ui/widgets/tv/tv_shell_focus.h"
#include "ui/widgets/ui_environment.h"

namespace zelv {

TvDeferredIme::TvDeferredIme(QObject* parent) : QObject(parent) {
    // deferred depends on the shell kind as well, so a change of the environment has to reach its
    // bindings.
    connect(&UiEnvironment::instance(), &UiEnvironment::changed, this, &TvDeferredIme::changed);
}

void TvDeferredIme::setEnabled(bool on) {
    if (m_enabled == on) return;
    m_enabled = on;
    Q_EMIT changed();
}

// The enabled flag plays no part here: a disabled field on the television shell stays deferred, as
// beginEditing refuses to start.
bool TvDeferredIme::deferred() const {
    return UiEnvironment::instance().tvShell() && !m_editing;
}

bool TvDeferredIme::keyEvent(int key, int phase) {
    if (!UiEnvironment::instance().tvShell() || phase == 2) return false;
    const bool down = phase == 0;
    if (!m_editing && isTvSelectKey(key)) {
        // Only the first press starts editing; a repeat that arrives while the field is not
        // editing is swallowed without effect.
        if (down) beginEditing();
        return true;
    }
    if (!m_editing) {
        // -1 stands for a key that is no arrow. Repeats count as well as presses, so a held arrow
        // keeps asking for moves, while during editing the arrows are left to the field.
        int direction = -1;
        switch (key) {
        case Qt::Key_Up:
            direction = int(FocusDirection::Up);
            break;
        case Qt::Key_Down:
            direction = int(FocusDirection::Down);
            break;
        case Qt::Key_Left:
            direction = int(FocusDirection::Left);
            break;
        case Qt::Key_Right:
            direction = int(FocusDirection::Right);
            break;
        default:
            break;
        }
        if (direction >= 0) {
            Q_EMIT moveFocusRequested(direction);
            return true;
        }
    }
    // Back is taken only to end editing. Otherwise it returns false here, so it stays free for the
    // screen's own Back handling.
    if (m_editing && down && isTvBackKey(key)) {
        endEditing();
        return true;
    }
    return false;
}

void TvDeferredIme::beginEditing() {
    if (!UiEnvironment::instance().tvShell() || !m_enabled || m_editing) return;
    m_editing = true;
    Q_EMIT changed();
}

void TvDeferredIme::endEditing() {
    // The shell kind is not asked, so editing can still end after the environment has changed.
    if (!m_editing) return;
    m_editing = false;
    Q_EMIT changed();
}

void TvDeferredIme::focusChanged(bool hasFocus) {
    if (!hasFocus) endEditing();
}

} // namespace zelv

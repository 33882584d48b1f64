/*
 * Connects the television shell to the mini player's hooks and to the key presses of the window
 * its root sits in. A change of the active flag, of the root or of the root's window runs rewire,
 * which takes down the old hooks and event filter before it sets up those the present state calls
 * for. Key presses then reach the event filter, which may move the focus and passes the event on.
 */
#include "ui/screens/shell/tv_shell_shortcuts_state.h"

#include "library/playback/playback_provider.h"
#include "ui/widgets/tv/mini_player_hooks.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace zelv {

TvShellShortcutsState::TvShellShortcutsState(QObject* parent) : QObject(parent) {}

TvShellShortcutsState::~TvShellShortcutsState() {
    MiniPlayerHooks::clear(m_hooksToken);
    if (m_window) m_window->removeEventFilter(this);
}

PlaybackProvider* TvShellShortcutsState::playback() const {
    return m_playback.data();
}

void TvShellShortcutsState::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    m_playback = playback;
    Q_EMIT changed();
}

void TvShellShortcutsState::setActive(bool on) {
    if (m_active == on) return;
    m_active = on;
    rewire();
    Q_EMIT changed();
}

void TvShellShortcutsState::setRoot(QQuickItem* root) {
    if (m_root == root) return;
    // Without this the former root would still trigger a rewire whenever its window changed.
    if (m_root) disconnect(m_root, nullptr, this, nullptr);
    m_root = root;
    if (root) connect(root, &QQuickItem::windowChanged, this, &TvShellShortcutsState::rewire);
    rewire();
    Q_EMIT changed();
}

void TvShellShortcutsState::rewire() {
    MiniPlayerHooks::clear(m_hooksToken);
    m_hooksToken = 0;
    if (m_window) m_window->removeEventFilter(this);
    m_window = nullptr;
    if (!m_active) return;
    // The hooks capture a guarded pointer, so one that is called after this object has gone
    // answers false.
    QPointer<TvShellShortcutsState> self(this);
    m_hooksToken =
        MiniPlayerHooks::install([self] { return self && self->miniPlayerIsOpen(); },
                                 [self] { return self && self->consumeLongSelectForMiniPlayer(); });
    if (m_root && m_root->window()) {
        m_window = m_root->window();
        m_window->installEventFilter(this);
    }
}

bool TvShellShortcutsState::miniPlayerIsOpen() const {
    return m_playback && m_playback->isMinimized();
}

bool TvShellShortcutsState::consumeLongSelectForMiniPlayer() {
    if (!miniPlayerIsOpen()) return false;
    m_scope.start(m_playback->stop());
    return true;
}

void TvShellShortcutsState::ensureFocusOnRemote(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Select:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        break;
    default:
        return;
    }
    if (!m_root || !m_window) return;
    QQuickItem* focused = m_window->activeFocusItem();
    // The window's content item counts as no focus, and so does an item that is hidden or has left
    // its window.
    const bool lost =
        !focused || focused == m_window->contentItem() || !focused->isVisible() || !focused->window();
    if (!lost) return;
    m_root->forceActiveFocus(Qt::OtherFocusReason);
    // The search starts at the root; if the chain leads straight back to it, the root keeps the
    // focus it was just given.
    if (QQuickItem* next = m_root->nextItemInFocusChain(true); next && next != m_root)
        next->forceActiveFocus(Qt::TabFocusReason);
}

bool TvShellShortcutsState::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) ensureFocusOnRemote(static_cast<QKeyEvent*>(event)->key());
    return QObject::eventFilter(watched, event);
}

} // namespace zelv

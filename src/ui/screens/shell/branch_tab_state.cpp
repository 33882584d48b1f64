/*
 * Keeps the inputs of a tab and drives the hooks its subclass supplies. A new library goes through
 * bindLibrary, which returns the connections to hold, and then through refresh; a change of
 * visibility or cover is announced first and refreshes after. Setters given the current value do
 * nothing.
 */
#include "ui/screens/shell/branch_tab_state.h"

#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"

namespace zelv {

LibraryProvider* BranchTabState::library() const {
    return m_library;
}

PlaybackProvider* BranchTabState::playback() const {
    return m_playback;
}

void BranchTabState::disconnectLibrary() {
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
}

void BranchTabState::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    disconnectLibrary();
    m_library = library;
    // Called for null too, with m_library already set, so the tab has reset itself before
    // libraryChanged and refresh run.
    QList<QMetaObject::Connection> followed = bindLibrary(library);
    if (library) {
        m_connections = std::move(followed);
        m_connections.append(connect(library, &QObject::destroyed, this, [this] { setLibrary(nullptr); }));
    }
    Q_EMIT libraryChanged();
    refresh();
}

void BranchTabState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    m_playback = playback;
    Q_EMIT libraryChanged();
}

void BranchTabState::setTabVisible(bool visible) {
    if (visible == m_tabVisible) return;
    m_tabVisible = visible;
    Q_EMIT inputsChanged();
    refresh();
}

void BranchTabState::setCovered(bool covered) {
    if (covered == m_covered) return;
    m_covered = covered;
    Q_EMIT inputsChanged();
    refresh();
}

} // namespace zelv

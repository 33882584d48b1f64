/*
 * Holds the route and three flags from which the hosting answers are computed on demand. A route
 * change reaches m_path only through rebuild(), put off until after the next frame, whereas a flag
 * change is signalled at once and judged against the m_path of the last rebuild.
 */
#include "ui/screens/player/persistent_mini_player_state.h"

#include "foundation/async/frame_scheduler.h"
#include "ui/screens/player/mini_player_rules.h"

#include <QPointer>

namespace zelv {

PersistentMiniPlayerState::PersistentMiniPlayerState(QObject* parent) : QObject(parent) {}

void PersistentMiniPlayerState::setRoutePath(const QString& path) {
    // The m_first part lets an empty first path through, which would otherwise equal the initial
    // value.
    if (m_routePath == path && !m_first) return;
    m_routePath = path;
    Q_EMIT routePathChanged();
    // The first path is taken at once, so the first frame already lays the page out right.
    if (m_first) {
        m_first = false;
        rebuild();
        return;
    }
    // The waiting callback reads m_routePath when it runs, so the last path wins: "/home",
    // "/player", "/cast" in a row rebuild once, for "/cast".
    if (m_rebuildScheduled) return;
    m_rebuildScheduled = true;
    QPointer<PersistentMiniPlayerState> self(this);
    FrameScheduler::current().callAfterNextFrame([self] {
        if (!self) return;
        self->m_rebuildScheduled = false;
        self->rebuild();
    });
}

void PersistentMiniPlayerState::rebuild() {
    m_path = m_routePath;
    ++m_rebuilds;
    Q_EMIT changed();
}

void PersistentMiniPlayerState::setDocked(bool on) {
    if (m_docked == on) return;
    m_docked = on;
    Q_EMIT changed();
}

void PersistentMiniPlayerState::setVisibleItem(bool on) {
    if (m_visibleItem == on) return;
    m_visibleItem = on;
    Q_EMIT changed();
}

void PersistentMiniPlayerState::setTvShell(bool on) {
    if (m_tvShell == on) return;
    m_tvShell = on;
    Q_EMIT changed();
}

bool PersistentMiniPlayerState::hostsDock() const {
    return MiniPlayerRules::shouldHostDock(m_docked, m_path);
}

bool PersistentMiniPlayerState::hostsBand() const {
    return MiniPlayerRules::shouldInflateMediaQuery(m_visibleItem, m_docked, m_tvShell, m_path);
}

} // namespace zelv

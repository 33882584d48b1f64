/*
 * Follows the host's window and that window's focus item, and turns each focus change into a
 * single check on the next frame. The check measures the focused item in host coordinates, asks
 * for the best corner and emits cornerChanged only when the corner differs. The host, the player
 * and the window are held as QPointers, so one that is destroyed reads as null and stops the
 * check.
 */
#include "ui/widgets/tv/tv_corner_mini_player.h"

#include <QQuickWindow>

namespace zelv {

TvCornerMiniPlayerState::TvCornerMiniPlayerState(QObject* parent) : QObject(parent) {}

TvCornerMiniPlayerState::~TvCornerMiniPlayerState() = default;

void TvCornerMiniPlayerState::setHost(QQuickItem* host) {
    if (host == m_host) return;
    if (m_host) disconnect(m_windowWatch);
    m_host = host;
    if (m_host) {
        // The host may get its window only later or move to another one, so the window is followed
        // by signal as well as read once now.
        m_windowWatch =
            connect(m_host, &QQuickItem::windowChanged, this, &TvCornerMiniPlayerState::attachWindow);
        attachWindow(m_host->window());
    }
    Q_EMIT inputsChanged();
}

void TvCornerMiniPlayerState::setPlayer(QQuickItem* player) {
    if (player == m_player) return;
    m_player = player;
    Q_EMIT inputsChanged();
}

void TvCornerMiniPlayerState::setMargin(double margin) {
    if (margin == m_margin) return;
    m_margin = margin;
    Q_EMIT inputsChanged();
}

bool TvCornerMiniPlayerState::onRight() const {
    return m_corner == TvMiniPlayerCorner::bottomRight || m_corner == TvMiniPlayerCorner::topRight;
}

bool TvCornerMiniPlayerState::onBottom() const {
    return m_corner == TvMiniPlayerCorner::bottomRight || m_corner == TvMiniPlayerCorner::bottomLeft;
}

// The old window's focus connection goes first, so that only the current window triggers checks.
// The pending flag is reset because a frame callback armed on the former window may never run, and
// a flag left set would make onFocusChanged return at once from then on.
void TvCornerMiniPlayerState::attachWindow(QQuickWindow* window) {
    if (window == m_window) return;
    disconnect(m_focusWatch);
    m_window = window;
    if (!m_window) return;
    m_focusWatch = connect(m_window, &QQuickWindow::activeFocusItemChanged, this,
                           &TvCornerMiniPlayerState::onFocusChanged);
    // Once after the first frame.
    m_pending = false;
    onFocusChanged();
}

bool TvCornerMiniPlayerState::shown() const {
    return m_host && m_player && m_host->isVisible() && m_player->isVisible();
}

void TvCornerMiniPlayerState::onFocusChanged() {
    if (m_pending || !m_window) return;
    m_pending = true;
    // The frame after the move has the new focus laid out; any moves before it make one relocation.
    QPointer<TvCornerMiniPlayerState> self = this;
    // The callback needs its own connection to run only once, but that connection exists only
    // after connect returns; the shared pointer hands it over.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(m_window, &QQuickWindow::afterAnimating, this, [self, once] {
        QObject::disconnect(*once);
        if (!self) return;
        self->m_pending = false;
        self->relocateIfNeeded();
    });
    // An idle window may render no frame by itself, and then afterAnimating would not come.
    m_window->update();
}

void TvCornerMiniPlayerState::relocateIfNeeded() {
    if (!shown() || !m_window) return;
    QQuickItem* focus = m_window->activeFocusItem();
    // The content item holding focus means that no control has it; the target then stays bottom
    // right, as it does for a focused item without a size.
    if (focus == m_window->contentItem()) focus = nullptr;
    // The mini player does not flee from its own focus.
    if (focus && (focus == m_player || m_player->isAncestorOf(focus))) return;
    const QSizeF player(m_player->width(), m_player->height());
    const QSizeF host(m_host->width(), m_host->height());
    if (player.width() <= 0 || player.height() <= 0 || host.width() <= 0 || host.height() <= 0) return;
    TvMiniPlayerCorner target = TvMiniPlayerCorner::bottomRight;
    if (focus && focus->width() > 0 && focus->height() > 0) {
        // The focus rectangle grows by 16 on each side: 100 × 50 at (10, 20) becomes 132 × 82 at
        // (-6, 4).
        const QRectF rect = focus->mapRectToItem(m_host, QRectF(0, 0, focus->width(), focus->height()))
                                .adjusted(-kFocusGrowth, -kFocusGrowth, kFocusGrowth, kFocusGrowth);
        target = tvMiniPlayerCornerForFocus(rect, player, host, m_margin);
    }
    ++m_relocations;
    if (target == m_corner) return;
    m_corner = target;
    Q_EMIT cornerChanged();
}

} // namespace zelv

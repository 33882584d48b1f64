/*
 * Decides how the focus passes between the rail and the content beside it. TvShellRules scores
 * plain TvContentNode records that nodeOf fills from the live items, so the rules need no scene.
 * TvShellRail keeps a short history of content focus from the window's focus signal; enterContent
 * tries that history before it scores the stops. TvRailPin holds the focus on the rail for some
 * frames by calling back into reassert, and entering the content has to drop it first.
 */
#include "ui/widgets/tv/tv_shell_rail.h"

#include "foundation/async/frame_scheduler.h"
#include "ui/widgets/shell_visibility.h"
#include "ui/widgets/skip_layout.h"
#include "ui/widgets/tv/tv_focus_scroll.h"
#include "ui/widgets/tv/tv_shell_focus.h"
#include "ui/widgets/ui_clock.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace zelv {

// Both shares must be reached for a node to be turned down as a block, so a wide but low row still
// passes. What is left inside the content area has to measure at least kMinVisible each way, which
// rules out stops scrolled almost out of view.
bool TvShellRules::usable(const TvContentNode& node, const QRectF& content) {
    if (node.isScope || !node.canFocus || node.skipTraversal || !node.onVisibleBranch) return false;
    if (content.isEmpty() || node.rect.isEmpty()) return false;
    if (node.rect.width() >= content.width() * kBlockWidth &&
        node.rect.height() >= content.height() * kBlockHeight)
        return false;
    const QRectF visible = node.rect.intersected(content);
    return visible.width() >= kMinVisible && visible.height() >= kMinVisible;
}

// The lowest score wins and a tie keeps the earlier node. The distance from the left edge weighs
// three times the vertical one: 20 in and 100 off scores 160 and beats 60 in and level, 180, as
// long as the cap is not below 60. Past the cap only the vertical distance still tells nodes
// apart.
int TvShellRules::bestEntryPoint(const QList<TvContentNode>& nodes, const QRectF& content,
                                 std::optional<double> railCentreY) {
    int best = -1;
    double bestScore = 0;
    for (int i = 0; i < nodes.size(); ++i) {
        const TvContentNode& n = nodes[i];
        if (n.inMiniPlayer || !usable(n, content)) continue;
        const double left = std::clamp(n.rect.left() - content.left(), 0.0, kLeftOffsetCap);
        const double vertical = railCentreY ? std::abs(n.rect.center().y() - *railCentreY)
                                            : std::abs(n.rect.top() - content.top());
        const double score = 3 * left + vertical;
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

// Asks neither for overlap with the content area nor for a size limit, so a stop that usable()
// rejects can be found here. The topmost wins, then the leftmost.
int TvShellRules::fallbackEntryPoint(const QList<TvContentNode>& nodes) {
    int first = -1;
    for (int i = 0; i < nodes.size(); ++i) {
        const TvContentNode& n = nodes[i];
        if (!n.canFocus || n.skipTraversal || n.isScope || !n.onVisibleBranch || n.inMiniPlayer ||
            n.rect.isEmpty())
            continue;
        // While nothing is chosen this refers to the node itself, which avoids reading index -1.
        const QRectF& at = nodes[first < 0 ? i : first].rect;
        if (first < 0 || n.rect.top() < at.top() || (n.rect.top() == at.top() && n.rect.left() < at.left()))
            first = i;
    }
    return first;
}

// Nodes of the mini player count here, though bestEntryPoint passes over them. kLeftSlack admits a
// neighbour that overlaps the focused item's left edge a little.
bool TvShellRules::canMoveLeftWithin(const QRectF& focused, const QList<TvContentNode>& others,
                                     const QRectF& content) {
    if (focused.isEmpty()) return false;
    for (const TvContentNode& n : others) {
        if (!usable(n, content)) continue;
        if (n.rect.right() <= focused.left() + kLeftSlack &&
            std::abs(n.rect.center().y() - focused.center().y()) <= kLeftBand)
            return true;
    }
    return false;
}

TvRailPin::TvRailPin(std::function<void()> reassert) : m_reassert(std::move(reassert)) {}

TvRailPin::~TvRailPin() {
    *m_alive = false;
}

// Each call starts the whole run again; raising the generation makes callbacks of an earlier run
// do nothing.
void TvRailPin::pin() {
    drop();
    m_pinned = true;
    const int generation = ++m_generation;
    step(1, generation);
}

// Reasserts after each of kFrames frames, each callback asking for the next, then once more after
// kFinalDelay, and lets go.
void TvRailPin::step(int frame, int generation) {
    std::weak_ptr<bool> alive = m_alive;
    FrameScheduler::current().callAfterNextFrame([this, alive, frame, generation] {
        // The weak pointer is tested first because the pin may be gone by then, and the other two
        // tests read its members.
        if (alive.expired() || !m_pinned || generation != m_generation) return;
        runReassert();
        if (frame < kFrames) {
            step(frame + 1, generation);
            return;
        }
        m_timer = UiClock::instance().newTimer([this, alive, generation] {
            if (alive.expired() || !m_pinned || generation != m_generation) return;
            runReassert();
            drop();
        });
        m_timer->start(kFinalDelay, false);
    });
}

// A frame callback already asked for is not withdrawn here; the new generation makes it return
// early.
void TvRailPin::drop() {
    m_pinned = false;
    ++m_generation;
    if (m_timer) m_timer->stop();
}

// While pinned, a focus change is answered at once. The flag keeps out the changes that
// reasserting causes itself.
void TvRailPin::onFocusChanged() {
    if (m_pinned && !m_reasserting) runReassert();
}

void TvRailPin::runReassert() {
    if (m_reasserting) return;
    m_reasserting = true;
    // If the flag stayed set after an exception, every later reassert would be skipped.
    try {
        m_reassert();
    } catch (...) {
        m_reasserting = false;
        throw;
    }
    m_reasserting = false;
}

TvShellRail::TvShellRail(QObject* parent) : QObject(parent), m_pin([this] { reassert(); }) {}

// Members are destroyed before the QObject base cuts its connections, so the focus handler is
// disconnected here, while what it uses still exists.
TvShellRail::~TvShellRail() {
    m_pin.drop();
    disconnect(m_focusConnection);
}

void TvShellRail::setRail(QQuickItem* rail) {
    if (m_rail == rail) return;
    m_rail = rail;
    watchWindow();
    Q_EMIT changed();
}

void TvShellRail::setContent(QQuickItem* content) {
    if (m_content == content) return;
    m_content = content;
    watchWindow();
    Q_EMIT changed();
}

void TvShellRail::setSelectedEntry(QQuickItem* entry) {
    if (m_selected == entry) return;
    m_selected = entry;
    Q_EMIT changed();
}

// Nothing signals when the rail enters another window, so setRail, setContent and pinRail each
// look again. An unchanged window keeps its connection.
void TvShellRail::watchWindow() {
    QQuickWindow* window = m_rail ? m_rail->window() : nullptr;
    if (window == m_window) return;
    disconnect(m_focusConnection);
    m_window = window;
    if (!window) return;
    m_focusConnection = connect(window, &QQuickWindow::activeFocusItemChanged, this, [this] {
        // The focus that goes has its last place now (a reveal may have scrolled it).
        if (!m_contentFocus.isEmpty() && m_contentFocus.last().item)
            m_contentFocus.last().rect = FocusNavigator::sceneRect(m_contentFocus.last().item);
        QQuickItem* focused = m_window ? m_window->activeFocusItem() : nullptr;
        if (focused && m_content && inside(focused, m_content)) noteContentFocus(focused);
        m_pin.onFocusChanged();
    });
}

void TvShellRail::noteContentFocus(QQuickItem* focused) {
    const QRectF rect = FocusNavigator::sceneRect(focused);
    // Keeps one entry for each item, and also drops an entry whose item is gone if it had the same
    // rectangle: the new item stands in its place. The newest entry is last.
    m_contentFocus.removeIf(
        [&](const ContentFocus& c) { return c.item == focused || (!c.item && c.rect == rect); });
    m_contentFocus.append({focused, rect});
    while (m_contentFocus.size() > kContentFocusKept)
        m_contentFocus.removeFirst();
}

bool TvShellRail::inside(QQuickItem* item, QQuickItem* ancestor) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p == ancestor) return true;
    return false;
}

TvContentNode TvShellRail::nodeOf(QQuickItem* item, QQuickItem* content) {
    TvContentNode n;
    n.rect = FocusNavigator::sceneRect(item);
    n.canFocus = item->isVisible() && item->isEnabled();
    // These two are fixed here, so the skipTraversal and isScope tests in the rules reject none of
    // the nodes made from items.
    n.skipTraversal = false;
    n.isScope = false;
    n.onVisibleBranch = ShellVisibility::isActiveOf(item);
    // A single skipping layout between the item and the content takes the item off the visible
    // branch. The content itself is not examined.
    for (QQuickItem* p = item; p && p != content; p = p->parentItem()) {
        if (auto* skip = qobject_cast<SkipLayout*>(p); skip && skip->skip()) n.onVisibleBranch = false;
        if (p->property("tvMiniPlayer").toBool()) n.inMiniPlayer = true;
    }
    return n;
}

bool TvShellRail::enterContent(QQuickItem* fromEntry) {
    if (!m_content) return false;
    // A pin still running would answer the focus change below by pulling the focus back to the
    // rail.
    m_pin.drop();
    const QRectF area = FocusNavigator::sceneRect(m_content);
    const QList<QQuickItem*> stops = FocusNavigator::focusStops(m_content);
    // From the newest entry back, until one is still usable.
    for (qsizetype i = m_contentFocus.size() - 1; i >= 0; --i) {
        QQuickItem* last = m_contentFocus[i].item;
        if (!last) {
            // The item is gone, perhaps rebuilt, so a stop in the same place stands for it. All
            // four values must agree within 1: a stop at 100.4 matches 100, one scrolled by 30
            // doesn't.
            const QRectF was = m_contentFocus[i].rect;
            for (QQuickItem* stop : stops) {
                const QRectF r = FocusNavigator::sceneRect(stop);
                if (std::abs(r.x() - was.x()) < 1 && std::abs(r.y() - was.y()) < 1 &&
                    std::abs(r.width() - was.width()) < 1 && std::abs(r.height() - was.height()) < 1) {
                    last = stop;
                    break;
                }
            }
        }
        // An item without a window has been taken out of the scene and can't hold the focus.
        if (!last || !last->window()) continue;
        const TvContentNode node = nodeOf(last, m_content);
        if (!node.inMiniPlayer && TvShellRules::usable(node, area)) {
            last->forceActiveFocus(Qt::TabFocusReason);
            tvEnsureVisibleWithPeek(last, RevealPolicy::KeepVisibleAtEnd);
            return true;
        }
    }
    // Runs parallel to stops, so the index the rules return is valid for both.
    QList<TvContentNode> nodes;
    for (QQuickItem* stop : stops)
        nodes << nodeOf(stop, m_content);
    // With a rail entry given, stops level with it are preferred; without one the distance from
    // the content's top counts.
    std::optional<double> centre;
    if (fromEntry && fromEntry->width() > 0) centre = FocusNavigator::sceneRect(fromEntry).center().y();
    int best = TvShellRules::bestEntryPoint(nodes, area, centre);
    // Nothing usable: the content's first stop in reading order all the same, so that Right
    // always leaves the rail for a page that has stops.
    if (best < 0) best = TvShellRules::fallbackEntryPoint(nodes);
    if (best < 0) return false;
    stops[best]->forceActiveFocus(Qt::TabFocusReason);
    tvEnsureVisibleWithPeek(stops[best], RevealPolicy::KeepVisibleAtEnd);
    return true;
}

// False means that the focus is outside the content or that a usable stop lies to its left in the
// same band; the focus has not moved then.
bool TvShellRail::leftToRail(QQuickItem* focused) {
    if (!focused || !m_content || !inside(focused, m_content)) return false;
    const QRectF area = FocusNavigator::sceneRect(m_content);
    QList<TvContentNode> others;
    for (QQuickItem* stop : FocusNavigator::focusStops(m_content))
        if (stop != focused) others << nodeOf(stop, m_content);
    if (TvShellRules::canMoveLeftWithin(FocusNavigator::sceneRect(focused), others, area)) return false;
    focusRail();
    return true;
}

void TvShellRail::pinRail() {
    // reassert() does nothing without a window, so the window is brought up to date before the pin
    // starts.
    watchWindow();
    m_pin.pin();
}

void TvShellRail::focusRail() {
    if (m_selected && m_selected->isVisible() && m_selected->isEnabled())
        m_selected->forceActiveFocus(Qt::OtherFocusReason);
    else if (m_rail)
        m_rail->forceActiveFocus(Qt::OtherFocusReason);
}

void TvShellRail::reassert() {
    if (!m_rail || !m_window) return;
    QQuickItem* focused = m_window->activeFocusItem();
    if (focused && focused == m_selected) return;
    // A focus on another rail entry is moved only when there is an enabled selected entry to move
    // it to.
    if (!focused || !inside(focused, m_rail) || (m_selected && m_selected->isEnabled())) focusRail();
}

} // namespace zelv

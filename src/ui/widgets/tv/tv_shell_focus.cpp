/*
 * Picks and moves the focus among items marked tvFocusStop, working from their properties and
 * scene rectangles. The plain rectangle functions choose an index; FocusNavigator::move collects
 * the stops of one scope, asks them, focuses the winner and reveals it. A Down that finds nothing
 * goes on to the edge stops, which share one static list and remember the item they were entered
 * from. The keeper follows the window's active focus item and hands the focus on in a queued call
 * when its stop goes. The memory stores indexes into the order that collect produces.
 */
#include "ui/widgets/tv/tv_shell_focus.h"

#include "ui/widgets/tv/tv_focus_scroll.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelv {

namespace {
// The empty space between two intervals on one axis, 0 when they touch or overlap. For 0..100 and
// 150..200 it is 150 - 100 = 50; for 0..100 and 80..200 the difference is -20, so 0.
double gap(double aStart, double aEnd, double bStart, double bEnd) {
    const double g = std::max(aStart, bStart) - std::min(aEnd, bEnd);
    return g > 0 ? g : 0;
}

// Qt reports visible and enabled with the ancestors counted in, so a stop inside a hidden or
// disabled parent fails here too. An item without a size is no stop, since the geometry below
// could not place it.
bool isFocusStop(QQuickItem* item) {
    return item->property("tvFocusStop").toBool() && item->isVisible() && item->isEnabled() &&
           item->width() > 0 && item->height() > 0;
}

// Holds plain pointers that the TvEdgeStop constructor adds and its destructor removes. The order
// is that of construction, and enterBelow offers the focus in that order.
QList<TvEdgeStop*>& edgeStops() {
    static QList<TvEdgeStop*> stops;
    return stops;
}

// The item or its nearest ancestor made as a focus stop, usable or not.
QQuickItem* stopAround(QQuickItem* item) {
    // The test is isValid, not toBool: a stop whose property is false at the moment still has to
    // be found, so that the keeper can notice it has become unusable.
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->property("tvFocusStop").isValid()) return p;
    return nullptr;
}

// Edge to edge distance, 0 for overlapping rectangles. Gaps of 30 across and 40 down give 50.
double rectDistance(const QRectF& a, const QRectF& b) {
    return std::hypot(gap(a.left(), a.right(), b.left(), b.right()),
                      gap(a.top(), a.bottom(), b.top(), b.bottom()));
}

// Depth first, so a card's buttons come before the card. TvFocusMemory keeps indexes into this
// order and firstStop takes its head, so a change here alters both.
void collect(QQuickItem* item, QList<QQuickItem*>& out) {
    for (QQuickItem* child : item->childItems()) {
        // A hidden child takes its whole subtree with it, but a disabled or unmarked one is still
        // descended into.
        if (!child->isVisible()) continue;
        collect(child, out); // descendants before the item itself
        // An edge stop is reached only by its own rule.
        if (isFocusStop(child) && !child->property("tvEdgeStop").toBool()) out.append(child);
    }
}
} // namespace

bool tvHeaderActionAcceptsFocusFrom(const QRectF& f, const QRectF& h, bool contentBelow, bool contentRight) {
    const double horizontalGap = gap(f.left(), f.right(), h.left(), h.right());
    // Once the action is more than 200 away sideways and content lies to the right, being on the
    // same row or just above no longer counts. An action 300 to the right is then accepted only by
    // the last rule: nothing below the focus and the action's centre lower than the focus's.
    if (!(horizontalGap > 200 && contentRight)) {
        if (std::abs(f.center().y() - h.center().y()) <= 40) return true;
        const double verticalGap = gap(f.top(), f.bottom(), h.top(), h.bottom());
        if (h.center().y() < f.center().y() && verticalGap <= 280) return true;
    }
    if (contentBelow) return false;
    return h.center().y() > f.center().y();
}

HeaderNeighbours tvHeaderNeighbours(const QRectF& focus, const QList<QRectF>& targets) {
    HeaderNeighbours out;
    for (const QRectF& t : targets) {
        // The slack of 8 and 4 lets slightly overlapping neighbours count: with the focus ending
        // at 200, a target starting at 192 is still below it.
        if (t.top() >= focus.bottom() - 8) out.below = true;
        if (t.left() >= focus.right() - 4 && std::abs(t.center().y() - focus.center().y()) <= 80)
            out.right = true;
    }
    return out;
}

// Candidates in the band of the move beat the others at whatever distance. Going right from a 100
// by 100 square at 0,0, a tile at 500,0 (gap 400) wins over an equal one at 110,120, although that
// one scores only hypot(10, 120), about 120. Full ties keep the earlier index, because the
// comparisons are strict.
int tvNearestInDirection(const QRectF& from, FocusDirection direction, const QList<QRectF>& candidates) {
    const bool horizontal = direction == FocusDirection::Left || direction == FocusDirection::Right;
    int best = -1;
    bool bestInBand = false;
    double bestPrimary = std::numeric_limits<double>::max();
    double bestCross = std::numeric_limits<double>::max();
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF& c = candidates[i];
        double primary = 0;
        // The candidate's centre has to lie at or past the edge being left, so one that overlaps
        // that edge slightly still qualifies. The continue statements go on with the loop over the
        // candidates.
        switch (direction) {
        case FocusDirection::Right:
            if (c.center().x() < from.right()) continue;
            primary = c.left() - from.right();
            break;
        case FocusDirection::Left:
            if (c.center().x() > from.left()) continue;
            primary = from.left() - c.right();
            break;
        case FocusDirection::Down:
            if (c.center().y() < from.bottom()) continue;
            primary = c.top() - from.bottom();
            break;
        case FocusDirection::Up:
            if (c.center().y() > from.top()) continue;
            primary = from.top() - c.bottom();
            break;
        }
        // An overlapping candidate gives a negative gap; counted as 0 it ties with a touching one,
        // and the offset across decides.
        primary = std::max(primary, 0.0);
        const double cross = horizontal ? std::abs(c.center().y() - from.center().y())
                                        : std::abs(c.center().x() - from.center().x());
        const bool inBand = horizontal ? (c.bottom() > from.top() && c.top() < from.bottom())
                                       : (c.right() > from.left() && c.left() < from.right());
        double p = primary;
        double x = cross;
        if (!inBand) {
            // Out of the band: plain distance decides.
            p = std::hypot(primary, cross);
            x = 0;
        }
        const bool better =
            best < 0 || (inBand && !bestInBand) ||
            (inBand == bestInBand && (p < bestPrimary || (p == bestPrimary && x < bestCross)));
        if (better) {
            best = i;
            bestInBand = inBand;
            bestPrimary = p;
            bestCross = x;
        }
    }
    return best;
}

// Compares centres with centres, because stops inside `from` mostly fail the edge test of
// tvNearestInDirection. With from's centre at x 200 and buttons centred at 150 and 260, Right
// gives 260 (60 ahead) and Left gives 150 (50 ahead).
int tvInnerStopInDirection(const QRectF& from, FocusDirection direction, const QList<QRectF>& inner) {
    if (direction != FocusDirection::Left && direction != FocusDirection::Right) return -1;
    const double sign = direction == FocusDirection::Right ? 1 : -1;
    int best = -1;
    double bestAhead = 0;
    double bestCross = 0;
    for (int i = 0; i < inner.size(); ++i) {
        const QRectF& c = inner[i];
        // The sign turns Left into the same "larger is further ahead" measure as Right; a stop
        // centred exactly on from's centre is on neither side.
        const double ahead = sign * (c.center().x() - from.center().x());
        if (ahead <= 0) continue;
        const double cross = std::abs(c.center().y() - from.center().y());
        if (best < 0 || ahead < bestAhead || (ahead == bestAhead && cross < bestCross)) {
            best = i;
            bestAhead = ahead;
            bestCross = cross;
        }
    }
    return best;
}

// Maps position and size through the parent, not the item, which is how the item's own transform
// stays out while those of its ancestors count.
QRectF FocusNavigator::sceneRect(QQuickItem* item) {
    if (!item) return {};
    QQuickItem* parent = item->parentItem();
    const QRectF local(item->position(), item->size());
    return parent ? parent->mapRectToScene(local) : local;
}

// The search starts at the parent, so an item that is itself marked tvFocusScope gets the scope
// around it, not itself.
QQuickItem* FocusNavigator::scopeOf(QQuickItem* item) {
    for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (p->property("tvFocusScope").toBool()) return p;
    return item && item->window() ? item->window()->contentItem() : nullptr;
}

QQuickItem* FocusNavigator::firstStop(QQuickItem* scope) const {
    const QList<QQuickItem*> stops = focusStops(scope);
    return stops.isEmpty() ? nullptr : stops.first();
}

QList<QQuickItem*> FocusNavigator::focusStops(QQuickItem* scope) {
    QList<QQuickItem*> out;
    if (scope) collect(scope, out);
    return out;
}

// The order matters: edge stop, then the stops inside `from`, then the nearest neighbour, then a
// header action in place of a neighbour from another row. The casts to FocusDirection rely on both
// enums listing Up, Down, Left and Right in the same order.
bool FocusNavigator::move(QQuickItem* from, int direction) {
    if (!from || direction < Up || direction > Right) return false;
    // Off the pages: Up goes back to the page, the other arrows stay.
    if (TvEdgeStop* edge = TvEdgeStop::of(from)) {
        // The arrow is reported as handled whether or not the focus could go back, so nothing else
        // moves it from the edge stop.
        if (direction == Up) edge->returnFocus();
        return true;
    }
    const QRectF f = sceneRect(from);
    const QList<QQuickItem*> stops = focusStops(scopeOf(from));
    // Header actions are left out here, so they don't count as content below or to the right when
    // another header action is judged.
    QList<QRectF> contentRects;
    for (QQuickItem* s : stops)
        if (s != from && !s->property("tvHeaderAction").toBool()) contentRects.append(sceneRect(s));
    const HeaderNeighbours neighbours = tvHeaderNeighbours(f, contentRects);

    // The two lists run in parallel: an index found in rects is used on candidates, so an item and
    // its rectangle have to be added together.
    QList<QQuickItem*> candidates;
    QList<QRectF> rects;
    for (QQuickItem* s : stops) {
        if (s == from) continue;
        const QRectF r = sceneRect(s);
        if (s->property("tvHeaderAction").toBool() &&
            !tvHeaderActionAcceptsFocusFrom(f, r, neighbours.below, neighbours.right))
            continue;
        candidates.append(s);
        rects.append(r);
    }
    const bool horizontal = direction == Left || direction == Right;
    // A card's own buttons come before its neighbours on their side (by the tree: a focused
    // card's content is drawn scaled past its edges).
    QList<QQuickItem*> innerStops;
    QList<QRectF> innerRects;
    for (int i = 0; i < candidates.size(); ++i)
        if (from->isAncestorOf(candidates[i])) {
            innerStops.append(candidates[i]);
            innerRects.append(rects[i]);
        }
    if (const int inner = tvInnerStopInDirection(f, FocusDirection(direction), innerRects); inner >= 0) {
        innerStops[inner]->forceActiveFocus(Qt::OtherFocusReason);
        tvEnsureVisibleWithPeek(innerStops[inner], RevealPolicy::KeepVisibleAtEnd);
        return true;
    }
    int index = tvNearestInDirection(f, FocusDirection(direction), rects);
    // Only Down may leave the page. The other directions report false with the focus unmoved.
    if (index < 0) return direction == Down && TvEdgeStop::enterBelow(from);
    const QRectF& chosen = rects[index];
    // Tests the overlap in height, so it says something about left and right moves only, and the
    // condition below asks for one first.
    const bool chosenInBand = chosen.bottom() > f.top() && chosen.top() < f.bottom();
    if (horizontal && !chosenInBand && !candidates[index]->property("tvHeaderAction").toBool()) {
        // The end of a short shelf: its own header action above comes before a tile of another row.
        QList<QRectF> headerRects;
        QList<int> headerIndex;
        for (int i = 0; i < candidates.size(); ++i)
            if (candidates[i]->property("tvHeaderAction").toBool() && rects[i].bottom() <= f.top()) {
                headerRects.append(rects[i]);
                headerIndex.append(i);
            }
        // The header actions have to pass the direction test too. From a tile at y 300..400 whose
        // nearest tile to the right starts at 420, an action on the right ending at 280 is taken
        // instead; if none lies that way, the tile stands.
        const int h = tvNearestInDirection(f, FocusDirection(direction), headerRects);
        if (h >= 0) index = headerIndex[h];
    }
    QQuickItem* next = candidates[index];
    next->forceActiveFocus(Qt::OtherFocusReason);
    const auto policy = (direction == Down || direction == Right) ? RevealPolicy::KeepVisibleAtEnd
                                                                  : RevealPolicy::KeepVisibleAtStart;
    tvEnsureVisibleWithPeek(next, policy);
    return true;
}

// The -1 for other keys lies below Up, so move() turns it down without further checks.
int FocusNavigator::directionOfKey(int key) const {
    switch (key) {
    case Qt::Key_Up:
        return Up;
    case Qt::Key_Down:
        return Down;
    case Qt::Key_Left:
        return Left;
    case Qt::Key_Right:
        return Right;
    default:
        return -1;
    }
}

QQuickItem* FocusNavigator::leafContentFocus(QQuickItem* item) const {
    QQuickItem* node = item;
    while (node && node->isFocusScope()) {
        QQuickItem* last = node->scopedFocusItem();
        // A scope that has given its focus to nobody ends the search with null. The test against
        // node itself keeps the loop from running forever.
        if (!last || last == node) return nullptr;
        node = last;
    }
    return node && isFocusStop(node) ? node : nullptr;
}

TvEdgeStop::TvEdgeStop(QObject* parent) : QObject(parent) {
    edgeStops().append(this);
}

// Without the removal, of() and enterBelow() would read a deleted object.
TvEdgeStop::~TvEdgeStop() {
    edgeStops().removeAll(this);
}

// The old item's signals are cut first, so its later changes can't act on the new one. The origin
// belongs to a visit to the old item and is dropped; the focus itself doesn't move here.
void TvEdgeStop::setItem(QQuickItem* item) {
    if (item == m_item) return;
    for (const QMetaObject::Connection& c : std::as_const(m_itemConnections))
        disconnect(c);
    m_itemConnections.clear();
    m_item = item;
    m_origin = nullptr;
    if (item) {
        m_itemConnections << connect(item, &QQuickItem::visibleChanged, this, &TvEdgeStop::itemStateChanged)
                          << connect(item, &QQuickItem::enabledChanged, this, &TvEdgeStop::itemStateChanged);
    }
    Q_EMIT itemChanged();
}

void TvEdgeStop::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    Q_EMIT activeChanged();
    // Runs after m_active has changed, since usable() reads it: switching the stop off while it
    // was entered is what sends the focus back.
    itemStateChanged();
}

bool TvEdgeStop::usable() const {
    return m_item && m_active && m_item->isVisible() && m_item->isEnabled() &&
           m_item->property("tvFocusStop").toBool();
}

// The origin is noted before the focus moves, so handlers that run during the change already find
// it. The result is read from the item afterwards, because forceActiveFocus reports nothing
// itself.
bool TvEdgeStop::enterFrom(QQuickItem* from) {
    if (!m_item || !from || from == m_item || m_item->window() != from->window() || !usable()) return false;
    m_origin = from;
    m_item->forceActiveFocus(Qt::OtherFocusReason);
    return m_item->hasActiveFocus();
}

bool TvEdgeStop::returnFocus() {
    if (!m_item || !m_item->hasActiveFocus()) return false;
    return restoreOrigin();
}

bool TvEdgeStop::restoreOrigin() {
    QQuickItem* origin = m_origin;
    // Cleared before the focus moves, so an origin serves one return and a nested itemStateChanged
    // finds nothing left to do.
    m_origin = nullptr;
    if (!origin || !origin->isVisible() || !origin->isEnabled()) return false;
    origin->forceActiveFocus(Qt::OtherFocusReason);
    tvEnsureVisibleWithPeek(origin, RevealPolicy::KeepVisibleAtStart);
    return true;
}

void TvEdgeStop::itemStateChanged() {
    if (!m_item || !m_origin || usable()) return;
    // Qt has already moved the focus to the item's enclosing scope by now; a focus that went
    // somewhere else meanwhile (Select opened a page) stays there.
    QQuickWindow* window = m_item->window();
    QQuickItem* now = window ? window->activeFocusItem() : nullptr;
    // The focus counts as fallen when it is nowhere, still on the item, on the window's content
    // item or on an ancestor of the item. Elsewhere it was moved on purpose, and the origin is
    // forgotten so that a later change can't pull it back.
    if (!now || now == m_item || (window && now == window->contentItem()) || now->isAncestorOf(m_item))
        restoreOrigin();
    else
        m_origin = nullptr;
}

TvEdgeStop* TvEdgeStop::of(QQuickItem* item) {
    if (!item) return nullptr;
    for (TvEdgeStop* edge : std::as_const(edgeStops()))
        if (edge->m_item == item) return edge;
    return nullptr;
}

// enterFrom turns down edge stops of other windows and unusable ones, so the loop simply goes on
// to the next.
bool TvEdgeStop::enterBelow(QQuickItem* from) {
    // A modal keeps the remote until it is answered: nothing below it is reached from inside.
    for (QQuickItem* p = from; p; p = p->parentItem())
        if (p->property("appModalHost").toBool()) return false;
    for (TvEdgeStop* edge : std::as_const(edgeStops()))
        if (edge->enterFrom(from)) return true;
    return false;
}

void TvFocusKeeper::setWindow(QQuickWindow* window) {
    if (window == m_window) return;
    QObject::disconnect(m_focusConnection);
    m_window = window;
    if (m_window)
        m_focusConnection =
            connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &TvFocusKeeper::focusChanged);
    emit windowChanged();
    // The new window may already have a focused item, for which no change signal will come.
    focusChanged();
}

// Watches one stop at a time. The rectangle is taken while the stop is still in place, because a
// stop that is hidden or collapsed later may have no useful one left.
void TvFocusKeeper::follow(QQuickItem* stop) {
    if (stop == m_stop) return;
    for (const auto& c : std::as_const(m_stopConnections))
        QObject::disconnect(c);
    m_stopConnections.clear();
    m_stop = stop;
    if (!stop) return;
    m_rect = FocusNavigator::sceneRect(stop);
    m_stopConnections = {connect(stop, &QQuickItem::visibleChanged, this, &TvFocusKeeper::stopChanged),
                         connect(stop, &QQuickItem::enabledChanged, this, &TvFocusKeeper::stopChanged)};
}

void TvFocusKeeper::focusChanged() {
    QQuickItem* focus = m_window ? m_window->activeFocusItem() : nullptr;
    QQuickItem* stop = stopAround(focus);
    if (stop && isFocusStop(stop)) {
        // This happens while a disabled stop waits for its focus. Landing on the taker itself, as
        // handOver causes, keeps the pair; another usable stop ends the wait.
        if (m_taker && stop != m_taker) {
            // The user moved on: the disabled stop no longer wants the focus back.
            for (const auto& c : std::as_const(m_lostConnections))
                QObject::disconnect(c);
            m_lostConnections.clear();
            m_lost = nullptr;
            m_taker = nullptr;
        }
        follow(stop);
        return;
    }
    // A stop that is already unusable is followed as well, so the hand-over measures from it and
    // not from the stop before.
    if (stop) follow(stop);
    // The focus fell off a stop that went (onto it hidden, or onto the scope around it), or
    // onto nothing at all while the stop is still there (a file dialog that closed hands it
    // to the window).
    if (m_stop && (!isFocusStop(m_stop) || restsOnNothing(focus))) schedule();
}

bool TvFocusKeeper::restsOnNothing(QQuickItem* focus) const {
    return m_window && (!focus || focus == m_window->contentItem());
}

void TvFocusKeeper::stopChanged() {
    if (!m_stop || isFocusStop(m_stop)) return;
    // A stop that has lost its size keeps the rectangle noted earlier; otherwise the search would
    // start from an empty one.
    if (m_stop->width() > 0 && m_stop->height() > 0) m_rect = FocusNavigator::sceneRect(m_stop);
    schedule();
}

// Several changes in one turn lead to one hand-over. The flag is cleared before handOver runs, so
// changes caused by it can queue another.
void TvFocusKeeper::schedule() {
    if (m_pending) return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            handOver();
        },
        Qt::QueuedConnection);
}

void TvFocusKeeper::handOver() {
    if (!m_window || !m_stop) return;
    QQuickItem* focus = m_window->activeFocusItem();
    // The stop may have recovered before the queued call ran. It then takes the focus back only if
    // the focus lies on nothing and the stop is still in this window.
    if (isFocusStop(m_stop)) {
        if (restsOnNothing(focus) && m_stop->window() == m_window)
            m_stop->forceActiveFocus(Qt::OtherFocusReason);
        return;
    }
    // Goes on only while the focus is on the lost stop, inside it or on an ancestor of it.
    if (!focus || !(focus == m_stop || m_stop->isAncestorOf(focus) || focus->isAncestorOf(m_stop))) return;
    QQuickItem* next = nearestStopOfPage(m_stop, m_rect);
    if (!next) return;
    // Kept in a local because forceActiveFocus below triggers focusChanged, which makes `next` the
    // followed stop.
    QQuickItem* lost = m_stop;
    // A hidden stop doesn't get its focus back; only one that stayed visible and was disabled is
    // noted as m_lost.
    const bool onlyDisabled = lost->isVisible() && !lost->isEnabled();
    for (const auto& c : std::as_const(m_lostConnections))
        QObject::disconnect(c);
    m_lostConnections.clear();
    m_lost = nullptr;
    m_taker = nullptr;
    next->forceActiveFocus(Qt::OtherFocusReason);
    tvEnsureVisibleWithPeek(next, RevealPolicy::KeepVisibleAtEnd);
    if (onlyDisabled && next->hasActiveFocus()) {
        m_lost = lost;
        m_taker = next;
        m_lostConnections = {connect(lost, &QQuickItem::enabledChanged, this, &TvFocusKeeper::lostChanged),
                             connect(lost, &QQuickItem::visibleChanged, this, &TvFocusKeeper::lostChanged)};
    }
}

// Waits until the stop passes the full test, so being enabled while hidden is not enough. The pair
// is then dissolved in either case, but the focus returns only if it is still on the taker or
// inside it.
void TvFocusKeeper::lostChanged() {
    if (!m_lost || !isFocusStop(m_lost)) return;
    QQuickItem* lost = m_lost;
    QQuickItem* focus = m_window ? m_window->activeFocusItem() : nullptr;
    const bool resting = m_taker && focus && (focus == m_taker || m_taker->isAncestorOf(focus));
    for (const auto& c : std::as_const(m_lostConnections))
        QObject::disconnect(c);
    m_lostConnections.clear();
    m_lost = nullptr;
    m_taker = nullptr;
    if (resting) lost->forceActiveFocus(Qt::OtherFocusReason);
}

QQuickItem* TvFocusKeeper::nearestStopOfPage(QQuickItem* lost, const QRectF& rect) {
    if (!lost) return nullptr;
    QQuickItem* boundary = nullptr;
    // No break here: each match replaces the last, which leaves the outermost marked scope as the
    // border.
    for (QQuickItem* p = lost->parentItem(); p; p = p->parentItem())
        if (p->property("tvFocusScope").toBool()) boundary = p;
    if (!boundary && lost->window()) boundary = lost->window()->contentItem();
    for (QQuickItem* p = lost->parentItem(); p; p = p->parentItem()) {
        // Items that are no scope are climbed past. The first scope with a stop to offer wins,
        // even if a wider one holds a nearer stop.
        if (p == boundary || p->isFocusScope() || p->property("tvFocusScope").toBool()) {
            QQuickItem* best = nullptr;
            double bestGap = 0;
            double bestCentre = 0;
            for (QQuickItem* s : FocusNavigator::focusStops(p)) {
                if (s == lost || lost->isAncestorOf(s)) continue;
                const QRectF r = FocusNavigator::sceneRect(s);
                const double g = rectDistance(rect, r);
                const QPointF d = r.center() - rect.center();
                const double c = std::hypot(d.x(), d.y());
                // Equal gaps, such as two stops that both touch the rectangle, are settled by the
                // distance between centres.
                if (!best || g < bestGap || (g == bestGap && c < bestCentre)) {
                    best = s;
                    bestGap = g;
                    bestCentre = c;
                }
            }
            if (best) return best;
        }
        if (p == boundary) break;
    }
    return nullptr;
}

void TvFocusMemory::remember(int depth, const QString& location, QQuickItem* page, QQuickItem* focused) {
    if (!page || !focused) return;
    QQuickItem* stop = focused;
    // Climbs from an inner item, such as a text input, to the stop around it, but ends at the
    // page, which is not a stop of its own.
    while (stop && stop != page && !isFocusStop(stop))
        stop = stop->parentItem();
    if (!stop || stop == page) return;
    const int index = int(FocusNavigator::focusStops(page).indexOf(stop));
    if (index < 0) return;
    // An existing note is updated in place, so there is one note for each pair of depth and
    // location and recall can take the first match.
    for (Noted& n : m_noted)
        if (n.depth == depth && n.location == location) {
            n.index = index;
            return;
        }
    m_noted.append({depth, location, index});
}

bool TvFocusMemory::has(int depth, const QString& location) const {
    return std::any_of(m_noted.begin(), m_noted.end(),
                       [&](const Noted& n) { return n.depth == depth && n.location == location; });
}

QQuickItem* TvFocusMemory::recall(int depth, const QString& location, QQuickItem* page) const {
    if (!page) return nullptr;
    for (const Noted& n : m_noted)
        if (n.depth == depth && n.location == location) {
            const QList<QQuickItem*> stops = FocusNavigator::focusStops(page);
            // With index 5 noted and 3 stops built so far the answer is null; the note stays, so a
            // later call can succeed.
            return n.index < stops.size() ? stops[n.index] : nullptr;
        }
    return nullptr;
}

// The given depth itself is kept: with 2, notes at depth 3 and 4 go and those at 2 stay.
void TvFocusMemory::forgetDeeperThan(int depth) {
    m_noted.removeIf([depth](const Noted& n) { return n.depth > depth; });
}

void TvFocusMemory::forgetBelow(const QString& location) {
    // The closing slash makes the match end at a whole path step: "/settings" drops
    // "/settings/general" but keeps "/settings" and "/settings2".
    const QString prefix = location.endsWith(u'/') ? location : location + u'/';
    m_noted.removeIf([&](const Noted& n) { return n.location.startsWith(prefix); });
}

} // namespace zelv

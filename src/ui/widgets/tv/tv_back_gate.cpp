/*
 * Decides what one Back press does when it can arrive twice, as a key and as a pop request. Each
 * path first asks the gate and only then runs the screen's handler; a handler that closed
 * something arms the gate against the next press. A key press that nothing consumed sets a flag,
 * which lets the pop request that follows pass without asking the gate again.
 */
#include "ui/widgets/tv/tv_back_gate.h"

#include "ui/widgets/route_scope.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_clock.h"

namespace zelv {

bool tvRouteIsCurrent(const QQuickItem* view) {
    const int routeId = RouteScope::routeIdOf(view);
    if (routeId == 0) return true;
    const RouterPort* router = RouterPort::current();
    return !router || router->isCurrentRoute(routeId);
}

bool TvBackGate::claim() {
    const int64_t now = UiClock::instance().nowMillis();
    // A refused press does not move m_lastClaim, so the window runs from the last accepted one:
    // after a claim at 1000, 1100 is refused and 1130 is accepted.
    if (m_lastClaim && now - *m_lastClaim < kClaimMs) return false;
    m_lastClaim = now;
    return true;
}

void TvBackGate::armAbsorbLeave() {
    m_absorbUntil = UiClock::instance().nowMillis() + kAbsorbMs;
}

bool TvBackGate::takeAbsorbLeave() {
    if (!m_absorbUntil) return false;
    const int64_t until = *m_absorbUntil;
    // The arming is spent by the first press that asks, even one that comes too late: armed at
    // 5000, a press at 5399 is swallowed and one at 5400 is not.
    m_absorbUntil.reset();
    return UiClock::instance().nowMillis() < until;
}

void TvBackGate::reset() {
    m_lastClaim.reset();
    m_absorbUntil.reset();
}

TvBackDispatcher::TvBackDispatcher(QObject* parent) : QObject(parent), m_gate(new TvBackGate(this)) {}

void TvBackDispatcher::setHandler(Handler handler) {
    // The C++ and the QML handler exclude each other: setting either one drops the other, so
    // callHandler has at most one to run.
    m_handler = std::move(handler);
    m_jsHandler = QJSValue();
    Q_EMIT handlerChanged();
}

void TvBackDispatcher::setJsHandler(const QJSValue& handler) {
    m_jsHandler = handler;
    m_handler = nullptr;
    Q_EMIT handlerChanged();
}

bool TvBackDispatcher::callHandler() {
    if (m_handler) return m_handler();
    if (m_jsHandler.isCallable()) return m_jsHandler.call().toBool();
    return false;
}

bool TvBackDispatcher::handleKey() {
    if (!m_gate->claim()) return true;
    if (m_gate->takeAbsorbLeave()) return true;
    if (!callHandler()) {
        // handle must see this flag before it asks the gate. The claim made here would otherwise
        // refuse the pop request of the same press within 120 ms, and the screen would stay.
        m_leavePending = true;
        return false;
    }
    m_gate->armAbsorbLeave();
    return true;
}

bool TvBackDispatcher::handle() {
    if (m_leavePending) {
        m_leavePending = false;
        return false;
    }
    // A refused claim leaves the absorb armed, since takeAbsorbLeave is then not evaluated.
    if (!m_gate->claim() || m_gate->takeAbsorbLeave()) return true;
    const bool consumed = callHandler();
    if (consumed) m_gate->armAbsorbLeave();
    return consumed;
}

bool TvBackDispatcher::takeLeavePending() {
    const bool was = m_leavePending;
    m_leavePending = false;
    return was;
}

// The gate keeps its times here, so a press just after detaching can still be refused.
void TvBackDispatcher::detach() {
    m_handler = nullptr;
    m_jsHandler = QJSValue();
    m_leavePending = false;
    Q_EMIT handlerChanged();
}

} // namespace zelv

/*
 * Turns a caption's measured and available widths into a scroll cycle, and holds the scrolling
 * back behind a pause timer. Each configure() either stops everything or starts the pause, whose
 * end sets the moving flag. restart() clears the running flag, so the next configure() gets past
 * its unchanged-cycle check and pauses anew.
 */
#include "ui/widgets/desktop/hover_marquee.h"

#include "ui/widgets/ui_clock.h"

#include <algorithm>
#include <cmath>

namespace zelv {

HoverMarquee::HoverMarquee(QObject* parent) : QObject(parent) {}

HoverMarquee::~HoverMarquee() = default;

std::optional<int> HoverMarquee::cycleFor(bool animationsOff, double available, double measured) {
    const double overflow = measured - available;
    if (animationsOff || available <= 0 || overflow <= 1) return std::nullopt;
    // An overflow of 100 gives (100 + 32) / 36 * 1000 = 3667 ms; one of 20 gives 1444, raised to
    // 1800.
    const int cycle = static_cast<int>(std::lround((overflow + kTail) / kSpeed * 1000));
    return std::clamp(cycle, kMinCycleMs, kMaxCycleMs);
}

void HoverMarquee::configure(bool animationsOff, double available, double measured) {
    const std::optional<int> cycle = cycleFor(animationsOff, available, measured);
    if (!cycle) {
        const bool was = m_running || m_moving || m_distance != 0;
        m_running = false;
        m_moving = false;
        m_distance = 0;
        if (m_pause) m_pause->stop();
        if (was) Q_EMIT changed();
        return;
    }
    // Repeated layouts with the same cycle leave a pause or scroll under way undisturbed.
    if (m_running && m_cycleMs == *cycle) return;
    m_running = true;
    m_moving = false;
    m_distance = measured - available;
    m_cycleMs = *cycle;
    // The timer is the marquee's own: a marquee that goes takes it along.
    m_pause = UiClock::instance().newTimer([this] {
        if (!m_running) return;
        m_moving = true;
        Q_EMIT changed();
    });
    m_pause->start(kPause, false);
    Q_EMIT changed();
}

void HoverMarquee::restart() {
    if (!m_running && !m_moving) return;
    m_running = false;
    m_moving = false;
    if (m_pause) m_pause->stop();
    Q_EMIT changed();
}

} // namespace zelv

#pragma once

// The caption of a hovered card that does not fit: it scrolls sideways at 36 px per second over
// its overflow plus a 32 px tail, after a 450 ms pause, repeating. A caption at most 1 px too
// wide, or with animations off, stays put with an ellipsis. The pause runs on UiClock.

#include "foundation/async/timer_source.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zelv {

class HoverMarquee : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY changed)
    // Scrolling (after the pause); the text moves by value × (distance + 32).
    Q_PROPERTY(bool moving READ moving NOTIFY changed)
    Q_PROPERTY(double distance READ distance NOTIFY changed)
    Q_PROPERTY(int cycleMs READ cycleMs NOTIFY changed)

public:
    static constexpr double kSpeed = 36;
    static constexpr double kTail = 32;
    static constexpr int kMinCycleMs = 1800;
    static constexpr int kMaxCycleMs = 10000;
    static constexpr std::chrono::milliseconds kPause{450};

    explicit HoverMarquee(QObject* parent = nullptr);
    ~HoverMarquee() override;

    // The cycle for that overflow; none when the caption does not scroll.
    static std::optional<int> cycleFor(bool animationsOff, double available, double measured);

    // The configuration step after each layout.
    Q_INVOKABLE void configure(bool animationsOff, double available, double measured);
    // A new text or style: the next configuration starts over with the pause.
    Q_INVOKABLE void restart();

    bool running() const { return m_running; }
    bool moving() const { return m_moving; }
    double distance() const { return m_distance; }
    int cycleMs() const { return m_cycleMs; }

Q_SIGNALS:
    void changed();

private:
    bool m_running = false;
    bool m_moving = false;
    double m_distance = 0;
    int m_cycleMs = 0;
    std::unique_ptr<LoopTimer> m_pause;
};

} // namespace zelv

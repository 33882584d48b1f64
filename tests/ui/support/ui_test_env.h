#pragma once

// What both interface test programs share: a private runtime folder, the fake clock behind
// UiClock, the host environment per test, and the image helper (grab, save, compare).

#include "foundation/async/timer_source.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

class QQuickItem;
class QQuickWindow;

namespace zelv::test {

// Offscreen unless a platform is named (test discovery runs the program bare), and
// XDG_RUNTIME_DIR at a fresh 0700 folder (Qt warns without one); runs before main.
bool prepareHeadlessEnvironment();

// A fake monotonic clock and timer source installed in UiClock while it lives.
class FakeUiClock {
public:
    FakeUiClock();
    ~FakeUiClock();
    FakeUiClock(const FakeUiClock&) = delete;
    FakeUiClock& operator=(const FakeUiClock&) = delete;

    void advance(int ms) { m_timers.advance(std::chrono::milliseconds(ms)); }
    FakeTimerSource& timers() { return m_timers; }

private:
    FakeClock m_clock;
    FakeTimerSource m_timers{m_clock};
};

enum class ReferenceResult { Skipped, Matched, Differs, Written };

// Saves the image as <name>.png under $ZELV_TEST_ARTIFACTS (default build/test-artifacts/ui)
// and returns the path.
QString saveArtifact(const QImage& image, const QString& name);
// Compares with tests/ui/ref/<name>.png: a channel may differ by 8, at most 1 % of the pixels
// may differ more. A missing reference skips; ZELV_UPDATE_REFERENCES=1 writes it instead.
ReferenceResult compareWithReference(const QImage& image, const QString& name);
// The share of pixels whose channels differ by more than the tolerance (1.0 when sizes differ).
double differingShare(const QImage& a, const QImage& b, int tolerance = 8);

// True when two colours differ by at most the tolerance in each channel.
bool colourNear(const QColor& a, const QColor& b, int tolerance = 8);

} // namespace zelv::test

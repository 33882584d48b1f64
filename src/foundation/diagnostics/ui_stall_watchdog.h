#pragma once

// Finds out when the event loop stalls and what was running: a 100 ms heartbeat whose late
// beats are stalls, a stack of named work phases and a ring of marks for the reports, the
// slice lengths that cooperative yields report, per-phase blame, and stall listeners.
// Everything runs on the event loop; nothing locks.

#include "base/date_time.h"
#include "foundation/async/timer_source.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace zelv {

// What the watchdog needs of the diagnostics log. The start-up wires it to ZelvLog; unset
// members fall back to "-", no-ops and verbose mode off.
struct StallLogBridge {
    std::function<QString()> currentRoute{}; // "-" or empty when unknown
    std::function<QString()> recentTagsBrief{};
    std::function<void(const QString&)> noteSlowTag{};
    std::function<void()> flush{}; // starts a flush; not awaited
    std::function<bool()> verboseHitch{};
    // Receives takeBlameSummary at start, to serve as ZelvLog.stallSummary.
    std::function<void(std::function<QString(int)>)> installStallSummary{};
};

// The sync scheduler as the stall lines describe it.
struct SyncSchedulerSnapshot {
    int depth = 0;
    std::optional<QString> runningLabel{};
    bool catalogWriterBusy = false;
};

struct PhaseBlame {
    int64_t count = 0;
    int64_t totalMs = 0;
    int64_t worstMs = 0;
};

class UiStallWatchdog {
public:
    using StallListener = std::function<void(int64_t gapMs, const QString& phase)>;

    static constexpr int kBeatPeriodMs = 100;
    static constexpr int kStallGapMs = 300;
    static constexpr int kSliceExamineMs = 200;
    static constexpr int kFreezeMs = 2000;
    static constexpr int kWarnIntervalMs = 2000;
    static constexpr int kMaxPhases = 16;
    static constexpr int kMaxMarks = 16;
    static constexpr int kMaxBlamePhases = 24;

    // Starts the heartbeat once; later calls do nothing.
    static void start();
    static bool isStarted();

    // Runs task() as the named phase; the phase is left whether it completes or fails.
    template <typename F> static auto span(QString name, F task) -> decltype(task());

    static void enter(const QString& name);
    static void leave(const std::optional<QString>& name = std::nullopt);
    static void mark(const QString& text);

    static QString phase();       // open phases joined by ">", or "-"
    static QString recentMarks(); // marks joined by ">", or "-"

    // Called by every cooperative yield; sliceMs is how long the slice before it ran.
    static void noteYield(const std::optional<QString>& label, std::optional<int64_t> sliceMs = std::nullopt);
    static int64_t lastYieldAgeMs();
    static int warnJournalMs();

    // A listener is keyed by its owner: an owner already registered is not added again.
    static void addStallListener(const void* owner, StallListener listener);
    static void removeStallListener(const void* owner);

    static QString takeBlameSummary(int max = 4);
    static QString desktopContextSuffix();

    // Extra context for stall lines; cleared only by the owner that installed it.
    static void setDesktopHints(const void* owner, std::function<QString()> hints);
    static void clearDesktopHints(const void* owner);
    static void setSyncSchedulerProbe(std::function<SyncSchedulerSnapshot()> probe);
    static void setLogBridge(StallLogBridge bridge);

    // The clock all stall and trace readings use: that of the timer source.
    static const Clock& clock();

    // Fresh state on the given timer source and its clock (the heartbeat does not run until
    // start). For tests and tools; the process-wide default is the system's.
    static void resetForTesting(TimerSource& timers);
    static void resetToDefaults();
    // Runs one heartbeat now (what the timer does every period).
    static void beatForTesting();

    // Enters a phase for the lifetime of the scope.
    class PhaseScope {
    public:
        explicit PhaseScope(QString name) : m_name(std::move(name)) { enter(m_name); }
        ~PhaseScope() { leave(m_name); }
        PhaseScope(const PhaseScope&) = delete;
        PhaseScope& operator=(const PhaseScope&) = delete;

    private:
        QString m_name;
    };

private:
    static void onBeat();
};

namespace detail {
template <typename T> struct TaskValue;
template <typename T> struct TaskValue<QCoro::Task<T>> {
    using type = T;
};
} // namespace detail

template <typename F> auto UiStallWatchdog::span(QString name, F task) -> decltype(task()) {
    using T = typename detail::TaskValue<decltype(task())>::type;
    PhaseScope scope(name);
    if constexpr (std::is_void_v<T>) {
        co_await task();
    } else {
        co_return co_await task();
    }
}

} // namespace zelv

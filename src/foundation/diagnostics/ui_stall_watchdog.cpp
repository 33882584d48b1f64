/*
 * Measures how long the event loop was held and reports it to the log, the blame table and the
 * stall listeners. Stalls come in by two paths: onBeat compares the times of successive
 * heartbeats, and noteYield judges the slice length a yield reports against the last beat. Both
 * add to the blame and pass through shouldJournal, which limits how many warnings are written. All
 * state sits in one static WatchdogState without a lock, so calls belong on the event loop. The
 * log bridge has to be set before start, which hands it the blame summary.
 */
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include "base/log_hook.h"
#include "base/owner_registry.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace zelv {

namespace {

constexpr auto kStallTag = u"ui-stall";
constexpr auto kFreezeTag = u"ui-freeze";

// timers is declared before clock because the clock's initializer reads it. The two must stay a
// pair: beats are scheduled by one and measured by the other.
struct WatchdogState {
    TimerSource* timers = &TimerSource::system();
    const Clock* clock = &timers->clock();
    std::unique_ptr<LoopTimer> ticker;

    bool started = false;
    // Monotonic readings: a wall-clock step must not read as a stall.
    int64_t lastBeatMs = 0;
    // Empty until start or the first yield.
    std::optional<int64_t> lastYieldMs;
    // Set by warnings alone; while it is empty the first warning passes without a wait.
    std::optional<int64_t> lastWarnJournalMs;

    QStringList stack;
    QStringList marks;
    std::vector<std::pair<QString, PhaseBlame>> blame; // insertion order
    OwnerRegistry<UiStallWatchdog::StallListener> listeners;
    // One entry at most: the last owner that installed hints.
    OwnerRegistry<std::function<QString()>> desktopHints;
    std::function<SyncSchedulerSnapshot()> syncProbe;
    StallLogBridge log;
};

WatchdogState& state() {
    static WatchdogState s;
    return s;
}

int64_t nowMs() {
    return state().clock->monotonicMicros() / 1000;
}

// Falls back to "-" both when no route callback is set and when the callback returns an empty
// string.
QString route() {
    auto& s = state();
    if (!s.log.currentRoute) return QStringLiteral("-");
    QString r = s.log.currentRoute();
    return r.isEmpty() ? QStringLiteral("-") : r;
}

QString recentTagsBrief() {
    auto& s = state();
    return s.log.recentTagsBrief ? s.log.recentTagsBrief() : QStringLiteral("-");
}

void noteSlowTag(const QString& tag) {
    auto& s = state();
    if (s.log.noteSlowTag) s.log.noteSlowTag(tag);
}

// Adds one stall to the phase's totals. The search is linear, which the cap of kMaxBlamePhases
// entries keeps short.
void noteBlame(const QString& phase, int64_t ms) {
    auto& table = state().blame;
    for (auto& [name, b] : table) {
        if (name == phase) {
            b.count += 1;
            b.totalMs += ms;
            b.worstMs = std::max(b.worstMs, ms);
            return;
        }
    }
    // Room is made before the insert, so the table does not grow past kMaxBlamePhases. A known
    // phase has returned above and evicts nothing.
    if (int(table.size()) >= UiStallWatchdog::kMaxBlamePhases) {
        // Smallest total goes; among equals the first inserted (min_element keeps the first).
        auto victim = std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
            return a.second.totalMs < b.second.totalMs;
        });
        table.erase(victim);
    }
    table.emplace_back(phase, PhaseBlame{.count = 1, .totalMs = ms, .worstMs = ms});
}

// Decides whether a stall gets a log line. With verbose hitch off, 450 ms is too short, 600 ms is
// logged, another 600 ms one second later is held back by kWarnIntervalMs, and 2500 ms is logged
// regardless. A stall held back here has still been added to the blame.
bool shouldJournal(int64_t ms, int64_t now) {
    if (ms >= UiStallWatchdog::kFreezeMs) return true;
    if (ms < UiStallWatchdog::warnJournalMs()) return false;
    const auto& last = state().lastWarnJournalMs;
    if (last && now - *last < UiStallWatchdog::kWarnIntervalMs) return false;
    return true;
}

// Freezes are errors and flush the log at once; they do not move the warning clock.
void journal(QString line, int64_t ms, int64_t now) {
    auto& s = state();
    if (ms >= UiStallWatchdog::kFreezeMs) {
        // The recent tags are read before the freeze line is logged, so they show what preceded
        // it.
        line += QStringLiteral(" log=") + recentTagsBrief();
        logE(kFreezeTag, line);
        noteSlowTag(QStringLiteral("ui-freeze"));
        // The flush follows logE so that the freeze line itself can be part of what is written.
        if (s.log.flush) s.log.flush();
    } else {
        s.lastWarnJournalMs = now;
        logW(kStallTag, line);
        noteSlowTag(QStringLiteral("ui-stall"));
    }
}

void journalGap(int64_t gap, int64_t now, int64_t sinceYield) {
    if (!shouldJournal(gap, now)) return;
    QString line = QStringLiteral("gap=") + QString::number(gap) + QStringLiteral("ms phase=") +
                   UiStallWatchdog::phase() + QStringLiteral(" lastYield=") + QString::number(sinceYield) +
                   QStringLiteral("ms (ms since last pump/yield — NOT sync duration; focus/click death ≠ Not "
                                  "Responding) route=") +
                   route() + QStringLiteral(" marks=") + UiStallWatchdog::recentMarks() + u' ' +
                   UiStallWatchdog::desktopContextSuffix();
    journal(std::move(line), gap, now);
}

// Whether the line is written, and whether as warning or error, depends on held, not on slice: a
// slice of 3000 ms that held the loop for 700 ms is a warning.
void journalHeld(int64_t held, int64_t now, int64_t slice, const QString& slicePhase) {
    if (!shouldJournal(held, now)) return;
    QString line = QStringLiteral("slice ") + QString::number(slice) + QStringLiteral("ms held=") +
                   QString::number(held) + QStringLiteral("ms phase=") + slicePhase +
                   QStringLiteral(" route=") + route() + QStringLiteral(" marks=") +
                   UiStallWatchdog::recentMarks() + u' ' + UiStallWatchdog::desktopContextSuffix() +
                   QStringLiteral(" (work held the event loop this long before yielding)");
    journal(std::move(line), held, now);
}

} // namespace

void UiStallWatchdog::start() {
    auto& s = state();
    if (s.started) return;
    s.started = true;
    const int64_t now = nowMs();
    // The baselines are set before the timer runs. With lastBeatMs still 0, the first beat would
    // take the whole monotonic reading for a gap.
    s.lastBeatMs = now;
    s.lastYieldMs = now;
    s.lastWarnJournalMs.reset();
    // The one place where the summary is handed over; a bridge set after start does not receive
    // it.
    if (s.log.installStallSummary) s.log.installStallSummary([](int max) { return takeBlameSummary(max); });
    s.ticker = s.timers->newTimer([] { onBeat(); });
    s.ticker->start(std::chrono::milliseconds(kBeatPeriodMs), true);
    mark(QStringLiteral("watchdog:start"));
}

bool UiStallWatchdog::isStarted() {
    return state().started;
}

// The gap includes the regular period: beats at 1000 and 1450 ms give 450, which is above
// kStallGapMs and goes to the blame and the listeners, though not to the log unless verbose hitch
// is on.
void UiStallWatchdog::onBeat() {
    auto& s = state();
    const int64_t now = nowMs();
    const int64_t gap = now - s.lastBeatMs;
    // Updated before any reporting, so time spent in the log or in listeners counts toward the
    // next gap.
    s.lastBeatMs = now;
    if (gap < kStallGapMs) return;
    // Taken once, so the blame and the listeners get the same name even if a listener enters or
    // leaves a phase. The late beat runs after the work that delayed it; a phase that closed in
    // between is missing here, but its name may still be among the marks.
    const QString current = phase();
    noteBlame(current, gap);
    journalGap(gap, now, now - s.lastYieldMs.value_or(0));
    s.listeners.notify(gap, current); // a listener may unregister itself
}

void UiStallWatchdog::beatForTesting() {
    onBeat();
}

// Beyond kMaxPhases the outermost phase is dropped. Its later leave by name then finds nothing, or
// an inner phase of the same name.
void UiStallWatchdog::enter(const QString& name) {
    if (name.isEmpty()) return;
    auto& stack = state().stack;
    stack.append(name);
    while (stack.size() > kMaxPhases)
        stack.removeFirst();
    mark(name);
}

void UiStallWatchdog::leave(const std::optional<QString>& name) {
    auto& stack = state().stack;
    if (stack.isEmpty()) return;
    if (!name) {
        stack.removeLast();
        return;
    }
    // Searching from the end closes the innermost phase of that name. Removal from the middle is
    // allowed because phases of interleaved coroutines need not end in the reverse order of their
    // start.
    const qsizetype at = stack.lastIndexOf(*name);
    if (at >= 0) stack.removeAt(at);
}

void UiStallWatchdog::mark(const QString& text) {
    if (text.isEmpty()) return;
    auto& marks = state().marks;
    marks.append(text);
    while (marks.size() > kMaxMarks)
        marks.removeFirst();
}

QString UiStallWatchdog::phase() {
    const auto& stack = state().stack;
    return stack.isEmpty() ? QStringLiteral("-") : stack.join(u'>');
}

QString UiStallWatchdog::recentMarks() {
    const auto& marks = state().marks;
    return marks.isEmpty() ? QStringLiteral("-") : marks.join(u'>');
}

void UiStallWatchdog::noteYield(const std::optional<QString>& label, std::optional<int64_t> sliceMs) {
    auto& s = state();
    const int64_t now = nowMs();
    // Done before the early return, so short or unmeasured slices also refresh the yield age.
    s.lastYieldMs = now;
    if (!sliceMs || *sliceMs < kSliceExamineMs) return;
    const int64_t slice = *sliceMs;

    QString slicePhase;
    if (!label)
        slicePhase = phase();
    else if (s.stack.isEmpty())
        slicePhase = *label;
    else
        slicePhase = phase() + u'>' + *label;

    // The heartbeat tells how much of the slice the loop was really held: a beat that ran
    // during the slice means the slice was awaiting, not computing.
    int64_t held = slice;
    // Time since the last beat, less the one period that is normal, limited to 0..slice. With a
    // slice of 1000 ms and a beat 150 ms ago, held is 50; with a beat 900 ms ago it is 800.
    // Without a heartbeat there is nothing to compare with, and the whole slice counts.
    if (s.started) held = std::clamp<int64_t>(now - s.lastBeatMs - kBeatPeriodMs, 0, slice);

    // The second test catches slices under 400 ms, where half is less than kSliceExamineMs: a 300
    // ms slice held for 150 ms is blamed. Slices that were mostly awaited get an info line and no
    // blame.
    if (held >= kSliceExamineMs || 2 * held >= slice) {
        noteBlame(slicePhase, held);
        journalHeld(held, now, slice, slicePhase);
    } else {
        logI(kStallTag, QStringLiteral("slice-io ") + QString::number(slice) + QStringLiteral("ms held=") +
                            QString::number(held) + QStringLiteral("ms phase=") + slicePhase +
                            QStringLiteral(" route=") + route() +
                            QStringLiteral(" (mostly awaited I/O — event loop stayed live)"));
    }
}

int64_t UiStallWatchdog::lastYieldAgeMs() {
    const auto& last = state().lastYieldMs;
    return last ? nowMs() - *last : 0;
}

int UiStallWatchdog::warnJournalMs() {
    const auto& log = state().log;
    return log.verboseHitch && log.verboseHitch() ? 200 : 500;
}

void UiStallWatchdog::addStallListener(const void* owner, StallListener listener) {
    state().listeners.add(owner, std::move(listener));
}

void UiStallWatchdog::removeStallListener(const void* owner) {
    state().listeners.remove(owner);
}

// Reading empties the table, so the next summary covers just the stalls since this one. Three
// phases with max 2 give for example "a=900ms/2x/500ms,b=300ms/1x/300ms,+1": total, count and
// worst per phase, then the number left out. A negative max counts as 0.
QString UiStallWatchdog::takeBlameSummary(int max) {
    auto& table = state().blame;
    if (table.empty()) return {};
    auto entries = std::move(table);
    // A moved-from vector has an unspecified value; clear makes it surely empty.
    table.clear();
    // The stable sort keeps phases with equal totals in insertion order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.totalMs > b.second.totalMs; });
    QStringList parts;
    const int shown = std::min<int>(std::max(max, 0), int(entries.size()));
    for (int i = 0; i < shown; ++i) {
        const auto& [name, b] = entries[size_t(i)];
        parts << name + u'=' + QString::number(b.totalMs) + QStringLiteral("ms/") + QString::number(b.count) +
                     QStringLiteral("x/") + QString::number(b.worstMs) + QStringLiteral("ms");
    }
    if (int(entries.size()) > shown) parts << u'+' + QString::number(int(entries.size()) - shown);
    return parts.join(u',');
}

QString UiStallWatchdog::desktopContextSuffix() {
    auto& s = state();
    QString out = QStringLiteral("platform=linux");
    const SyncSchedulerSnapshot sync = s.syncProbe ? s.syncProbe() : SyncSchedulerSnapshot{};
    if (sync.depth < 1) {
        out += QStringLiteral(" sync=idle");
    } else {
        out += QStringLiteral(" sync=busy syncDepth=") + QString::number(sync.depth) +
               QStringLiteral(" syncJob=") + sync.runningLabel.value_or(QStringLiteral("-")) +
               QStringLiteral(" syncCatalogWriter=") +
               (sync.catalogWriterBusy ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // Skips both a missing owner and an installed but empty function, which would throw when
    // called.
    if (const auto* hintsOf = s.desktopHints.first(); hintsOf && *hintsOf) {
        const QString hints = (*hintsOf)();
        if (!hints.isEmpty()) out += u' ' + hints;
    }
    return out;
}

void UiStallWatchdog::setDesktopHints(const void* owner, std::function<QString()> hints) {
    state().desktopHints.replaceAll(owner, std::move(hints));
}

void UiStallWatchdog::clearDesktopHints(const void* owner) {
    state().desktopHints.remove(owner);
}

void UiStallWatchdog::setSyncSchedulerProbe(std::function<SyncSchedulerSnapshot()> probe) {
    state().syncProbe = std::move(probe);
}

void UiStallWatchdog::setLogBridge(StallLogBridge bridge) {
    state().log = std::move(bridge);
}

const Clock& UiStallWatchdog::clock() {
    return *state().clock;
}

// Replaces the whole state, so listeners, hints, probe and log bridge are gone and must be set
// again. The timer source is held by pointer and has to outlive its use here.
void UiStallWatchdog::resetForTesting(TimerSource& timers) {
    auto& s = state();
    s = WatchdogState{};
    s.timers = &timers;
    s.clock = &timers.clock();
}

void UiStallWatchdog::resetToDefaults() {
    state() = WatchdogState{};
}

} // namespace zelv

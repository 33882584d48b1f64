/*
 * Times the steps of catalogue syncs and writes them as log lines, using the stall watchdog's
 * monotonic clock. A static map holds the active trace of each source under its full id, while the
 * trace itself keeps only the short id for display. Starting a trace registers it, each mark logs
 * the time since the previous mark and since the start, and ending it logs a last line and takes
 * it out of the map.
 */
#include "foundation/diagnostics/hwnd_sync_trace.h"

#include "base/log_hook.h"
#include "base/regex.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include <vector>

namespace zelv {

namespace {

constexpr auto kTag = u"hwnd";

QHash<QString, std::shared_ptr<HwndSyncTrace>>& bySource() {
    static QHash<QString, std::shared_ptr<HwndSyncTrace>> map;
    return map;
}

// Each run of whitespace becomes one underscore, so the name stays a single token in the log line:
// "My  TV" is shown as "My_TV".
QString nameShown(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("-");
    static const Regex whitespace(u"\\s+");
    return whitespace.replaceAll(name, QStringLiteral("_"));
}

} // namespace

HwndSyncTrace::HwndSyncTrace(QString kind, QString shortSource)
    : m_kind(std::move(kind)), m_source(std::move(shortSource)),
      m_startMicros(UiStallWatchdog::clock().monotonicMicros()) {}

int64_t HwndSyncTrace::elapsedMs() const {
    return (UiStallWatchdog::clock().monotonicMicros() - m_startMicros) / 1000;
}

std::shared_ptr<HwndSyncTrace> HwndSyncTrace::begin(const QString& kind, const QString& sourceId) {
    auto trace = std::make_shared<HwndSyncTrace>(kind, shortId(sourceId));
    bySource().insert(sourceId, trace);
    trace->mark(QStringLiteral("begin"));
    return trace;
}

// Gives a null pointer when the source has no active trace.
std::shared_ptr<HwndSyncTrace> HwndSyncTrace::of(const QString& sourceId) {
    return bySource().value(sourceId);
}

// Unlike begin(), this marks a trace that is still active as replaced before taking its place.
// Code that holds the old trace can go on marking it.
std::shared_ptr<HwndSyncTrace> HwndSyncTrace::clickSync(const QString& sourceId, const QString& sourceName) {
    if (auto previous = of(sourceId)) previous->mark(QStringLiteral("replaced"));
    auto trace = std::make_shared<HwndSyncTrace>(QStringLiteral("user-sync"), shortId(sourceId));
    bySource().insert(sourceId, trace);
    const QString shown = nameShown(sourceName);
    logI(kTag,
         QStringLiteral("*** SYNC_BUTTON_CLICK *** src=") + trace->m_source + QStringLiteral(" name=") +
             shown + QStringLiteral(" reason=manual stall=") + UiStallWatchdog::phase() +
             QStringLiteral(" yieldAge=") + QString::number(UiStallWatchdog::lastYieldAgeMs()) +
             QStringLiteral("ms — T0; later hwnd lines are +ms since this click (focus/click death ≠ Windows "
                            "Not Responding)"));
    trace->m_lastMarkMs = 0;
    trace->mark(QStringLiteral("click"), QStringLiteral("name=") + shown + QStringLiteral(" reason=manual"));
    return trace;
}

void HwndSyncTrace::noteDesktop(const QString& event) {
    // Copy first: marking logs, and a log hook could start or end traces.
    std::vector<std::shared_ptr<HwndSyncTrace>> active(bySource().begin(), bySource().end());
    for (const auto& t : active)
        t->mark(QStringLiteral("desktop-") + event);
}

void HwndSyncTrace::clearAllForTesting() {
    bySource().clear();
}

// The delta runs from the previous mark: marks at 120 ms and 150 ms print "+120ms
// sinceClick=120ms" and then "+30ms sinceClick=150ms".
void HwndSyncTrace::mark(const QString& step, const QString& detail) {
    const int64_t now = elapsedMs();
    const int64_t delta = now - m_lastMarkMs;
    m_lastMarkMs = now;
    QString line = m_kind + QStringLiteral(" src=") + m_source + QStringLiteral(" phase=") + step +
                   QStringLiteral(" +") + QString::number(delta) + QStringLiteral("ms sinceClick=") +
                   QString::number(now) + QStringLiteral("ms stall=") + UiStallWatchdog::phase() +
                   QStringLiteral(" yieldAge=") + QString::number(UiStallWatchdog::lastYieldAgeMs()) +
                   QStringLiteral("ms");
    if (!detail.isEmpty()) line += u' ' + detail;
    logI(kTag, line);
}

void HwndSyncTrace::end(const QString& detail) {
    mark(QStringLiteral("end"), detail);
    // The map may hold the last reference, so this one keeps the object alive until the loop,
    // which still compares against this, is done.
    auto keep = shared_from_this();
    auto& map = bySource();
    // Searched by pointer, since the trace doesn't know its full id. A trace that was already
    // replaced matches nothing, and the newer one stays registered.
    for (auto it = map.begin(); it != map.end();) {
        if (it.value().get() == this)
            it = map.erase(it);
        else
            ++it;
    }
}

void HwndSyncTrace::noteSqlChunk(int64_t decodeMs, int64_t pumpMs, int64_t rows, int64_t writeMs) {
    m_chunks += 1;
    m_rows += rows;
    m_decodeMs += decodeMs;
    m_writeMs += writeMs;
    m_pumpMs += pumpMs;
    // Logs chunks 1, 25, 50 and so on; the others only add to the sums. With 100 rows per chunk,
    // the line for chunk 25 shows rows=100 and sumRows=2500.
    if (m_chunks != 1 && m_chunks % 25 != 0) return;
    mark(QStringLiteral("sql-chunk"),
         QStringLiteral("i=") + QString::number(m_chunks) + QStringLiteral(" rows=") + QString::number(rows) +
             QStringLiteral(" decode=") + QString::number(decodeMs) + QStringLiteral("ms write=") +
             QString::number(writeMs) + QStringLiteral("ms pump=") + QString::number(pumpMs) +
             QStringLiteral("ms sumRows=") + QString::number(m_rows) + QStringLiteral(" sumDecode=") +
             QString::number(m_decodeMs) + QStringLiteral("ms sumWrite=") + QString::number(m_writeMs) +
             QStringLiteral("ms sumPump=") + QString::number(m_pumpMs) + QStringLiteral("ms"));
}

} // namespace zelv

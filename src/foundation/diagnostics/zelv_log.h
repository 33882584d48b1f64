#pragma once

// The process-wide diagnostics log. Every line is redacted, kept in a ring of the last 500
// for the diagnostics screen, echoed to the console and appended in batches to a small set of
// rotating files ("zelv.log", "zelv.1.log" … "zelv.4.log") that never keep lines older than
// 24 hours. It also gathers hitch statistics in verbose hitch mode.
//
// Everything runs on the event loop; lines logged from other threads are handed over to it.
// File work runs on short-lived worker threads, one task at a time, in the order asked.

#include "base/date_time.h"
#include "base/log_hook.h"
#include "foundation/async/liveness.h"
#include "foundation/async/promise.h"
#include "foundation/async/shared_task.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "models/update/update_channel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QObject;

namespace zelv {

class LogRedactor;
class LogPreferences;

// What the session header line tells about the host; start-up fills it once the layout is known.
struct LogSessionInfo {
    QString hostLabel = QStringLiteral("Android");
    QString distributionLabel = QStringLiteral("Sideload");
    QString osName = QStringLiteral("linux");
    QString osVersion{};  // blank: the system's product name and kernel version
    QString localeName{}; // blank: the system locale
    std::function<bool()> isTvShell{};
};

struct ZelvLogOptions {
    // Where the log files go; blank: "logs" in PlatformDirectories' support folder.
    QString logFolder{};
    // Where the export is written; blank: PlatformDirectories' temporary folder.
    QString temporaryFolder{};
    const Clock* clock = nullptr;                  // the system clock when null
    LogRedactor* redactor = nullptr;               // the process-wide redactor when null
    TimerSource* timers = nullptr;                 // the system's when null
    std::shared_ptr<LogPreferences> preferences{}; // none: defaults apply, nothing is stored
    // The console: standard output, or standard error with echoToStderr, when empty.
    std::function<void(LogLevel, const QString&)> console{};
    LogSessionInfo session{};
    // The build-time update channel (nullopt when the build fixes none), the default channel,
    // and the platform's package name (nullopt when unknown); the update channel's helpers
    // and no package name when empty.
    std::function<std::optional<UpdateChannel>()> bakedChannel{};
    std::function<UpdateChannel()> defaultChannel{};
    std::function<std::optional<QString>()> packageName{};
};

class ZelvLog {
public:
    static constexpr int kRingSize = 500;
    static constexpr int kFlushLines = 200;
    static constexpr std::chrono::milliseconds kFlushDelay{2000};
    static constexpr std::chrono::milliseconds kHitchPeriod{5000};
    static constexpr int64_t kPruneIntervalMillis = 60LL * 60 * 1000;
    static constexpr int kStackLines = 24;
    static constexpr qsizetype kExportMaxChars = 524288;
    static constexpr int kBriefEntries = 6;
    static constexpr int kSlowTags = 8;
    static constexpr int64_t kDesktopIntervalMillis = 1000;

    explicit ZelvLog(ZelvLogOptions options = {});
    ~ZelvLog();
    ZelvLog(const ZelvLog&) = delete;
    ZelvLog& operator=(const ZelvLog&) = delete;

    // The process-wide logger, created on first use.
    static ZelvLog& instance();
    // Replaces the options before start (start-up passes the folder and the adapters).
    void configure(ZelvLogOptions options);

    // Process-wide values beside the logger (event loop only).
    // Set by the sync worker before it starts the logger: echo to standard error, and write no
    // files (the app copies the worker's standard error into its own log).
    static inline bool echoToStderr = false;
    // The router's current location as last noted by the application state.
    static inline std::optional<QString> currentRoute{};
    static QString currentRouteOrDash();
    // Installed by the stall watchdog: its blame summary for the hitch line.
    static inline std::function<QString(int max)> stallSummary{};

    // The static operations work on instance().
    static void i(QStringView tag, const QString& message);
    static void w(QStringView tag, const QString& message,
                  const std::optional<QString>& error = std::nullopt);
    static void e(QStringView tag, const QString& message, const std::optional<QString>& error = std::nullopt,
                  const std::optional<QString>& stack = std::nullopt);
    static void slow(QStringView tag, const QString& message, int64_t elapsedMs,
                     std::optional<int64_t> thresholdMs = std::nullopt);
    static void noteSlowTag(QStringView tag);
    static void noteNotify();
    static void noteJank(int64_t frameMs);
    static void noteDesktopEvent(QStringView event, const QString& detail = {});
    static QString recentTagsBrief();

    // The same on this logger.
    void info(QStringView tag, const QString& message);
    void warn(QStringView tag, const QString& message, const std::optional<QString>& error = std::nullopt);
    void error(QStringView tag, const QString& message, const std::optional<QString>& error = std::nullopt,
               const std::optional<QString>& stack = std::nullopt);
    void record(LogLevel level, QStringView tag, const QString& message,
                const std::optional<QString>& error = std::nullopt,
                const std::optional<QString>& stack = std::nullopt);
    void logSlow(QStringView tag, const QString& message, int64_t elapsedMs,
                 std::optional<int64_t> thresholdMs = std::nullopt);
    void addSlowTag(QStringView tag);
    void addNotify();
    void addJank(int64_t frameMs);
    void addDesktopEvent(QStringView event, const QString& detail = {});
    QString tagsBrief() const;

    // Starts the logger once: restores the switches and prunes the files; the process-wide
    // logger also becomes the log hook's handler.
    QCoro::Task<> start();
    // The start-up header line (tag "session").
    QCoro::Task<> writeHeader(QString version, QString buildNumber,
                              std::optional<QString> packageName = std::nullopt);
    // A printed text, recorded as a debug line under "print" (never echoed).
    void capture(const QString& text);
    // Hands the pending lines to the file writer; completes when the file work queued so far is done.
    QCoro::Task<> flush();
    QStringList recentLines() const;
    // The log folder, created when missing; empty on failure.
    QCoro::Task<QString> directoryPath();
    // The text of the last 24 hours (at most 524,288 characters); the ring when the files give none.
    QCoro::Task<QString> exportText();
    // Writes the export (0600) to "zelv-diagnostics.log" in the temporary folder; its path. Throws ZelvError.
    QCoro::Task<QString> exportShareFile();
    QCoro::Task<int64_t> diskUsage();
    QCoro::Task<> pruneExpired();
    QCoro::Task<> clear();
    QCoro::Task<> setEnabled(bool on);
    QCoro::Task<> setVerboseHitch(bool on);
    QCoro::Task<> ensureVerboseHitchReady();

    bool enabled() const { return m_enabled; }
    bool verboseHitch() const { return m_verboseHitch; }
    int revision() const { return m_revision; }
    // Called after every change of revision (the diagnostics screen listens).
    int addRevisionListener(std::function<void()> listener);
    void removeRevisionListener(int id);

    // Makes this logger the handler of the lower layers' log hook (base/log_hook.h).
    void installAsLogHandler();

    // For tests and the hitch timer.
    void emitHitchSummary();
    bool flushTimerActive() const;
    bool hitchTimerActive() const;
    std::optional<int64_t> knownSize() const { return m_knownSize; }
    // Empty when the support folder can't be had (then no file work runs).
    QString logFolder() const;

private:
    struct Job {
        std::function<QCoro::Task<>()> run;
        Promise<> done;
    };
    struct HookState;

    void recordAt(DateTime at, LogLevel level, QStringView tag, const QString& message,
                  const std::optional<QString>& error, const std::optional<QString>& stack);
    bool onLoopThread() const;
    bool writesFiles() const;
    void echo(LogLevel level, const QString& entry) const;
    void bumpRevision();
    void ensureTimers();
    void cancelFlushTimer();
    void syncHitchSummaryTimer();
    void stopHitchSummary();
    void resetHitchCounters();
    UpdateChannel resolveUpdateChannel(const std::optional<QString>& packageName) const;
    int64_t cutoffMillis() const;
    bool shouldPrune() const;
    QString resolvedTemporaryFolder() const;

    QCoro::Task<> enqueue(std::function<QCoro::Task<>()> run);
    QCoro::Task<> chainTail() const;
    QCoro::Task<> drainChain(LivenessToken alive);
    QCoro::Task<> appendBatch(QString batch);
    QCoro::Task<> pruneNow();
    QCoro::Task<> readExport(std::shared_ptr<std::optional<QString>> out);
    QCoro::Task<> deleteFiles();
    QCoro::Task<> restoreEnabled();
    QCoro::Task<> restoreVerboseHitch();
    QCoro::Task<> persist(QString key, bool value);

    ZelvLogOptions m_options;
    const Clock* m_clock = nullptr;
    LogRedactor* m_redactor = nullptr;
    std::unique_ptr<QObject> m_context; // posts lines from other threads to the loop

    std::deque<QString> m_ring;
    QStringList m_pending;
    int m_revision = 0;
    bool m_enabled = true;
    bool m_enabledChosen = false;
    bool m_verboseHitch = false;
    bool m_verboseChosen = false;
    SharedTask<> m_verboseReady;
    bool m_started = false;
    std::unique_ptr<LoopTimer> m_flushTimer;
    std::unique_ptr<LoopTimer> m_hitchTimer;

    std::deque<Job> m_chain;
    bool m_chainRunning = false;
    std::optional<Promise<>> m_chainTail;
    std::optional<int64_t> m_knownSize;
    std::optional<DateTime> m_lastPrune;

    int m_janks = 0;
    int64_t m_worstJank = 0;
    int m_notifies = 0;
    QStringList m_slowTags;
    int64_t m_lastDesktopMillis = 0;

    std::map<int, std::function<void()>> m_revisionListeners;
    int m_nextListenerId = 1;
    std::shared_ptr<HookState> m_hook;

    TaskScope m_scope;
    Liveness m_liveness;
};

} // namespace zelv

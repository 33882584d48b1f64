/*
 * Takes log lines from any thread, redacts them on the loop thread, and keeps them in a memory
 * ring and in a pending batch for the log files. record hops to the loop and recordAt does the
 * work; flush moves the batch into a chain of jobs that run one after another, each doing its file
 * work on a worker thread. Appending, pruning, reading for export and deleting share that chain,
 * so they do not overlap. Coroutines resumed after an await check a liveness token before touching
 * members. The enabled and verbose switches are restored from preferences by start, unless the
 * user chose first.
 */
#include "foundation/diagnostics/zelv_log.h"

#include "base/text.h"
#include "foundation/async/worker.h"
#include "foundation/diagnostics/log_files.h"
#include "foundation/diagnostics/log_preferences.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/files/atomic_file_writer.h"
#include "foundation/files/private_files.h"
#include "foundation/host/platform_directories.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QObject>
#include <QSysInfo>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace zelv {

namespace {

// Lets methods that are not coroutines return a task that is already finished.
QCoro::Task<> completedTask() {
    co_return;
}

QChar levelLetter(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return u'D';
    case LogLevel::Info:
        return u'I';
    case LogLevel::Warning:
        return u'W';
    case LogLevel::Error:
        return u'E';
    }
    return u'I';
}

// The first lines of a stack trace, indented, without blank lines.
QString trimStack(const QString& stack) {
    const QStringList lines = stack.split(u'\n');
    QStringList kept;
    // The limit applies to the lines of the input, so blank lines use it up although they are not
    // kept.
    for (qsizetype i = 0; i < lines.size() && i < ZelvLog::kStackLines; ++i) {
        if (text::isBlank(lines[i])) continue;
        kept.append(QStringLiteral("    ") + lines[i]);
    }
    return kept.join(u'\n');
}

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Lines from the lower layers' hook; cleared when the logger goes, so a late line from another
// thread never reaches a destroyed logger.
struct ZelvLog::HookState {
    // Recursive because record runs under this lock: on the loop thread it can reach flush and the
    // revision listeners, and a line they log through the hook takes the lock again on the same
    // thread.
    std::recursive_mutex mutex;
    ZelvLog* target = nullptr;
};

namespace {
std::mutex g_installedMutex;
// Compared by address and not dereferenced; it tells whose handler is installed.
const void* g_installedHook = nullptr;
} // namespace

ZelvLog::ZelvLog(ZelvLogOptions options) : m_context(std::make_unique<QObject>()) {
    // The logger belongs to the event loop even when its first use comes from another thread.
    if (auto* app = QCoreApplication::instance(); app && app->thread() != QThread::currentThread()) {
        // Must run on the thread that created the object, since Qt lets an object be pushed to
        // another thread but not pulled. Without an application object the logger stays on the
        // creating thread.
        m_context->moveToThread(app->thread());
    }
    configure(std::move(options));
}

ZelvLog::~ZelvLog() {
    // First, so that a coroutine still waiting on a worker finds the token dead when it resumes
    // and leaves the members alone.
    m_liveness.kill();
    if (m_hook) {
        {
            // Waits for a line another thread is passing through the hook. The inner scope
            // releases this mutex before g_installedMutex is taken.
            std::lock_guard lock(m_hook->mutex);
            m_hook->target = nullptr;
        }
        std::lock_guard lock(g_installedMutex);
        // Another logger may have installed its own handler since; that one stays.
        if (g_installedHook == m_hook.get()) {
            setLogHandler({});
            g_installedHook = nullptr;
        }
    }
}

ZelvLog& ZelvLog::instance() {
    // Never destroyed: worker threads may still log while the process exits.
    static ZelvLog* log = new ZelvLog();
    return *log;
}

// May be called again on a running logger. Ring, pending lines and switches the user chose are
// kept; missing options get their defaults.
void ZelvLog::configure(ZelvLogOptions options) {
    m_options = std::move(options);
    m_clock = m_options.clock ? m_options.clock : &Clock::system();
    m_redactor = m_options.redactor ? m_options.redactor : &LogRedactor::instance();
    if (!m_options.timers) m_options.timers = &TimerSource::system();
    if (!m_options.bakedChannel) m_options.bakedChannel = [] { return bakedUpdateChannelOrNull(); };
    if (!m_options.defaultChannel) m_options.defaultChannel = [] { return parseUpdateChannel(); };
    if (!m_options.packageName) m_options.packageName = [] { return std::optional<QString>(); };
    if (!m_verboseChosen) m_verboseHitch = m_options.defaultChannel() == UpdateChannel::dev;
    // The timers are rebuilt because they may come from the old timer source. A flush that was due
    // is scheduled anew with the full delay; otherwise the pending lines would wait for the next
    // line or flush.
    const bool flushWasPending = m_flushTimer && m_flushTimer->isActive();
    m_flushTimer.reset();
    m_hitchTimer.reset();
    if (flushWasPending) {
        ensureTimers();
        m_flushTimer->start(kFlushDelay, false);
    }
    syncHitchSummaryTimer();
}

QString ZelvLog::currentRouteOrDash() {
    return currentRoute ? *currentRoute : QStringLiteral("-");
}

// ---- static operations ----

void ZelvLog::i(QStringView tag, const QString& message) {
    instance().info(tag, message);
}
void ZelvLog::w(QStringView tag, const QString& message, const std::optional<QString>& error) {
    instance().warn(tag, message, error);
}
void ZelvLog::e(QStringView tag, const QString& message, const std::optional<QString>& error,
                const std::optional<QString>& stack) {
    instance().error(tag, message, error, stack);
}
void ZelvLog::slow(QStringView tag, const QString& message, int64_t elapsedMs,
                   std::optional<int64_t> thresholdMs) {
    instance().logSlow(tag, message, elapsedMs, thresholdMs);
}
void ZelvLog::noteSlowTag(QStringView tag) {
    instance().addSlowTag(tag);
}
void ZelvLog::noteNotify() {
    instance().addNotify();
}
void ZelvLog::noteJank(int64_t frameMs) {
    instance().addJank(frameMs);
}
void ZelvLog::noteDesktopEvent(QStringView event, const QString& detail) {
    instance().addDesktopEvent(event, detail);
}
QString ZelvLog::recentTagsBrief() {
    return instance().tagsBrief();
}

// ---- recording ----

void ZelvLog::info(QStringView tag, const QString& message) {
    record(LogLevel::Info, tag, message);
}
void ZelvLog::warn(QStringView tag, const QString& message, const std::optional<QString>& err) {
    record(LogLevel::Warning, tag, message, err);
}
void ZelvLog::error(QStringView tag, const QString& message, const std::optional<QString>& err,
                    const std::optional<QString>& stack) {
    record(LogLevel::Error, tag, message, err, stack);
}

// Captured output is recorded as Debug, the level recordAt does not echo. Echoing it would print
// the same text twice.
void ZelvLog::capture(const QString& text) {
    if (!text.isEmpty()) record(LogLevel::Debug, u"print", text);
}

void ZelvLog::record(LogLevel level, QStringView tag, const QString& message,
                     const std::optional<QString>& err, const std::optional<QString>& stack) {
    // Read on the calling thread, so a queued line carries the time it was logged rather than the
    // time the loop got to it. Lines from several threads can therefore stand in the ring slightly
    // out of time order. The queued call copies the tag, because the view may point to text that
    // is gone by then.
    const DateTime at = m_clock->nowUtc();
    if (onLoopThread()) {
        recordAt(at, level, tag, message, err, stack);
        return;
    }
    // Dropped by Qt when the logger is gone before the loop gets to it.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, at, level, tagText = tag.toString(), message, err, stack] {
            recordAt(at, level, tagText, message, err, stack);
        },
        Qt::QueuedConnection);
}

bool ZelvLog::onLoopThread() const {
    return QThread::currentThread() == m_context->thread();
}

// The sync worker writes no files: the app copies its standard error into its own log, so
// rotation and pruning have one owner.
bool ZelvLog::writesFiles() const {
    return !echoToStderr;
}

void ZelvLog::recordAt(DateTime at, LogLevel level, QStringView tag, const QString& message,
                       const std::optional<QString>& err, const std::optional<QString>& stack) {
    // Checked on the loop, so a line queued before logging was switched off is dropped as well.
    if (!m_enabled) return;
    QString line = at.toUtc().toIsoString() % u' ' % levelLetter(level) % u'/' % tag % u": " % message;
    if (err) line += u" | " % *err;
    // Ring, console and file receive entry, which is scrubbed here. The stack is scrubbed after
    // trimming, so the redactor does not work through lines that are thrown away.
    QString entry = m_redactor->scrub(line);
    if (stack) {
        const QString trimmed = trimStack(*stack);
        if (!trimmed.isEmpty()) entry += u'\n' % m_redactor->scrub(trimmed);
    }
    m_ring.push_back(entry);
    while (m_ring.size() > size_t(kRingSize))
        m_ring.pop_front();
    if (level != LogLevel::Debug) echo(level, entry);
    if (!writesFiles()) return;
    m_pending.append(entry + u'\n');
    // Errors and full batches are written at once. The flush task is not awaited; the chain
    // carries it on.
    if (level == LogLevel::Error || m_pending.size() >= kFlushLines) {
        (void)flush();
        return;
    }
    ensureTimers();
    // A running timer is not restarted, so a steady stream of lines cannot keep postponing the
    // write.
    if (!m_flushTimer->isActive()) m_flushTimer->start(kFlushDelay, false);
}

// A console callback replaces the stream output altogether.
void ZelvLog::echo(LogLevel level, const QString& entry) const {
    if (m_options.console) {
        m_options.console(level, entry);
        return;
    }
    // Straight to the stream: the print hook feeds Qt's output back into capture.
    FILE* out = echoToStderr ? stderr : stdout;
    const QByteArray bytes = entry.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fputc('\n', out);
    // Without the flush, lines sent to a pipe or a file could sit in the C buffer for long.
    std::fflush(out);
}

QStringList ZelvLog::recentLines() const {
    return QStringList(m_ring.begin(), m_ring.end());
}

void ZelvLog::logSlow(QStringView tag, const QString& message, int64_t elapsedMs,
                      std::optional<int64_t> thresholdMs) {
    // A threshold passed by the caller wins over the one that depends on verbose mode. An elapsed
    // time equal to the threshold is logged.
    const int64_t threshold = thresholdMs ? *thresholdMs : (m_verboseHitch ? 16 : 50);
    if (elapsedMs < threshold) return;
    info(tag, message);
    addSlowTag(tag);
}

// Collects level and tag of the newest entries, joined from oldest to newest: an entry made of a
// time and then "I/sync: done" gives "I/sync". The ring is walked backwards, hence the prepend.
QString ZelvLog::tagsBrief() const {
    QStringList entries;
    for (auto it = m_ring.rbegin(); it != m_ring.rend() && entries.size() < kBriefEntries; ++it) {
        const qsizetype blank = it->indexOf(u' ');
        if (blank < 0) continue;
        // The search starts after the first blank because the timestamp has colons of its own.
        const qsizetype colon = it->indexOf(u':', blank + 1);
        if (colon < 0 || colon == blank + 1) continue;
        entries.prepend(it->mid(blank + 1, colon - blank - 1));
    }
    return entries.isEmpty() ? QStringLiteral("-") : entries.join(u',');
}

// ---- hitch statistics ----

void ZelvLog::addSlowTag(QStringView tag) {
    if (!m_verboseHitch || !m_enabled || tag.isEmpty()) return;
    const QString t = tag.toString();
    // A repeated tag moves to the newest end instead of appearing twice: a, b, a leaves b, a. The
    // oldest tags are then the ones to go.
    m_slowTags.removeAll(t);
    m_slowTags.append(t);
    while (m_slowTags.size() > kSlowTags)
        m_slowTags.removeFirst();
}

void ZelvLog::addNotify() {
    if (m_verboseHitch && m_enabled) ++m_notifies;
}

void ZelvLog::addJank(int64_t frameMs) {
    if (!m_verboseHitch || !m_enabled) return;
    ++m_janks;
    if (frameMs > m_worstJank) m_worstJank = frameMs;
}

void ZelvLog::resetHitchCounters() {
    m_janks = 0;
    m_worstJank = 0;
    m_notifies = 0;
    m_slowTags.clear();
}

// A quiet period produces no line. The return comes before stallSummary is called, since
// UiStallWatchdog::takeBlameSummary empties its table when read; stalls of a quiet period thus
// stay for the next summary.
void ZelvLog::emitHitchSummary() {
    if (!m_verboseHitch || !m_enabled) return;
    if (m_janks == 0 && m_notifies == 0 && m_slowTags.isEmpty()) return;
    QString stalls;
    if (stallSummary) stalls = stallSummary(4);
    if (stalls.isEmpty()) stalls = QStringLiteral("-");
    const QString tags = m_slowTags.isEmpty() ? QStringLiteral("-") : m_slowTags.join(u',');
    info(u"hitch", QStringLiteral("summary ") % QString::number(kHitchPeriod.count() / 1000) % u"s janks=" %
                       QString::number(m_janks) % u" worst=" % QString::number(m_worstJank) %
                       u"ms notifies=" % QString::number(m_notifies) % u" tags=" % tags % u" stalls=" %
                       stalls % u" route=" % currentRouteOrDash());
    // Comes after the line is built from the counters, so every period starts from zero.
    resetHitchCounters();
}

// Creates whichever timers are missing but starts neither; the callers decide that.
void ZelvLog::ensureTimers() {
    if (!m_flushTimer)
        m_flushTimer = m_options.timers->newTimer([this] { (void)flush(); }, TimerPrecision::Coarse);
    if (!m_hitchTimer)
        m_hitchTimer = m_options.timers->newTimer([this] { emitHitchSummary(); }, TimerPrecision::Coarse);
}

void ZelvLog::cancelFlushTimer() {
    if (m_flushTimer) m_flushTimer->stop();
}

// Brings the timer in line with the two switches and has to be called after either changes. A
// timer already running keeps its rhythm.
void ZelvLog::syncHitchSummaryTimer() {
    if (m_verboseHitch && m_enabled) {
        ensureTimers();
        if (!m_hitchTimer->isActive()) m_hitchTimer->start(kHitchPeriod, true);
    } else {
        stopHitchSummary();
    }
}

void ZelvLog::stopHitchSummary() {
    if (m_hitchTimer) m_hitchTimer->stop();
}

bool ZelvLog::flushTimerActive() const {
    return m_flushTimer && m_flushTimer->isActive();
}
bool ZelvLog::hitchTimerActive() const {
    return m_hitchTimer && m_hitchTimer->isActive();
}

void ZelvLog::addDesktopEvent(QStringView event, const QString& detail) {
    if (!m_enabled) return;
    // Tested before the interval is, so an ignored resize does not use up the slot of another
    // event.
    if (event == u"resize" && !m_verboseHitch) return;
    const int64_t now = m_clock->now().millis();
    // The interval is shared by all kinds of event: a second event that comes too soon is dropped
    // even if it differs from the first.
    if (now - m_lastDesktopMillis < kDesktopIntervalMillis) return;
    m_lastDesktopMillis = now;
    info(u"desktop", detail.isEmpty() ? event.toString() : QString(event % u' ' % detail));
}

// ---- revision ----

void ZelvLog::bumpRevision() {
    ++m_revision;
    // Listeners run from a copy, so one may add or remove listeners during its call. A listener
    // removed in this round can still be called once more, and one added waits for the next round.
    const auto listeners = m_revisionListeners;
    for (const auto& [id, fn] : listeners)
        fn();
}

int ZelvLog::addRevisionListener(std::function<void()> listener) {
    const int id = m_nextListenerId++;
    m_revisionListeners.emplace(id, std::move(listener));
    return id;
}

void ZelvLog::removeRevisionListener(int id) {
    m_revisionListeners.erase(id);
}

// Repeated calls reuse the same HookState. The handler holds it by shared_ptr, so a call still in
// progress keeps the mutex valid even after the logger is gone.
void ZelvLog::installAsLogHandler() {
    if (!m_hook) m_hook = std::make_shared<HookState>();
    {
        std::lock_guard lock(m_hook->mutex);
        m_hook->target = this;
    }
    auto hook = m_hook;
    std::lock_guard lock(g_installedMutex);
    setLogHandler([hook](LogLevel level, QStringView tag, const QString& message) {
        // Held throughout record, which makes the destructor wait until the line has been passed
        // on.
        std::lock_guard hookLock(hook->mutex);
        if (hook->target) hook->target->record(level, tag, message);
    });
    g_installedHook = m_hook.get();
}

// ---- the write chain ----

QCoro::Task<> ZelvLog::chainTail() const {
    if (!m_chainTail) return completedTask();
    return m_chainTail->future();
}

// Adds a job and returns a task for its completion. The promise also becomes the tail, so later
// callers can wait for all that is queued so far. The task completes even when the job threw.
QCoro::Task<> ZelvLog::enqueue(std::function<QCoro::Task<>()> run) {
    Job job{std::move(run), Promise<>()};
    const Promise<> done = job.done;
    m_chainTail = done;
    m_chain.push_back(std::move(job));
    if (!m_chainRunning) {
        // Set before the drain starts, because the coroutine can run jobs right away and a job
        // that queues another must not start a second drain.
        m_chainRunning = true;
        m_scope.start(drainChain(m_liveness.token()));
    }
    return done.future();
}

// Runs jobs in order until the queue is empty. The token is tested before members are read, since
// the logger may be destroyed while a job is awaited.
QCoro::Task<> ZelvLog::drainChain(LivenessToken alive) {
    while (alive && !m_chain.empty()) {
        // Moved into the coroutine's frame, so it stays valid when jobs are queued during the
        // await or the logger goes away.
        Job job = std::move(m_chain.front());
        m_chain.pop_front();
        try {
            co_await job.run();
        } catch (...) {
            // A failed task ends silently; the next one runs.
        }
        // Also reached after a failure; otherwise whoever waits for this job would hang.
        job.done.complete();
    }
    if (alive) m_chainRunning = false;
}

// With nothing pending it still returns the tail, so a caller who awaits it also waits for batches
// already on their way.
QCoro::Task<> ZelvLog::flush() {
    cancelFlushTimer();
    if (m_pending.isEmpty()) return chainTail();
    const QString batch = m_pending.join(QString());
    // Emptied before the write is queued; lines logged meanwhile, including those of revision
    // listeners, go into the next batch.
    m_pending.clear();
    bumpRevision();
    return enqueue([this, batch] { return appendBatch(batch); });
}

// A folder from the options wins. An empty result means that the platform gave no support
// directory.
QString ZelvLog::logFolder() const {
    if (!text::isBlank(m_options.logFolder)) return m_options.logFolder;
    try {
        return PlatformDirectories::current().supportDirectory() + QStringLiteral("/logs");
    } catch (const PathError&) {
        return QString();
    }
}

QString ZelvLog::resolvedTemporaryFolder() const {
    if (!text::isBlank(m_options.temporaryFolder)) return m_options.temporaryFolder;
    return PlatformDirectories::current().temporaryDirectory();
}

int64_t ZelvLog::cutoffMillis() const {
    return m_clock->nowUtc().millis() - LogFiles::kMaxAgeMillis;
}

// True until a first prune has succeeded, then again once kPruneIntervalMillis has passed.
bool ZelvLog::shouldPrune() const {
    return !m_lastPrune || m_clock->nowUtc().millis() - m_lastPrune->millis() >= kPruneIntervalMillis;
}

QCoro::Task<> ZelvLog::appendBatch(QString batch) {
    // Checked again because logging may have been switched off while the batch was queued; the
    // batch is then dropped.
    if (!m_enabled || !writesFiles()) co_return;
    // Folder, size and cutoff are read on the loop, so the worker needs no member of the logger.
    // The text is converted to UTF-8 over there to keep that cost off the loop.
    LogFiles::AppendJob job{.folder = logFolder(),
                            .bytes = {},
                            .knownSize = m_knownSize,
                            .prune = shouldPrune(),
                            .cutoffMillis = cutoffMillis()};
    const DateTime noted = m_clock->nowUtc();
    const auto alive = m_liveness.token();
    const LogFiles::AppendResult result =
        co_await runOnWorkerThread<LogFiles::AppendResult>([job, batch]() mutable {
            job.bytes = batch.toUtf8();
            return LogFiles::append(job);
        });
    if (!alive) co_return;
    m_knownSize = result.knownSize;
    if (result.pruned) m_lastPrune = noted;
}

QCoro::Task<> ZelvLog::pruneExpired() {
    return enqueue([this] { return pruneNow(); });
}

// The pruning job itself, to be run through the chain by pruneExpired. On failure the known size
// becomes unknown, since files may have changed before the error.
QCoro::Task<> ZelvLog::pruneNow() {
    if (!m_enabled || !writesFiles()) co_return;
    const QString folder = logFolder();
    const DateTime noted = m_clock->nowUtc();
    const int64_t cutoff = noted.millis() - LogFiles::kMaxAgeMillis;
    const auto alive = m_liveness.token();
    std::optional<int64_t> size;
    try {
        size = co_await runOnWorkerThread<int64_t>([folder, cutoff] {
            ensurePrivateDirectory(folder);
            return LogFiles::prune(folder, cutoff);
        });
    } catch (...) {
        size.reset();
    }
    if (!alive) co_return;
    m_knownSize = size;
    // After a failure the last prune stays, so the next append tries again.
    if (size) m_lastPrune = noted;
}

// Jobs in the chain return nothing, so the text goes out through the shared pointer. An empty
// optional means that there was no folder or the read failed.
QCoro::Task<> ZelvLog::readExport(std::shared_ptr<std::optional<QString>> out) {
    const QString folder = logFolder();
    const int64_t cutoff = cutoffMillis();
    if (folder.isEmpty()) {
        out->reset();
        co_return;
    }
    try {
        *out = co_await runOnWorkerThread<QString>(
            [folder, cutoff] { return LogFiles::readRecent(folder, cutoff, kExportMaxChars); });
    } catch (...) {
        out->reset();
    }
}

// Flush, prune and read are queued in this order, so the export contains the lines logged just
// before and leaves out expired ones. When the files yield nothing, the memory ring serves
// instead. A logger destroyed on the way gives an empty string.
QCoro::Task<QString> ZelvLog::exportText() {
    const auto alive = m_liveness.token();
    co_await flush();
    if (!alive) co_return QString();
    QString text;
    if (writesFiles()) {
        co_await pruneExpired();
        if (!alive) co_return QString();
        auto out = std::make_shared<std::optional<QString>>();
        co_await enqueue([this, out] { return readExport(out); });
        if (!alive) co_return QString();
        if (*out) text = **out;
    }
    if (text.isEmpty()) text = recentLines().join(u'\n');
    co_return text;
}

QCoro::Task<QString> ZelvLog::exportShareFile() {
    const auto alive = m_liveness.token();
    QString text = co_await exportText();
    if (!alive) co_return QString();
    if (text.isEmpty()) text = QStringLiteral("(empty log)\n");
    // The name is fixed, so a new export replaces the previous one. A write error is passed on to
    // the caller, unlike in the other file operations here.
    const QString path = QDir(resolvedTemporaryFolder()).filePath(QStringLiteral("zelv-diagnostics.log"));
    const QByteArray bytes = text.toUtf8();
    co_await runOnWorkerThread<void>([path, bytes] { writeFileAtomically(path, bytes); });
    co_return path;
}

// Creates the folder if needed; an empty string means that this failed.
QCoro::Task<QString> ZelvLog::directoryPath() {
    const QString folder = logFolder();
    try {
        co_await runOnWorkerThread<void>([folder] { ensurePrivateDirectory(folder); });
    } catch (...) {
        co_return QString();
    }
    co_return folder;
}

QCoro::Task<int64_t> ZelvLog::diskUsage() {
    const QString folder = logFolder();
    int64_t total = 0;
    try {
        total = co_await runOnWorkerThread<int64_t>([folder] {
            ensurePrivateDirectory(folder);
            return LogFiles::measure(folder);
        });
    } catch (...) {
        total = 0;
    }
    co_return total;
}

QCoro::Task<> ZelvLog::clear() {
    cancelFlushTimer();
    m_pending.clear();
    m_ring.clear();
    m_knownSize = 0;
    bumpRevision();
    if (!writesFiles()) return chainTail();
    // Queued behind the batches already in the chain, so none of them can bring the files back
    // after the deletion.
    return enqueue([this] { return deleteFiles(); });
}

QCoro::Task<> ZelvLog::deleteFiles() {
    const QString folder = logFolder();
    if (folder.isEmpty()) co_return; // no folder: nothing to delete
    try {
        co_await runOnWorkerThread<void>([folder] { LogFiles::removeAll(folder); });
    } catch (...) {
        // The first failure ends the deletion.
    }
}

// ---- start-up and switches ----

QCoro::Task<> ZelvLog::start() {
    if (m_started) return completedTask();
    m_started = true;
    // The process-wide logger takes the lower layers' lines from here on.
    if (this == &instance()) installAsLogHandler();
    m_scope.start(restoreEnabled());
    // Shared, so ensureVerboseHitchReady can wait for this read instead of starting another.
    m_verboseReady = SharedTask<>(restoreVerboseHitch());
    m_scope.start(pruneExpired());
    return completedTask();
}

QCoro::Task<> ZelvLog::restoreEnabled() {
    const auto prefs = m_options.preferences;
    if (!prefs) co_return;
    const auto alive = m_liveness.token();
    std::optional<bool> stored;
    try {
        stored = co_await prefs->readBool(LogPreferences::kLoggingEnabledKey);
    } catch (...) {
        co_return;
    }
    // A choice the user made meanwhile wins over the stored one.
    if (!alive || m_enabledChosen) co_return;
    // Just a stored "off" has an effect. Lines recorded before the read finished are then
    // discarded from the batch and also from the ring, which setEnabled leaves in place.
    if (stored && !*stored && m_enabled) {
        m_enabled = false;
        m_pending.clear();
        m_ring.clear();
        cancelFlushTimer();
        stopHitchSummary();
        bumpRevision();
    }
}

QCoro::Task<> ZelvLog::restoreVerboseHitch() {
    if (m_verboseChosen) {
        syncHitchSummaryTimer();
        co_return;
    }
    const auto alive = m_liveness.token();
    const bool before = m_verboseHitch;
    const auto prefs = m_options.preferences;
    std::optional<bool> stored;
    bool readFailed = false;
    if (prefs) {
        try {
            stored = co_await prefs->readBool(LogPreferences::kVerboseHitchKey);
        } catch (...) {
            readFailed = true;
        }
        if (!alive) co_return;
    }
    // Asked again after the await, because the user may have set the switch while the read was
    // under way.
    if (m_verboseChosen) {
        syncHitchSummaryTimer();
        co_return;
    }
    // A failed read falls back to the default channel. A missing value goes through
    // resolveUpdateChannel, which also considers the baked channel and the package name.
    if (readFailed)
        m_verboseHitch = m_options.defaultChannel() == UpdateChannel::dev;
    else
        m_verboseHitch = stored ? *stored : resolveUpdateChannel(std::nullopt) == UpdateChannel::dev;
    syncHitchSummaryTimer();
    if (m_verboseHitch != before) bumpRevision();
}

// Works without start too: the preference is then read directly.
QCoro::Task<> ZelvLog::ensureVerboseHitchReady() {
    if (m_verboseReady.isValid()) return m_verboseReady.future();
    return restoreVerboseHitch();
}

QCoro::Task<> ZelvLog::setEnabled(bool on) {
    // Set before the comparison, so choosing the value already in force also wins over a stored
    // one still being read.
    m_enabledChosen = true;
    if (m_enabled == on) co_return;
    m_enabled = on;
    if (on) {
        syncHitchSummaryTimer();
    } else {
        cancelFlushTimer();
        m_pending.clear(); // the ring stays for when logging comes back
        stopHitchSummary();
    }
    bumpRevision();
    co_await persist(LogPreferences::kLoggingEnabledKey, on);
}

QCoro::Task<> ZelvLog::setVerboseHitch(bool on) {
    m_verboseChosen = true;
    if (m_verboseHitch == on) {
        syncHitchSummaryTimer();
        co_return;
    }
    m_verboseHitch = on;
    // Counts gathered under the previous mode must not show up in the next summary.
    resetHitchCounters();
    syncHitchSummaryTimer();
    bumpRevision();
    info(u"hitch",
         on ? QStringLiteral("verbose on threshold=16ms (not a stack sampler; extra journal volume)")
            : QStringLiteral("verbose off threshold=40ms"));
    co_await persist(LogPreferences::kVerboseHitchKey, on);
}

QCoro::Task<> ZelvLog::persist(QString key, bool value) {
    const auto prefs = m_options.preferences;
    if (!prefs) co_return;
    try {
        co_await prefs->writeBool(key, value);
    } catch (...) {
        // The switch stays as set in memory.
    }
}

// The baked channel decides first, then a package name ending in ".dev", then the default. A
// package name lookup that throws is treated as no name.
UpdateChannel ZelvLog::resolveUpdateChannel(const std::optional<QString>& packageName) const {
    if (const auto baked = m_options.bakedChannel()) return *baked;
    std::optional<QString> name = packageName;
    if (!name) {
        try {
            name = m_options.packageName();
        } catch (...) {
            name.reset();
        }
    }
    if (name && name->endsWith(QStringLiteral(".dev"))) return UpdateChannel::dev;
    return m_options.defaultChannel();
}

QCoro::Task<> ZelvLog::writeHeader(QString version, QString buildNumber, std::optional<QString> packageName) {
    const auto alive = m_liveness.token();
    // The header states verboseHitch, so it waits until the stored value is known.
    co_await ensureVerboseHitchReady();
    if (!alive) co_return;
    const UpdateChannel channel = resolveUpdateChannel(packageName);
    const LogSessionInfo& s = m_options.session;
    const QString osVersion =
        s.osVersion.isEmpty()
            ? QString(QSysInfo::prettyProductName() % QStringLiteral(" kernel ") % QSysInfo::kernelVersion())
            : s.osVersion;
    const QString locale = s.localeName.isEmpty() ? QLocale::system().name() : s.localeName;
    const bool tv = s.isTvShell ? s.isTvShell() : false;
    // An offset of 19800 seconds gives 330, written as "tzOffset=330m".
    const int tzOffsetMinutes = m_clock->now().utcOffsetSeconds() / 60; // truncated toward zero
    info(u"session", QStringLiteral("ZELV ") % version % u" (" % buildNumber % u") host=" % s.hostLabel %
                         u" channel=" % s.distributionLabel % u" update=" % toName(channel) %
                         u" verboseHitch=" % boolText(m_verboseHitch) % u" os=" % s.osName % u' ' %
                         osVersion % u" tv=" % boolText(tv) % u" locale=" % locale % u" tzOffset=" %
                         QString::number(tzOffsetMinutes) % u'm');
}

} // namespace zelv

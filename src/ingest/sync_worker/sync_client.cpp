#include "ingest/sync_worker/sync_client.h"

#include "base/json.h"
#include "base/text.h"
#include "foundation/async/loop_post.h"
#include "foundation/async/promise.h"
#include "foundation/background/work_cancelled_error.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "ingest/sync_worker/sync_worker_main.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <exception>

namespace zelv {

namespace {

const QString kSyncTag = QStringLiteral("sync");

// A failed precondition or outcome of the worker run.
class SyncWorkerError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

class SyncWorkerTimeout : public ZelvError {
public:
    using ZelvError::ZelvError;
};

// Worker log lines that carry a warning or an error.
bool isWorthCopying(const QString& line) {
    return line.contains(u" E/") || line.contains(u" W/") || line.startsWith(u"E/") ||
           line.startsWith(u"W/") || line.contains(u" error") || line.contains(u"Exception");
}

} // namespace

struct SyncClient::Worker {
    std::unique_ptr<QProcess> process;
    SyncEventSink onEvent;
    const Clock* clock = nullptr;
    int64_t lastLineMicros = 0;
    QByteArray outBuffer;
    QByteArray errBuffer;
    std::optional<SyncJobResult> result;
    std::optional<QString> pendingError;
    bool killed = false;
    bool timedOut = false;
    // The client went while this worker ran: its run, resumed after that, touches nothing of it.
    bool clientGone = false;

    void onStdoutLine(const QByteArray& raw) {
        // Bytes that are not UTF-8 become replacement characters; the reading goes on.
        const QString line = text::trim(QString::fromUtf8(raw));
        if (!line.startsWith(u'{')) return;
        try {
            const JsonDocument doc = JsonDocument::parse(line.toUtf8());
            if (!doc.root().isObject()) return;
            const SyncEvent event = SyncEvent::fromJson(doc.root().toObject());
            lastLineMicros = clock->monotonicMicros();
            if (event.t == u"hello") {
                ZelvLog::i(kSyncTag, QStringLiteral("worker hello"));
            } else if (event.t == u"progress") {
                if (onEvent) onEvent(event);
            } else if (event.t == u"done") {
                result = SyncJobResult{event.skipped.value_or(false), event.sqlCount.value_or(0),
                                       event.written.value_or(false), event.failedFeeds, event.damaged};
            } else if (event.t == u"error") {
                pendingError = event.error.value_or(QStringLiteral("sync worker error"));
            }
        } catch (const std::exception& e) {
            ZelvLog::w(kSyncTag, u"bad worker line: " + line + u" (" + errorText(e) + u")");
        }
    }

    void onStderrLine(const QByteArray& raw) {
        const QString line = text::trim(QString::fromUtf8(raw));
        if (line.isEmpty() || !isWorthCopying(line)) return;
        ZelvLog::w(kSyncTag, u"worker stderr: " + line);
    }

    // Hands every complete line on; with `all`, the rest too (the stream has ended).
    template <typename F> static void drain(QByteArray& buffer, bool all, F&& handle) {
        qsizetype start = 0;
        for (qsizetype nl; (nl = buffer.indexOf('\n', start)) >= 0; start = nl + 1)
            handle(buffer.mid(start, nl - start));
        buffer.remove(0, start);
        if (all && !buffer.isEmpty()) {
            handle(buffer);
            buffer.clear();
        }
    }

    void readOut(bool all) {
        outBuffer += process->readAllStandardOutput();
        drain(outBuffer, all, [this](const QByteArray& l) { onStdoutLine(l); });
    }
    void readErr(bool all) {
        errBuffer += process->readAllStandardError();
        drain(errBuffer, all, [this](const QByteArray& l) { onStderrLine(l); });
    }
};

SyncClient::SyncClient(SyncClientOptions options)
    : m_options(std::move(options)), m_timers(m_options.timers ? m_options.timers : &TimerSource::system()) {}

SyncClient::~SyncClient() {
    if (m_worker) m_worker->clientGone = true;
    cancel();
}

IptvSource SyncClient::guideSource(const QStringList& epgUrls) {
    IptvSource::Fields f;
    f.id = QStringLiteral("xmltv-merged");
    f.name = QStringLiteral("XMLTV");
    f.type = IptvSourceType::xmltv;
    f.createdAt = DateTime::utc(1970, 1, 1);
    if (!epgUrls.isEmpty()) f.epgUrl = epgUrls.first();
    f.epgEnabled = true;
    f.enabled = true;
    f.vodEnabled = true;
    f.channelCount = 0;
    f.vodCount = 0;
    f.catalogVersion = 1;
    return IptvSource(std::move(f));
}

QString SyncClient::labelOf(const SyncJob& job) {
    return toName(job.op) + u':' + job.source.id();
}

QCoro::Task<SyncJobResult>
SyncClient::runXtreamLive(IptvSource source, QString profileId, OrderedMap<QString> epgDisplayNames,
                          QList<IptvCategory> liveCategories, OrderedMap<QString> preferredLiveQualities,
                          SyncEventSink onEvent, std::optional<ProxySettings> proxy) {
    SyncJob job;
    job.op = SyncOp::xtreamLive;
    job.reason = SyncReason::manual;
    job.profileId = std::move(profileId);
    job.source = std::move(source);
    job.epgDisplayNames = std::move(epgDisplayNames);
    job.liveCategories = std::move(liveCategories);
    job.preferredLiveQualities = std::move(preferredLiveQualities);
    job.proxy = std::move(proxy);
    co_return co_await run(std::move(job), std::move(onEvent));
}

QCoro::Task<SyncJobResult> SyncClient::runXtreamVod(IptvSource source, QString profileId,
                                                    SyncEventSink onEvent,
                                                    std::optional<ProxySettings> proxy) {
    SyncJob job;
    job.op = SyncOp::xtreamVod;
    job.reason = SyncReason::manual;
    job.profileId = std::move(profileId);
    job.source = std::move(source);
    job.proxy = std::move(proxy);
    co_return co_await run(std::move(job), std::move(onEvent));
}

QCoro::Task<SyncJobResult> SyncClient::runXmltvEpg(QStringList epgUrls, QStringList warmEpgUrls,
                                                   QString profileId, SyncReason reason, QString trigger,
                                                   SyncEventSink onEvent,
                                                   std::optional<ProxySettings> proxy) {
    SyncJob job;
    job.op = SyncOp::xmltvEpg;
    job.reason = reason;
    job.profileId = std::move(profileId);
    job.source = guideSource(epgUrls);
    job.trigger = std::move(trigger);
    job.epgUrls = std::move(epgUrls);
    job.warmEpgUrls = std::move(warmEpgUrls);
    job.proxy = std::move(proxy);
    co_return co_await run(std::move(job), std::move(onEvent));
}

QCoro::Task<SyncJobResult> SyncClient::run(SyncJob job, SyncEventSink onEvent) {
    SyncScheduler& scheduler = m_options.scheduler ? *m_options.scheduler : SyncScheduler::instance();
    const QString label = labelOf(job);
    co_return co_await scheduler.enqueue(
        [this, job = std::move(job), onEvent = std::move(onEvent)]() mutable {
            return runInTurn(std::move(job), std::move(onEvent));
        },
        label);
}

QCoro::Task<SyncJobResult> SyncClient::runInTurn(SyncJob job, SyncEventSink onEvent) {
    if (m_cancelled) throw WorkCancelledError(QStringLiteral("sync job cancelled"));
    if (qEnvironmentVariable("ZELV_SYNC_INPROCESS") == u"1") {
        SyncEngine engine(m_options.engine);
        co_return co_await engine.run(std::move(job), std::move(onEvent));
    }
    co_return co_await runOutOfProcess(std::move(job), std::move(onEvent));
}

QCoro::Task<SyncJobResult> SyncClient::runOutOfProcess(SyncJob job, SyncEventSink onEvent) {
    // A program without the worker role, started as a worker, would start another copy of
    // itself for its own sync, and that copy another.
    if (qEnvironmentVariable("ZELV_SYNC_WORKER") == u"1")
        throw SyncWorkerError(
            QStringLiteral("sync worker not started: this process is itself a sync worker"));
    const QString program =
        m_options.program.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.program;
    const QString folder = QFileInfo(program).absolutePath();
    ZelvLog::i(kSyncTag,
               u"spawn worker exe=" + program + u" source=" + job.source.id() + u" op=" + toName(job.op));

    auto worker = std::make_shared<Worker>();
    worker->process = std::make_unique<QProcess>();
    worker->onEvent = std::move(onEvent);
    worker->clock = &m_timers->clock();
    QProcess* process = worker->process.get();
    // An argument list, no shell and no PATH look-up.
    process->setProgram(QFileInfo(program).absoluteFilePath());
    process->setArguments({kSyncWorkerArg});
    process->setWorkingDirectory(folder);
    QProcessEnvironment env = m_options.environment.value_or(QProcessEnvironment::systemEnvironment());
    env.insert(QStringLiteral("ZELV_SYNC_WORKER"), QStringLiteral("1"));
    process->setProcessEnvironment(env);

    Promise<int> exited;
    Worker* w = worker.get();
    QByteArray jobLine = QByteArray::fromStdString(job.toJson());
    jobLine.append('\n');
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [w] { w->readOut(false); });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [w] { w->readErr(false); });
    QObject::connect(process, &QProcess::started, process, [process, jobLine] {
        process->write(jobLine);
        process->closeWriteChannel();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [w, exited](int code, QProcess::ExitStatus status) mutable {
                         w->readOut(true);
                         w->readErr(true);
                         // QProcess tells no signal number: a worker we killed ended by SIGKILL.
                         int effective = code;
                         if (w->killed)
                             effective = -9;
                         else if (status == QProcess::CrashExit)
                             effective = code > 0 ? -code : -1;
                         // Resumed on the next pass, so the process is never destroyed inside its own signal.
                         postToCurrentLoop([exited, effective]() mutable { exited.complete(effective); });
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, exited](QProcess::ProcessError error) mutable {
                         if (error != QProcess::FailedToStart) return;
                         auto failure = std::make_exception_ptr(
                             SyncWorkerError(u"sync worker failed to start: " + process->errorString()));
                         postToCurrentLoop([exited, failure]() mutable { exited.fail(failure); });
                     });

    worker->lastLineMicros = worker->clock->monotonicMicros();
    m_worker = worker;
    std::unique_ptr<LoopTimer> check = m_timers->newTimer([this, w, op = toName(job.op)] {
        if (w->clientGone) return;
        const int64_t silentMicros = w->clock->monotonicMicros() - w->lastLineMicros;
        if (silentMicros <= std::chrono::microseconds(kSilenceLimit).count()) return;
        ZelvLog::w(kSyncTag,
                   u"worker idle " + QString::number(silentMicros / 1000000) + u"s \u2014 killing op=" + op);
        cancel();
    });
    std::unique_ptr<LoopTimer> limit = m_timers->newTimer([this, w] {
        if (w->clientGone) return;
        w->timedOut = true;
        cancel();
    });
    check->start(kCheckInterval, true);
    limit->start(kTotalLimit, false);
    process->start(QIODevice::ReadWrite);

    std::exception_ptr failure;
    int code = 0;
    try {
        code = co_await exited;
    } catch (...) {
        failure = std::current_exception();
    }
    check->stop();
    limit->stop();
    if (!worker->clientGone && m_worker == worker) m_worker.reset();
    if (failure) std::rethrow_exception(failure);
    if (worker->timedOut) throw SyncWorkerTimeout(QStringLiteral("sync worker timed out"));
    if (worker->pendingError) throw SyncWorkerError(*worker->pendingError);
    if (!worker->result)
        throw SyncWorkerError(code != 0 ? u"sync worker exited " + QString::number(code)
                                        : QStringLiteral("sync worker finished without done event"));
    const SyncJobResult result = *worker->result;
    ZelvLog::i(kSyncTag,
               u"worker result skipped=" +
                   (result.skipped ? QStringLiteral("true") : QStringLiteral("false")) + u" sqlCount=" +
                   QString::number(result.sqlCount) +
                   (result.damaged.isEmpty() ? QString() : u" damaged=" + result.damaged.join(u',')));
    co_return result;
}

void SyncClient::cancel() {
    m_cancelled = true;
    std::shared_ptr<Worker> worker = std::exchange(m_worker, nullptr);
    if (!worker || !worker->process) return;
    worker->killed = true;
    worker->process->kill();
    // The killed worker's end is waited for here (a killed process ends at once): its run then
    // hears of it on the loop's next pass, rather than waiting for good for a process whose
    // end nobody reads, as when the loop never runs again.
    worker->process->waitForFinished(1000);
}

} // namespace zelv

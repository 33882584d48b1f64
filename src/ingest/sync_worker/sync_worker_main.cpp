/*
 * Carries one sync job from standard input through the sync engine and reports its progress as
 * JSON lines on standard output. runSyncWorkerMain sets up an event loop and starts drive, which
 * awaits workerMain and passes its exit code back. workerMain starts the log, writes the hello
 * event, reads the job, registers its secrets and only then runs the engine, with writeEvent as
 * the event callback. A failure from reading the job onwards becomes an error event and exit code
 * 1.
 */
#include "ingest/sync_worker/sync_worker_main.h"

#include "base/json.h"
#include "base/process_heap.h"
#include "base/text.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/portable_mode.h"
#include "foundation/network/network_errors.h"
#include "models/address_credentials.h"

#include <QEventLoop>
#include <QStringDecoder>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace zelv {

namespace {

const QString kSyncTag = QStringLiteral("sync");

// One line, flushed at once: the client's silence check measures the time between lines.
void writeEvent(const SyncEvent& event) {
    const std::string line = event.toJson();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Every secret of the job, before the first request (the job line itself is never logged).
void registerJobSecrets(const SyncJob& job) {
    LogRedactor& redactor = LogRedactor::instance();
    redactor.registerSecret(job.source.password());
    redactor.registerSecret(job.source.plexAccountToken());
    // A Stalker source's user name is its MAC.
    if (job.source.type() == IptvSourceType::stalker) redactor.registerSecret(job.source.username());
    if (job.proxy) redactor.registerSecret(job.proxy->password());
    QStringList addresses = job.epgUrls;
    for (const std::optional<QString>& address : {job.source.playlistUrl(), job.source.epgUrl()})
        if (address) addresses.append(*address);
    for (const QString& address : std::as_const(addresses))
        for (const QString& value : addressCredentialValues(address))
            redactor.registerSecret(value);
}

std::optional<SyncJob> jobOfLine(const QByteArray& raw) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString line = text::trim(decoder.decode(raw));
    // The decoder sets its error flag while decoding, so the check has to come after decode. It
    // also comes before the blank test, so broken bytes are reported rather than passed over.
    if (decoder.hasError())
        throw JsonFormatError(QStringLiteral("sync worker: standard input is not valid UTF-8"));
    if (line.isEmpty()) return std::nullopt;
    const JsonDocument doc = JsonDocument::parse(line.toUtf8());
    const JsonValue root = doc.root();
    if (!root.isObject()) return std::nullopt;
    const JsonObject o = root.toObject();
    if (o.value("t").textForm() != u"job") return std::nullopt;
    return SyncJob::fromJson(o);
}

QCoro::Task<int> workerMain(QStringList args, SyncEngineOptions options) {
    co_await ZelvLog::instance().start();
    ZelvLog::i(kSyncTag, u"worker start args=" + args.join(u' '));
    ZelvLog::i(kSyncTag, u"worker heap allocator=" + QString::fromStdString(runningHeapText()));
    writeEvent(SyncEvent::hello());
    QString failure;
    try {
        SyncJob job = readSyncJob(stdin);
        registerJobSecrets(job);
        ZelvLog::i(kSyncTag, u"worker job op=" + toName(job.op) + u" source=" + job.source.id() +
                                 u" reason=" + toName(job.reason));
        // Built inside the try block, so a failure in the engine's constructor is also reported to
        // the client as an error event.
        SyncEngine engine(std::move(options));
        co_await engine.run(std::move(job), writeEvent);
        ZelvLog::i(kSyncTag, QStringLiteral("worker done"));
    } catch (const std::exception& e) {
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("sync worker failed");
    }
    if (!failure.isNull()) {
        ZelvLog::e(kSyncTag, u"worker failed: " + failure);
        writeEvent(SyncEvent::errorEvent(failure));
        std::fflush(stderr);
        co_return 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    co_return 0;
}

// The three pointers refer to locals of runSyncWorkerMain, which stay valid because that function
// waits in its loop until quit is called. The code is stored before the flag is set and the loop
// is told to stop.
QCoro::Task<> drive(QStringList args, SyncEngineOptions options, int* code, QEventLoop* loop, bool* done) {
    *code = co_await workerMain(std::move(args), std::move(options));
    *done = true;
    loop->quit();
}

} // namespace

bool isZelvSyncWorkerArgs(const QStringList& args) {
    for (const QString& a : args)
        if (a == kSyncWorkerArg || a.startsWith(kSyncWorkerArg + u'=')) return true;
    return false;
}

SyncJob readSyncJob(std::FILE* input) {
    // getline allocates this buffer and may move it as lines grow, so it is freed once, after the
    // loop. An exception from a line is held in failure until then, as throwing straight out of
    // the loop would leak the buffer.
    char* buffer = nullptr;
    size_t capacity = 0;
    std::exception_ptr failure;
    std::optional<SyncJob> job;
    ssize_t got = 0;
    while (!job && (got = ::getline(&buffer, &capacity, input)) >= 0) {
        try {
            // Carriage returns end lines too.
            for (const QByteArray& raw : QByteArray(buffer, qsizetype(got)).split('\r')) {
                // A line "A\rB\n" is tried as "A" and then as "B\n"; the first piece that holds a
                // job ends the search, and later input stays unused.
                job = jobOfLine(raw);
                if (job) break;
            }
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }
    std::free(buffer);
    if (failure) std::rethrow_exception(failure);
    if (!job) throw ZelvError(QStringLiteral("sync worker: no job on stdin"));
    return std::move(*job);
}

int runSyncWorkerMain(QStringList args, SyncEngineOptions options) {
    registerPortablePathProviderIfNeeded();
    // Standard output carries protocol lines only from here on.
    ZelvLog::echoToStderr = true;
    QEventLoop loop;
    // Starts as failure, so the process reports success only after workerMain has returned 0.
    int code = 1;
    bool done = false;
    drive(std::move(args), std::move(options), &code, &loop, &done);
    // A QCoro task starts running at the call, so drive may finish before the loop does. Its quit
    // would then have no effect on a loop started later, and exec would wait forever; the flag
    // prevents that.
    if (!done) loop.exec();
    return code;
}

} // namespace zelv

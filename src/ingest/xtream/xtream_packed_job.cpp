/*
 * Downloads an Xtream list and turns it into packed rows on a worker thread, while the caller's
 * coroutines decide how far the work goes. Byte chunks and go replies travel to the worker through
 * an inbox; fingerprints, counts and row chunks come back on a channel. After a message that needs
 * a decision the worker blocks until a go arrives, so the two sides must agree on exactly one go
 * per such message. An ordinary job goes through start, advanceToIdsMeta and drain; a streaming
 * job goes through start, advanceToParsed and streamInto, and its rows go straight to a writer.
 * Cancelling, finishing or destroying the job releases the inbox and the worker.
 */
#include "ingest/xtream/xtream_packed_job.h"

#include "base/huge_pages.h"
#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/async/slice_watch.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "foundation/async/worker_mailbox.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "storage/live/live_channel_db_plan.h"
#include "storage/stores/sha1.h"
#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_sql_writer.h"

#include <QCryptographicHash>

#include <algorithm>
#include <variant>

namespace zelv {

namespace {

constexpr auto kTag = u"xtream";
constexpr qsizetype kChunkRows = 400;
// The SQL writer commits each batch it takes: larger batches mean fewer commits, and fewer
// index pages written to the log again and again.
constexpr qsizetype kSinkRows = 4000;

struct EndOfBytes {};
// The caller's answer to a message the worker stops after. A false go ends the job; the sink is
// set on the go that starts the streaming of rows and is null otherwise.
struct GoReply {
    bool go = false;
    std::shared_ptr<VodSqlWriterPort> sink{};
};
using JobInput = std::variant<QByteArray, EndOfBytes, GoReply>;

// One struct serves every message, and the tag tells which fields count: the metas fill the
// fingerprints and counts, while Sql, Lst and Lvar each carry one slice in the list that fits
// them. In Parsed, n is the walk's size hint instead of a count of decoded rows.
struct JobMessage {
    enum class Tag { BodyMeta, Parsed, IdsMeta, Index, Sql, Lst, Lvar };
    Tag tag = Tag::Sql;
    QString fp{};
    QString bodyFp{};
    int64_t n = -1;     // the decoded rows, those the mappings drop included
    int64_t packed = 0; // the rows that will be written
    int64_t skipped = 0;
    QList<LiveChannelRow> live{};
    QList<VodCatalogRow> vod{};
    QList<LiveListingRow> listings{};
    QList<LiveVariantRow> variants{};
};

// Unwinds the worker when its output channel no longer takes messages. The lambda in start catches
// it, so a stop does not count as a failure of the job.
class JobStopped : public std::exception {};

QString sha1Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// The worker's side of one job; runs on its own thread.
class JobWorker {
public:
    JobWorker(XtreamJobSpec spec, Mailbox<JobInput>& inbox, Channel<JobMessage>& out, std::stop_token stop)
        : m_spec(std::move(spec)), m_inbox(inbox), m_out(out), m_stop(std::move(stop)) {}

    // The order of messages is the contract with XtreamPackedJob. Ordinary job: BodyMeta, go,
    // IdsMeta, go, then the slices with a go after each; with a live plan, Index and its own go
    // come before the slices. Streaming job: BodyMeta and Parsed without a go between them, then a
    // go that brings the sink, then the rows, then IdsMeta. Adding or removing a waitGo here needs
    // the same change on the side that sends the goes.
    void run() {
        // OpenSSL's SHA-1 keeps up with a local download where Qt's would fall behind it.
        Sha1 hash;
        QByteArray body;
        // Collects the body until EndOfBytes. A go that arrives during the download matches
        // neither branch and is dropped, so goes count from BodyMeta on.
        for (;;) {
            std::optional<JobInput> in = m_inbox.receive(m_stop);
            if (!in) return;
            if (auto* bytes = std::get_if<QByteArray>(&*in)) {
                hash.addData(*bytes);
                body.append(*bytes);
            } else if (std::holds_alternative<EndOfBytes>(*in)) {
                break;
            }
        }
        // The prefixes "body:" and "ids:" keep the two kinds of fingerprint apart, since both end
        // up in the same field of the job.
        const QString bodyFp = QStringLiteral("body:") + hash.hex();
        put({.tag = JobMessage::Tag::BodyMeta, .fp = bodyFp, .bodyFp = bodyFp});
        // A streaming job parses at once: nothing is asked of it before its rows are written.
        if (!m_spec.streamToSink && !waitGo()) return;

        Counts counts;
        QList<LiveChannelRow> live;
        QList<VodCatalogRow> vod;
        std::vector<QList<VodCatalogRow>> streamed;
        {
            const JsonDocument doc = JsonDocument::parse(body);
            body = QByteArray(); // the document holds its own copy
            JsonValue element;
            auto walk = doc.root().walkArray();
            if (m_spec.streamToSink) {
                // The size hint is sent before any row is mapped, so it can differ from the count
                // of decoded rows that IdsMeta brings later.
                put({.tag = JobMessage::Tag::Parsed, .n = walk.sizeHint()});
                if (!waitGo() || !streamRows(walk, streamed, counts)) return;
            } else {
                // The rows are large, fresh and written in order: in 2 MiB pages they fault in
                // far fewer times.
                if (m_spec.kind == IptvCategoryKind::live) {
                    live.reserve(walk.sizeHint());
                    // The capacity is used because the list is still empty here: the advice has to
                    // cover the reserved memory before the first row touches it.
                    adviseHugePages(live.constData(), size_t(live.capacity()) * sizeof(LiveChannelRow));
                } else {
                    vod.reserve(walk.sizeHint());
                    adviseHugePages(vod.constData(), size_t(vod.capacity()) * sizeof(VodCatalogRow));
                }
                while (walk.next(element)) {
                    if (!packCounted(element, live, vod, counts)) return;
                }
            }
        }
        noteSkipped(counts);
        if (m_spec.streamToSink) {
            // Taken once every row is out, over all of them.
            int64_t packed = 0;
            // The chunks were kept after they went to the sink because the fingerprint is taken in
            // id order over the whole list, not chunk by chunk.
            for (const QList<VodCatalogRow>& chunk : streamed)
                packed += chunk.size();
            const QString content =
                packed == 0 ? sha1Hex({}) : VodCatalogDb::vodChunksFingerprintInIdOrder(streamed);
            put({.tag = JobMessage::Tag::IdsMeta,
                 .fp = QStringLiteral("ids:") + content,
                 .bodyFp = bodyFp,
                 .n = counts.decoded,
                 .packed = packed,
                 .skipped = counts.skipped});
            return;
        }

        // This has to come before buildLiveIngestPlan, which takes the live rows by move. The
        // fingerprint uses the scoped names, while the plan is built from the full set in the
        // spec.
        const LiveEpgDisplayNames scoped = scopedEpgDisplayNamesForPacked(live, m_spec.epgDisplayNames);
        // In id order: servers list the same rows in whatever order they like.
        QString content;
        if (m_spec.kind == IptvCategoryKind::live)
            content = live.isEmpty() ? sha1Hex({})
                                     : liveContentFingerprintInIdOrder(
                                           live, scoped, m_spec.preferredLiveQualities, m_spec.source.id());
        else
            content = vod.isEmpty() ? sha1Hex({}) : VodCatalogDb::vodContentFingerprintInIdOrder(vod);
        // By now the rows are packed but none has been sent. The caller can compare the
        // fingerprint and cancel here, which spares the plan and the slicing.
        put({.tag = JobMessage::Tag::IdsMeta,
             .fp = QStringLiteral("ids:") + content,
             .bodyFp = bodyFp,
             .n = counts.decoded,
             .packed = m_spec.kind == IptvCategoryKind::live ? live.size() : vod.size(),
             .skipped = counts.skipped});
        if (!waitGo()) return;

        if (m_spec.kind == IptvCategoryKind::live) {
            if (m_spec.livePlan) {
                LiveIngestPlan plan = buildLiveIngestPlan(std::move(live), m_spec.epgDisplayNames,
                                                          m_spec.preferredLiveQualities, m_spec.source.id());
                put({.tag = JobMessage::Tag::Index, .fp = plan.indexFingerprint});
                if (!waitGo()) return;
                // Channels, listings and variants go out one after the other, and a refused go in
                // one of them leaves out the rest.
                if (!sendSliced(JobMessage::Tag::Sql, plan.channels, &JobMessage::live)) return;
                if (!sendSliced(JobMessage::Tag::Lst, plan.listings, &JobMessage::listings)) return;
                sendSliced(JobMessage::Tag::Lvar, plan.variants, &JobMessage::variants);
            } else {
                sendSliced(JobMessage::Tag::Sql, live, &JobMessage::live);
            }
            return;
        }
        sendSliced(JobMessage::Tag::Sql, vod, &JobMessage::vod);
    }

private:
    // Rows that a mapping drops without an error are in decoded but not in skipped. With 1000
    // objects, of which 3 throw and 17 map to nothing, decoded is 1000, skipped 3 and the packed
    // rows 980.
    struct Counts {
        int64_t decoded = 0; // the objects of the list
        int64_t skipped = 0; // of those, the rows a mapping failed on
    };

    // False once the job is stopped.
    bool packCounted(const JsonValue& element, QList<LiveChannelRow>& live, QList<VodCatalogRow>& vod,
                     Counts& counts) {
        // An element that is not an object counts neither as decoded nor as skipped.
        if (!element.isObject()) return true;
        ++counts.decoded;
        // The mask looks at the stop token at every 1024th object (1024, 2048 and so on), so a
        // long list can be abandoned without a check for each row.
        if ((counts.decoded & 1023) == 0 && m_stop.stop_requested()) return false;
        try {
            // Only a ZelvError is taken as a bad row. Any other exception leaves the loop and ends
            // the job.
            packRow(element, live, vod);
        } catch (const ZelvError& e) {
            // One bad row costs only itself.
            ++counts.skipped;
            if (counts.skipped <= 5)
                ZelvLog::w(kTag,
                           QStringLiteral("skipped a %1 row (%2)").arg(toName(m_spec.kind), e.message()));
        }
        return true;
    }

    // The first five failures are logged one by one, and the total is added only beyond that: 7
    // bad rows give five lines and then "skipped 7".
    void noteSkipped(const Counts& counts) const {
        if (counts.skipped > 5)
            ZelvLog::w(
                kTag,
                QStringLiteral("skipped %1 %2 rows in all").arg(counts.skipped).arg(toName(m_spec.kind)));
    }

    static QList<VodCatalogRow> freshChunk() {
        QList<VodCatalogRow> chunk;
        chunk.reserve(kSinkRows);
        adviseHugePages(chunk.constData(), size_t(chunk.capacity()) * sizeof(VodCatalogRow));
        return chunk;
    }

    // Each full chunk goes to the sink while the next is packed; the sink and this job share
    // its rows, which neither changes, so nothing is copied. False once the job is stopped.
    bool streamRows(JsonValue::ArrayWalk& walk, std::vector<QList<VodCatalogRow>>& chunks, Counts& counts) {
        if (!m_sink) throw ZelvError(QStringLiteral("xtream job: no writer to stream the rows to"));
        QList<VodCatalogRow> chunk = freshChunk();
        // Stays empty: packCounted needs a live list, but start refuses live jobs that stream.
        QList<LiveChannelRow> none;
        // The message takes a shared copy of the list, and the job's own handle then moves into
        // chunks. Appending to a chunk after the send would detach it and copy all its rows. A
        // writer that has ended throws from here, outside the try in packCounted, so it ends the
        // job and is not counted as a skipped row.
        auto handOn = [&] {
            if (!m_sink->send({.t = QStringLiteral("sql"), .v = chunk}))
                throw ZelvError(QStringLiteral("vod sql writer ended before the rows were written"));
            chunks.push_back(std::move(chunk));
        };
        JsonValue element;
        while (walk.next(element)) {
            if (!packCounted(element, none, chunk, counts)) return false;
            if (chunk.size() == kSinkRows) {
                handOn();
                // The old chunk was moved away by handOn, so a new one with its own reserve must
                // be in place before the next row is appended.
                chunk = freshChunk();
            }
        }
        if (!chunk.isEmpty()) handOn();
        return true;
    }

    // Appends at most one row, to the list that fits the kind. An empty result from a mapping
    // drops the row without an error.
    void packRow(const JsonValue& element, QList<LiveChannelRow>& live, QList<VodCatalogRow>& vod) {
        if (!element.isObject()) return;
        const JsonObject row = element.toObject();
        const IptvSource& source = m_spec.source;
        switch (m_spec.kind) {
        case IptvCategoryKind::live:
            if (auto packed = XtreamClient::packLiveSqlRow(source, row, m_spec.names, m_spec.adultIds))
                live.append(std::move(*packed));
            break;
        case IptvCategoryKind::vod:
            if (auto item = XtreamClient::mapVod(source, row, m_spec.names, m_spec.adultIds))
                vod.append(VodCatalogDb::packItem(*item, source.id()));
            break;
        case IptvCategoryKind::series:
            if (auto item = XtreamClient::mapSeries(source, row, m_spec.names, m_spec.adultIds))
                vod.append(VodCatalogDb::packItem(*item, source.id()));
            break;
        }
    }

    // Sends the rows in slices of 400 and waits for a go after each, the last one included: 900
    // rows make slices of 400, 400 and 100 and use up three goes. An empty list sends nothing and
    // waits for nothing. The field pointer picks the list of the message that the slice goes into.
    template <typename Row>
    bool sendSliced(JobMessage::Tag tag, const QList<Row>& rows, QList<Row> JobMessage::*field) {
        for (qsizetype i = 0; i < rows.size(); i += kChunkRows) {
            JobMessage m;
            m.tag = tag;
            m.*field = rows.mid(i, kChunkRows);
            put(std::move(m));
            if (!waitGo()) return false;
        }
        return true;
    }

    void put(JobMessage m) {
        if (!m_out.send(std::move(m), m_stop)) throw JobStopped();
    }

    // False means either that the inbox gave nothing more or that the caller said no; both end the
    // job in the same way. A go without a sink leaves an earlier sink in place.
    bool waitGo() {
        for (;;) {
            std::optional<JobInput> in = m_inbox.receive(m_stop);
            if (!in) return false;
            if (auto* go = std::get_if<GoReply>(&*in)) {
                if (go->sink) m_sink = go->sink;
                return go->go;
            }
        }
    }

    XtreamJobSpec m_spec;
    // The inbox and the channel are borrowed and must outlive run(). The lambda in start holds a
    // shared pointer to the inbox for that reason.
    Mailbox<JobInput>& m_inbox;
    Channel<JobMessage>& m_out;
    std::stop_token m_stop;
    std::shared_ptr<VodSqlWriterPort> m_sink;
};

} // namespace

// The caller's side of the job. The inbox is shared with the worker's lambda, so it stays valid
// when this state is destroyed while the thread is still winding down.
struct XtreamPackedJob::State {
    std::shared_ptr<Mailbox<JobInput>> inbox = std::make_shared<Mailbox<JobInput>>();
    std::unique_ptr<Worker<JobMessage>> worker;
    IptvCategoryKind kind = IptvCategoryKind::vod;
    QString sourceId;

    // An empty result means the worker has ended. An error already recorded on the channel is
    // rethrown first, so that a failure is not taken for a normal end.
    QCoro::Task<std::optional<JobMessage>> next() {
        if (std::exception_ptr error = worker->channel().error()) std::rethrow_exception(error);
        std::optional<JobMessage> m = co_await worker->next();
        co_return m;
    }
    // Does not wait for the thread. The worker can still be null when a job is dropped before
    // start has created it.
    void release() {
        inbox->close();
        inbox->abandon();
        if (worker) worker->cancelWithoutWaiting();
    }
};

namespace {

// The next message, which must be the meta of `tag`; the job is cancelled when it is not.
QCoro::Task<JobMessage> expectMeta(XtreamPackedJob* job, XtreamPackedJob::State* state, JobMessage::Tag tag,
                                   QString what) {
    std::optional<JobMessage> meta;
    try {
        meta = co_await state->next();
    } catch (...) {
        job->cancel();
        throw;
    }
    if (!meta || meta->tag != tag) {
        job->cancel();
        throw ZelvError(meta ? QStringLiteral("xtream job: the %1 meta is missing").arg(what)
                             : QStringLiteral("xtream job: the worker exited before the %1").arg(what));
    }
    JobMessage out = std::move(*meta);
    co_return out;
}

} // namespace

XtreamPackedJob::XtreamPackedJob() : m_state(std::make_unique<State>()) {}

XtreamPackedJob::~XtreamPackedJob() {
    cancel();
}

// Each true go releases the worker for one step. One too many would be taken as the answer to a
// later message and would let the worker run ahead of the caller.
void XtreamPackedJob::sendGo(bool go, std::shared_ptr<VodSqlWriterPort> sink) {
    m_state->inbox->send(JobInput(std::in_place_type<GoReply>, GoReply{go, std::move(sink)}));
}

// Sets what the caller reads after IdsMeta. An empty fingerprint becomes "0" and a negative count
// becomes 0, while an empty body fingerprint leaves the one from start untouched. From then on
// m_fingerprint holds the ids form in place of the body form.
void XtreamPackedJob::noteIds(const QString& fp, const QString& bodyFp, int64_t decoded, int64_t packed,
                              int64_t skipped) {
    m_fingerprint = fp.isEmpty() ? QStringLiteral("0") : fp;
    m_rowCount = decoded < 0 ? 0 : decoded;
    m_packedRowCount = packed;
    m_skippedRows = skipped;
    if (!bodyFp.isEmpty()) m_bodyFingerprint = bodyFp;
    m_idsKnown = true;
}

// Can be called again, also from the destructor, because m_closed is set first. The refusing go
// must be sent before release closes the inbox.
void XtreamPackedJob::cancel() {
    if (m_closed) return;
    m_closed = true;
    sendGo(false);
    m_state->release();
}

// Returns once the whole body has arrived and been hashed. An ordinary job is then waiting for its
// first go, while a streaming job is already parsing.
QCoro::Task<std::shared_ptr<XtreamPackedJob>> XtreamPackedJob::start(HttpClientPtr http, int64_t listBodyCap,
                                                                     XtreamJobSpec spec) {
    const IptvSource source = spec.source;
    if (!source.serverUrl() || !source.username() || !source.password())
        throw ZelvError(QStringLiteral("Xtream source needs a server URL, a user name and a password"));
    // Registered before the URL is built from them, so the redactor knows both values by the time
    // a request carries them.
    LogRedactor::instance().registerSecret(source.username());
    LogRedactor::instance().registerSecret(source.password());
    const QString action = XtreamClient::streamsAction(spec.kind);
    const QUrl url =
        XtreamClient::playerApi(XtreamClient::normalizeBase(*source.serverUrl()), *source.username(),
                                *source.password(), {{QStringLiteral("action"), action}});

    // Streaming hands over VodCatalogRow chunks only; live rows would pile up in a list that is
    // never sent.
    if (spec.streamToSink && spec.kind == IptvCategoryKind::live)
        throw ZelvError(QStringLiteral("xtream job: only on-demand lists stream to a writer"));
    std::shared_ptr<XtreamPackedJob> job(new XtreamPackedJob());
    job->m_streaming = spec.streamToSink;
    State& state = *job->m_state;
    state.kind = spec.kind;
    state.sourceId = source.id();
    auto inbox = state.inbox;
    // The spec moves into the lambda, so the kind and the source id are copied into the state
    // beforehand.
    state.worker = Worker<JobMessage>::start(
        [inbox, spec = std::move(spec)](std::stop_token stop, Channel<JobMessage>& out) mutable {
            try {
                JobWorker(std::move(spec), *inbox, out, stop).run();
            } catch (const JobStopped&) {
            }
        },
        2);

    // The wait for the body meta covers the download: the list reaches the worker through it.
    const SliceWatch waited;
    HttpRequest request = HttpRequest::get(url);
    request.context = request.context.withLabel(QStringLiteral("xtream-") + action);
    // If the request itself throws, the local job pointer is the last owner, and the destructor
    // cancels the worker.
    HttpResponse response = co_await http->send(request);
    if (response.statusCode > 399) {
        if (response.body) response.body->cancel();
        job->cancel();
        throw ZelvError(QStringLiteral("Xtream dump failed (%1)").arg(response.statusCode));
    }
    // The bytes go straight to the worker, which hashes and keeps them.
    int64_t total = 0;
    try {
        while (std::optional<QByteArray> chunk = co_await response.body->next()) {
            total += chunk->size();
            // The cap is checked before the chunk is handed on, and a body of exactly the cap
            // passes. With a cap of 100 bytes, chunks of 60 and 40 are accepted, while 60 and 50
            // fail at 110.
            if (total > listBodyCap) {
                response.body->cancel();
                throw ResponseTooLargeException(
                    QStringLiteral("Xtream %1 body larger than %2 bytes").arg(action).arg(listBodyCap));
            }
            // Ends the download early when the worker has already failed, instead of fetching the
            // rest for nobody.
            if (std::exception_ptr error = state.worker->channel().error()) std::rethrow_exception(error);
            state.inbox->send(JobInput(std::in_place_type<QByteArray>, std::move(*chunk)));
        }
    } catch (...) {
        job->cancel();
        throw;
    }
    // Without this marker the worker would go on waiting for bytes and never send the body meta.
    state.inbox->send(JobInput(std::in_place_type<EndOfBytes>));

    std::optional<JobMessage> meta;
    try {
        meta = co_await state.next();
    } catch (...) {
        job->cancel();
        throw;
    }
    if (!meta || meta->tag != JobMessage::Tag::BodyMeta) {
        job->cancel();
        throw ZelvError(meta ? QStringLiteral("xtream job: the body fingerprint meta is missing")
                             : QStringLiteral("xtream job: the worker exited before the body fingerprint"));
    }
    job->m_bodyFingerprint = meta->bodyFp.isEmpty() ? QStringLiteral("0") : meta->bodyFp;
    // The body fingerprint stands in until noteIds replaces it with the one taken from the rows.
    job->m_fingerprint = job->m_bodyFingerprint;
    if (auto trace = HwndSyncTrace::of(job->m_state->sourceId))
        trace->mark(
            QStringLiteral("job-body-meta"),
            QStringLiteral("kind=%1 waited=%2ms").arg(toName(job->m_state->kind)).arg(waited.elapsedMs()));
    co_return job;
}

// Lets an ordinary job parse and pack, and stops it before any row is sent. A repeated call
// returns at once through m_idsKnown; a second go here would be taken as leave to send the rows.
QCoro::Task<> XtreamPackedJob::advanceToIdsMeta() {
    if (m_closed || m_idsKnown) co_return;
    if (m_streaming) {
        cancel();
        throw ZelvError(QStringLiteral("xtream job: a streaming job has no ids fingerprint before its rows"));
    }
    const SliceWatch waited;
    sendGo(true);
    const JobMessage meta =
        co_await expectMeta(this, m_state.get(), JobMessage::Tag::IdsMeta, QStringLiteral("ids fingerprint"));
    noteIds(meta.fp, meta.bodyFp, meta.n, meta.packed, meta.skipped);
    if (auto trace = HwndSyncTrace::of(m_state->sourceId))
        trace->mark(QStringLiteral("job-meta"),
                    QStringLiteral("n=%1 waited=%2ms").arg(m_rowCount).arg(waited.elapsedMs()));
}

// Sends no go, because a streaming worker parses right after the body meta and reports by itself.
// It then waits for the go that streamInto sends with the writer.
QCoro::Task<> XtreamPackedJob::advanceToParsed() {
    if (m_closed || m_parsed) co_return;
    if (!m_streaming) {
        cancel();
        throw ZelvError(QStringLiteral("xtream job: only a streaming job stops after the parse"));
    }
    const SliceWatch waited;
    const JobMessage meta =
        co_await expectMeta(this, m_state.get(), JobMessage::Tag::Parsed, QStringLiteral("parse"));
    m_elementCount = meta.n < 0 ? 0 : meta.n;
    m_parsed = true;
    if (auto trace = HwndSyncTrace::of(m_state->sourceId))
        trace->mark(QStringLiteral("job-parsed"),
                    QStringLiteral("elements=%1 waited=%2ms").arg(m_elementCount).arg(waited.elapsedMs()));
}

QCoro::Task<> XtreamPackedJob::streamInto(std::shared_ptr<VodSqlWriterPort> sink) {
    if (m_closed) co_return;
    co_await advanceToParsed();
    // The job can be cancelled while the call above is suspended, so the flag is looked at again
    // before a go is sent.
    if (m_closed) co_return;
    if (!sink) {
        cancel();
        throw ZelvError(QStringLiteral("xtream job: no writer to stream the rows to"));
    }
    const SliceWatch waited;
    sendGo(true, std::move(sink));
    // IdsMeta comes after the last chunk, so its arrival means the sink has accepted every row. It
    // does not say that the sink has finished writing them.
    const JobMessage meta =
        co_await expectMeta(this, m_state.get(), JobMessage::Tag::IdsMeta, QStringLiteral("ids fingerprint"));
    noteIds(meta.fp, meta.bodyFp, meta.n, meta.packed, meta.skipped);
    if (auto trace = HwndSyncTrace::of(m_state->sourceId))
        trace->mark(QStringLiteral("sql-sink-stream-done"),
                    QStringLiteral("n=%1 waited=%2ms").arg(m_rowCount).arg(waited.elapsedMs()));
    m_closed = true;
    m_state->release();
}

// Pulls the slices one at a time. Each callback is awaited before the next go, so a slow writer
// holds the worker back instead of letting chunks pile up. If a callback throws, the job stays
// open until it is cancelled or destroyed.
QCoro::Task<> XtreamPackedJob::drain(Drain callbacks) {
    if (m_closed) co_return;
    co_await advanceToIdsMeta();
    if (m_closed) co_return;
    std::shared_ptr<HwndSyncTrace> trace = HwndSyncTrace::of(m_state->sourceId);
    // From each go to the message it asks for: how long the worker took to cut the chunk.
    SliceWatch asked;
    // Answers the stop after IdsMeta; the goes at the end of the loop answer the messages that
    // follow.
    sendGo(true);
    SliceWatch watch;
    for (;;) {
        std::optional<JobMessage> m = co_await m_state->next();
        if (!m) break;
        const int64_t collectMs = asked.elapsedMs();
        std::optional<int64_t> chunkRows;
        int64_t writeMs = 0;
        switch (m->tag) {
        case JobMessage::Tag::Index:
            m_indexFingerprint = m->fp;
            break;
        case JobMessage::Tag::Sql: {
            const SliceWatch write;
            // A chunk without a callback is dropped, but the loop still sends its go, so the
            // worker moves on to the next one.
            if (!m->live.isEmpty() && callbacks.onLiveChunk) {
                chunkRows = m->live.size();
                co_await callbacks.onLiveChunk(std::move(m->live));
            }
            if (!m->vod.isEmpty() && callbacks.onVodChunk) {
                chunkRows = m->vod.size();
                // The total of packed rows goes along with each chunk, so the callback can tell
                // how far it has come.
                co_await callbacks.onVodChunk(std::move(m->vod), m_packedRowCount);
            }
            writeMs = write.elapsedMs();
            break;
        }
        case JobMessage::Tag::Lst:
            if (!m->listings.isEmpty() && callbacks.onListingChunk)
                co_await callbacks.onListingChunk(std::move(m->listings));
            break;
        case JobMessage::Tag::Lvar:
            if (!m->variants.isEmpty() && callbacks.onVariantChunk)
                co_await callbacks.onVariantChunk(std::move(m->variants));
            break;
        // These metas were consumed before the loop; they are listed so that the switch covers
        // each tag.
        case JobMessage::Tag::BodyMeta:
        case JobMessage::Tag::Parsed:
        case JobMessage::Tag::IdsMeta:
            break;
        }
        // As many chunks as fit in one slice, then the loop gets its turn.
        int64_t pumpMs = 0;
        if (watch.elapsedMs() >= kSliceBudgetMs) {
            const SliceWatch pump;
            co_await pumpUi(QStringLiteral("xtream-sql-chunk"));
            pumpMs = pump.elapsedMs();
            // Reset after the pump, so the time given to the UI does not count against the next
            // slice.
            watch.reset();
        }
        // chunkRows is set only when a live or on-demand chunk reached its callback, so listings,
        // variants and the index are not traced as chunks.
        if (trace && chunkRows) trace->noteSqlChunk(collectMs, pumpMs, *chunkRows, writeMs);
        asked.reset();
        // Sent after the last slice too: the worker is still in waitGo there, and this go lets it
        // return, after which next() comes back empty and the loop ends.
        sendGo(true);
    }
    m_closed = true;
    m_state->release();
}

} // namespace zelv

// The whole-catalogue streams of XtreamClient, run by the sync worker into the streaming live
// merge and the streaming on-demand replacement. Unchanged raw bodies stop after two
// downloads; unchanged rows stop before anything is written.

#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "ingest/xtream/xtream_client.h"
#include "ingest/xtream/xtream_packed_job.h"

namespace zelv {

namespace {

// A null trace is accepted, so the steps below can mark phases whether or not a trace is open for
// the source.
void mark(const std::shared_ptr<HwndSyncTrace>& trace, const QString& phase, const QString& detail = {}) {
    if (trace) trace->mark(phase, detail);
}

// A task that ends at once. The row callback of drainOnDemandJob has to hand back a task even when
// its caller gave none to run.
QCoro::Task<> nothingToDo() {
    co_return;
}

} // namespace

// Reads the live list in two steps: advanceToIdsMeta makes its fingerprint and row counts known,
// and only then does the caller's skip decide whether drain hands out the rows. Every return
// before the drain cancels the job first.
QCoro::Task<XtreamPackedIngest> XtreamClient::streamLiveCatalog(IptvSource source,
                                                                LiveStreamOptions options) {
    // A trace already open for this source is continued. One is begun only when there is none,
    // whereas the on-demand path merely looks one up.
    std::shared_ptr<HwndSyncTrace> trace = HwndSyncTrace::of(source.id());
    if (!trace) trace = HwndSyncTrace::begin(QStringLiteral("live-stream"), source.id());
    mark(trace, QStringLiteral("live-cats-start"));
    QList<IptvCategory> categories;
    // Categories passed in save a request. Without them a failed category request ends the stream
    // before any job is started.
    if (options.categories)
        categories = *options.categories;
    else
        categories = co_await getCategories(source, IptvCategoryKind::live);
    XtreamJobSpec spec(source);
    spec.kind = IptvCategoryKind::live;
    // The names are keyed by category id because a row carries its category as an id. Adult ids
    // are gathered apart, so a row can be marked by its category even when it has no flag of its
    // own.
    for (const IptvCategory& c : categories) {
        spec.names.insert(c.id(), c.name());
        if (c.isAdult()) spec.adultIds.insert(c.id());
    }
    spec.livePlan = true;
    spec.epgDisplayNames = options.epgDisplayNames;
    spec.preferredLiveQualities = options.preferredLiveQualities;
    mark(trace, QStringLiteral("live-job-spawn"), QStringLiteral("cats=%1").arg(categories.size()));

    std::shared_ptr<XtreamPackedJob> job = co_await XtreamPackedJob::start(*this, std::move(spec));
    // The fingerprint and both counts are read only after this step, and the skip decision rests
    // on them.
    co_await job->advanceToIdsMeta();
    XtreamPackedIngest result;
    result.fingerprint = job->fingerprint();
    result.rowCount = job->packedRowCount();
    // Two counts are in play: the trace shows the rows decoded, the result carries the rows kept.
    // With 1000 rows decoded and 10 dropped by the mapping, the trace says n=1000 while rowCount
    // is 990.
    const QString decoded = QStringLiteral("n=%1").arg(job->rowCount());
    mark(trace, QStringLiteral("live-job-meta"), decoded);
    // Rows that no mapping kept are no channels: nothing to write.
    if (result.rowCount == 0) {
        job->cancel();
        co_return result;
    }
    bool unchanged = false;
    // Without a skip callback nothing is compared, and a list that kept at least one row is
    // drained in full.
    if (options.skip) unchanged = co_await options.skip(result.fingerprint, result.rowCount);
    if (unchanged) {
        job->cancel();
        mark(trace, QStringLiteral("live-skip-fingerprint"), decoded);
        result.skipped = true;
        co_return result;
    }
    mark(trace, QStringLiteral("live-drain-start"), decoded);
    XtreamPackedJob::Drain drain;
    // The three callbacks are copied from the options as they are, and an unset one is passed on
    // unset.
    drain.onLiveChunk = options.onChannelChunk;
    drain.onListingChunk = options.onListingChunk;
    drain.onVariantChunk = options.onVariantChunk;
    // A failure in the drain, or in a callback it awaits, must still stop the job before it
    // reaches the caller. The handler makes only a plain call, since co_await is not allowed
    // inside one.
    try {
        co_await job->drain(std::move(drain));
    } catch (...) {
        job->cancel();
        throw;
    }
    mark(trace, QStringLiteral("live-drain-done"), decoded);
    // Read after the drain, so a skipped or empty result leaves indexFingerprint at its default.
    result.indexFingerprint = job->indexFingerprint();
    co_return result;
}

QCoro::Task<QString> XtreamClient::streamDumpBodyFingerprint(IptvSource source, IptvCategoryKind kind) {
    // A job stopped after its body meta: the list is hashed on the worker, never decoded.
    XtreamJobSpec spec(std::move(source));
    spec.kind = kind;
    std::shared_ptr<XtreamPackedJob> job = co_await XtreamPackedJob::start(*this, std::move(spec));
    // The body fingerprint can be read as soon as start has returned. No advance step comes first,
    // which is what keeps the list undecoded.
    const QString fingerprint = job->bodyFingerprint();
    job->cancel();
    co_return fingerprint;
}

// Logs in first, then fetches both category lists, then hands over to ingestOnDemandCatalog. A
// failure in any of these steps ends the run before a film or series list is asked for.
QCoro::Task<XtreamPackedIngest> XtreamClient::streamOnDemandCatalog(IptvSource source,
                                                                    OnDemandCallbacks callbacks) {
    std::shared_ptr<HwndSyncTrace> trace = HwndSyncTrace::of(source.id());
    mark(trace, QStringLiteral("vod-auth-start"));
    const XtreamAuthResult auth = co_await authenticate(source);
    mark(trace, QStringLiteral("vod-auth-done"));
    IptvSource::Changes changes;
    // The address that accepted the login may be the alternate one. Everything after this uses the
    // copy that carries it, because list requests go to serverUrl alone and try no second address.
    changes.serverUrl = auth.resolvedServerUrl.trimmed();
    const IptvSource resolved = source.copyWith(changes);
    mark(trace, QStringLiteral("vod-cats-start"));
    const QList<IptvCategory> vodCats = co_await getCategories(resolved, IptvCategoryKind::vod);
    const QList<IptvCategory> seriesCats = co_await getCategories(resolved, IptvCategoryKind::series);
    mark(trace, QStringLiteral("vod-cats-done"),
         QStringLiteral("vodCats=%1 seriesCats=%2").arg(vodCats.size()).arg(seriesCats.size()));
    // Films and series keep separate maps, since the two lists may use the same id. If category 5
    // were "Action" for films and "Drama" for series, one shared map would let the later name
    // replace the earlier.
    XtreamCategoryNames vodNames, seriesNames;
    QSet<QString> vodAdult, seriesAdult;
    for (const IptvCategory& c : vodCats) {
        vodNames.insert(c.id(), c.name());
        if (c.isAdult()) vodAdult.insert(c.id());
    }
    for (const IptvCategory& c : seriesCats) {
        seriesNames.insert(c.id(), c.name());
        if (c.isAdult()) seriesAdult.insert(c.id());
    }
    co_return co_await ingestOnDemandCatalog(resolved, std::move(callbacks), std::move(vodNames),
                                             std::move(vodAdult), std::move(seriesNames),
                                             std::move(seriesAdult));
}

namespace {

// Decodes the job's list (when not yet) and hands its rows to onRowChunk on the loop.
QCoro::Task<> drainOnDemandJob(std::shared_ptr<XtreamPackedJob> job, IptvCategoryKind kind,
                               XtreamClient::VodChunk onRowChunk, int64_t total,
                               std::shared_ptr<HwndSyncTrace> trace) {
    // Covers the decoding as well as the row callback, so callers need not cancel this job
    // themselves when the drain fails.
    try {
        co_await job->advanceToIdsMeta();
        mark(trace,
             kind == IptvCategoryKind::vod ? QStringLiteral("vod-drain-movies-start")
                                           : QStringLiteral("vod-drain-series-start"),
             QStringLiteral("n=%1").arg(job->rowCount()));
        XtreamPackedJob::Drain drain;
        // The count that the drain passes along is ignored and the caller's total is sent instead.
        // With 300 films and 200 series, chunks of both lists report against 500, so progress does
        // not start over at the second list.
        drain.onVodChunk = [onRowChunk = std::move(onRowChunk), total](QList<VodCatalogRow> rows,
                                                                       int64_t) -> QCoro::Task<> {
            return onRowChunk ? onRowChunk(std::move(rows), total) : nothingToDo();
        };
        co_await job->drain(std::move(drain));
    } catch (...) {
        job->cancel();
        throw;
    }
}

// The lists of a source the catalogue holds no fingerprint of, each fetched and decoded once,
// without a writer: both stay decoded until written, since their fingerprints and the total
// come first.
QCoro::Task<XtreamPackedIngest> ingestOnDemandOnceInChunks(XtreamClient* client, XtreamJobSpec vodSpec,
                                                           XtreamJobSpec seriesSpec,
                                                           XtreamClient::OnDemandCallbacks callbacks) {
    // The source id has to be read here, because vodSpec is moved into the job two lines below.
    std::shared_ptr<HwndSyncTrace> trace = HwndSyncTrace::of(vodSpec.source.id());
    mark(trace, QStringLiteral("vod-jobs-spawn-once"));
    std::shared_ptr<XtreamPackedJob> vodJob = co_await XtreamPackedJob::start(*client, std::move(vodSpec));
    std::shared_ptr<XtreamPackedJob> seriesJob;
    // From here on two jobs may be open. If the series job fails to start, its pointer is still
    // null and only the film job is cancelled.
    try {
        co_await vodJob->advanceToIdsMeta();
        seriesJob = co_await XtreamPackedJob::start(*client, std::move(seriesSpec));
        co_await seriesJob->advanceToIdsMeta();
    } catch (...) {
        vodJob->cancel();
        if (seriesJob) seriesJob->cancel();
        throw;
    }
    // Films come first, then the bar, then series: "a1" and "b2" give "a1|b2".
    // ingestOnDemandCatalog builds its key in the same order, and a key stored here matches there
    // only while both keep that form.
    const QString bodyKey = vodJob->bodyFingerprint() + u'|' + seriesJob->bodyFingerprint();
    const QString idsKey = vodJob->fingerprint() + u'|' + seriesJob->fingerprint();
    // Counts the rows the mappings kept, not those decoded, because only kept rows reach the
    // writers.
    const int64_t total = vodJob->packedRowCount() + seriesJob->packedRowCount();
    mark(trace, QStringLiteral("vod-jobs-meta"),
         QStringLiteral("n=%1 vodN=%2 seriesN=%3")
             .arg(vodJob->rowCount() + seriesJob->rowCount())
             .arg(vodJob->rowCount())
             .arg(seriesJob->rowCount()));
    XtreamPackedIngest result;
    result.fingerprint = idsKey;
    result.rowCount = total;
    // It cannot hit, but it takes the total the writes are counted against.
    bool sameRows = false;
    // Both lists are still held at this point, so a failing callback has to release the two of
    // them.
    try {
        if (callbacks.skipIds) sameRows = co_await callbacks.skipIds(idsKey, total);
    } catch (...) {
        vodJob->cancel();
        seriesJob->cancel();
        throw;
    }
    if (sameRows) {
        vodJob->cancel();
        seriesJob->cancel();
        // The body key is stored on a row match too, so that a later run with the same bodies can
        // stop at the cheaper body comparison.
        if (callbacks.storeBodyFingerprint) co_await callbacks.storeBodyFingerprint(bodyKey);
        result.skipped = true;
        co_return result;
    }
    // drainOnDemandJob cancels the film job on its own. The series job, waiting for its turn, is
    // left for this handler to cancel.
    try {
        co_await drainOnDemandJob(vodJob, IptvCategoryKind::vod, callbacks.onRowChunk, total, trace);
    } catch (...) {
        seriesJob->cancel();
        throw;
    }
    // No handler is needed here: the films are done, and the drain cancels the series job if it
    // fails.
    co_await drainOnDemandJob(seriesJob, IptvCategoryKind::series, callbacks.onRowChunk, total, trace);
    mark(trace, QStringLiteral("vod-drain-done"), QStringLiteral("n=%1").arg(total));
    // Stored with the swap, after the rows it stands for are committed.
    if (callbacks.storeBodyFingerprint) co_await callbacks.storeBodyFingerprint(bodyKey);
    co_return result;
}

// Both lists written through the writer, films first, each parsed as soon as it is in and
// written while it is packed. Their fingerprints and counts come from the rows written.
struct StreamedLists {
    // Both keys are the film fingerprint, a bar and the series fingerprint, the same form the
    // comparing path uses.
    QString bodyKey;
    QString idsKey;
    // Rows read from both lists, used for the trace only. The packed count is what becomes the row
    // count of the result.
    int64_t decoded = 0;
    int64_t packed = 0;
};

// The writer is opened once the rows it is to count are known: it reports from its start.
QCoro::Task<StreamedLists> streamOnDemandLists(XtreamClient* client, XtreamJobSpec vodSpec,
                                               XtreamJobSpec seriesSpec, XtreamClient::SinkOpener openSink,
                                               XtreamClient::RowsExpected expectRows,
                                               std::shared_ptr<HwndSyncTrace> trace) {
    // Set here rather than by the callers, since this is the function that feeds the jobs to a
    // writer through streamInto instead of drain.
    vodSpec.streamToSink = true;
    seriesSpec.streamToSink = true;
    mark(trace, QStringLiteral("vod-jobs-spawn-streaming"));
    // The films parse on their worker while the series list comes in.
    std::shared_ptr<XtreamPackedJob> vodJob = co_await XtreamPackedJob::start(*client, std::move(vodSpec));
    // Declared outside the try so that the handler can see whether the series job was started.
    std::shared_ptr<XtreamPackedJob> seriesJob;
    std::shared_ptr<VodSqlWriterPort> sink;
    try {
        seriesJob = co_await XtreamPackedJob::start(*client, std::move(seriesSpec));
        co_await vodJob->advanceToParsed();
        co_await seriesJob->advanceToParsed();
        // Both lists must be parsed by now, as the number announced is the sum of their element
        // counts. It is taken before the rows are written, so it can differ from the packed count
        // returned at the end.
        if (expectRows) expectRows(vodJob->elementCount() + seriesJob->elementCount());
        // openSink is called without a check, so callers must take this route only when it is set.
        // A failure in the steps above leaves no writer opened.
        sink = co_await openSink();
        // Films go in before series, through the same writer. If this fails, the series job is
        // still waiting and is cancelled along with the film job.
        co_await vodJob->streamInto(sink);
    } catch (...) {
        vodJob->cancel();
        if (seriesJob) seriesJob->cancel();
        throw;
    }
    co_await seriesJob->streamInto(sink);
    StreamedLists out;
    out.bodyKey = vodJob->bodyFingerprint() + u'|' + seriesJob->bodyFingerprint();
    out.idsKey = vodJob->fingerprint() + u'|' + seriesJob->fingerprint();
    out.decoded = vodJob->rowCount() + seriesJob->rowCount();
    out.packed = vodJob->packedRowCount() + seriesJob->packedRowCount();
    mark(trace, QStringLiteral("vod-stream-done"),
         QStringLiteral("n=%1 vodN=%2 seriesN=%3")
             .arg(out.decoded)
             .arg(vodJob->rowCount())
             .arg(seriesJob->rowCount()));
    co_return out;
}

// The lists of a source the catalogue holds no fingerprint of, each fetched and decoded once.
QCoro::Task<XtreamPackedIngest> ingestOnDemandOnce(XtreamClient* client, XtreamJobSpec vodSpec,
                                                   XtreamJobSpec seriesSpec,
                                                   XtreamClient::OnDemandCallbacks callbacks) {
    std::shared_ptr<HwndSyncTrace> trace = HwndSyncTrace::of(vodSpec.source.id());
    // Without a writer to stream into, the rows go out through onRowChunk instead, and the whole
    // callback set moves with them.
    if (!callbacks.openSink)
        co_return co_await ingestOnDemandOnceInChunks(client, std::move(vodSpec), std::move(seriesSpec),
                                                      std::move(callbacks));
    // openSink and expectRows are passed as copies because callbacks is needed again below to
    // store the body key.
    const StreamedLists lists =
        co_await streamOnDemandLists(client, std::move(vodSpec), std::move(seriesSpec), callbacks.openSink,
                                     callbacks.expectRows, std::move(trace));
    XtreamPackedIngest result;
    result.fingerprint = lists.idsKey;
    result.rowCount = lists.packed;
    // Stored with the swap, after the rows it stands for are committed.
    if (callbacks.storeBodyFingerprint) co_await callbacks.storeBodyFingerprint(lists.bodyKey);
    co_return result;
}

} // namespace

// Compares in stages of rising cost: raw bodies, then row fingerprints, then a full write. Equal
// bodies end after two list downloads, equal rows after four, and a change takes six, since each
// stage starts its own jobs. A source with no stored fingerprints leaves early and fetches each
// list once.
QCoro::Task<XtreamPackedIngest>
XtreamClient::ingestOnDemandCatalog(IptvSource source, OnDemandCallbacks callbacks,
                                    XtreamCategoryNames vodNames, QSet<QString> vodAdult,
                                    XtreamCategoryNames seriesNames, QSet<QString> seriesAdult) {
    std::shared_ptr<HwndSyncTrace> trace = HwndSyncTrace::of(source.id());
    // Builds a fresh spec on each call by copying the names and adult ids. They must not be moved
    // out, because the same kind is asked for again when the rows are written.
    auto specOf = [&](IptvCategoryKind kind) {
        XtreamJobSpec spec(source);
        spec.kind = kind;
        spec.names = kind == IptvCategoryKind::vod ? vodNames : seriesNames;
        spec.adultIds = kind == IptvCategoryKind::vod ? vodAdult : seriesAdult;
        return spec;
    };

    // With no callback to ask, fingerprints are taken as stored and the comparing path is
    // followed.
    bool stored = true;
    if (callbacks.storedFingerprints) stored = co_await callbacks.storedFingerprints();
    if (!stored)
        co_return co_await ingestOnDemandOnce(this, specOf(IptvCategoryKind::vod),
                                              specOf(IptvCategoryKind::series), std::move(callbacks));

    mark(trace, QStringLiteral("vod-body-hash-start"));
    const QString vodBody = co_await streamDumpBodyFingerprint(source, IptvCategoryKind::vod);
    co_await pumpUi(QStringLiteral("vod-body-hash-vod"));
    const QString seriesBody = co_await streamDumpBodyFingerprint(source, IptvCategoryKind::series);
    co_await pumpUi(QStringLiteral("vod-body-hash-series"));
    const QString bodyKey = vodBody + u'|' + seriesBody;
    mark(trace, QStringLiteral("vod-body-meta"), QStringLiteral("fp=") + bodyKey);

    XtreamPackedIngest result;
    bool sameBodies = false;
    if (callbacks.skipBody) sameBodies = co_await callbacks.skipBody(bodyKey);
    if (sameBodies) {
        mark(trace, QStringLiteral("vod-skip-body"));
        // On this path the fingerprint is the body key and rowCount keeps its default, since
        // nothing was decoded. All other results carry the row fingerprints.
        result.fingerprint = bodyKey;
        result.skipped = true;
        co_return result;
    }

    mark(trace, QStringLiteral("vod-jobs-spawn"));
    std::shared_ptr<XtreamPackedJob> vodJob =
        co_await XtreamPackedJob::start(*this, specOf(IptvCategoryKind::vod));
    co_await vodJob->advanceToIdsMeta();
    // These three values must be copied out before the film job is cancelled. They are all that
    // remains of the film list when the series list is decoded.
    const QString vodIds = vodJob->fingerprint();
    const int64_t vodRows = vodJob->rowCount();
    const int64_t vodPacked = vodJob->packedRowCount();
    // One decoded list at a time.
    vodJob->cancel();
    co_await pumpUi(QStringLiteral("vod-ids-freed-vod"));
    std::shared_ptr<XtreamPackedJob> seriesJob =
        co_await XtreamPackedJob::start(*this, specOf(IptvCategoryKind::series));
    co_await seriesJob->advanceToIdsMeta();
    const QString idsKey = vodIds + u'|' + seriesJob->fingerprint();
    const int64_t decoded = vodRows + seriesJob->rowCount();
    // The writers count the rows the mappings kept: a swap needs every one of them.
    const int64_t total = vodPacked + seriesJob->packedRowCount();
    mark(trace, QStringLiteral("vod-jobs-meta"),
         QStringLiteral("n=%1 vodN=%2 seriesN=%3").arg(decoded).arg(vodRows).arg(seriesJob->rowCount()));
    result.fingerprint = idsKey;
    result.rowCount = total;

    bool sameRows = false;
    if (callbacks.skipIds) sameRows = co_await callbacks.skipIds(idsKey, total);
    if (sameRows) {
        seriesJob->cancel();
        // The bodies differed but the rows did not. Storing the new body key lets the next run
        // stop at the first comparison if the bodies stay as they are.
        if (callbacks.storeBodyFingerprint) co_await callbacks.storeBodyFingerprint(bodyKey);
        mark(trace, QStringLiteral("vod-skip-fingerprint"), QStringLiteral("n=%1").arg(decoded));
        result.skipped = true;
        co_return result;
    }
    // Writing begins again with the films, so the series list held for the comparison is released
    // and later fetched anew.
    seriesJob->cancel();
    co_await pumpUi(QStringLiteral("vod-ids-miss-restart"));
    // No expectRows is passed on this route: skipIds, when set, has already been given the total.
    if (callbacks.openSink) {
        // The fingerprints stored are those of the rows this pass writes: the lists may have
        // changed since they were compared.
        const StreamedLists lists =
            co_await streamOnDemandLists(this, specOf(IptvCategoryKind::vod),
                                         specOf(IptvCategoryKind::series), callbacks.openSink, {}, trace);
        // Replaces the fingerprint and count set before the comparison, so the result describes
        // the rows that were written.
        result.fingerprint = lists.idsKey;
        result.rowCount = lists.packed;
        if (callbacks.storeBodyFingerprint) co_await callbacks.storeBodyFingerprint(lists.bodyKey);
        co_return result;
    }

    // The series job is started only after the film job has been drained. Both report against the
    // total from the comparison above.
    for (IptvCategoryKind kind : {IptvCategoryKind::vod, IptvCategoryKind::series}) {
        std::shared_ptr<XtreamPackedJob> job = co_await XtreamPackedJob::start(*this, specOf(kind));
        co_await drainOnDemandJob(job, kind, callbacks.onRowChunk, total, trace);
    }
    mark(trace, QStringLiteral("vod-drain-done"), QStringLiteral("n=%1").arg(total));
    // Stored with the swap, after the rows it stands for are committed.
    if (callbacks.storeBodyFingerprint) co_await callbacks.storeBodyFingerprint(bodyKey);
    co_return result;
}

} // namespace zelv

#include "ingest/sync_worker/sync_engine.h"

#include "base/text.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/scope_http_client.h"
#include "ingest/sync_worker/xtream_catalog_source.h"
#include "ingest/xmltv/epg_feed_ingest.h"
#include "storage/epg/epg_program_db.h"
#include "storage/live/live_channel_db.h"
#include "storage/live/live_streaming_merge.h"
#include "storage/stores/app_documents.h"
#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_streaming_replace.h"

#include <QSet>

#include <exception>

namespace zelv {

namespace {

const QString kSyncTag = QStringLiteral("sync");
const QString kEpgTag = QStringLiteral("epg");

// "saving" reports from the database writers: the first, then at most one per 750 ms.
struct Reports {
    SyncEventSink sink;
    const Clock* clock = nullptr;
    std::optional<int64_t> lastSavingMs{};

    bool due(bool always = false) {
        const int64_t now = clock->monotonicMicros() / 1000;
        if (!always && lastSavingMs && now - *lastSavingMs < SyncEngine::kReportThrottleMs) return false;
        lastSavingMs = now;
        return true;
    }
};

// A "working" event every 20 seconds while the timer lives, so the client's silence check
// never kills a slow but healthy run.
class Heartbeat {
public:
    Heartbeat(TimerSource& timers, SyncEventSink sink, QString phase)
        : m_timer(timers.newTimer([sink = std::move(sink), phase = std::move(phase)] {
              sink(SyncEvent::progress(phase, QStringLiteral("working")));
          })) {
        m_timer->start(SyncEngine::kHeartbeat, true);
    }
    void stop() { m_timer->stop(); }

private:
    std::unique_ptr<LoopTimer> m_timer;
};

template <typename Db> void closeDb(Db& db, const QString& what) {
    try {
        db.close();
    } catch (const std::exception& e) {
        ZelvLog::w(kSyncTag, what + u" db close: " + errorText(e));
    }
}

QString flag(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// ---- live ----

struct LiveRun {
    std::shared_ptr<Reports> reports;
    std::shared_ptr<LiveStreamingMerge> merge;
    int64_t n = 0;
};

QCoro::Task<bool> liveFingerprintTest(std::shared_ptr<LiveRun> run, QString fingerprint, int64_t rowCount) {
    run->n = rowCount;
    const bool skip = co_await run->merge->skipIfFingerprint(fingerprint);
    if (!skip)
        run->reports->sink(SyncEvent::progress(QStringLiteral("live"), QStringLiteral("saving"), 0, run->n));
    co_return skip;
}

// ---- on demand ----

struct VodRun {
    std::shared_ptr<Reports> reports;
    std::shared_ptr<VodStreamingReplace> replace;
    std::shared_ptr<HwndSyncTrace> trace;
    int64_t expectedTotal = 0;
};

void vodExpectRows(const std::shared_ptr<VodRun>& run, int64_t total) {
    run->expectedTotal = total;
    run->replace->noteExpectedTotal(total);
}

void vodSavingStarts(const std::shared_ptr<VodRun>& run) {
    run->reports->sink(
        SyncEvent::progress(QStringLiteral("vod"), QStringLiteral("saving"), 0, run->expectedTotal));
}

QCoro::Task<bool> vodIdsFingerprintTest(std::shared_ptr<VodRun> run, QString fingerprint, int64_t total) {
    vodExpectRows(run, total);
    const bool skip = co_await run->replace->skipIfFingerprint(fingerprint);
    if (!skip) vodSavingStarts(run);
    co_return skip;
}

QCoro::Task<bool> vodBodyFingerprintTest(std::shared_ptr<VodRun> run, QString fingerprint) {
    const bool skip = co_await run->replace->skipIfBodyFingerprint(fingerprint);
    if (skip) run->trace->mark(QStringLiteral("engine-vod-skip-body"));
    co_return skip;
}

QCoro::Task<std::shared_ptr<VodSqlWriterPort>> vodSqlWriter(std::shared_ptr<VodRun> run) {
    std::shared_ptr<VodSqlWriterPort> port = co_await run->replace->ensureSqlWriterSink();
    if (port) run->trace->mark(QStringLiteral("engine-vod-sql-writer-ready"));
    co_return port;
}

QCoro::Task<> vodRowChunk(std::shared_ptr<VodRun> run, QList<VodCatalogRow> rows) {
    co_await run->replace->addChunk(std::move(rows), run->expectedTotal);
}

} // namespace

SyncCatalogSourceFactory SyncEngine::defaultCatalogSource = createXtreamCatalogSource;

SyncEngine::SyncEngine(SyncEngineOptions options)
    : m_options(std::move(options)), m_timers(m_options.timers ? m_options.timers : &TimerSource::system()) {}

QCoro::Task<SyncJobResult> SyncEngine::run(SyncJob job, SyncEventSink onEvent) {
    switch (job.op) {
    case SyncOp::xtreamLive:
        co_return co_await runXtreamLive(std::move(job), std::move(onEvent));
    case SyncOp::xtreamVod:
        co_return co_await runXtreamVod(std::move(job), std::move(onEvent));
    case SyncOp::xmltvEpg:
        break;
    }
    co_return co_await runXmltvEpg(std::move(job), std::move(onEvent));
}

QCoro::Task<HttpClientPtr> SyncEngine::iptvClient(const SyncJob& job) {
    const ProxySettings proxy = job.proxy.value_or(ProxySettings());
    if (m_options.createHttpClient) return m_options.createHttpClient(proxy, ProxyTrafficScope::iptv);
    return createScopeHttpClient(proxy, ProxyTrafficScope::iptv);
}

QCoro::Task<QString> SyncEngine::folderOf(QString profileId) {
    if (profileId.isEmpty()) profileId = AppDocuments::kDefaultProfileId;
    if (m_options.profileFolder) return m_options.profileFolder(profileId);
    return AppDocuments::profileDirectory(profileId);
}

std::unique_ptr<SyncCatalogSource> SyncEngine::catalogSource(HttpClientPtr http) {
    const SyncCatalogSourceFactory& factory =
        m_options.createCatalogSource ? m_options.createCatalogSource : defaultCatalogSource;
    if (!factory) return createXtreamCatalogSource(std::move(http));
    return factory(std::move(http));
}

QCoro::Task<SyncJobResult> SyncEngine::runXtreamLive(SyncJob job, SyncEventSink onEvent) {
    if (job.source.type() != IptvSourceType::xtream)
        throw ZelvError(QStringLiteral("xtreamLive requires an xtream source"));
    onEvent(SyncEvent::progress(QStringLiteral("live"), QStringLiteral("fetching")));

    const QString profileId = job.profileId.isEmpty() ? AppDocuments::kDefaultProfileId : job.profileId;
    const QString folder = co_await folderOf(profileId);
    LiveChannelDb db(profileId, folder);
    std::unique_ptr<SyncCatalogSource> source = catalogSource(co_await iptvClient(job));
    std::shared_ptr<HwndSyncTrace> trace =
        HwndSyncTrace::begin(QStringLiteral("sync-engine-live"), job.source.id());

    auto run = std::make_shared<LiveRun>();
    run->reports = std::make_shared<Reports>(Reports{onEvent, &m_timers->clock()});
    std::shared_ptr<Reports> reports = run->reports;
    run->merge = db.beginStreamingMerge(
        [reports](int64_t committed, int64_t total) {
            if (reports->due())
                reports->sink(
                    SyncEvent::progress(QStringLiteral("live"), QStringLiteral("saving"), committed, total));
        },
        job.source.id());

    std::exception_ptr failure;
    SyncJobResult result;
    std::optional<Heartbeat> heartbeat;
    heartbeat.emplace(*m_timers, onEvent, QStringLiteral("live"));
    trace->mark(QStringLiteral("engine-live-stream-start"));
    onEvent(SyncEvent::progress(QStringLiteral("live"), job.liveCategories.isEmpty()
                                                            ? QStringLiteral("categories")
                                                            : QStringLiteral("dump")));

    SyncLiveCatalogRequest request;
    request.source = job.source;
    request.epgDisplayNames = job.epgDisplayNames;
    if (!job.liveCategories.isEmpty()) request.liveCategories = job.liveCategories;
    request.preferredLiveQualities = job.preferredLiveQualities;
    std::shared_ptr<LiveStreamingMerge> merge = run->merge;
    request.onListingChunk = [merge](QList<LiveListingRow> rows) {
        return merge->addListingChunk(std::move(rows));
    };
    request.onChannelChunk = [run](QList<LiveChannelRow> rows) {
        return run->merge->addChannelChunk(std::move(rows), run->n);
    };
    request.onVariantChunk = [merge](QList<LiveVariantRow> rows) {
        return merge->addVariantChunk(std::move(rows));
    };
    request.fingerprintTest = [run](QString fingerprint, int64_t rowCount) {
        return liveFingerprintTest(run, std::move(fingerprint), rowCount);
    };

    SyncPackedIngest ingest;
    bool streamed = false;
    try {
        ingest = co_await source->streamLiveCatalog(std::move(request));
        streamed = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!streamed) {
        try {
            co_await merge->abort();
        } catch (const std::exception& e) {
            ZelvLog::w(kSyncTag, u"live merge abort: " + errorText(e));
        }
        trace->mark(QStringLiteral("engine-live-stream-fail"), u"err=" + errorText(failure));
    } else {
        trace->mark(QStringLiteral("engine-live-stream-done"),
                    u"skipped=" + flag(ingest.skipped) + u" n=" + QString::number(run->n));
    }
    heartbeat->stop();

    if (!failure) {
        try {
            const int64_t n = run->n;
            if (n == 0) {
                trace->end(QStringLiteral("engine-live-empty"));
                onEvent(SyncEvent::done(false, 0));
                result = {false, 0, false};
            } else if (ingest.skipped) {
                co_await db.touchSourceLiveDumpAt(job.source.id());
                trace->end(QStringLiteral("engine-live-skipped"));
                onEvent(SyncEvent::done(true, n, ingest.contentFingerprint, ingest.indexFingerprint, false));
                result = {true, n, false};
            } else {
                merge->setIndexFingerprint(ingest.indexFingerprint);
                const bool committed = co_await merge->finish(ingest.contentFingerprint);
                trace->end(QStringLiteral("engine-live-complete"));
                onEvent(
                    SyncEvent::done(false, n, ingest.contentFingerprint, ingest.indexFingerprint, committed));
                result = {false, n, committed};
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            try {
                co_await merge->abort();
            } catch (...) {
            }
        }
    }
    source->close();
    closeDb(db, QStringLiteral("live"));
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<SyncJobResult> SyncEngine::runXtreamVod(SyncJob job, SyncEventSink onEvent) {
    if (job.source.type() != IptvSourceType::xtream)
        throw ZelvError(QStringLiteral("xtreamVod requires an xtream source"));
    onEvent(SyncEvent::progress(QStringLiteral("vod"), QStringLiteral("fetching")));

    const QString profileId = job.profileId.isEmpty() ? AppDocuments::kDefaultProfileId : job.profileId;
    const QString folder = co_await folderOf(profileId);
    VodCatalogDb db(profileId, folder);
    std::unique_ptr<SyncCatalogSource> source = catalogSource(co_await iptvClient(job));
    std::shared_ptr<HwndSyncTrace> trace =
        HwndSyncTrace::begin(QStringLiteral("sync-engine-vod"), job.source.id());

    auto run = std::make_shared<VodRun>();
    run->reports = std::make_shared<Reports>(Reports{onEvent, &m_timers->clock()});
    run->trace = trace;
    std::shared_ptr<Reports> reports = run->reports;

    std::exception_ptr failure;
    SyncJobResult result;
    // The on-demand run beats too: its decoding can be silent for minutes on a large server.
    std::optional<Heartbeat> heartbeat;
    try {
        co_await db.ensureOpen();
        run->replace = co_await db.beginStreamingReplace(
            [reports](const VodReplaceProgress& p) {
                if (p.done && p.written == 0 && p.total == 0) return;
                if (!reports->due(p.done)) return;
                reports->sink(SyncEvent::progress(QStringLiteral("vod"),
                                                  p.done ? QStringLiteral("saved") : QStringLiteral("saving"),
                                                  p.written, p.total, p.done));
            },
            job.source.id());
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        std::shared_ptr<VodStreamingReplace> replace = run->replace;
        heartbeat.emplace(*m_timers, onEvent, QStringLiteral("vod"));
        trace->mark(QStringLiteral("engine-vod-stream-start"));
        SyncVodCatalogRequest request;
        request.source = job.source;
        request.trace = trace;
        request.sqlWriter = [run] { return vodSqlWriter(run); };
        request.onRowChunk = [run](QList<VodCatalogRow> rows) { return vodRowChunk(run, std::move(rows)); };
        request.storeBodyFingerprint = [replace](QString fp) {
            return replace->storeBodyFingerprint(std::move(fp));
        };
        request.idsFingerprintTest = [run](QString fp, int64_t total) {
            return vodIdsFingerprintTest(run, std::move(fp), total);
        };
        request.bodyFingerprintTest = [run](QString fp) {
            return vodBodyFingerprintTest(run, std::move(fp));
        };
        request.storedFingerprintTest = [replace] { return replace->hasStoredFingerprints(); };
        request.expectedRows = [run](int64_t total) {
            vodExpectRows(run, total);
            vodSavingStarts(run);
        };

        SyncPackedIngest ingest;
        bool streamed = false;
        try {
            ingest = co_await source->streamOnDemandCatalog(std::move(request));
            streamed = true;
        } catch (...) {
            failure = std::current_exception();
        }
        heartbeat->stop();
        if (streamed) {
            trace->mark(QStringLiteral("engine-vod-stream-done"),
                        u"skipped=" + flag(ingest.skipped) + u" n=" + QString::number(ingest.rowCount));
        } else {
            trace->mark(QStringLiteral("engine-vod-stream-fail"), u"err=" + errorText(failure));
        }
        if (!failure) {
            try {
                if (ingest.skipped) {
                    trace->end(QStringLiteral("engine-vod-skipped"));
                    onEvent(SyncEvent::done(true, 0, ingest.contentFingerprint));
                    result = {true, 0, false};
                } else if (ingest.rowCount > 0) {
                    co_await replace->finish(ingest.contentFingerprint, ingest.rowCount);
                    trace->end(QStringLiteral("engine-vod-complete"));
                    onEvent(SyncEvent::done(false, ingest.rowCount, ingest.contentFingerprint));
                    result = {false, ingest.rowCount, false};
                } else {
                    co_await replace->abort();
                    trace->end(QStringLiteral("engine-vod-empty"));
                    onEvent(SyncEvent::done(false, 0));
                    result = {false, 0, false};
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // A failed replace drops its staged rows; the committed ones stay.
        if (failure && !replace->isFinished()) {
            try {
                co_await replace->abort();
            } catch (const std::exception& e) {
                ZelvLog::w(kSyncTag, u"vod replace abort: " + errorText(e));
            }
        }
    }
    source->close();
    closeDb(db, QStringLiteral("vod"));
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<SyncJobResult> SyncEngine::runXmltvEpg(SyncJob job, SyncEventSink onEvent) {
    QStringList urls;
    for (const QString& url : std::as_const(job.epgUrls)) {
        const QString trimmed = text::trim(url);
        if (!trimmed.isEmpty()) urls.append(trimmed);
    }
    if (urls.isEmpty()) {
        onEvent(SyncEvent::done(true, 0));
        co_return SyncJobResult{true, 0, false};
    }
    const QSet<QString> warm(job.warmEpgUrls.begin(), job.warmEpgUrls.end());
    const QString trigger = job.trigger.isEmpty() ? toName(job.reason) : job.trigger;
    const int64_t n = urls.size();
    onEvent(SyncEvent::progress(QStringLiteral("epg"), QStringLiteral("fetching")));

    const QString profileId = job.profileId.isEmpty() ? AppDocuments::kDefaultProfileId : job.profileId;
    const QString folder = co_await folderOf(profileId);
    EpgProgramDb db(profileId, folder);
    HttpClientPtr http = co_await iptvClient(job);
    EpgFeedIngest::Options feedOptions;
    if (job.epgDeadlines) {
        // Only ever shortened.
        if (const auto ms = job.epgDeadlines->feedMs; ms && *ms > 0)
            feedOptions.feedDeadline = std::min(feedOptions.feedDeadline, std::chrono::milliseconds(*ms));
        if (const auto s = job.epgDeadlines->lowSpeedSeconds; s && *s > 0)
            feedOptions.floorWindow = std::min(feedOptions.floorWindow, std::chrono::seconds(*s));
    }
    EpgFeedIngest feeds(http, feedOptions);
    std::shared_ptr<HwndSyncTrace> trace =
        HwndSyncTrace::begin(QStringLiteral("sync-engine-epg"), job.source.id());

    std::exception_ptr failure;
    SyncJobResult result;
    std::optional<Heartbeat> heartbeat;
    try {
        co_await db.ensureOpen();
        // A damaged guide database was kept aside and replaced: the done event names the copies.
        const QStringList damaged = db.keptAside();
        heartbeat.emplace(*m_timers, onEvent, QStringLiteral("epg"));
        trace->mark(QStringLiteral("engine-epg-start"),
                    u"feeds=" + QString::number(n) + u" trigger=" + trigger);
        int64_t reused = 0, parsed = 0, ingested = 0;
        bool hasData = false;
        QStringList failedFeeds;
        // A feed that fails keeps its old programmes and the others go on; the done event
        // lists it (without credentials).
        auto noteFailed = [&failedFeeds](const QString& url, const QString& reason) {
            const QString shown = LogRedactor::instance().scrub(url);
            ZelvLog::w(kEpgTag, u"feed kept its old programmes url=" + shown + u" (" + reason + u")");
            failedFeeds.append(shown);
        };
        // Warm feeds first; then each cold one is loaded and parsed while the one before it is
        // written.
        QList<int64_t> cold;
        for (int64_t j = 1; j <= n; ++j) {
            const QString& url = urls.at(qsizetype(j - 1));
            bool reuse = false;
            if (warm.contains(url)) reuse = co_await db.hasFeed(url);
            if (!reuse) {
                cold.append(j);
                continue;
            }
            onEvent(SyncEvent::progress(QStringLiteral("epg"), QStringLiteral("warm"), j, n));
            ++reused;
            hasData = true;
        }
        auto prepare = [&](qsizetype k) { return feeds.prepare(urls.at(qsizetype(cold.at(k) - 1))); };
        std::optional<QCoro::Task<EpgFeedIngest::Prepared>> next;
        if (!cold.isEmpty()) next.emplace(prepare(0));
        std::exception_ptr stopped;
        for (qsizetype k = 0; k < cold.size(); ++k) {
            const int64_t j = cold.at(k);
            const QString& url = urls.at(qsizetype(j - 1));
            // Told in the feeds' order, though the next one's load began while this one was written.
            onEvent(SyncEvent::progress(QStringLiteral("epg"), QStringLiteral("fetching"), j, n));
            EpgFeedIngest::Prepared prepared = co_await std::move(*next);
            next.reset();
            if (k + 1 < cold.size()) next.emplace(prepare(k + 1));
            QString reason;
            if (prepared.loaded)
                onEvent(SyncEvent::progress(QStringLiteral("epg"), QStringLiteral("parsing"), j, n));
            try {
                if (prepared.error) std::rethrow_exception(prepared.error);
                if (!prepared.parse) {
                    reason = prepared.reason.isEmpty() ? QStringLiteral("no data") : prepared.reason;
                } else {
                    // Stored under the feed's key (no credentials); fetched and parsed with its URL.
                    const int64_t stored =
                        co_await EpgFeedIngest::storeParsed(std::move(*prepared.parse), &db, url);
                    if (stored > 0) {
                        ++parsed;
                        ingested += stored;
                        hasData = true;
                    }
                }
            } catch (const std::exception& e) {
                reason = errorText(e);
            } catch (...) {
                stopped = std::current_exception();
                break;
            }
            if (!reason.isEmpty()) noteFailed(url, reason);
        }
        // The feed loading ahead uses this frame's loader: it ends before the frame does.
        if (next) co_await std::move(*next);
        if (stopped) std::rethrow_exception(stopped);
        heartbeat->stop();

        if (!hasData) {
            trace->end(QStringLiteral("engine-epg-empty"));
            ZelvLog::w(kEpgTag, u"engine empty feeds=" + QString::number(n) + u" trigger=" + trigger);
            onEvent(SyncEvent::done(false, 0, {}, {}, false, failedFeeds, damaged));
            result = {false, 0, false, failedFeeds, damaged};
        } else {
            const int64_t pruned = co_await db.keepFeeds(QSet<QString>(urls.begin(), urls.end()));
            const int64_t programs = co_await db.countPrograms();
            const QString counts = u"programs=" + QString::number(programs) + u" ingested=" +
                                   QString::number(ingested) + u" reused=" + QString::number(reused) +
                                   u" parsed=" + QString::number(parsed);
            trace->end(u"engine-epg-complete " + counts);
            ZelvLog::i(kEpgTag, u"engine done " + counts + u" trigger=" + trigger);
            const bool skipped = parsed == 0 && reused == n;
            // Exactly when rows changed: a feed swapped in, or feeds outside the job removed.
            const bool written = parsed > 0 || pruned > 0;
            onEvent(SyncEvent::done(skipped, programs, {}, {}, written, failedFeeds, damaged));
            result = {skipped, programs, written, failedFeeds, damaged};
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The feeds' rows go from the log into the file before the worker ends (never fails).
    co_await db.checkpointed();
    heartbeat.reset();
    feeds.close();
    http->close();
    closeDb(db, QStringLiteral("epg"));
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

} // namespace zelv

// The guide feeds into the guide database: in this process when ZELV_SYNC_INPROCESS is exactly
// "1" (with the conditional download of epg_download.cpp), else through the sync worker. A feed
// is replaced whole; one that fails, or yields nothing to store, keeps its rows.

#include "base/log_hook.h"
#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/network/network_errors.h"
#include "ingest/sync_worker/sync_client.h"
#include "ingest/xmltv/epg_feed_ingest.h"
#include "l10n/app_localizations.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/sync/source_sync_handle.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/sync_reasons.h"
#include "storage/epg/epg_feed_key.h"
#include "storage/epg/epg_program_db.h"

#include <QElapsedTimer>

namespace zelv {

namespace {

// The library's hold on the guide's worker job: dispose cancels it.
class EpgSyncHandle final : public SourceSyncHandle {
public:
    explicit EpgSyncHandle(std::shared_ptr<SyncClient> client) : m_client(std::move(client)) {}
    void cancel() override { m_client->cancel(); }

private:
    std::shared_ptr<SyncClient> m_client;
};

QSet<QString> setOf(const QStringList& urls) {
    return QSet<QString>(urls.begin(), urls.end());
}

QSet<QString> keysOf(const QStringList& urls) {
    QSet<QString> out;
    for (const QString& url : urls)
        out.insert(epgFeedKey(url));
    return out;
}

void logPinnedPrefetchFailure(std::exception_ptr e) {
    logW(u"epg", u"pinned guide prefetch failed: " + errorText(e));
}

QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

struct LibraryEpg::LoadCounters {
    QElapsedTimer watch;
    int64_t fetchMs = 0;
    int64_t parseMs = 0;
    int64_t ingested = 0;
    int reused = 0;
    int parsed = 0;
    int successes = 0;
};

bool LibraryEpg::shouldLoadEpgViaSyncEngine() {
    return qEnvironmentVariable("ZELV_SYNC_INPROCESS") != u"1";
}

SyncReason LibraryEpg::syncReasonForEpgTrigger(const QString& trigger) {
    const QString t = trigger.toLower();
    if (t.contains(u"idle")) return SyncReason::idle;
    if (t.contains(u"soft")) return SyncReason::soft;
    if (t.contains(u"deep")) return SyncReason::deep;
    if (t.contains(u"rebuild")) return SyncReason::rebuild;
    return SyncReason::manual;
}

QCoro::Task<> LibraryEpg::loadEpgUrlsIntoDb(QStringList urls, QString reason) {
    LivenessToken alive = m_lib.livenessToken();
    co_await m_ctx.epgDb.ensureOpen();
    if (!alive) co_return;
    m_useEpgDb = true;
    // This process found the file damaged, kept it aside and started a new one.
    if (const QStringList aside = m_ctx.epgDb.keptAside(); !aside.isEmpty() && aside != m_damagedShown) {
        m_damagedShown = aside;
        showDamagedGuide(aside);
    }
    if (shouldLoadEpgViaSyncEngine())
        co_await loadEpgUrlsIntoDbViaSyncEngine(std::move(urls), std::move(reason));
    else
        co_await loadEpgUrlsIntoDbInProcess(std::move(urls), std::move(reason));
}

QCoro::Task<> LibraryEpg::loadEpgUrlsIntoDbInProcess(QStringList urls, QString reason) {
    LivenessToken alive = m_lib.livenessToken();
    const bool manual = reason.startsWith(kGuideTriggerManualSyncPrefix);
    const int n = int(urls.size());
    LoadCounters c;
    c.watch.start();
    QStringList failed;
    EpgFeedIngest ingest(m_lib.iptvHttp());
    // A feed's parse goes on (on its own thread) while the feed before it is written and the
    // next one downloads; the feeds are written in their order.
    struct Parsing {
        QString url;
        QCoro::Task<XmltvParse> parse;
    };
    std::optional<Parsing> parsing;
    auto feedFailed = [&failed](const QString& url, const std::exception& e) {
        failed.append(LogRedactor::instance().scrub(url));
        logW(u"epg", u"feed failed url=" + LogRedactor::instance().scrub(url) + u": " + errorText(e));
    };
    // Writes the feed whose parse is under way; false once the library is gone.
    auto storeParsing = [&]() -> QCoro::Task<bool> {
        Parsing feed = std::move(*parsing);
        parsing.reset();
        QElapsedTimer step;
        step.start();
        try {
            // Replaced whole: until the swap readers see the old programmes, and a feed that
            // fails or has none keeps them.
            XmltvParse parse = co_await std::move(feed.parse);
            if (!alive) co_return false;
            const int64_t stored =
                co_await EpgFeedIngest::storeParsed(std::move(parse), &m_ctx.epgDb, feed.url);
            if (!alive) co_return false;
            c.parseMs += step.elapsed();
            ++c.parsed;
            co_await pumpUi(QStringLiteral("epg-parse-done"));
            if (!alive) co_return false;
            c.ingested += stored;
            ++c.successes;
        } catch (const std::exception& e) {
            if (!alive) co_return false;
            feedFailed(feed.url, e);
        }
        co_return true;
    };
    for (int i = 0; i < n; ++i) {
        const QString url = urls.at(i);
        const QString index = QString::number(i + 1), count = QString::number(n);
        co_await m_lib.yieldToBrowse(QStringLiteral("epg"));
        if (!alive) co_return;
        if (warmForLoad(url, reason)) {
            ++c.reused;
            ++c.successes;
            continue;
        }
        setEpgReloadProgress(n == 1 ? m_lib.uiL10n().sourceSyncUpdatingGuide()
                                    : m_lib.uiL10n().sourceSyncUpdatingGuideProgress(index, count));
        try {
            QElapsedTimer step;
            step.start();
            std::optional<EpgBytes> loaded = co_await loadEpgBytes(url, manual);
            if (!alive) co_return;
            c.fetchMs += step.elapsed();
            co_await pumpUi(QStringLiteral("epg-fetched"));
            if (!alive) co_return;
            if (!loaded || loaded->bytes.isEmpty() || loaded->bytes.size() > kMaxFeedBytes) {
                failed.append(LogRedactor::instance().scrub(url));
                continue;
            }
            const QString key = epgFeedKey(url);
            if (loaded->notModified) {
                const bool stored = m_epgDbFeeds.contains(key) || co_await m_ctx.epgDb.hasFeed(url);
                if (!alive) co_return;
                if (stored) {
                    ++c.reused;
                    ++c.successes;
                    continue;
                }
            }
            const QString size = formatByteSize(loaded->bytes.size());
            setEpgReloadProgress(n == 1 ? m_lib.uiL10n().sourceSyncParsingGuide(size)
                                        : m_lib.uiL10n().sourceSyncParsingGuideProgress(index, count, size));
            co_await pumpUi(QStringLiteral("epg-parse-start"));
            if (!alive) co_return;
            QCoro::Task<XmltvParse> parse =
                ingest.parseForStore(std::move(loaded->bytes), std::move(loaded->contentEncoding), url);
            if (parsing && !co_await storeParsing()) co_return;
            parsing.emplace(Parsing{url, std::move(parse)});
        } catch (const std::exception& e) {
            if (!alive) co_return;
            feedFailed(url, e);
        }
    }
    if (parsing && !co_await storeParsing()) co_return;
    const QString tail = QStringLiteral(" feeds=%1 fetchMs=%2 parseMs=%3 reason=%4")
                             .arg(n)
                             .arg(c.fetchMs)
                             .arg(c.parseMs)
                             .arg(reason);
    if (!failed.isEmpty()) logW(u"epg", u"db load failedFeeds=" + failed.join(u','));
    if (c.successes == 0) {
        logW(u"epg", QStringLiteral("db load empty after %1ms").arg(c.watch.elapsed()) + tail);
        co_return;
    }
    const QSet<QString> set = setOf(urls);
    if (c.reused == n && c.parsed == 0 && m_epgDbProgramCount > 0 && m_epgLoadedFeedUrls == set) {
        logI(u"epg", QStringLiteral("db load skip unchanged in %1ms feeds=%2 reused=%3 fetchMs=%4 reason=%5")
                         .arg(c.watch.elapsed())
                         .arg(n)
                         .arg(c.reused)
                         .arg(c.fetchMs)
                         .arg(reason));
        co_return;
    }
    // Feeds no longer listed go; one that failed here keeps its rows.
    co_await m_ctx.epgDb.keepFeeds(keysOf(urls));
    if (!alive) co_return;
    co_await refreshEpgDbUiState(set);
    if (!alive) co_return;
    logI(u"epg", QStringLiteral("db load in %1ms feeds=%2 programs=%3 channels=%4 fetchMs=%5 parseMs=%6 "
                                "ingested=%7 reused=%8 parsed=%9 reason=%10")
                     .arg(c.watch.elapsed())
                     .arg(n)
                     .arg(m_epgDbProgramCount)
                     .arg(m_epgDisplayNames.size())
                     .arg(c.fetchMs)
                     .arg(c.parseMs)
                     .arg(c.ingested)
                     .arg(c.reused)
                     .arg(c.parsed)
                     .arg(reason));
    // The last feed's rows are read from the log meanwhile.
    co_await m_ctx.epgDb.checkpointed();
}

QCoro::Task<> LibraryEpg::loadEpgUrlsIntoDbViaSyncEngine(QStringList urls, QString reason) {
    LivenessToken alive = m_lib.livenessToken();
    QElapsedTimer watch;
    watch.start();
    const int n = int(urls.size());
    QStringList warm, cold;
    for (const QString& url : std::as_const(urls))
        (warmForLoad(url, reason) ? warm : cold).append(url);
    const QSet<QString> set = setOf(urls);

    if (cold.isEmpty()) {
        if (m_epgDbProgramCount > 0 && m_epgLoadedFeedUrls == set) {
            logI(u"epg",
                 QStringLiteral("db load skip unchanged (oop warm) in %1ms feeds=%2 reused=%3 reason=%4")
                     .arg(watch.elapsed())
                     .arg(n)
                     .arg(warm.size())
                     .arg(reason));
            co_return;
        }
        co_await m_ctx.epgDb.keepFeeds(keysOf(urls));
        if (!alive) co_return;
        co_await refreshEpgDbUiState(set);
        if (!alive) co_return;
        logI(u"epg", QStringLiteral("db load warm-only (ui keep) in %1ms feeds=%2 programs=%3 reason=%4")
                         .arg(watch.elapsed())
                         .arg(n)
                         .arg(m_epgDbProgramCount)
                         .arg(reason));
        co_return;
    }

    m_lib.vod().holdBackVodGroupIndex();
    setEpgReloadProgress(m_lib.uiL10n().sourceSyncUpdatingGuide());
    SyncClientOptions options = m_lib.options().syncClient;
    if (!options.timers) options.timers = &m_ctx.timers;
    if (!options.engine.timers) options.engine.timers = options.timers;
    if (!options.engine.profileFolder) {
        options.engine.profileFolder = [folder = m_lib.profileFolder()](QString) -> QCoro::Task<QString> {
            co_return folder;
        };
    }
    auto client = std::make_shared<SyncClient>(std::move(options));
    m_lib.attachSyncClient(kSyncClientKey, std::make_shared<EpgSyncHandle>(client));
    auto onEvent = [this, alive](const SyncEvent& e) {
        if (!alive || e.t != u"progress") return;
        if (e.committed && e.total && *e.total > 1)
            setEpgReloadProgress(m_lib.uiL10n().sourceSyncUpdatingGuideProgress(QString::number(*e.committed),
                                                                                QString::number(*e.total)));
        else if (e.status == u"parsing")
            setEpgReloadProgress(m_lib.uiL10n().sourceSyncUpdatingGuide());
    };
    const std::optional<ProxySettings> proxy =
        m_lib.proxySettings().enabled() ? std::optional<ProxySettings>(m_lib.proxySettings()) : std::nullopt;
    SyncJobResult result;
    std::exception_ptr failure;
    try {
        result = co_await client->runXmltvEpg(urls, warm, m_ctx.profileId, syncReasonForEpgTrigger(reason),
                                              reason, std::move(onEvent), proxy);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    m_lib.detachSyncClient(kSyncClientKey);
    if (failure) std::rethrow_exception(failure);

    if (!result.failedFeeds.isEmpty())
        logW(u"epg", u"db load (oop) failedFeeds=" + result.failedFeeds.join(u','));
    if (!result.damaged.isEmpty()) showDamagedGuide(result.damaged);
    if (result.sqlCount == 0) {
        logW(u"epg", QStringLiteral("db load empty (oop) after %1ms feeds=%2 cold=%3 reason=%4")
                         .arg(watch.elapsed())
                         .arg(n)
                         .arg(cold.size())
                         .arg(reason));
        co_return;
    }
    co_await refreshEpgDbUiState(set);
    if (!alive) co_return;
    logI(u"epg", QStringLiteral("db load (oop) in %1ms feeds=%2 programs=%3 channels=%4 cold=%5 warm=%6 "
                                "skipped=%7 written=%8 reason=%9")
                     .arg(watch.elapsed())
                     .arg(n)
                     .arg(m_epgDbProgramCount)
                     .arg(m_epgDisplayNames.size())
                     .arg(cold.size())
                     .arg(warm.size())
                     .arg(boolText(result.skipped), boolText(result.written), reason));
}

QCoro::Task<> LibraryEpg::refreshEpgDbUiState(QSet<QString> feedUrls) {
    LivenessToken alive = m_lib.livenessToken();
    QHash<QString, int64_t> feeds = co_await m_ctx.epgDb.feedAppliedAt();
    if (!alive) co_return;
    QHash<QString, QString> names = co_await m_ctx.epgDb.loadChannelNames();
    if (!alive) co_return;
    const int64_t count = co_await m_ctx.epgDb.countPrograms();
    if (!alive) co_return;
    m_epgDbFeeds = std::move(feeds);
    m_epgAliasIndex = EpgChannelAliasIndex::fromChannelNames(names);
    m_epgDisplayNames = std::move(names);
    m_epgDbProgramCount = count;
    m_epgLoadedFeedUrls = std::move(feedUrls);
    m_epgPrograms.clear();
    m_epgLookupIndex.reset();
    m_epgParsedFeeds.clear();
    m_guides->clearEpgByChannel();
    publishGuideNames();
    bumpEpgRevision();
    m_ctx.scope.start(m_guides->prefetchPinnedXmltvGuides(), logPinnedPrefetchFailure);
}

QCoro::Task<> LibraryEpg::enableEpgDb() {
    LivenessToken alive = m_lib.livenessToken();
    try {
        co_await m_ctx.epgDb.ensureOpen();
    } catch (const std::exception& e) {
        if (alive) logW(u"epg", u"db enable failed reason=existing-db: " + errorText(e));
        co_return;
    }
    if (!alive) co_return;
    const int64_t count = co_await m_ctx.epgDb.countPrograms();
    if (!alive) co_return;
    QHash<QString, QString> names = co_await m_ctx.epgDb.loadChannelNames();
    if (!alive) co_return;
    QHash<QString, int64_t> feeds = co_await m_ctx.epgDb.feedAppliedAt();
    if (!alive) co_return;
    m_useEpgDb = true;
    m_epgDbProgramCount = count;
    m_epgAliasIndex = EpgChannelAliasIndex::fromChannelNames(names);
    m_epgDisplayNames = std::move(names);
    m_epgDbFeeds = std::move(feeds);
    m_epgLoadedFeedUrls = epgDbFeedKeys();
    m_epgPrograms.clear();
    m_epgLookupIndex.reset();
    m_epgParsedFeeds.clear();
    publishGuideNames();
    bumpEpgRevision();
    logI(u"epg", QStringLiteral("db enabled reason=existing-db programs=%1 channels=%2 feeds=%3")
                     .arg(count)
                     .arg(m_epgDisplayNames.size())
                     .arg(m_epgDbFeeds.size()));
    m_ctx.scope.start(m_guides->prefetchPinnedXmltvGuides(), logPinnedPrefetchFailure);
}

// The worker kept damaged guide files aside and started new ones: the merged guide's status
// line says so until the next reload.
void LibraryEpg::showDamagedGuide(const QStringList& damaged) {
    logW(u"epg", u"damaged guide kept aside files=" + damaged.join(u','));
    m_lib.setSourceSyncStatus(kMergedSourceId, m_lib.uiL10n().sourceSyncGuideDamaged(damaged.join(u", ")));
}

} // namespace zelv

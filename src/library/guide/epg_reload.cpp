// The one merged guide reload: requests within 750 ms of each other form one burst served by one
// reload; a burst that fires while a reload runs waits for it and is skipped when that reload
// already loaded every wanted feed. A database load that fails leaves the guide in memory.

#include "base/log_hook.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"
#include "foundation/network/network_errors.h"
#include "ingest/rules/epg_channel_matcher.h"
#include "ingest/xmltv/epg_feed_ingest.h"
#include "l10n/app_localizations.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "models/iptv/epg_reload_policy.h"
#include "models/iptv/sync_reasons.h"
#include "storage/epg/epg_program_db.h"

#include <QElapsedTimer>

namespace zelv {

// The source is marked as loading before the coroutine starts, and reloadForSource takes the mark
// away when its burst ends.
void LibraryEpg::scheduleEpgReloadForSource(const QString& sourceId, const QString& reason) {
    if (m_lib.isDisposed()) return;
    m_lib.epgLoadingSourceIds().insert(sourceId);
    m_lib.setSourceSyncStatus(sourceId, m_lib.uiL10n().sourceSyncUpdatingGuide());
    m_ctx.scope.start(reloadForSource(sourceId, reason));
}

QCoro::Task<> LibraryEpg::reloadForSource(QString sourceId, QString reason) {
    LivenessToken alive = m_lib.livenessToken();
    try {
        co_await reloadMergedXmltvEpg(reason);
    } catch (const std::exception& e) {
        if (alive) logW(u"epg", u"reload failed source=" + sourceId + u": " + errorText(e));
    }
    // A std::exception was logged above and ends up here too, so the loading mark goes and the
    // status is restored after a failed reload as well.
    if (!alive) co_return;
    m_lib.epgLoadingSourceIds().remove(sourceId);
    m_lib.restoreSourceSyncStatusAfterEpg(sourceId);
    m_lib.resumePostHydrateIndexesIfNeeded();
}

// Joins the open burst or opens one, restarts the timer and waits for the shared promise. Requests
// at 0, 500 and 1000 ms thus share one reload, under the last reason given. If that reload fails,
// the error is thrown here.
QCoro::Task<> LibraryEpg::reloadMergedXmltvEpg(QString reason) {
    m_reloadReason = reason;
    if (!m_reloadPromise) m_reloadPromise.emplace();
    const Promise<> burst = *m_reloadPromise;
    if (!m_reloadTimer) m_reloadTimer = m_ctx.timers.newTimer([this] { onReloadTimer(); });
    m_reloadTimer->start(kReloadDebounce, false);
    co_await burst;
}

void LibraryEpg::requestMergedXmltvReload(const QString& reason) {
    if (m_lib.isDisposed()) return;
    m_ctx.scope.start(reloadMergedXmltvEpg(reason),
                      [](std::exception_ptr e) { logW(u"epg", u"reload failed: " + errorText(e)); });
}

// The promise is taken out first, so a request made while this burst waits or loads opens the next
// burst instead of joining a load that may have read the feed list already. After disposal the
// burst still completes, which lets its waiters resume and end.
void LibraryEpg::onReloadTimer() {
    if (!m_reloadPromise) return;
    Promise<> burst = *m_reloadPromise;
    m_reloadPromise.reset();
    const QString reason = m_reloadReason;
    if (m_lib.isDisposed()) {
        burst.complete();
        return;
    }
    m_ctx.scope.start(runBurst(burst, reason));
}

// Lets one reload run at a time. No co_await stands between leaving the loop and setting
// m_reloadInFlight, so two bursts cannot both find the slot free.
QCoro::Task<> LibraryEpg::runBurst(Promise<> burst, QString reason) {
    LivenessToken alive = m_lib.livenessToken();
    bool waited = false;
    // A loop and not a single check: of two bursts waiting for the same reload, the first to
    // resume may take the slot, and the second must then wait again.
    while (m_reloadInFlight) {
        const Promise<> running = *m_reloadInFlight;
        co_await running; // completes, never fails
        waited = true;
        if (!alive) {
            burst.complete();
            co_return;
        }
    }
    if (waited) {
        // Equal counts matter as well as the contains checks. With A, B and C loaded and only A
        // and B wanted, both are found, but 3 is not 2, so the reload runs. An empty list is not
        // skipped either, since the reload is what clears the guide.
        const QStringList urls = collectMergedEpgUrls();
        bool allLoaded =
            !urls.isEmpty() && epgHasAppliedPrograms() && m_epgLoadedFeedUrls.size() == urls.size();
        for (const QString& url : urls)
            allLoaded = allLoaded && m_epgLoadedFeedUrls.contains(url) && epgFeedIsWarm(url);
        if (allLoaded) {
            logI(u"epg", QStringLiteral("load skip coalesced unchanged feeds=%1 reason=%2")
                             .arg(urls.size())
                             .arg(reason));
            burst.complete();
            co_return;
        }
    }
    Promise<> mine;
    m_reloadInFlight = mine;
    const uint64_t seq = ++m_reloadSeq;
    std::exception_ptr failure;
    try {
        co_await reloadMergedXmltvEpgNow(reason);
    } catch (...) {
        failure = std::current_exception();
    }
    // The slot is emptied before mine completes, since a waiter that resumed and still saw it
    // filled would wait again on a finished reload. The sequence number keeps this run from
    // emptying a slot that a later run has taken.
    if (alive && m_reloadSeq == seq) m_reloadInFlight.reset();
    mine.complete();
    if (failure)
        burst.fail(failure);
    else
        burst.complete();
}

// Empties what is held in memory, m_epgDbFeeds and m_epgDbProgramCount included. The database
// itself and the byte cache are left alone, so a caller who wants them gone clears them too.
void LibraryEpg::clearGuide() {
    m_epgPrograms.clear();
    m_epgDisplayNames.clear();
    m_epgLoadedFeedUrls.clear();
    m_epgAliasIndex.reset();
    m_epgLookupIndex.reset();
    m_epgParsedFeeds.clear();
    m_guides->clearEpgByChannel();
    m_epgDbFeeds.clear();
    m_epgDbProgramCount = 0;
}

QCoro::Task<> LibraryEpg::reloadMergedXmltvEpgNow(QString reason) {
    LivenessToken alive = m_lib.livenessToken();
    QElapsedTimer watch;
    watch.start();
    // A damaged guide is told until the next reload.
    m_lib.setSourceSyncStatus(kMergedSourceId, std::nullopt);
    const QStringList urls = collectMergedEpgUrls();
    if (urls.isEmpty()) {
        // No feed is left only when the source list said so: an unread list is no list (F18).
        if (!m_lib.sources().sourceListLoaded()) {
            logI(u"epg", u"load skip empty (sources not read) reason=" + reason);
            co_return;
        }
        // Looks at both the memory and the database form of the guide, so a second reload without
        // feeds finds nothing, clears nothing and does not notify again.
        const bool present = !m_epgPrograms.isEmpty() || !m_epgDisplayNames.isEmpty() ||
                             m_epgDbProgramCount > 0 || !m_epgDbFeeds.isEmpty();
        if (present) {
            clearGuide();
            m_epgHttpCache.clear();
            if (m_useEpgDb) {
                try {
                    co_await m_ctx.epgDb.clear();
                } catch (const std::exception& e) {
                    if (alive) logW(u"epg", u"clear failed: " + errorText(e));
                }
                if (!alive) co_return;
            }
            publishGuideNames();
            bumpEpgRevision();
            m_lib.notifyListenersAfterIdle();
        }
        logI(u"epg", u"load skip empty reason=" + reason);
        co_return;
    }
    // A manual sync makes no feed warm (F51).
    const QSet<QString> warm =
        reason.startsWith(kGuideTriggerManualSyncPrefix) ? QSet<QString>() : epgWarmFeedUrls();
    if (shouldSkipWarmXmltvReloadAfterPlaylistSync(warm, epgHasAppliedPrograms(), reason, urls)) {
        logI(u"epg", QStringLiteral("load skip already-warm feeds=%1 programs=%2 reason=%3")
                         .arg(urls.size())
                         .arg(m_useEpgDb ? m_epgDbProgramCount : m_epgPrograms.size())
                         .arg(reason));
        co_return;
    }
    // The byte cache holds only the feeds of the merged guide.
    m_epgHttpCache.keepOnly(QSet<QString>(urls.begin(), urls.end()));
    // Kept until the end, so that listeners are told and the live index is ensured after a failed
    // load as well; the rethrow then carries it to runBurst and the waiters.
    std::exception_ptr failure;
    {
        LibraryCore::QuietScope quiet(m_lib);
        try {
            co_await loadEpgUrls(urls, reason);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!alive) co_return;
    // Sources marked by scheduleEpgReloadForSource are still in this set, as their coroutines
    // resume only after the burst settles; they restore their own status then.
    if (m_lib.epgLoadingSourceIds().isEmpty()) m_lib.settleEpgReloadProgress();
    m_lib.notifyListenersAfterIdle();
    // The in-memory live index depends on the guide names.
    if (!m_lib.live().hasLiveDb()) m_lib.live().ensureLiveIndex(std::chrono::milliseconds(2000));
    logI(u"sync", QStringLiteral("phase=epg reason=%1 totalMs=%2 feeds=%3")
                      .arg(reason)
                      .arg(watch.elapsed())
                      .arg(urls.size()));
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> LibraryEpg::loadEpgUrls(QStringList urls, QString reason) {
    LivenessToken alive = m_lib.livenessToken();
    // Trims and removes duplicates in first-seen order: " a ", "a" and "" give one feed, a.
    QStringList clean;
    for (const QString& url : std::as_const(urls)) {
        const QString t = url.trimmed();
        if (!t.isEmpty() && !clean.contains(t)) clean.append(t);
    }
    if (clean.isEmpty()) co_return;
    // co_await is not allowed in a catch handler, so the handler only keeps the text and the
    // in-memory load follows after it.
    QString dbFailure;
    try {
        co_await loadEpgUrlsIntoDb(clean, reason);
        co_return;
    } catch (const std::exception& e) {
        dbFailure = errorText(e);
    }
    if (!alive) co_return;
    logW(u"epg", u"db ingest failed; using memory: " + dbFailure);
    m_useEpgDb = false;
    co_await loadEpgUrlsInMemory(clean, reason);
}

// Collects one parse result per feed in m_epgParsedFeeds, then rebuilds the whole guide from those
// results. A feed that fails keeps its former result there, so that result still takes part in the
// merge.
QCoro::Task<> LibraryEpg::loadEpgUrlsInMemory(QStringList urls, QString reason) {
    LivenessToken alive = m_lib.livenessToken();
    QElapsedTimer watch;
    watch.start();
    const bool manual = reason.startsWith(kGuideTriggerManualSyncPrefix);
    const int n = int(urls.size());
    int64_t fetchMs = 0, parseMs = 0;
    int reused = 0, parsed = 0, successes = 0;
    for (int i = 0; i < n; ++i) {
        const QString url = urls.at(i);
        const QString index = QString::number(i + 1), count = QString::number(n);
        co_await m_lib.yieldToBrowse(QStringLiteral("epg"));
        if (!alive) co_return;
        // A reused feed also counts as a success; otherwise a run of warm feeds would end as an
        // empty load.
        if (warmForLoad(url, reason) && m_epgLoadedFeedUrls.contains(url)) {
            ++reused;
            ++successes;
            continue;
        }
        setEpgReloadProgress(n == 1 ? m_lib.uiL10n().sourceSyncUpdatingGuide()
                                    : m_lib.uiL10n().sourceSyncUpdatingGuideProgress(index, count));
        try {
            QElapsedTimer step;
            step.start();
            std::optional<EpgBytes> loaded = co_await loadEpgBytes(url, manual);
            if (!alive) co_return;
            fetchMs += step.elapsed();
            if (!loaded || loaded->bytes.isEmpty() || loaded->bytes.size() > kMaxFeedBytes) continue;
            // An unchanged feed is skipped only if its parsed form is still held; without it the
            // returned bytes are parsed again.
            if (loaded->notModified && m_epgParsedFeeds.contains(url)) {
                ++reused;
                ++successes;
                continue;
            }
            const QString size = formatByteSize(loaded->bytes.size());
            setEpgReloadProgress(n == 1 ? m_lib.uiL10n().sourceSyncParsingGuide(size)
                                        : m_lib.uiL10n().sourceSyncParsingGuideProgress(index, count, size));
            step.restart();
            EpgParseResult result = co_await parseEpgResponseInIsolate(
                std::move(loaded->bytes), std::move(loaded->contentEncoding), url);
            if (!alive) co_return;
            parseMs += step.elapsed();
            ++parsed;
            // An answer without programmes and names must not replace an earlier result.
            if (result.programs.isEmpty() && result.channelNames.isEmpty()) continue;
            m_epgParsedFeeds.insert(url, ParsedFeed{std::move(result), m_ctx.clock.now().micros() / 1000});
            ++successes;
        } catch (const std::exception&) {
            // The feed keeps what the guide held for it.
        }
    }
    const QString counts =
        QStringLiteral(" feeds=%1 fetchMs=%2 parseMs=%3").arg(n).arg(fetchMs).arg(parseMs) + u" reason=" +
        reason;
    if (successes == 0) {
        logW(u"epg", QStringLiteral("load empty after %1ms").arg(watch.elapsed()) + counts);
        co_return;
    }
    const QSet<QString> set(urls.begin(), urls.end());
    // The set is compared too: if one of three feeds was removed, the other two may both be
    // reused, yet the guide must be merged again without it.
    if (reused == n && parsed == 0 && !m_epgPrograms.isEmpty() && m_epgLoadedFeedUrls == set) {
        logI(u"epg", QStringLiteral("load skip unchanged in %1ms feeds=%2 reused=%3 fetchMs=%4 reason=%5")
                         .arg(watch.elapsed())
                         .arg(n)
                         .arg(reused)
                         .arg(fetchMs)
                         .arg(reason));
        co_return;
    }
    QList<EpgProgram> all;
    QHash<QString, QString> names;
    SliceWatch slice;
    int64_t k = 0;
    for (const QString& url : std::as_const(urls)) {
        const auto it = m_epgParsedFeeds.constFind(url);
        if (it == m_epgParsedFeeds.cend()) continue;
        // A copy, since the loop suspends and a change to m_epgParsedFeeds meanwhile could leave
        // the iterator dangling.
        const EpgParseResult result = it->result;
        for (const EpgProgram& p : result.programs) {
            all.append(p);
            if (isSliceCheckpoint(k++, kDefaultSliceCheckMask)) {
                co_await yieldUiIfDue(slice, QStringLiteral("epg-merge-concat"));
                if (!alive) co_return;
            }
        }
        // insert replaces, so of two feeds naming the same channel id the later in the list wins.
        for (auto n2 = result.channelNames.cbegin(); n2 != result.channelNames.cend(); ++n2)
            names.insert(n2.key(), n2.value());
    }
    QElapsedTimer mergeWatch;
    mergeWatch.start();
    QList<EpgProgram> merged = co_await EpgChannelMatcher::mergeProgrammesYielding(std::move(all));
    if (!alive) co_return;
    const int64_t mergeMs = mergeWatch.elapsed();
    EpgLookupIndex index = co_await EpgLookupIndex::buildYielding(names, merged);
    if (!alive) co_return;
    // Nothing suspends from here to the revision bump, so other code on the event loop cannot meet
    // new programmes with an old index. The alias index must be made before names is moved.
    m_epgPrograms = std::move(merged);
    m_epgAliasIndex = EpgChannelAliasIndex::fromChannelNames(names);
    m_epgDisplayNames = std::move(names);
    m_epgLoadedFeedUrls = set;
    m_epgLookupIndex = std::move(index);
    publishGuideNames();
    bumpEpgRevision();
    logI(u"epg", QStringLiteral("load in %1ms feeds=%2 programs=%3 channels=%4 fetchMs=%5 parseMs=%6 "
                                "mergeMs=%7 reused=%8 parsed=%9")
                         .arg(watch.elapsed())
                         .arg(n)
                         .arg(m_epgPrograms.size())
                         .arg(m_epgDisplayNames.size())
                         .arg(fetchMs)
                         .arg(parseMs)
                         .arg(mergeMs)
                         .arg(reused)
                         .arg(parsed) +
                     u" reason=" + reason);
}

} // namespace zelv

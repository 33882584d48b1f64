/*
 * Answers a typed query from what the app already holds, in a fixed order: live channels, guide
 * programmes, the catalogue list, then on-demand titles from the database or from memory. Searches
 * form a chain through m_tail, and m_generation tells a run whether a newer one has replaced it.
 * One Run object travels through the phases, gathering hits, seen ids and timings, and finish
 * turns it into the answer, the log line and the signal. After a suspension the liveness token has
 * to be checked before members are touched, because the object can be gone by then.
 */
#include "library/search/local_search.h"

#include "base/log_hook.h"
#include "base/text.h"
#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"
#include "foundation/background/interactive_work_gate.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/metadata/external_ids.h"
#include "ingest/plans/vod_search_index.h"
#include "ingest/rules/vod_grouping.h"
#include "ingest/sync_worker/sync_scheduler.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/details/enrichment.h"
#include "library/details/library_details.h"
#include "library/guide/epg_search.h"
#include "library/guide/library_epg.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/search/library_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/iptv_search_query.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/vod/vod_catalog_db.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("search");

// Fulfils the promise with the task's answer; a failure passes through it.
template <typename T> QCoro::Task<> settleInto(QCoro::Task<T> task, Promise<std::optional<T>> out) {
    try {
        // The value is wrapped in an optional so that a timer can complete the same promise with
        // an empty one, which then means that time ran out.
        out.complete(std::optional<T>(co_await std::move(task)));
    } catch (...) {
        out.fail(std::current_exception());
    }
}

QString errorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool isLocalOrigin(MediaOrigin o) {
    return o == MediaOrigin::localFile || o == MediaOrigin::url || o == MediaOrigin::torrent ||
           o == MediaOrigin::download;
}

} // namespace

struct LocalSearch::Run {
    QString query;
    int limit = 0;
    LocalSearchOptions options;
    int generation = 0;
    QList<MediaItem> hits;
    // Ids already judged by passes, whether they were accepted or refused, so an item met again in
    // a later phase is dropped at once.
    QSet<QString> ids;
    QStringList tokens;
    std::optional<QHash<QString, QString>> hay;
    // Texts computed while matching, stored into the haystacks at the end.
    QList<MediaItem> hayMissing;
    QList<MediaItem> liveChannels;
    QElapsedTimer total;
    int liveHits = 0, catalogHits = 0, vodHits = 0;
    int64_t liveMs = 0, catalogMs = 0, vodMs = 0;
    int64_t scanned = 0;
    bool warm = false;
    QString mode;
};

LocalSearch::LocalSearch(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

LocalSearch::~LocalSearch() = default;

// False once a later non-blank query has raised m_generation or the library is disposed. It reads
// members, so after a suspension the liveness token comes first.
bool LocalSearch::current(const Run& run) const {
    return run.generation == m_generation && !m_lib.isDisposed();
}

QCoro::Task<QList<MediaItem>> LocalSearch::searchLocalLibrary(QString query, int limit,
                                                              LocalSearchOptions options) {
    const QString q = text::trim(query);
    if (q.isEmpty()) co_return QList<MediaItem>{};
    // Taken before the work gate is entered, so an older search that is still waiting learns at
    // once that it is out of date.
    const int generation = ++m_generation;
    std::shared_ptr<Promise<>> predecessor = m_tail;
    auto self = std::make_shared<Promise<>>();
    // The new promise becomes the tail in the same step that reads the old one. With queries A, B
    // and C in a row, B waits for A's promise and C for B's.
    m_tail = self;
    co_return co_await m_ctx.workGate.run(
        [this, q, limit, options, generation, self, predecessor](RequestContext) {
            return runChained(q, limit, options, generation, self, predecessor);
        });
}

QCoro::Task<QList<MediaItem>> LocalSearch::runChained(QString query, int limit, LocalSearchOptions options,
                                                      int generation, std::shared_ptr<Promise<>> self,
                                                      std::shared_ptr<Promise<>> predecessor) {
    LivenessToken alive = m_ctx.liveness.token();
    if (predecessor) {
        try {
            co_await *predecessor;
        } catch (...) {
            // Its own caller hears of it.
        }
    }
    // Has to run on each way out of this method, or the next search would wait forever. The tail
    // is cleared only if it is still this search's own; a newer search may have put its promise
    // there.
    auto release = [this, self, alive] {
        self->complete();
        if (alive && m_tail == self) m_tail.reset();
    };
    // In a first burst of A, B and C, B wakes after A, finds its generation 2 against 3, and
    // leaves without running its body or sending the signal.
    if (!alive || generation != m_generation) {
        release();
        co_return QList<MediaItem>{};
    }
    auto run = std::make_shared<Run>();
    run->query = query;
    run->limit = limit;
    run->options = options;
    run->generation = generation;
    run->tokens = IptvSearchQuery::tokens(query);
    QList<MediaItem> result;
    try {
        result = co_await body(run);
    } catch (...) {
        release();
        throw;
    }
    release();
    co_return result;
}

// Final check for a hit, with a side effect: the id is recorded first, so a second call for the
// same item answers false. Call it once, right before appending.
bool LocalSearch::passes(Run& run, const MediaItem& item) const {
    if (run.ids.contains(item.id())) return false;
    run.ids.insert(item.id());
    const SourcesTheme& sources = m_lib.sources();
    const bool onDemand = item.kind() == MediaKind::vod || item.kind() == MediaKind::series;
    if (!(onDemand ? sources.isSourceVodContentVisible(item.sourceId())
                   : sources.isSourceContentVisible(item.sourceId())))
        return false;
    if (sources.parentalLock && sources.parentalLock->isItemHidden(item)) return false;
    if (!run.options.sourceKey) return true;
    if (*run.options.sourceKey == SourcesTheme::kLocalSourceId) return isLocalOrigin(item.origin());
    return item.sourceId() == run.options.sourceKey;
}

bool LocalSearch::matches(Run& run, const MediaItem& item) const {
    if (run.ids.contains(item.id())) return false;
    QString text;
    if (run.hay) {
        if (const auto it = run.hay->constFind(item.id()); it != run.hay->cend()) text = *it;
    }
    // Null means that no text was stored, while a stored text that is empty but not null is used
    // as it is. The item is noted for finish only if a map existed to add it to.
    if (text.isNull()) {
        text = IptvSearchQuery::hayForItem(item);
        if (run.hay) run.hayMissing.append(item);
    }
    if (!VodSearchIndex::matchesTokens(text, run.tokens)) return false;
    return passes(run, item);
}

QCoro::Task<QList<MediaItem>> LocalSearch::body(std::shared_ptr<Run> run) {
    LivenessToken alive = m_ctx.liveness.token();
    run->total.start();
    const bool local = run->options.sourceKey == SourcesTheme::kLocalSourceId;
    const bool shortQuery = run->query.size() < 2;

    // The live lookup runs while the in-memory titles load.
    Promise<std::optional<QList<MediaItem>>> live;
    if (local || shortQuery) {
        live.complete(std::optional<QList<MediaItem>>(QList<MediaItem>{}));
    } else {
        LivePageRequest request;
        request.query = run->query;
        request.sourceId = run->options.sourceKey;
        // Asks for twice the limit, since filtering and collapsing remove rows: limit 5 gives 16,
        // 20 gives 40 and 100 gives 120.
        request.limit = std::clamp(2 * run->limit, 16, 120);
        m_ctx.scope.start(settleInto(m_lib.live().pages().pageLiveChannels(request), live));
    }
    VodTheme& vod = m_lib.vod();
    VodFamilies& families = vod.families();
    if (!vod.useVodDb()) {
        co_await vod.store().ensureVodDiskHydrated();
        if (!alive) co_return QList<MediaItem>{};
    }
    families.scheduleVodSearchHayBuild();
    // A map built for another revision may lack titles or hold old texts, so it is left alone and
    // the run counts as cold.
    if (families.vodSearchHay() && families.vodSearchHayRevision() == vod.vodRevision()) {
        run->hay = families.vodSearchHay();
        run->warm = true;
    }

    // Live.
    QElapsedTimer phase;
    phase.start();
    if (current(*run)) {
        try {
            run->liveChannels = (co_await live).value_or(QList<MediaItem>{});
        } catch (...) {
            logD(kTag, QStringLiteral("Live search failed: ") + errorText(std::current_exception()));
        }
        if (!alive) co_return QList<MediaItem>{};
    }
    if (current(*run))
        for (const MediaItem& channel : std::as_const(run->liveChannels))
            if (matches(*run, channel)) {
                run->hits.append(channel);
                ++run->liveHits;
            }
    run->liveMs = phase.elapsed();

    // Guide.
    if (!local && !shortQuery && current(*run)) {
        try {
            const QList<MediaItem> guide = co_await m_lib.epg().search().searchEpgHitsAsync(
                run->query, std::clamp(2 * run->limit, 16, 80), run->liveChannels);
            if (!alive) co_return QList<MediaItem>{};
            for (const MediaItem& hit : guide) {
                if (!current(*run)) break;
                // Guide hits skip the token test, since the guide search has matched them already,
                // and a hit whose id came in with the live channels is dropped here.
                if (!passes(*run, hit)) continue;
                run->hits.append(hit);
                ++run->liveHits;
            }
        } catch (...) {
            if (!alive) co_return QList<MediaItem>{};
            logD(kTag, QStringLiteral("EPG search failed: ") + errorText(std::current_exception()));
        }
    }
    if (!current(*run)) {
        run->mode = QStringLiteral("superseded");
        co_return finish(*run);
    }

    // The catalogue and the user's own items.
    phase.restart();
    {
        const QList<MediaItem> all = vod.browse().allContent();
        const bool dbHoldsTitles = vod.useVodDb();
        SliceWatch slice;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const MediaItem& item = all.at(i);
            if (item.kind() == MediaKind::live) continue;
            // With the database in use, films and series come from onDemandPhase, so they are left
            // out here.
            if (dbHoldsTitles && (item.kind() == MediaKind::vod || item.kind() == MediaKind::series))
                continue;
            if (!matches(*run, item)) continue;
            run->hits.append(item);
            ++run->catalogHits;
            co_await yieldUiSlice(slice, i, kDefaultSliceCheckMask, QStringLiteral("search-catalog-scan"));
            if (!alive) co_return QList<MediaItem>{};
        }
    }
    run->catalogMs = phase.elapsed();

    phase.restart();
    co_await onDemandPhase(run);
    if (!alive) co_return QList<MediaItem>{};
    run->vodMs = phase.elapsed();
    co_return finish(*run);
}

QCoro::Task<> LocalSearch::onDemandPhase(std::shared_ptr<Run> run) {
    LivenessToken alive = m_ctx.liveness.token();
    VodTheme& vod = m_lib.vod();
    const bool useDb = vod.useVodDb();
    if (useDb && run->query.size() < 2) {
        run->mode = QStringLiteral("skip-short");
        co_return;
    }
    const bool busy = SyncScheduler::instance().isCatalogWriterBusy();
    const int64_t now = m_ctx.clock.now().micros();
    const bool cooling = m_ftsCooldownUntil && now < *m_ftsCooldownUntil;
    if (useDb && (busy || cooling)) {
        logI(kTag, QStringLiteral("fts skip ") + (busy ? u"writer-busy" : u"cooldown") + u" qLen=" +
                       QString::number(run->query.size()));
        run->mode = busy ? QStringLiteral("writer-busy") : QStringLiteral("fts-cooldown");
        co_return;
    }
    if (useDb) {
        VodSearchQuery q;
        q.query = run->query;
        q.excludeAdult = vod.store().parentalExcludeAdult();
        // Three times the limit within 60 to 240, to leave rows over after filtering: limit 10
        // asks for 60, 50 for 150 and 100 for 240.
        q.limit = std::clamp(3 * run->limit, 60, 240);
        const bool local = run->options.sourceKey == SourcesTheme::kLocalSourceId;
        // For the user's own items the query gets no source filter, and passes picks them by
        // origin afterwards. The allowed sources are set only when no key was given.
        if (!local) q.sourceId = run->options.sourceKey;
        if (!run->options.sourceKey) q.allowedSourceIds = vod.store().vodAllowedSourceIds();
        Promise<std::optional<QList<MediaItem>>> answer;
        m_ctx.scope.start(settleInto(m_ctx.vodDb.searchFts(q), answer));
        // The timer and the query race to complete one promise. An empty optional from the timer
        // means too slow, whereas a query without matches gives a list of length zero. The query
        // is not cancelled, so a late answer arrives at a promise that is already settled.
        std::unique_ptr<LoopTimer> budget =
            m_ctx.timers.newTimer([answer]() mutable { answer.complete(std::optional<QList<MediaItem>>()); });
        budget->start(kFtsBudget, false);
        bool fallBack = false;
        try {
            const std::optional<QList<MediaItem>> rows = co_await answer;
            if (!alive) co_return;
            budget.reset();
            if (rows) {
                run->scanned = rows->size();
                if (!current(*run)) {
                    run->mode = QStringLiteral("superseded");
                    co_return;
                }
                for (const MediaItem& item : *rows)
                    if (passes(*run, item)) {
                        run->hits.append(item);
                        ++run->vodHits;
                    }
                m_ftsCooldownUntil.reset();
                run->mode = m_ctx.vodDb.ftsAvailable() ? QStringLiteral("fts5") : QStringLiteral("like");
                co_return;
            }
            // Milliseconds turned into the clock's micros: 2000 ms add 2,000,000, so a timeout at
            // 10 s holds the database search back until 12 s. It is set even for a replaced run,
            // since the database was slow either way.
            m_ftsCooldownUntil = m_ctx.clock.now().micros() + kFtsCooldown.count() * 1000;
            logW(kTag, QStringLiteral("fts timeout — cooldown ") + QString::number(kFtsCooldown.count()) +
                           u"ms qLen=" + QString::number(run->query.size()) + u" writerBusy=" +
                           (SyncScheduler::instance().isCatalogWriterBusy() ? u"true" : u"false"));
            // The memory scan is taken after a timeout only if the database went out of use
            // meanwhile; otherwise the run ends without on-demand hits.
            if (!current(*run) || vod.useVodDb()) {
                run->mode = QStringLiteral("fts-timeout");
                run->scanned = 0;
                co_return;
            }
        } catch (...) {
            if (!alive) co_return;
            logD(kTag, QStringLiteral("VOD FTS search failed, falling back: ") +
                           errorText(std::current_exception()));
            fallBack = true;
        }
        Q_UNUSED(fallBack);
    }
    co_await scanMemory(run);
}

QCoro::Task<> LocalSearch::scanMemory(std::shared_ptr<Run> run) {
    LivenessToken alive = m_ctx.liveness.token();
    // A local copy keeps the iterators below valid when the library's own map changes during a
    // suspension.
    const QHash<QString, MediaItem> cache = m_lib.vod().vodStreamCache();
    run->scanned = cache.size();
    // The worker sees only the texts in the map, so it is used when there are at least as many
    // texts as titles. With 9000 titles and 8500 texts the loop below runs instead, since it can
    // build the missing ones.
    if (run->hay && cache.size() >= kWorkerScanFrom && run->hay->size() >= cache.size()) {
        try {
            const QStringList ids =
                co_await vodSearchFilterInIsolate(VodSearchIndex::packFlat(*run->hay), run->tokens);
            if (!alive) co_return;
            for (const QString& id : ids) {
                const auto it = cache.constFind(id);
                if (it == cache.cend()) continue;
                if (passes(*run, *it)) {
                    run->hits.append(*it);
                    ++run->vodHits;
                }
            }
            run->mode = QStringLiteral("isolate");
            co_return;
        } catch (...) {
            if (!alive) co_return;
            logD(kTag, QStringLiteral("Isolate VOD search failed, falling back: ") +
                           errorText(std::current_exception()));
        }
    }
    SliceWatch slice;
    int64_t i = 0;
    for (auto it = cache.cbegin(); it != cache.cend(); ++it, ++i) {
        if (matches(*run, *it)) {
            run->hits.append(*it);
            ++run->vodHits;
        }
        // The clock is read at the closely spaced checkpoints and the loop yields there when its
        // slice is used up; at the widely spaced ones it yields whatever the clock says.
        if ((isSliceCheckpoint(i, 63) && slice.elapsedMs() >= kSliceBudgetMs) || isSliceCheckpoint(i, 2047)) {
            co_await yieldAfterIsolateChunk();
            if (!alive) co_return;
            slice.reset();
        }
    }
    run->mode = QStringLiteral("slice");
}

QList<MediaItem> LocalSearch::finish(Run& run) {
    VodFamilies& families = m_lib.vod().families();
    // New texts go back only into a map of the present revision. run.hay shares data with that
    // map, and QHash copies the whole table on a write while another holder exists.
    if (!run.hayMissing.isEmpty() && families.vodSearchHay() &&
        families.vodSearchHayRevision() == m_lib.vod().vodRevision()) {
        run.hay.reset(); // the families' map is written in place, not copied
        for (const MediaItem& item : std::as_const(run.hayMissing))
            families.putVodSearchHay(item);
    }
    // Started and not awaited, with its own copy of the hits, so the answer does not wait for it.
    // Queries under three characters start none.
    if (run.query.size() >= 3) m_ctx.scope.start(enrichMissingTmdbForSearchHits(run.hits));
    // The limit is applied by the collapse alone: without it, 45 hits for a limit of 20 all come
    // back.
    const QList<MediaItem> result =
        run.options.collapse ? m_lib.search().collapse().collapseSearchHits(run.hits, run.limit, run.query)
                             : run.hits;
    logLocalSearch(run, result);
    return result;
}

void LocalSearch::logLocalSearch(const Run& run, const QList<MediaItem>& result) {
    const int64_t ms = run.total.elapsed();
    const bool databaseAnswered = run.mode == u"fts5" || run.mode == u"like";
    const QString line =
        u"local in " + QString::number(ms) + u"ms qLen=" + QString::number(run.query.size()) + u" tokens=" +
        QString::number(run.tokens.size()) + u" raw=" + QString::number(run.hits.size()) + u" n=" +
        QString::number(result.size()) + u" live=" + QString::number(run.liveHits) + u'/' +
        QString::number(run.liveMs) + u"ms catalog=" + QString::number(run.catalogHits) + u'/' +
        QString::number(run.catalogMs) + u"ms vod=" + QString::number(run.vodHits) + u'/' +
        QString::number(run.vodMs) + u"ms scanned=" + QString::number(run.scanned) + u" hay=" +
        (run.warm || databaseAnswered ? u"warm" : u"cold") + u" mode=" + run.mode +
        (run.options.sourceKey ? u" source=1" : u"");
    if (ms < 500)
        ZelvLog::slow(kTag, line, ms);
    else
        ZelvLog::w(kTag, line);
    Q_EMIT localSearchFinished({.generation = run.generation,
                                .mode = run.mode,
                                .scanned = run.scanned,
                                .raw = int(run.hits.size()),
                                .results = int(result.size()),
                                .liveHits = run.liveHits,
                                .catalogHits = run.catalogHits,
                                .vodHits = run.vodHits});
}

QList<MediaItem> LocalSearch::searchTmdbEnrichmentSeeds(const QList<MediaItem>& hits) {
    static const QRegularExpression kYear(QStringLiteral("\\b((?:19|20)\\d{2})\\b"));
    QList<MediaItem> seeds;
    QSet<QString> keys;
    for (const MediaItem& m : hits) {
        if (seeds.size() >= kEnrichSeeds) break;
        if (m.origin() != MediaOrigin::iptvXtream || m.kind() != MediaKind::vod) continue;
        if (m.seasonNumber() || m.episodeNumber()) continue;
        if (m.seriesId() && !text::trim(*m.seriesId()).isEmpty()) continue;
        if (!m.streamId() || m.streamId()->isEmpty()) continue;
        if (ExternalIds::resolvedTmdbId(m.id(), m.originalTitle(), m.title(), m.tmdbId(), m.tags())
                .value_or(0) >= 1)
            continue;
        // The year field wins; otherwise the first match in the title counts, so "1917 (2019)"
        // without a field gives 1917. A title with no year at all is passed over.
        QString year = m.year() ? QString::number(*m.year()) : QString();
        if (year.isEmpty())
            if (const QRegularExpressionMatch match = kYear.match(m.title()); match.hasMatch())
                year = match.captured(1);
        const QStringList tokens = VodGrouping::significantTitleTokens(m.title());
        if (year.isEmpty() || tokens.isEmpty()) continue;
        // Strictly longer wins, so the first of equals stays. Tokens "night" and "train" with 1999
        // give the key 1999:night, and another 1999 title whose longest token is "night" is then
        // skipped.
        QString longest;
        for (const QString& t : tokens)
            if (t.size() > longest.size()) longest = t;
        const QString key = year + u':' + longest;
        if (keys.contains(key)) continue;
        keys.insert(key);
        seeds.append(m);
    }
    return seeds;
}

QCoro::Task<> LocalSearch::enrichMissingTmdbForSearchHits(QList<MediaItem> hits) {
    const QList<MediaItem> seeds = searchTmdbEnrichmentSeeds(hits);
    // Leaves before the counter is raised, so a search with nothing to enrich lets an earlier pass
    // go on.
    if (seeds.isEmpty()) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    const int n = ++m_enrichGeneration;
    bool gained = false;
    for (const MediaItem& seed : seeds) {
        if (!alive || n != m_enrichGeneration) co_return;
        co_await m_lib.yieldToBrowse(QStringLiteral("search-tmdb-enrich"));
        if (!alive || n != m_enrichGeneration) co_return;
        // The cached copy is preferred because the title may have got its id since the search; the
        // seed stands in when it is no longer cached.
        const MediaItem item = m_lib.vod().vodStreamCache().value(seed.id(), seed);
        if (ExternalIds::resolvedTmdbId(item.id(), item.originalTitle(), item.title(), item.tmdbId(),
                                        item.tags())
                .value_or(0) >= 1)
            continue;
        const MediaItem enriched = co_await m_lib.details().enrichment().enrichVodItem(
            item, {.awaitSiblings = true, .discoverSiblings = true, .userFacing = false});
        if (!alive) co_return;
        if (enriched.tmdbId().value_or(0) >= 1) gained = true;
    }
    // One refresh after the loop covers the whole pass. The variant index is dropped before
    // listeners are told, so that they do not read groups made without the new ids.
    if (gained && alive && n == m_enrichGeneration) {
        m_lib.vod().families().invalidateVodVariantIndex();
        m_lib.notifyListeners();
    }
}

} // namespace zelv

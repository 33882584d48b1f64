#include "services/metadata/recommendations/service_for_you_enricher.h"

#include "ingest/metadata/simkl_match_index.h"
#include "services/metadata/local_recommender.h"
#include "services/trackers/simkl/simkl_client.h"
#include "services/trackers/trakt/trakt_client.h"

#include <QSet>

#include <algorithm>

namespace zelv {

namespace {

using namespace Qt::StringLiterals;

int64_t micros(std::chrono::seconds s) {
    return std::chrono::duration_cast<std::chrono::microseconds>(s).count();
}

bool qualifies(const MediaItem& m) {
    if (m.kind() == MediaKind::live || m.kind() == MediaKind::catchup) return false;
    return (m.tmdbId() && *m.tmdbId() >= 1) || !m.simklId().value_or(QString()).trimmed().isEmpty() ||
           !m.imdbId().value_or(QString()).trimmed().isEmpty();
}

// The kind SIMKL names a title by; none when it names none.
std::optional<MatchKind> simklKind(const std::optional<QString>& type) {
    if (!type) return std::nullopt;
    const QString t = type->toLower();
    if (t == u"movie" || t == u"movies") return MatchKind::film;
    if (t == u"tv" || t == u"show" || t == u"shows" || t == u"anime") return MatchKind::show;
    return std::nullopt;
}

} // namespace

ServiceForYouEnricher::ServiceForYouEnricher(std::shared_ptr<TmdbClient> tmdb,
                                             std::shared_ptr<ServiceClient> simkl,
                                             std::shared_ptr<ServiceClient> trakt, const Clock& clock)
    : m_tmdb(std::move(tmdb)), m_simkl(std::dynamic_pointer_cast<SimklClient>(simkl)),
      m_trakt(std::dynamic_pointer_cast<TraktClient>(trakt)), m_clock(clock) {}

QList<MediaItem> ServiceForYouEnricher::pickSeeds(const ForYouBoostRequest& request) {
    QList<MediaItem> seeds;
    QSet<QString> keys;
    const std::pair<const QList<MediaItem>*, int> lists[] = {{&request.history, 7},
                                                             {&request.watchlist, 3},
                                                             {&request.simklWatching, 3},
                                                             {&request.serializdWatching, 3}};
    for (const auto& [list, limit] : lists) {
        int taken = 0;
        for (const MediaItem& m : *list) {
            if (taken >= limit) break;
            if (!qualifies(m)) continue;
            const QString key = LocalRecommender::tasteIdentityKey(m);
            if (keys.contains(key)) continue;
            keys.insert(key);
            seeds.append(m);
            ++taken;
        }
    }
    return seeds.mid(0, 9);
}

QString ServiceForYouEnricher::fingerprint(const QList<MediaItem>& seeds,
                                           const ForYouBoostRequest& request) const {
    QStringList parts;
    for (const MediaItem& s : seeds)
        parts << (s.tmdbId() ? QString::number(*s.tmdbId()) : QString()) + u':' +
                     s.simklId().value_or(QString()) + u':' +
                     (s.kind() == MediaKind::series ? u"s"_s : u"m"_s);
    return QString::number(qHashMulti(0, parts.join(u'|'), request.tmdb.isConfigured(),
                                      request.simkl.isAuthenticated(), request.simkl.isConfigured(),
                                      request.trakt.isAuthenticated(), request.trakt.isConfigured()));
}

QCoro::Task<QHash<QString, double>> ServiceForYouEnricher::collectBoosts(ForYouBoostRequest request) {
    const QList<MediaItem> seeds = pickSeeds(request);
    const QString key = fingerprint(seeds, request);
    const int64_t now = m_clock.monotonicMicros();
    if (const auto it = m_cache.constFind(key); it != m_cache.cend()) {
        const int64_t ttl = micros(it->failed ? kFailedTtl : std::chrono::seconds(kTtl));
        if (now - it->at < ttl) {
            m_lastFailed = it->failed;
            co_return it->boosts;
        }
    }
    const SimklMatchIndex index(request.pool);
    QHash<QString, double> boosts;
    bool failed = false;
    auto addHit = [&](const std::optional<MediaItem>& m, double weight) {
        if (!m || m->kind() == MediaKind::live || m->kind() == MediaKind::catchup || m->isEpisode()) return;
        const QString k = LocalRecommender::tasteIdentityKey(*m);
        if (!boosts.contains(k) || boosts.value(k) < weight) boosts.insert(k, weight);
    };
    auto addHits = [&](const TmdbHitList& list, double weight) {
        failed = failed || list.failed;
        for (qsizetype i = 0; i < list.hits.size() && i < kHitsPerSeed; ++i) {
            const TmdbSearchHit& h = list.hits[i];
            addHit(index.match(SimklIds{.tmdb = h.id}, h.title, h.year,
                               h.mediaType == u"tv" ? MatchKind::show : MatchKind::film),
                   weight);
        }
    };
    const std::shared_ptr<TmdbClient> tmdb = m_tmdb;
    if (tmdb && request.tmdb.isConfigured()) {
        int asked = 0;
        for (const MediaItem& seed : seeds) {
            if (asked >= kSeedsPerSource) break;
            if (!seed.tmdbId() || *seed.tmdbId() < 1) continue;
            ++asked;
            const QString type = seed.kind() == MediaKind::series ? u"tv"_s : u"movie"_s;
            // Each request's failure only loses its own boosts.
            try {
                addHits(co_await tmdb->similar(request.tmdb, type, *seed.tmdbId()), kTmdbSimilarWeight);
            } catch (...) {
                failed = true;
            }
            try {
                addHits(co_await tmdb->recommendations(request.tmdb, type, *seed.tmdbId()),
                        kTmdbRecommendationWeight);
            } catch (...) {
                failed = true;
            }
        }
    }
    const std::shared_ptr<SimklClient> simkl = m_simkl;
    if (simkl && request.simkl.isConfigured()) {
        int asked = 0;
        for (const MediaItem& seed : seeds) {
            if (asked >= kSeedsPerSource) break;
            const QString id = seed.simklId().value_or(QString()).trimmed();
            if (id.isEmpty()) continue;
            ++asked;
            const QString kind = seed.kind() != MediaKind::series ? u"movie"_s
                                 : seed.anilistId()               ? u"anime"_s
                                                                  : u"tv"_s;
            try {
                const QList<SimklRecHit> hits =
                    co_await simkl->fetchRelatedRecommendations(request.simkl, kind, id);
                for (qsizetype i = 0; i < hits.size() && i < kHitsPerSeed; ++i) {
                    const SimklRecHit& h = hits[i];
                    addHit(index.match(h.ids, h.title, h.year, simklKind(h.type)), kSimklRelatedWeight);
                }
            } catch (...) {
                failed = true;
            }
        }
        if (request.simkl.isAuthenticated()) {
            try {
                const SimklItemsRead plan = co_await simkl->getPlanToWatch(request.simkl);
                failed = failed || plan.outcome() == TrackerReadOutcome::failed;
                for (qsizetype i = 0; i < plan.items.size() && i < kSimklPlanEntries; ++i) {
                    const SimklLibraryItem& e = plan.items[i];
                    addHit(index.match(e.ids, e.title, e.year, e.isShow ? MatchKind::show : MatchKind::film),
                           kSimklPlanWeight);
                }
            } catch (...) {
                failed = true;
            }
        }
    }
    const std::shared_ptr<TraktClient> trakt = m_trakt;
    auto addTrakt = [&](const QList<TraktIdHit>& rows, qsizetype limit, double weight) {
        for (qsizetype i = 0; i < rows.size() && i < limit; ++i) {
            const TraktIdHit& h = rows[i];
            addHit(index.match(SimklIds{.tmdb = h.tmdbId, .imdb = h.imdbId, .tvdb = h.tvdbId}, h.title,
                               h.year, h.isShow ? MatchKind::show : MatchKind::film),
                   weight);
        }
    };
    if (trakt && request.trakt.isAuthenticated()) {
        // Each list on its own: a failure ends only the list at hand.
        for (int list = 0; list < 4; ++list) {
            try {
                const TraktRows<TraktIdHit> rows =
                    list == 0   ? co_await trakt->getMovieRecommendations(request.trakt)
                    : list == 1 ? co_await trakt->getShowRecommendations(request.trakt)
                    : list == 2 ? co_await trakt->getWatchlistMovies(request.trakt)
                                : co_await trakt->getWatchlistShows(request.trakt);
                failed = failed || rows.outcome == TrackerReadOutcome::failed;
                if (list < 2)
                    addTrakt(rows.rows, rows.rows.size(), kTraktRecommendationWeight);
                else
                    addTrakt(rows.rows, kTraktWatchlistEntries, kTraktWatchlistWeight);
            } catch (...) {
                failed = true;
            }
        }
    } else if (trakt && request.trakt.isConfigured()) {
        int asked = 0;
        for (const MediaItem& seed : seeds) {
            if (asked >= kSeedsPerSource) break;
            if (!seed.tmdbId() || *seed.tmdbId() < 1) continue;
            ++asked;
            try {
                const QList<TraktIdHit> related = co_await trakt->getRelated(
                    request.trakt, *seed.tmdbId(), seed.kind() == MediaKind::series);
                addTrakt(related, related.size(), kTraktRelatedWeight);
            } catch (...) {
                failed = true;
            }
        }
    }
    m_cache.insert(key, Cached{boosts, m_clock.monotonicMicros(), failed});
    m_lastFailed = failed;
    if (m_cache.size() > 8) {
        QList<std::pair<int64_t, QString>> byAge;
        for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
            byAge.append({it->at, it.key()});
        std::sort(byAge.begin(), byAge.end());
        for (qsizetype i = 0; m_cache.size() > 6 && i < byAge.size(); ++i)
            m_cache.remove(byAge[i].second);
    }
    co_return boosts;
}

} // namespace zelv

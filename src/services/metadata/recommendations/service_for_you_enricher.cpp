#include "services/metadata/recommendations/service_for_you_enricher.h"

#include "ingest/metadata/simkl_match_index.h"
#include "services/metadata/local_recommender.h"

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

} // namespace

ServiceForYouEnricher::ServiceForYouEnricher(std::shared_ptr<TmdbClient> tmdb,
                                             std::shared_ptr<ServiceClient> simkl,
                                             std::shared_ptr<ServiceClient> trakt, const Clock& clock)
    : m_tmdb(std::move(tmdb)), m_simkl(std::move(simkl)), m_trakt(std::move(trakt)), m_clock(clock) {}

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
    // SIMKL and Trakt count as signed out and without a client id until their clients exist.
    const bool simklSignedIn = false, simklClientId = false, traktSignedIn = false, traktClientId = false;
    return QString::number(qHashMulti(0, parts.join(u'|'), request.tmdb.isConfigured(), simklSignedIn,
                                      simklClientId, traktSignedIn, traktClientId));
}

QCoro::Task<QHash<QString, double>> ServiceForYouEnricher::collectBoosts(ForYouBoostRequest request) {
    const QList<MediaItem> seeds = pickSeeds(request);
    const QString key = fingerprint(seeds, request);
    const int64_t now = m_clock.monotonicMicros();
    if (const auto it = m_cache.constFind(key); it != m_cache.cend()) {
        const int64_t ttl = micros(it->failed ? kFailedTtl : std::chrono::seconds(kTtl));
        if (now - it->at < ttl) co_return it->boosts;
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
    m_cache.insert(key, Cached{boosts, m_clock.monotonicMicros(), failed});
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

#include "services/metadata/recommendations/cached_tmdb_discovery.h"

#include "ingest/metadata/metadata_match.h"

#include <algorithm>

namespace zelv {

namespace {

int64_t micros(std::chrono::seconds s) {
    return std::chrono::duration_cast<std::chrono::microseconds>(s).count();
}

} // namespace

CachedTmdbDiscovery::CachedTmdbDiscovery(std::shared_ptr<TmdbClient> tmdb, const Clock& clock)
    : m_tmdb(std::move(tmdb)), m_clock(clock) {}

QCoro::Task<TmdbDiscoveryLists> CachedTmdbDiscovery::fetchLists(TmdbCredentials credentials) {
    const QString key = credentials.apiKey().trimmed();
    if (key.isEmpty() || !m_tmdb) co_return TmdbDiscoveryLists{};
    const QString language = MetadataMatch::languageTag();
    const QString cacheKey = QString::number(qHashMulti(0, key, language));
    const int64_t now = m_clock.monotonicMicros();
    if (const auto it = m_cache.constFind(cacheKey); it != m_cache.cend()) {
        const int64_t ttl = micros(it->lists.failed ? kFailedTtl : std::chrono::seconds(kTtl));
        if (now - it->fetchedAt < ttl) co_return it->lists;
    }
    const std::shared_ptr<TmdbClient> tmdb = m_tmdb;
    TmdbDiscoveryLists lists;
    // A read that throws (a wrong member in an answer) gives its part nothing.
    auto read = [&](TmdbHitList got, bool threw) {
        lists.failed = lists.failed || got.failed || threw;
        return got.hits;
    };
    TmdbHitList trending, films, series;
    bool trendingThrew = false, filmsThrew = false, seriesThrew = false;
    try {
        trending = co_await tmdb->trending(credentials, language);
    } catch (...) {
        trendingThrew = true;
    }
    try {
        films = co_await tmdb->popularMovies(credentials, language);
    } catch (...) {
        filmsThrew = true;
    }
    try {
        series = co_await tmdb->popularTv(credentials, language);
    } catch (...) {
        seriesThrew = true;
    }
    QList<TmdbSearchHit> popular = read(films, filmsThrew).mid(0, kListSize);
    popular += read(series, seriesThrew).mid(0, kListSize);
    lists.popular = dedupeHits(popular).mid(0, kListSize);
    lists.trending = dedupeHits(read(trending, trendingThrew)).mid(0, kListSize);
    m_cache.insert(cacheKey, Cached{lists, m_clock.monotonicMicros()});
    if (m_cache.size() > 6) {
        QList<std::pair<int64_t, QString>> byAge;
        for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
            byAge.append({it->fetchedAt, it.key()});
        std::sort(byAge.begin(), byAge.end());
        for (qsizetype i = 0; m_cache.size() > 4 && i < byAge.size(); ++i)
            m_cache.remove(byAge[i].second);
    }
    co_return lists;
}

} // namespace zelv

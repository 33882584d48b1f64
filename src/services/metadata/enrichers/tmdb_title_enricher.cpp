/*
 * Resolves a media item to one TMDB film or series and returns its details. enrich() tries a
 * forced id, the stored TMDB id, the IMDb or TVDB id and at last a title search, whose hits go
 * through bestHit() to choose the one to fetch. The folding helpers make titles comparable despite
 * case, spacing and punctuation. Each public call reads the credentials once and passes that copy
 * to its requests.
 */
#include "services/metadata/enrichers/tmdb_title_enricher.h"

#include "ingest/metadata/metadata_match.h"

namespace zelv {

namespace {

using namespace Qt::StringLiterals;

// Expects lower-case input: capitals are not in the ranges and would be dropped.
bool foldKeeps(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || (c >= 0x3040 && c <= 0x30ff) ||
           (c >= 0x4e00 && c <= 0x9fff);
}

} // namespace

TmdbTitleEnricher::TmdbTitleEnricher(std::shared_ptr<TmdbClient> tmdb, Credentials credentials)
    : m_tmdb(std::move(tmdb)), m_credentials(std::move(credentials)) {}

// An unset callback would throw when called, so default credentials take its place.
TmdbCredentials TmdbTitleEnricher::credentials() const {
    return m_credentials ? m_credentials() : TmdbCredentials();
}

bool TmdbTitleEnricher::isAvailable() const {
    return m_tmdb && credentials().isConfigured();
}

// "Spider-Man: 2" becomes "spiderman2". Accented letters are dropped, not reduced to their base
// letter, and a title wholly in Cyrillic folds to nothing.
QString TmdbTitleEnricher::foldTitle(const QString& title) {
    const QString lower = title.toLower();
    QString out;
    out.reserve(lower.size());
    for (QChar c : lower)
        if (foldKeeps(c.unicode())) out.append(c);
    return out;
}

// The list must not be empty, since first() needs an element.
TmdbSearchHit TmdbTitleEnricher::bestHit(const QList<TmdbSearchHit>& hits, const QString& cleaned,
                                         const std::optional<QString>& original) {
    if (hits.size() == 1) return hits.first();
    QStringList keys;
    for (const QString& t : {cleaned, original.value_or(QString())}) {
        const QString key = foldTitle(t);
        // An empty key is left out because it would equal every hit whose title also folds to
        // nothing.
        if (!key.isEmpty() && !keys.contains(key)) keys.append(key);
    }
    // Keys form the outer loop, so a match on the cleaned title beats a match on the original
    // title even when the latter stands earlier in the list.
    for (const QString& key : keys)
        for (const TmdbSearchHit& hit : hits)
            if (foldTitle(hit.title) == key) return hit;
    return hits.first();
}

QCoro::Task<QList<MetadataSearchHit>> TmdbTitleEnricher::search(QString query) {
    const TmdbCredentials creds = credentials();
    if (!m_tmdb || !creds.isConfigured() || query.trimmed().isEmpty()) co_return QList<MetadataSearchHit>{};
    const std::shared_ptr<TmdbClient> tmdb = m_tmdb;
    // Neither media type nor year is given, so the search is not narrowed to films or series.
    const QList<TmdbSearchHit> hits =
        co_await tmdb->search(creds, MetadataMatch::languageTag(), query, std::nullopt, std::nullopt);
    QList<MetadataSearchHit> out;
    out.reserve(hits.size());
    for (const TmdbSearchHit& h : hits)
        out.append({.externalId = QString::number(h.id),
                    .title = h.title,
                    .type = h.mediaType,
                    .year = h.year,
                    .posterUrl = h.posterUrl});
    co_return out;
}

// Asks for the one kind it is told and does not try the other; a caller that wants both must ask
// twice.
QCoro::Task<std::optional<MediaDetails>> TmdbTitleEnricher::fetch(TmdbCredentials credentials, int64_t id,
                                                                  bool series, QString language,
                                                                  QString itemId) {
    const std::shared_ptr<TmdbClient> tmdb = m_tmdb;
    if (series) co_return co_await tmdb->fetchTv(credentials, id, language, itemId);
    co_return co_await tmdb->fetchMovie(credentials, id, language, itemId);
}

// A guessed year can be wrong, so an empty answer is asked for again without it. Without a year
// there is just one request.
QCoro::Task<QList<TmdbSearchHit>> TmdbTitleEnricher::searchWithFallback(TmdbCredentials credentials,
                                                                        QString language, QString query,
                                                                        QString mediaType,
                                                                        std::optional<int64_t> year) {
    const std::shared_ptr<TmdbClient> tmdb = m_tmdb;
    QList<TmdbSearchHit> hits = co_await tmdb->search(credentials, language, query, mediaType, year);
    if (hits.isEmpty() && year)
        hits = co_await tmdb->search(credentials, language, query, mediaType, std::nullopt);
    co_return hits;
}

QCoro::Task<std::optional<MediaDetails>> TmdbTitleEnricher::enrich(MediaItem item,
                                                                   std::optional<QString> forceExternalId,
                                                                   std::optional<QString> forceType) {
    const TmdbCredentials creds = credentials();
    if (!m_tmdb || !creds.isConfigured()) co_return std::nullopt;
    const std::shared_ptr<TmdbClient> tmdb = m_tmdb;
    const QString language = MetadataMatch::languageTag();
    const QString itemId = item.id();
    const bool seriesKind = item.kind() == MediaKind::series;

    // The user's pick: exactly that id, with no fallback.
    if (forceExternalId) {
        bool ok = false;
        const qlonglong forced = forceExternalId->trimmed().toLongLong(&ok);
        // Text that is no whole number, such as "12ab", does not count as a pick, and the item's
        // own ids and title are used instead.
        if (ok) co_return co_await fetch(creds, forced, forceType == u"tv"_s || seriesKind, language, itemId);
    }
    if (item.tmdbId()) {
        // An episode stands for its series.
        if (seriesKind || item.seasonNumber())
            co_return co_await tmdb->fetchTv(creds, *item.tmdbId(), language, itemId);
        // TMDB numbers films and series separately, so one id can exist as either. The film is
        // tried first, then the series, and a stored id never leads on to the title search.
        std::optional<MediaDetails> film = co_await tmdb->fetchMovie(creds, *item.tmdbId(), language, itemId);
        if (film) co_return film;
        co_return co_await tmdb->fetchTv(creds, *item.tmdbId(), language, itemId);
    }
    if (item.imdbId() || item.tvdbId()) {
        const std::optional<TmdbSearchHit> found =
            co_await tmdb->findByExternalId(creds, item.imdbId(), language, item.tvdbId());
        // A match by external id is final, even if its details cannot be fetched. Only when
        // nothing matches does the title search follow.
        if (found) co_return co_await fetch(creds, found->id, found->mediaType == u"tv"_s, language, itemId);
    }

    const QString cleaned = MetadataMatch::cleanTitle(item.title());
    if (cleaned.isEmpty()) co_return std::nullopt;
    const std::optional<int64_t> year = MetadataMatch::guessYear(item);
    // An item that looks like anime is searched among series first, whatever its kind.
    const bool series = forceType == u"tv"_s || seriesKind || MetadataMatch::looksLikeAnime(item);
    const QString primary = series ? u"tv"_s : forceType.value_or(u"movie"_s);
    const QString alternate = series ? u"movie"_s : u"tv"_s;
    // Each call makes up to two requests, so with a year one title costs at most four: the primary
    // kind with and without it, then the alternate kind likewise.
    QList<TmdbSearchHit> hits = co_await searchWithFallback(creds, language, cleaned, primary, year);
    if (hits.isEmpty()) hits = co_await searchWithFallback(creds, language, cleaned, alternate, year);
    std::optional<QString> original;
    if (item.originalTitle() && !item.originalTitle()->trimmed().isEmpty())
        original = item.originalTitle()->trimmed();
    // An original title that differs from the cleaned one only in case is skipped, as it would
    // repeat searches that already came back empty.
    if (hits.isEmpty() && original && original->toLower() != cleaned.toLower()) {
        hits = co_await searchWithFallback(creds, language, *original, primary, year);
        if (hits.isEmpty()) hits = co_await searchWithFallback(creds, language, *original, alternate, year);
    }
    if (hits.isEmpty()) co_return std::nullopt;
    const TmdbSearchHit best = bestHit(hits, cleaned, original);
    // The hit's own media type picks the endpoint, not the kind that was searched for.
    co_return co_await fetch(creds, best.id, best.mediaType == u"tv"_s, language, itemId);
}

} // namespace zelv

/*
 * Prepares titles and years for provider searches, classifies items, and combines details records
 * field by field. The three merges share one scheme: copy one side's data, then choose each field
 * through the small pickers at the top, whose argument order says which side wins. fillMissing
 * favours the primary, overlayPresentation favours the overlay except for structure, and
 * mergeOntoItem favours the details over the item. Each builds a new record and leaves its inputs
 * alone, so a field that is not named in a merge keeps the value of the copied side.
 */
#include "ingest/metadata/metadata_match.h"

#include "base/regex.h"
#include "ingest/rules/iptv_locale_hints.h"

namespace zelv {

namespace {

// Text made only of white space counts as missing, so it cannot block a real value from the other
// side.
bool nonBlank(const std::optional<QString>& s) {
    return s && !s->trimmed().isEmpty();
}

// P when non-blank (trimmed), else F as it is.
std::optional<QString> blankOr(const std::optional<QString>& p, const std::optional<QString>& f) {
    return nonBlank(p) ? std::optional<QString>(p->trimmed()) : f;
}

// Presence alone decides: a value of 0 on the preferred side still wins over the other side's
// value.
template <typename T> std::optional<T> presentOr(const std::optional<T>& p, const std::optional<T>& f) {
    return p ? p : f;
}

// Lists are taken whole from one side, never mixed.
QStringList listOr(const QStringList& p, const QStringList& f) {
    return p.isEmpty() ? f : p;
}

// Seasons that are only listed, with no episode in them, do not count.
bool hasEpisodes(const QList<SeriesSeasonDetails>& seasons) {
    for (const SeriesSeasonDetails& s : seasons)
        if (!s.episodes().isEmpty()) return true;
    return false;
}

// The word boundaries keep it from finding a year inside a longer number or word, such as "20015"
// or "1999x".
const Regex& yearPattern() {
    static const Regex re(u"\\b(19|20)\\d{2}\\b");
    return re;
}

} // namespace

// "EN | The.Matrix.(1999).1080p" loses the prefix, then "(1999)", then "1080p"; the remaining dots
// become blanks and the result is "The Matrix". Each removal leaves a blank so that neighbouring
// words do not fuse, which is why the runs of blanks are collapsed last.
QString MetadataMatch::cleanTitle(const QString& title) {
    static const Regex prefix(u"^[A-Z]{2,3}\\s*[|:\uFF1A\\-\u2013\u2014]\\s*");
    // The shortest match is taken, so the words between two bracketed parts survive: "[a] Film
    // [b]" keeps "Film".
    static const Regex brackets(u"\\[.*?\\]|\\(.*?\\)");
    static const Regex tags(u"\\b(1080p|720p|2160p|4k|uhd|hdr|hevc|x264|x265|bluray|web-?dl|hdtv)\\b",
                            Regex::CaseInsensitive);
    static const Regex dots(u"[._]+");
    static const Regex spaces(u"\\s+");
    // Trimmed first because the prefix pattern is anchored to the start and would miss a prefix
    // behind leading blanks.
    QString s = title.trimmed();
    s = prefix.replaceFirst(s, QString());
    s = brackets.replaceAll(s, QStringLiteral(" "));
    s = tags.replaceAll(s, QStringLiteral(" "));
    s = dots.replaceAll(s, QStringLiteral(" "));
    return spaces.replaceAll(s, QStringLiteral(" ")).trimmed();
}

std::optional<int64_t> MetadataMatch::guessYear(const MediaItem& item) {
    if (item.year()) return item.year();
    // The subtitle stands first, so its year wins: "1999 · Action" with the title "Blade Runner
    // 2049" gives 1999. This fits mergeOntoItem, which writes the year at the head of the
    // subtitle.
    const QString text = item.subtitle().value_or(QString()) + u' ' + item.title();
    const std::optional<RegexMatch> m = yearPattern().firstMatch(text);
    if (!m) return std::nullopt;
    return m->captured(0).toLongLong();
}

bool MetadataMatch::looksLikeAnime(const MediaItem& item) {
    // Whole words only, since "ona" and "ova" also occur inside ordinary words such as "personal"
    // or "Casanova".
    static const Regex onaOva(u"\\b(?:ona|ova)\\b");
    if (item.anilistId()) return true;
    const QString id = item.id().toLower();
    if (id.contains(u"anilist-") || id.contains(u"anilist:")) return true;
    QStringList parts = item.genres();
    parts += item.tags();
    parts << item.group().value_or(QString()) << item.subtitle().value_or(QString());
    // Lower-cased before both tests, as neither the substring search nor the pattern ignores case.
    const QString text = parts.join(u' ').toLower();
    return text.contains(u"anime") || onaOva.test(text);
}

QString MetadataMatch::languageTag() {
    const IptvLocale locale = IptvLocaleHints::contentLocale();
    // Without a country the language stands alone, with no trailing dash.
    if (locale.country.isEmpty()) return locale.language;
    return locale.language + u'-' + locale.country;
}

QString MetadataMatch::languageCode() {
    return IptvLocaleHints::contentLocale().language.toLower();
}

// Local files are never enriched, and media servers only when the caller's flag allows it. An
// origin without a case of its own is enriched, so a new one that must not be needs a case here.
bool MetadataMatch::shouldEnrich(MediaOrigin origin, bool enrichMediaServers) {
    switch (origin) {
    case MediaOrigin::localFile:
        return false;
    case MediaOrigin::jellyfin:
    case MediaOrigin::emby:
    case MediaOrigin::plex:
        return enrichMediaServers;
    default:
        return true;
    }
}

bool MetadataMatch::isThinCast(const QList<CastMember>& cast) {
    for (const CastMember& m : cast) {
        // A member without a character has an empty role, which is neither of the two, so a single
        // such member makes the cast a full one.
        const QString role = m.character().value_or(QString()).trimmed().toLower();
        if (role != u"director" && role != u"creator") return false;
    }
    return true;
}

MediaDetails MetadataMatch::fillMissing(const MediaDetails& primary, const MediaDetails& fallback,
                                        DateTime now) {
    const MediaDetails::Data& p = primary.data();
    const MediaDetails::Data& f = fallback.data();
    MediaDetails::Data d = p;
    // The id and the title are plain strings rather than optionals, so emptiness stands for
    // missing.
    d.id = p.id.isEmpty() ? f.id : p.id;
    d.title = p.title.isEmpty() ? f.title : p.title;
    d.mediaItemId = presentOr(p.mediaItemId, f.mediaItemId);
    d.tmdbId = presentOr(p.tmdbId, f.tmdbId);
    d.anilistId = presentOr(p.anilistId, f.anilistId);
    d.tvdbId = presentOr(p.tvdbId, f.tvdbId);
    d.simklId = blankOr(p.simklId, f.simklId);
    d.traktId = blankOr(p.traktId, f.traktId);
    d.imdbId = blankOr(p.imdbId, f.imdbId);
    d.plot = blankOr(p.plot, f.plot);
    d.posterUrl = blankOr(p.posterUrl, f.posterUrl);
    d.backdropUrl = blankOr(p.backdropUrl, f.backdropUrl);
    d.genres = listOr(p.genres, f.genres);
    d.tags = listOr(p.tags, f.tags);
    d.rating = presentOr(p.rating, f.rating);
    d.year = presentOr(p.year, f.year);
    d.runtime = presentOr(p.runtime, f.runtime);
    // A thin cast is replaced as a whole, its directors and creators included, but only when the
    // fallback has someone to offer.
    d.cast = isThinCast(p.cast) && !f.cast.isEmpty() ? f.cast : p.cast;
    d.trailerUrl = presentOr(p.trailerUrl, f.trailerUrl);
    d.trailerKey = blankOr(p.trailerKey, f.trailerKey);
    d.collectionName = blankOr(p.collectionName, f.collectionName);
    d.collectionId = presentOr(p.collectionId, f.collectionId);
    // Taken only when the primary lists no season at all and the fallback has at least one
    // episode. A primary with empty seasons keeps its own list.
    if (p.seasons.isEmpty() && hasEpisodes(f.seasons)) d.seasons = f.seasons;
    d.seasonNumber = presentOr(p.seasonNumber, f.seasonNumber);
    d.episodeNumber = presentOr(p.episodeNumber, f.episodeNumber);
    d.contentRating = blankOr(p.contentRating, f.contentRating);
    d.studio = blankOr(p.studio, f.studio);
    d.originalTitle = blankOr(p.originalTitle, f.originalTitle);
    d.releaseDate = blankOr(p.releaseDate, f.releaseDate);
    d.updatedAt = now;
    return MediaDetails(std::move(d));
}

MediaDetails MetadataMatch::overlayPresentation(const MediaDetails& base, const MediaDetails& overlay,
                                                DateTime now) {
    const MediaDetails::Data& b = base.data();
    const MediaDetails::Data& o = overlay.data();
    MediaDetails::Data d = b;
    if (!o.id.isEmpty()) d.id = o.id;
    if (!o.title.isEmpty()) d.title = o.title;
    // The base wins here, unlike for the provider ids below, so the record stays tied to the item
    // it was made for.
    d.mediaItemId = presentOr(b.mediaItemId, o.mediaItemId);
    d.tmdbId = presentOr(o.tmdbId, b.tmdbId);
    d.anilistId = presentOr(o.anilistId, b.anilistId);
    d.imdbId = presentOr(o.imdbId, b.imdbId);
    d.tvdbId = presentOr(o.tvdbId, b.tvdbId);
    d.simklId = blankOr(o.simklId, b.simklId);
    d.traktId = blankOr(o.traktId, b.traktId);
    d.plot = blankOr(o.plot, b.plot);
    d.posterUrl = blankOr(o.posterUrl, b.posterUrl);
    d.backdropUrl = blankOr(o.backdropUrl, b.backdropUrl);
    d.genres = listOr(o.genres, b.genres);
    // Any overlay cast wins, even a thin one; fillMissing is stricter here.
    if (!o.cast.isEmpty()) d.cast = o.cast;
    d.tags = listOr(o.tags, b.tags);
    d.rating = presentOr(o.rating, b.rating);
    d.year = presentOr(o.year, b.year);
    d.runtime = presentOr(o.runtime, b.runtime);
    d.trailerUrl = presentOr(o.trailerUrl, b.trailerUrl);
    d.trailerKey = presentOr(o.trailerKey, b.trailerKey);
    d.collectionId = presentOr(o.collectionId, b.collectionId);
    d.collectionName = presentOr(o.collectionName, b.collectionName);
    // Seasons, like the season and episode numbers below, belong to the structure: the overlay
    // supplies them only where the base has none.
    d.seasons = b.seasons.isEmpty() ? o.seasons : b.seasons;
    d.seasonNumber = presentOr(b.seasonNumber, o.seasonNumber);
    d.episodeNumber = presentOr(b.episodeNumber, o.episodeNumber);
    d.contentRating = blankOr(o.contentRating, b.contentRating);
    d.studio = blankOr(o.studio, b.studio);
    d.originalTitle = blankOr(o.originalTitle, b.originalTitle);
    d.releaseDate = blankOr(o.releaseDate, b.releaseDate);
    d.updatedAt = now;
    return MediaDetails(std::move(d));
}

MediaItem MetadataMatch::mergeOntoItem(const MediaItem& item, const MediaDetails& details) {
    const MediaDetails::Data& dd = details.data();
    MediaItem::Data d = item.data();
    // Set without a condition, so the item points to this record even if it pointed to another
    // before.
    d.detailsId = dd.id;
    d.tmdbId = presentOr(dd.tmdbId, d.tmdbId);
    d.imdbId = presentOr(dd.imdbId, d.imdbId);
    d.tvdbId = presentOr(dd.tvdbId, d.tvdbId);
    d.anilistId = presentOr(dd.anilistId, d.anilistId);
    d.simklId = blankOr(dd.simklId, d.simklId);
    d.traktId = blankOr(dd.traktId, d.traktId);
    d.plot = blankOr(dd.plot, d.plot);
    d.posterUrl = blankOr(dd.posterUrl, d.posterUrl);
    d.backdropUrl = blankOr(dd.backdropUrl, d.backdropUrl);
    // The thumbnail follows the details' poster, so both show the same art. Without a poster the
    // item keeps its own thumbnail.
    d.thumbnailUrl = blankOr(dd.posterUrl, d.thumbnailUrl);
    d.genres = listOr(dd.genres, d.genres);
    d.rating = presentOr(dd.rating, d.rating);
    d.year = presentOr(dd.year, d.year);
    d.originalTitle = blankOr(dd.originalTitle, d.originalTitle);
    d.contentRating = blankOr(dd.contentRating, d.contentRating);
    d.studio = blankOr(dd.studio, d.studio);
    d.releaseDate = blankOr(dd.releaseDate, d.releaseDate);
    if (const std::optional<QString> trailer = details.youtubeTrailerUrl(); nonBlank(trailer))
        d.trailerUrl = trailer->trimmed();
    // Built from the details alone, not from the merged values: the year 1999 with the genres
    // Action, Sci-Fi and Drama gives "1999 · Action, Sci-Fi". When the details have neither, the
    // item's subtitle stays.
    QStringList parts;
    if (dd.year) parts << QString::number(*dd.year);
    if (!dd.genres.isEmpty()) parts << dd.genres.mid(0, 2).join(u", ");
    const QString subtitle = parts.join(u" \u00B7 ");
    if (!subtitle.isEmpty()) d.subtitle = subtitle;
    return MediaItem(std::move(d));
}

} // namespace zelv

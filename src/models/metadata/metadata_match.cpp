/*
 * Decides by origin whether an item is enriched, and lays a details record over an item. Details
 * win field by field, and the item's own value fills each gap, so a sparse record does not erase
 * what the source supplied.
 */
#include "models/metadata/metadata_match.h"

namespace zelv {

namespace {

// Text made only of whitespace counts as missing too.
bool blank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// When both are blank the item's value is returned as it stands.
std::optional<QString> textOr(const std::optional<QString>& d, const std::optional<QString>& i) {
    return blank(d) ? i : d;
}

} // namespace

bool MetadataMatch::shouldEnrich(MediaOrigin origin, bool enrichMediaServers) {
    switch (origin) {
    case MediaOrigin::localFile:
        return false;
    case MediaOrigin::jellyfin:
    case MediaOrigin::emby:
    case MediaOrigin::plex:
        return enrichMediaServers;
    // Covers the remaining origins, such as url, torrent and download; an origin added to the enum
    // is enriched unless it gets its own case.
    default:
        return true;
    }
}

MediaItem MetadataMatch::mergeOntoItem(const MediaItem& item, const MediaDetails& details) {
    const MediaDetails::Data& d = details.data();
    // Year 1999 with genres Action, Drama and Comedy gives "1999 · Action, Drama". Joining a list
    // leaves no stray separator when either part is missing.
    QStringList parts;
    if (d.year) parts << QString::number(*d.year);
    if (!d.genres.isEmpty()) parts << d.genres.mid(0, 2).join(QStringLiteral(", "));
    const QString subtitle = parts.join(QStringLiteral(" \u00B7 "));
    // The record's own trailer link comes first; the YouTube link is asked for only when that is
    // absent or empty.
    std::optional<QString> trailer =
        d.trailerUrl && !d.trailerUrl->isEmpty() ? d.trailerUrl : details.youtubeTrailerUrl();
    MediaItem::CopyWith c;
    c.detailsId = d.id;
    c.tmdbId = d.tmdbId ? d.tmdbId : item.tmdbId();
    c.imdbId = d.imdbId ? d.imdbId : item.imdbId();
    c.tvdbId = d.tvdbId ? d.tvdbId : item.tvdbId();
    c.anilistId = d.anilistId ? d.anilistId : item.anilistId();
    c.simklId = textOr(d.simklId, item.simklId());
    c.traktId = textOr(d.traktId, item.traktId());
    c.plot = textOr(d.plot, item.plot());
    c.posterUrl = textOr(d.posterUrl, item.posterUrl());
    c.backdropUrl = textOr(d.backdropUrl, item.backdropUrl());
    // The thumbnail takes the poster as well, falling back to the item's thumbnail and not to its
    // poster.
    c.thumbnailUrl = textOr(d.posterUrl, item.thumbnailUrl());
    if (!d.genres.isEmpty()) c.genres = d.genres;
    c.rating = d.rating ? d.rating : item.rating();
    c.year = d.year ? d.year : item.year();
    c.originalTitle = textOr(d.originalTitle, item.originalTitle());
    c.contentRating = textOr(d.contentRating, item.contentRating());
    c.studio = textOr(d.studio, item.studio());
    c.releaseDate = textOr(d.releaseDate, item.releaseDate());
    c.trailerUrl = textOr(trailer, item.trailerUrl());
    if (!subtitle.isEmpty()) c.subtitle = subtitle;
    return item.copyWith(c);
}

} // namespace zelv

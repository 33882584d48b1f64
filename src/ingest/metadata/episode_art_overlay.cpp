/*
 * Fills gaps in a series' episodes from separately fetched season data, without replacing details
 * that look genuine. needsStill and isGenericEpisodeTitle judge whether a picture or title is only
 * a placeholder; episodeNeedsArt uses them to tell whether an episode lacks something, and
 * mergeSeason uses them again to choose which fields to overwrite. The TMDB variant converts its
 * rows and goes through the same merge. Inputs are never modified: a merge returns a new
 * SeriesInfo, or nullopt when nothing changed.
 */
#include "ingest/metadata/episode_art_overlay.h"

#include "base/regex.h"

#include <QHash>
#include <QUrl>

namespace zelv {

namespace {

QString trimmedOf(const std::optional<QString>& s) {
    return s ? s->trimmed() : QString();
}

QStringList seriesArt(const SeriesInfo& info, const MediaItem& series) {
    QStringList out;
    for (const std::optional<QString>& s : {series.posterUrl(), series.thumbnailUrl(), series.backdropUrl(),
                                            info.coverUrl(), info.backdropUrl()}) {
        const QString t = trimmedOf(s);
        if (!t.isEmpty()) out << t;
    }
    return out;
}

} // namespace

bool EpisodeArtOverlay::isGenericEpisodeTitle(const QString& title, int64_t episodeNumber) {
    // Anchored at both ends, so "Ep. 12 - Pilot" counts as a real title. 0* takes the leading
    // zeros: "Episode 05" captures "5". For "Episode 0" it gives the zero back, since \d+ needs
    // one digit.
    static const Regex generic(u"^(?:episode|\u00E9pisode|ep\\.?)\\s*0*(\\d+)$", Regex::CaseInsensitive);
    const QString t = title.trimmed();
    if (t.isEmpty()) return true;
    const std::optional<RegexMatch> m = generic.firstMatch(t);
    if (!m) return false;
    bool ok = false;
    const qlonglong n = m->captured(1).toLongLong(&ok);
    // The number must be the episode's own: "Episode 7" on episode 3 is kept as a real title.
    // Digits too long for the integer type clear ok and also count as real.
    return ok && n == episodeNumber;
}

std::optional<QString> EpisodeArtOverlay::artFingerprint(const QString& url) {
    const QString text = url.trimmed();
    if (text.isEmpty()) return std::nullopt;
    QString last = text;
    const QUrl parsed(text);
    if (parsed.isValid() && !parsed.path().isEmpty()) {
        const QString path = parsed.path(QUrl::FullyDecoded);
        const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
        if (!segments.isEmpty()) last = segments.last();
    }
    const QString name = last.mid(last.lastIndexOf(u'/') + 1).trimmed().toLower();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

// An episode picture that merely repeats the series' poster, cover or backdrop counts as missing,
// whether the address is identical or only the file name matches.
bool EpisodeArtOverlay::needsStill(const SeriesEpisode& episode, const SeriesInfo& info,
                                   const MediaItem& series) {
    const QString image = trimmedOf(episode.thumbnailUrl());
    if (image.isEmpty()) return true;
    const QStringList art = seriesArt(info, series);
    if (art.contains(image)) return true;
    const std::optional<QString> own = artFingerprint(image);
    // Without this return, an empty fingerprint would equal that of any series picture that has
    // none either, as two empty optionals compare equal.
    if (!own) return false;
    for (const QString& a : art)
        if (artFingerprint(a) == own) return true;
    return false;
}

// A missing duration or air date alone does not make this true, although mergeSeason fills those
// too.
bool EpisodeArtOverlay::episodeNeedsArt(const SeriesEpisode& episode, const SeriesInfo& info,
                                        const MediaItem& series) {
    return needsStill(episode, info, series) ||
           isGenericEpisodeTitle(episode.title(), episode.episodeNumber()) ||
           trimmedOf(episode.plot()).isEmpty();
}

// Rows are matched by episode number alone and their seasonNumber is not read, so the caller must
// pass rows of the given season only.
std::optional<SeriesInfo> EpisodeArtOverlay::mergeSeason(const SeriesInfo& info, int64_t season,
                                                         const QList<SeasonEpisodeArt>& arts,
                                                         const MediaItem& series) {
    if (arts.isEmpty()) return std::nullopt;
    // Holds pointers into arts, which must stay unchanged while the map is in use.
    QHash<int64_t, const SeasonEpisodeArt*> byNumber;
    for (const SeasonEpisodeArt& a : arts)
        byNumber.insert(a.episodeNumber, &a); // a later one wins
    bool changed = false;
    QList<SeriesSeason> seasons = info.seasons();
    for (SeriesSeason& s : seasons) {
        if (s.seasonNumber() != season) continue;
        QList<SeriesEpisode> episodes = s.episodes();
        bool seasonChanged = false;
        for (SeriesEpisode& e : episodes) {
            const SeasonEpisodeArt* art = byNumber.value(e.episodeNumber());
            if (!art) continue;
            SeriesEpisode::CopyWith c;
            if (needsStill(e, info, series)) {
                const QString still = trimmedOf(art->stillUrl);
                if (!still.isEmpty()) c.thumbnailUrl = still;
            }
            if (trimmedOf(e.plot()).isEmpty()) {
                const QString plot = trimmedOf(art->plot);
                if (!plot.isEmpty()) c.plot = plot;
            }
            if (isGenericEpisodeTitle(e.title(), e.episodeNumber())) {
                const QString title = trimmedOf(art->title);
                if (!title.isEmpty()) c.title = title;
            }
            // A duration under one second, such as 0, is treated as unknown.
            if (art->runtime && (!e.duration() || *e.duration() < std::chrono::seconds(1)))
                c.duration = art->runtime;
            if (!e.airDate() && art->airDate) c.airDate = art->airDate;
            // With no field set the episode is left alone, which keeps the changed flags false and
            // lets the merge end in nullopt.
            if (!c.thumbnailUrl && !c.plot && !c.title && !c.duration && !c.airDate) continue;
            e = e.copyWith(c);
            seasonChanged = true;
        }
        if (!seasonChanged) continue;
        SeriesSeason::Data d = s.data();
        d.episodes = std::move(episodes);
        s = SeriesSeason(std::move(d));
        changed = true;
    }
    if (!changed) return std::nullopt;
    SeriesInfo::Data d = info.data();
    d.seasons = std::move(seasons);
    return SeriesInfo(std::move(d));
}

// Rows keep their order, so for a repeated episode number the later row wins here as well.
std::optional<SeriesInfo> TmdbEpisodeStills::mergeSeason(const SeriesInfo& info, int64_t season,
                                                         const QList<TmdbSeasonEpisode>& rows,
                                                         const MediaItem& series) {
    QList<SeasonEpisodeArt> arts;
    arts.reserve(rows.size());
    for (const TmdbSeasonEpisode& r : rows)
        arts.append(SeasonEpisodeArt{.episodeNumber = r.episodeNumber,
                                     .seasonNumber = r.seasonNumber,
                                     .title = r.name,
                                     .plot = r.overview,
                                     .stillUrl = r.stillUrl,
                                     .runtime = r.runtime,
                                     .airDate = r.airDate});
    return EpisodeArtOverlay::mergeSeason(info, season, arts, series);
}

} // namespace zelv

/*
 * Ranks local items for a recommendation shelf and picks those to continue watching. For
 * recommendations, history and favourites are first summed into weights by group, genre and
 * origin, each candidate is scored against them, and diversify cuts the sorted list down while
 * limiting repeats of a group or genre. Both shelves list a title once by an identity key, but
 * each has its own key function, and the two forms must not be mixed.
 */
#include "services/metadata/local_recommender.h"

#include "ingest/rules/vod_grouping.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

bool isDocumentaryLike(const QString& genre) {
    static const QSet<QString> kGenres = {QStringLiteral("biography"),   QStringLiteral("biographical"),
                                          QStringLiteral("biopic"),      QStringLiteral("autobiography"),
                                          QStringLiteral("documentary"), QStringLiteral("docudrama")};
    return kGenres.contains(genre);
}

QString trimmedLower(const QString& s) {
    return s.trimmed().toLower();
}

void absorbGenres(QHash<QString, double>& weights, const MediaItem& item, double w) {
    for (const QString& g : item.genres()) {
        const QString key = trimmedLower(g);
        if (!key.isEmpty()) weights[key] += w;
    }
}

QString trimmedText(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

// An item never watched counts as time 0 and so sorts behind the watched ones.
int64_t watchedMicros(const MediaItem& item) {
    return item.lastWatchedAt() ? item.lastWatchedAt()->micros() : 0;
}

} // namespace

bool LocalRecommender::isContinueUpNext(const MediaItem& item) {
    return item.tags().contains(kUpNextTag);
}

// Both bounds are exclusive: 0.02 is still unstarted and 0.95 is finished. An episode tagged as up
// next is let in below the lower bound too, since it normally has no progress yet. NaN is never a
// candidate.
bool LocalRecommender::isContinueWatchingCandidate(const MediaItem& item) {
    const double p = item.progress();
    if (std::isnan(p)) return false;
    if (p > 0.02 && p < 0.95) return true;
    return item.isEpisode() && isContinueUpNext(item) && p < 0.95;
}

// Recommend compares candidates, history, favourites, boosts and the titles finished elsewhere by
// this key, so a change to any prefix or to the order of the tests must be matched by whoever
// builds those keys. A series without ids falls back to normalized title and year, and with no
// year the key ends in a bare "|".
QString LocalRecommender::tasteIdentityKey(const MediaItem& item) {
    if (item.kind() == MediaKind::series) {
        if (item.anilistId().value_or(0) > 0)
            return QStringLiteral("al:") + QString::number(*item.anilistId());
        if (item.tmdbId().value_or(0) > 0)
            return QStringLiteral("tmdb-tv:") + QString::number(*item.tmdbId());
        return QStringLiteral("series:") + VodGrouping::normalizeTitle(item.title()) + u'|' +
               (item.year() ? QString::number(*item.year()) : QString());
    }
    // Episodes of one series share a key here, for example "series-id:s7", so they count as one
    // title.
    if (item.seriesId() && !item.seriesId()->trimmed().isEmpty())
        return QStringLiteral("series-id:") + item.seriesId()->trimmed();
    if (!item.isEpisode())
        if (const std::optional<QString> key = VodGrouping::groupKey(item))
            return QStringLiteral("vod:") + *key;
    return QStringLiteral("id:") + item.id();
}

QString LocalRecommender::primaryGenre(const MediaItem& item) {
    for (const QString& g : item.genres()) {
        const QString key = trimmedLower(g);
        if (!key.isEmpty()) return key;
    }
    return {};
}

QList<MediaItem> LocalRecommender::recommend(const QList<MediaItem>& candidates,
                                             const QList<MediaItem>& history,
                                             const QHash<QString, double>& boosts,
                                             const QList<MediaItem>& favourites, DateTime now,
                                             const QSet<QString>& finishedElsewhere) const {
    if (candidates.isEmpty()) return {};
    QSet<QString> historyIds;
    QHash<QString, int64_t> groupWeights;
    QHash<int, int64_t> originWeights;
    QHash<QString, double> genreWeights;
    // Keys finished elsewhere must already be in tasteIdentityKey form, or they exclude nothing.
    QSet<QString> finished = finishedElsewhere;
    QSet<QString> started, favourite;

    const qsizetype n = history.size();
    for (qsizetype i = 0; i < n; ++i) {
        const MediaItem& h = history[i];
        // Weight falls with position: three entries count 3, 2 and 1. The list has to come newest
        // first for recent taste to lead.
        const double w = double(n - i);
        historyIds.insert(h.id());
        if (h.group()) groupWeights[*h.group()] += std::lround(w);
        originWeights[int(h.origin())] += std::lround(w);
        absorbGenres(genreWeights, h, w);
        // A finished title has already added its weights above, so it still shapes taste while
        // being barred from the shelf itself.
        if (h.progress() >= 0.95) {
            finished.insert(tasteIdentityKey(h));
            continue;
        }
        if (isContinueWatchingCandidate(h)) started.insert(tasteIdentityKey(h));
    }
    const qsizetype m = favourites.size();
    for (qsizetype i = 0; i < m; ++i) {
        const MediaItem& f = favourites[i];
        // Two favourites weigh 1.1 and 0.55. Group weights round both to 1, while genre weights
        // keep the fractions.
        const double w = double(m - i) * 0.55;
        favourite.insert(tasteIdentityKey(f));
        if (f.group()) groupWeights[*f.group()] += std::lround(w);
        absorbGenres(genreWeights, f, w);
    }
    const bool hasSignals =
        !genreWeights.isEmpty() || !groupWeights.isEmpty() || !boosts.isEmpty() || !favourite.isEmpty();
    const int hour = now.toLocal().civil().hour;

    QList<Scored> kept;
    kept.reserve(candidates.size());
    for (const MediaItem& c : candidates) {
        const QString k = tasteIdentityKey(c);
        if (finished.contains(k)) continue;
        const bool isFavourite = favourite.contains(k);
        // Started titles belong to the other shelf, but a favourite stays eligible.
        if (started.contains(k) && !isFavourite) continue;
        double s = 0;
        // The score s orders the shelf, while e gathers only the parts that tie the candidate to
        // the user: progress, group, genre, favourite and boost. Origin, artwork, recency and time
        // of day raise s but are no evidence of taste.
        double e = 0;
        const double p = c.progress();
        if (p > 0 && p < 0.95) {
            s = 50 + 20 * p;
            e = 50;
        }
        if (c.group())
            if (const auto it = groupWeights.constFind(*c.group()); it != groupWeights.cend()) {
                s += double(*it);
                e += double(*it);
            }
        // Origin is a weak hint and capped: ten history entries of one origin sum to 55, and 55 *
        // 0.35 = 19.25 is cut to 12.
        s += std::clamp(double(originWeights.value(int(c.origin()), 0)) * 0.35, 0.0, 12.0);
        bool hasGenres = false;
        bool documentary = false;
        double g = 0;
        for (const QString& raw : c.genres()) {
            const QString genre = trimmedLower(raw);
            if (genre.isEmpty()) continue;
            hasGenres = true;
            if (const auto it = genreWeights.constFind(genre); it != genreWeights.cend())
                g += *it;
            else if (isDocumentaryLike(genre))
                documentary = true;
        }
        if (g > 0) {
            // Capped so that a long history in one genre cannot drown the other signals.
            s += std::min(g, 40.0);
            e += std::min(g, 40.0);
        } else if (!genreWeights.isEmpty()) {
            // Known genres that all miss the user's taste cost 18; having no genres at all costs
            // only 2, as nothing is known against the title.
            s -= hasGenres ? 18 : 2;
        }
        // Comes on top of the 18 above, so an unrelated documentary loses 53 when genre weights
        // exist. One matching genre cancels both.
        if (documentary && !(g > 0)) s -= 35;
        if (isFavourite) {
            s += 18;
            e += 18;
        }
        if (const auto it = boosts.constFind(k); it != boosts.cend() && *it > 0) {
            s += *it;
            e += *it;
        }
        if (c.tmdbId() || c.anilistId()) s += 3;
        if (c.posterUrl() || c.thumbnailUrl()) s += 1.5;
        if (c.lastWatchedAt()) {
            const int64_t hours = (now.micros() - c.lastWatchedAt()->micros()) / 3'600'000'000LL;
            // Fades over three days: watched 12 hours ago gives 0.4 * 60 = 24, and after 72 hours
            // nothing. The clamp also holds a time in the future to the maximum of 28.8.
            s += 0.4 * double(std::clamp<int64_t>(72 - hours, 0, 72));
        }
        if (historyIds.contains(c.id()) && p >= 0.95) s -= 30;
        if (c.kind() == MediaKind::live && hour >= 18 && hour <= 23) s += 8;
        // With no signals everything stays, so a new user still gets a shelf. Otherwise a
        // candidate needs evidence, or, having no genres to judge by, a score of at least 8 from
        // the other parts.
        if (!hasSignals || e >= 1 || (!hasGenres && s >= 8)) kept.append({c, s});
    }
    // The stable sort leaves equal scores in the order of the candidates.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    return diversify(kept);
}

// Expects its input sorted best first. The first pass sets aside titles whose group or first genre
// has reached its cap, and the second fills the remaining places with them in score order, so the
// caps shift titles back but do not leave the shelf short.
QList<MediaItem> LocalRecommender::diversify(const QList<Scored>& scored) {
    QList<MediaItem> out;
    QSet<QString> seen;
    QHash<QString, int> groups;
    QHash<QString, int> genres;
    QList<MediaItem> deferred;
    auto take = [&](const MediaItem& item, const QString& key) {
        // Needed for the second pass: a key is marked only when taken, so two copies of one title
        // may both have been deferred.
        if (seen.contains(key)) return;
        seen.insert(key);
        out.append(item);
        const QString group = item.group() ? item.group()->trimmed() : QString();
        if (!group.isEmpty()) ++groups[group];
        const QString genre = primaryGenre(item);
        if (!genre.isEmpty()) ++genres[genre];
    };
    for (const Scored& s : scored) {
        if (out.size() >= kRecommendLimit) break;
        const QString key = tasteIdentityKey(s.item);
        if (seen.contains(key)) continue;
        const QString group = s.item.group() ? s.item.group()->trimmed() : QString();
        const QString genre = primaryGenre(s.item);
        const bool overGroup = !group.isEmpty() && groups.value(group) >= kGroupCap;
        const bool overGenre = !genre.isEmpty() && genres.value(genre) >= kGenreCap;
        if (overGroup || overGenre)
            deferred.append(s.item);
        else
            take(s.item, key);
    }
    for (const MediaItem& item : std::as_const(deferred)) {
        if (out.size() >= kRecommendLimit) break;
        take(item, tasteIdentityKey(item));
    }
    return out;
}

// Tries the ids from widest to narrowest, so copies of a title from different sources meet under
// one key. Live and catch-up items skip the film steps and, lacking AniList and Simkl ids, are
// told apart by their own id. Episodes use series-wide ids first, so a series takes one place.
QString LocalRecommender::continueWatchingKey(const MediaItem& item, const TitleKeys& keys) {
    if (item.anilistId() && *item.anilistId() > 0) return u"al:" + QString::number(*item.anilistId());
    if (const QString simkl = trimmedText(item.simklId()); !simkl.isEmpty()) return u"simkl:" + simkl;
    const bool seriesLike = item.kind() == MediaKind::series || item.isEpisode();
    if (!seriesLike) {
        const bool live = item.kind() == MediaKind::live || item.kind() == MediaKind::catchup;
        if (!live) {
            if (item.tmdbId() && *item.tmdbId() > 0) return u"tmdb:" + QString::number(*item.tmdbId());
            if (keys.groupKey)
                if (const std::optional<QString> family = keys.groupKey(item)) return u"vod:" + *family;
        }
        return u"id:" + item.id();
    }
    if (item.tmdbId() && *item.tmdbId() > 0) return u"tmdb:" + QString::number(*item.tmdbId());
    if (const QString series = trimmedText(item.seriesId()); !series.isEmpty()) return u"series:" + series;
    if (const QString stream = trimmedText(item.streamId()); !stream.isEmpty()) return u"stream:" + stream;
    return u"id:" + item.id();
}

QList<MediaItem> LocalRecommender::continueWatching(const QList<MediaItem>& history,
                                                    const TitleKeys& keys) const {
    QList<MediaItem> candidates;
    for (const MediaItem& entry : history)
        if (isContinueWatchingCandidate(entry)) candidates.append(entry);
    // Sorting comes before the duplicate check, so the copy kept for each key is the one watched
    // last, such as the latest episode of a series.
    std::stable_sort(candidates.begin(), candidates.end(), [](const MediaItem& a, const MediaItem& b) {
        return watchedMicros(a) > watchedMicros(b);
    });
    QList<MediaItem> out;
    QSet<QString> taken;
    for (const MediaItem& entry : std::as_const(candidates)) {
        if (out.size() >= kContinueWatchingLimit) break;
        const QString key = continueWatchingKey(entry, keys);
        if (taken.contains(key)) continue;
        taken.insert(key);
        out.append(entry);
    }
    return out;
}

} // namespace zelv

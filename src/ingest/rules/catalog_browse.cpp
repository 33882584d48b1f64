/*
 * Filters and orders catalogue titles, and works out the watched keys, ranks and norms those steps
 * need. applyCatalogBrowse runs the whole path: catalogItemMatchesBrowse tests each candidate, the
 * sort keys of those that pass are worked out once, and sortKeyed orders and cuts them through
 * compareKeyed. catalogSortByDisplayTitle takes the same sorting path without the filters. The
 * watched test rests on catalogWatchKeys, which writes the keys of history items and candidates
 * alike, so one key in common is a match.
 */
#include "ingest/rules/catalog_browse.h"

#include "ingest/rules/vod_grouping.h"

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

constexpr double kWatchedProgress = 0.9;

bool nonBlank(const std::optional<QString>& s) {
    return s && !s->trimmed().isEmpty();
}

// Ids of zero or below count as absent, so they never form a key that unrelated items would share.
bool positive(const std::optional<int64_t>& v) {
    return v && *v > 0;
}

// A NaN progress counts as unfinished. The bound is inclusive: 0.9 is finished, 0.89 is not.
bool finishedProgress(double p) {
    return !std::isnan(p) && p >= kWatchedProgress;
}

// Walks the smaller set and probes the larger: three chosen genres against a set of twenty cost at
// most three lookups. An empty set shares nothing.
bool shares(const QSet<QString>& a, const QSet<QString>& b) {
    const QSet<QString>& small = a.size() <= b.size() ? a : b;
    const QSet<QString>& large = a.size() <= b.size() ? b : a;
    return std::any_of(small.cbegin(), small.cend(),
                       [&large](const QString& g) { return large.contains(g); });
}

} // namespace

// The first identifier found wins, and its prefix keeps the number spaces apart: for a series,
// AniList 21 gives "al:21" and TMDB 21 gives "tmdb-tv:21". A series with neither id falls back on
// its normalised title and year, with nothing after the bar when the year is unknown. Other items
// take their series id, then the VOD group key, and last their own id.
QString tasteIdentityKey(const MediaItem& item) {
    if (item.kind() == MediaKind::series) {
        if (positive(item.anilistId())) return u"al:" + QString::number(*item.anilistId());
        if (positive(item.tmdbId())) return u"tmdb-tv:" + QString::number(*item.tmdbId());
        return u"series:" + VodGrouping::normalizeTitle(item.title()) + u'|' +
               (item.year() ? QString::number(*item.year()) : QString());
    }
    if (nonBlank(item.seriesId())) return u"series-id:" + item.seriesId()->trimmed();
    // An episode skips the group key, so without a series id it stands for itself alone.
    if (!item.isEpisode())
        if (const std::optional<QString> key = VodGrouping::groupKey(item)) return u"vod:" + *key;
    return u"id:" + item.id();
}

// Returns several keys because two copies of one title may carry different ids: a history entry
// and a candidate that share nothing but an IMDb id still meet under "imdb:". The id and taste
// keys are present for any item, the others only when their source value is usable. A change to a
// key's form acts on both sides of the watched test, since both are built here.
QStringList catalogWatchKeys(const MediaItem& item) {
    QStringList keys{u"id:" + item.id(), u"taste:" + tasteIdentityKey(item)};
    if (const std::optional<QString> group = VodGrouping::groupKey(item); group && !group->isEmpty())
        keys.append(u"group:" + *group);
    if (positive(item.tmdbId())) {
        const QString id = QString::number(*item.tmdbId());
        keys.append(u"tmdb:" + id);
        keys.append((item.kind() == MediaKind::series ? u"tmdb-tv:" : u"tmdb-movie:") + id);
    }
    // Trimming and lower-casing make " TT123" and "tt123" the same key.
    if (item.imdbId()) {
        if (const QString imdb = item.imdbId()->trimmed().toLower(); !imdb.isEmpty())
            keys.append(u"imdb:" + imdb);
    }
    if (positive(item.anilistId())) keys.append(u"al:" + QString::number(*item.anilistId()));
    if (positive(item.tvdbId())) keys.append(u"tvdb:" + QString::number(*item.tvdbId()));
    return keys;
}

// Stores all keys of each finished title as strings, so the index needs no access to the history
// list once it is built.
CatalogWatchedIndex::CatalogWatchedIndex(const QList<MediaItem>& history,
                                         const QList<TrackerStatusEntry>& trackerStatuses)
    : m_trackers(trackerStatuses) {
    for (const MediaItem& item : history) {
        // One finished episode does not make a finished series, so episodes leave no keys behind.
        if (item.isEpisode() || !finishedProgress(item.progress())) continue;
        for (const QString& key : catalogWatchKeys(item))
            m_keys.insert(key);
    }
}

// Asks the cheapest source first: the item's own progress, then the history keys, then the
// trackers. One positive answer is enough, so a title finished under another id is watched even
// when its own progress is 0.
bool CatalogWatchedIndex::isWatched(const MediaItem& item) const {
    if (item.isEpisode()) return false;
    if (finishedProgress(item.progress())) return true;
    if (!m_keys.isEmpty()) {
        for (const QString& key : catalogWatchKeys(item))
            if (m_keys.contains(key)) return true;
    }
    if (m_trackers.isEmpty()) return false;
    const std::optional<TrackerStatusEntry> status = m_trackers.lookup({.anilistId = item.anilistId(),
                                                                        .tmdbId = item.tmdbId(),
                                                                        .imdbId = item.imdbId(),
                                                                        .tvdbId = item.tvdbId(),
                                                                        .simklId = item.simklId(),
                                                                        .title = item.title(),
                                                                        .year = item.year()});
    // Any other tracker status, or no matching entry, leaves the title unwatched.
    return status && status->status() == TrackerStatusKind::completed;
}

// Preferences and items both pass through here, so " Drama" in one matches "drama" in the other.
QSet<QString> catalogNormGenreSet(const QStringList& genres) {
    QSet<QString> out;
    for (const QString& g : genres)
        if (const QString n = g.trimmed().toLower(); !n.isEmpty()) out.insert(n);
    return out;
}

QSet<QString> catalogItemGenreSet(const MediaItem& item, const QStringList& extraGenres) {
    QSet<QString> out = catalogNormGenreSet(item.genres());
    out.unite(catalogNormGenreSet(extraGenres));
    return out;
}

// The filters join as "and": not hidden as watched, at least one included genre if there are any,
// and no excluded genre. With drama included and horror excluded, a title tagged with both is
// dropped.
bool catalogItemMatchesBrowse(const MediaItem& item, const CatalogBrowsePrefs& prefs,
                              const QStringList& extraGenres, const CatalogWatchedIndex& watched) {
    if (prefs.hideWatched() && watched.isWatched(item)) return false;
    const QSet<QString> include = catalogNormGenreSet(prefs.includeGenres());
    const QSet<QString> exclude = catalogNormGenreSet(prefs.excludeGenres());
    // Without genre filters the item's own genre set need not be built.
    if (include.isEmpty() && exclude.isEmpty()) return true;
    const QSet<QString> genres = catalogItemGenreSet(item, extraGenres);
    // A title without genres fails any include list, but passes when there is only an exclude
    // list.
    if (!include.isEmpty() && (genres.isEmpty() || !shares(genres, include))) return false;
    if (!exclude.isEmpty() && shares(genres, exclude)) return false;
    return true;
}

// The separator keeps source "a" with id "bc" apart from source "ab" with id "c". Norms are stored
// and looked up under this key, so both sides must build it here.
QString catalogPopularityKey(const MediaItem& item) {
    return item.sourceId().value_or(QString()) + QChar(0x1F) + item.id();
}

// Turns raw popularity into a position within its source, because the figures of two sources need
// not share a scale. The most popular title of a source gets 1 and a sole last one gets 0. Items
// without a usable figure get no entry, which is not the same as a norm of 0.
CatalogPopularityNorms catalogPopularityNorms(const QList<MediaItem>& items) {
    QHash<QString, QList<const MediaItem*>> bySource;
    QStringList order;
    for (const MediaItem& item : items) {
        const std::optional<double>& p = item.popularity();
        // Missing, infinite, NaN and negative figures are left out before sorting; NaN would break
        // the ordering std::sort relies on. Zero is a valid popularity.
        if (!p || !std::isfinite(*p) || *p < 0) continue;
        const QString source = item.sourceId().value_or(QString());
        auto it = bySource.find(source);
        if (it == bySource.end()) {
            it = bySource.insert(source, {});
            order.append(source);
        }
        it->append(&item);
    }
    CatalogPopularityNorms norms;
    for (const QString& source : std::as_const(order)) {
        const QList<const MediaItem*>& group = bySource.value(source);
        QList<double> sorted;
        sorted.reserve(group.size());
        for (const MediaItem* item : group)
            sorted.append(*item->popularity());
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        const qsizetype n = sorted.size();
        // Caches the norm per distinct popularity, so equal figures need one binary search between
        // them.
        QHash<double, double> normOf;
        for (const MediaItem* item : group) {
            const double p = *item->popularity();
            auto it = normOf.constFind(p);
            if (it == normOf.constEnd()) {
                // A source with a single ranked title gives it 1, which also avoids dividing by n
                // - 1 = 0.
                double norm = 1.0;
                if (n > 1) {
                    // The first occurrence: equal popularities share the higher norm.
                    const qsizetype i =
                        std::lower_bound(sorted.cbegin(), sorted.cend(), p, std::greater<>()) -
                        sorted.cbegin();
                    // For 100, 50, 50, 10 the indexes found are 0, 1, 1, 3 and n - 1 is 3, so the
                    // norms are 1, 2/3, 2/3 and 0.
                    norm = double(n - 1 - i) / double(n - 1);
                }
                it = normOf.insert(p, norm);
            }
            norms.insert(catalogPopularityKey(*item), *it);
        }
    }
    return norms;
}

std::optional<int> catalogTmdbRank(const MediaItem& item, const CatalogPopularRank& popularRank) {
    if (!positive(item.tmdbId())) return std::nullopt;
    const auto it = popularRank.constFind(*item.tmdbId());
    if (it == popularRank.constEnd()) return std::nullopt;
    return *it;
}

namespace {

// One candidate with its sort keys worked out once: the display title is the costly one, and a
// sort compares each item many times.
struct Keyed {
    // Points into the caller's list, which must stay alive and unchanged until sortKeyed has
    // copied the items out.
    const MediaItem* item;
    QString title;
    // Rank and norm are filled for the popular sort only; there, an item that has a value goes
    // before one that has none.
    std::optional<int> rank;
    std::optional<double> norm;
};

// Negative when a goes first, positive when b does, 0 for a tie. Each case returns as soon as its
// own criterion decides; otherwise control falls to the title and id comparison below the switch,
// which every sort shares.
int compareKeyed(const Keyed& a, const Keyed& b, CatalogBrowseSort sort) {
    const MediaItem& x = *a.item;
    const MediaItem& y = *b.item;
    const auto byRating = [&]() {
        // An unknown rating becomes -1 and so sorts after a rating of 0; an unknown year likewise
        // becomes 0.
        const double rx = x.rating().value_or(-1);
        const double ry = y.rating().value_or(-1);
        return rx == ry ? 0 : (rx > ry ? -1 : 1);
    };
    const auto byYear = [&]() {
        const int64_t yx = x.year().value_or(0);
        const int64_t yy = y.year().value_or(0);
        return yx == yy ? 0 : (yx > yy ? -1 : 1);
    };
    int c = 0;
    switch (sort) {
    case CatalogBrowseSort::popular:
        // Any ranked title beats any unranked one, whatever their norms. Norms decide only when
        // both ranks are equal or both are missing: rank 40 with norm 0.1 goes before no rank with
        // norm 1.
        if (a.rank && b.rank && *a.rank != *b.rank) return *a.rank < *b.rank ? -1 : 1;
        if (a.rank.has_value() != b.rank.has_value()) return a.rank ? -1 : 1;
        if (a.norm && b.norm && *a.norm != *b.norm) return *a.norm > *b.norm ? -1 : 1;
        if (a.norm.has_value() != b.norm.has_value()) return a.norm ? -1 : 1;
        if ((c = byRating()) != 0) return c;
        if ((c = byYear()) != 0) return c;
        break;
    case CatalogBrowseSort::titleAsc:
        break;
    case CatalogBrowseSort::yearDesc:
        if ((c = byYear()) != 0) return c;
        break;
    case CatalogBrowseSort::ratingDesc:
        if ((c = byRating()) != 0) return c;
        break;
    }
    // As VodGrouping::compareDisplayTitle, with the titles already lower-cased.
    if ((c = a.title.compare(b.title)) != 0) return c;
    // Source id and item id settle equal titles, so the result does not depend on input order,
    // which neither std::sort nor std::partial_sort preserves for ties.
    if ((c = x.sourceId().value_or(QString()).compare(y.sourceId().value_or(QString()))) != 0) return c;
    return x.id().compare(y.id());
}

// Reorders the given list in place and returns copies of the first items, which no longer depend
// on the pointers in it.
QList<MediaItem> sortKeyed(QList<Keyed>& keyed, CatalogBrowseSort sort, int limit) {
    const auto less = [sort](const Keyed& a, const Keyed& b) { return compareKeyed(a, b, sort) < 0; };
    // A negative limit, or one at or above the size, means all. A limit of 20 over 500 items
    // orders only the best 20 and leaves the rest unsorted; a limit of 0 gives an empty list.
    const qsizetype n = limit >= 0 && limit < keyed.size() ? limit : keyed.size();
    if (n < keyed.size())
        std::partial_sort(keyed.begin(), keyed.begin() + n, keyed.end(), less);
    else
        std::sort(keyed.begin(), keyed.end(), less);
    QList<MediaItem> out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.append(*keyed.at(i).item);
    return out;
}

} // namespace

QList<MediaItem> applyCatalogBrowse(const QList<MediaItem>& items, const CatalogBrowsePrefs& prefs,
                                    const CatalogExtraGenres& extraGenres, int limit,
                                    const CatalogPopularRank& popularRank,
                                    const CatalogWatchedIndex& watched) {
    const bool popular = prefs.sort() == CatalogBrowseSort::popular;
    // The norms come from every candidate, before any is filtered out.
    const CatalogPopularityNorms norms = popular ? catalogPopularityNorms(items) : CatalogPopularityNorms{};
    QList<Keyed> kept;
    kept.reserve(items.size());
    for (const MediaItem& item : items) {
        // An empty function is allowed and means no extra genres.
        const QStringList extra = extraGenres ? extraGenres(item) : QStringList{};
        if (!catalogItemMatchesBrowse(item, prefs, extra, watched)) continue;
        // Built after the filter, so dropped titles never pay for a display title.
        Keyed k{&item, VodGrouping::displayTitle(item).toLower(), std::nullopt, std::nullopt};
        if (popular) {
            k.rank = catalogTmdbRank(item, popularRank);
            if (const auto it = norms.constFind(catalogPopularityKey(item)); it != norms.constEnd())
                k.norm = *it;
        }
        kept.append(std::move(k));
    }
    return sortKeyed(kept, prefs.sort(), limit);
}

// Uses the same tie-breaks as the browse sorts, so equal titles keep a fixed order here too.
QList<MediaItem> catalogSortByDisplayTitle(const QList<MediaItem>& items, int limit) {
    QList<Keyed> keyed;
    keyed.reserve(items.size());
    for (const MediaItem& item : items)
        keyed.append({&item, VodGrouping::displayTitle(item).toLower(), std::nullopt, std::nullopt});
    return sortKeyed(keyed, CatalogBrowseSort::titleAsc, limit);
}

CatalogPopularRank catalogPopularRankByTmdbId(const QList<MediaItem>& popular,
                                              const QList<MediaItem>& trending) {
    CatalogPopularRank ranks;
    // Advances only when an id is inserted, so ranks have no gaps. Trending 5, 7 and popular 7, 9
    // give 5 rank 0, 7 rank 1 and 9 rank 2.
    int next = 0;
    for (const QList<MediaItem>* list : {&trending, &popular})
        for (const MediaItem& item : *list)
            if (positive(item.tmdbId()) && !ranks.contains(*item.tmdbId()))
                ranks.insert(*item.tmdbId(), next++);
    return ranks;
}

} // namespace zelv

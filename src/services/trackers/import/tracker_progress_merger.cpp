/*
 * Merges the watch state that outside trackers report into the local history and catalogue. Each
 * entry that carries progress is matched to an item through a SimklMatchIndex; a film gets one new
 * progress value, a series gets a next episode in the history and a progress value of its own.
 * Writes collect in two ItemMaps, one seeded from the history and one holding catalogue
 * replacements, and finish turns them into new shared lists. The bulk merge knows only counts and
 * tags the episodes it numbers from them as guesses; applySeriesEpisodes later works from the real
 * episode list and removes guesses that fit none.
 */
#include "services/trackers/import/tracker_progress_merger.h"

#include "foundation/async/frame_scheduler.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/worker.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

// Progress is a fraction from 0 to 1. Comparisons treat exactly 0.02 as not yet started, and the
// same value is the tolerance in seasonEpisodeIsNextUp.
constexpr double kStarted = 0.02;
// From 0.95 on, an item counts as finished; exactly 0.95 is already outside the partial band.
constexpr double kFinished = 0.95;
// A new value must beat the stored one by more than this to be written, so 0.403 over a stored
// 0.40 is no change while 0.41 is. It keeps tiny differences from moving an item to the top of the
// history.
constexpr double kGain = 0.005;
// Cap on episodes numbered from a bare count, when no episode list is at hand: a count of 64
// yields episodes 1 to 40.
constexpr int kMaxGuessed = 40;

// Both ends are open: 0.02 and 0.95 are out, 0.03 and 0.94 are in, and an absent value is out.
bool inPartialBand(const std::optional<double>& p) {
    return p && *p > kStarted && *p < kFinished;
}

// Presence alone decides: an own value that is set but blank still wins over the other.
template <typename T> std::optional<T> orElse(const std::optional<T>& own, const std::optional<T>& other) {
    return own ? own : other;
}

SimklIds idsOf(const TrackerStatusEntry& e) {
    return SimklIds{.simkl = e.simklId(),
                    .tmdb = e.tmdbId(),
                    .imdb = e.imdbId(),
                    .tvdb = e.tvdbId(),
                    .anilist = e.anilistId()};
}

// The pointer leads into the caller's list and holds only while that list is alive and unmodified.
const TrackerEpisodeRef* findRef(const QList<TrackerEpisodeRef>& refs, int64_t season, int64_t episode) {
    for (const TrackerEpisodeRef& r : refs)
        if (r.season == season && r.episode == episode) return &r;
    return nullptr;
}

// Orders by season first, then episode, so S1E12 comes before S2E1. Season 0 sorts ahead of season
// 1.
bool epBefore(int64_t s1, int64_t e1, int64_t s2, int64_t e2) {
    return s1 < s2 || (s1 == s2 && e1 < e2);
}

// Strictly before the given episode, in list order; the episode itself is left out. For S1E4 and a
// list starting at S1E1 this gives S1E1 to S1E3, plus any season 0 entries in the list.
QList<TrackerProgressMerger::Pair> refsBefore(const QList<TrackerEpisodeRef>& refs, int64_t s, int64_t e) {
    QList<TrackerProgressMerger::Pair> out;
    for (const TrackerEpisodeRef& r : refs)
        if (epBefore(r.season, r.episode, s, e)) out.append({r.season, r.episode});
    return out;
}

// Counts along the list as it stands, so the refs must be in viewing order. The clamp makes a
// negative count give nothing and a count beyond the list give the whole list.
QList<TrackerProgressMerger::Pair> firstRefs(const QList<TrackerEpisodeRef>& refs, int64_t n) {
    QList<TrackerProgressMerger::Pair> out;
    n = std::clamp<int64_t>(n, 0, refs.size());
    for (int64_t i = 0; i < n; ++i)
        out.append({refs.at(i).season, refs.at(i).episode});
    return out;
}

// Numbers episodes from 1 without knowing whether they exist; a count of zero or less gives an
// empty list, which callers rely on for "nothing before episode 1".
QList<TrackerProgressMerger::Pair> seasonRun(int64_t season, int64_t count) {
    QList<TrackerProgressMerger::Pair> out;
    for (int64_t e = 1; e <= count; ++e)
        out.append({season, e});
    return out;
}

// Absent, zero and negative values all fail, so an entry in season 0 does not count as naming an
// episode where this is the test.
bool hasPositive(const std::optional<int64_t>& v) {
    return v && *v > 0;
}

DateTime watchTimeOf(const TrackerStatusEntry& e, const Clock& clock) {
    return e.updatedAt() ? *e.updatedAt() : clock.now();
}

} // namespace

// ---- pools ----

QList<MediaItem> TrackerMatchPools::chained() const {
    // The pools are joined in a fixed order, catalogue first, and null pools are skipped. An item
    // present in several pools appears several times in the result.
    QList<MediaItem> all;
    qsizetype n = 0;
    for (const ItemList* pool : {&catalog, &history, &watchlist, &vodItems})
        if (*pool) n += (*pool)->size();
    all.reserve(n);
    for (const ItemList* pool : {&catalog, &history, &watchlist, &vodItems})
        if (*pool) all.append(**pool);
    return all;
}

// The pools are taken by value so they live in the coroutine frame across the wait; the timer
// source is only referenced and must outlive the task.
QCoro::Task<SimklMatchIndex> buildTrackerMatchIndex(TrackerMatchPools pools, TimerSource& timers) {
    co_return co_await SimklMatchIndex::buildAsync(pools.chained(), timers, 1024);
}

// ---- the working map ----

namespace {

// Builds keys such as "t550|1x3". The leading letter keeps equal values from different id systems
// apart, and the season and episode at the end make one lookup land on one episode.
QString episodeToken(QChar kind, const QString& value, int64_t season, int64_t episode) {
    return kind + value + u'|' + QString::number(season) + u'x' + QString::number(episode);
}

// The tokens findHistoryEpisode may match an episode on.
QStringList episodeTokens(const MediaItem& item) {
    // Items without both numbers get no tokens and so can't be found through the episode index,
    // though they stay reachable by id.
    if (item.kind() == MediaKind::series || !item.isEpisode() || !item.seasonNumber() ||
        !item.episodeNumber())
        return {};
    const int64_t s = *item.seasonNumber();
    const int64_t e = *item.episodeNumber();
    // The letters and the normalising here (trimmed series id, lower-case IMDb id) must agree with
    // episodeSlots, which builds the lookup side. A change to one alone makes stored episodes
    // unfindable, and a merge would then add a second entry for them.
    QStringList out{episodeToken(u'i', item.id(), s, e)};
    if (item.seriesId()) out << episodeToken(u's', item.seriesId()->trimmed(), s, e);
    if (item.tmdbId()) out << episodeToken(u't', QString::number(*item.tmdbId()), s, e);
    if (item.anilistId()) out << episodeToken(u'a', QString::number(*item.anilistId()), s, e);
    if (item.simklId()) out << episodeToken(u'k', *item.simklId(), s, e);
    if (item.imdbId()) out << episodeToken(u'm', item.imdbId()->toLower(), s, e);
    out.removeDuplicates();
    return out;
}

} // namespace

// Seeding does not mark the map dirty, so an untouched history can be handed back as it was. When
// two items share an id, the later one replaces the earlier but keeps its place.
TrackerProgressMerger::ItemMap::ItemMap(const QList<MediaItem>& items) {
    m_slots.reserve(items.size());
    m_index.reserve(items.size());
    for (const MediaItem& item : items) {
        const auto it = m_index.constFind(item.id());
        if (it != m_index.cend()) {
            // The tokens are computed from what the slot holds, so the old item must be unindexed
            // before it is overwritten; afterwards its own tokens could no longer be derived.
            unindexEpisode(*it);
            m_slots[*it] = item;
            indexEpisode(*it);
            continue;
        }
        m_index.insert(item.id(), m_slots.size());
        m_slots.append(item);
        indexEpisode(m_slots.size() - 1);
    }
}

// The slot must hold an item. Each bucket is kept in ascending slot order, also when an item in
// the middle is replaced and indexed again.
void TrackerProgressMerger::ItemMap::indexEpisode(qsizetype slot) {
    for (const QString& token : episodeTokens(*m_slots.at(slot))) {
        QList<qsizetype>& bucket = m_episodes[token];
        bucket.insert(std::lower_bound(bucket.begin(), bucket.end(), slot), slot);
    }
}

// Must run while the slot still holds the item that was indexed, since it is read to find the
// buckets. Buckets left empty are erased.
void TrackerProgressMerger::ItemMap::unindexEpisode(qsizetype slot) {
    for (const QString& token : episodeTokens(*m_slots.at(slot))) {
        const auto it = m_episodes.find(token);
        if (it == m_episodes.end()) continue;
        it->removeOne(slot);
        if (it->isEmpty()) m_episodes.erase(it);
    }
}

// Gathers candidates under every id the series is known by, as history episodes may have been
// stored with any of them. This is a wide net: findHistoryEpisode still checks each candidate
// before accepting it.
QList<qsizetype> TrackerProgressMerger::ItemMap::episodeSlots(const MediaItem& series, const QString& key,
                                                              int64_t season, int64_t episode) const {
    QStringList tokens{episodeToken(u's', key, season, episode),
                       episodeToken(u's', series.id(), season, episode),
                       episodeToken(u'i', series.id(), season, episode)};
    if (series.streamId()) tokens << episodeToken(u's', *series.streamId(), season, episode);
    if (series.tmdbId()) tokens << episodeToken(u't', QString::number(*series.tmdbId()), season, episode);
    if (series.anilistId())
        tokens << episodeToken(u'a', QString::number(*series.anilistId()), season, episode);
    if (series.simklId()) tokens << episodeToken(u'k', *series.simklId(), season, episode);
    if (series.imdbId()) tokens << episodeToken(u'm', series.imdbId()->toLower(), season, episode);
    QList<qsizetype> out;
    for (const QString& token : std::as_const(tokens)) {
        const auto it = m_episodes.constFind(token);
        if (it != m_episodes.cend()) out += *it;
    }
    // One episode usually turns up under several tokens; sorting and removing repeats leaves each
    // slot once, in slot order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Replacing keeps the item's position, a new id goes to the end. The map becomes dirty even if the
// new item equals the old one, so callers must decide beforehand whether a write is worthwhile.
void TrackerProgressMerger::ItemMap::put(const MediaItem& item) {
    const auto it = m_index.constFind(item.id());
    if (it != m_index.cend()) {
        unindexEpisode(*it);
        m_slots[*it] = item;
        indexEpisode(*it);
    } else {
        m_index.insert(item.id(), m_slots.size());
        m_slots.append(item);
        indexEpisode(m_slots.size() - 1);
    }
    m_dirty = true;
}

// An unknown id does nothing and leaves the dirty flag alone.
void TrackerProgressMerger::ItemMap::remove(const QString& id) {
    const auto it = m_index.constFind(id);
    if (it == m_index.cend()) return;
    unindexEpisode(*it);
    // The slot is emptied, not taken out of the list, because the index and the episode buckets
    // store slot numbers that would shift otherwise.
    m_slots[*it].reset();
    m_index.erase(it);
    m_dirty = true;
}

// Gives null for an unknown id. The pointer leads into the slot storage, so a later put or remove
// can invalidate it; copy the item before changing the map.
const MediaItem* TrackerProgressMerger::ItemMap::find(const QString& id) const {
    const auto it = m_index.constFind(id);
    if (it == m_index.cend()) return nullptr;
    return &*m_slots.at(*it);
}

// Returns the items in slot order and passes over the slots that remove has emptied.
QList<MediaItem> TrackerProgressMerger::ItemMap::values() const {
    QList<MediaItem> out;
    out.reserve(m_index.size());
    for (const auto& slot : m_slots)
        if (slot) out.append(*slot);
    return out;
}

// ---- rules ----

bool TrackerProgressMerger::entryCarriesProgress(const TrackerStatusEntry& e) {
    // Completed counts on its own; the parked and planned states never do, whatever numbers they
    // carry. Only "watching" needs evidence, given by the checks after the switch.
    switch (e.status()) {
    case TrackerStatusKind::completed:
        return true;
    case TrackerStatusKind::dropped:
    case TrackerStatusKind::hold:
    case TrackerStatusKind::planToWatch:
    case TrackerStatusKind::watchlist:
        return false;
    case TrackerStatusKind::watching:
        break;
    }
    // Any one sign is enough: a watched episode, a named season and episode, or progress above
    // 0.02. An entry that is being watched with zero episodes and no other data is passed over.
    if (e.watchedEpisodes() && *e.watchedEpisodes() >= 1) return true;
    if (e.seasonNumber() && e.episodeNumber()) return true;
    return e.progress() && *e.progress() > kStarted;
}

// Any episode field marks a show, even one whose value is zero. With no hint either way the kind
// stays open, instead of being guessed as a film.
std::optional<MatchKind> TrackerProgressMerger::entryKind(const TrackerStatusEntry& e) {
    if (e.moviesOnly()) return MatchKind::film;
    if (e.seasonNumber() || e.episodeNumber() || e.watchedEpisodes() || e.totalEpisodes())
        return MatchKind::show;
    return std::nullopt;
}

// Tells whether the named episode is the one to watch next, or one being played right now. Absent
// progress, or progress outside the partial band, means next.
bool TrackerProgressMerger::seasonEpisodeIsNextUp(const TrackerStatusEntry& e) {
    if (!hasPositive(e.seasonNumber()) || !hasPositive(e.episodeNumber())) return false;
    if (!e.progress()) return true;
    if (*e.progress() <= kStarted || *e.progress() >= kFinished) return true;
    if (!e.watchedEpisodes() || !e.totalEpisodes() || *e.totalEpisodes() <= 0) return false;
    // Inside the band, progress may be the share of the whole show instead of a position in the
    // episode. With 6 of 12 watched the share is 0.5: progress 0.5 fits it, so the episode is next
    // up, while 0.3 does not and is taken as a position in the episode.
    const double share = std::clamp(double(*e.watchedEpisodes()) / double(*e.totalEpisodes()), 0.0, 1.0);
    return std::abs(*e.progress() - share) < kStarted;
}

// Lists the episodes that count as watched, from the strongest evidence to the weakest: completed
// status, watched count, named episode, overall progress. With real refs the result holds only
// pairs from them; without refs the numbers are made up from counts and capped at kMaxGuessed.
QList<TrackerProgressMerger::Pair>
TrackerProgressMerger::resolveWatchedPairs(const TrackerStatusEntry& e,
                                           const QList<TrackerEpisodeRef>& refs) {
    const bool completed = e.status() == TrackerStatusKind::completed;
    const bool namesEpisode = hasPositive(e.seasonNumber()) && hasPositive(e.episodeNumber());
    if (!refs.isEmpty()) {
        if (completed) return firstRefs(refs, refs.size());
        if (hasPositive(e.watchedEpisodes())) {
            QList<Pair> a = firstRefs(refs, *e.watchedEpisodes());
            // When the count and the next episode disagree, the shorter list wins, so doubtful
            // episodes stay unwatched. With 5 watched but S1E4 next, only the three before S1E4
            // are returned.
            if (seasonEpisodeIsNextUp(e) && namesEpisode) {
                QList<Pair> b = refsBefore(refs, *e.seasonNumber(), *e.episodeNumber());
                if (b.size() < a.size()) return b;
            }
            return a;
        }
        if (namesEpisode) return refsBefore(refs, *e.seasonNumber(), *e.episodeNumber());
        if (e.progress() && *e.progress() > kStarted) {
            // The entry's own total is preferred over the list's length. For 12 episodes at
            // progress 0.5 this is floor(6.0), the first six; firstRefs limits a total larger than
            // the list.
            const double total = e.totalEpisodes() ? double(*e.totalEpisodes()) : double(refs.size());
            return firstRefs(refs, int64_t(std::floor(total * *e.progress())));
        }
        return {};
    }
    if (completed) {
        const std::optional<int64_t> n = orElse(e.totalEpisodes(), e.watchedEpisodes());
        if (hasPositive(n)) return seasonRun(1, std::min<int64_t>(*n, kMaxGuessed));
        return {};
    }
    if (hasPositive(e.watchedEpisodes())) {
        const int64_t w = *e.watchedEpisodes();
        // Only season 1 can be compared with the count: without a list, the lengths of earlier
        // seasons are unknown, so a next episode in season 3 says nothing about how many came
        // before. With 5 watched and S1E4 next, c is 3 and S1E1 to S1E3 result.
        if (seasonEpisodeIsNextUp(e) && e.seasonNumber() == 1 && hasPositive(e.episodeNumber())) {
            const int64_t c = std::min<int64_t>(*e.episodeNumber() - 1, kMaxGuessed);
            if (c < w) return seasonRun(1, c);
        }
        return seasonRun(1, std::min<int64_t>(w, kMaxGuessed));
    }
    // Covers the named season only, since nothing tells how long earlier seasons were: S2E5 gives
    // S2E1 to S2E4, and S2E1 gives an empty list.
    if (namesEpisode)
        return seasonRun(*e.seasonNumber(), std::min<int64_t>(*e.episodeNumber() - 1, kMaxGuessed));
    if (e.progress() && hasPositive(e.totalEpisodes()) && *e.progress() > kStarted)
        return seasonRun(1,
                         std::clamp<int64_t>(int64_t(std::floor(double(*e.totalEpisodes()) * *e.progress())),
                                             0, kMaxGuessed));
    return {};
}

// A named episode wins even if the refs don't contain it. Otherwise the first ref not watched is
// next, and none if all are.
std::optional<TrackerProgressMerger::Pair>
TrackerProgressMerger::resolveNextEpisode(const TrackerStatusEntry& e, const QList<TrackerEpisodeRef>& refs,
                                          const QList<Pair>& watched) {
    if (hasPositive(e.seasonNumber()) && hasPositive(e.episodeNumber()))
        return Pair{*e.seasonNumber(), *e.episodeNumber()};
    if (!refs.isEmpty()) {
        for (const TrackerEpisodeRef& r : refs)
            if (!watched.contains(Pair{r.season, r.episode})) return Pair{r.season, r.episode};
        return std::nullopt;
    }
    // Without refs the count is taken to run through season 1: 0 gives S1E1 and 7 gives S1E8. The
    // cap of 40 does not apply here, so 64 gives S1E65.
    if (e.watchedEpisodes() && *e.watchedEpisodes() >= 0) return Pair{1, *e.watchedEpisodes() + 1};
    return std::nullopt;
}

// Pads to two digits and leaves longer numbers whole: 1 and 4 give "S01E04", 1 and 112 give
// "S01E112".
QString TrackerProgressMerger::formatSe(int64_t season, int64_t episode) {
    return QStringLiteral("S%1E%2")
        .arg(season, 2, 10, QLatin1Char('0'))
        .arg(episode, 2, 10, QLatin1Char('0'));
}

// This key is stored as the series id of the episodes written here and is part of their generated
// ids, so changing how it is chosen would detach episodes already in the history. A blank stream
// id falls back to the item id.
QString TrackerProgressMerger::seriesKey(const MediaItem& series) {
    if (series.streamId()) {
        const QString s = series.streamId()->trimmed();
        if (!s.isEmpty()) return s;
    }
    return series.id();
}

// Depends only on the series key and the numbers, such as "tracker-ep:show9:s1e4", so repeated
// merges arrive at the same id for the same episode.
QString TrackerProgressMerger::trackerEpisodeId(const MediaItem& series, int64_t season, int64_t episode) {
    return QStringLiteral("tracker-ep:%1:s%2e%3").arg(seriesKey(series)).arg(season).arg(episode);
}

// The whole title must be the pattern: "Episode 12" and "ep 3" are generic, "Episode 3: Arrival"
// is not. Generic titles give way to the series title with its label.
bool TrackerProgressMerger::isGenericEpisodeTitle(const QString& title) {
    static const QRegularExpression generic(QStringLiteral("^(episode|épisode|ep)\\s*\\d+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return generic.match(title.trimmed()).hasMatch();
}

// One shared id is enough. The series' id must be present first, as two absent values would
// compare equal and tie unrelated items together.
bool TrackerProgressMerger::looseSeriesIdMatch(const MediaItem& item, const MediaItem& series) {
    if (series.tmdbId() && item.tmdbId() == series.tmdbId()) return true;
    if (series.anilistId() && item.anilistId() == series.anilistId()) return true;
    if (series.simklId() && item.simklId() == series.simklId()) return true;
    return series.imdbId() && item.imdbId() && item.imdbId()->toLower() == series.imdbId()->toLower();
}

// Among several stored copies of the episode the most recently watched wins; a missing time counts
// as 0, and on a tie the first one visited stays. The pointer is good only until the history map
// changes.
const MediaItem* TrackerProgressMerger::findHistoryEpisode(const ItemMap& history, int64_t episode,
                                                           int64_t season, const MediaItem& series,
                                                           const QString& key) {
    const MediaItem* best = nullptr;
    int64_t bestAt = 0;
    history.forEachEpisodeOf(series, key, season, episode, [&](const MediaItem& item) {
        if (item.kind() == MediaKind::series || !item.isEpisode()) return;
        if (item.seasonNumber() != season || item.episodeNumber() != episode) return;
        const QString sid = item.seriesId().value_or(QString()).trimmed();
        // A missing series id reads as an empty string here, so its presence is tested too;
        // otherwise it would equal an empty key.
        const bool belongs = (item.seriesId() && (sid == key || sid == series.id() ||
                                                  (series.streamId() && sid == *series.streamId()))) ||
                             item.id() == series.id() || looseSeriesIdMatch(item, series);
        if (!belongs) return;
        const int64_t at = item.lastWatchedAt() ? item.lastWatchedAt()->micros() : 0;
        if (!best || at > bestAt) {
            best = &item;
            bestAt = at;
        }
    });
    return best;
}

// Writes one episode to the history and returns false if nothing was worth writing. Stored
// progress is never lowered.
bool TrackerProgressMerger::upsertEpisodeProgress(ItemMap& catalogUpdates, const TrackerStatusEntry& entry,
                                                  ItemMap& history, const MediaItem& series,
                                                  const EpisodeWrite& w) {
    const QString key = seriesKey(series);
    const MediaItem* found = findHistoryEpisode(history, w.episode, w.season, series, key);
    // Copied because the remove and put below change the map the pointer leads into, while the old
    // item's fields are still needed.
    const std::optional<MediaItem> existing = found ? std::optional<MediaItem>(*found) : std::nullopt;
    const double p = std::clamp(w.progress, 0.0, 1.0);
    if (existing) {
        const double q = existing->progress();
        if (p >= kFinished && q >= kFinished) return false;
        // Without a real gain the one remaining reason to write is to add the up-next tag, and
        // only to an episode neither tagged nor started. A stored 0.01 with an up-next write of 0
        // passes and keeps its 0.01; a stored 0.30 is left alone.
        if (p < kFinished && p <= q + kGain) {
            if (!w.upNext) return false;
            if (existing->tags().contains(kUpNextTag) || q > kStarted) return false;
        }
    }
    const std::optional<QString> givenId = w.episodeId && !w.episodeId->trimmed().isEmpty()
                                               ? std::optional<QString>(w.episodeId->trimmed())
                                               : std::nullopt;
    // A real episode id comes first, so an entry stored under a generated id moves to the real one
    // as soon as it is known.
    const QString itemId = givenId    ? *givenId
                           : existing ? existing->id()
                                      : trackerEpisodeId(series, w.season, w.episode);
    const QString label = formatSe(w.season, w.episode);
    const QString seriesTitle = series.title().trimmed();
    const QString display = seriesTitle.isEmpty() ? label : seriesTitle + QStringLiteral(" · ") + label;
    const QString title = w.title && !w.title->trimmed().isEmpty() && !isGenericEpisodeTitle(*w.title)
                              ? w.title->trimmed()
                              : display;
    // Other tags are carried over, while the two marker tags are dropped and decided anew; an
    // episode that is now partly watched thus loses its up-next tag.
    QStringList tags;
    if (existing)
        for (const QString& t : existing->tags())
            if (t != kUpNextTag && t != kGuessTag) tags.append(t);
    if (w.upNext && p < kFinished) tags.append(kUpNextTag);
    // A guess stays one only while no real episode stands behind it.
    if (w.guess && !givenId) tags.append(kGuessTag);
    const double progress = existing ? std::max(existing->progress(), p) : p;
    const DateTime at = w.watchTime         ? *w.watchTime
                        : entry.updatedAt() ? *entry.updatedAt()
                                            : (w.clock ? *w.clock : Clock::system()).now();
    // A blank incoming address must not wipe out one already stored.
    const QString playUrl = !w.playUrl.trimmed().isEmpty() ? w.playUrl
                            : existing                     ? existing->playUrl()
                                                           : w.playUrl;
    const MediaItem& base = existing ? *existing : series;
    // The stored episode's own id wins, then the tracker entry's, then the series'.
    const auto pickS = [&](const std::optional<QString>& own, const std::optional<QString>& fromEntry,
                           const std::optional<QString>& fromSeries) {
        return own ? own : fromEntry ? fromEntry : fromSeries;
    };
    const auto pickI = [&](const std::optional<int64_t>& own, const std::optional<int64_t>& fromEntry,
                           const std::optional<int64_t>& fromSeries) {
        return own ? own : fromEntry ? fromEntry : fromSeries;
    };
    const std::optional<QString> simkl =
        pickS(existing ? existing->simklId() : std::nullopt, entry.simklId(), series.simklId());
    const std::optional<int64_t> tmdb =
        pickI(existing ? existing->tmdbId() : std::nullopt, entry.tmdbId(), series.tmdbId());
    const std::optional<QString> imdb =
        pickS(existing ? existing->imdbId() : std::nullopt, entry.imdbId(), series.imdbId());
    const std::optional<int64_t> tvdb =
        pickI(existing ? existing->tvdbId() : std::nullopt, entry.tvdbId(), series.tvdbId());
    const std::optional<int64_t> anilist =
        pickI(existing ? existing->anilistId() : std::nullopt, entry.anilistId(), series.anilistId());
    // If the id changes, the old entry has to go first, or the episode would stand in the history
    // twice.
    if (existing && existing->id() != itemId) history.remove(existing->id());
    MediaItem item;
    // A new or renamed episode is built from scratch, with artwork, group and source from the
    // stored episode where it has them, else from the series. If the id stays, copyWith below is
    // enough.
    if (!existing || existing->id() != itemId) {
        item = MediaItem({.id = itemId,
                          .title = title,
                          .playUrl = playUrl,
                          .kind = MediaKind::vod,
                          .origin = series.origin(),
                          .subtitle = display,
                          .thumbnailUrl = orElse(base.thumbnailUrl(), series.thumbnailUrl()),
                          .posterUrl = orElse(base.posterUrl(), series.posterUrl()),
                          .backdropUrl = orElse(base.backdropUrl(), series.backdropUrl()),
                          .group = orElse(base.group(), series.group()),
                          .catchupDays = 0,
                          .progress = progress,
                          .lastWatchedAt = at,
                          .sourceId = orElse(base.sourceId(), series.sourceId()),
                          .simklId = simkl,
                          .tmdbId = tmdb,
                          .anilistId = anilist,
                          .imdbId = imdb,
                          .tvdbId = tvdb,
                          .seasonNumber = w.season,
                          .episodeNumber = w.episode,
                          .seriesId = key,
                          .tags = tags});
    } else {
        item = existing->copyWith({.title = title,
                                   .playUrl = playUrl,
                                   .subtitle = display,
                                   .progress = progress,
                                   .lastWatchedAt = at,
                                   .simklId = simkl,
                                   .tmdbId = tmdb,
                                   .anilistId = anilist,
                                   .imdbId = imdb,
                                   .tvdbId = tvdb,
                                   .seasonNumber = w.season,
                                   .episodeNumber = w.episode,
                                   .seriesId = key,
                                   .tags = tags});
    }
    history.put(item);
    // The catalogue is touched only for an episode with a given id, or one already among this
    // merge's updates; a newly generated id is not queued for it.
    if (catalogUpdates.contains(item.id()) || (w.episodeId && !w.episodeId->isEmpty()))
        catalogUpdates.put(item);
    return true;
}

// Handles one series: resolves its watched episodes, puts the next one into the history, then
// raises the series' own progress. Empty refs mean that only counts are known.
TrackerProgressMerger::SeriesOutcome
TrackerProgressMerger::applySeriesProgress(ItemMap& catalogUpdates, const TrackerStatusEntry& e,
                                           ItemMap& history, const QList<TrackerEpisodeRef>& refs,
                                           const MediaItem& series, const Clock& clock) {
    SeriesOutcome out;
    const bool completed = e.status() == TrackerStatusKind::completed;
    const QList<Pair> pairs = resolveWatchedPairs(e, refs);
    const DateTime at = watchTimeOf(e, clock);
    // Watched episodes stay out of the history; against the real episodes they are handed back
    // to the loaded series, and without them they are only counts.
    for (const Pair& pair : pairs)
        if (const TrackerEpisodeRef* ref = findRef(refs, pair.first, pair.second))
            out.watchedIds.append(ref->id);
    out.marked = int(out.watchedIds.size());
    if (!completed) {
        // The next episode is derived from the pairs just resolved, so the two agree on what is
        // watched. A completed series has no next one and skips this step.
        if (const std::optional<Pair> next = resolveNextEpisode(e, refs, pairs)) {
            const auto [s, ep] = *next;
            out.label = formatSe(s, ep);
            const TrackerEpisodeRef* ref = findRef(refs, s, ep);
            const bool named = e.seasonNumber() == s && e.episodeNumber() == ep;
            // Entry progress belongs to the episode only if the entry names it. S2E3 at 0.4 starts
            // that episode at 0.4; 0.4 with no named episode is about the show, so the next
            // episode gets 0 and is tagged up next.
            const double seed = named && inPartialBand(e.progress()) ? *e.progress() : 0.0;
            EpisodeWrite w{.episodeId = ref ? std::optional<QString>(ref->id) : std::nullopt,
                           .season = s,
                           .episode = ep,
                           .title = ref ? ref->title : std::nullopt,
                           .progress = seed,
                           .playUrl = ref ? ref->playUrl : QString(),
                           .upNext = seed <= kStarted,
                           .guess = refs.isEmpty() && !named,
                           .watchTime = at,
                           .clock = &clock};
            if (upsertEpisodeProgress(catalogUpdates, e, history, series, w)) out.changed = true;
        }
    }
    // The series' own progress: 1 when completed, else the reported value, else watched over
    // total. With 3 of 12 watched and no reported progress it is 0.25.
    std::optional<double> own;
    if (completed)
        own = 1.0;
    else if (e.progress())
        own = e.progress();
    else if (e.watchedEpisodes() && e.totalEpisodes() && *e.totalEpisodes() >= 1)
        own = std::clamp(double(*e.watchedEpisodes()) / double(*e.totalEpisodes()), 0.0, 1.0);
    // Progress only rises, and by more than kGain. The series goes to the catalogue updates and
    // not to the history, which holds its episodes.
    if (own && *own > series.progress() + kGain) {
        catalogUpdates.put(series.copyWith({.progress = *own,
                                            .lastWatchedAt = at,
                                            .simklId = orElse(series.simklId(), e.simklId()),
                                            .tmdbId = orElse(series.tmdbId(), e.tmdbId()),
                                            .anilistId = orElse(series.anilistId(), e.anilistId()),
                                            .imdbId = orElse(series.imdbId(), e.imdbId()),
                                            .tvdbId = orElse(series.tvdbId(), e.tvdbId())}));
        out.changed = true;
    }
    return out;
}

// Used for series only. Without a resolved label it falls back to the numbers the entry carries.
TrackerProgressApplySummary TrackerProgressMerger::summaryForEntry(const TrackerStatusEntry& e, int marked,
                                                                   const std::optional<QString>& label) {
    std::optional<QString> next = label;
    if (!next && e.seasonNumber() && e.episodeNumber())
        next = formatSe(*e.seasonNumber(), *e.episodeNumber());
    return TrackerProgressApplySummary{.title = e.title(),
                                       .id = e.identityKey(),
                                       .marked = marked,
                                       .watched = e.watchedEpisodes(),
                                       .total = e.totalEpisodes(),
                                       .next = next,
                                       .isMovie = false,
                                       .progress = std::nullopt};
}

// Turns the collected writes into the result. Lists that didn't change are returned as the same
// shared pointers, and summaries and counts are filled in only if a write landed somewhere.
TrackerProgressMergeResult
TrackerProgressMerger::finish(const ItemList& history, const ItemList& catalog, const ItemMap& historyMap,
                              const ItemMap& catalogUpdates, bool changed,
                              QList<TrackerProgressApplySummary> summaries, int marked, int moviesUpdated,
                              const QHash<QString, const MediaItem::Data*>& sources) {
    TrackerProgressMergeResult r{.history = history, .catalog = catalog};
    if (!changed) return r;
    // Replacements only land on items the catalogue holds; a merge whose writes all missed it
    // changed nothing.
    bool catalogChanged = false;
    if (!catalogUpdates.isEmpty() && catalog) {
        // A film update copied from a catalogue item names that item's shared data: the catalogue
        // is walked comparing the data pointers it holds, which reads no item. Any update without
        // one (an episode, or a match from the history or My List) walks it by id instead.
        QHash<const MediaItem::Data*, QString> bySource;
        bool everySourced = true;
        catalogUpdates.forEach([&](const MediaItem& u) {
            const auto it = sources.constFind(u.id());
            if (it == sources.cend())
                everySourced = false;
            else
                bySource.insert(*it, u.id());
        });
        // The pointers lead into catalogUpdates, which must stay unchanged until the writes are
        // applied below.
        QList<std::pair<qsizetype, const MediaItem*>> writes;
        if (everySourced) {
            QSet<QString> placed;
            for (qsizetype i = 0; i < catalog->size(); ++i) {
                const auto it = bySource.constFind(&catalog->at(i).data());
                if (it == bySource.cend()) continue;
                writes.append({i, catalogUpdates.find(*it)});
                placed.insert(*it);
            }
            // If some film's data was not met in the catalogue, because its match came from
            // another pool for instance, the partial result is dropped and the walk is repeated by
            // id.
            everySourced = placed.size() == bySource.size();
        }
        if (!everySourced) {
            writes.clear();
            for (qsizetype i = 0; i < catalog->size(); ++i)
                if (const MediaItem* update = catalogUpdates.find(catalog->at(i).id()))
                    writes.append({i, update});
        }
        if (!writes.isEmpty()) {
            // The change is made on a copy, since other holders may still be reading the shared
            // list. The copy is taken only once there is something to write.
            QList<MediaItem> next = *catalog;
            for (const auto& [i, update] : std::as_const(writes))
                next[i] = *update;
            r.catalog = std::make_shared<const QList<MediaItem>>(std::move(next));
            catalogChanged = true;
        }
    }
    if (historyMap.dirty()) {
        QList<MediaItem> items = historyMap.values();
        // Newest first, with undated items at the end; the stable sort leaves equal times in their
        // earlier order.
        std::stable_sort(items.begin(), items.end(), [](const MediaItem& a, const MediaItem& b) {
            if (!a.lastWatchedAt()) return false;
            if (!b.lastWatchedAt()) return true;
            return *a.lastWatchedAt() > *b.lastWatchedAt();
        });
        // Must follow the sort, so that the entries cut off are the oldest or undated ones.
        if (items.size() > kHistoryLimit) items.resize(kHistoryLimit);
        r.history = std::make_shared<const QList<MediaItem>>(std::move(items));
    }
    // Reached with writes that hit no catalogue item and a history left alone: the result then
    // reports no change, and the summaries are dropped.
    if (!catalogChanged && !historyMap.dirty()) return r;
    r.changed = true;
    r.applied = std::move(summaries);
    r.episodesMarked = marked;
    r.moviesUpdated = moviesUpdated;
    return r;
}

// ---- the merges ----

QCoro::Task<TrackerProgressMergeResult>
TrackerProgressMerger::applyEntriesAsync(ItemList catalog, QList<TrackerStatusEntry> entries,
                                         ItemList history, std::shared_ptr<const SimklMatchIndex> index,
                                         const Clock* clock) {
    FrameScheduler& frames = FrameScheduler::current();
    co_await frames.yieldLoop({.kind = YieldKind::Slice, .label = QStringLiteral("tracker-merge")});
    // Either limit alone moves the work to a worker: 25 entries, or 4001 catalogue items with a
    // single entry. At or below both, the merge runs here without a break.
    if (entries.size() > 24 || (catalog && catalog->size() > 4000)) {
        co_await frames.yieldLoop({.kind = YieldKind::Slice, .label = QStringLiteral("tracker-merge")});
        // A whole sync's entries over a large catalogue take longer than a frame: they are matched
        // off the loop (every input is an immutable shared copy; the clock is only read).
        const Clock* used = clock ? clock : &Clock::system();
        co_return co_await runOnWorkerThread<TrackerProgressMergeResult>(
            [catalog = std::move(catalog), entries = std::move(entries), history = std::move(history),
             index = std::move(index),
             used] { return applyEntries(catalog, entries, history, *index, *used); });
    }
    co_return applyEntries(catalog, entries, history, *index, clock ? *clock : Clock::system());
}

// Entries are handled in order against one shared pair of maps, so later ones see the history
// writes of earlier ones. Matches still come from the index, which holds the state it was built
// with.
TrackerProgressMergeResult TrackerProgressMerger::applyEntries(const ItemList& catalog,
                                                               const QList<TrackerStatusEntry>& entries,
                                                               const ItemList& history,
                                                               const SimklMatchIndex& index,
                                                               const Clock& clock) {
    ItemMap historyMap(history ? *history : QList<MediaItem>{});
    ItemMap catalogUpdates;
    // Each film update's catalogue data, when the match came from the catalogue.
    QHash<QString, const MediaItem::Data*> sources;
    QList<TrackerProgressApplySummary> summaries;
    bool changed = false;
    int marked = 0;
    int films = 0;
    for (const TrackerStatusEntry& e : entries) {
        if (!entryCarriesProgress(e)) continue;
        const std::optional<MediaItem> match = index.match(idsOf(e), e.title(), e.year(), entryKind(e));
        if (!match) continue;
        // An entry describes a whole title, so a match that is a single episode is passed over.
        if (match->kind() != MediaKind::series && match->isEpisode()) continue;
        const bool completed = e.status() == TrackerStatusKind::completed;
        // An entry marked as films only takes this path even if its match is a series item.
        if (match->kind() != MediaKind::series || e.moviesOnly()) {
            double write = 1.0;
            if (!completed) {
                // An unfinished film is written only from inside the partial band and with a real
                // gain: for a stored 0.30, 0.304 is skipped and 0.31 written.
                if (!inPartialBand(e.progress())) continue;
                write = *e.progress();
                if (write <= match->progress() + kGain) continue;
            } else if (match->progress() >= kFinished) {
                continue;
            }
            const MediaItem copy = match->copyWith({.progress = write,
                                                    .lastWatchedAt = watchTimeOf(e, clock),
                                                    .simklId = orElse(match->simklId(), e.simklId()),
                                                    .tmdbId = orElse(match->tmdbId(), e.tmdbId()),
                                                    .anilistId = orElse(match->anilistId(), e.anilistId()),
                                                    .imdbId = orElse(match->imdbId(), e.imdbId()),
                                                    .tvdbId = orElse(match->tvdbId(), e.tvdbId())});
            // A finished film is the status's to tell; it enters the history only to resume, or
            // to close an entry already there.
            if (!completed || historyMap.contains(copy.id())) historyMap.put(copy);
            catalogUpdates.put(copy);
            // Recorded whichever pool the match came from. Only the address is used, for comparing
            // in finish, and it is not followed.
            sources.insert(copy.id(), &match->data());
            summaries.append(TrackerProgressApplySummary{
                .title = e.title(), .id = e.identityKey(), .marked = 0, .isMovie = true, .progress = write});
            changed = true;
            ++films;
            continue;
        }
        // With no refs, no watched ids can be collected, so marked stays 0, and a next episode the
        // entry doesn't name is tagged as a guess.
        SeriesOutcome out = applySeriesProgress(catalogUpdates, e, historyMap, {}, *match, clock);
        bool wrote = false;
        // Needed for episodes the step above doesn't treat as named, such as S0E2 at 0.4, since it
        // wants both numbers above zero. For S2E3 at 0.4 the value is already stored by then, and
        // this call returns false for lack of gain.
        if (!completed && e.seasonNumber() && e.episodeNumber() && inPartialBand(e.progress())) {
            wrote = upsertEpisodeProgress(catalogUpdates, e, historyMap, *match,
                                          EpisodeWrite{.season = *e.seasonNumber(),
                                                       .episode = *e.episodeNumber(),
                                                       .progress = *e.progress(),
                                                       .clock = &clock});
        }
        if (!out.changed && !wrote) continue;
        changed = true;
        summaries.append(summaryForEntry(e, out.marked, out.label));
        marked += out.marked;
    }
    return finish(history, catalog, historyMap, catalogUpdates, changed, std::move(summaries), marked, films,
                  sources);
}

// The precise form of the merge, for one series whose real episodes are known. An episode passed
// as the series, an empty list or an entry without progress returns the inputs as they are.
TrackerProgressMergeResult
TrackerProgressMerger::applySeriesEpisodes(const ItemList& catalog, const TrackerStatusEntry& entry,
                                           const QList<TrackerEpisodeRef>& refs, const ItemList& history,
                                           const MediaItem& series, const Clock& clock) {
    TrackerProgressMergeResult unchanged{.history = history, .catalog = catalog};
    if (series.isEpisode() || refs.isEmpty()) return unchanged;
    if (!entryCarriesProgress(entry) && entry.status() != TrackerStatusKind::completed) return unchanged;
    ItemMap historyMap(history ? *history : QList<MediaItem>{});
    ItemMap catalogUpdates;
    // Episodes a bulk merge numbered from counts give way to the real ones: a guess naming no
    // real episode of this series goes.
    const QString key = seriesKey(series);
    // Ids are gathered first and removed afterwards, because removing would change the map during
    // its own walk.
    QStringList stale;
    historyMap.forEach([&](const MediaItem& item) {
        if (!item.tags().contains(kGuessTag) || !item.isEpisode()) return;
        const QString sid = item.seriesId().value_or(QString()).trimmed();
        const bool belongs =
            (item.seriesId() && (sid == key || sid == series.id())) || looseSeriesIdMatch(item, series);
        if (!belongs) return;
        // A guess whose numbers fit a real episode stays for now, and may take over that episode's
        // id in the next step. With 12 real episodes in season 1, a guessed S1E14 goes. Missing
        // numbers are looked up as 0.
        if (!findRef(refs, item.seasonNumber().value_or(0), item.episodeNumber().value_or(0)))
            stale.append(item.id());
    });
    for (const QString& id : stale)
        historyMap.remove(id);
    SeriesOutcome out = applySeriesProgress(catalogUpdates, entry, historyMap, refs, series, clock);
    // Clearing stale guesses alone is already a change to the history, even if the entry brings no
    // new progress.
    const bool changed = out.changed || !stale.isEmpty();
    QList<TrackerProgressApplySummary> summaries;
    if (changed) summaries.append(summaryForEntry(entry, out.marked, out.label));
    TrackerProgressMergeResult r =
        finish(history, catalog, historyMap, catalogUpdates, changed, std::move(summaries), out.marked);
    // Set after finish and regardless of its verdict: the watched episodes are not in the history,
    // so the caller gets their ids even when both lists are unchanged.
    r.watchedEpisodeIds = out.watchedIds;
    return r;
}

} // namespace zelv

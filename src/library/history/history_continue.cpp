// The read side of the history: the Continue Watching shelf, its support set for the saved home
// snapshot, and the resume lookups of the player and the series page.

#include "foundation/diagnostics/zelv_log.h"
#include "ingest/rules/vod_grouping.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_theme.h"
#include "models/recommendations/home_continue_watching.h"
#include "models/tracker_status_store.h"
#include "services/app_services/parental_lock_provider.h"
#include "services/downloads/download_manager.h"
#include "services/metadata/local_recommender.h"

#include <QElapsedTimer>

namespace zelv {

namespace {

// An absent text and a blank one both come back as an empty string, so callers need a single
// isEmpty() test before they use an id.
QString trimmedOf(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

// An undated item counts as 0, the epoch, so it loses to an entry dated after 1970 instead of
// needing a case of its own.
int64_t watchedMicros(const MediaItem& item) {
    return item.lastWatchedAt() ? item.lastWatchedAt()->micros() : 0;
}

// Both bounds are excluded: of a 120-minute film, positions after 2:24 and before 1:54:00 count.
// Earlier is treated as not started, later as finished.
bool inResumeWindow(double p) {
    return p > 0.02 && p < 0.95;
}

TrackerLookup lookupOf(const MediaItem& item) {
    return TrackerLookup{.anilistId = item.anilistId(),
                         .tmdbId = item.tmdbId(),
                         .imdbId = item.imdbId(),
                         .tvdbId = item.tvdbId(),
                         .simklId = item.simklId(),
                         .title = item.title(),
                         .year = item.year()};
}

// Pads but never cuts: 7 gives "07", 12 stays "12" and 123 stays "123".
QString twoDigits(int64_t n) {
    return QString::number(n).rightJustified(2, u'0');
}

// Later replaces earlier only when strictly later: the first of equal dates stays.
void considerLatest(std::optional<MediaItem>& best, const MediaItem& candidate) {
    // The first candidate is taken even when undated; after that an undated one (0) cannot
    // displace it, while a dated one can.
    if (!best || watchedMicros(candidate) > watchedMicros(*best)) best = candidate;
}

} // namespace

const TitleKeys& HistoryTheme::titleKeys() {
    // Built once, on the first call. The recommender and the overlap test of the shelf both get
    // this same set, so they agree on what makes two titles the same.
    static const TitleKeys keys{&VodGrouping::groupKey, &VodGrouping::nameGroupAliases,
                                &VodGrouping::normalizeTitle};
    return keys;
}

// ---- the shared filter ----

bool HistoryTheme::trackerExcludes(const MediaItem& item) const {
    // With no tracker statuses nothing is excluded, and no store is built.
    const QList<TrackerStatusEntry>& statuses = m_lib.startup().sectionState().trackers.statuses;
    if (statuses.isEmpty()) return false;
    // The store is kept between calls, because the shelf filter asks once or twice per entry. It
    // is rebuilt when the list's length or the address of its buffer differs from those of the
    // last build.
    if (!m_trackerStore || m_trackerStoreSize != statuses.size() ||
        m_trackerStoreFirst != statuses.constData()) {
        m_trackerStore = std::make_shared<TrackerStatusStore>(statuses);
        m_trackerStoreSize = statuses.size();
        m_trackerStoreFirst = statuses.constData();
    }
    return m_trackerStore->excludesContinueWatching(lookupOf(item));
}

// The entry must pass the checks on itself first; an episode is then judged by its series as well.
// The shell is written only when the answer is true and a series was found, so a caller that gets
// true must still test it for empty. Null is accepted when only the verdict matters.
bool HistoryTheme::passesShelfFilter(const MediaItem& entry, std::optional<MediaItem>* shell) {
    if (isHistoryTombstoned(entry)) return false;
    const SourcesTheme& sources = m_lib.sources();
    if (!sources.isSourceContentVisible(entry.sourceId())) return false;
    if (isCatchupGone(entry)) return false;
    if (trackerExcludes(entry)) return false;
    if (entry.isEpisode()) {
        std::optional<MediaItem> found = m_lib.details().navigation().seriesShellForEpisode(entry);
        // An episode whose series is not found still passes, on the strength of its own checks.
        // When the series is found, a hidden source or a tracker exclusion of the series drops the
        // episode too.
        if (found) {
            if (!sources.isListedVodSourceVisible(found->sourceId()) || trackerExcludes(*found)) return false;
            if (shell) *shell = std::move(found);
        }
        return true;
    }
    // Live and catch-up entries skip the listed VOD check; for them the source's content
    // visibility, tested above, is enough.
    if (entry.kind() != MediaKind::live && entry.kind() != MediaKind::catchup &&
        !sources.isListedVodSourceVisible(entry.sourceId()))
        return false;
    return true;
}

// ---- the shelf ----

int64_t HistoryTheme::continueWatchingStamp() const {
    // The stamp is made of addresses, sizes, revisions and a few ids instead of full contents, so
    // checking the cache stays cheap. Whatever else the shelf or its filter comes to depend on
    // must be mixed in here, or the cached shelf outlives the change.
    const QList<MediaItem>& h = *m_history;
    std::size_t seed =
        qHashMulti(0, quintptr(m_history.get()), h.size(), h.isEmpty() ? QString() : h.first().id(),
                   m_lib.catalogStamp(), m_lib.catalog().size());
    const DetailsSnapshot& details = m_lib.details().cache().snapshot();
    seed = qHashMulti(seed, quintptr(details.get()), details ? details->size() : 0,
                      m_lib.sources().sourcesRevision(), m_lib.vod().vodRevision(), m_lib.watchlistStamp());
    const QList<TrackerStatusEntry>& statuses = m_lib.startup().sectionState().trackers.statuses;
    seed = qHashMulti(seed, statuses.size());
    // Identity and status are hashed for at most the first twelve entries; the ones after them
    // count through the list's length.
    for (qsizetype i = 0; i < std::min<qsizetype>(12, statuses.size()); ++i)
        seed = qHashMulti(seed, statuses.at(i).identityKey(), int(statuses.at(i).status()));
    const std::shared_ptr<ParentalLockProvider>& lock = m_lib.sources().parentalLock;
    seed = qHashMulti(seed, lock ? lock->lockFilterStamp() : QStringLiteral("none"),
                      m_historyTombstoneRevision, m_trackerMarksRevision);
    // Never -1: that marks an invalid cache.
    return int64_t(seed & 0x7fffffffffffffffULL);
}

// The reference points into the cache. A later call that finds another stamp replaces the list
// behind it, so a caller that keeps the shelf must copy it.
const QList<MediaItem>& HistoryTheme::continueWatching() {
    const int64_t stamp = continueWatchingStamp();
    if (m_continueWatchingCache && m_continueWatchingCacheStamp == stamp) return *m_continueWatchingCache;
    QElapsedTimer watch;
    watch.start();
    // A next episode chosen here before the tracker said it was watched elsewhere gives way
    // before the shelf takes one entry per title.
    QList<MediaItem> fresh;
    // Without tracker marks the copy is skipped and the history itself goes to the recommender.
    if (!m_trackerWatched.isEmpty())
        for (const MediaItem& entry : std::as_const(*m_history))
            if (!isStaleUpNext(entry)) fresh.append(entry);
    const QList<MediaItem> candidates =
        m_lib.recommender().continueWatching(m_trackerWatched.isEmpty() ? *m_history : fresh, titleKeys());
    QList<MediaItem> shelf;
    // These two lists run parallel to the shelf: index i in all three is the same card, so they
    // must be appended to and replaced together.
    QList<QString> dedupeKeys;
    QList<QSet<QString>> identity;
    for (const MediaItem& entry : candidates) {
        std::optional<MediaItem> shell;
        if (!passesShelfFilter(entry, &shell)) continue;
        // An episode is shown as its series, carrying the episode's progress. Its keys are then
        // taken from that card, which lets two episodes of one series meet as duplicates.
        MediaItem card = shell ? continueWatchingSeriesCard(*shell, entry) : entry;
        if (card.kind() == MediaKind::live || card.kind() == MediaKind::catchup) {
            const QString title = m_lib.epg().catchup().liveOrCatchupDisplayTitle(card);
            if (title != card.title()) card = card.copyWith({.title = title});
        }
        const QString key = continueWatchingDedupeKey(card);
        qsizetype found = -1;
        // Equal dedupe keys are not the only match: one copy may be keyed by "al:" and another by
        // "tmdb:", and the overlap of their wider identity keys can still join them.
        for (qsizetype i = 0; i < shelf.size(); ++i) {
            if (dedupeKeys.at(i) == key ||
                HomeContinueWatching::overlaps(card, identity.at(i), titleKeys())) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            shelf.append(card);
            dedupeKeys.append(key);
            identity.append(HomeContinueWatching::identityKeys(card, titleKeys()));
        } else if (continueWatchingCardRicher(card, shelf.at(found))) {
            shelf[found] = card;
            dedupeKeys[found] = key;
            identity[found] = HomeContinueWatching::identityKeys(card, titleKeys());
        }
    }
    m_continueWatchingCache = std::move(shelf);
    m_continueWatchingCacheStamp = stamp;
    ZelvLog::slow(u"shelf",
                  u"continueWatching in " + QString::number(watch.elapsed()) + u"ms n=" +
                      QString::number(m_continueWatchingCache->size()),
                  watch.elapsed(), kSlowShelfMs);
    return *m_continueWatchingCache;
}

// Returns the raw history entries behind the shelf, in history order: no series cards and no
// merging of duplicates, so one title may appear several times.
QList<MediaItem> HistoryTheme::continueWatchingHistorySupport() {
    QList<MediaItem> out;
    for (const MediaItem& entry : std::as_const(*m_history))
        if (LocalRecommender::isContinueWatchingCandidate(entry) && !isStaleUpNext(entry) &&
            passesShelfFilter(entry, nullptr))
            out.append(entry);
    return out;
}

// The first usable id decides, so the order of these tests matters: a card with AniList id 21 and
// TMDB id 500 gets "al:21". The prefixes keep equal numbers of different services apart. Zero and
// negative ids count as absent.
QString HistoryTheme::continueWatchingDedupeKey(const MediaItem& card) {
    if (card.anilistId() && *card.anilistId() > 0) return u"al:" + QString::number(*card.anilistId());
    if (const QString simkl = trimmedOf(card.simklId()); !simkl.isEmpty()) return u"simkl:" + simkl;
    if (card.tmdbId() && *card.tmdbId() > 0) return u"tmdb:" + QString::number(*card.tmdbId());
    if (const QString series = trimmedOf(card.seriesId()); !series.isEmpty()) return u"series:" + series;
    const bool seriesLike = card.kind() == MediaKind::series || card.isEpisode();
    // A stream id is used for series and episodes only. A film goes on to its family key, so
    // copies of it under different stream ids can share one card.
    if (const QString stream = trimmedOf(card.streamId()); !stream.isEmpty() && seriesLike)
        return u"stream:" + stream;
    if (!seriesLike) {
        if (card.kind() != MediaKind::live && card.kind() != MediaKind::catchup) {
            std::optional<QString> family = canonicalFamilyKey(card);
            if (!family) family = VodGrouping::groupKey(card);
            if (family) return u"vod:" + *family;
        }
        return u"id:" + card.id();
    }
    // Last resort for a series without ids. The year keeps namesakes apart; without one the key
    // ends in a bare "|".
    return u"series-title:" + VodGrouping::normalizeTitle(card.title()) + u'|' +
           (card.year() ? QString::number(*card.year()) : QString());
}

// Season or episode numbers outweigh progress, and progress outweighs the date: a numbered card at
// 10% beats an unnumbered one at 80%. On a full tie the answer is false, so the card already on
// the shelf stays.
bool HistoryTheme::continueWatchingCardRicher(const MediaItem& a, const MediaItem& b) {
    const bool numbersA = a.seasonNumber() || a.episodeNumber();
    const bool numbersB = b.seasonNumber() || b.episodeNumber();
    if (numbersA != numbersB) return numbersA;
    if (a.progress() != b.progress()) return a.progress() > b.progress();
    if (a.lastWatchedAt() && b.lastWatchedAt()) return a.lastWatchedAt()->isAfter(*b.lastWatchedAt());
    return a.lastWatchedAt().has_value();
}

MediaItem HistoryTheme::continueWatchingSeriesCard(const MediaItem& shell, const MediaItem& entry) {
    QString code;
    // One number is enough for a code: episode 5 without a season gives S01E05, season 2 without
    // an episode gives S02E00.
    if (entry.seasonNumber() || entry.episodeNumber())
        code = u'S' + twoDigits(entry.seasonNumber().value_or(1)) + u'E' +
               twoDigits(entry.episodeNumber().value_or(0));
    QString title = entry.title().trimmed();
    // A title that only repeats the episode code or the series name, or is a bare episode title,
    // is dropped. What remains reads "S02E03 · Title"; with neither part left, the entry's own
    // subtitle is used.
    if (title.isEmpty() || EpisodeNavigation::isBareEpisodeTitle(title) ||
        title.compare(shell.title().trimmed(), Qt::CaseInsensitive) == 0 || title == code)
        title.clear();
    QStringList parts;
    if (!code.isEmpty()) parts << code;
    if (!title.isEmpty()) parts << title;
    std::optional<QString> subtitle =
        parts.isEmpty() ? entry.subtitle() : std::optional<QString>(parts.join(u" · "));
    // The series id falls back from the entry's to the shell's stream id and then to the shell's
    // own id.
    QString seriesId = trimmedOf(entry.seriesId());
    if (seriesId.isEmpty()) seriesId = trimmedOf(shell.streamId());
    if (seriesId.isEmpty()) seriesId = shell.id();
    return shell.copyWith({.subtitle = subtitle,
                           .duration = entry.duration(),
                           .progress = entry.progress(),
                           .lastWatchedAt = entry.lastWatchedAt(),
                           .seasonNumber = entry.seasonNumber(),
                           .episodeNumber = entry.episodeNumber(),
                           .seriesId = seriesId});
}

// ---- resume ----

std::optional<MediaItem> HistoryTheme::resumeSnapshotFor(const MediaItem& item) {
    // Takes the latest match that lies in the resume window, so a finished or barely started entry
    // does not hide an older one that can be resumed.
    std::optional<MediaItem> best;
    const auto consider = [&best](const MediaItem& candidate) {
        if (inResumeWindow(candidate.progress())) considerLatest(best, candidate);
    };
    // All three values must be present: two empty optionals compare equal, so without this test
    // items lacking numbers would match each other.
    const bool byEpisode = item.seriesId() && item.seasonNumber() && item.episodeNumber();
    const bool movie = isVodMovieWatchItem(item);
    for (const MediaItem& entry : std::as_const(*m_history)) {
        const bool match =
            entry.id() == item.id() ||
            (byEpisode && entry.seriesId() == item.seriesId() &&
             entry.seasonNumber() == item.seasonNumber() && entry.episodeNumber() == item.episodeNumber()) ||
            (movie && sameMovieWatchFamily(item, entry));
        if (match) consider(entry);
    }
    // A download competes by date like a history entry; at equal dates the history entry stays,
    // since it was considered first.
    if (const std::optional<MediaItem> download = m_lib.downloadManager().bestDownloadItemFor(item))
        consider(*download);
    return best;
}

// Plain ids go in as they are, service ids with a prefix. historyBelongsToSeries builds its
// lookups with the same prefixes, so both must change together.
QSet<QString> HistoryTheme::seriesIdentityKeys(const MediaItem& series) {
    QSet<QString> keys{series.id()};
    for (const std::optional<QString>& id : {series.streamId(), series.seriesId(), series.detailsId()})
        if (const QString t = trimmedOf(id); !t.isEmpty()) keys.insert(t);
    if (series.anilistId() && *series.anilistId() > 0)
        keys.insert(u"al:" + QString::number(*series.anilistId()));
    if (const QString simkl = trimmedOf(series.simklId()); !simkl.isEmpty()) keys.insert(u"simkl:" + simkl);
    if (series.tmdbId() && *series.tmdbId() > 0) keys.insert(u"tmdb:" + QString::number(*series.tmdbId()));
    return keys;
}

// One shared id is enough. Titles are not compared, so an entry without a common id is not matched
// by name.
bool HistoryTheme::historyBelongsToSeries(const MediaItem& entry, const MediaItem& series) const {
    const QSet<QString> keys = seriesIdentityKeys(series);
    if (const QString s = trimmedOf(entry.seriesId()); !s.isEmpty() && keys.contains(s)) return true;
    if (keys.contains(entry.id())) return true;
    if (entry.anilistId() && *entry.anilistId() > 0 &&
        keys.contains(u"al:" + QString::number(*entry.anilistId())))
        return true;
    if (entry.tmdbId() && *entry.tmdbId() > 0 && keys.contains(u"tmdb:" + QString::number(*entry.tmdbId())))
        return true;
    const QString simkl = trimmedOf(entry.simklId());
    return !simkl.isEmpty() && keys.contains(u"simkl:" + simkl);
}

std::optional<MediaItem> HistoryTheme::resumeEpisodeForSeries(const MediaItem& series) {
    const auto pick = [&](bool byNumbers) {
        std::optional<MediaItem> best;
        for (const MediaItem& entry : std::as_const(*m_history)) {
            if (!historyBelongsToSeries(entry, series)) continue;
            if (byNumbers) {
                // Only the numbers the series item carries restrict the search: with season 2
                // alone, the latest entry of season 2 wins. An entry without a season number fails
                // this test.
                if (series.seasonNumber() && entry.seasonNumber() != series.seasonNumber()) continue;
                if (series.episodeNumber() && entry.episodeNumber() != series.episodeNumber()) continue;
            }
            if (!entry.isEpisode() || !LocalRecommender::isContinueWatchingCandidate(entry)) continue;
            if (isStaleUpNext(entry)) continue;
            considerLatest(best, entry);
        }
        return best;
    };
    // The numbered pass comes first; when it finds nothing, the latest resumable episode of the
    // whole series is returned instead.
    if (series.seasonNumber() || series.episodeNumber())
        if (std::optional<MediaItem> best = pick(true)) return best;
    return pick(false);
}

std::optional<MediaItem> HistoryTheme::historyForSeriesEpisode(const SeriesEpisode& episode,
                                                               const MediaItem& series) {
    std::optional<MediaItem> best;
    for (const MediaItem& entry : std::as_const(*m_history)) {
        // The id alone is enough; otherwise series, season and episode must all agree. Progress is
        // not tested, so finished episodes are found too.
        const bool match = entry.id() == episode.id() || (historyBelongsToSeries(entry, series) &&
                                                          entry.seasonNumber() == episode.seasonNumber() &&
                                                          entry.episodeNumber() == episode.episodeNumber());
        if (match) considerLatest(best, entry);
    }
    return best;
}

} // namespace zelv

/*
 * Builds the home shelves for SIMKL, Trakt, BetaSeries, Serializd and Letterboxd from the rows
 * those services return. A resolve call looks each row up in a SimklMatchIndex: a hit gives a copy
 * of the local item with the row's dates and missing ids, a miss gives a shell, an item with an
 * empty play URL and a service prefix in its id. ShelfBuilder drops repeated ids, and
 * sortWatchingShelf then orders the shelf. A relink call takes a finished shelf and swaps its
 * shells for local items the index now matches, keeping the shelf order. The coroutines yield
 * between batches so that a long shelf does not hold the loop.
 */
#include "services/trackers/import/tracker_shelves.h"

#include "foundation/async/frame_scheduler.h"
#include "foundation/async/timer_source.h"
#include "models/trackers/tracker_list_shells.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zelv {

namespace {

// Resolving counts the items kept on the shelf, relinking the items visited, so rows that are
// filtered out or repeated do not bring a resolve yield nearer.
constexpr int kResolveYieldEvery = 12;
constexpr int kRelinkYieldEvery = 16;

QCoro::Task<> yieldShelf() {
    co_await FrameScheduler::current().yieldLoop({.kind = YieldKind::Slice,
                                                  .label = QStringLiteral("tracker-shelf"),
                                                  .maxWait = std::chrono::milliseconds(0)});
}

// The order of the arguments decides who wins. Callers put the local value first for ids and art,
// and the service's value first for times. Only absence falls through: an optional that holds an
// empty string still wins over the other side.
template <typename T> std::optional<T> orElse(const std::optional<T>& own, const std::optional<T>& other) {
    return own ? own : other;
}

// The last resort for a shell key when a row has no usable id: "The Wire" gives "the-wire". Titles
// that differ only in case or in the width of their gaps share a key, and so a shelf entry.
QString titleSlug(const QString& title) {
    static const QRegularExpression ws(QStringLiteral("\\s+"));
    return title.toLower().replace(ws, QStringLiteral("-"));
}

// Removing before appending keeps the tag single however often an item is resolved or re-linked:
// [a, T, b] with T gives [a, b, T]. The list is taken by value, so the tags of the item it came
// from stay as they were.
QStringList withTagLast(QStringList tags, const QString& tag, const QString& alsoDrop = {}) {
    tags.removeAll(tag);
    if (!alsoDrop.isEmpty()) tags.removeAll(alsoDrop);
    tags.append(tag);
    return tags;
}

// The fields that shells of all services share. The empty play URL is part of what marks a shell:
// relinkTraktWatchlistItemsAsync leaves an item alone once it has one.
MediaItem::Data shellData(QString id, QString title, MediaKind kind, const QString& tag) {
    MediaItem::Data d;
    d.id = std::move(id);
    d.title = std::move(title);
    d.playUrl = QString();
    d.kind = kind;
    d.origin = MediaOrigin::url;
    d.catchupDays = 0;
    d.progress = 0;
    d.tags = {tag};
    return d;
}

// Letterboxd rows are films, so a hit that is a series or an episode is turned down with this even
// after a film was asked for.
bool isFilmMatch(const MediaItem& m) {
    return m.kind() != MediaKind::series && !m.isEpisode();
}

// The Trakt id is not carried over, so matching on these ids never rests on it.
SimklIds idsOfItem(const MediaItem& m) {
    return SimklIds{.simkl = m.simklId(),
                    .tmdb = m.tmdbId(),
                    .imdb = m.imdbId(),
                    .tvdb = m.tvdbId(),
                    .anilist = m.anilistId()};
}

// Whatever is not a series is looked up as a film. The SIMKL watching relink therefore deals with
// episodes before it gets here.
std::optional<MatchKind> kindOfShell(const MediaItem& m) {
    return m.kind() == MediaKind::series ? MatchKind::show : MatchKind::film;
}

// The first result of each id wins; yields after every 12th added result.
struct ShelfBuilder {
    QList<MediaItem> items;
    QSet<QString> seen;
    // Returns whether a yield is due, not whether the item went in: true when the shelf reaches
    // 12, 24 or 36 items. A duplicate must return false early, or each one met while the size
    // stands at 12 would ask for another yield.
    bool add(const MediaItem& item) {
        if (seen.contains(item.id())) return false;
        seen.insert(item.id());
        items.append(item);
        return items.size() % kResolveYieldEvery == 0;
    }
};

// Replaces what `swap` gives for each item; the same list when nothing was swapped.
template <typename Swap> QCoro::Task<ItemList> relinkEach(ItemList shelf, Swap swap) {
    // A null or empty shelf comes back as it is, without a yield. Past this point the shelf and
    // the swap are held by value in the coroutine, so references into the list and the index
    // captured by the swap stay valid across each suspension.
    if (!shelf || shelf->isEmpty()) co_return shelf;
    co_await yieldShelf();
    QList<MediaItem> out;
    QSet<QString> seen;
    bool changed = false;
    int n = 0;
    for (const MediaItem& item : *shelf) {
        std::optional<MediaItem> next = swap(item);
        if (next) changed = true;
        const MediaItem& result = next ? *next : item;
        // Two shells can link to the same local item, or to one already on the shelf. The one that
        // stood first keeps its place and later ones are dropped.
        if (!seen.contains(result.id())) {
            seen.insert(result.id());
            out.append(result);
        }
        if (++n % kRelinkYieldEvery == 0) co_await yieldShelf();
    }
    // Handing back the same pointer lets a caller see by comparing pointers that nothing was
    // re-linked. The new list is thrown away then, so duplicates are dropped only when at least
    // one item was swapped.
    if (!changed) co_return shelf;
    co_return std::make_shared<const QList<MediaItem>>(std::move(out));
}

// The copy rule of a re-linked shell: its time and missing ids and art onto the local item.
MediaItem linkShell(const MediaItem& local, const MediaItem& shell, const std::optional<QStringList>& tags,
                    bool withProgress, bool withSubtitle) {
    // The local item keeps its identity and its own art and ids, and the shell fills only the
    // gaps. Time goes the other way: the shell's date wins, because it gives the item its place on
    // the shelf.
    MediaItem::CopyWith c{.thumbnailUrl = orElse(local.thumbnailUrl(), shell.thumbnailUrl()),
                          .posterUrl = orElse(local.posterUrl(), shell.posterUrl()),
                          .lastWatchedAt = orElse(shell.lastWatchedAt(), local.lastWatchedAt()),
                          .simklId = orElse(local.simklId(), shell.simklId()),
                          .traktId = orElse(local.traktId(), shell.traktId()),
                          .tmdbId = orElse(local.tmdbId(), shell.tmdbId()),
                          .anilistId = orElse(local.anilistId(), shell.anilistId()),
                          .imdbId = orElse(local.imdbId(), shell.imdbId()),
                          .tvdbId = orElse(local.tvdbId(), shell.tvdbId()),
                          .tags = tags};
    // Takes the further of the two, so linking never sets the viewer back: local 0.4 and shell
    // 0.25 give 0.4.
    if (withProgress) c.progress = std::max(local.progress(), shell.progress());
    // The shell's subtitle wins, unlike its art, as it carries the service's progress text. The
    // local one remains when the shell has none.
    if (withSubtitle) c.subtitle = orElse(shell.subtitle(), local.subtitle());
    return local.copyWith(c);
}

// Zero and negative ids count as absent, so they are neither matched on nor stored.
std::optional<int64_t> positive(int64_t v) {
    return v >= 1 ? std::optional<int64_t>(v) : std::nullopt;
}

QCoro::Task<SimklMatchIndex> indexOver(TrackerMatchPools pools, TimerSource& timers) {
    co_return co_await SimklMatchIndex::buildAsync(pools.chained(), timers);
}

} // namespace

// Newest first, then the undated items by title. With A at 10:00, B undated and C at 12:00 the
// order is C, A, B. The sort is stable, so items with equal times keep the order in which they
// were added.
void sortWatchingShelf(QList<MediaItem>& shelf) {
    std::stable_sort(shelf.begin(), shelf.end(), [](const MediaItem& a, const MediaItem& b) {
        if (a.lastWatchedAt() && b.lastWatchedAt()) return *a.lastWatchedAt() > *b.lastWatchedAt();
        // At least one side is undated here, so unequal means exactly one has a date, and that one
        // goes first. Titles are compared only when both are undated.
        if (a.lastWatchedAt() != b.lastWatchedAt()) return a.lastWatchedAt().has_value();
        return a.title() < b.title();
    });
}

// ---- SIMKL ----

MediaItem simklLibraryShell(const SimklLibraryItem& e, const QString& tag) {
    // The first id present makes the key, so the same entry gets the same shell id each time as
    // long as its ids stay the same. AniList and TMDB numbers are prefixed because they may
    // coincide: 12 becomes "al-12" or "tmdb-12".
    QString key;
    if (e.ids.simkl && !e.ids.simkl->isEmpty())
        key = *e.ids.simkl;
    else if (e.ids.anilist)
        key = QStringLiteral("al-%1").arg(*e.ids.anilist);
    else if (e.ids.tmdb)
        key = QStringLiteral("tmdb-%1").arg(*e.ids.tmdb);
    else if (e.ids.imdb && !e.ids.imdb->isEmpty())
        key = *e.ids.imdb;
    else
        key = titleSlug(e.title);
    // Separate prefixes keep a title's plan shell and its watching shell apart, "simkl-plan:123"
    // and "simkl:123". Any tag other than the plan tag gets the plain prefix.
    const QString prefix =
        tag == shelf_tags::simklPlan ? QStringLiteral("simkl-plan:") : QStringLiteral("simkl:");
    MediaItem::Data d = shellData(prefix + key, e.title, e.isShow ? MediaKind::series : MediaKind::vod, tag);
    d.subtitle = e.progressSubtitle();
    d.posterUrl = e.posterUrl;
    d.thumbnailUrl = e.posterUrl;
    d.progress = e.episodeProgress().value_or(0);
    d.lastWatchedAt = e.lastWatchedAt;
    d.simklId = e.ids.simkl;
    d.tmdbId = e.ids.tmdb;
    d.imdbId = e.ids.imdb;
    d.tvdbId = e.ids.tvdb;
    d.anilistId = e.ids.anilist;
    d.year = e.year;
    return MediaItem(std::move(d));
}

// Serves both SIMKL shelves and sets no tag itself; resolveSimkl adds the plan tag afterwards. The
// subtitle and the date come from SIMKL when it has them, while ids and art only fill gaps in the
// local item.
MediaItem applySimklWatchingMeta(const MediaItem& local, const SimklLibraryItem& e) {
    double progress = local.progress();
    // Local progress of 0.02 or less is treated as not started, so SIMKL's figure replaces it even
    // when lower. Above that the larger wins: local 0.01 with SIMKL 0.5 gives 0.5, local 0.6 with
    // SIMKL 0.5 stays 0.6. Without a SIMKL figure the local value stands.
    if (const std::optional<double> p = e.episodeProgress())
        progress = local.progress() <= 0.02 ? *p : std::max(local.progress(), *p);
    return local.copyWith({.subtitle = orElse(e.progressSubtitle(), local.subtitle()),
                           .thumbnailUrl = orElse(local.thumbnailUrl(), e.posterUrl),
                           .posterUrl = orElse(local.posterUrl(), e.posterUrl),
                           .progress = progress,
                           .lastWatchedAt = orElse(e.lastWatchedAt, local.lastWatchedAt()),
                           .simklId = orElse(local.simklId(), e.ids.simkl),
                           .tmdbId = orElse(local.tmdbId(), e.ids.tmdb),
                           .anilistId = orElse(local.anilistId(), e.ids.anilist),
                           .imdbId = orElse(local.imdbId(), e.ids.imdb),
                           .tvdbId = orElse(local.tvdbId(), e.ids.tvdb)});
}

namespace {

QCoro::Task<QList<MediaItem>> resolveSimkl(QList<SimklLibraryItem> entries, TrackerMatchPools pools,
                                           IndexPtr index, TimerSource& timers, bool plan) {
    // The pools are used only when the caller brings no index. A shared index saves building one
    // for each shelf.
    if (!index) index = std::make_shared<const SimklMatchIndex>(co_await indexOver(pools, timers));
    co_await yieldShelf();
    ShelfBuilder shelf;
    for (const SimklLibraryItem& e : std::as_const(entries)) {
        // An entry with a missing or blank status is kept on whichever shelf is being resolved;
        // only a status that says something else drops it. Trimming and lowering the case lets
        // "Plan to Watch" pass as "plan to watch".
        const QString status = e.status.value_or(QString()).trimmed().toLower();
        if (!status.isEmpty()) {
            const bool keep =
                plan ? (status == u"plantowatch" || status == u"plan to watch" || status == u"plan_to_watch")
                     : status == u"watching";
            if (!keep) continue;
        }
        const std::optional<MediaItem> match =
            index->match(e.ids, e.title, e.year, e.isShow ? MatchKind::show : MatchKind::film);
        MediaItem result = simklLibraryShell(e, plan ? shelf_tags::simklPlan : shelf_tags::simklWatching);
        if (match) {
            result = applySimklWatchingMeta(*match, e);
            // Only the plan shelf marks matched local items with its tag. A matched watching item
            // keeps the tags it had.
            if (plan) result = result.copyWith({.tags = withTagLast(result.tags(), shelf_tags::simklPlan)});
        }
        if (shelf.add(result)) co_await yieldShelf();
    }
    sortWatchingShelf(shelf.items);
    co_return shelf.items;
}

} // namespace

QCoro::Task<QList<MediaItem>> resolveSimklWatchingItemsAsync(QList<SimklLibraryItem> entries,
                                                             TrackerMatchPools pools, IndexPtr index,
                                                             TimerSource& timers) {
    co_return co_await resolveSimkl(std::move(entries), std::move(pools), std::move(index), timers, false);
}

QCoro::Task<QList<MediaItem>> resolveSimklPlanToWatchItemsAsync(QList<SimklLibraryItem> entries,
                                                                TrackerMatchPools pools, IndexPtr index,
                                                                TimerSource& timers) {
    co_return co_await resolveSimkl(std::move(entries), std::move(pools), std::move(index), timers, true);
}

// Unlike resolveSimkl, this builds no index of its own: the index must not be null once the shelf
// holds a plan shell.
QCoro::Task<ItemList> relinkSimklPlanItemsAsync(ItemList shelf, IndexPtr index) {
    co_return co_await relinkEach(
        std::move(shelf), [index](const MediaItem& item) -> std::optional<MediaItem> {
            if (!isSimklPlanShell(item)) return std::nullopt;
            const std::optional<MediaItem> m =
                index->match(idsOfItem(item), item.title(), item.year(), kindOfShell(item));
            if (!m) return std::nullopt;
            // The tags are the local item's with the plan tag last. Other tags of the shell are
            // not carried over.
            return linkShell(*m, item, withTagLast(m->tags(), shelf_tags::simklPlan), true, true);
        });
}

QCoro::Task<ItemList> relinkSimklWatchingItemsAsync(ItemList shelf, IndexPtr index) {
    co_return co_await relinkEach(
        std::move(shelf), [index](const MediaItem& item) -> std::optional<MediaItem> {
            // An episode never stays on this shelf: it becomes its series when the index knows it,
            // and a series shell otherwise. Several episodes of one show then end up with the same
            // id, and relinkEach keeps the first.
            if (item.isEpisode()) {
                if (std::optional<MediaItem> series = promoteWatchingEpisodeHit(item, *index)) return series;
                return watchingShellFromOrphanEpisode(item);
            }
            if (!isSimklWatchingShell(item)) return std::nullopt;
            const std::optional<MediaItem> m =
                index->match(idsOfItem(item), item.title(), item.year(), kindOfShell(item));
            if (!m) return std::nullopt;
            return linkShell(*m, item, std::nullopt, true, true);
        });
}

// Tries the surest link first: the series id, then the stream id, then the external ids. Returns
// nothing for an item that is not an episode, or when no series is found.
std::optional<MediaItem> promoteWatchingEpisodeHit(const MediaItem& episode, const SimklMatchIndex& index) {
    if (!episode.isEpisode()) return std::nullopt;
    std::optional<MediaItem> series = index.seriesById(episode.seriesId());
    if (!series) series = index.seriesById(episode.streamId());
    // Title and year are held back on purpose: they describe the episode, and a title such as
    // "Episode 3" could match the wrong show.
    if (!series) series = index.match(idsOfItem(episode), std::nullopt, std::nullopt, MatchKind::show);
    // An id lookup may land on another episode, which would put an episode back on the shelf.
    if (!series || series->isEpisode()) return std::nullopt;
    // The series takes on the episode's subtitle and date, and the larger of the two progress
    // values.
    return linkShell(*series, episode, std::nullopt, true, true);
}

// Makes a series shell from an episode whose series is not known locally. The work lies in finding
// a show name, since the episode's own title is often just a number.
MediaItem watchingShellFromOrphanEpisode(const MediaItem& episode) {
    // Anchored at both ends, so "Episode 12" and "ep3" are generic, while "Episode 3: The Return"
    // counts as a real title.
    static const QRegularExpression generic(QStringLiteral("^(episode|épisode|ep)\\s*\\d+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Recognises a progress count such as "3/10 eps", which must not be taken for the name of a
    // show.
    static const QRegularExpression counts(QStringLiteral("\\d+\\s*/\\s*\\d+\\s*eps"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The ids and the series id come before the episode's own id because they are shared by the
    // episodes of a show and so fold them into one shell. With the last choice each episode gets a
    // shell of its own.
    QString key;
    if (episode.simklId())
        key = *episode.simklId();
    else if (episode.anilistId())
        key = QStringLiteral("al-%1").arg(*episode.anilistId());
    else if (episode.tmdbId())
        key = QStringLiteral("tmdb-%1").arg(*episode.tmdbId());
    else if (episode.seriesId())
        key = episode.seriesId()->trimmed();
    else
        key = episode.id();
    QString t = episode.title().trimmed();
    // The text before the first " · " of the subtitle may name the show: title "Episode 4" with
    // subtitle "Some Show · S1E4" gives "Some Show". A subtitle without the separator, or one that
    // starts with a count or another generic title, leaves the title as it was.
    if (t.isEmpty() || generic.match(t).hasMatch()) {
        const QString sub = episode.subtitle().value_or(QString()).trimmed();
        const qsizetype sep = sub.indexOf(QStringLiteral(" · "));
        const QString head = sep >= 0 ? sub.left(sep).trimmed() : QString();
        if (!head.isEmpty() && !counts.match(head).hasMatch() && !generic.match(head).hasMatch()) t = head;
    }
    // Still no usable name, so the series id is shown, or the key when that is blank. The shell's
    // title is then an identifier rather than a name.
    if (t.isEmpty() || generic.match(t).hasMatch()) {
        const QString sid = episode.seriesId().value_or(QString()).trimmed();
        t = sid.isEmpty() ? key : sid;
    }
    // Uses the prefix and the key forms of simklLibraryShell, so an episode with SIMKL id 123 and
    // a library entry with the same id both become "simkl:123" and count as one item on the shelf.
    MediaItem::Data d =
        shellData(QStringLiteral("simkl:") + key, t, MediaKind::series, shelf_tags::simklWatching);
    d.subtitle = episode.subtitle();
    d.thumbnailUrl = episode.thumbnailUrl();
    d.posterUrl = episode.posterUrl();
    d.backdropUrl = episode.backdropUrl();
    d.progress = episode.progress();
    d.lastWatchedAt = episode.lastWatchedAt();
    d.simklId = episode.simklId();
    d.tmdbId = episode.tmdbId();
    d.anilistId = episode.anilistId();
    d.imdbId = episode.imdbId();
    d.tvdbId = episode.tvdbId();
    d.year = episode.year();
    return MediaItem(std::move(d));
}

// ---- Trakt ----

MediaItem traktWatchlistShell(const TraktIdHit& row) {
    // The Trakt id is preferred, and the slug and the title serve only rows without numeric or
    // IMDb ids. The TMDB number is prefixed so that it cannot be taken for a Trakt id.
    QString key;
    if (row.traktId)
        key = QString::number(*row.traktId);
    else if (row.tmdbId)
        key = QStringLiteral("tmdb-%1").arg(*row.tmdbId);
    else if (row.imdbId && !row.imdbId->isEmpty())
        key = *row.imdbId;
    else if (row.slug && !row.slug->isEmpty())
        key = *row.slug;
    else
        key = titleSlug(row.title);
    MediaItem::Data d =
        shellData(QStringLiteral("trakt:") + key, row.title, row.isShow ? MediaKind::series : MediaKind::vod,
                  shelf_tags::traktWatchlist);
    // The date of listing stands in the last-watched field, which makes sortWatchingShelf put the
    // newest additions first.
    d.lastWatchedAt = row.listedAt;
    if (row.traktId) d.traktId = QString::number(*row.traktId);
    d.tmdbId = row.tmdbId;
    d.imdbId = row.imdbId;
    d.tvdbId = row.tvdbId;
    d.year = row.year;
    return MediaItem(std::move(d));
}

// The listing date replaces the local watch time in this copy, so that the item sorts by when it
// was listed. Progress and subtitle are left alone.
MediaItem applyTraktMeta(const MediaItem& local, const TraktIdHit& row) {
    const std::optional<QString> rowTrakt =
        row.traktId ? std::optional<QString>(QString::number(*row.traktId)) : std::nullopt;
    return local.copyWith({.lastWatchedAt = orElse(row.listedAt, local.lastWatchedAt()),
                           .traktId = orElse(local.traktId(), rowTrakt),
                           .tmdbId = orElse(local.tmdbId(), row.tmdbId),
                           .imdbId = orElse(local.imdbId(), row.imdbId),
                           .tvdbId = orElse(local.tvdbId(), row.tvdbId),
                           .tags = withTagLast(local.tags(), shelf_tags::traktWatchlist)});
}

QCoro::Task<QList<MediaItem>> resolveTraktWatchlistItemsAsync(QList<TraktIdHit> rows, IndexPtr index) {
    co_await yieldShelf();
    ShelfBuilder shelf;
    for (const TraktIdHit& row : std::as_const(rows)) {
        // The row's Trakt id is not among the ids matched on; a row without the other ids has only
        // its title and year to go by. The index must not be null here.
        const std::optional<MediaItem> m =
            index->match({.tmdb = row.tmdbId, .imdb = row.imdbId, .tvdb = row.tvdbId}, row.title, row.year,
                         row.isShow ? MatchKind::show : MatchKind::film);
        if (shelf.add(m ? applyTraktMeta(*m, row) : traktWatchlistShell(row))) co_await yieldShelf();
    }
    sortWatchingShelf(shelf.items);
    co_return shelf.items;
}

QCoro::Task<ItemList> relinkTraktWatchlistItemsAsync(ItemList shelf, IndexPtr index) {
    co_return co_await relinkEach(
        std::move(shelf), [index](const MediaItem& item) -> std::optional<MediaItem> {
            // The tag alone does not make a shell, since applyTraktMeta puts it on playable local
            // items too. The blank play URL tells them apart, and the id prefix catches a shell
            // that lacks the tag.
            const bool shell =
                item.playUrl().trimmed().isEmpty() &&
                (item.tags().contains(shelf_tags::traktWatchlist) || item.id().startsWith(u"trakt:"));
            if (!shell) return std::nullopt;
            const std::optional<MediaItem> m =
                index->match({.tmdb = item.tmdbId(), .imdb = item.imdbId(), .tvdb = item.tvdbId()},
                             item.title(), item.year(), kindOfShell(item));
            if (!m) return std::nullopt;
            // Being on a watchlist says nothing about viewing, so the local progress and subtitle
            // are kept.
            return linkShell(*m, item, withTagLast(m->tags(), shelf_tags::traktWatchlist), false, false);
        });
}

// ---- BetaSeries ----

namespace {

MediaItem betaseriesShell(const BetaseriesShowHit& row, const QString& prefix, const QString& tag,
                          bool progress) {
    QString key;
    // An id below 1 counts as missing, and the key then falls back to TVDB, IMDb and at last the
    // title.
    if (row.id >= 1)
        key = QString::number(row.id);
    else if (row.tvdbId)
        key = QStringLiteral("tvdb-%1").arg(*row.tvdbId);
    else if (row.imdbId && !row.imdbId->isEmpty())
        key = *row.imdbId;
    else
        key = titleSlug(row.title);
    MediaItem::Data d = shellData(prefix + key, row.title, MediaKind::series, tag);
    d.posterUrl = row.posterUrl;
    // A plan shell starts at 0 even if the row reports progress.
    d.progress = progress ? row.progress.value_or(0) : 0;
    d.lastWatchedAt = row.lastSeenAt;
    d.tmdbId = row.tmdbId;
    d.imdbId = row.imdbId;
    d.tvdbId = row.tvdbId;
    d.year = row.year;
    return MediaItem(std::move(d));
}

MediaItem betaseriesMeta(const MediaItem& local, const BetaseriesShowHit& row, const QString& tag,
                         bool progress) {
    // Applying one list's tag removes the other's, so an item that moves from the plan list to the
    // watching list does not keep both.
    const QString other =
        tag == shelf_tags::betaseriesPlan ? shelf_tags::betaseriesWatching : shelf_tags::betaseriesPlan;
    MediaItem::CopyWith c{.posterUrl = orElse(local.posterUrl(), row.posterUrl),
                          .lastWatchedAt = orElse(row.lastSeenAt, local.lastWatchedAt()),
                          .tmdbId = orElse(local.tmdbId(), row.tmdbId),
                          .imdbId = orElse(local.imdbId(), row.imdbId),
                          .tvdbId = orElse(local.tvdbId(), row.tvdbId),
                          .tags = withTagLast(local.tags(), tag, other)};
    // BetaSeries overwrites rather than taking the larger value: local 0.8 with a row at 0.3 gives
    // 0.3. Plan rows, and rows without a figure, leave the local progress alone.
    if (progress && row.progress) c.progress = *row.progress;
    return local.copyWith(c);
}

QCoro::Task<QList<MediaItem>> resolveBetaseries(QList<BetaseriesShowHit> rows, TrackerMatchPools pools,
                                                bool plan) {
    // This constructor builds the index in one go, before the first yield, whereas the SIMKL and
    // Serializd paths await buildAsync.
    const SimklMatchIndex index(pools.chained());
    co_await yieldShelf();
    ShelfBuilder shelf;
    for (const BetaseriesShowHit& row : std::as_const(rows)) {
        const std::optional<MediaItem> m =
            index.match({.tmdb = row.tmdbId, .imdb = row.imdbId, .tvdb = row.tvdbId}, row.title, row.year,
                        MatchKind::show);
        const MediaItem result =
            m ? (plan ? applyBetaseriesPlanMeta(*m, row) : applyBetaseriesWatchingMeta(*m, row))
              : (plan ? betaseriesPlanShell(row) : betaseriesWatchingShell(row));
        if (shelf.add(result)) co_await yieldShelf();
    }
    sortWatchingShelf(shelf.items);
    co_return shelf.items;
}

QCoro::Task<ItemList> relinkBetaseries(ItemList shelf, TrackerMatchPools pools, ShellPredicate isShell,
                                       QString tag) {
    // Checked here as well as in relinkEach, so that an empty shelf does not cost an index build.
    if (!shelf || shelf->isEmpty()) co_return shelf;
    const auto index = std::make_shared<const SimklMatchIndex>(pools.chained());
    co_return co_await relinkEach(
        std::move(shelf), [index, isShell, tag](const MediaItem& item) -> std::optional<MediaItem> {
            if (!isShell(item)) return std::nullopt;
            const std::optional<MediaItem> m =
                index->match({.tmdb = item.tmdbId(), .imdb = item.imdbId(), .tvdb = item.tvdbId()},
                             item.title(), item.year(), MatchKind::show);
            if (!m) return std::nullopt;
            MediaItem linked = linkShell(*m, item, withTagLast(m->tags(), tag), false, false);
            // Progress above 0 on the shell replaces the local value even when it is lower. A
            // shell at 0, as plan shells are made, leaves the local progress in place.
            if (item.progress() > 0) linked = linked.copyWith({.progress = item.progress()});
            return linked;
        });
}

} // namespace

MediaItem betaseriesWatchingShell(const BetaseriesShowHit& row) {
    return betaseriesShell(row, QStringLiteral("betaseries:"), shelf_tags::betaseriesWatching, true);
}
MediaItem betaseriesPlanShell(const BetaseriesShowHit& row) {
    return betaseriesShell(row, QStringLiteral("betaseries-plan:"), shelf_tags::betaseriesPlan, false);
}
MediaItem applyBetaseriesWatchingMeta(const MediaItem& local, const BetaseriesShowHit& row) {
    return betaseriesMeta(local, row, shelf_tags::betaseriesWatching, true);
}
MediaItem applyBetaseriesPlanMeta(const MediaItem& local, const BetaseriesShowHit& row) {
    return betaseriesMeta(local, row, shelf_tags::betaseriesPlan, false);
}

QCoro::Task<QList<MediaItem>> resolveBetaseriesWatchingItemsAsync(QList<BetaseriesShowHit> rows,
                                                                  TrackerMatchPools pools) {
    co_return co_await resolveBetaseries(std::move(rows), std::move(pools), false);
}
QCoro::Task<QList<MediaItem>> resolveBetaseriesPlanItemsAsync(QList<BetaseriesShowHit> rows,
                                                              TrackerMatchPools pools) {
    co_return co_await resolveBetaseries(std::move(rows), std::move(pools), true);
}
QCoro::Task<ItemList> relinkBetaseriesWatchingItemsAsync(ItemList shelf, TrackerMatchPools pools) {
    co_return co_await relinkBetaseries(std::move(shelf), std::move(pools), &isBetaseriesWatchingShell,
                                        shelf_tags::betaseriesWatching);
}
QCoro::Task<ItemList> relinkBetaseriesPlanItemsAsync(ItemList shelf, TrackerMatchPools pools) {
    co_return co_await relinkBetaseries(std::move(shelf), std::move(pools), &isBetaseriesPlanShell,
                                        shelf_tags::betaseriesPlan);
}

// ---- Serializd ----

namespace {

MediaItem serializdShell(const SerializdShowHit& row, const QString& prefix, const QString& tag) {
    MediaItem::Data d = shellData(prefix + QString::number(row.showId), row.title, MediaKind::series, tag);
    d.posterUrl = row.posterUrl;
    d.backdropUrl = row.posterUrl;
    d.lastWatchedAt = row.dateAdded;
    // The show id doubles as the TMDB id, which is also how resolveSerializd matches the row.
    d.tmdbId = positive(row.showId);
    return MediaItem(std::move(d));
}

QCoro::Task<QList<MediaItem>> resolveSerializd(QList<SerializdShowHit> rows, TrackerMatchPools pools,
                                               TimerSource& timers, bool watching) {
    const SimklMatchIndex index = co_await indexOver(pools, timers);
    co_await yieldShelf();
    ShelfBuilder shelf;
    const QString tag = watching ? shelf_tags::serializdWatching : shelf_tags::serializdWatchlist;
    for (const SerializdShowHit& row : std::as_const(rows)) {
        // Only the watching shelf looks at the status; the watchlist takes the rows as they come.
        if (watching && row.status != TrackerStatusKind::watching) continue;
        // The row is matched without a year, so when the id finds nothing the title is all that is
        // left to go on.
        const std::optional<MediaItem> m =
            index.match({.tmdb = positive(row.showId)}, row.title, std::nullopt, MatchKind::show);
        const MediaItem result = m ? applySerializdMeta(*m, row, tag)
                                   : (watching ? serializdWatchingShell(row) : serializdWatchlistShell(row));
        if (shelf.add(result)) co_await yieldShelf();
    }
    sortWatchingShelf(shelf.items);
    co_return shelf.items;
}

} // namespace

MediaItem serializdWatchingShell(const SerializdShowHit& row) {
    return serializdShell(row, QStringLiteral("serializd:watching:"), shelf_tags::serializdWatching);
}
MediaItem serializdWatchlistShell(const SerializdShowHit& row) {
    return serializdShell(row, QStringLiteral("serializd:watchlist:"), shelf_tags::serializdWatchlist);
}

// The row's one poster fills both the poster and the backdrop, each only if the local item lacks
// it. Progress is not touched.
MediaItem applySerializdMeta(const MediaItem& local, const SerializdShowHit& row, const QString& tag) {
    return local.copyWith({.posterUrl = orElse(local.posterUrl(), row.posterUrl),
                           .backdropUrl = orElse(local.backdropUrl(), row.posterUrl),
                           .lastWatchedAt = orElse(row.dateAdded, local.lastWatchedAt()),
                           .tmdbId = orElse(local.tmdbId(), positive(row.showId)),
                           .tags = withTagLast(local.tags(), tag)});
}

QCoro::Task<QList<MediaItem>> resolveSerializdWatchingItemsAsync(QList<SerializdShowHit> rows,
                                                                 TrackerMatchPools pools,
                                                                 TimerSource& timers) {
    co_return co_await resolveSerializd(std::move(rows), std::move(pools), timers, true);
}
QCoro::Task<QList<MediaItem>> resolveSerializdWatchlistItemsAsync(QList<SerializdShowHit> rows,
                                                                  TrackerMatchPools pools,
                                                                  TimerSource& timers) {
    co_return co_await resolveSerializd(std::move(rows), std::move(pools), timers, false);
}

// Runs straight through without yielding and gives one output item for each input item, in the
// same order. The same pointer comes back when nothing was linked.
ItemList relinkSerializdShelf(const ItemList& shelf, const TrackerMatchPools& pools, ShellPredicate isShell,
                              const QString& tag) {
    if (!shelf || shelf->isEmpty()) return shelf;
    const SimklMatchIndex index(pools.chained());
    QList<MediaItem> out;
    out.reserve(shelf->size());
    bool changed = false;
    for (const MediaItem& item : *shelf) {
        std::optional<MediaItem> m;
        if (isShell(item))
            m = index.match({.tmdb = item.tmdbId()}, item.title(), item.year(), MatchKind::show);
        // A hit with the item's own id is no gain, as the item is already that entry. Counting it
        // as a change would produce a new list for nothing.
        if (m && m->id() != item.id()) {
            out.append(m->copyWith({.posterUrl = orElse(m->posterUrl(), item.posterUrl()),
                                    .lastWatchedAt = orElse(item.lastWatchedAt(), m->lastWatchedAt()),
                                    .tmdbId = orElse(m->tmdbId(), item.tmdbId()),
                                    .tags = withTagLast(m->tags(), tag)}));
            changed = true;
        } else {
            out.append(item);
        }
    }
    if (!changed) return shelf;
    return std::make_shared<const QList<MediaItem>>(std::move(out));
}

// ---- Letterboxd ----

MediaItem letterboxdWatchlistShell(const LetterboxdFilmRow& row) {
    // Each run of characters outside the allowed set becomes one dash, and the case is lowered
    // after that: a key of "The Film (1999)" gives "the-film-1999-". Keys that differ only in such
    // characters fall together.
    static const QRegularExpression unsafe(QStringLiteral("[^a-zA-Z0-9:_./\\-]+"));
    const QString key = row.stableKey().replace(unsafe, QStringLiteral("-")).toLower();
    MediaItem::Data d = shellData(QStringLiteral("letterboxd:") + key, row.name, MediaKind::vod,
                                  shelf_tags::letterboxdWatchlist);
    d.year = row.year;
    d.tmdbId = row.tmdbId;
    d.imdbId = row.imdbId;
    // The row's date is preferred and the watched date fills in. Either one lands in the
    // last-watched field, which the shelf is sorted by.
    d.lastWatchedAt = orElse(row.date, row.watchedDate);
    return MediaItem(std::move(d));
}

MediaItem applyLetterboxdMeta(const MediaItem& local, const LetterboxdFilmRow& row) {
    return local.copyWith({.lastWatchedAt = orElse(orElse(row.date, row.watchedDate), local.lastWatchedAt()),
                           .tmdbId = orElse(local.tmdbId(), row.tmdbId),
                           .imdbId = orElse(local.imdbId(), row.imdbId),
                           .tags = withTagLast(local.tags(), shelf_tags::letterboxdWatchlist)});
}

QCoro::Task<QList<MediaItem>> resolveLetterboxdWatchlistItemsAsync(QList<LetterboxdFilmRow> rows,
                                                                   IndexPtr index) {
    co_await yieldShelf();
    ShelfBuilder shelf;
    for (const LetterboxdFilmRow& row : std::as_const(rows)) {
        std::optional<MediaItem> m =
            index->match({.tmdb = row.tmdbId, .imdb = row.imdbId}, row.name, row.year, MatchKind::film);
        // A hit that is not a film is dropped, and the row is shown as a shell instead of being
        // attached to a series or an episode.
        if (m && !isFilmMatch(*m)) m.reset();
        if (shelf.add(m ? applyLetterboxdMeta(*m, row) : letterboxdWatchlistShell(row)))
            co_await yieldShelf();
    }
    sortWatchingShelf(shelf.items);
    co_return shelf.items;
}

QCoro::Task<ItemList> relinkLetterboxdWatchlistItemsAsync(ItemList shelf, IndexPtr index) {
    co_return co_await relinkEach(
        std::move(shelf), [index](const MediaItem& item) -> std::optional<MediaItem> {
            if (!isLetterboxdWatchlistShell(item)) return std::nullopt;
            const std::optional<MediaItem> m = index->match({.tmdb = item.tmdbId(), .imdb = item.imdbId()},
                                                            item.title(), item.year(), MatchKind::film);
            // Here a hit that is not a film leaves the shell in place, so a later relink can still
            // find the right one.
            if (!m || !isFilmMatch(*m)) return std::nullopt;
            return linkShell(*m, item, withTagLast(m->tags(), shelf_tags::letterboxdWatchlist), false, false);
        });
}

} // namespace zelv

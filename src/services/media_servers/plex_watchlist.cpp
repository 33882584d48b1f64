/*
 * Turns Plex watchlist hits into a shelf of media items and later upgrades that shelf as more
 * becomes known. Each hit is either matched to a library item, which then takes on the watchlist's
 * data, or becomes a shell with no play address. A shell can be played only through the free cloud
 * source; without one it stays unsettled, and the relink pass tries it again with a newer index or
 * source. Both passes give way to other work at intervals and drop items with repeated ids.
 */
#include "services/media_servers/plex_watchlist.h"

#include "foundation/async/frame_scheduler.h"
#include "services/media_servers/plex_service_settings.h"

#include <QSet>

#include <algorithm>

namespace zelv {

namespace {

constexpr int kResolveYieldEvery = 12;
constexpr int kRelinkYieldEvery = 16;

QCoro::Task<> yieldWatchlist() {
    co_await FrameScheduler::current().yieldLoop({.kind = YieldKind::Slice,
                                                  .label = QStringLiteral("plex-watchlist"),
                                                  .maxWait = std::chrono::milliseconds(0)});
}

// The first argument wins, so the order at each call says whose value is preferred.
template <typename T> std::optional<T> orElse(const std::optional<T>& own, const std::optional<T>& other) {
    return own ? own : other;
}

// Removing every copy first leaves the tag in the list exactly once, at the end.
QStringList withTagLast(QStringList tags) {
    tags.removeAll(kPlexWatchlistTag);
    tags.append(kPlexWatchlistTag);
    return tags;
}

bool blank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// The watch site's pair of headers a shell played through the cloud provider carries.
HeaderMap watchHeaders() {
    QString origin = PlexServiceSettings::current().webWatchOrigin.trimmed();
    while (origin.endsWith(u'/'))
        origin.chop(1);
    HeaderMap h;
    h.insert(QStringLiteral("Origin"), origin);
    h.insert(QStringLiteral("Referer"), origin + u'/');
    return h;
}

std::optional<MediaItem> matchOf(const SimklMatchIndex& index, std::optional<int64_t> tmdb,
                                 std::optional<QString> imdb, const QString& title,
                                 std::optional<int64_t> year, bool show) {
    std::optional<MediaItem> m =
        index.match({.tmdb = tmdb, .imdb = imdb}, title, year, show ? MatchKind::show : MatchKind::film);
    // A hit stands for a film or a show, so an episode counts as no match and the caller takes its
    // path for unmatched items.
    if (m && m->isEpisode()) return std::nullopt;
    return m;
}

} // namespace

// Either mark is enough: a matched item keeps its library id and is known by the tag alone, while
// a shell starts with both.
bool isPlexWatchlistItem(const MediaItem& item) {
    return item.tags().contains(kPlexWatchlistTag) || item.id().startsWith(kPlexWatchlistIdPrefix);
}

// Such an item may have an empty play address; the source and server item ids are what identify it
// on Plex.
bool isPlexWatchlistPlayable(const MediaItem& item) {
    return item.origin() == MediaOrigin::plex && !item.serverItemId().value_or(QString()).isEmpty() &&
           !item.sourceId().value_or(QString()).isEmpty();
}

// Without a cloud source the shell gets no source or server item id, so isPlexWatchlistPlayable
// refuses it. The rating key survives in the id, from which the relink pass can read it back.
MediaItem plexWatchlistShell(const PlexWatchlistHit& hit, const std::optional<IptvSource>& fast) {
    MediaItem::Data d;
    d.id = kPlexWatchlistIdPrefix + hit.ratingKey;
    d.title = hit.title;
    d.playUrl = QString();
    d.kind = hit.isShow ? MediaKind::series : MediaKind::vod;
    d.origin = fast ? MediaOrigin::plex : MediaOrigin::url;
    d.thumbnailUrl = hit.artUrl;
    d.posterUrl = hit.artUrl;
    d.catchupDays = 0;
    d.progress = 0;
    // Holds the time the title was put on the watchlist, not a viewing time; sortPlexWatchlist
    // orders by it.
    d.lastWatchedAt = hit.watchlistedAt;
    d.tmdbId = hit.tmdbId;
    d.imdbId = hit.imdbId;
    d.year = hit.year;
    if (fast) {
        d.sourceId = fast->id();
        d.serverItemId = hit.ratingKey;
        d.httpHeaders = watchHeaders();
    }
    d.tags = {kPlexWatchlistTag};
    return MediaItem(std::move(d));
}

// The library item keeps its own art and ids, and the hit only fills gaps. The date goes the other
// way: the watchlist's wins, so the shelf is ordered by when titles were added.
MediaItem applyPlexWatchlistMeta(const MediaItem& match, const PlexWatchlistHit& hit) {
    return match.copyWith({.thumbnailUrl = orElse(match.thumbnailUrl(), hit.artUrl),
                           .posterUrl = orElse(match.posterUrl(), hit.artUrl),
                           .lastWatchedAt = orElse(hit.watchlistedAt, match.lastWatchedAt()),
                           .tmdbId = orElse(match.tmdbId(), hit.tmdbId),
                           .imdbId = orElse(match.imdbId(), hit.imdbId),
                           .tags = withTagLast(match.tags())});
}

// Newest first, then the undated ones by title. Items with equal times keep the order they came
// in.
void sortPlexWatchlist(QList<MediaItem>& shelf) {
    std::stable_sort(shelf.begin(), shelf.end(), [](const MediaItem& a, const MediaItem& b) {
        const std::optional<DateTime>& x = a.lastWatchedAt();
        const std::optional<DateTime>& y = b.lastWatchedAt();
        if (x && y) return x->micros() > y->micros();
        // With one date missing, the dated item comes first. Returning true only when it is the
        // left one keeps the order consistent, as std::stable_sort requires.
        if (x || y) return bool(x);
        return a.title() < b.title();
    });
}

// The arguments are taken by value and live in the coroutine's frame, so the loop's references
// stay valid across the yields. A null index turns every hit into a shell.
QCoro::Task<QList<MediaItem>> resolvePlexWatchlistItemsAsync(QList<PlexWatchlistHit> hits,
                                                             std::optional<IptvSource> fast,
                                                             std::shared_ptr<const SimklMatchIndex> index) {
    co_await yieldWatchlist();
    QList<MediaItem> out;
    QSet<QString> seen;
    for (const PlexWatchlistHit& hit : std::as_const(hits)) {
        const std::optional<MediaItem> m =
            index ? matchOf(*index, hit.tmdbId, hit.imdbId, hit.title, hit.year, hit.isShow) : std::nullopt;
        MediaItem item = m ? applyPlexWatchlistMeta(*m, hit) : plexWatchlistShell(hit, fast);
        // Two hits can match the same library item and so share an id; the first one is kept.
        if (seen.contains(item.id())) continue;
        seen.insert(item.id());
        out.append(std::move(item));
        // Counts kept items, so skipped duplicates bring no yield nearer.
        if (out.size() % kResolveYieldEvery == 0) co_await yieldWatchlist();
    }
    sortPlexWatchlist(out);
    co_return out;
}

// Gives back the very same pointer when no item was relinked, so a caller can tell by comparing
// pointers that nothing changed. The shelf passed in is never modified, and the new list keeps its
// order without sorting again.
QCoro::Task<std::shared_ptr<const QList<MediaItem>>>
relinkPlexWatchlistItemsAsync(std::shared_ptr<const QList<MediaItem>> shelf, std::optional<IptvSource> fast,
                              std::shared_ptr<const SimklMatchIndex> index) {
    if (!shelf || shelf->isEmpty()) co_return shelf;
    co_await yieldWatchlist();
    QList<MediaItem> out;
    QSet<QString> seen;
    bool changed = false;
    int processed = 0;
    for (const MediaItem& item : *shelf) {
        MediaItem result = item;
        // Settled items are copied as they are: those with a play address, those playable through
        // Plex and those not from the watchlist. Only shells still waiting for a match or a cloud
        // source go further.
        const bool settled = !item.playUrl().trimmed().isEmpty() || isPlexWatchlistPlayable(item) ||
                             !isPlexWatchlistItem(item);
        if (!settled) {
            const std::optional<MediaItem> m =
                index ? matchOf(*index, item.tmdbId(), item.imdbId(), item.title(), item.year(),
                                item.kind() == MediaKind::series)
                      : std::nullopt;
            if (m) {
                // Built from the library item, so the id becomes the library's. The shelf item's
                // date is preferred because it carries the watchlist time.
                result = m->copyWith({.thumbnailUrl = orElse(m->thumbnailUrl(), item.thumbnailUrl()),
                                      .posterUrl = orElse(m->posterUrl(), item.posterUrl()),
                                      .lastWatchedAt = orElse(item.lastWatchedAt(), m->lastWatchedAt()),
                                      .tmdbId = orElse(m->tmdbId(), item.tmdbId()),
                                      .imdbId = orElse(m->imdbId(), item.imdbId()),
                                      .tags = withTagLast(m->tags())});
                changed = true;
            } else if (fast) {
                // A shell's id is the prefix followed by the rating key, so cutting the prefix off
                // recovers the key. An item known only by its tag falls back to its server item
                // id, and with neither it stays unchanged.
                const QString key = item.id().startsWith(kPlexWatchlistIdPrefix)
                                        ? item.id().mid(kPlexWatchlistIdPrefix.size())
                                        : item.serverItemId().value_or(QString());
                if (!key.isEmpty()) {
                    result = item.copyWith({.origin = MediaOrigin::plex,
                                            .sourceId = fast->id(),
                                            .serverItemId = key,
                                            .httpHeaders = watchHeaders(),
                                            .tags = withTagLast(item.tags())});
                    changed = true;
                }
            }
        }
        // Checked on the result, not the original: relinking can give an item the id of one
        // already placed.
        if (!seen.contains(result.id())) {
            seen.insert(result.id());
            out.append(std::move(result));
        }
        // Counts every item looked at, kept or not, so a long run of duplicates still yields.
        if (++processed % kRelinkYieldEvery == 0) co_await yieldWatchlist();
    }
    if (!changed) co_return shelf;
    co_return std::make_shared<const QList<MediaItem>>(std::move(out));
}

} // namespace zelv

// The user's own lists: My List (films and series; an episode of a known series is kept as the
// series), playlists, and the local media rows of files and links opened from outside.

#include "base/log_hook.h"
#include "ingest/iptv/external_media.h"
#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/history/file_picker_port.h"
#include "library/history/history_theme.h"
#include "library/search/library_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/library_store.h"

#include <QFileInfo>
#include <QUuid>

#include <array>

namespace zelv {

namespace {

// Absent and blank text both come back as an empty string, so callers only have to test isEmpty().
QString trimmedOf(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

// The entry is an episode of the series target.
bool isEpisodeOf(const MediaItem& entry, const MediaItem& target) {
    // The relation runs one way: the target must be the series and the entry the episode.
    if (target.kind() != MediaKind::series || !entry.isEpisode()) return false;
    const QString series = trimmedOf(entry.seriesId());
    // Without this exit a blank series id could equal a target whose own id is empty.
    if (series.isEmpty()) return false;
    if (series == target.id()) return true;
    // An episode may name its series by item id or by stream id. A series id of " 42 " is trimmed
    // and matches a target whose stream id is "42", whatever the target's own id is.
    const QString stream = trimmedOf(target.streamId());
    return !stream.isEmpty() && series == stream;
}

// Any season number, episode number or series id rules an item out, whatever isEpisode() says of
// it. Only items that pass are compared by family in isInWatchlist and resolved to a variant in
// myListBrowseItems.
bool isPlainFilm(const MediaItem& item) {
    return item.kind() == MediaKind::vod && !item.seasonNumber() && !item.episodeNumber() &&
           trimmedOf(item.seriesId()).isEmpty();
}

} // namespace

// ---- My List ----

std::optional<MediaItem> HistoryTheme::watchlistTarget(const MediaItem& item) {
    if (!item.isEpisode()) return item;
    const std::optional<MediaItem> shell = m_lib.details().navigation().seriesShellForEpisode(item);
    // The series stands in for the episode, so toggling any episode of a known series toggles the
    // series.
    if (shell && shell->kind() == MediaKind::series) return shell;
    // A bare episode label would mean nothing in the list without its series. An episode with a
    // title of its own is kept as itself, so the list can hold episodes too.
    if (EpisodeNavigation::isBareEpisodeTitle(item.title().trimmed())) return std::nullopt;
    return item;
}

// Membership is wider than an equal id: an episode is answered by its series, a series also by a
// listed episode of it, and a film by another copy in the same family.
bool HistoryTheme::isInWatchlist(const MediaItem& item) {
    const QList<MediaItem>& list = m_lib.watchlist();
    if (item.isEpisode()) {
        const std::optional<MediaItem> shell = m_lib.details().navigation().seriesShellForEpisode(item);
        if (shell && shell->kind() == MediaKind::series) return isInWatchlist(*shell);
        // With no series known, only this very episode counts as listed.
        return std::any_of(list.begin(), list.end(), [&](const MediaItem& e) { return e.id() == item.id(); });
    }
    for (const MediaItem& e : list)
        if (e.id() == item.id()) return true;
    // The list can hold single episodes, since watchlistTarget keeps a titled one when it finds no
    // series for it.
    if (item.kind() == MediaKind::series)
        return std::any_of(list.begin(), list.end(),
                           [&](const MediaItem& e) { return isEpisodeOf(e, item); });
    if (item.kind() != MediaKind::vod) return false;
    const std::optional<QString> family = m_lib.vod().families().canonicalVodGroupKey(item);
    // Two absent keys compare equal, so without this exit a film with no key would match the first
    // listed plain film that has none either.
    if (!family) return false;
    for (const MediaItem& e : list)
        if (isPlainFilm(e) && m_lib.vod().families().canonicalVodGroupKey(e) == family) return true;
    return false;
}

// Adds or removes the target. The list in memory changes and listeners are told before the save is
// awaited, so the screen does not wait for storage. The item is taken by value because a coroutine
// can outlive its caller's arguments.
QCoro::Task<> HistoryTheme::toggleWatchlist(MediaItem item) {
    const std::optional<MediaItem> found = watchlistTarget(item);
    if (!found) co_return; // an episode label without a known series: nothing to keep
    const MediaItem target = *found;
    const QList<MediaItem>& list = m_lib.watchlist();
    QList<MediaItem> next;
    // Removal has to cover each match that isInWatchlist accepts, or the title would still test as
    // listed after being switched off. A series of which only an episode is listed counts as
    // listed, so the toggle takes that episode out.
    if (isInWatchlist(target)) {
        // The key stays empty for anything but a film, which switches off the family comparison
        // below.
        std::optional<QString> family;
        if (target.kind() == MediaKind::vod && !target.isEpisode())
            family = m_lib.vod().families().canonicalVodGroupKey(target);
        // With two copies of film A and one of film B listed, toggling either copy of A leaves
        // only B, provided the copies share a family key.
        for (const MediaItem& e : list) {
            if (e.id() == target.id() || isEpisodeOf(e, target)) continue;
            if (family && !e.isEpisode() && e.kind() == MediaKind::vod &&
                m_lib.vod().families().canonicalVodGroupKey(e) == family)
                continue;
            next.append(e);
        }
    } else {
        // New titles go to the front and the rest keep their order.
        next.append(target);
        for (const MediaItem& e : list)
            if (e.id() != target.id() && !isEpisodeOf(e, target)) next.append(e);
    }
    // The list is passed as a copy here because the same variable is moved into the save further
    // down.
    m_lib.setWatchlist(next);
    // The token is taken before the await, since the library may be gone when the save returns and
    // must not be touched then.
    const LivenessToken alive = m_lib.livenessToken();
    m_lib.notifyPierceQuiet();
    // The local shared pointer keeps the store alive for the whole save.
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->saveWatchlist(std::move(next));
    if (alive) m_lib.noteSyncableChange();
}

// ---- the My List screen's rows ----

std::optional<MediaItem> HistoryTheme::myListBrowseRow(const MediaItem& item) {
    if (!item.isEpisode()) return item;
    const std::optional<MediaItem> shell = m_lib.details().navigation().seriesShellForEpisode(item);
    // This is stricter than watchlistTarget: an episode without a known series gets no row at all,
    // even if it has a title of its own.
    if (!shell || shell->kind() != MediaKind::series) return std::nullopt;
    // The row is the series with the episode's watch state laid over it. Progress takes the larger
    // value, so 0.3 on the episode and 0.1 on the series give 0.3; the simkl id prefers the
    // series.
    return shell->copyWith({
        .subtitle = item.subtitle() ? item.subtitle() : shell->subtitle(),
        .progress = std::max(item.progress(), shell->progress()),
        .lastWatchedAt = item.lastWatchedAt() ? item.lastWatchedAt() : shell->lastWatchedAt(),
        .simklId = shell->simklId() ? shell->simklId() : item.simklId(),
    });
}

QList<MediaItem> HistoryTheme::myListBrowseItems(MyListSourceFilter filter) {
    // The general simkl filter has no entry in the table below, so without this mapping it would
    // match no shelf and return nothing.
    if (filter == MyListSourceFilter::simkl) filter = MyListSourceFilter::simklWatching;
    const LibraryTrackerState& t = m_lib.startup().sectionState().trackers;
    // The shelves in the order the `all` filter appends them.
    const std::array<std::pair<MyListSourceFilter, const QList<MediaItem>*>, 9> shelves{{
        {MyListSourceFilter::simklWatching, &t.simklWatching},
        {MyListSourceFilter::simklPlan, &t.simklPlanToWatch},
        {MyListSourceFilter::trakt, &t.traktWatchlist},
        {MyListSourceFilter::plex, &t.plexWatchlist},
        {MyListSourceFilter::letterboxd, &t.letterboxdWatchlist},
        {MyListSourceFilter::serializdWatching, &t.serializdWatching},
        {MyListSourceFilter::serializdWatchlist, &t.serializdWatchlist},
        {MyListSourceFilter::betaseriesWatching, &t.betaseriesWatching},
        {MyListSourceFilter::betaseriesPlan, &t.betaseriesPlan},
    }};
    SearchCollapse& collapse = m_lib.search().collapse();
    // One set serves the local list and the shelves, so the first occurrence wins: a film listed
    // locally and on a tracker under one key appears once, at its local place.
    QSet<QString> seen;
    QList<MediaItem> rows;
    const auto appendShelf = [&](const QList<MediaItem>& shelf) {
        for (const MediaItem& item : shelf) {
            const std::optional<MediaItem> row = myListBrowseRow(item);
            if (!row) continue;
            // The key comes from the browse row, not the raw entry, so episodes are compared as
            // their series.
            const QString key = collapse.searchDedupeKey(*row);
            if (seen.contains(key)) continue;
            seen.insert(key);
            rows.append(*row);
        }
    };
    // A single tracker filter returns that shelf alone, without the local entries.
    if (filter != MyListSourceFilter::all && filter != MyListSourceFilter::local) {
        for (const auto& [which, shelf] : shelves)
            if (which == filter) appendShelf(*shelf);
        return rows;
    }
    for (const MediaItem& entry : m_lib.watchlist()) {
        // Entries of hidden sources are skipped for display only; the stored list keeps them.
        if (!m_lib.sources().isSourceContentVisible(entry.sourceId())) continue;
        const std::optional<MediaItem> row = myListBrowseRow(entry);
        if (!row) continue;
        const QString key = collapse.searchDedupeKey(*row);
        if (seen.contains(key)) continue;
        seen.insert(key);
        // Variant resolution changes only the row shown. The key already recorded belongs to the
        // unresolved row.
        rows.append(isPlainFilm(*row) ? m_lib.vod().families().resolveVodVariant(*row) : *row);
    }
    if (filter == MyListSourceFilter::local) return rows;
    for (const auto& [which, shelf] : shelves)
        appendShelf(*shelf);
    return rows;
}

// ---- playlists ----

const QList<LibraryPlaylist>& HistoryTheme::playlists() const {
    return m_lib.startup().sectionState().playlists;
}

// Memory is updated before the await, so playlists() gives the new list while the save runs;
// listeners are told once it is done.
QCoro::Task<> HistoryTheme::savePlaylists(QList<LibraryPlaylist> playlists) {
    m_lib.startup().sectionState().playlists = playlists;
    const LivenessToken alive = m_lib.livenessToken();
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->savePlaylists(std::move(playlists));
    if (alive) m_lib.notifyListeners();
}

QCoro::Task<LibraryPlaylist> HistoryTheme::createPlaylist(QString name) {
    const DateTime now = m_lib.clock().now();
    // A name of spaces only becomes "Playlist", while " Road " becomes "Road".
    const QString trimmed = name.trimmed();
    const LibraryPlaylist created({.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                   .name = trimmed.isEmpty() ? QStringLiteral("Playlist") : trimmed,
                                   .mediaItemIds = {},
                                   .createdAt = now,
                                   .updatedAt = now});
    // The newest playlist comes first.
    QList<LibraryPlaylist> next{created};
    next += playlists();
    co_await savePlaylists(std::move(next));
    co_return created;
}

QCoro::Task<> HistoryTheme::removePlaylist(QString playlistId) {
    QList<LibraryPlaylist> next;
    // An unknown id removes nothing, yet the list is still saved and listeners are told.
    for (const LibraryPlaylist& p : playlists())
        if (p.id() != playlistId) next.append(p);
    co_await savePlaylists(std::move(next));
}

QCoro::Task<> HistoryTheme::addToPlaylist(QString playlistId, QString mediaItemId) {
    const DateTime now = m_lib.clock().now();
    QList<LibraryPlaylist> next;
    for (const LibraryPlaylist& p : playlists()) {
        if (p.id() != playlistId) {
            next.append(p);
            continue;
        }
        LibraryPlaylist::Fields f = p.fields();
        // An item already in the playlist is not added twice, but the update time moves all the
        // same.
        if (!f.mediaItemIds.contains(mediaItemId)) f.mediaItemIds.append(mediaItemId);
        f.updatedAt = now;
        next.append(LibraryPlaylist(std::move(f)));
    }
    co_await savePlaylists(std::move(next));
}

// ---- local media ----

QCoro::Task<MediaItem> HistoryTheme::upsertExternalMedia(MediaItem item) {
    // The play URL decides identity: opening the same address again returns the kept row, with its
    // own id, and the passed item is dropped.
    for (const MediaItem& row : m_lib.localMedia())
        if (row.playUrl() == item.playUrl()) co_return row;
    const LivenessToken alive = m_lib.livenessToken();
    co_await clearHistoryTombstone(item.id(), item.playUrl());
    if (!alive) co_return item;
    // The rows are read after the await, so changes made meanwhile are not overwritten by an older
    // copy.
    QList<MediaItem> rows{item};
    rows += m_lib.localMedia();
    replaceLocalMediaForWrite(rows);
    co_await persistLocalMediaNow(std::move(rows));
    if (alive) m_lib.notifyListeners();
    co_return item;
}

QCoro::Task<int> HistoryTheme::importLocalFiles() {
    if (!m_filePicker) {
        logI(u"library", QStringLiteral("import of local files: no file picker"));
        co_return 0;
    }
    const LivenessToken alive = m_lib.livenessToken();
    const std::optional<QStringList> picked = co_await m_filePicker->pickVideoFiles();
    // A cancelled picker, an empty choice and a library that is gone all count as nothing
    // imported.
    if (!alive || !picked || picked->isEmpty()) co_return 0;
    QList<MediaItem> rows;
    for (const QString& path : *picked) {
        const QString name = QFileInfo(path).fileName();
        const QString title = displayTitleFromFileName(name);
        MediaItem::Data d;
        d.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // If no display title can be made from the file name, the name itself is shown.
        d.title = title.isEmpty() ? name : title;
        d.playUrl = path;
        d.kind = MediaKind::local;
        d.origin = MediaOrigin::localFile;
        d.subtitle = QStringLiteral("Local file");
        d.group = QStringLiteral("Local");
        rows.append(MediaItem(std::move(d)));
    }
    // The count is taken before the existing rows join: two files picked with ten already kept
    // return 2, not 12.
    const int added = int(rows.size());
    rows += m_lib.localMedia();
    replaceLocalMediaForWrite(rows);
    co_await persistLocalMediaNow(std::move(rows));
    if (alive) m_lib.notifyListeners();
    co_return added;
}

bool HistoryTheme::isRemovableLibraryItem(const MediaItem& item) {
    // This test comes first so that a tracker's list entry is refused whatever its origin or kind.
    if (isTrackerListShell(item)) return false;
    if (isUrlKeyedOrigin(item.origin())) return true;
    return item.kind() == MediaKind::local || item.kind() == MediaKind::network;
}

} // namespace zelv

/*
 * Turns Trakt and SIMKL rows into uniform status entries. The single-row methods return nullopt
 * for a row that should not be imported, and the list methods collect the rest in a fixed order.
 * Duplicates are not merged: a title found both in a status list and among the playbacks gives two
 * entries.
 */
#include "services/trackers/import/tracker_import_mapper.h"

#include "base/log_hook.h"

#include <algorithm>

namespace zelv {

namespace {

const QString kTrakt = QStringLiteral("trakt");
const QString kSimkl = QStringLiteral("simkl");

// Rows without a title or a usable id are dropped; one line says how many.
void logSkipped(const QString& source, int skipped) {
    if (skipped > 0)
        logW(u"tracker", QStringLiteral("import skipped rows without identity source=%1 count=%2")
                             .arg(source)
                             .arg(skipped));
}

// Widens to the 64-bit type and keeps an absent value absent instead of turning it into 0.
std::optional<int64_t> toInt(const std::optional<int>& v) {
    return v ? std::optional<int64_t>(*v) : std::nullopt;
}

} // namespace

// A title alone is enough to keep a row, and so is a TMDB, IMDb or Trakt id. A TVDB id by itself
// is not.
std::optional<TrackerStatusEntry> TrackerImportMapper::fromTraktDropped(const TraktIdHit& row) {
    if (row.title.trimmed().isEmpty() && !row.tmdbId && !row.imdbId && !row.traktId) return std::nullopt;
    return TrackerStatusEntry(kTrakt, TrackerStatusKind::dropped, row.title,
                              {.tmdbId = row.tmdbId,
                               .imdbId = row.imdbId,
                               .tvdbId = row.tvdbId,
                               .year = row.year,
                               .updatedAt = row.listedAt});
}

std::optional<TrackerStatusEntry> TrackerImportMapper::fromTraktPlayback(const TraktPlayback& row) {
    if (row.title().trimmed().isEmpty() && !row.tmdbId() && !row.imdbId() && !row.traktId())
        return std::nullopt;
    // A playback carries no status of its own, so it is entered as watching. Progress is a
    // fraction held within 0 to 1: 1.2 is stored as 1.0.
    return TrackerStatusEntry(kTrakt, TrackerStatusKind::watching, row.title(),
                              {.tmdbId = row.tmdbId(),
                               .imdbId = row.imdbId(),
                               .tvdbId = row.tvdbId(),
                               .year = row.year(),
                               .progress = std::clamp(row.progress(), 0.0, 1.0),
                               .seasonNumber = row.season(),
                               .episodeNumber = row.number(),
                               .updatedAt = row.pausedAt()});
}

// Dropped titles come before playbacks. Both loops share one counter, so two unusable dropped rows
// and one unusable playback are logged together as count=3.
QList<TrackerStatusEntry> TrackerImportMapper::fromTraktInbound(const QList<TraktIdHit>& dropped,
                                                                const QList<TraktPlayback>& playbacks) {
    QList<TrackerStatusEntry> out;
    int skipped = 0;
    for (const TraktIdHit& row : dropped)
        if (std::optional<TrackerStatusEntry> e = fromTraktDropped(row))
            out.append(std::move(*e));
        else
            ++skipped;
    for (const TraktPlayback& row : playbacks)
        if (std::optional<TrackerStatusEntry> e = fromTraktPlayback(row))
            out.append(std::move(*e));
        else
            ++skipped;
    logSkipped(kTrakt, skipped);
    return out;
}

// Trims and lower-cases before matching, so " On-Hold " becomes hold. Missing and unknown texts
// both give nullopt, which leaves the fallback to the caller.
std::optional<TrackerStatusKind> TrackerImportMapper::statusFromSimkl(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed().toLower();
    if (t == u"watching") return TrackerStatusKind::watching;
    if (t == u"completed") return TrackerStatusKind::completed;
    if (t == u"hold" || t == u"onhold" || t == u"on-hold" || t == u"on_hold") return TrackerStatusKind::hold;
    if (t == u"dropped") return TrackerStatusKind::dropped;
    if (t == u"plantowatch" || t == u"plan to watch" || t == u"plan_to_watch")
        return TrackerStatusKind::planToWatch;
    return std::nullopt;
}

// The same identity rule as for Trakt playbacks, with the SIMKL id in place of the Trakt id.
std::optional<TrackerStatusEntry> TrackerImportMapper::fromSimklPlayback(const SimklPlayback& row) {
    if (row.title.trimmed().isEmpty() && !row.ids.tmdb && !row.ids.imdb && !row.ids.simkl)
        return std::nullopt;
    return TrackerStatusEntry(kSimkl, TrackerStatusKind::watching, row.title,
                              {.tmdbId = row.ids.tmdb,
                               .imdbId = row.ids.imdb,
                               .tvdbId = row.ids.tvdb,
                               .simklId = row.ids.simkl,
                               .year = row.year,
                               .progress = std::clamp(row.progress, 0.0, 1.0),
                               .seasonNumber = row.seasonNumber,
                               .episodeNumber = row.episodeNumber,
                               .updatedAt = row.pausedAt});
}

std::optional<TrackerStatusEntry> TrackerImportMapper::fromSimklLibraryItem(const SimklLibraryItem& row) {
    std::optional<TrackerStatusKind> status = statusFromSimkl(row.status);
    // The row's own check is a fallback for a text that was not recognised; it does not override a
    // recognised status.
    if (!status && row.isWatchingStatus()) status = TrackerStatusKind::watching;
    // Titles that are merely planned give no entry, nor do rows whose status stays unknown. This
    // is why nullopt from this method does not have to mean a row without identity.
    if (!status || *status == TrackerStatusKind::planToWatch || *status == TrackerStatusKind::watchlist)
        return std::nullopt;
    // The numbers point at the next episode to watch, not the last one seen: a parsed pair of 2
    // and 5 becomes season 2, episode 5. Without a pair both stay empty.
    const std::optional<std::pair<int, int>> next = simkl::parseNextToWatch(row.nextToWatch);
    // The displayed episode count is preferred, and watchedEpisodes is used when it is absent.
    return TrackerStatusEntry(
        kSimkl, *status, row.title,
        {.tmdbId = row.ids.tmdb,
         .imdbId = row.ids.imdb,
         .tvdbId = row.ids.tvdb,
         .anilistId = row.ids.anilist,
         .simklId = row.ids.simkl,
         .year = row.year,
         .progress = row.episodeProgress(),
         .seasonNumber = next ? toInt(next->first) : std::nullopt,
         .episodeNumber = next ? toInt(next->second) : std::nullopt,
         .watchedEpisodes = row.displayWatchedEpisodes() ? row.displayWatchedEpisodes() : row.watchedEpisodes,
         .totalEpisodes = row.totalEpisodes,
         .updatedAt = row.lastWatchedAt});
}

// Entries come out as watching, dropped, completed, hold and then playbacks, whatever the order of
// the struct's fields. The braced list holds pointers, so the row lists are not copied.
QList<TrackerStatusEntry> TrackerImportMapper::fromSimklStatusLists(const SimklLists& lists) {
    QList<TrackerStatusEntry> out;
    for (const QList<SimklLibraryItem>* list :
         {&lists.watching, &lists.dropped, &lists.completed, &lists.hold})
        for (const SimklLibraryItem& row : *list)
            if (std::optional<TrackerStatusEntry> e = fromSimklLibraryItem(row)) out.append(std::move(*e));
    // Counts playbacks only. Library rows can be left out because of their status, so counting
    // them would misstate the "without identity" message.
    int skipped = 0;
    for (const SimklPlayback& row : lists.playbacks)
        if (std::optional<TrackerStatusEntry> e = fromSimklPlayback(row))
            out.append(std::move(*e));
        else
            ++skipped;
    logSkipped(kSimkl, skipped);
    return out;
}

} // namespace zelv

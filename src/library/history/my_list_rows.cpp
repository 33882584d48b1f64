/*
 * Turns the watchlist into display rows in one pass that keeps its order. A row is first dropped
 * if its source is hidden, then replaced by its series or by the chosen edition of a film, and
 * only then compared with the rows already taken. That order matters, because two different
 * entries can become the same title through the replacement.
 */
#include "library/history/my_list_rows.h"

#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/search/library_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "models/my_list_ui_prefs.h"

#include <QSet>

namespace zelv {

namespace {

QString trimmedOf(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

// A blank series id counts as none; a single season or episode number is enough to rule the item
// out.
bool isPlainFilm(const MediaItem& item) {
    return item.kind() == MediaKind::vod && !item.seasonNumber() && !item.episodeNumber() &&
           trimmedOf(item.seriesId()).isEmpty();
}

} // namespace

QList<MediaItem> MyListRows::myListBrowseItems(LibraryProvider& lib, MyListSourceFilter source) {
    QList<MediaItem> out;
    if (source != MyListSourceFilter::all && source != MyListSourceFilter::local) return out;
    QSet<QString> visible;
    for (const IptvSource& s : lib.sources().parentalVisibleSources())
        visible.insert(s.id());
    QSet<QString> seen;
    SearchCollapse& collapse = lib.search().collapse();
    for (const MediaItem& row : lib.watchlist()) {
        const QString sourceId = trimmedOf(row.sourceId());
        // A row without a source id belongs to no source that could be hidden, so it stays.
        if (!sourceId.isEmpty() && !visible.contains(sourceId)) continue;
        MediaItem shown = row;
        // Without a shell of the series kind, the episode is shown as itself.
        if (row.isEpisode())
            if (const std::optional<MediaItem> shell = lib.details().navigation().seriesShellForEpisode(row);
                shell && shell->kind() == MediaKind::series)
                shown = *shell;
        if (isPlainFilm(shown)) shown = lib.vod().families().resolveVodVariant(shown);
        const QString key = collapse.searchDedupeKey(shown);
        // Two saved episodes of one series both become its shell and share a key, so the first one
        // gives the row.
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append(shown);
    }
    return out;
}

} // namespace zelv

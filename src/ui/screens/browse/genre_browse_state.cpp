/*
 * Lists the titles of the chosen genre, live and catch-up items excluded, optionally without
 * watched ones. Choosing a genre or changing the watched switch stores the value and calls
 * refresh, which hashes the inputs of the list and returns early when the hash is unchanged.
 * Otherwise it filters the whole content, settles one cover shape for the result and gives the
 * rows to the model before sending listChanged.
 */
#include "ui/screens/browse/genre_browse_state.h"

#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_browse.h"
#include "library/vod/vod_theme.h"
#include "services/downloads/download_manager.h"

#include <QHashFunctions>

namespace zelv {

GenreBrowseState::GenreBrowseState(QObject* parent)
    : LibraryPageState(parent), m_titles(std::make_unique<MediaItemListModel>()) {}

GenreBrowseState::~GenreBrowseState() = default;

QList<MediaItem> GenreBrowseState::filterTitles(const QList<MediaItem>& content,
                                                const QMap<QString, MediaDetails>& details,
                                                const QString& genre, bool hideWatched) {
    QList<MediaItem> out;
    for (const MediaItem& item : content) {
        if (item.kind() == MediaKind::live || item.kind() == MediaKind::catchup) continue;
        // The item's own genres are tried first, then those of its cached details, filed under the
        // details id or, when that is missing or empty, the item id. An item with id m7, no
        // details id and no Drama among its own genres still passes if the details under m7 list
        // Drama. An empty genre admits every title.
        if (!genre.isEmpty() && !item.genres().contains(genre)) {
            const QString key =
                item.detailsId() && !item.detailsId()->isEmpty() ? *item.detailsId() : item.id();
            const auto found = details.constFind(key);
            if (found == details.cend() || !found->genres().contains(genre)) continue;
        }
        if (hideWatched && item.progress() >= kWatched) continue;
        out.append(item);
    }
    return out;
}

void GenreBrowseState::chooseGenre(const QString& genre) {
    if (genre == m_genre) return;
    m_genre = genre;
    refresh();
}

void GenreBrowseState::setHideWatched(bool hide) {
    if (hide == m_hideWatched) return;
    m_hideWatched = hide;
    refresh();
}

void GenreBrowseState::refresh() {
    m_titles->setLibrary(m_library);
    if (!m_library) {
        m_titles->setItems({});
        m_genres.clear();
        Q_EMIT listChanged();
        return;
    }
    VodBrowse& browse = m_library->vod().browse();
    const QList<MediaItem>& content = browse.allContent();
    const QMap<QString, MediaDetails>& details = m_library->details().cache().detailsCache();
    // Whatever can change the filtered rows, their shape or their labels has to feed this hash; an
    // input left out would leave the old list standing after it changes.
    const size_t key =
        qHashMulti(0, quintptr(m_library->localMediaList().get()), m_library->catalogStamp(),
                   m_library->downloadManager().completedItems().size(), quintptr(&details), details.size(),
                   m_genre, m_hideWatched, int(m_library->displaySettings().moviesCoverOrientation()),
                   m_library->sources().sourceLabelsRevision());
    if (m_filterKey == key) return;
    m_filterKey = key;
    ++m_filterRuns;
    m_genres = browse.allGenres();
    const QList<MediaItem> filtered = filterTitles(content, details, m_genre, m_hideWatched);
    // Resolved from the filtered titles, so it must come after the filter and before the rows that
    // carry it.
    m_portrait = m_library->displaySettings().resolveMoviesCoverPortrait(filtered);
    QList<MediaItemListModel::Row> rows;
    rows.reserve(filtered.size());
    for (const MediaItem& item : filtered) {
        MediaItemListModel::Row row{item};
        row.inputs.portrait = m_portrait;
        row.inputs.sourceLabel = m_library->sources().sourceLabelFor(item);
        rows << row;
    }
    m_titles->setRows(std::move(rows));
    Q_EMIT listChanged();
}

void GenreBrowseState::open(int row) {
    const MediaItem* item = m_titles->itemAt(row);
    if (!item) return;
    push(item->kind() == MediaKind::series ? QStringLiteral("/series") : QStringLiteral("/title"), *item);
}

} // namespace zelv

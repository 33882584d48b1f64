/*
 * Mirrors the library's playlists as rows and starts the operations on them. refresh() is the only
 * place that writes m_playlists and m_rows, and it fills both in the same order, so a row number
 * from the screen indexes either list. create() and remove() leave the rows alone and only start a
 * task on the history.
 */
#include "ui/screens/browse/playlists_state.h"

#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "ui/screens/browse/collections_state.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

void PlaylistsState::refresh() {
    const QList<LibraryPlaylist> now =
        m_library ? m_library->history().playlists() : QList<LibraryPlaylist>();
    // Comparing sizes first keeps the index valid for both lists. Order counts too: the same
    // playlists in a new order rebuild the rows.
    bool same = now.size() == m_playlists.size();
    for (qsizetype i = 0; same && i < now.size(); ++i)
        same = now[i].id() == m_playlists[i].id() && now[i].name() == m_playlists[i].name() &&
               now[i].mediaItemIds() == m_playlists[i].mediaItemIds();
    if (same) return;
    m_playlists = now;
    const AppLocalizations& l10n = uiLocalization().catalogue();
    m_rows.clear();
    for (const LibraryPlaylist& p : std::as_const(m_playlists))
        m_rows.append(QVariantMap{{QStringLiteral("id"), p.id()},
                                  {QStringLiteral("name"), p.name()},
                                  {QStringLiteral("subtitle"), l10n.nItems(int(p.mediaItemIds().size()))}});
    Q_EMIT listChanged();
}

void PlaylistsState::create(const QString& name) {
    if (!m_library || name.trimmed().isEmpty()) return;
    QPointer<LibraryProvider> lib = m_library;
    // The lambda captures nothing: its parameters are copied into the coroutine's frame, while
    // captures would die with this temporary lambda even if the task were still suspended.
    run([](QPointer<LibraryProvider> lib,
           QString name) -> QCoro::Task<> { co_await lib->history().createPlaylist(name); }(lib, name),
        QStringLiteral("create playlist"));
}

void PlaylistsState::remove(const QString& playlistId) {
    if (!m_library) return;
    run(m_library->history().removePlaylist(playlistId), QStringLiteral("remove playlist"));
}

void PlaylistsState::open(int row) {
    if (!m_library || row < 0 || row >= m_playlists.size()) return;
    DetailsCache& cache = m_library->details().cache();
    const QList<MediaItem> items = CollectionsState::resolve(
        m_playlists[row].mediaItemIds(), [&](const QString& id) { return cache.itemById(id); });
    if (!items.isEmpty()) push(QStringLiteral("/player"), items.first());
}

} // namespace zelv

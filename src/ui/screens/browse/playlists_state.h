#pragma once

// "/playlists": the user's playlists, newest first; New creates one (a blank name creates
// nothing), a row's delete removes it at once, and a row starts the player on its first title
// that still resolves.

#include "models/library_playlist.h"
#include "ui/screens/browse/library_page_state.h"

#include <QVariantList>

namespace zelv {

class PlaylistsState : public zelv::LibraryPageState {
    Q_OBJECT
    QML_ELEMENT
    // [{id, name, subtitle}] in the library's order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)

public:
    explicit PlaylistsState(QObject* parent = nullptr) : LibraryPageState(parent) {}

    QVariantList rows() const { return m_rows; }
    Q_INVOKABLE void create(const QString& name);
    Q_INVOKABLE void remove(const QString& playlistId);
    Q_INVOKABLE void open(int row);

Q_SIGNALS:
    void listChanged();

private:
    void refresh() override;

    QList<LibraryPlaylist> m_playlists;
    QVariantList m_rows;
};

} // namespace zelv

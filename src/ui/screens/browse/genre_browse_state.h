#pragma once

// "/genres": every title of the library but live and catch-up items (local media, catalogue,
// finished downloads), narrowed to one genre (its own genres, else those of its loaded details)
// and, on demand, to the unwatched ones. The filtered list is computed again only when the
// content list, the details cache, the genre or the switch changed.

#include "models/media_details.h"
#include "models/media_item.h"
#include "ui/models/media_item_list_model.h"
#include "ui/screens/browse/library_page_state.h"

#include <QMap>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelv {

class GenreBrowseState : public zelv::LibraryPageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList genres READ genres NOTIFY listChanged)
    // Empty: all genres.
    Q_PROPERTY(QString genre READ genre WRITE chooseGenre NOTIFY listChanged)
    Q_PROPERTY(bool hideWatched READ hideWatched WRITE setHideWatched NOTIFY listChanged)
    Q_PROPERTY(bool portrait READ portrait NOTIFY listChanged)
    Q_PROPERTY(zelv::MediaItemListModel* titles READ titles CONSTANT)

public:
    static constexpr double kWatched = 0.9;

    explicit GenreBrowseState(QObject* parent = nullptr);
    ~GenreBrowseState() override;

    const QStringList& genres() const { return m_genres; }
    const QString& genre() const { return m_genre; }
    // The chosen chip stays chosen when chosen again; empty clears the choice.
    void chooseGenre(const QString& genre);
    bool hideWatched() const { return m_hideWatched; }
    void setHideWatched(bool hide);
    bool portrait() const { return m_portrait; }
    MediaItemListModel* titles() const { return m_titles.get(); }
    int filterRuns() const { return m_filterRuns; }

    Q_INVOKABLE void open(int row);

    // The filter itself: live and catch-up dropped; with a genre, the item's genres, else the
    // genres of the details cached under its details id (its id without one); with hide watched,
    // progress of 0.9 and more dropped.
    static QList<MediaItem> filterTitles(const QList<MediaItem>& content,
                                         const QMap<QString, MediaDetails>& details, const QString& genre,
                                         bool hideWatched);

Q_SIGNALS:
    void listChanged();

private:
    void refresh() override;

    std::unique_ptr<MediaItemListModel> m_titles;
    QStringList m_genres;
    QString m_genre;
    bool m_hideWatched = false;
    bool m_portrait = false;
    std::optional<size_t> m_filterKey;
    int m_filterRuns = 0;
};

} // namespace zelv

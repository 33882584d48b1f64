#pragma once

// The rows of the catalogue tab's page: in shelves mode one row per category with its sample as
// a MediaItemListModel (made when a delegate first asks for it, from the screen's sampler), in
// category-list mode one tile per category. A rebuild with the same categories keeps the rows
// (only the shown delegates read their samples again); other categories reset the model.

#include "models/iptv_category.h"
#include "models/media_item.h"
#include "ui/models/media_item_list_model.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>

namespace zelv {

class LibraryProvider;

class CatalogShelvesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The catalogue screen's state makes its rows.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        CategoryIdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        FavoriteRole,
        LoadingRole,
        EmptyTextRole,
        ItemsRole,
        PortraitRole,
        ShelfKeyRole,
    };
    Q_ENUM(Role)

    // What a shelf shows, asked when a delegate reads its row.
    struct Source {
        std::function<QList<MediaItem>(const IptvCategory&)> sample;
        std::function<bool(const IptvCategory&)> loading;
        std::function<bool(const IptvCategory&)> favorite;
        std::function<bool(const QList<MediaItem>&)> portrait;
        // Shown in a shelf without titles.
        std::function<QString()> emptyText;
    };

    explicit CatalogShelvesModel(QObject* parent = nullptr);
    ~CatalogShelvesModel() override;

    void setLibrary(LibraryProvider* library);
    void setSource(Source source) { m_source = std::move(source); }
    // kind: "vod" or "series" (the shelf keys and subtitles).
    void setCategories(const QList<IptvCategory>& categories, const QString& kind);
    int count() const { return static_cast<int>(m_categories.size()); }
    const QList<IptvCategory>& categories() const { return m_categories; }
    const IptvCategory* categoryAt(int row) const;
    // The row of "shelf-<kind>-<id>" in the current order, or -1.
    Q_INVOKABLE int rowOfShelfKey(const QString& key) const;
    // The sample model of a row as it was last read (none before a delegate read it).
    MediaItemListModel* itemsAt(int row) const;
    // Drops the models of rows no delegate shows (the screen calls it on a reset).
    void dropSamples();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    MediaItemListModel* fill(const IptvCategory& category) const;
    void emitRowsChanged();

    QPointer<LibraryProvider> m_library;
    Source m_source;
    QList<IptvCategory> m_categories;
    QString m_kind = QStringLiteral("vod");
    mutable std::map<QString, std::unique_ptr<MediaItemListModel>> m_samples;
    mutable QHash<QString, QStringList> m_sampleIds;
    bool m_rowsChangePending = false;
};

} // namespace zelv

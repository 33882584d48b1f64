#pragma once

// The tiles of a shelf that the page reuses for another row: the rows of whichever list it is
// given, under one model that stays. A new list becomes new values for the rows it has (and rows
// added or removed at the end), so the shelf's row keeps its tiles instead of making them anew.
// Changes of the list itself come through as they are.

#include "ui/models/media_item_list_model.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class ShelfTilesModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ShelfTilesModel(QObject* parent = nullptr);

    MediaItemListModel* source() const { return m_source; }
    void setSource(MediaItemListModel* source);
    // The QML object whose view shows the rows: once its engine is gone, a list that goes away
    // tells that view nothing more.
    void setOwner(QObject* owner) { m_owner = owner; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sourceChanged();

private:
    // Also when the list is gone: its guard is already empty then.
    void attach(MediaItemListModel* source);
    // The rows held brought to the list's count, and new values for all of them.
    void resync();

    QPointer<MediaItemListModel> m_source;
    QObject* m_owner = nullptr;
    // The owner's engine, once it had one.
    QPointer<QQmlEngine> m_engine;
    bool m_inEngine = false;
    QList<QMetaObject::Connection> m_links;
    int m_count = 0;
};

// The model as QML makes it, for a shelf's row: `rows` is the list view's model.
class ShelfTiles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelv::MediaItemListModel* source READ source WRITE setSource NOTIFY sourceChanged)
    // Typed as an object: the interface's lint knows no item models.
    Q_PROPERTY(QObject* rows READ rows CONSTANT)

public:
    explicit ShelfTiles(QObject* parent = nullptr);
    MediaItemListModel* source() const { return m_rows.source(); }
    void setSource(MediaItemListModel* source) { m_rows.setSource(source); }
    QObject* rows() { return &m_rows; }

Q_SIGNALS:
    void sourceChanged();

private:
    ShelfTilesModel m_rows;
};

} // namespace zelv

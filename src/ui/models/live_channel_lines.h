#pragma once

// The lines of a channel list laid out in `columns` columns, as rows of a model: line i holds
// the list's rows i * columns … i * columns + columns - 1. A list view of lines pools its
// delegates where a grid view of the rows makes each line anew (Qt 6.4). Rows added at the end
// add lines; anything else the list does is read again whole.

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LiveChannelListModel;

class LiveChannelLineRows : public QAbstractListModel {
    Q_OBJECT

public:
    explicit LiveChannelLineRows(QObject* parent = nullptr);

    QAbstractItemModel* rows() const { return m_source.data(); }
    void setRows(QAbstractItemModel* rows);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    int heldRows() const { return m_held; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // The lines or the rows they hold.
    void countChanged();

private:
    int linesOf(int rows) const { return (rows + m_columns - 1) / m_columns; }
    void reset();
    void sourceRowsInserted(const QModelIndex& parent, int first, int last);

    QPointer<QAbstractItemModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    int m_columns = 1;
    // The list's rows as last told (the lines follow them, not the source's live count).
    int m_held = 0;
};

// What QML makes for a view of lines, holding them as `model` (Qt 6.4's qmllint has no
// description of the item-model base class).
class LiveChannelLines : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/models/live_channel_list_model.h")
    Q_PROPERTY(zelv::LiveChannelListModel* rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    // The lines, and the list's rows they hold.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY countChanged)
    Q_PROPERTY(QObject* model READ model CONSTANT)

public:
    explicit LiveChannelLines(QObject* parent = nullptr);

    LiveChannelListModel* rows() const { return m_rows.data(); }
    void setRows(LiveChannelListModel* rows);
    int columns() const { return m_lines->columns(); }
    void setColumns(int columns);
    int count() const { return m_lines->rowCount(); }
    int rowCount() const { return m_lines->heldRows(); }
    LiveChannelLineRows* model() const { return m_lines; }

signals:
    void rowsChanged();
    void columnsChanged();
    void countChanged();

private:
    QPointer<LiveChannelListModel> m_rows;
    LiveChannelLineRows* m_lines;
};

} // namespace zelv

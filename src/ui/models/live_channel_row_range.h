#pragma once

// A run of rows of a channel list, for one section of a sectioned view (a shelf under its
// heading): rows first … first + size - 1 of the source, in order, with the source's roles.

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LiveChannelRowRange : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The whole list (a list model).
    Q_PROPERTY(QObject* rows READ rows WRITE setRows NOTIFY rangeChanged)
    Q_PROPERTY(int first READ first WRITE setFirst NOTIFY rangeChanged)
    Q_PROPERTY(int size READ rangeCount WRITE setRangeCount NOTIFY rangeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit LiveChannelRowRange(QObject* parent = nullptr);

    QObject* rows() const { return m_source.data(); }
    void setRows(QObject* rows);
    int first() const { return m_first; }
    void setFirst(int first);
    int rangeCount() const { return m_count; }
    void setRangeCount(int count);
    int count() const { return rowCount(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void rangeChanged();
    void countChanged();

private:
    // The source's rows moved, came or went: the run is read again.
    void reset();
    void sourceDataChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);

    QPointer<QAbstractItemModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    int m_first = 0;
    int m_count = 0;
    int m_held = 0;
};

} // namespace zelv

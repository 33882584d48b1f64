#pragma once

// A run of rows of a channel list, for one section of a sectioned view (a shelf under its
// heading): rows first … first + size - 1 of the source, in order, with the source's roles.

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LiveChannelRowRange : public QAbstractListModel {
    Q_OBJECT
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

// What QML makes for one section, holding its run of rows as `model`: Qt 6.4's qmllint has no
// description of the item-model base class, so QML never makes the model type itself.
class LiveChannelSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* rows READ rows WRITE setRows NOTIFY rangeChanged)
    Q_PROPERTY(int first READ first WRITE setFirst NOTIFY rangeChanged)
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY rangeChanged)
    Q_PROPERTY(QObject* model READ model CONSTANT)

public:
    explicit LiveChannelSection(QObject* parent = nullptr);

    QObject* rows() const { return m_range->rows(); }
    void setRows(QObject* rows) { m_range->setRows(rows); }
    int first() const { return m_range->first(); }
    void setFirst(int first) { m_range->setFirst(first); }
    int size() const { return m_range->rangeCount(); }
    void setSize(int size) { m_range->setRangeCount(size); }
    LiveChannelRowRange* model() const { return m_range; }

signals:
    void rangeChanged();

private:
    LiveChannelRowRange* m_range;
};

} // namespace zelv

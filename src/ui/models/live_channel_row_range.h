#pragma once

// A run of rows of a channel list, for one section of a sectioned view (a shelf under its
// heading): rows first … first + count - 1 of the source, in order, with the source's roles.

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LiveChannelRowRange : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* rows READ sourceModel WRITE setRows NOTIFY rangeChanged)
    Q_PROPERTY(int first READ first WRITE setFirst NOTIFY rangeChanged)
    Q_PROPERTY(int size READ rangeCount WRITE setRangeCount NOTIFY rangeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit LiveChannelRowRange(QObject* parent = nullptr);

    void setRows(QAbstractItemModel* rows);
    int first() const { return m_first; }
    void setFirst(int first);
    int rangeCount() const { return m_count; }
    void setRangeCount(int count);
    int count() const { return rowCount(); }

signals:
    void rangeChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int m_first = 0;
    int m_count = 0;
};

} // namespace zelv

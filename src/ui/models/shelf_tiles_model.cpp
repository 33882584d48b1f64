/*
 * Stands between a view and a replaceable source list, so that swapping the list looks to the view
 * like changed values plus rows added or removed at the end. attach() moves the connections over
 * to the new list, and the forwarded signals then keep m_count in step with it. resync() settles
 * any difference in length and refreshes every held row. ShelfTiles owns one such model and passes
 * its signal on.
 */
#include "ui/models/shelf_tiles_model.h"

namespace zelv {

ShelfTilesModel::ShelfTilesModel(QObject* parent) : QAbstractListModel(parent) {}

ShelfTiles::ShelfTiles(QObject* parent) : QObject(parent) {
    // The model is a plain C++ member, so the engine is looked up through this object, the one QML
    // creates.
    m_rows.setOwner(this);
    connect(&m_rows, &ShelfTilesModel::sourceChanged, this, &ShelfTiles::sourceChanged);
}

void ShelfTilesModel::setSource(MediaItemListModel* source) {
    if (m_source != source) attach(source);
}

// Old links go first, so the former list can no longer alter m_count. m_source is set before
// resync(), which reads the new length from it.
void ShelfTilesModel::attach(MediaItemListModel* source) {
    for (const QMetaObject::Connection& link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    m_source = source;
    // m_inEngine stays true once set, which lets a null m_engine mean "the engine was destroyed"
    // rather than "there never was one".
    if (QQmlEngine* engine = m_owner ? qmlEngine(m_owner) : nullptr) {
        m_engine = engine;
        m_inEngine = true;
    }
    if (source) {
        using M = QAbstractItemModel;
        m_links = {
            connect(source, &M::dataChanged, this,
                    [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                        // Rows beyond the held count are unknown to the view, so the range is cut
                        // to it: with 4 rows held, a change of 2 to 9 is passed on as 2 to 3.
                        if (from.row() < m_count)
                            Q_EMIT dataChanged(index(from.row()), index(std::min(to.row(), m_count - 1)),
                                               roles);
                    }),
            connect(source, &M::rowsAboutToBeInserted, this,
                    [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); }),
            connect(source, &M::rowsInserted, this,
                    [this](const QModelIndex&, int first, int last) {
                        m_count += last - first + 1;
                        endInsertRows();
                    }),
            connect(source, &M::rowsAboutToBeRemoved, this,
                    [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); }),
            connect(source, &M::rowsRemoved, this,
                    [this](const QModelIndex&, int first, int last) {
                        m_count -= last - first + 1;
                        endRemoveRows();
                    }),
            // A list replaced whole or reordered: new values in place, like a new list.
            connect(source, &M::modelReset, this, &ShelfTilesModel::resync),
            connect(source, &M::layoutChanged, this, &ShelfTilesModel::resync),
            connect(source, &M::rowsMoved, this, &ShelfTilesModel::resync),
            connect(source, &QObject::destroyed, this,
                    [this] {
                        // A list deleted after the engine of the view that showed it.
                        if (m_inEngine && !m_engine) {
                            // The held row count is left as it is and no signal goes out; data()
                            // answers with empty values because m_source is already null.
                            for (const QMetaObject::Connection& link : std::as_const(m_links))
                                disconnect(link);
                            m_links.clear();
                            return;
                        }
                        attach(nullptr);
                    }),
        };
    }
    resync();
    Q_EMIT sourceChanged();
}

// With 5 rows held and a list of 3, rows 3 to 4 are removed and 0 to 2 refreshed; with 3 held and
// a list of 5, rows 0 to 2 are refreshed and 3 to 4 inserted.
void ShelfTilesModel::resync() {
    const int now = m_source ? m_source->rowCount() : 0;
    if (now < m_count) {
        beginRemoveRows({}, now, m_count - 1);
        m_count = now;
        endRemoveRows();
    }
    if (m_count > 0) Q_EMIT dataChanged(index(0), index(m_count - 1));
    if (now > m_count) {
        beginInsertRows({}, m_count, now - 1);
        m_count = now;
        endInsertRows();
    }
}

int ShelfTilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

QVariant ShelfTilesModel::data(const QModelIndex& index, int role) const {
    // Checked against the source's length, not m_count: while resync() is still removing rows, the
    // view may ask for one that a shorter new list lacks.
    if (!m_source || !index.isValid() || index.row() >= m_source->rowCount()) return {};
    return m_source->data(m_source->index(index.row()), role);
}

QHash<int, QByteArray> ShelfTilesModel::roleNames() const {
    // Fixed from the start: a view reads the role names once, before any list is given.
    return MediaItemListModel::tileRoleNames();
}

} // namespace zelv

/*
 * Turns the sections it is given into list rows, each pointing at a tile model taken from a cache
 * keyed by kind and key. setSections pairs new sections with their tile models, then tries to
 * remove, update and insert single rows, and resets the whole model only when kept sections
 * changed order. The tile model's pointer is a row's identity throughout, so a kind and key pair
 * should occur once in a list. Source labels are worked out while tiles are filled, so the library
 * has to be set before the sections.
 */
#include "ui/models/home_sections_model.h"

#include "library/core/library_provider.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/sources/sources_theme.h"
#include "models/trackers/tracker_list_shells.h"

#include <QQmlEngine>

#include <map>
#include <optional>

namespace zelv {

HomeSectionsModel::HomeSectionsModel(QObject* parent) : QAbstractListModel(parent) {}

HomeSectionsModel::~HomeSectionsModel() = default;

// Reaches the cached tile models, including those whose section is not shown now. It fills no
// tiles itself: fillTiles asks the new library for labels at the next setSections.
void HomeSectionsModel::setLibrary(LibraryProvider* library) {
    m_library = library;
    for (auto& [key, model] : m_models)
        model->setLibrary(library);
}

// Cache entries are never erased, so the pointers kept in rows stay valid as long as this model
// lives, and a section that goes away and comes back gets the same tile model.
MediaItemListModel* HomeSectionsModel::modelFor(const QString& key) {
    auto& slot = m_models[key];
    if (!slot) {
        slot = std::make_unique<MediaItemListModel>();
        // The tile model has no parent, and without this the QML engine could take ownership of it
        // when a call returns it to QML, and delete what the unique_ptr holds.
        QQmlEngine::setObjectOwnership(slot.get(), QQmlEngine::CppOwnership);
        slot->setCompact(true);
        // setLibrary reaches only models that exist already, so one made later takes the library
        // here.
        slot->setLibrary(m_library);
    }
    return slot.get();
}

void HomeSectionsModel::fillTiles(Row& row) const {
    QList<MediaItemListModel::Row> tiles;
    tiles.reserve(row.section.items.size());
    for (const MediaItem& item : row.section.items) {
        MediaItemListModel::Row tile{item};
        tile.inputs.portrait = row.section.portrait && item.kind() != MediaKind::live;
        // A tracker title no source holds has no source to name.
        if (m_library && !isTrackerListShell(item)) {
            // Films and whole series take the label the shelves give a title; episodes and live
            // channels take that of their own source.
            const bool title =
                (item.kind() == MediaKind::vod || item.kind() == MediaKind::series) && !item.isEpisode();
            tile.inputs.sourceLabel = title ? m_library->home().shelves().shelfSourceLabelFor(item)
                                            : m_library->sources().sourceLabelFor(item);
        }
        tiles << tile;
    }
    row.items->refreshRows(std::move(tiles));
}

// Old rows A B C and new rows A C D: A and C are kept, B is removed, D is inserted at 2. Old A B
// and new B A return false.
bool HomeSectionsModel::applyByDiff(std::vector<Row>& rows) {
    // The kept sections must come in the same order in both lists.
    std::map<const MediaItemListModel*, size_t> newAt;
    for (size_t i = 0; i < rows.size(); ++i)
        newAt[rows[i].items] = i;
    std::optional<size_t> last;
    for (const Row& old : m_rows) {
        auto it = newAt.find(old.items);
        if (it == newAt.end()) continue;
        // Leaves before either list is touched, so the caller can still move the rows into a
        // reset.
        if (last && it->second < *last) return false;
        last = it->second;
    }
    // Goes from the back, so an erased row does not shift the indexes still to visit.
    for (int i = count() - 1; i >= 0; --i) {
        if (newAt.contains(m_rows[size_t(i)].items)) continue;
        beginRemoveRows({}, i, i);
        m_rows.erase(m_rows.begin() + i);
        endRemoveRows();
    }
    // What is left is in the new order: walk it, inserting what is new.
    for (size_t j = 0; j < rows.size(); ++j) {
        // The kept rows are now a subsequence of the new list, so row j is either this section or
        // one that belongs further down; in the second case the new section goes in before it.
        if (j < m_rows.size() && m_rows[j].items == rows[j].items) {
            m_rows[j].section = std::move(rows[j].section);
            fillTiles(m_rows[j]);
            Q_EMIT dataChanged(index(int(j)), index(int(j)));
            continue;
        }
        fillTiles(rows[j]); // before its delegate exists
        beginInsertRows({}, int(j), int(j));
        m_rows.insert(m_rows.begin() + qsizetype(j), std::move(rows[j]));
        endInsertRows();
    }
    return true;
}

void HomeSectionsModel::setSections(QList<HomeSection> sections) {
    std::vector<Row> rows;
    rows.reserve(sections.size());
    for (HomeSection& s : sections) {
        Row row{std::move(s), nullptr};
        // The key is read from the row because s has been moved from. A group titled News gives
        // "group/News".
        row.items = modelFor(row.section.kind + u'/' + row.section.key);
        rows.push_back(std::move(row));
    }
    // Taken before applyByDiff, which changes m_rows in place.
    const int before = count();
    // Kept sections keep their delegates (and their tiles): building a shelf is costly.
    if (!applyByDiff(rows)) {
        beginResetModel();
        m_rows = std::move(rows);
        for (Row& row : m_rows)
            fillTiles(row);
        endResetModel();
    }
    // One section replaced by another leaves the count equal, and then only the row signals go
    // out.
    if (count() != before) Q_EMIT countChanged();
}

int HomeSectionsModel::indexOfKind(const QString& kind) const {
    for (int i = 0; i < count(); ++i)
        if (m_rows[i].section.kind == kind) return i;
    return -1;
}

// Gives null for a kind with no row now, even when its tile model is still in the cache.
MediaItemListModel* HomeSectionsModel::itemsOf(const QString& kind) const {
    const int i = indexOfKind(kind);
    return i < 0 ? nullptr : m_rows[i].items;
}

int HomeSectionsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant HomeSectionsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const Row& row = m_rows[index.row()];
    const HomeSection& s = row.section;
    switch (role) {
    case KindRole:
        return s.kind;
    case TitleRole:
        return s.title;
    case SubtitleRole:
        return s.subtitle;
    case ActionLabelRole:
        return s.actionLabel;
    case ActionRouteRole:
        return s.actionRoute;
    case ActionPushRole:
        return s.actionPush;
    case ItemsRole:
        return QVariant::fromValue(row.items);
    case PortraitRole:
        return s.portrait;
    case ResumeRole:
        return s.resume;
    case ItemCountRole:
        return static_cast<int>(s.items.size());
    case ActionExtraRole:
        return s.actionExtra;
    default:
        return {};
    }
}

QHash<int, QByteArray> HomeSectionsModel::roleNames() const {
    return {{KindRole, "kind"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {ActionLabelRole, "actionLabel"},
            {ActionRouteRole, "actionRoute"},
            {ActionPushRole, "actionPush"},
            {ItemsRole, "items"},
            {PortraitRole, "portrait"},
            {ResumeRole, "resume"},
            {ItemCountRole, "itemCount"},
            {ActionExtraRole, "actionExtra"}};
}

} // namespace zelv

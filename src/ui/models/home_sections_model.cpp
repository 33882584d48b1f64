#include "ui/models/home_sections_model.h"

#include "library/core/library_provider.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/sources/sources_theme.h"

#include <QQmlEngine>

namespace zelv {

HomeSectionsModel::HomeSectionsModel(QObject* parent) : QAbstractListModel(parent) {}

HomeSectionsModel::~HomeSectionsModel() = default;

void HomeSectionsModel::setLibrary(LibraryProvider* library) {
    m_library = library;
    for (auto& [key, model] : m_models)
        model->setLibrary(library);
}

MediaItemListModel* HomeSectionsModel::modelFor(const QString& key) {
    auto& slot = m_models[key];
    if (!slot) {
        slot = std::make_unique<MediaItemListModel>();
        QQmlEngine::setObjectOwnership(slot.get(), QQmlEngine::CppOwnership);
        slot->setCompact(true);
        slot->setLibrary(m_library);
    }
    return slot.get();
}

void HomeSectionsModel::setSections(QList<HomeSection> sections) {
    std::vector<Row> rows;
    rows.reserve(sections.size());
    for (HomeSection& s : sections) {
        Row row{std::move(s), nullptr};
        row.items = modelFor(row.section.kind + u'/' + row.section.key);
        rows.push_back(std::move(row));
    }
    // Same kinds in the same order: only the contents change, the delegates stay.
    bool sameShape = rows.size() == m_rows.size();
    for (size_t i = 0; sameShape && i < rows.size(); ++i)
        sameShape = rows[i].items == m_rows[i].items;
    if (!sameShape) beginResetModel();
    m_rows = std::move(rows);
    for (Row& row : m_rows) {
        QList<MediaItemListModel::Row> tiles;
        tiles.reserve(row.section.items.size());
        for (const MediaItem& item : row.section.items) {
            MediaItemListModel::Row tile{item};
            tile.inputs.portrait = row.section.portrait && item.kind() != MediaKind::live;
            if (m_library) {
                const bool title =
                    (item.kind() == MediaKind::vod || item.kind() == MediaKind::series) && !item.isEpisode();
                tile.inputs.sourceLabel = title ? m_library->home().shelves().shelfSourceLabelFor(item)
                                                : m_library->sources().sourceLabelFor(item);
            }
            tiles << tile;
        }
        row.items->setRows(std::move(tiles));
    }
    if (!sameShape) {
        endResetModel();
        Q_EMIT countChanged();
    } else if (!m_rows.empty()) {
        Q_EMIT dataChanged(index(0), index(count() - 1));
    }
}

int HomeSectionsModel::indexOfKind(const QString& kind) const {
    for (int i = 0; i < count(); ++i)
        if (m_rows[i].section.kind == kind) return i;
    return -1;
}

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
            {ItemCountRole, "itemCount"}};
}

} // namespace zelv

/*
 * Presents categories as shelves, each with its own nested model of sample items. A nested model
 * is created and refreshed when a view reads the items role, and is kept by category id, so it
 * outlives a reset of the category list until the samples are dropped. An unchanged category list
 * leads to one queued data change, which makes views read the rows and thereby the samples again;
 * a changed one resets the model.
 */
#include "ui/models/catalog_shelves_model.h"

#include "ingest/rules/display_name_cleaning.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "ui/widgets/ui_localization.h"

#include <QQmlEngine>

namespace zelv {

CatalogShelvesModel::CatalogShelvesModel(QObject* parent) : QAbstractListModel(parent) {}

CatalogShelvesModel::~CatalogShelvesModel() = default;

// Reaches the samples that already exist; fill hands the library to those made later.
void CatalogShelvesModel::setLibrary(LibraryProvider* library) {
    m_library = library;
    for (auto& [key, model] : m_samples)
        model->setLibrary(library);
}

void CatalogShelvesModel::setCategories(const QList<IptvCategory>& categories, const QString& kind) {
    bool same = kind == m_kind && categories.size() == m_categories.size();
    for (qsizetype i = 0; same && i < categories.size(); ++i)
        same = categories[i].id() == m_categories[i].id() && categories[i].name() == m_categories[i].name();
    if (same) {
        // Taken over even when ids and names match, since the callbacks receive the whole category
        // and its other fields may have changed.
        m_categories = categories;
        // Told once, after the current event: a delegate reading its row may start a sample
        // whose answer rebuilds the page at once, and rebuilds in one turn of the loop come
        // together.
        if (!m_categories.isEmpty() && !m_rowsChangePending) {
            m_rowsChangePending = true;
            QMetaObject::invokeMethod(this, &CatalogShelvesModel::emitRowsChanged, Qt::QueuedConnection);
        }
        return;
    }
    // A notice still queued from an earlier call finds the flag down and does nothing, as the
    // reset already makes views read all rows.
    m_rowsChangePending = false;
    beginResetModel();
    m_categories = categories;
    m_kind = kind;
    endResetModel();
    Q_EMIT countChanged();
}

void CatalogShelvesModel::emitRowsChanged() {
    if (!m_rowsChangePending) return;
    m_rowsChangePending = false;
    if (!m_categories.isEmpty()) Q_EMIT dataChanged(index(0), index(count() - 1));
}

// The pointer is into m_categories and holds until the next setCategories.
const IptvCategory* CatalogShelvesModel::categoryAt(int row) const {
    return row >= 0 && row < count() ? &m_categories[row] : nullptr;
}

// Reverses the shelf key role: with kind "series", "shelf-series-12" gives the row of category
// "12". A key of another kind, or of a category no longer listed, gives -1.
int CatalogShelvesModel::rowOfShelfKey(const QString& key) const {
    const QString prefix = u"shelf-" + m_kind + u'-';
    if (!key.startsWith(prefix)) return -1;
    const QString id = key.mid(prefix.size());
    for (int i = 0; i < count(); ++i)
        if (m_categories[i].id() == id) return i;
    return -1;
}

// Looks up without filling, so it is null until the row's items role has been read.
MediaItemListModel* CatalogShelvesModel::itemsAt(int row) const {
    const IptvCategory* c = categoryAt(row);
    if (!c) return nullptr;
    const auto it = m_samples.find(c->id());
    return it == m_samples.end() ? nullptr : it->second.get();
}

void CatalogShelvesModel::dropSamples() {
    // Delegates may still hold a model until the reset reaches them.
    for (auto& [key, model] : m_samples)
        model.release()->deleteLater();
    // After release the map holds null pointers, which setLibrary and fill's callers would go on
    // to use; the entries must go too.
    m_samples.clear();
    m_sampleIds.clear();
}

// Returns the category's sample model, creating it on first use and asking the source for its
// items on each call. The model object stays the same between calls, so a view can keep it while
// its rows change.
MediaItemListModel* CatalogShelvesModel::fill(const IptvCategory& category) const {
    auto& slot = m_samples[category.id()];
    if (!slot) {
        slot = std::make_unique<MediaItemListModel>();
        slot->setCompact(true);
        // The model has no parent and is handed to QML, whose garbage collector could otherwise
        // claim an object that m_samples owns.
        QQmlEngine::setObjectOwnership(slot.get(), QQmlEngine::CppOwnership);
        slot->setLibrary(m_library);
    }
    const QList<MediaItem> items = m_source.sample ? m_source.sample(category) : QList<MediaItem>{};
    QStringList ids;
    ids.reserve(items.size());
    for (const MediaItem& item : items)
        ids << item.id();
    QStringList& seen = m_sampleIds[category.id()];
    // The same ids in the same order leave the rows untouched, so reading the role again doesn't
    // rebuild the shelf. Changes within an item under the same id don't get through here.
    if (ids == seen && slot->count() == items.size()) return slot.get();
    seen = ids;
    // One answer for the whole shelf, portrait when the source has no rule; live items are still
    // shown as not portrait.
    const bool portrait = m_source.portrait ? m_source.portrait(items) : true;
    QList<MediaItemListModel::Row> rows;
    rows.reserve(items.size());
    for (const MediaItem& item : items) {
        MediaItemListModel::Row row{item};
        row.inputs.portrait = portrait && item.kind() != MediaKind::live;
        if (m_library) {
            row.inputs.sourceLabel = m_library->home().shelves().shelfSourceLabelFor(item);
            const int variants = m_library->vod().families().vodVariantCountFor(item);
            // The count is set from two variants up; a single one leaves the row's default.
            if (variants >= 2) row.inputs.variantCount = variants;
        }
        rows << row;
    }
    slot->setRows(std::move(rows));
    return slot.get();
}

int CatalogShelvesModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant CatalogShelvesModel::data(const QModelIndex& index, int role) const {
    const IptvCategory* c = categoryAt(index.row());
    if (!c) return {};
    switch (role) {
    case CategoryIdRole:
        return c->id();
    case TitleRole:
        return cleanIptvDisplayName(c->name());
    case SubtitleRole: {
        const AppLocalizations& l = uiLocalization().catalogue();
        return m_kind == QLatin1String("series") ? l.series() : l.movies();
    }
    case FavoriteRole:
        return m_source.favorite ? m_source.favorite(*c) : false;
    case LoadingRole:
        return m_source.loading ? m_source.loading(*c) : false;
    case EmptyTextRole:
        return m_source.emptyText ? m_source.emptyText() : QString();
    case ItemsRole:
        // Reading this role does work: it may create the model or replace its rows.
        return QVariant::fromValue(fill(*c));
    case PortraitRole: {
        const auto it = m_samples.find(c->id());
        // Taken from the first tile of an existing sample, without filling one; true until there
        // are items to judge by.
        if (it == m_samples.end() || it->second->count() == 0) return true;
        const MediaTileView v = it->second->viewAt(0);
        return v.portrait;
    }
    case ShelfKeyRole:
        return QString(u"shelf-" + m_kind + u'-' + c->id());
    }
    return {};
}

QHash<int, QByteArray> CatalogShelvesModel::roleNames() const {
    return {{CategoryIdRole, "categoryId"}, {TitleRole, "title"},       {SubtitleRole, "subtitle"},
            {FavoriteRole, "favorite"},     {LoadingRole, "loading"},   {EmptyTextRole, "emptyText"},
            {ItemsRole, "items"},           {PortraitRole, "portrait"}, {ShelfKeyRole, "shelfKey"}};
}

} // namespace zelv

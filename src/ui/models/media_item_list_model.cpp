/*
 * Serves tiles to views from a flat vector in which each entry pairs a row with a lazily built
 * view. A read through data() goes to viewAt(), which calls compute() once and keeps the result
 * until something drops it. Changes to rows, compact mode, language, library or catalogue all work
 * the same way: clear the affected views first, then signal, so that a view reading back during
 * the signal gets fresh values. The row setters share one another's code, from a full reset down
 * to updates in place that keep delegates.
 */
#include "ui/models/media_item_list_model.h"

#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "models/media_kind.h"
#include "ui/widgets/ui_localization.h"

#include <QHashFunctions>

namespace zelv {

MediaItemListModel::MediaItemListModel(QObject* parent) : QAbstractListModel(parent) {
    // Built views hold translated text, so a change of language has to drop every one of them.
    connect(&uiLocalization(), &LocalizationScope::languageChanged, this, &MediaItemListModel::invalidateAll);
}

MediaItemListModel::~MediaItemListModel() = default;

LibraryProvider* MediaItemListModel::library() const {
    return m_library;
}

// Null is accepted: nothing is connected, the key becomes 0 and tiles are built from the item and
// the screen's inputs alone.
void MediaItemListModel::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    // The stored handles cover both the catalogue and its families object, so neither of the
    // previous library's signals reaches this model after the switch.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_library = library;
    if (library) {
        m_connections.append(
            connect(&library->vod(), &VodTheme::vodChanged, this, &MediaItemListModel::onCatalogueChanged));
        m_connections.append(connect(&library->vod().families(), &VodFamilies::familiesChanged, this, [this] {
            // The counter is part of the key, so it must move before the check; otherwise
            // onCatalogueChanged() could find the key unchanged and drop the signal.
            ++m_familiesRevision;
            onCatalogueChanged();
        }));
    }
    // Record the new library's key now: every view is dropped next, so a later signal with the
    // same revisions has nothing left to refresh.
    m_familyKey = familyKey();
    invalidateAll();
    Q_EMIT libraryChanged();
}

void MediaItemListModel::setCompact(bool compact) {
    if (compact == m_compact) return;
    m_compact = compact;
    invalidateAll();
    Q_EMIT compactChanged();
}

void MediaItemListModel::setRows(QList<Row> rows) {
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (Row& row : rows)
        m_rows.push_back({std::move(row), std::nullopt});
    endResetModel();
    Q_EMIT countChanged();
}

void MediaItemListModel::setItems(const QList<MediaItem>& items) {
    QList<Row> rows;
    rows.reserve(items.size());
    for (const MediaItem& item : items)
        rows.append({item, {}});
    setRows(std::move(rows));
}

void MediaItemListModel::appendRows(QList<Row> rows) {
    if (rows.isEmpty()) return;
    // The range is inclusive and must be announced before the vector grows: 3 rows held and 2
    // added gives 3 to 4. An empty list would give a last row before the first, hence the early
    // return.
    beginInsertRows({}, count(), count() + int(rows.size()) - 1);
    for (Row& row : rows)
        m_rows.push_back({std::move(row), std::nullopt});
    endInsertRows();
    Q_EMIT countChanged();
}

// The count stays the same on the in-place path, so countChanged is emitted only when the sizes
// differ and setRows() takes over.
void MediaItemListModel::updateRows(QList<Row> rows) {
    if (rows.size() != count()) {
        setRows(std::move(rows));
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i)
        m_rows[size_t(i)] = {std::move(rows[i]), std::nullopt};
    if (!m_rows.empty()) Q_EMIT dataChanged(index(0), index(count() - 1));
}

// Drops the cached view along with the old row, so the next read is right even though no signal is
// sent. A row out of range is ignored.
void MediaItemListModel::replaceRowQuietly(int row, Row value) {
    if (row < 0 || row >= count()) return;
    m_rows[size_t(row)] = {std::move(value), std::nullopt};
}

// Compares ids position by position. Holding a, b and given a, b, c, it updates rows 0 and 1 and
// appends c; given a, c or just a, it resets. An empty model also resets, having no delegates to
// keep.
void MediaItemListModel::refreshRows(QList<Row> rows) {
    const qsizetype held = count();
    bool prefix = rows.size() >= held;
    for (qsizetype i = 0; prefix && i < held; ++i)
        prefix = rows[i].item.id() == m_rows[size_t(i)].row.item.id();
    if (!prefix || held == 0) {
        setRows(std::move(rows));
        return;
    }
    // Cut the tail off before shrinking the list. The resize makes the size equal to count(),
    // which keeps updateRows() on its in-place path; an empty tail is then a no-op in
    // appendRows().
    QList<Row> tail = rows.mid(held);
    rows.resize(held);
    updateRows(std::move(rows));
    appendRows(std::move(tail));
}

// The pointer leads into the row vector, so use it before the rows are next replaced or appended
// to; null means the row is out of range.
const MediaItem* MediaItemListModel::itemAt(int row) const {
    if (row < 0 || row >= count()) return nullptr;
    return &m_rows[static_cast<size_t>(row)].row.item;
}

QVariant MediaItemListModel::itemValue(int row) const {
    const MediaItem* item = itemAt(row);
    // The router reads an item's JSON as the item.
    return item ? QVariant(QString::fromStdString(item->toJson())) : QVariant();
}

MediaTileView MediaItemListModel::viewAt(int row) const {
    if (row < 0 || row >= count()) return {};
    const Entry& entry = m_rows[static_cast<size_t>(row)];
    // The cache is mutable so that const reads can fill it. Whatever changes an input of compute()
    // must reset it, or the tile keeps showing old values.
    if (!entry.view) entry.view = compute(entry.row);
    return *entry.view;
}

// Tests the label the screen gave, not the one compute() puts in its place, so the answer for a
// row does not change with the catalogue.
bool MediaItemListModel::isFamilyRow(const Row& row) {
    const MediaKind kind = row.item.kind();
    return (kind == MediaKind::vod || kind == MediaKind::series) && !row.item.isEpisode() &&
           !row.inputs.sourceLabel.isEmpty();
}

size_t MediaItemListModel::familyKey() const {
    if (!m_library) return 0;
    VodTheme& vod = m_library->vod();
    return qHashMulti(0, vod.vodRevision(), m_familiesRevision,
                      vod.families().vodSearchFamilyOverlayRevision());
}

// Works on a copy of the inputs: the row keeps the screen's own label and count, which stay the
// fallback when the family spans one source and the item names none.
MediaTileView MediaItemListModel::compute(const Row& row) const {
    MediaTileInputs inputs = row.inputs;
    inputs.compact = m_compact;
    QString title;
    if (m_library) {
        if (isFamilyRow(row)) {
            // The family's label and edition count replace the screen's: a count of sources when
            // the family spans several, else the item's own source (when it names one).
            const int sources = m_library->vod().families().vodFamilySourceCount(row.item);
            if (sources > 1)
                inputs.sourceLabel = uiLocalization().catalogue().nSources(sources);
            else if (row.item.sourceId())
                inputs.sourceLabel = m_library->sources().sourceLabelFor(row.item);
            const int variants = m_library->vod().families().vodVariantCountFor(row.item);
            // A single edition is no choice, so 1 becomes 0, the value for no count.
            inputs.variantCount = variants >= 2 ? variants : 0;
        }
        const MediaKind kind = row.item.kind();
        if (kind == MediaKind::live || kind == MediaKind::catchup)
            title = m_library->epg().catchup().liveOrCatchupDisplayTitle(row.item);
    }
    return MediaTileRules::build(uiLocalization().catalogue(), row.item, inputs, title);
}

void MediaItemListModel::onCatalogueChanged() {
    const size_t key = familyKey();
    // Different signals can arrive for one state of the catalogue; an equal key means the family
    // rows were already refreshed for it.
    if (key == m_familyKey) return;
    m_familyKey = key;
    // Only family rows read the catalogue; the others keep their values.
    int first = -1;
    // Reports each unbroken run of family rows with one signal. For family, family, live, family
    // it emits 0 to 1, then 3 to 3; with no run open it emits nothing.
    const auto flush = [&](int last) {
        if (first >= 0) Q_EMIT dataChanged(index(first), index(last));
        first = -1;
    };
    for (int i = 0; i < count(); ++i) {
        Entry& entry = m_rows[static_cast<size_t>(i)];
        if (isFamilyRow(entry.row)) {
            entry.view.reset();
            if (first < 0) first = i;
        } else {
            flush(i - 1);
        }
    }
    // Closes a run that reaches the last row, which no later row would end.
    flush(count() - 1);
}

void MediaItemListModel::invalidateAll() {
    for (Entry& entry : m_rows)
        entry.view.reset();
    if (!m_rows.empty()) Q_EMIT dataChanged(index(0), index(count() - 1));
}

int MediaItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant MediaItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    // Each role is a separate call, so a delegate reading many roles relies on the cached view;
    // the kind and id below come straight from the item.
    const MediaTileView view = viewAt(index.row());
    switch (role) {
    case TitleRole:
    case Qt::DisplayRole:
        return view.title;
    case SubtitleRole:
        return view.subtitle;
    case DetailRole:
        return view.detail;
    case CaptionRole:
        return view.caption;
    case ProgressLabelRole:
        return view.progressLabel;
    case ProgressRole:
        return view.barProgress.value_or(-1.0);
    case PortraitRole:
        return view.portrait;
    case ProgramArtRole:
        return view.programArt;
    case ArtUrlRole:
        return view.artUrl;
    case LogoUrlRole:
        return view.logoUrl;
    case DecodeWidthRole:
        return view.decodeWidth;
    case ArtContainRole:
        return view.artContain;
    case LiveBadgeRole:
        return view.liveBadge;
    case SeriesBadgeRole:
        return view.seriesBadge;
    case VariantCountRole:
        return view.variantCount;
    case SourceBadgeRole:
        return view.sourceBadge;
    case GlyphRole:
        return view.glyph;
    case KindRole:
        return toName(m_rows[static_cast<size_t>(index.row())].row.item.kind());
    case ItemIdRole:
        return m_rows[static_cast<size_t>(index.row())].row.item.id();
    default:
        return {};
    }
}

QHash<int, QByteArray> MediaItemListModel::roleNames() const {
    return tileRoleNames();
}

QHash<int, QByteArray> MediaItemListModel::tileRoleNames() {
    return {{TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {DetailRole, "detail"},
            {CaptionRole, "caption"},
            {ProgressLabelRole, "progressLabel"},
            {ProgressRole, "progress"},
            {PortraitRole, "portrait"},
            {ProgramArtRole, "programArt"},
            {ArtUrlRole, "artUrl"},
            {LogoUrlRole, "logoUrl"},
            {DecodeWidthRole, "decodeWidth"},
            {ArtContainRole, "artContain"},
            {LiveBadgeRole, "liveBadge"},
            {SeriesBadgeRole, "seriesBadge"},
            {VariantCountRole, "variantCount"},
            {SourceBadgeRole, "sourceBadge"},
            {GlyphRole, "glyph"},
            {KindRole, "kind"},
            {ItemIdRole, "itemId"}};
}

} // namespace zelv

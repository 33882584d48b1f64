/*
 * Feeds a category picker with rows that are indexes into one sorted list. New categories are
 * cleaned, scored and sorted, then filtered into rows; a new filter text repeats only the
 * filtering, and a new selection only refreshes the selected role. Because rows refer to positions
 * in m_sorted, each re-sort has to be followed by rebuild before the rows are read.
 * IptvCategoryPickerRows wraps the model for QML and passes its signals on.
 */
#include "ui/widgets/iptv_category_picker.h"

#include "ingest/rules/display_name_cleaning.h"
#include "ingest/rules/iptv_locale_hints.h"
#include "models/iptv/iptv_search_query.h"

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// The order counts: the same categories in another sequence are a different list and get sorted
// again.
bool sameCategories(const QList<IptvCategory>& a, const QList<IptvCategory>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const IptvCategory& x, const IptvCategory& y) {
            return x.id() == y.id() && x.name() == y.name() && x.kind() == y.kind() &&
                   x.parentId() == y.parentId() && x.sourceId() == y.sourceId() && x.isAdult() == y.isAdult();
        });
}

} // namespace

QString IptvCategoryPickerModel::allCategoriesName() {
    return u"All categories"_s;
}

IptvCategory IptvCategoryPickerModel::allCategoriesEntry() {
    return IptvCategory(
        {.id = {}, .name = allCategoriesName(), .kind = IptvCategoryKind::live, .isAdult = false});
}

IptvCategoryPickerModel::IptvCategoryPickerModel(QObject* parent) : QAbstractListModel(parent) {
    // Gives the model its "All categories" row before categories arrive, as an empty filter keeps
    // it.
    rebuild();
}

void IptvCategoryPickerModel::setCategories(QList<IptvCategory> categories) {
    // The screens hand the list again on every library change. Rebuilding the rows for the same
    // list would destroy the row under a pressed pointer and end its drag of the list.
    if (sameCategories(categories, m_categories) && m_sortLocale == IptvLocaleHints::contentLocale()) return;
    m_categories = std::move(categories);
    // Sorting comes first, as rebuild filters m_sorted and stores indexes into it.
    sortCategories();
    rebuild();
    Q_EMIT categoriesChanged();
}

QVariantList IptvCategoryPickerModel::categoriesVariant() const {
    QVariantList out;
    for (const IptvCategory& c : m_categories)
        out.append(QVariantMap{{u"id"_s, c.id()}, {u"name"_s, c.name()}, {u"kind"_s, toName(c.kind())}});
    return out;
}

void IptvCategoryPickerModel::setCategoriesVariant(const QVariantList& list) {
    QList<IptvCategory> out;
    out.reserve(list.size());
    for (const QVariant& v : list) {
        const QVariantMap m = v.toMap();
        // A missing or unknown kind name falls back to live rather than dropping the entry.
        const auto kind = iptvCategoryKindFromName(m.value(u"kind"_s).toString());
        out.append(IptvCategory({.id = m.value(u"id"_s).toString(),
                                 .name = m.value(u"name"_s).toString(),
                                 .kind = kind.value_or(IptvCategoryKind::live)}));
    }
    setCategories(std::move(out));
}

void IptvCategoryPickerModel::setFilterText(const QString& text) {
    if (text == m_filter) return;
    m_filter = text;
    rebuild();
    Q_EMIT filterTextChanged();
}

void IptvCategoryPickerModel::setSelectedId(const QString& id) {
    if (id == m_selectedId) return;
    m_selectedId = id;
    // Both the old and the new choice may be anywhere in the list, so the whole range is refreshed
    // for this one role. A reset would be heavier and would rebuild the delegates.
    if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
    Q_EMIT selectedIdChanged();
}

void IptvCategoryPickerModel::sortCategories() {
    // The locale's groups first, higher scores first, the rest by lower-cased name; each name is
    // scored once rather than at every comparison.
    const IptvLocale locale = IptvLocaleHints::contentLocale();
    m_sortLocale = locale;
    struct Keyed {
        int score;
        QString lower;
        Sorted entry;
    };
    QList<Keyed> keyed;
    keyed.reserve(m_categories.size());
    for (const IptvCategory& c : m_categories) {
        QString cleaned = cleanIptvDisplayName(c.name());
        keyed.append({IptvLocaleHints::scoreGroup(cleaned, locale), cleaned.toLower(), {c, cleaned}});
    }
    // Equal scores and equal lower-cased names keep the order in which the categories were handed
    // in, because the sort is stable.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.lower < b.lower;
    });
    m_sorted.clear();
    m_sorted.reserve(keyed.size());
    for (Keyed& k : keyed)
        m_sorted.append(std::move(k.entry));
}

// Remakes the rows inside a model reset, so views drop their old indexes. With no filter and three
// categories there are four rows and a match count of 3.
void IptvCategoryPickerModel::rebuild() {
    beginResetModel();
    m_rows.clear();
    const QString query = m_filter.trimmed();
    // A query without words keeps everything (the search rule alone would keep nothing).
    const auto keeps = [&](const QList<std::optional<QString>>& fields) {
        return query.isEmpty() || IptvSearchQuery::matchesFields(query, fields);
    };
    // The synthetic row is filtered by its own name like the others, so a query can hide it; -1
    // marks it because it has no place in m_sorted.
    if (keeps({allCategoriesName()})) m_rows.append({-1});
    int matches = 0;
    for (int i = 0; i < m_sorted.size(); ++i) {
        const Sorted& s = m_sorted[i];
        if (!keeps({s.cleaned, s.category.name(), s.category.id()})) continue;
        m_rows.append({i});
        ++matches;
    }
    m_matchCount = matches;
    endResetModel();
    // Sent after the reset ends, so bindings on count and matchCount read the finished rows.
    Q_EMIT rowsRebuilt();
}

bool IptvCategoryPickerModel::isSelected(const Row& row) const {
    if (row.category < 0) return m_selectedId.isEmpty();
    // The empty id is reserved for "All categories", so a category that itself has an empty id is
    // not shown as selected.
    return !m_selectedId.isEmpty() && m_sorted[row.category].category.id() == m_selectedId;
}

std::optional<IptvCategory> IptvCategoryPickerModel::categoryAt(int row) const {
    if (row < 0 || row >= m_rows.size()) return std::nullopt;
    const int i = m_rows[row].category;
    return i < 0 ? allCategoriesEntry() : m_sorted[i].category;
}

QVariantMap IptvCategoryPickerModel::entryAt(int row) const {
    const std::optional<IptvCategory> c = categoryAt(row);
    if (!c) return {};
    // The name here is the raw one, while TitleRole shows the cleaned one; a caller matching on
    // text must not mix them.
    return {{u"id"_s, c->id()}, {u"name"_s, c->name()}, {u"kind"_s, toName(c->kind())}};
}

int IptvCategoryPickerModel::selectedRow() const {
    // Stops at the first match when ids repeat, and also ends in -1 for an id that no category
    // has.
    for (int i = 0; i < m_rows.size(); ++i)
        if (isSelected(m_rows[i])) return i;
    return -1;
}

int IptvCategoryPickerModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent gets 0, as Qt's item models expect.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant IptvCategoryPickerModel::data(const QModelIndex& index, int role) const {
    // An index kept from before a shorter rebuild may point past the end; it gets an empty value.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row& row = m_rows[index.row()];
    const bool all = row.category < 0;
    switch (role) {
    case CategoryIdRole:
        return all ? QString() : m_sorted[row.category].category.id();
    case TitleRole:
        return all ? allCategoriesName() : m_sorted[row.category].cleaned;
    case SubtitleRole:
        return all ? u"ALL"_s : toName(m_sorted[row.category].category.kind()).toUpper();
    case SelectedRole:
        return isSelected(row);
    case AllEntryRole:
        return all;
    default:
        return {};
    }
}

QHash<int, QByteArray> IptvCategoryPickerModel::roleNames() const {
    // These names are what QML delegates bind to, so renaming one breaks them without a C++ error.
    return {{CategoryIdRole, "categoryId"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {SelectedRole, "selected"},
            {AllEntryRole, "allEntry"}};
}

IptvCategoryPickerRows::IptvCategoryPickerRows(QObject* parent)
    : QObject(parent), m_rows(new IptvCategoryPickerModel(this)) {
    // The setters change the inner model, but QML bindings listen to this object's signals, so
    // each of the model's own has to be repeated here.
    connect(m_rows, &IptvCategoryPickerModel::categoriesChanged, this,
            &IptvCategoryPickerRows::categoriesChanged);
    connect(m_rows, &IptvCategoryPickerModel::filterTextChanged, this,
            &IptvCategoryPickerRows::filterTextChanged);
    connect(m_rows, &IptvCategoryPickerModel::selectedIdChanged, this,
            &IptvCategoryPickerRows::selectedIdChanged);
    connect(m_rows, &IptvCategoryPickerModel::rowsRebuilt, this, &IptvCategoryPickerRows::rowsRebuilt);
}

} // namespace zelv

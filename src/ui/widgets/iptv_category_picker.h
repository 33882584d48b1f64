#pragma once

// The rows of the live category picker: "All categories", then the categories the filter text
// keeps (by cleaned name, raw name or id), the device locale's groups first, shown by their
// cleaned names. The owner hands in the categories and the current choice; the sheet reads the
// rows and the count, and hands a tapped row's category back.

#include "ingest/rules/iptv_locale_hints.h"
#include "models/iptv_category.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

namespace zelv {

class IptvCategoryPickerModel : public QAbstractListModel {
    Q_OBJECT
    // [{id, name, kind ("live", "vod", "series"; live when absent)}], in any order.
    Q_PROPERTY(
        QVariantList categories READ categoriesVariant WRITE setCategoriesVariant NOTIFY categoriesChanged)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    // Empty: "All categories" is the choice.
    Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY selectedIdChanged)
    // The categories the filter keeps, "All categories" not counted.
    Q_PROPERTY(int matchCount READ matchCount NOTIFY rowsRebuilt)
    Q_PROPERTY(int count READ rowCount NOTIFY rowsRebuilt)

public:
    enum Role { CategoryIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, SelectedRole, AllEntryRole };

    // The synthetic entry's name, the same in every language.
    static QString allCategoriesName();
    static IptvCategory allCategoriesEntry();

    explicit IptvCategoryPickerModel(QObject* parent = nullptr);

    void setCategories(QList<IptvCategory> categories);
    const QList<IptvCategory>& categories() const { return m_categories; }
    QVariantList categoriesVariant() const;
    void setCategoriesVariant(const QVariantList& list);

    const QString& filterText() const { return m_filter; }
    void setFilterText(const QString& text);
    const QString& selectedId() const { return m_selectedId; }
    void setSelectedId(const QString& id);
    int matchCount() const { return m_matchCount; }

    // The category of a row (the synthetic entry for "All categories"); none past the end.
    std::optional<IptvCategory> categoryAt(int row) const;
    // {id, name, kind} of a row; empty past the end.
    Q_INVOKABLE QVariantMap entryAt(int row) const;
    // The row of the current choice, or -1 when the filter hides it.
    Q_INVOKABLE int selectedRow() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void categoriesChanged();
    void filterTextChanged();
    void selectedIdChanged();
    void rowsRebuilt();

private:
    struct Row {
        int category = -1; // index into m_sorted; -1 for "All categories"
    };
    struct Sorted {
        IptvCategory category;
        QString cleaned;
    };

    void sortCategories();
    void rebuild();
    bool isSelected(const Row& row) const;

    QList<IptvCategory> m_categories;
    // The content locale the held order was sorted for.
    IptvLocale m_sortLocale;
    QList<Sorted> m_sorted;
    QList<Row> m_rows;
    QString m_filter;
    QString m_selectedId;
    int m_matchCount = 0;
};

// What the picker makes, holding the rows as `model`: Qt 6.4's qmllint has no description of the
// item-model base class, so QML never makes the model type itself.
class IptvCategoryPickerRows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList categories READ categories WRITE setCategories NOTIFY categoriesChanged)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY selectedIdChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY rowsRebuilt)
    Q_PROPERTY(int count READ count NOTIFY rowsRebuilt)
    Q_PROPERTY(QObject* model READ model CONSTANT)

public:
    explicit IptvCategoryPickerRows(QObject* parent = nullptr);

    QVariantList categories() const { return m_rows->categoriesVariant(); }
    void setCategories(const QVariantList& list) { m_rows->setCategoriesVariant(list); }
    QString filterText() const { return m_rows->filterText(); }
    void setFilterText(const QString& text) { m_rows->setFilterText(text); }
    QString selectedId() const { return m_rows->selectedId(); }
    void setSelectedId(const QString& id) { m_rows->setSelectedId(id); }
    int matchCount() const { return m_rows->matchCount(); }
    int count() const { return m_rows->rowCount(); }
    IptvCategoryPickerModel* model() const { return m_rows; }
    // A QVariant, so QML reads the map's keys without a declared type.
    Q_INVOKABLE QVariant entryAt(int row) const { return m_rows->entryAt(row); }
    Q_INVOKABLE int selectedRow() const { return m_rows->selectedRow(); }

Q_SIGNALS:
    void categoriesChanged();
    void filterTextChanged();
    void selectedIdChanged();
    void rowsRebuilt();

private:
    IptvCategoryPickerModel* m_rows;
};

} // namespace zelv

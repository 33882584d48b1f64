#pragma once

// The rows of the search screen: one per merged hit that passes the kind filter, each with what
// its row shows (title, subtitle, artwork, badge, source dots) worked out by the search view.
// Every set of rows remembers the query it answers, so a late answer can be told apart.

#include "models/media_item.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace zelv {

// One coloured dot of a row: a source of the family.
struct SearchSourceDot {
    QString color{}; // "#RRGGBB"
    QString label{};
};

struct SearchResultRow {
    MediaItem hit{};
    // The item the row shows and opens (a family's resolved member, else the hit).
    MediaItem shown{};
    bool guideHit = false;
    QString title{};
    QString subtitle{};
    QString artUrl{};
    // The tile's letter when there is no artwork.
    QString glyph{};
    // Upper case.
    QString badge{};
    QList<SearchSourceDot> dots{};
};

class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The search view owns its results.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString query READ query NOTIFY countChanged)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        ArtUrlRole,
        GlyphRole,
        BadgeRole,
        // The first four dots' colours.
        DotColorsRole,
        // "+2" when more than four sources, else empty.
        DotsMoreRole,
        // Every dot's label joined with ", ".
        DotsLabelRole,
        KindRole,
        ItemIdRole,
    };
    Q_ENUM(Role)

    static constexpr int kShownDots = 4;

    explicit SearchResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    // The query behind the rows shown now.
    const QString& query() const { return m_query; }
    // The query behind every set of rows shown, oldest first.
    const QStringList& shownQueries() const { return m_shownQueries; }

    void setRows(QList<SearchResultRow> rows, const QString& query);
    const SearchResultRow* rowAt(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<SearchResultRow> m_rows;
    QString m_query;
    QStringList m_shownQueries;
};

} // namespace zelv

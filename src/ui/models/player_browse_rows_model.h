#pragma once

// The rows of the in-player browse panel's lists: the neighbour channels, the guide around now
// (with its day headings) and the similar titles. One row shape for the three lists; the panel
// state fills it whole and the delegates read the roles.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class PlayerBrowseRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse panel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Kind { Heading, Channel, Programme, Title };
    Q_ENUM(Kind)
    // The colour of a guide row's line and outline.
    enum Tone { Plain, Playing, Airing };
    Q_ENUM(Tone)
    enum Icon { NoIcon, LiveIcon, PlayIcon, RestartIcon, HistoryIcon };
    Q_ENUM(Icon)
    enum Role {
        KindRole = Qt::UserRole + 1,
        TitleRole,
        LineRole,
        ArtUrlRole,
        ToneRole,
        IconRole,
        BoldRole,
        // Index into the panel state's own list (channels, programmes, titles); -1 for headings.
        SourceRole,
    };
    Q_ENUM(Role)

    struct Row {
        Kind kind = Title;
        QString title;
        QString line;
        QString artUrl;
        Tone tone = Plain;
        Icon icon = NoIcon;
        bool bold = false;
        int source = -1;
        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    const QList<Row>& rows() const { return m_rows; }
    // Same rows: nothing changes; else one reset.
    void setRows(QList<Row> rows);
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

} // namespace zelv

#pragma once

// The tiles of a list or shelf as model rows: each row is one item with the screen's inputs,
// and the roles are what its tile shows (media_tile_rules.h). Rows of catalogue families (films
// and series given a source label) also follow the library's on-demand catalogue through one
// combined key; when it changes only they get dataChanged.

#include "models/media_item.h"
#include "ui/models/media_tile_rules.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace zelv {

class LibraryProvider;

class MediaItemListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    // Poster cards of a shelf; false: list rows.
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        DetailRole,
        CaptionRole,
        ProgressLabelRole,
        // The bar's fill, or -1 for no bar.
        ProgressRole,
        PortraitRole,
        ProgramArtRole,
        ArtUrlRole,
        LogoUrlRole,
        DecodeWidthRole,
        ArtContainRole,
        LiveBadgeRole,
        SeriesBadgeRole,
        VariantCountRole,
        SourceBadgeRole,
        GlyphRole,
        KindRole,
        ItemIdRole,
    };
    Q_ENUM(Role)

    struct Row {
        MediaItem item;
        MediaTileInputs inputs{};
    };

    explicit MediaItemListModel(QObject* parent = nullptr);
    ~MediaItemListModel() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    int count() const { return static_cast<int>(m_rows.size()); }

    // Replaces every row; a row's compact flag follows the model's.
    void setRows(QList<Row> rows);
    void setItems(const QList<MediaItem>& items);
    // Adds rows at the end (views keep their position).
    void appendRows(QList<Row> rows);
    // New values for the rows in place, as many as held; anything else replaces every row.
    void updateRows(QList<Row> rows);
    // The same items in the same order (maybe more at the end) keep their delegates: new values
    // in place and the tail appended; anything else replaces every row.
    void refreshRows(QList<Row> rows);
    const MediaItem* itemAt(int row) const;
    // The item of a row as the router's extra value (its JSON); invalid outside the rows.
    Q_INVOKABLE QVariant itemValue(int row) const;
    // What the row's tile shows.
    MediaTileView viewAt(int row) const;

    // The on-demand catalogue's combined key the family rows follow.
    size_t familyKey() const;
    static bool isFamilyRow(const Row& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The roles of every tile list (the shelves' reused rows answer with these too).
    static QHash<int, QByteArray> tileRoleNames();

Q_SIGNALS:
    void libraryChanged();
    void compactChanged();
    void countChanged();

protected:
    // New values for one row without a signal: the caller tells the views.
    void replaceRowQuietly(int row, Row value);

private:
    struct Entry {
        Row row;
        mutable std::optional<MediaTileView> view;
    };
    MediaTileView compute(const Row& row) const;
    void onCatalogueChanged();
    void invalidateAll();

    QPointer<LibraryProvider> m_library;
    QList<QMetaObject::Connection> m_connections;
    bool m_compact = false;
    std::vector<Entry> m_rows;
    // Bumped by each families signal: the variant index's revision as the model sees it.
    int m_familiesRevision = 0;
    size_t m_familyKey = 0;
};

} // namespace zelv

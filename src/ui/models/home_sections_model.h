#pragma once

// The sections of the home list as model rows, top to bottom: each row is one section (its
// kind, texts, header action and, for shelves, its tiles as a MediaItemListModel whose roles
// carry caption, version count and tile shape). A shelf keeps its tile model across rebuilds,
// so a row that only changes its items keeps its delegate.

#include "models/media_item.h"
#include "ui/models/media_item_list_model.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace zelv {

class LibraryProvider;

struct HomeSection {
    // "firstSync", "watchLive", "continue", "downloadedSeries", "downloaded", "movies", "series",
    // "onNow", "forYou", "trending", "popular", "discoveryEmpty", "myList", "group", "recentLive".
    QString kind;
    QString title;
    QString subtitle;
    QString actionLabel{};
    QString actionRoute{};
    // The action pushes its page; else it goes to the tab.
    bool actionPush = false;
    QList<MediaItem> items{};
    // Portrait tiles; live items are landscape whatever the shelf.
    bool portrait = true;
    bool resume = false;
    // A group preview's own key (its title), so two groups keep two tile models.
    QString key{};
    // What the pushed page is given (a My List source filter's name); empty for none.
    QString actionExtra{};
};

class HomeSectionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen's state makes its sections.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        ActionLabelRole,
        ActionRouteRole,
        ActionPushRole,
        ItemsRole,
        PortraitRole,
        ResumeRole,
        ItemCountRole,
        ActionExtraRole,
    };
    Q_ENUM(Role)

    explicit HomeSectionsModel(QObject* parent = nullptr);
    ~HomeSectionsModel() override;

    void setLibrary(LibraryProvider* library);
    void setSections(QList<HomeSection> sections);
    int count() const { return static_cast<int>(m_rows.size()); }
    const HomeSection& sectionAt(int row) const { return m_rows[row].section; }
    // The row of the first section of a kind, or -1.
    Q_INVOKABLE int indexOfKind(const QString& kind) const;
    MediaItemListModel* itemsOf(const QString& kind) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    struct Row {
        HomeSection section;
        MediaItemListModel* items = nullptr;
    };
    MediaItemListModel* modelFor(const QString& key);
    void fillTiles(Row& row) const;
    // Removes and inserts rows so that kept sections keep their delegates; false when the kept
    // sections changed their order (then the caller resets).
    bool applyByDiff(std::vector<Row>& rows);

    QPointer<LibraryProvider> m_library;
    std::vector<Row> m_rows;
    std::map<QString, std::unique_ptr<MediaItemListModel>> m_models;
};

} // namespace zelv

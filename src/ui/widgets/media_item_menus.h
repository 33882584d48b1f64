#pragma once

// Where tiles ask for an item's actions menu: the root window places one menu, which listens
// here; a tile only names its list, its row and the pointer.

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class MediaItemActionsModel;
class MediaItemListModel;

class MediaItemMenus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("ui/models/media_item_list_model.h")
    Q_MOC_INCLUDE("ui/models/media_item_actions_model.h")
    // The rows of the one menu the root window shows.
    Q_PROPERTY(zelv::MediaItemActionsModel* actions READ actions CONSTANT)

public:
    static MediaItemMenus& instance();
    static MediaItemMenus* create(QQmlEngine*, QJSEngine*);

    // position: in window coordinates; anchored: opened at the pointer (a menu beside it in the
    // desktop layout), else a dialog or sheet.
    Q_INVOKABLE void show(zelv::MediaItemListModel* list, int row, QPointF position, bool anchored);
    // A row of the live tab: the menu of a channel there (its quality always offered; no details,
    // list, download or playlist rows).
    // A handler (the live overlay) plays and starts over the channel itself.
    Q_INVOKABLE void showChannel(zelv::MediaItemListModel* list, int row, QPointF position, bool anchored,
                                 QObject* handler = nullptr);
    // A tile of the Continue watching shelf: its menu also removes the item from that shelf.
    Q_INVOKABLE void showContinueWatching(zelv::MediaItemListModel* list, int row, QPointF position,
                                          bool anchored);
    // A row of the history: its menu also removes the entry from the history.
    Q_INVOKABLE void showHistoryEntry(zelv::MediaItemListModel* list, int row, QPointF position,
                                      bool anchored);
    MediaItemActionsModel* actions() const { return m_actions; }

Q_SIGNALS:
    // menu: "item", "channel", "continueWatching" or "history".
    void showRequested(zelv::MediaItemListModel* list, int row, QPointF position, bool anchored,
                       const QString& menu, QObject* handler);

private:
    MediaItemMenus();
    MediaItemActionsModel* m_actions = nullptr;
};

} // namespace zelv

/*
 * Relays menu requests from tiles to whoever listens for showRequested(). Each of the four show
 * methods drops a request whose list is null or whose row holds no item, then emits the signal
 * with a name that tells the listener which menu is meant. Only showChannel() passes a handler on;
 * the others send null.
 */
#include "ui/widgets/media_item_menus.h"

#include "ui/models/media_item_actions_model.h"
#include "ui/models/media_item_list_model.h"

#include <QJSEngine>

namespace zelv {

MediaItemMenus& MediaItemMenus::instance() {
    static MediaItemMenus* menus = new MediaItemMenus(); // process lifetime; QML never owns it
    return *menus;
}

MediaItemMenus::MediaItemMenus() : m_actions(new MediaItemActionsModel(this)) {}

MediaItemMenus* MediaItemMenus::create(QQmlEngine*, QJSEngine*) {
    // Set before the pointer is returned to the engine, which could otherwise delete the singleton
    // when it shuts down.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void MediaItemMenus::show(MediaItemListModel* list, int row, QPointF position, bool anchored) {
    if (!list || !list->itemAt(row)) return;
    Q_EMIT showRequested(list, row, position, anchored, QStringLiteral("item"), nullptr);
}

void MediaItemMenus::showContinueWatching(MediaItemListModel* list, int row, QPointF position,
                                          bool anchored) {
    if (!list || !list->itemAt(row)) return;
    Q_EMIT showRequested(list, row, position, anchored, QStringLiteral("continueWatching"), nullptr);
}

void MediaItemMenus::showHistoryEntry(MediaItemListModel* list, int row, QPointF position, bool anchored) {
    if (!list || !list->itemAt(row)) return;
    Q_EMIT showRequested(list, row, position, anchored, QStringLiteral("history"), nullptr);
}

void MediaItemMenus::showChannel(MediaItemListModel* list, int row, QPointF position, bool anchored,
                                 QObject* handler) {
    if (!list || !list->itemAt(row)) return;
    Q_EMIT showRequested(list, row, position, anchored, QStringLiteral("channel"), handler);
}

} // namespace zelv

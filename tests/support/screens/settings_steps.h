#pragma once

// The steps the settings screen tests share: a click on an item of a settings page, scrolled
// into view first (the pages are long), typing into a field, and the snack bar's text.

#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/widgets/app_messenger.h"

#include <QQuickItem>
#include <QTest>

#include <algorithm>

namespace zelv::test {

// Waits until the item is visible and scrolls the nearest page holding it so that it is on
// screen; the item then, or null when it never shows.
inline QQuickItem* scrollIntoView(InterfaceSession& session, const QString& name) {
    if (!waitVisible(session, name)) return nullptr;
    // A section that has just been shown is laid out at the next frame: measure after it.
    session.settle();
    QQuickItem* item = visibleItem(session, name);
    if (!item) return nullptr;
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        auto* content = qobject_cast<QQuickItem*>(p->property("contentItem").value<QObject*>());
        if (!content || !p->property("contentY").isValid()) continue;
        const double y = item->mapToItem(content, QPointF()).y();
        const double top = p->property("contentY").toDouble();
        if (y < top || y + item->height() > top + p->height()) {
            const double most = std::max(0.0, p->property("contentHeight").toDouble() - p->height());
            p->setProperty("contentY", std::clamp(y - 120, 0.0, most));
            session.settle();
        }
        break;
    }
    return item;
}

// scrollIntoView, then a click on the item. False when it never shows.
inline bool clickVisible(InterfaceSession& session, const QString& name) {
    QQuickItem* item = scrollIntoView(session, name);
    if (!item) return false;
    session.click(item);
    return true;
}

// Clicks the field, empties it and types the text (Latin-1 keys).
inline bool typeInto(InterfaceSession& session, const QString& name, const QString& text) {
    if (!clickVisible(session, name)) return false;
    QTest::keyClick(session.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(session.window(), Qt::Key_Backspace);
    for (QChar c : text)
        QTest::keyClick(session.window(), c.toLatin1());
    session.settle();
    return true;
}

inline QString snackbar() {
    return AppMessenger::instance().text();
}

} // namespace zelv::test

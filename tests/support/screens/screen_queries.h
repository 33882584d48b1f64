#pragma once

// Lookups the screen tests share: the first visible item of a name in the session's window,
// its text, and a wait for one to show.

#include "support/screens/interface_session.h"

#include <QQuickItem>
#include <QString>

namespace zelv::test {

inline QQuickItem* visibleItem(InterfaceSession& session, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) return item;
    return nullptr;
}

inline QString visibleText(InterfaceSession& session, const QString& name) {
    QQuickItem* item = visibleItem(session, name);
    return item ? item->property("text").toString() : QString();
}

inline bool waitVisible(InterfaceSession& session, const QString& name, int capMs = 10000) {
    return InterfaceSession::waitFor([&] { return visibleItem(session, name) != nullptr; }, capMs);
}

// Frames until the item stands still in the window (an opening menu or sheet slides in): a
// click computed from a place that still moves may land on something else.
inline bool waitStill(InterfaceSession& session, QQuickItem* item, int frames = 60) {
    QPointF last(-1e9, -1e9);
    for (int i = 0; i < frames && item; ++i) {
        session.settle();
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (at == last && item->isVisible()) return true;
        last = at;
    }
    return false;
}

} // namespace zelv::test

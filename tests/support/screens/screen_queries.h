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

} // namespace zelv::test

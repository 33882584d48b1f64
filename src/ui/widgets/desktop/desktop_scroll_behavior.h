#pragma once

// The scroll behaviour of the lists: which pointers scroll a list by dragging it. Outside the
// television layout every kind does, the mouse included (touch, mouse, touchpad, stylus and
// unknown pointers); in the television layout the standard set, without the mouse, so that a
// mouse press on a list only selects. Installed once on the application's window; lists of
// their own (a hover shelf) ask dragsWith.

#include <QInputDevice>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace zelv {

class DesktopScrollBehavior : public QObject {
    Q_OBJECT

public:
    // The desktop set, and the standard one (the desktop set without the mouse).
    static QList<QInputDevice::DeviceType> dragDevices(bool desktopLayout);
    static bool dragsWith(QInputDevice::DeviceType type, bool desktopLayout);

    // Applies the behaviour to every list of the window; desktopLayout is asked at each press
    // (the layout can change while the program runs).
    DesktopScrollBehavior(QQuickWindow* window, std::function<bool()> desktopLayout);
    ~DesktopScrollBehavior() override;

    // Whether the item, or one of the items it sits in, scrolls by dragging (a Flickable and
    // the views built on it).
    static bool insideList(QQuickItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickWindow> m_window;
    std::function<bool()> m_desktopLayout;
    // A pointer that must not drag lists is pressed: while a list (or one of its rows) holds it,
    // its moves are kept from the list until the release.
    bool m_holdingMoves = false;
};

} // namespace zelv

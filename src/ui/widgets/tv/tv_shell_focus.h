#pragma once

// Focus rules of the television shell: when a header action (a shelf's link, a favourite star)
// may take focus, which focus stop a direction key moves to, and where focus returns inside a
// scope.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelv {

// Whether a header action at h may take focus from the focus at f, given whether other focus
// targets lie below the focus and to its right.
bool tvHeaderActionAcceptsFocusFrom(const QRectF& f, const QRectF& h, bool contentBelow, bool contentRight);

struct HeaderNeighbours {
    bool below = false;
    bool right = false;
};
// Whether any target lies below the focus (top at least its bottom minus 8), and whether any
// lies to its right (left at least its right minus 4, vertical centre within 80 of its own).
HeaderNeighbours tvHeaderNeighbours(const QRectF& focus, const QList<QRectF>& targets);

enum class FocusDirection { Up, Down, Left, Right };

// The index of the nearest candidate in the direction from `from`, or -1. Candidates sharing
// the row (or column) of the move come first, the nearest edge gap deciding, then the offset
// across; otherwise the nearest by distance.
int tvNearestInDirection(const QRectF& from, FocusDirection direction, const QList<QRectF>& candidates);

// Of the stops inside `from` (the buttons on a card), the one a left or right move enters
// first: on that side of from's centre, the nearest centre; -1 when none, and always for up and
// down, which keep moving between the cards themselves.
int tvInnerStopInDirection(const QRectF& from, FocusDirection direction, const QList<QRectF>& inner);

// Moves focus between the focus stops of a scene: items whose property tvFocusStop is true,
// visible and enabled, inside the nearest ancestor whose property tvFocusScope is true (else
// the window). Header actions (tvHeaderAction true) count only when the rule above accepts.
class FocusNavigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Direction { Up = int(FocusDirection::Up), Down, Left, Right };
    Q_ENUM(Direction)

    static FocusNavigator* create(QQmlEngine*, QJSEngine*) { return new FocusNavigator(); }

    // Focuses the nearest stop and reveals it in its scroll views; false when there is none.
    Q_INVOKABLE bool move(QQuickItem* from, int direction);
    // The direction of an arrow key, or -1.
    Q_INVOKABLE int directionOfKey(int key) const;
    // The focus that returns inside the item: the item a focus scope last gave focus to,
    // followed through nested scopes, when it is a focus stop; else null.
    Q_INVOKABLE QQuickItem* leafContentFocus(QQuickItem* item) const;
    // The first focus stop inside the item in tree order (a dialog's entry), or null.
    Q_INVOKABLE QQuickItem* firstStop(QQuickItem* scope) const;

    static QList<QQuickItem*> focusStops(QQuickItem* scope);
    static QQuickItem* scopeOf(QQuickItem* item);
    // The item's own rectangle in the scene, without its own scale.
    static QRectF sceneRect(QQuickItem* item);
};

// A stop outside every page (the message bar's action): no arrow reaches it from the page's
// other stops, but Down from a stop with nothing below it does while the stop is shown and
// enabled. From it, Up (or returnFocus) sends the focus back to the stop it came from, the other
// arrows stay; when it is hidden, disabled or made inactive while it holds the focus, the focus
// goes back at once. The item carries the property tvEdgeStop, which keeps it out of the pages' stops.
class TvEdgeStop : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
    // Whether the stop takes the focus now (the message has an action and is not leaving).
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit TvEdgeStop(QObject* parent = nullptr);
    ~TvEdgeStop() override;

    QQuickItem* item() const { return m_item; }
    void setItem(QQuickItem* item);
    QQuickItem* origin() const { return m_origin; }
    bool active() const { return m_active; }
    void setActive(bool active);

    // Takes the focus from `from` (a stop of the same window); false when the item can't.
    bool enterFrom(QQuickItem* from);
    // The focus back on the stop it came from, when that is still usable.
    Q_INVOKABLE bool returnFocus();

    // The edge stop whose item is `item`, or null.
    static TvEdgeStop* of(QQuickItem* item);
    // Down from `from` found nothing on its page: the first edge stop of its window that takes
    // the focus; false when none does.
    static bool enterBelow(QQuickItem* from);

Q_SIGNALS:
    void itemChanged();
    void activeChanged();

private:
    void itemStateChanged();
    bool usable() const;
    bool restoreOrigin();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickItem> m_origin;
    bool m_active = true;
    QList<QMetaObject::Connection> m_itemConnections;
};

// Keeps the remote's focus on a usable stop: when the focused stop becomes hidden or disabled
// (a card hides its button while the button holds the focus), the focus goes to the nearest
// visible stop of the same page, never across the page's border to the rail, so the next arrow
// moves from there. A stop that was only disabled gets the focus back when it is enabled again
// while the focus still rests where it was handed. The hand-over runs on the next turn of the
// loop, once the change that hid the stop has settled; a focus someone else moved meanwhile
// is left alone. A focus that falls onto nothing while its stop is still usable goes back to it.
class TvFocusKeeper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit TvFocusKeeper(QObject* parent = nullptr) : QObject(parent) {}

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);

    // The stop nearest to `rect` among the visible stops of the page around `lost`: the stops
    // of its innermost scope that has any, the scopes climbed up to the outermost one marked
    // tvFocusScope (the shell's page), else to the window. Null when there is none.
    static QQuickItem* nearestStopOfPage(QQuickItem* lost, const QRectF& rect);

Q_SIGNALS:
    void windowChanged();

private:
    void focusChanged();
    void stopChanged();
    void lostChanged();
    void schedule();
    void handOver();
    void follow(QQuickItem* stop);
    bool restsOnNothing(QQuickItem* focus) const;

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusConnection;
    // The stop holding the focus, its last rectangle in the scene, and the watch on it.
    QPointer<QQuickItem> m_stop;
    QRectF m_rect;
    QList<QMetaObject::Connection> m_stopConnections;
    // A disabled stop that handed the focus over, and the stop that took it.
    QPointer<QQuickItem> m_lost;
    QPointer<QQuickItem> m_taker;
    QList<QMetaObject::Connection> m_lostConnections;
    bool m_pending = false;
};

// The focus each page of the router's stack had last, so that a page built again when the user
// comes back to it (Back from a page pushed over it) gives the focus to the stop it had. Pages
// are keyed by their place in the stack and their location; a stop is kept as its place among
// the page's focus stops in tree order, since the items are new.
class TvFocusMemory : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TvFocusMemory(QObject* parent = nullptr) : QObject(parent) {}

    // Notes the stop around the focused item (itself included) as the page's; nothing when the
    // focus is not on a stop of the page.
    Q_INVOKABLE void remember(int depth, const QString& location, QQuickItem* page, QQuickItem* focused);
    Q_INVOKABLE bool has(int depth, const QString& location) const;
    // The page's stop at the remembered place, or null (nothing noted, or the page has fewer
    // stops yet).
    Q_INVOKABLE QQuickItem* recall(int depth, const QString& location, QQuickItem* page) const;
    // The stack is this deep now: the pages above it are gone, and a page pushed there later is
    // a new one.
    Q_INVOKABLE void forgetDeeperThan(int depth);
    // The pages under this location in the location tree ("/settings/general" under
    // "/settings") are opened afresh from now on.
    Q_INVOKABLE void forgetBelow(const QString& location);

private:
    struct Noted {
        int depth = 0;
        QString location;
        int index = -1;
    };
    QList<Noted> m_noted;
};

} // namespace zelv

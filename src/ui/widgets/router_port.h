#pragma once

// What the elements use of the application's router.

#include "models/media_item.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QObject;

namespace zelv {

class RouterPort {
public:
    virtual ~RouterPort() = default;
    // Pushes a location over the current page; extra is the route's value (a media item).
    virtual void push(const QString& location, const QVariant& extra = {}) = 0;
    // Replaces the current location.
    virtual void go(const QString& location) = 0;
    // Puts a page in place of the top page, whose pop guard is not asked (it is gone, not left).
    virtual void replaceTop(const QString& location) {
        pop();
        push(location);
    }
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual QString currentPath() const = 0;
    // The media item the current page was opened with (the player's, a detail page's).
    virtual std::optional<MediaItem> currentItem() const { return std::nullopt; }
    // The media item the current page was pushed with, as its JSON text; empty when none.
    virtual QString currentItemJson() const { return {}; }
    // The current page's extra in the router's JSON form (a category's arguments, a media item);
    // empty when it has none.
    virtual QString currentExtraJson() const { return {}; }
    // The name of the My List source filter the current page was pushed with ("local" …);
    // empty when it has none.
    virtual QString currentMyListSource() const { return {}; }
    // Whether the page the router marked with this id (RouteScope.routeId on the page's root
    // item) is the topmost of its page stack. A router that marks no pages has every view on
    // its current route.
    virtual bool isCurrentRoute(int routeId) const {
        Q_UNUSED(routeId);
        return true;
    }

    // A page that must see every pop while it is the top page (the live overlay): a pop then
    // calls onAttempt instead of leaving. The owner lifts it before it leaves by itself; a guard
    // whose owner is gone guards nothing.
    virtual void setPopGuard(QObject* owner, std::function<void()> onAttempt) {
        Q_UNUSED(owner);
        Q_UNUSED(onAttempt);
    }
    virtual void clearPopGuard(QObject* owner) { Q_UNUSED(owner); }

    // The router the elements use (set by the application; none outside it).
    static RouterPort* current();
    static void setCurrent(RouterPort* router);
};

} // namespace zelv

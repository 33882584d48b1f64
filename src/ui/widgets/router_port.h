#pragma once

// What the elements use of the application's router.

#include <QString>
#include <QVariant>

namespace zelv {

class RouterPort {
public:
    virtual ~RouterPort() = default;
    // Pushes a location over the current page; extra is the route's value (a media item).
    virtual void push(const QString& location, const QVariant& extra = {}) = 0;
    // Replaces the current location.
    virtual void go(const QString& location) = 0;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual QString currentPath() const = 0;
};

} // namespace zelv

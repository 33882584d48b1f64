#pragma once

// Desktop notifications as the reminder service shows them: the freedesktop server over D-Bus
// (dbus_notifier.h), a fake in tests, and the logged no-op below where there is no session bus.
// Nothing is clickable: a tap on a shown notification does nothing on this host.

#include "base/zelv_error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>

namespace zelv {

struct DesktopNotification {
    // The server's id of the shown notification this one replaces; 0 shows a new one.
    uint32_t replacesId = 0;
    QString summary{};
    QString body{};
};

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows it; answers the server's id for it, 0 when nothing was shown. Throws
    // NotifierError when the server refuses or does not answer.
    virtual QCoro::Task<uint32_t> notify(DesktopNotification notification) = 0;
    // Takes a shown notification away; an id the server no longer knows is no error.
    virtual QCoro::Task<> close(uint32_t id) = 0;
    // "dbus", "none" …, for the log.
    virtual QString name() const = 0;
};

class NotifierError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

// Without a session bus: every notification is logged and dropped.
class NullNotifier final : public Notifier {
public:
    QCoro::Task<uint32_t> notify(DesktopNotification notification) override;
    QCoro::Task<> close(uint32_t id) override;
    QString name() const override { return QStringLiteral("none"); }
};

} // namespace zelv

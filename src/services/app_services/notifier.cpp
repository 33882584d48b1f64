/*
 * Stands in for a notification server: each reminder is logged and answered with id 0, so close()
 * has nothing to take away.
 */
#include "services/app_services/notifier.h"

#include "base/log_hook.h"

namespace zelv {

QCoro::Task<uint32_t> NullNotifier::notify(DesktopNotification notification) {
    logI(u"epg", QStringLiteral("reminder not shown (no notification server): ") + notification.summary +
                     QStringLiteral(" — ") + notification.body);
    co_return uint32_t(0);
}

QCoro::Task<> NullNotifier::close(uint32_t) {
    co_return;
}

} // namespace zelv

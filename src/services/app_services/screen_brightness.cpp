/*
 * Chooses the backlight form for the host in two steps, first a device folder and then a system
 * bus, and falls back to the form that does nothing, with a log line, when either is missing. That
 * form answers nullopt and finishes at once, so callers can use both alike.
 */
#include "services/app_services/screen_brightness.h"

#include "services/app_services/logind_screen_brightness.h"

#include "base/log_hook.h"
#include "foundation/host/host_environment.h"

#include <QDBusError>

namespace zelv {

std::shared_ptr<ScreenBrightness> ScreenBrightness::forHost() {
    const HostEnvironment& host = HostEnvironment::current();
    const QString folder =
        host.variable(QStringLiteral("ZELV_BACKLIGHT_DIR")).value_or(QStringLiteral("/sys/class/backlight"));
    const std::optional<QString> device = LogindScreenBrightness::firstDevice(folder);
    if (!device) {
        logI(u"player",
             QStringLiteral("no backlight under ") + folder + QStringLiteral(": brightness is the system's"));
        return std::make_shared<UnavailableScreenBrightness>();
    }
    const std::optional<QString> address = host.variable(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"));
    // A named connection stays bound to its bus: each host's own name.
    static int connections = 0;
    // Qt returns the existing connection when a name is already taken, whatever the address, hence
    // the counter in the name. An unset or empty address uses Qt's shared system bus connection.
    QDBusConnection bus =
        address && !address->isEmpty()
            ? QDBusConnection::connectToBus(*address, QStringLiteral("zelv-brightness-%1").arg(++connections))
            : QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        logI(u"player", QStringLiteral("no system bus (") + bus.lastError().message() +
                            QStringLiteral("): brightness is the system's"));
        return std::make_shared<UnavailableScreenBrightness>();
    }
    return std::make_shared<LogindScreenBrightness>(*device, bus);
}

QCoro::Task<std::optional<double>> UnavailableScreenBrightness::get() {
    co_return std::nullopt;
}

QCoro::Task<> UnavailableScreenBrightness::set(std::optional<double>) {
    co_return;
}

} // namespace zelv

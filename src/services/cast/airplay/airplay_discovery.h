#pragma once

// Finds AirPlay video receivers: a browse for "_airplay._tcp" over the Avahi daemon on the LAN
// interface, each instance resolved to its IPv4 address and port. Avahi's poll runs on the Qt
// loop (socket notifiers and timers). Without a daemon, discovery is off, said once in the
// log. Only private or link-local addresses with a port in 1 … 65535 count, at most 64 devices;
// devices stay known after a stop.

#include "foundation/network/lan_address.h"
#include "services/cast/airplay/airplay_models.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

struct AirPlayDiscoveryOptions {
    std::function<std::optional<LanAddress>()> lanAddress = currentLanAddress;
};

class AirPlayDiscovery {
public:
    static constexpr int kMaxDevices = 64;

    explicit AirPlayDiscovery(AirPlayDiscoveryOptions options = {});
    ~AirPlayDiscovery();
    AirPlayDiscovery(const AirPlayDiscovery&) = delete;
    AirPlayDiscovery& operator=(const AirPlayDiscovery&) = delete;

    // onChange runs after every device added or renamed.
    void start(std::function<void()> onChange);
    void stop();
    bool running() const { return m_running; }
    // By name.
    QList<AirPlayDevice> devices() const;
    std::optional<AirPlayDevice> device(const QString& id) const;

    // One resolved instance; false when it does not count (address, port, the cap) or changes
    // nothing.
    bool resolved(const QString& instanceName, const QString& address, int port);

private:
    struct Avahi;
    AirPlayDiscoveryOptions m_options;
    std::unique_ptr<Avahi> m_avahi;
    bool m_running = false;
    bool m_toldNoDaemon = false;
    std::function<void()> m_onChange;
    QMap<QString, AirPlayDevice> m_devices;
};

} // namespace zelv

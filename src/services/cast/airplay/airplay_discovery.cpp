/*
 * Finds AirPlay receivers by browsing mDNS through the Avahi daemon, with Avahi's sockets and
 * timers served by the Qt event loop. start() opens a client and a browser; each new service gets
 * a resolver, whose IPv4 answer goes to resolved(), which filters it, stores it under address and
 * port, and tells the listener. The callbacks hold raw pointers to the Avahi state and the
 * discovery, so stop() tears the client down before either goes away. The callbacks run from the
 * event loop of the thread that called start(), which must keep running for devices to appear.
 */
#include "services/cast/airplay/airplay_discovery.h"

#include "base/log_hook.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/watch.h>

#include <net/if.h>
#include <sys/time.h>

#include <algorithm>

using namespace Qt::StringLiterals;

// Avahi's poll on the Qt loop: its watch and timeout types are declared globally.
struct AvahiWatch {
    int fd;
    AvahiWatchEvent events;
    // Set only while the callback runs, so that Avahi can ask for it from inside; 0 at other
    // times.
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    AvahiWatchCallback callback;
    void* userdata;
    std::unique_ptr<QSocketNotifier> read, write;

    // A notifier left on for an event Avahi doesn't want would fire again and again, above all the
    // write one, as a socket is writable most of the time.
    void apply() {
        read->setEnabled(events & AVAHI_WATCH_IN);
        write->setEnabled(events & AVAHI_WATCH_OUT);
    }
    void fire(AvahiWatchEvent e) {
        happened = e;
        callback(this, fd, e, userdata);
        happened = AvahiWatchEvent(0);
    }
};

struct AvahiTimeout {
    QTimer timer;
    AvahiTimeoutCallback callback;
    void* userdata;

    // Avahi gives an absolute wall-clock time, or null to disarm, while QTimer wants a delay.
    void arm(const struct timeval* tv) {
        if (!tv) {
            timer.stop();
            return;
        }
        struct timeval now;
        gettimeofday(&now, nullptr);
        // For a target of 10.2 s at 9.9 s this is 1 * 1000 + (-700000 / 1000) = 300 ms. A time
        // already past gives a negative number, which becomes 0 and fires on the next turn of the
        // loop.
        const long long ms = (tv->tv_sec - now.tv_sec) * 1000LL + (tv->tv_usec - now.tv_usec) / 1000;
        timer.start(int(std::max(0LL, ms)));
    }
};

namespace zelv {

namespace {

// Accepts private IPv4 addresses and the link-local range 169.254, whose upper 16 bits are
// compared here. An address with no IPv4 form leaves ok false and is refused.
bool lanHost(const QHostAddress& a) {
    bool ok = false;
    const quint32 v = a.toIPv4Address(&ok);
    return ok && (isPrivateIpv4(a) || (v >> 16) == ((169u << 8) | 254u));
}

} // namespace

namespace {

// Avahi owns the returned watch and gives it back through watchFree(). The lambdas keep the bare
// pointer, which holds because the notifiers belong to the watch and go with it.
AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void* userdata) {
    auto* w = new AvahiWatch{fd, events, AvahiWatchEvent(0), callback, userdata, nullptr, nullptr};
    w->read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    w->write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(w->read.get(), &QSocketNotifier::activated, [w] { w->fire(AVAHI_WATCH_IN); });
    QObject::connect(w->write.get(), &QSocketNotifier::activated, [w] { w->fire(AVAHI_WATCH_OUT); });
    // New notifiers start enabled, so the wanted events must be applied before the loop runs.
    w->apply();
    return w;
}
void watchUpdate(AvahiWatch* w, AvahiWatchEvent events) {
    w->events = events;
    w->apply();
}
AvahiWatchEvent watchGetEvents(AvahiWatch* w) {
    return w->happened;
}
void watchFree(AvahiWatch* w) {
    delete w;
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback,
                         void* userdata) {
    auto* t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    // An Avahi timeout fires once and then rests until timeoutUpdate() arms it again.
    t->timer.setSingleShot(true);
    QObject::connect(&t->timer, &QTimer::timeout, [t] { t->callback(t, t->userdata); });
    t->arm(tv);
    return t;
}
void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) {
    t->arm(tv);
}
void timeoutFree(AvahiTimeout* t) {
    delete t;
}

} // namespace

// Everything one run of the discovery needs. It lives on the heap and is never copied, because
// Avahi keeps the addresses of the poll table and of this object.
struct AirPlayDiscovery::Avahi {
    AvahiPoll poll{};
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    AirPlayDiscovery* owner = nullptr;
    int interfaceIndex = AVAHI_IF_UNSPEC;

    // The browser goes first: freeing the client frees its browsers as well, so the other order
    // would free it twice. The poll table is still alive here, which matters since Avahi releases
    // its watches and timeouts through it.
    ~Avahi() {
        if (browser) avahi_service_browser_free(browser);
        // Frees its resolvers too.
        if (client) avahi_client_free(client);
    }

    static void onResolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                           const char* name, const char*, const char*, const char*,
                           const AvahiAddress* address, uint16_t port, AvahiStringList*,
                           AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<Avahi*>(userdata);
        // Failures and non-IPv4 answers are passed over, but still reach the free below.
        if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
            char text[AVAHI_ADDRESS_STR_MAX];
            avahi_address_snprint(text, sizeof text, address);
            self->owner->resolved(QString::fromUtf8(name), QString::fromLatin1(text), port);
        }
        // One answer per resolver is enough, and it would otherwise keep reporting until the
        // client is freed.
        avahi_service_resolver_free(r);
    }

    static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex iface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                         AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<Avahi*>(userdata);
        // Other events, removals among them, are ignored here, so a receiver that leaves the
        // network is not taken off the list by this callback.
        if (event != AVAHI_BROWSER_NEW) return;
        // A device that never answers leaves no resolver behind: the client frees them all.
        avahi_service_resolver_new(self->client, iface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                   AvahiLookupFlags(0), &Avahi::onResolved, self);
    }
};

AirPlayDiscovery::AirPlayDiscovery(AirPlayDiscoveryOptions options) : m_options(std::move(options)) {}

AirPlayDiscovery::~AirPlayDiscovery() {
    stop();
}

// Does nothing while running, so a second listener is not taken over. When there is no LAN
// address, no daemon or no browser, the discovery stays stopped and start() may be called again
// later.
void AirPlayDiscovery::start(std::function<void()> onChange) {
    if (m_running) return;
    m_onChange = std::move(onChange);
    const std::optional<LanAddress> lan = m_options.lanAddress ? m_options.lanAddress() : std::nullopt;
    if (!lan) return;
    auto avahi = std::make_unique<Avahi>();
    avahi->owner = this;
    avahi->poll.userdata = avahi.get();
    avahi->poll.watch_new = watchNew;
    avahi->poll.watch_update = watchUpdate;
    avahi->poll.watch_get_events = watchGetEvents;
    avahi->poll.watch_free = watchFree;
    avahi->poll.timeout_new = timeoutNew;
    avahi->poll.timeout_update = timeoutUpdate;
    avahi->poll.timeout_free = timeoutFree;
    // An unknown interface name gives 0, and the browser then covers all interfaces.
    if (const unsigned index = if_nametoindex(lan->interfaceName.toLocal8Bit().constData()))
        avahi->interfaceIndex = int(index);
    int error = 0;
    // Without flags the call fails at once if no daemon can be reached, instead of waiting for one
    // to appear.
    avahi->client = avahi_client_new(&avahi->poll, AvahiClientFlags(0), nullptr, nullptr, &error);
    if (!avahi->client) {
        // Repeated starts would otherwise log the same line each time.
        if (!m_toldNoDaemon)
            logW(u"cast", u"AirPlay discovery is off: "_s + QString::fromUtf8(avahi_strerror(error)));
        m_toldNoDaemon = true;
        return;
    }
    avahi->browser =
        avahi_service_browser_new(avahi->client, avahi->interfaceIndex, AVAHI_PROTO_INET, "_airplay._tcp",
                                  nullptr, AvahiLookupFlags(0), &Avahi::onBrowse, avahi.get());
    // Leaving here destroys the local object, and with it the client just made.
    if (!avahi->browser) return;
    m_avahi = std::move(avahi);
    m_running = true;
}

// Ends the callbacks but keeps the devices found so far. Calling it twice is harmless.
void AirPlayDiscovery::stop() {
    m_running = false;
    m_avahi.reset();
}

// Returns true only when the list changed, and the listener is told in just those cases.
bool AirPlayDiscovery::resolved(const QString& instanceName, const QString& address, int port) {
    const QHostAddress host(address);
    // Loopback only for a discovery that itself runs on loopback (one machine, no LAN).
    const std::optional<LanAddress> lan = m_options.lanAddress ? m_options.lanAddress() : std::nullopt;
    const bool ownLoopback = lan && lan->address.isLoopback() && host.isLoopback();
    if ((!ownLoopback && !lanHost(host)) || port < 1 || port > 65535) return false;
    // The address and port identify a device, so one that is renamed keeps its entry, while one
    // that gets a new address appears as another entry.
    const QString id = address + u':' + QString::number(port);
    const QString name = airPlayPrettyName(instanceName);
    if (name.isEmpty()) return false;
    const auto it = m_devices.constFind(id);
    // The same service may be announced more than once, and a repeat with the same name must not
    // notify again.
    if (it != m_devices.constEnd() && it->name == name) return false;
    // The limit holds for new entries only; a rename is still taken when the list is full.
    if (it == m_devices.constEnd() && m_devices.size() >= kMaxDevices) return false;
    m_devices.insert(id, AirPlayDevice{id, name, address, port});
    // Called after the insert, so the listener already finds the new device in devices().
    if (m_onChange) m_onChange();
    return true;
}

QList<AirPlayDevice> AirPlayDiscovery::devices() const {
    QList<AirPlayDevice> list = m_devices.values();
    // Compares character codes, so "Zimmer" comes before "attic"; devices with equal names keep
    // the order the container gave them.
    std::stable_sort(list.begin(), list.end(),
                     [](const AirPlayDevice& a, const AirPlayDevice& b) { return a.name < b.name; });
    return list;
}

std::optional<AirPlayDevice> AirPlayDiscovery::device(const QString& id) const {
    const auto it = m_devices.constFind(id);
    if (it == m_devices.constEnd()) return std::nullopt;
    return *it;
}

} // namespace zelv

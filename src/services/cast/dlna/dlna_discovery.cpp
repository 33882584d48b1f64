#include "services/cast/dlna/dlna_discovery.h"

#include "foundation/async/timer_source.h"
#include "services/cast/dlna/ssdp.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zelv {

namespace {

bool isLinkLocal(const QHostAddress& a) {
    bool ok = false;
    const quint32 v = a.toIPv4Address(&ok);
    return ok && (v >> 16) == ((169u << 8) | 254u);
}

QHostAddress plainIpv4(const QHostAddress& address) {
    bool ok = false;
    const quint32 v = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v) : address;
}

} // namespace

DlnaDiscovery::DlnaDiscovery(DlnaDiscoveryOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {}

DlnaDiscovery::~DlnaDiscovery() {
    m_scope.dispose();
    stop();
}

int DlnaDiscovery::port() const {
    return m_socket ? m_socket->localPort() : 0;
}

void DlnaDiscovery::start(std::function<void()> onChange) {
    if (m_running) return;
    m_running = true;
    m_onChange = std::move(onChange);
    m_lan = m_options.lanAddress ? m_options.lanAddress() : std::nullopt;
    if (!m_lan) {
        m_running = false;
        return;
    }
    m_socket = std::make_unique<QUdpSocket>();
    if (!m_socket->bind(m_lan->address, 0)) {
        m_socket.reset();
        m_running = false;
        return;
    }
    m_socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 4);
    const QNetworkInterface iface = QNetworkInterface::interfaceFromName(m_lan->interfaceName);
    if (iface.isValid()) {
        m_socket->setMulticastInterface(iface);
        // Answers to the search come back unicast; a failed join only misses announcements.
        m_socket->joinMulticastGroup(QHostAddress(QString::fromLatin1(kSsdpGroup)), iface);
    }
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &DlnaDiscovery::readPending);
    TimerSource& timers = m_options.timers ? *m_options.timers : TimerSource::system();
    m_timer = timers.newTimer([this] { search(); });
    search();
    m_timer->start(kSearchInterval, true);
}

void DlnaDiscovery::stop() {
    m_running = false;
    m_timer.reset();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->close();
        m_socket.reset();
    }
}

void DlnaDiscovery::search() {
    if (!m_socket) return;
    const QHostAddress group(QString::fromLatin1(kSsdpGroup));
    for (const QString& target :
         {u"urn:schemas-upnp-org:device:MediaRenderer:1"_s, u"urn:schemas-upnp-org:service:AVTransport:1"_s})
        m_socket->writeDatagram(ssdpSearchMessage(target), group, kSsdpPort);
}

void DlnaDiscovery::readPending() {
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(64 * 1024);
        handleAnswer(datagram.data(), datagram.senderAddress());
    }
}

void DlnaDiscovery::handleAnswer(const QByteArray& datagram, const QHostAddress& sender) {
    ++m_answers;
    const QMap<QString, QString> headers = parseSsdpHeaders(QString::fromUtf8(datagram));
    const QString locationText = headers.value(u"location"_s);
    if (locationText.isEmpty()) return;
    const QUrl location(locationText, QUrl::StrictMode);
    if (!location.isValid() || location.scheme() != u"http") return;
    // The sender must be a LAN host, and the one its description lives on: an answer cannot
    // point the service at another machine (or at this one's loopback).
    const QHostAddress from = plainIpv4(sender);
    // Loopback only for a discovery that itself runs on loopback (one machine, no LAN).
    const bool ownLoopback = m_lan && m_lan->address.isLoopback() && from.isLoopback();
    if (!ownLoopback && !isPrivateIpv4(from) && !isLinkLocal(from)) return;
    if (QHostAddress(location.host()) != from) return;
    // A renderer with addresses on several subnets answers from each; the proxy serves only
    // this one's, so a cast could reach the renderer at no other.
    if (m_lan && !m_lan->admits(from)) return;
    const QString usn = headers.value(u"usn"_s);
    const QString fallbackId = usn.isEmpty() ? location.toString() : usn;
    // A renderer started again on another port answers under its USN with a new LOCATION: its
    // description is read again and replaces the old one.
    const QString key = fallbackId + u'\n' + location.toString();
    if (m_seenKeys.contains(key) || m_fetching.contains(key)) return;
    if (m_renderers.size() >= kMaxRenderers) return;
    m_fetching.insert(key);
    m_scope.start(fetch(location, key, fallbackId));
}

QCoro::Task<> DlnaDiscovery::fetch(QUrl location, QString key, QString fallbackId) {
    const LivenessToken alive = m_scope.token();
    std::optional<DlnaRenderer> found;
    try {
        HttpRequest request = HttpRequest::get(location);
        request.totalTimeout = kDescriptionTimeout;
        request.headTimeout = kDescriptionTimeout;
        request.followRedirects = false;
        request.context = RequestContext().withLabel(u"dlna-description"_s);
        const HttpFullResponse answer =
            co_await sendAndRead(m_options.http, std::move(request), kMaxDescriptionBytes);
        if (!alive) co_return;
        if (answer.head.statusCode >= 200 && answer.head.statusCode <= 299)
            found = parseRendererDescription(
                answer.body, answer.head.headers.value(u"Content-Type").value_or(QString()).toUtf8(),
                location, fallbackId);
    } catch (const std::exception&) {
        // Unreachable, slow, too large: not a renderer.
    }
    if (!alive) co_return;
    m_fetching.remove(key);
    if (!found) co_return;
    if (!m_renderers.contains(found->id) && m_renderers.size() >= kMaxRenderers) co_return;
    m_seenKeys.insert(key);
    m_renderers.insert(found->id, *found);
    if (m_onChange) m_onChange();
}

QList<DlnaRenderer> DlnaDiscovery::renderers() const {
    QList<DlnaRenderer> list = m_renderers.values();
    std::stable_sort(list.begin(), list.end(),
                     [](const DlnaRenderer& a, const DlnaRenderer& b) { return a.name < b.name; });
    return list;
}

std::optional<DlnaRenderer> DlnaDiscovery::renderer(const QString& id) const {
    const auto it = m_renderers.constFind(id);
    if (it == m_renderers.constEnd()) return std::nullopt;
    return *it;
}

} // namespace zelv

/*
 * Holds which pair page is shown and its request, and wakes whoever waits in openClient() when
 * close() runs. Going from one page to another passes through an empty page, so two changes are
 * signalled.
 */
#include "ui/screens/pairing/device_pair_entry.h"

#include <QJSEngine>

namespace zelv {

DevicePairEntry& DevicePairEntry::instance() {
    static DevicePairEntry* entry = new DevicePairEntry(); // process lifetime; QML never owns it
    return *entry;
}

DevicePairEntry* DevicePairEntry::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void DevicePairEntry::show(const QString& page) {
    // A page already shown goes first, so that its state starts again.
    if (!m_page.isEmpty()) {
        m_page.clear();
        Q_EMIT changed();
    }
    // A promise still pending is kept, so an earlier openClient() goes on waiting until close().
    if (m_clientClosed.isCompleted()) m_clientClosed = Promise<>();
    m_page = page;
    Q_EMIT changed();
}

QCoro::Task<> DevicePairEntry::openClient(ZelvPairRequest request) {
    m_request = std::move(request);
    show(QStringLiteral("client"));
    const Promise<> closed = m_clientClosed;
    co_await closed;
}

void DevicePairEntry::openManual() {
    show(QStringLiteral("manual"));
}

void DevicePairEntry::continueManual(const QString& host, int port, const QString& pin) {
    ZelvPairRequest r;
    r.host = host;
    r.port = port;
    r.pin = pin;
    m_request = std::move(r);
    show(QStringLiteral("client"));
}

void DevicePairEntry::close() {
    // A second close() stops here, so closed() is emitted once per shown page.
    if (m_page.isEmpty()) return;
    m_page.clear();
    Q_EMIT changed();
    m_clientClosed.complete();
    Q_EMIT closed();
}

} // namespace zelv

/*
 * Binds the SSDP port, joins the group and answers from the socket's readyRead signal, so nothing
 * is answered until the Qt loop runs. The first search fills m_searcher, which then also serves as
 * the mark that later searches go unanswered.
 */
#include "fake_ssdp_responder.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>

namespace zelv::test {

bool FakeSsdpResponder::start(const QString& interfaceName, QList<QByteArray> answers) {
    m_answers = std::move(answers);
    // The share flags let other SSDP listeners on the same host use the port too.
    if (!m_socket.bind(QHostAddress::AnyIPv4, 1900, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return false;
    if (!m_socket.joinMulticastGroup(QHostAddress(QStringLiteral("239.255.255.250")),
                                     QNetworkInterface::interfaceFromName(interfaceName)))
        return false;
    QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
        // One signal can stand for several datagrams, so the queue is drained. Unwanted ones are
        // still received, since a datagram left unread would keep this loop going.
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = m_socket.receiveDatagram();
            if (!m_searcher.isNull() || !d.data().startsWith("M-SEARCH")) continue;
            m_searcher = d.senderAddress();
            m_search = d.data();
            for (const QByteArray& a : std::as_const(m_answers))
                m_socket.writeDatagram(a, d.senderAddress(), quint16(d.senderPort()));
        }
    });
    return true;
}

QByteArray FakeSsdpResponder::answer(const QString& location, const QString& usn) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + location.toUtf8() +
           "\r\nST: urn:schemas-upnp-org:device:MediaRenderer:1\r\nUSN: " + usn.toUtf8() + "\r\n\r\n";
}

} // namespace zelv::test

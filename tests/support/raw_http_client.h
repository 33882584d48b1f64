#pragma once

// A raw HTTP client for the tests of this device's own servers: it sends bytes exactly as given
// (over TLS when asked, trusting any key) and reads until the server closes. Header-only: it
// uses Qt's sockets, which the layers under test link.

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

namespace zelv::test {

// Spins the loop until the condition holds; the limit only keeps a broken test from hanging.
inline bool spinUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    int rounds = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || ++rounds > 4000) loop.quit();
    });
    poll.start(5);
    if (!done()) loop.exec();
    return done();
}

class RawHttpClient {
public:
    explicit RawHttpClient(quint16 port, bool tls = false) {
        if (tls) {
            auto* ssl = new QSslSocket();
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            m_socket.reset(ssl);
            ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        } else {
            m_socket = std::make_unique<QTcpSocket>();
            m_socket->connectToHost(QHostAddress::LocalHost, port);
        }
        QObject::connect(m_socket.get(), &QIODevice::readyRead, [this] { m_reply += m_socket->readAll(); });
        QObject::connect(m_socket.get(), &QAbstractSocket::disconnected, [this] { m_closed = true; });
        QObject::connect(m_socket.get(), &QAbstractSocket::errorOccurred, [this] {
            if (m_socket->error() != QAbstractSocket::SocketTimeoutError) m_closed = true;
        });
    }
    void send(const QByteArray& bytes) { m_socket->write(bytes); }
    QByteArray finish() {
        spinUntil([this] { return m_closed; });
        return m_reply;
    }
    bool closed() const { return m_closed; }
    QSslSocket* ssl() { return qobject_cast<QSslSocket*>(m_socket.get()); }

    static int statusOf(const QByteArray& reply) {
        if (!reply.startsWith("HTTP/1.1 ")) return 0;
        return reply.mid(9, 3).toInt();
    }
    static QByteArray bodyOf(const QByteArray& reply) { return reply.mid(reply.indexOf("\r\n\r\n") + 4); }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_reply;
    bool m_closed = false;
};

} // namespace zelv::test

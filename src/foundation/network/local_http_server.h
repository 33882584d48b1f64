#pragma once

// A small HTTP/1.1 server on the event loop for the servers this device runs for its own network
// (pairing, the TV remote, the cast proxy) and for loopback listeners. It listens only on the
// address it publishes, serves only loopback peers and peers of that address's subnet, answers
// one request per connection, and checks every request before a handler sees it: the Host
// (421), a POST's type and Origin (403), the size of the head and of the body (431, 413), the
// time to send the head, and the number of open connections. With a TLS identity it speaks only
// HTTPS.

#include "foundation/network/http_body_stream.h"
#include "foundation/network/lan_address.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTcpServer;

namespace zelv {

class TaskScope;
class TimerSource;

struct LocalHttpRequest {
    QByteArray method;
    // The path without its query, percent-decoded.
    QString path;
    QUrlQuery query;
    // Names lower-cased, in arrival order.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peer;

    // The first value of a header (name in lower case); empty when absent.
    QByteArray header(const QByteArray& lowerName) const;
};

struct LocalHttpResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // Besides Content-Type, Content-Length, Cache-Control: no-store and Connection: close.
    QList<std::pair<QByteArray, QByteArray>> headers;
    // A body sent while it is read, in place of body: each chunk written as it comes, the next
    // one read only once the socket has sent most of what it holds. Its failure, or the peer
    // leaving, ends the connection (and cancels the stream).
    std::shared_ptr<HttpBodyStream> stream;
    // The Content-Length announced for a stream (none: the close ends the body), or for a HEAD
    // answer that sends no body.
    std::optional<int64_t> contentLength;

    // "application/json; charset=utf-8".
    static LocalHttpResponse json(int status, QByteArray body);
    // "text/plain; charset=utf-8".
    static LocalHttpResponse text(int status, QByteArray body);
    // "text/html; charset=utf-8".
    static LocalHttpResponse html(int status, QByteArray body);
};

struct LocalTlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

struct LocalHttpServerOptions {
    // The address listened on; the peers admitted are loopback and its subnet.
    LanAddress address = LanAddress::loopback();
    qsizetype maxHeadBytes = 16 * 1024;
    qsizetype maxBodyBytes = 4 * 1024 * 1024;
    // The head must be complete within this time after the connection opened (the TLS handshake
    // included), and the body must not stall for longer; else the connection is dropped.
    std::chrono::milliseconds headTimeout{10000};
    int maxConnections = 16;
    std::optional<LocalTlsIdentity> tls;
    // The system's timers when absent.
    TimerSource* timers = nullptr;
};

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    // Runs on the loop for each request that passed the checks. Its failure answers 500 "Error".
    using Handler = std::function<QCoro::Task<LocalHttpResponse>(LocalHttpRequest)>;

    LocalHttpServer(LocalHttpServerOptions options, Handler handler, QObject* parent = nullptr);
    ~LocalHttpServer() override;

    // Binds the first free port of first .. first + count - 1 and starts serving. Fails with the
    // text of the last bind failure when none is free.
    void listen(int firstPort, int count);
    // Closes the listener and every open connection at once.
    void close();

    bool isListening() const;
    int port() const { return m_port; }
    const LanAddress& address() const { return m_options.address; }
    bool isTls() const { return m_options.tls.has_value(); }
    // "http(s)://<address>:<port>".
    QString origin() const;
    int openConnections() const { return m_open; }

private:
    class Listener;
    class Connection;
    void accept(qintptr descriptor);
    void dropped(Connection* connection);

    LocalHttpServerOptions m_options;
    Handler m_handler;
    std::unique_ptr<Listener> m_listener;
    // The handlers' runs; a connection gone meanwhile gets no answer.
    std::unique_ptr<TaskScope> m_scope;
    int m_port = 0;
    int m_open = 0;
};

} // namespace zelv

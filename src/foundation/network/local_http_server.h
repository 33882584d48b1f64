#pragma once

// A small HTTP/1.1 server of this program on one address of this device (the sign-in redirect
// on 127.0.0.1): routes by method and path, every answer "Cache-Control: no-store" and the
// connection closed after it. It answers only requests that name its own address (or
// 127.0.0.1, localhost) in Host, 421 otherwise; the head must arrive whole within its time-out
// and cap (431, or the connection is dropped), a body within its cap (413), and at most so
// many connections are open at once. Loop only.

#include "foundation/network/http_headers.h"

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

namespace zelv {

struct LocalHttpRequest {
    QString method;
    // Decoded, without the query.
    QString path;
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;
};

struct LocalHttpResponse {
    int status = 200;
    QByteArray contentType = QByteArrayLiteral("text/plain; charset=utf-8");
    QByteArray body;
};

class LocalHttpServer {
public:
    using Handler = std::function<LocalHttpResponse(const LocalHttpRequest&)>;

    struct Limits {
        qsizetype maxHeadBytes = 16 * 1024;
        std::chrono::milliseconds headTimeout{10000};
        qint64 maxBodyBytes = 4 * 1024 * 1024;
        int maxConnections = 16;
    };

    explicit LocalHttpServer(Limits limits);
    LocalHttpServer() : LocalHttpServer(Limits{}) {}
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // A request of that method and exact path; "*" as the path takes every path.
    void route(QString method, QString path, Handler handler);

    // Listens on this IPv4 or IPv6 literal only; port 0 lets the system choose. False, with
    // errorString, when it can't.
    bool listen(const QString& address, quint16 port = 0);
    // 127.0.0.1 on a port the system chooses.
    bool listenLoopback() { return listen(QStringLiteral("127.0.0.1"), 0); }
    quint16 port() const;
    QString errorString() const;
    // Stops listening and drops every open connection.
    void close();

    static QByteArray reasonPhrase(int status);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace zelv

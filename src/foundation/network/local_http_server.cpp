#include "foundation/network/local_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <map>
#include <utility>
#include <vector>

namespace zelv {

namespace {

struct Route {
    QString method;
    QString path;
    LocalHttpServer::Handler handler;
};

QByteArray answerBytes(const LocalHttpResponse& response) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     LocalHttpServer::reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    out += response.body;
    return out;
}

LocalHttpResponse plain(int status, QByteArray text) {
    return LocalHttpResponse{.status = status, .body = std::move(text)};
}

} // namespace

struct LocalHttpServer::Impl {
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        std::unique_ptr<QTimer> headTimer;
        bool answered = false;
    };

    Limits limits;
    QTcpServer server;
    std::vector<Route> routes;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> connections;
    QString address;
    QString error;

    void accept() {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            if (int(connections.size()) >= limits.maxConnections) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto c = std::make_unique<Connection>();
            c->socket = socket;
            c->headTimer = std::make_unique<QTimer>();
            c->headTimer->setSingleShot(true);
            // A head that doesn't arrive in time loses the connection.
            QObject::connect(c->headTimer.get(), &QTimer::timeout, socket, [this, socket] { drop(socket); });
            c->headTimer->start(limits.headTimeout);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] { forget(socket); });
            connections.emplace(socket, std::move(c));
        }
    }

    void forget(QTcpSocket* socket) {
        const auto it = connections.find(socket);
        if (it == connections.end()) return;
        // Both may be in the middle of a signal of theirs.
        QTimer* timer = it->second->headTimer.release();
        timer->stop();
        timer->deleteLater();
        connections.erase(it);
        socket->deleteLater();
    }

    void drop(QTcpSocket* socket) {
        socket->abort();
        forget(socket);
    }

    void answer(Connection& c, const LocalHttpResponse& response) {
        c.answered = true;
        c.headTimer->stop();
        c.socket->write(answerBytes(response));
        c.socket->disconnectFromHost();
    }

    bool hostAllowed(const QString& host) const {
        const QString h = host.trimmed().toLower();
        const QString suffix = u':' + QString::number(server.serverPort());
        for (const QString& name : {address, QStringLiteral("127.0.0.1"), QStringLiteral("localhost")})
            if (h == name || h == name + suffix) return true;
        return false;
    }

    void read(QTcpSocket* socket) {
        const auto it = connections.find(socket);
        if (it == connections.end()) return;
        Connection& c = *it->second;
        if (c.answered) {
            socket->readAll();
            return;
        }
        c.buffer += socket->readAll();
        const qsizetype headEnd = c.buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (c.buffer.size() > limits.maxHeadBytes) answer(c, plain(431, "Request header too large\n"));
            return;
        }
        if (headEnd + 4 > limits.maxHeadBytes) {
            answer(c, plain(431, "Request header too large\n"));
            return;
        }
        const QList<QByteArray> lines = c.buffer.left(headEnd).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) {
            answer(c, plain(400, "Bad request\n"));
            return;
        }
        LocalHttpRequest request;
        request.method = QString::fromLatin1(start[0]);
        const QUrl target(QString::fromLatin1(start[1]));
        request.path = target.path(QUrl::FullyDecoded);
        request.query = QUrlQuery(target);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            request.headers.add(QString::fromLatin1(line.left(colon).trimmed()),
                                QString::fromUtf8(line.mid(colon + 1).trimmed()));
        }
        if (!hostAllowed(request.headers.value(u"host").value_or(QString()))) {
            answer(c, plain(421, "Misdirected request\n"));
            return;
        }
        bool lengthOk = true;
        const qint64 length =
            request.headers.value(u"content-length").value_or(QStringLiteral("0")).toLongLong(&lengthOk);
        if (!lengthOk || length < 0) {
            answer(c, plain(400, "Bad request\n"));
            return;
        }
        if (length > limits.maxBodyBytes) {
            answer(c, plain(413, "Request body too large\n"));
            return;
        }
        if (c.buffer.size() - (headEnd + 4) < length) return; // the rest of the body is on its way
        request.body = c.buffer.mid(headEnd + 4, length);
        const Handler* handler = nullptr;
        bool pathKnown = false;
        for (const Route& r : routes) {
            if (r.path != u"*" && r.path != request.path) continue;
            pathKnown = true;
            if (r.method.compare(request.method, Qt::CaseInsensitive) == 0) {
                handler = &r.handler;
                break;
            }
        }
        if (!handler) {
            answer(c, pathKnown ? plain(405, "Method not allowed\n") : plain(404, "Not found\n"));
            return;
        }
        const QPointer<QTcpSocket> alive = socket;
        const LocalHttpResponse response = (*handler)(request);
        // The handler may have closed the server.
        if (!alive || connections.find(socket) == connections.end()) return;
        answer(c, response);
    }
};

LocalHttpServer::LocalHttpServer(Limits limits) : m(std::make_unique<Impl>()) {
    m->limits = limits;
    m->server.setMaxPendingConnections(limits.maxConnections);
    QObject::connect(&m->server, &QTcpServer::newConnection, &m->server,
                     [impl = m.get()] { impl->accept(); });
}

LocalHttpServer::~LocalHttpServer() {
    close();
}

void LocalHttpServer::route(QString method, QString path, Handler handler) {
    m->routes.push_back(Route{std::move(method), std::move(path), std::move(handler)});
}

bool LocalHttpServer::listen(const QString& address, quint16 port) {
    const QHostAddress host(address);
    if (host.isNull()) {
        m->error = u"Not an address literal: " + address;
        return false;
    }
    if (!m->server.listen(host, port)) {
        m->error = m->server.errorString();
        return false;
    }
    m->address = host.toString();
    return true;
}

quint16 LocalHttpServer::port() const {
    return m->server.serverPort();
}

QString LocalHttpServer::errorString() const {
    return m->error;
}

void LocalHttpServer::close() {
    m->server.close();
    std::vector<QTcpSocket*> open;
    for (const auto& [socket, c] : m->connections)
        open.push_back(socket);
    for (QTcpSocket* socket : open) {
        // A written answer still leaves before the socket goes.
        socket->flush();
        m->drop(socket);
    }
}

QByteArray LocalHttpServer::reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 421:
        return "Misdirected Request";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Status";
    }
}

} // namespace zelv

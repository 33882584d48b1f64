/*
 * Accepts sockets, parses an HTTP/1.1 request from each, runs the handler as a coroutine and
 * writes its answer, driven by event-loop signals and without locks. A descriptor goes from
 * Listener to accept(), which filters it and creates a Connection as a QObject child of the
 * server. Socket signals then drive readMore(), parseHead(), serve() and answer(). Handler runs
 * and stream pumps live in the server's TaskScope and hold the Connection through a QPointer,
 * because it may be gone before they finish. A Connection ends through drop(), which also keeps
 * the count of open connections in step.
 */
#include "foundation/network/local_http_server.h"

#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>

namespace zelv {

namespace {

QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 413:
        return "Content Too Large";
    case 421:
        return "Misdirected Request";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    }
    // A handler may use a status not listed here: 204 goes out as "HTTP/1.1 204 Status". Clients
    // act on the number, so the phrase need not be exact.
    return "Status";
}

LocalHttpResponse typed(int status, QByteArray body, QByteArray type) {
    LocalHttpResponse r;
    r.status = status;
    r.contentType = std::move(type);
    r.body = std::move(body);
    return r;
}

// Used for the method and for header names. Bytes from 128 up are refused whether char is signed
// (they are negative, so <= 32) or unsigned (>= 127).
bool isToken(const QByteArray& text) {
    if (text.isEmpty()) return false;
    for (char c : text)
        if (c <= 32 || c >= 127 || c == ':') return false;
    return true;
}

} // namespace

// Compares bytes exactly, so asking for "Host" finds nothing: parseHead() stores names in lower
// case. An absent header and one with an empty value look the same to the caller.
QByteArray LocalHttpRequest::header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName) return value;
    return {};
}

LocalHttpResponse LocalHttpResponse::json(int status, QByteArray body) {
    return typed(status, std::move(body), "application/json; charset=utf-8");
}

LocalHttpResponse LocalHttpResponse::text(int status, QByteArray body) {
    return typed(status, std::move(body), "text/plain; charset=utf-8");
}

LocalHttpResponse LocalHttpResponse::html(int status, QByteArray body) {
    return typed(status, std::move(body), "text/html; charset=utf-8");
}

// Hands every accepted descriptor to the server before any byte is read, so that refused peers
// and connections past the cap never start a TLS handshake.
class LocalHttpServer::Listener final : public QTcpServer {
public:
    explicit Listener(LocalHttpServer& owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner.accept(descriptor); }

private:
    LocalHttpServer& m_owner;
};

// One request: the head, the body, the handler's answer, then close.
class LocalHttpServer::Connection final : public QObject {
public:
    Connection(LocalHttpServer& server, QTcpSocket* socket)
        : QObject(&server), m_server(server), m_socket(socket) {
        socket->setParent(this);
        TimerSource& timers = server.m_options.timers ? *server.m_options.timers : TimerSource::system();
        m_deadline = timers.newTimer([this] { drop(); });
        // Started before accept() begins the TLS handshake, so a peer that connects and stays
        // silent is also dropped in time.
        m_deadline->start(server.m_options.headTimeout, false);
        connect(socket, &QIODevice::readyRead, this, [this] { readMore(); });
        connect(socket, &QAbstractSocket::disconnected, this, [this] { drop(); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
            if (!m_answering) drop();
        });
        connect(socket, &QIODevice::bytesWritten, this, [this] {
            // During a stream an empty socket only means that the pump is between chunks, so this
            // wakes the pump and must not close. For a plain answer, an empty socket means that
            // everything was handed over and the connection can end.
            if (m_streaming) {
                if (m_socket->bytesToWrite() <= kStreamHighWater) m_drained.complete();
                return;
            }
            if (m_answering && m_socket->bytesToWrite() == 0) m_socket->disconnectFromHost();
        });
    }

    ~Connection() override {
        // A stream still pumping sees the connection gone and stops.
        m_dropped = true;
        m_drained.complete();
    }

    // The flag is set before anything else because abort() can emit disconnected, which calls
    // drop() again; the early return keeps the server's count from falling twice. Waking the pump
    // after setting the flag lets it see the end and cancel its stream. Deletion is deferred since
    // this often runs inside one of the socket's own signals.
    void drop() {
        if (m_dropped) return;
        m_dropped = true;
        m_drained.complete();
        m_deadline->stop();
        m_socket->abort();
        m_server.dropped(this);
        deleteLater();
    }

private:
    void readMore() {
        if (m_answering || m_dropped) return;
        m_buffer += m_socket->readAll();
        if (!m_headDone) {
            // The blank line may arrive split over several reads, so the search runs on all that
            // has been gathered so far.
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            const qsizetype cap = m_server.m_options.maxHeadBytes;
            // The cap includes the four bytes of the blank line but not body bytes that came
            // along. With a cap of 16384, a terminator at 16380 passes and one at 16381 is
            // refused; without a terminator, 16385 buffered bytes are refused.
            if ((end < 0 && m_buffer.size() > cap) || end + 4 > cap) {
                answer(LocalHttpResponse::text(431, "Request header fields too large"));
                return;
            }
            if (end < 0) return;
            if (!parseHead(m_buffer.left(end))) return;
            // From here the buffer holds body bytes only, which is what the comparisons with
            // m_length below rely on.
            m_buffer.remove(0, end + 4);
            m_headDone = true;
        }
        // Bytes beyond the announced length, such as a second request sent early, are refused.
        // With Content-Length 5, 8 buffered bytes give 400, 3 wait for more and 5 are served.
        // Without a body both sizes are 0 and the request is served at once.
        if (m_buffer.size() > m_length) {
            answer(LocalHttpResponse::text(400, "Bad request"));
            return;
        }
        if (m_buffer.size() < m_length) {
            // The body may take longer than the head, but never stall.
            m_deadline->start(m_server.m_options.headTimeout, false);
            return;
        }
        m_request.body = std::move(m_buffer);
        serve();
    }

    // False once it has answered a refusal.
    bool parseHead(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        // Exactly three parts parted by single blanks: "GET /a?b=1 HTTP/1.1" passes, while a
        // doubled blank yields an empty fourth part and a 400.
        if (start.size() != 3 || !start[2].startsWith("HTTP/1.") || !isToken(start[0])) {
            answer(LocalHttpResponse::text(400, "Bad request"));
            return false;
        }
        m_request.method = start[0];
        const QByteArray target = start[1];
        const qsizetype q = target.indexOf('?');
        // The query is cut off before decoding, so an escaped question mark stays in the path:
        // "/a%3Fb?c=1" gives the path "/a?b" and the query "c=1".
        m_request.path = QUrl::fromPercentEncoding(target.left(q < 0 ? target.size() : q));
        if (q >= 0) m_request.query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            // Refuses a line without a colon, an empty name, and a name with a blank in it. That
            // covers "Host : x" as well as folded lines that begin with a blank.
            if (colon <= 0 || !isToken(line.left(colon))) {
                answer(LocalHttpResponse::text(400, "Bad request"));
                return false;
            }
            m_request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
        }
        m_request.peer = m_socket->peerAddress();
        const LocalHttpServerOptions& o = m_server.m_options;
        // A page of another site that made the browser resolve its own name to this address
        // (DNS rebinding) carries its own Host.
        if (!hostAllowed(m_request.header("host"))) {
            answer(LocalHttpResponse::text(421, "Misdirected request"));
            return false;
        }
        // The body is measured by Content-Length alone, so any transfer coding must be turned away
        // before the length is read.
        if (!m_request.header("transfer-encoding").isEmpty()) {
            answer(LocalHttpResponse::text(501, "Chunked bodies are not accepted"));
            return false;
        }
        const QByteArray length = m_request.header("content-length");
        bool ok = true;
        const qint64 n = length.isEmpty() ? 0 : length.toLongLong(&ok);
        // Text that is not wholly a number, like "12abc", clears ok. A negative length would make
        // the size checks in readMore() meaningless.
        if (!ok || n < 0) {
            answer(LocalHttpResponse::text(400, "Bad request"));
            return false;
        }
        if (n > o.maxBodyBytes) {
            answer(LocalHttpResponse::text(413, "Request body too large"));
            return false;
        }
        m_length = n;
        if (m_request.method == "POST") {
            // A form or a page elsewhere can post plain text or a form without asking; only a
            // JSON body of this origin (or of none, as a native client sends) is taken.
            const QByteArray type = m_request.header("content-type").split(';').value(0).trimmed().toLower();
            const QByteArray origin = m_request.header("origin");
            if (type != "application/json" || (!origin.isEmpty() && !originAllowed(origin))) {
                answer(LocalHttpResponse::text(403, "Forbidden"));
                return false;
            }
        }
        return true;
    }

    QList<QByteArray> ownHosts() const {
        const QByteArray port = QByteArray::number(m_server.m_port);
        const QByteArray own = m_server.m_options.address.text().toLatin1();
        return {own + ':' + port, QByteArray("127.0.0.1:") + port, QByteArray("localhost:") + port,
                QByteArray("127.0.0.1"), QByteArray("localhost")};
    }

    bool hostAllowed(const QByteArray& host) const {
        const QByteArray h = host.toLower();
        for (const QByteArray& own : ownHosts())
            if (h == own) return true;
        return false;
    }

    // Compares the whole origin, scheme included: a page loaded over http does not match a server
    // that speaks TLS. The literal "null" that browsers send for opaque origins matches nothing.
    bool originAllowed(const QByteArray& origin) const {
        const QByteArray scheme = m_server.isTls() ? "https://" : "http://";
        const QByteArray o = origin.toLower();
        for (const QByteArray& own : ownHosts())
            if (o == scheme + own) return true;
        return false;
    }

    // Static, with a QPointer, because the connection may be deleted while the handler is
    // suspended; a member coroutine would then resume on a dead object. The response is then
    // simply discarded.
    static QCoro::Task<> run(QPointer<Connection> self, QCoro::Task<LocalHttpResponse> work) {
        LocalHttpResponse response;
        try {
            response = co_await std::move(work);
        } catch (...) {
            response = LocalHttpResponse::text(500, "Error");
        }
        if (self) self->answer(std::move(response));
    }

    void serve() {
        // The time limit covers the peer, not the handler, which may take as long as it needs.
        m_deadline->stop();
        m_serving = true;
        // A handler can throw before it returns a task, for instance when it is a plain function.
        // That case becomes a task answering 500, so run() treats it like a failure inside the
        // coroutine.
        QCoro::Task<LocalHttpResponse> work = [&]() -> QCoro::Task<LocalHttpResponse> {
            try {
                return m_server.m_handler(std::move(m_request));
            } catch (...) {
                return failed();
            }
        }();
        m_server.m_scope->start(run(QPointer<Connection>(this), std::move(work)));
    }

    static QCoro::Task<LocalHttpResponse> failed() { co_return LocalHttpResponse::text(500, "Error"); }

    // The first answer wins and later calls do nothing, so a handler finishing after a refusal or
    // a drop cannot write a second head.
    void answer(LocalHttpResponse r) {
        if (m_answering || m_dropped) return;
        m_answering = true;
        m_deadline->stop();
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonOf(r.status) + "\r\n";
        if (!r.contentType.isEmpty()) out += "Content-Type: " + r.contentType + "\r\n";
        // Three cases: an explicit length is announced as given; a stream without one gets no
        // header, and the close marks its end; otherwise the body's size is used, so "hi" gives 2.
        if (r.contentLength)
            out += "Content-Length: " + QByteArray::number(qint64(*r.contentLength)) + "\r\n";
        else if (!r.stream)
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        out += "Cache-Control: no-store\r\nConnection: close\r\n";
        for (const auto& [name, value] : r.headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n";
        if (r.stream) {
            m_socket->write(out);
            m_streaming = true;
            // The pump runs in the server's scope and owns the stream. The deadline stays stopped,
            // as a long stream would outlast it.
            m_server.m_scope->start(pump(QPointer<Connection>(this), std::move(r.stream)));
            return;
        }
        // An explicit length without a stream is a HEAD answer: a length of 500 is announced and
        // no body follows.
        if (!r.contentLength) out += r.body;
        m_socket->write(out);
        // A client that never reads the answer is dropped like one that never sends its head.
        m_deadline->start(m_server.m_options.headTimeout, false);
    }

    // Writes the stream's chunks, reading the next only once the socket holds little; a stall
    // of the reader is the reader's (the cast proxy stops itself when idle).
    static QCoro::Task<> pump(QPointer<Connection> self, std::shared_ptr<HttpBodyStream> stream) {
        const auto gone = [&self] { return !self || self->m_dropped; };
        try {
            while (true) {
                // A loop, since the wake-up may also come from drop() and both conditions must be
                // tested afresh.
                while (!gone() && self->m_socket->bytesToWrite() > kStreamHighWater) {
                    // A new promise for each wait, as the former one may already be complete. The
                    // local copy is awaited because the connection holding the member can be
                    // destroyed meanwhile.
                    self->m_drained = Promise<>();
                    const Promise<> drained = self->m_drained;
                    co_await drained;
                }
                if (gone()) break;
                std::optional<QByteArray> chunk = co_await stream->next();
                // The connection may have vanished while the chunk was being read, so it is tested
                // again before the socket is touched.
                if (gone()) break;
                if (!chunk) {
                    // Hands the closing over to the bytesWritten handler, which disconnects once
                    // the rest is sent. If nothing is left to send, no further signal would come,
                    // so the close happens here.
                    self->m_streaming = false;
                    if (self->m_socket->bytesToWrite() == 0) self->m_socket->disconnectFromHost();
                    co_return;
                }
                // An empty chunk is not the end of the stream; only a missing one is.
                if (!chunk->isEmpty()) {
                    self->m_socket->write(*chunk);
                    // As much as the kernel takes now: left to the socket, each wake-up of the
                    // loop writes one chunk.
                    self->m_socket->flush();
                }
            }
        } catch (...) {
            if (!gone()) self->drop();
            stream->cancel();
            co_return;
        }
        // Reached only when the connection went away, as the normal end and the failure both
        // return earlier.
        stream->cancel();
    }

    // 2 MiB: the pump waits while the socket holds more than 2097152 unsent bytes, which bounds
    // what a slow reader can pile up in memory.
    static constexpr qint64 kStreamHighWater = 2048 * 1024;

    LocalHttpServer& m_server;
    QTcpSocket* m_socket;
    Promise<> m_drained;
    bool m_streaming = false;
    std::unique_ptr<LoopTimer> m_deadline;
    QByteArray m_buffer;
    LocalHttpRequest m_request;
    // Announced body length; stays 0 until parseHead() has checked it against the cap.
    qint64 m_length = 0;
    bool m_headDone = false;
    bool m_serving = false;
    bool m_answering = false;
    bool m_dropped = false;
};

LocalHttpServer::LocalHttpServer(LocalHttpServerOptions options, Handler handler, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_handler(std::move(handler)),
      m_scope(std::make_unique<TaskScope>()) {}

LocalHttpServer::~LocalHttpServer() {
    close();
}

void LocalHttpServer::listen(int firstPort, int count) {
    // Starts from a clean state: an earlier listener and its connections are gone before the new
    // port is tried.
    close();
    // Kept local until a port is bound, so after a failure m_listener is empty and isListening()
    // is false. With a count of 0 the loop is skipped and "no port to try" is thrown.
    auto listener = std::make_unique<Listener>(*this);
    listener->setMaxPendingConnections(m_options.maxConnections);
    QString lastError = QStringLiteral("no port to try");
    for (int port = firstPort; port < firstPort + count; ++port) {
        if (listener->listen(m_options.address.address, quint16(port))) {
            // Port 0 lets the system choose.
            m_port = listener->serverPort();
            m_listener = std::move(listener);
            return;
        }
        lastError = listener->errorString();
    }
    throw StateError(lastError);
}

void LocalHttpServer::close() {
    // The listener goes first so that no new connection arrives during the drops. Connections
    // already dropped but awaiting deletion may still be found; drop() ignores them.
    m_listener.reset();
    for (Connection* c : findChildren<Connection*>(Qt::FindDirectChildrenOnly))
        c->drop();
}

bool LocalHttpServer::isListening() const {
    return m_listener && m_listener->isListening();
}

QString LocalHttpServer::origin() const {
    return (isTls() ? QStringLiteral("https://") : QStringLiteral("http://")) + m_options.address.text() +
           u':' + QString::number(m_port);
}

void LocalHttpServer::accept(qintptr descriptor) {
    QTcpSocket* socket = nullptr;
    if (m_options.tls) {
        auto* ssl = new QSslSocket();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(m_options.tls->certificate);
        config.setPrivateKey(m_options.tls->key);
        // Clients are not asked for a certificate; only the server proves its identity.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        ssl->setSslConfiguration(config);
        socket = ssl;
    } else {
        socket = new QTcpSocket();
    }
    // The peer's address is known only once the socket has adopted the descriptor, so the
    // admission test has to follow this.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Peers outside this network, and connections past the cap, are closed before a byte is read.
    if (!m_options.address.admits(socket->peerAddress()) || m_open >= m_options.maxConnections) {
        socket->abort();
        delete socket;
        return;
    }
    // Paired with the decrement in dropped(), which each Connection triggers once through drop().
    ++m_open;
    new Connection(*this, socket);
    // Started after the Connection has hooked up its signals, so a failing handshake reaches its
    // error handler and frees the place.
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) ssl->startServerEncryption();
}

void LocalHttpServer::dropped(Connection*) {
    --m_open;
}

} // namespace zelv

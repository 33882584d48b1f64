/*
 * Runs two kinds of local server on background threads, so a test can act as the client in its own
 * thread. LocalHttpServer wraps a cpp-httplib server: routes are registered, start() binds and
 * waits until the accept loop runs, and stop() or the destructor ends it. ScriptedTcpServer
 * listens from construction on and hands each accepted socket to the handler on a new thread. Its
 * polling loops check m_stop about every 20 ms, which lets the destructor join them.
 */
#include "test_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace zelv::test {

LocalHttpServer::LocalHttpServer() : m_server(std::make_unique<httplib::Server>()) {}

LocalHttpServer::LocalHttpServer(const TestCertificate& certificate)
    : m_server(std::make_unique<httplib::SSLServer>(certificate.certFile.toLocal8Bit().constData(),
                                                    certificate.keyFile.toLocal8Bit().constData())),
      m_tls(true) {}

LocalHttpServer::~LocalHttpServer() {
    stop();
}

void LocalHttpServer::start(const std::string& host) {
    // An idle kept-alive connection occupies a pool thread, so the limit of one second frees it
    // soon.
    m_server->set_keep_alive_timeout(1);
    m_server->set_tcp_nodelay(true);
    // A thread for every kept-alive connection the clients may hold (10 per host each).
    m_server->new_task_queue = [] { return new httplib::ThreadPool(24); };
    // The library compresses with brotli at its best ratio whenever a client accepts it: for a
    // list of some megabytes that holds the answer back for seconds. Gzip is as good a test of
    // the client's decoding and costs milliseconds.
    m_server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // The request is const here, but the library picks its compression from these headers
        // later, so they are edited in place.
        auto& headers = const_cast<httplib::Headers&>(req.headers);
        for (auto it = headers.find("Accept-Encoding"); it != headers.end() && it->first == "Accept-Encoding";
             ++it) {
            std::string kept;
            // Keeps the tokens that do not start with br: "gzip, deflate, br" becomes "gzip,
            // deflate", and a lone "br;q=1.0" leaves nothing and turns into identity. Without a
            // further comma the token runs to the end and start becomes size + 1, which ends the
            // loop.
            for (size_t start = 0; start <= it->second.size();) {
                const size_t comma = std::min(it->second.find(',', start), it->second.size());
                std::string token = it->second.substr(start, comma - start);
                token.erase(0, token.find_first_not_of(' '));
                if (!token.empty() && token.rfind("br", 0) != 0) kept += (kept.empty() ? "" : ", ") + token;
                start = comma + 1;
            }
            it->second = kept.empty() ? std::string("identity") : kept;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_port = m_server->bind_to_any_port(host);
    if (m_port <= 0) throw std::runtime_error("cannot bind the test server");
    // Bound and listening: connections queue in the kernel until the thread accepts them.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    while (!m_server->is_running())
        std::this_thread::yield();
}

void LocalHttpServer::stop() {
    // Covers a server that was never started, and the destructor's call after a test has already
    // stopped the server itself.
    if (!m_thread.joinable()) return;
    m_server->stop();
    m_thread.join();
}

// The path is filled in last, so percent escapes in it, as in /a%20b, are not taken for
// placeholders by a later arg().
QString LocalHttpServer::url(const QString& path, const QString& host) const {
    return QStringLiteral("%1://%2:%3%4")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(m_port)
        .arg(path);
}

ScriptedTcpServer::ScriptedTcpServer(Handler handler) : m_handler(std::move(handler)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname() below then tells which port it took.
    addr.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0)
        throw std::runtime_error("cannot bind the scripted server");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

ScriptedTcpServer::~ScriptedTcpServer() {
    m_stop = true;
    // Joining the accept thread first means no worker can be added after the swap. The workers are
    // joined too, so a handler has to return once stopping() is true, or the destructor waits for
    // it.
    m_acceptThread.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (auto& t : workers)
        t.join();
    ::close(m_listen);
}

void ScriptedTcpServer::acceptLoop() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int s = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) continue;
        ++m_connections;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, s] {
            m_handler(*this, s);
            ::shutdown(s, SHUT_RDWR);
            ::close(s);
        });
    }
}

bool ScriptedTcpServer::waitReadable(int socket) {
    while (!m_stop) {
        pollfd p{socket, POLLIN, 0};
        const int r = ::poll(&p, 1, 20);
        // Also true when the peer has closed: the recv() that follows then returns 0.
        if (r > 0) return true;
        if (r < 0) return false;
    }
    return false;
}

bool ScriptedTcpServer::readExact(int socket, void* buffer, size_t length) {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        if (!waitReadable(socket)) return false;
        const ssize_t n = ::recv(socket, out + done, length - done, 0);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

std::string ScriptedTcpServer::readHead(int socket) {
    std::string head;
    char c = 0;
    while (head.size() < 65536) {
        // Reading a byte at a time leaves whatever follows the empty line in the socket, so a
        // handler can fetch the body with readExact().
        if (!readExact(socket, &c, 1)) return {};
        head.push_back(c);
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return head;
    }
    return {};
}

bool ScriptedTcpServer::writeAll(int socket, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed could raise SIGPIPE
        // and end the test program.
        const ssize_t n = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Discards input and sends nothing, so the client sees an open connection without a reply until it
// closes it or the server stops.
void ScriptedTcpServer::holdUntilStopped(int socket) {
    char buffer[512];
    while (waitReadable(socket)) {
        if (::recv(socket, buffer, sizeof buffer, 0) <= 0) return;
    }
}

} // namespace zelv::test

#pragma once

// Servers the network tests start on 127.0.0.1 with ports the system picks: an HTTP/1.1 server
// (cpp-httplib, plain or TLS) and a scripted TCP server for replies no real server gives.
// Both serve on their own threads and stop when destroyed.

#include "test_certificates.h"

#include <httplib.h>

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelv::test {

class LocalHttpServer {
public:
    LocalHttpServer();
    explicit LocalHttpServer(const TestCertificate& certificate);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Register handlers before start().
    httplib::Server& routes() { return *m_server; }
    // `host` is 127.0.0.1 but for a server inside a test's own network namespace.
    void start(const std::string& host = "127.0.0.1");
    void stop();

    int port() const { return m_port; }
    bool isTls() const { return m_tls; }
    // "http(s)://<host>:<port><path>".
    QString url(const QString& path = QStringLiteral("/"),
                const QString& host = QStringLiteral("127.0.0.1")) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_tls = false;
};

class ScriptedTcpServer {
public:
    // Runs once per connection on its own thread; the socket is closed after it returns.
    using Handler = std::function<void(ScriptedTcpServer& server, int socket)>;

    explicit ScriptedTcpServer(Handler handler);
    ~ScriptedTcpServer();
    ScriptedTcpServer(const ScriptedTcpServer&) = delete;
    ScriptedTcpServer& operator=(const ScriptedTcpServer&) = delete;

    int port() const { return m_port; }
    bool stopping() const { return m_stop.load(); }
    int connections() const { return m_connections.load(); }

    // Blocking helpers for handlers; they give up (false / empty) when the server stops or the
    // peer closes.
    bool readExact(int socket, void* buffer, size_t length);
    std::string readHead(int socket); // up to and including the empty line
    bool writeAll(int socket, std::string_view bytes);
    void holdUntilStopped(int socket);

private:
    void acceptLoop();
    bool waitReadable(int socket);

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::vector<std::thread> m_workers;
};

} // namespace zelv::test

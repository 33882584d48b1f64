#pragma once

// Real proxy servers from Debian for tests, started on 127.0.0.1 with a port picked for them:
// tinyproxy (HTTP, optional Basic login) and microsocks (SOCKS5, optional user/password). Each
// runs in the foreground from a config in a temporary folder, counts as ready once a connection
// to its port succeeds, and is stopped by its pid when the object goes.
// Tests call isInstalled() first and skip when the program is missing.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace zelv::test {

struct ProxyLogin {
    QString user;
    QString password;
};

class ProxyServer {
public:
    virtual ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    int port() const { return m_port; }
    bool isRunning() const;

protected:
    ProxyServer() = default;
    // Starts the program (arguments made for the chosen port) and waits until it accepts a
    // connection; false when it exits or never listens.
    bool launch(const QString& program, const std::function<QStringList(int port)>& arguments);

    QTemporaryDir m_dir;

private:
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

class TinyproxyServer final : public ProxyServer {
public:
    static bool isInstalled();
    // Throws std::runtime_error when it does not come up.
    explicit TinyproxyServer(std::optional<ProxyLogin> login = std::nullopt);
    // What it has logged so far (its requests among them).
    QString log() const;
};

class MicrosocksServer final : public ProxyServer {
public:
    static bool isInstalled();
    explicit MicrosocksServer(std::optional<ProxyLogin> login = std::nullopt);
};

// nginx serving the files of root() on 127.0.0.1 from its own prefix and config in the
// temporary folder, one process, no root needed. serverConfig goes inside the server block
// (locations with limit_rate, gzip …).
class NginxServer final : public ProxyServer {
public:
    static bool isInstalled();
    explicit NginxServer(const QString& serverConfig = {});
    // Over TLS with that certificate and key (PEM files); url() then gives https addresses.
    NginxServer(const QString& serverConfig, const QString& certFile, const QString& keyFile);

    // Files written here are served as they are at the time of the request.
    QString root() const;
    QString url(const QString& path) const;
    // One line per finished request:
    // `GET /path?query 200 "user agent" cookie="…" authorization="…"` ("-" for a header not sent).
    QStringList accessLog() const;

private:
    void launchWith(const QString& serverConfig, const QString& listenSuffix);
    bool m_tls = false;
};

// A port on 127.0.0.1 that was free a moment ago.
int pickFreeLoopbackPort();
// True once a TCP connection to 127.0.0.1:port succeeds.
bool canConnect(int port);

} // namespace zelv::test

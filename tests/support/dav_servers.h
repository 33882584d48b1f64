#pragma once

// Apache httpd with mod_dav and mod_dav_fs behind Basic auth, serving a folder of its own on
// 127.0.0.1 (or a given address) from a config in a temporary folder, in the foreground, one
// process. Tests call isInstalled() first and skip when it is missing.

#include "proxy_servers.h"

#include <QString>
#include <QStringList>

namespace zelv::test {

class ApacheDavServer final : public ProxyServer {
public:
    static bool isInstalled();
    // Throws std::runtime_error when it does not come up. The one account is user:password.
    ApacheDavServer(const QString& user, const QString& password,
                    const QString& address = QStringLiteral("127.0.0.1"));
    ~ApacheDavServer() override;

    // The served folder; files written here are served as they are.
    QString root() const;
    // "http://<address>:<port>/" + path.
    QString url(const QString& path = {}) const;
    // One line per finished request: "<method> <path> <status> if-match=… if-none-match=…".
    QStringList accessLog() const;

private:
    QString m_address;
};

} // namespace zelv::test

#pragma once

// opentracker from Debian on 127.0.0.1 (HTTP and UDP on one port) for the torrent tests: the
// tracker through which peers find each other when a magnet names none.

#include "proxy_servers.h"

#include <QStringList>

namespace zelv::test {

class OpentrackerServer final : public ProxyServer {
public:
    static bool isInstalled();
    // Debian's build tracks only the info-hashes listed (hex).
    explicit OpentrackerServer(const QStringList& whitelist = {});
    // "http://127.0.0.1:<port>/announce".
    QString announceUrl() const;
};

} // namespace zelv::test

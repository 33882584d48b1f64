#pragma once

// opentracker from Debian on 127.0.0.1 (HTTP and UDP on one port) for the torrent tests: the
// tracker through which peers find each other when a magnet names none; and aria2 seeding a
// torrent on 127.0.0.1, a peer of another make than the engine.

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

// Seeds the torrent file's content, already whole under folder, with no DHT, local discovery,
// peer exchange or tracker; port() is its peer port.
class Aria2Seed final : public ProxyServer {
public:
    static bool isInstalled();
    Aria2Seed(const QString& torrentFile, const QString& folder);
};

} // namespace zelv::test

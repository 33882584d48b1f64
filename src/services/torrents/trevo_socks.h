#pragma once

// The SOCKS5 proxy address handed to the torrent engine.

#include <QString>

#include <optional>

namespace zelv {

// "socks5://[user:password@]host:port", credentials percent-encoded; none for another proxy
// type, a blank host or a port outside 1..65535.
std::optional<QString> trevoSocksProxyUrl(const QString& host, int port, const QString& typeName,
                                          const QString& username, const QString& password);

} // namespace zelv

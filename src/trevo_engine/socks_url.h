#pragma once

// The engine's SOCKS5 proxy: its address as the program hands it over, and a login check so
// that a refused login is told at once instead of as torrents that never start.

#include <optional>
#include <string>

namespace trevo {

struct SocksUrl {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
};

// "socks5://[user:password@]host:port" with percent-encoded credentials; none when malformed.
std::optional<SocksUrl> parseSocksUrl(const std::string& url);

// Connects and logs in; throws std::runtime_error saying why it failed (never the password).
void probeSocksLogin(const SocksUrl& proxy, int timeoutMs = 5000);

} // namespace trevo

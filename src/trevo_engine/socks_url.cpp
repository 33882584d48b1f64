/*
 * Parses a SOCKS5 proxy address and tries a real login against it, so that a bad address or
 * refused login shows up as an exception with a readable reason. The parser yields plain host,
 * port and decoded credentials; the probe then resolves the host, connects without blocking and
 * exchanges the greeting and, if the proxy picks it, the user name and password. Sends and
 * receives go through a poll with a timeout, which limits each single wait and not the probe as a
 * whole.
 */
#include "socks_url.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <stdexcept>

namespace trevo {

namespace {

// Turns %XX into its byte and copies the rest: in "a%40b" the digits "40" read as 64, an '@', and
// i skips past them to give "a@b". A '%' with fewer than two characters after it, as in "%4",
// makes the whole text malformed.
std::optional<std::string> percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int value = 0;
        const auto* begin = text.data() + i + 1;
        auto [end, ec] = std::from_chars(begin, begin + 2, value, 16);
        // The end check refuses a half-read pair such as "4g", where from_chars stops after the 4
        // without an error.
        if (ec != std::errc() || end != begin + 2) return std::nullopt;
        out.push_back(static_cast<char>(value));
        i += 2;
    }
    return out;
}

// Owns one descriptor, so that each throw in the probe still closes it. Copying is off because two
// owners would close the same number twice.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// False on a timeout, on a poll error, and when poll reports only conditions other than the
// requested events.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & events);
}

void sendAll(int fd, const std::string& bytes, int timeoutMs) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT, timeoutMs)) throw std::runtime_error("the SOCKS5 proxy did not answer");
        // MSG_NOSIGNAL makes a closed connection an error return; without it SIGPIPE could end the
        // whole process. A send may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("the SOCKS5 proxy closed the connection");
        sent += static_cast<size_t>(n);
    }
}

std::string receive(int fd, size_t count, int timeoutMs) {
    std::string out;
    char buffer[16];
    while (out.size() < count) {
        if (!waitFor(fd, POLLIN, timeoutMs)) throw std::runtime_error("the SOCKS5 proxy did not answer");
        // Asks for no more than is still missing, so bytes of a later reply stay in the socket for
        // the next call.
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
        if (n <= 0) throw std::runtime_error("the SOCKS5 proxy closed the connection");
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

} // namespace

std::optional<SocksUrl> parseSocksUrl(const std::string& url) {
    static const std::string scheme = "socks5://";
    if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    SocksUrl out;
    // The last '@' ends the login, so an unescaped '@' in the password still parses; the first ':'
    // then splits user from password, which may itself hold colons.
    const auto at = rest.rfind('@');
    if (at != std::string::npos) {
        const std::string login = rest.substr(0, at);
        rest = rest.substr(at + 1);
        const auto colon = login.find(':');
        if (colon == std::string::npos) return std::nullopt;
        auto user = percentDecoded(login.substr(0, colon));
        auto password = percentDecoded(login.substr(colon + 1));
        // The login message gives each length in one byte, hence 255. An empty user is refused
        // because probeSocksLogin takes it to mean no login.
        if (!user || !password || user->empty() || user->size() > 255 || password->size() > 255)
            return std::nullopt;
        out.user = *user;
        out.password = *password;
    }
    std::string portText;
    // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:1080" gives host
    // "::1" and port text "1080".
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        out.host = rest.substr(1, close - 1);
        portText = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string::npos) return std::nullopt;
        out.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    }
    if (out.host.empty() || portText.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), out.port);
    // Text left after the digits, as in "1080x", fails the end check, and 70000 fails the range
    // check.
    if (ec != std::errc() || end != portText.data() + portText.size() || out.port < 1 || out.port > 65535)
        return std::nullopt;
    return out;
}

void probeSocksLogin(const SocksUrl& proxy, int timeoutMs) {
    const std::string where = proxy.host + ":" + std::to_string(proxy.port);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(proxy.host.c_str(), std::to_string(proxy.port).c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("the SOCKS5 proxy " + where + " was not found");
    Socket socket(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int rc = socket.fd() < 0 ? -1 : ::connect(socket.fd(), found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    int error = rc == 0 ? 0 : errno;
    // A non-blocking connect normally reports EINPROGRESS, and its outcome is read from SO_ERROR
    // once the socket is writable. After a timeout error stays EINPROGRESS, so the check below
    // throws.
    if (rc != 0 && error == EINPROGRESS && waitFor(socket.fd(), POLLOUT, timeoutMs)) {
        socklen_t len = sizeof error;
        ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &len);
    }
    if (socket.fd() < 0 || error != 0)
        throw std::runtime_error("the SOCKS5 proxy " + where + " can't be reached");

    const bool login = !proxy.user.empty();
    // Offers exactly one method: 2 is user name and password, 0 is none. The explicit length keeps
    // the zero byte, which would otherwise end the string.
    sendAll(socket.fd(), login ? std::string("\x05\x01\x02", 3) : std::string("\x05\x01\x00", 3), timeoutMs);
    const std::string method = receive(socket.fd(), 2, timeoutMs);
    if (method[0] != 5) throw std::runtime_error("the proxy " + where + " does not speak SOCKS5");
    if (static_cast<unsigned char>(method[1]) == 0xFF)
        throw std::runtime_error(login ? "the SOCKS5 proxy " + where + " takes no user name and password"
                                       : "the SOCKS5 proxy " + where + " wants a user name and password");
    if (!login) return;
    // A proxy that did not pick the login method gets no credentials sent.
    if (method[1] != 2) return;
    std::string request("\x01", 1);
    request.push_back(static_cast<char>(proxy.user.size()));
    request += proxy.user;
    request.push_back(static_cast<char>(proxy.password.size()));
    request += proxy.password;
    sendAll(socket.fd(), request, timeoutMs);
    const std::string status = receive(socket.fd(), 2, timeoutMs);
    if (status[1] != 0)
        throw std::runtime_error("the SOCKS5 proxy " + where + " refused the user name or password");
}

} // namespace trevo

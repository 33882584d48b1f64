/*
 * Looks up a host name with getaddrinfo on a worker thread and returns its IPv4 and IPv6 addresses
 * without duplicates. The blocking part reports failure as a code, which the coroutine turns into
 * a SocketException.
 */
#include "foundation/network/system_resolver.h"

#include "foundation/async/worker.h"
#include "foundation/network/network_errors.h"

#include <QUrl>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <functional>

namespace zelv {

namespace {

struct LookupResult {
    QList<IpAddress> addresses;
    // The return code of getaddrinfo, 0 on success, which gai_strerror puts into words.
    int error = 0;
};

LookupResult lookupBlocking(const QByteArray& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One socket type is asked for; otherwise getaddrinfo may list the same address once for each
    // type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    LookupResult result;
    result.error = ::getaddrinfo(host.constData(), nullptr, &hints, &list);
    // A failed call leaves no list to free.
    if (result.error != 0) return result;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        std::optional<IpAddress> a;
        if (ai->ai_family == AF_INET) {
            std::array<uint8_t, 4> b{};
            std::memcpy(b.data(), &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, 4);
            a = IpAddress::fromV4(b);
        } else if (ai->ai_family == AF_INET6) {
            std::array<uint8_t, 16> b{};
            std::memcpy(b.data(), &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, 16);
            a = IpAddress::fromV6(b);
        }
        // Appending in list order keeps the system's preference; a repeated address keeps its
        // first place.
        if (a && !result.addresses.contains(*a)) result.addresses.append(*a);
    }
    ::freeaddrinfo(list);
    return result;
}

} // namespace

QCoro::Task<QList<IpAddress>> GetaddrinfoResolver::lookup(QString host) {
    // International names go to the resolver in their ASCII form; the error text keeps the host as
    // given.
    const QByteArray ace = QUrl::toAce(host);
    LookupResult result = co_await runOnWorkerThread<LookupResult>([ace] { return lookupBlocking(ace); });
    if (result.error != 0) {
        throw SocketException(QStringLiteral("Failed host lookup: '%1' (OS Error: %2, errno = %3)")
                                  .arg(host, QString::fromLocal8Bit(::gai_strerror(result.error)))
                                  .arg(result.error));
    }
    co_return result.addresses;
}

} // namespace zelv

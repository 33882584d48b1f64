#pragma once

// The direct client of the system: it resolves every connection's host itself and, when the
// system resolver fails or answers with nothing, asks DNS-over-HTTPS resolvers for an IPv4
// address. The connection goes to that address while TLS, SNI and the Host header keep the
// URL's host, so the certificate is still checked against the name the user asked for.

#include "foundation/network/http_client.h"
#include "foundation/network/ip_address.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zelv {

// At most 10 connections per host, no proxy, 20 s connect time-out.
HttpClientPtr createDnsFallbackHttpClient();

// A literal address as it is; else the system resolver's first IPv4 address (or its first
// address); else, when it fails with a socket error or finds nothing, the DNS-over-HTTPS answer.
QCoro::Task<IpAddress> resolveHostIpv4(QString host);

// Asks the resolvers of NetworkSettings in order; fails with SocketException
// "Failed host lookup: '<host>'", followed by " (<last error>)" when one was seen.
QCoro::Task<QString> lookupIpv4ViaDoh(QString host);

} // namespace zelv

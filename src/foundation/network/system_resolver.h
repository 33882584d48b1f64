#pragma once

// The system's host-name resolver as the HTTP stack asks it. The standard one runs getaddrinfo
// on a worker thread; tests install one that answers from a table or fails at once, so no
// query leaves the machine.

#include "foundation/network/ip_address.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace zelv {

class SystemResolver {
public:
    virtual ~SystemResolver() = default;
    // Every address of the host, in the resolver's order. A failed look-up throws
    // SocketException ("Failed host lookup: '…'"); other failures throw other errors.
    virtual QCoro::Task<QList<IpAddress>> lookup(QString host) = 0;
};

class GetaddrinfoResolver final : public SystemResolver {
public:
    QCoro::Task<QList<IpAddress>> lookup(QString host) override;
};

} // namespace zelv

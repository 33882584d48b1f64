#pragma once

#include "models/iptv_source.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zelv {

// Publishing the source list to a sibling application: no such application on this host.
class ChannelSourcesBridge {
public:
    static ChannelSourcesBridge& instance();
    bool isSupported() const { return false; }
    QCoro::Task<> publish(QString profileId);
    // Never a snapshot here.
    QCoro::Task<std::optional<QList<IptvSource>>> pullSibling();
};

} // namespace zelv

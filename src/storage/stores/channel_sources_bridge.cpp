/*
 * Keeps one shared bridge that does nothing: publish() ignores the profile id and finishes, and
 * pullSibling() yields nullopt.
 */
#include "storage/stores/channel_sources_bridge.h"

namespace zelv {

ChannelSourcesBridge& ChannelSourcesBridge::instance() {
    static ChannelSourcesBridge bridge;
    return bridge;
}

QCoro::Task<> ChannelSourcesBridge::publish(QString) {
    co_return;
}

QCoro::Task<std::optional<QList<IptvSource>>> ChannelSourcesBridge::pullSibling() {
    co_return std::nullopt;
}

} // namespace zelv

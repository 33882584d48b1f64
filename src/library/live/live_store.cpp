#include "library/live/live_store.h"

#include "library/core/library_provider.h"
#include "library/core/not_built.h"
#include "library/live/live_theme.h"

namespace zelv {

LiveStore::LiveStore(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

LiveStore::~LiveStore() = default;

const QList<MediaItem>& LiveStore::liveChannels() {
    return m_lib.live().families().liveChannels();
}

const QHash<QString, MediaItem>& LiveStore::liveById() {
    m_liveById.clear();
    for (const MediaItem& item : liveChannels())
        m_liveById.insert(item.id(), item);
    return m_liveById;
}

QList<MediaItem> LiveStore::liveChannelsInGroup(const QString& groupName) {
    QList<MediaItem> out;
    for (const MediaItem& item : liveChannels())
        if (groupName.isEmpty() || item.group().value_or(QString()) == groupName) out.append(item);
    return out;
}

void LiveStore::invalidateLiveChannels() {
    noteNotBuilt(u"live", u"invalidateLiveChannels");
}

QString LiveStore::liveIndexFingerprint() {
    noteNotBuilt(u"live", u"liveIndexFingerprint");
    return QStringLiteral("0");
}

bool LiveStore::hasLiveIndex() {
    return false;
}

QCoro::Task<> LiveStore::ensureLiveIndex(std::chrono::milliseconds) {
    noteNotBuilt(u"live", u"ensureLiveIndex");
    co_return;
}

QCoro::Task<> LiveStore::rebuildLiveIndex() {
    noteNotBuilt(u"live", u"rebuildLiveIndex");
    co_return;
}

QCoro::Task<> LiveStore::enableLiveDbFromChannels(QList<MediaItem>) {
    noteNotBuilt(u"live", u"enableLiveDbFromChannels");
    co_return;
}

} // namespace zelv

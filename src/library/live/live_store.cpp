#include "library/live/live_store.h"

#include "library/core/library_provider.h"
#include "library/core/not_built.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/parental_lock_provider.h"

namespace zelv {

namespace {

QString lockStampOf(const ParentalLockProvider* lock) {
    return lock ? lock->lockFilterStamp() : QStringLiteral("none");
}

} // namespace

LiveStore::LiveStore(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

LiveStore::~LiveStore() = default;

bool LiveStore::channelsCurrent(int64_t catalogStamp, int64_t sourcesStamp, int sourcesRevision,
                                const QString& lockStamp) const {
    return m_computed && catalogStamp == m_catalogStamp && sourcesStamp == m_sourcesStamp &&
           sourcesRevision == m_sourcesRevision && lockStamp == m_lockStamp;
}

void LiveStore::dropChannelMaps() {
    m_liveById.reset();
    m_liveByGroup.reset();
    m_lib.live().families().forgetFamilyMaps();
}

const QList<MediaItem>& LiveStore::liveChannels() {
    if (m_lib.live().hasLiveDb()) {
        // The database serves them; once emptied the list stays so, and the families it hands
        // out are remembered rather than dropped at every read.
        if (!m_liveChannels.isEmpty()) {
            m_liveChannels.clear();
            ++m_generation;
            dropChannelMaps();
        }
        return m_liveChannels;
    }
    const SourcesTheme& sources = m_lib.sources();
    const int64_t catalogStamp = m_lib.catalogStamp();
    // Every install of the source list is a new identity, even one that bumps no revision.
    const int64_t sourcesStamp = sources.sourcesListStamp();
    const int sourcesRevision = sources.sourcesRevision();
    const QString lockStamp = lockStampOf(sources.parentalLock.get());
    if (channelsCurrent(catalogStamp, sourcesStamp, sourcesRevision, lockStamp)) return m_liveChannels;
    QList<MediaItem> channels;
    for (const MediaItem& item : m_lib.catalog())
        if (item.kind() == MediaKind::live && sources.isSourceContentVisible(item.sourceId()))
            channels.append(item);
    m_liveChannels = std::move(channels);
    m_computed = true;
    m_catalogStamp = catalogStamp;
    m_sourcesStamp = sourcesStamp;
    m_sourcesRevision = sourcesRevision;
    m_lockStamp = lockStamp;
    ++m_generation;
    dropChannelMaps();
    return m_liveChannels;
}

const QHash<QString, MediaItem>& LiveStore::liveById() {
    const QList<MediaItem>& channels = liveChannels();
    if (!m_liveById) {
        QHash<QString, MediaItem> byId;
        byId.reserve(channels.size());
        // insert replaces: the later row of a repeated id stands.
        for (const MediaItem& item : channels)
            byId.insert(item.id(), item);
        m_liveById = std::move(byId);
    }
    return *m_liveById;
}

QList<MediaItem> LiveStore::liveChannelsInGroup(const QString& groupName) {
    const ParentalLockProvider* lock = m_lib.sources().parentalLock.get();
    if (lock && lock->isGroupNameHidden(groupName)) return {};
    const QList<MediaItem>& channels = liveChannels();
    QList<MediaItem> listed;
    if (groupName.isEmpty()) {
        listed = channels;
    } else {
        if (!m_liveByGroup) {
            QHash<QString, QList<MediaItem>> byGroup;
            for (const MediaItem& item : channels)
                byGroup[item.group().value_or(QString())].append(item);
            m_liveByGroup = std::move(byGroup);
        }
        listed = m_liveByGroup->value(groupName);
    }
    if (!lock || !lock->restricts()) return listed;
    QList<MediaItem> out;
    out.reserve(listed.size());
    for (const MediaItem& item : std::as_const(listed))
        if (!lock->isSourceIdHidden(item.sourceId().value_or(QString())) &&
            !lock->isGroupNameHidden(item.group()) && !lock->isAdultItemHidden(item))
            out.append(item);
    return out;
}

void LiveStore::invalidateLiveChannels() {
    m_computed = false;
    m_liveById.reset();
    m_liveByGroup.reset();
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

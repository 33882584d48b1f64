#pragma once

// Where the live channels are served from: the in-memory catalogue's live items while the live
// database holds nothing, the database from its first write on. Over the in-memory channels it
// keeps the lookups by id and by group and the live channel index (built off the loop, stored
// in the profile, applied to the quality families in slices).

#include "models/live_channel_index.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class LiveStore {
public:
    LiveStore(LibraryContext& ctx, LibraryProvider& lib);
    ~LiveStore();

    // The visible in-memory live channels (none while the live database serves them); cached
    // on the catalogue, the sources' list and revision and the parental lock's stamp.
    const QList<MediaItem>& liveChannels();
    // Grows with every recomputed channel list; caches over the list compare it.
    int liveChannelsGeneration() const { return m_generation; }
    // The in-memory live channels by id (a later repeated id wins).
    const QHash<QString, MediaItem>& liveById();
    // The in-memory live channels of one exact group name (all groups for an empty name),
    // without what an active parental lock hides.
    QList<MediaItem> liveChannelsInGroup(const QString& groupName);
    // The next read recomputes the channel list and the maps over it.
    void invalidateLiveChannels();

    // The index over the in-memory channels, when one is applied and still current.
    QString liveIndexFingerprint();
    bool hasLiveIndex();
    const std::optional<LiveChannelIndex>& liveIndex() const { return m_liveIndex; }
    int liveIndexRevision() const { return m_liveIndexRevision; }
    QCoro::Task<> ensureLiveIndex(std::chrono::milliseconds delay);
    QCoro::Task<> rebuildLiveIndex();
    // The live rows found in an old catalogue file move into the live database (start-up).
    QCoro::Task<> enableLiveDbFromChannels(QList<MediaItem> channels);

private:
    bool channelsCurrent(int64_t catalogStamp, int64_t sourcesStamp, int sourcesRevision,
                         const QString& lockStamp) const;
    void dropChannelMaps();

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;

    // The channel list and what it was computed from.
    QList<MediaItem> m_liveChannels;
    bool m_computed = false;
    int64_t m_catalogStamp = -1;
    int64_t m_sourcesStamp = -1;
    int m_sourcesRevision = -1;
    QString m_lockStamp;
    int m_generation = 0;

    std::optional<QHash<QString, MediaItem>> m_liveById;
    std::optional<QHash<QString, QList<MediaItem>>> m_liveByGroup;

    std::optional<LiveChannelIndex> m_liveIndex;
    int m_liveIndexRevision = 0;
};

} // namespace zelv

#pragma once

// Where the live channels are served from: the in-memory catalogue's live items while the live
// database holds nothing, the database from its first write on. Over the in-memory channels it
// keeps the lookups by id and by group and the live channel index (built off the loop, stored
// in the profile, applied to the quality families in slices).

#include "foundation/async/shared_task.h"
#include "models/live_channel_index.h"
#include "models/media_item.h"
#include "storage/stores/profile_snapshot_files.h"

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

// Where the time of the last applied index build went, in milliseconds (the bench prints them).
struct LiveIndexBuildFigures {
    double packMs = 0;  // the rows packed on the worker
    double buildMs = 0; // the rest of the worker's job, as the loop waited for it
    double applyMs = 0; // applied to the families, yields included
};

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
    // The same map, built on a worker when it is missing (a long list would hold the loop).
    // A second caller meanwhile joins the running build.
    QCoro::Task<> ensureLiveByIdOffLoop();
    // The in-memory live channels of one exact group name (all groups for an empty name),
    // without what an active parental lock hides.
    QList<MediaItem> liveChannelsInGroup(const QString& groupName);
    // The next read recomputes the channel list and the maps over it.
    void invalidateLiveChannels();

    // What the index of the current channels must carry: "0" without channels, else the count,
    // the first and last ids and the number of guide names, then a hash of every row field and
    // of the guide names. The hash is computed off the loop once per channel list and guide
    // snapshot; until then the answer ends in "pending" and matches no index.
    QString liveIndexFingerprint();
    // The same, computing the hash when it is not known yet.
    QCoro::Task<QString> currentLiveIndexFingerprint();
    // An index is applied and its fingerprint is the current one.
    bool hasLiveIndex();
    const std::optional<LiveChannelIndex>& liveIndex() const { return m_liveIndex; }
    int liveIndexRevision() const { return m_liveIndexRevision; }
    bool liveIndexBuilding() const { return m_liveIndexBuilding; }
    const LiveIndexBuildFigures& lastIndexBuildFigures() const { return m_buildFigures; }
    // A valid index for the in-memory channels: the stored one on the first try when it is
    // current, else one rebuilt after the delay. Nothing while the database serves them.
    QCoro::Task<> ensureLiveIndex(std::chrono::milliseconds delay);
    // Packs the rows and builds on a worker, applies, stores and notifies; the result of
    // a channel list that changed meanwhile is dropped. Failures are logged and swallowed.
    QCoro::Task<> rebuildLiveIndex();
    // The index goes (the sources changed); after a sync the stored file is not tried again,
    // after a removal it is.
    void forgetLiveIndex(bool storedFileTried);
    // The live rows found in an old catalogue file move into the live database (start-up).
    QCoro::Task<> enableLiveDbFromChannels(QList<MediaItem> channels);

private:
    // The channel list and guide snapshot a fingerprint stands for.
    struct IndexInputs {
        int channels = -1;
        int guide = -1;
        bool operator==(const IndexInputs&) const = default;
    };
    IndexInputs indexInputs();
    QString fingerprintPrefix(const QList<MediaItem>& channels) const;
    // False when the channels changed while it was applied.
    QCoro::Task<bool> applyLiveIndex(LiveChannelIndex index);
    QCoro::Task<> keyLiveByIdOffLoop();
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
    // The running off-loop keying of m_liveById and the generation it keys.
    std::optional<std::pair<int, SharedTask<>>> m_keyingById;
    std::optional<QHash<QString, QList<MediaItem>>> m_liveByGroup;

    std::optional<LiveChannelIndex> m_liveIndex;
    int m_liveIndexRevision = 0;
    bool m_liveIndexLoadAttempted = false;
    bool m_liveIndexBuilding = false;
    LiveIndexBuildFigures m_buildFigures;
    LiveChannelIndexFile m_indexFile;
    std::optional<IndexInputs> m_contentHashInputs;
    QString m_contentHash;
    std::optional<std::pair<IndexInputs, SharedTask<QString>>> m_hashing;
};

} // namespace zelv

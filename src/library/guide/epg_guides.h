#pragma once

// The programmes of one channel at a time, and the lookups over them: the per-channel guide map
// (filled by earlier answers), the guide database read per guide channel (96 channels kept, at
// most 8 reads in the background), the in-memory merged guide, and the channel's own server's
// guide (Xtream short guide, media-server live guides). Keyed by `guideKeyFor`, so one stream id
// in two sources never shares an entry.
//
// Lookups never wait: in database mode they answer from memory and start a background read, so
// a guide row paints empty first and fills when epgRevision changes.

#include "base/date_time.h"
#include "ingest/rules/epg_lookup_index.h"
#include "library/guide/programme_lookup.h"
#include "models/epg_program.h"
#include "models/iptv_source.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace zelv {

class LibraryEpg;
class LibraryProvider;
struct LibraryContext;

class EpgGuides final : public QObject, public ProgrammeLookup {
    Q_OBJECT

public:
    // A catch-up channel whose cached list is shorter asks again, to get its archive.
    static constexpr qsizetype kCatchupGuideMinimum = 40;
    static constexpr qsizetype kXmltvGuideCacheChannels = 96;
    static constexpr int kXmltvGuideReads = 8;
    static constexpr qsizetype kPinnedPrefetchChannels = 24;
    static constexpr int kPinnedPrefetchConcurrency = 4;
    // A server guide that failed by network, time-out or a 5xx answer may be asked again then.
    static constexpr std::chrono::seconds kServerGuideRetry{60};
    static constexpr qsizetype kOnNowScanLimit = 180;

    EpgGuides(LibraryContext& ctx, LibraryProvider& lib);
    ~EpgGuides() override;

    // Source id + "|" + stream id, else the channel's id.
    static QString guideKeyFor(const MediaItem& channel);

    // The lookup the live theme reads; answers none once this object is gone.
    std::shared_ptr<const ProgrammeLookup> lookupHandle();

    // ---- per-channel guides ----
    QCoro::Task<QList<EpgProgram>> fetchChannelGuide(MediaItem channel, bool notify = true);
    // At most `concurrency` fetches at once; one notification at the end when the guide changed.
    QCoro::Task<> fetchChannelGuides(QList<MediaItem> channels, int concurrency);
    // Synchronous; the default window when from/to are none.
    QList<EpgProgram> guideFor(const MediaItem& channel, std::optional<DateTime> from = std::nullopt,
                               std::optional<DateTime> to = std::nullopt) const;
    bool isEpgEnabledForChannel(const MediaItem& channel) const;
    bool isGuideLoading(const MediaItem& channel) const;
    std::optional<QString> epgDisplayNameFor(const MediaItem& channel) const;

    // The merged guide's programmes of the channel, from memory (a database read starts when
    // they are not cached yet).
    QList<EpgProgram> xmltvProgrammesFor(const MediaItem& channel) const;
    std::optional<QString> resolveXmltvChannelId(const MediaItem& channel) const;
    QCoro::Task<QList<EpgProgram>> ensureXmltvGuide(MediaItem channel);
    void rememberXmltvGuide(const QString& id, QList<EpgProgram> programmes);
    void scheduleXmltvGuidePrefetch(const MediaItem& channel) const;
    // (from, to) in UTC milliseconds since the epoch.
    std::pair<int64_t, int64_t> xmltvWindowMs(const MediaItem& channel) const;
    // The favourite and recent channels' guides, read ahead from the database.
    QCoro::Task<> prefetchPinnedXmltvGuides();

    // ---- lookups (at: now when none) ----
    std::optional<EpgProgram> programAt(const MediaItem& channel, const DateTime& at) const override;
    std::optional<EpgProgram> nowPlayingFor(const MediaItem& channel) const override;
    std::optional<EpgProgram> nextProgramFor(const MediaItem& channel,
                                             std::optional<DateTime> at = std::nullopt) const;
    std::optional<EpgProgram> previousProgramFor(const MediaItem& channel) const;
    QList<EpgProgram> nearbyPrograms(const MediaItem& channel, int after, int before,
                                     std::optional<DateTime> at = std::nullopt) const;
    struct OnNow {
        MediaItem channel;
        EpgProgram program;
    };
    // Cached until the guide revision, the live channel list or the parental stamp changes.
    QList<OnNow> onNowChannels(int limit);

    // ---- caches ----
    const QHash<QString, QList<EpgProgram>>& epgByChannel() const { return m_epgByChannel; }
    const QHash<QString, QList<EpgProgram>>& xmltvGuideCache() const { return m_xmltvGuideCache; }
    const QStringList& xmltvGuideRecency() const { return m_xmltvGuideRecency; }
    int xmltvGuideReadsRunning() const { return int(m_xmltvGuidePrefetching.size()); }
    // A load applied: every per-channel answer is asked again.
    void clearEpgByChannel();
    // Memory pressure: the database reads kept per guide channel go.
    void dropMemoryCaches();

Q_SIGNALS:
    void guidesChanged();

private:
    LibraryEpg& epg() const;
    std::optional<IptvSource> sourceOf(const MediaItem& channel) const;
    std::pair<DateTime, DateTime> defaultWindow(const MediaItem& channel) const;
    static QList<EpgProgram> within(const QList<EpgProgram>& programmes, const DateTime& from,
                                    const DateTime& to);
    const EpgLookupIndex* ensureEpgChannelIndex() const;
    bool serverRetryDue(const QString& key) const;
    QCoro::Task<QList<EpgProgram>> fetchServerGuide(IptvSource source, MediaItem channel);
    QCoro::Task<> readXmltvGuide(MediaItem channel, QString id);
    void guideChanged(bool notify);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;

    QHash<QString, QList<EpgProgram>> m_epgByChannel;
    QSet<QString> m_guideFetchesInFlight;
    // Keys whose server guide failed transiently: when (monotonic µs) they may be asked again.
    QHash<QString, int64_t> m_serverRetryAt;

    QHash<QString, QList<EpgProgram>> m_xmltvGuideCache;
    QStringList m_xmltvGuideRecency; // least recently stored first
    mutable QSet<QString> m_xmltvGuidePrefetching;
    // Grows when the caches are emptied; a read that started before keeps nothing.
    uint64_t m_cacheGeneration = 0;

    // The in-memory guide's index when the guide theme holds none, with what it was built from.
    mutable std::optional<EpgLookupIndex> m_ownLookupIndex;
    mutable QList<EpgProgram> m_ownIndexPrograms;
    mutable QHash<QString, QString> m_ownIndexNames;

    struct OnNowCache {
        QList<OnNow> entries;
        // The walk ran out of candidates before the limit: a longer limit finds no more.
        bool complete = false;
        int epgRevision = -1;
        int liveGeneration = -1;
        bool hasLiveDb = false;
        QString lockStamp;
    };
    std::optional<OnNowCache> m_onNow;

    std::shared_ptr<const ProgrammeLookup> m_lookupHandle;
};

} // namespace zelv

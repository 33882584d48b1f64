#pragma once

// The series shell of an episode, its neighbours, skip segments and edition switching.
//
// Episode items come from history, downloads, my list, trackers and links, often without a
// series the library still holds; the shell lookups find one (rejecting platform shelves that
// stand as series), repair shell titles that are only episode labels, or make one up from the
// episode's ids and titles. The id and title lookups use indexes rebuilt only when the
// catalogue, the watchlist, the history, the on-demand cache or the details cache changed.

#include "foundation/async/shared_task.h"
#include "library/details/details_cache.h"
#include "models/episode_play_variant.h"
#include "models/media_item.h"
#include "models/media_segment_bundle.h"
#include "models/series_episode.h"
#include "models/series_info.h"
#include "services/segments/segment_resolver.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class EpisodeNavigation final : public QObject {
    Q_OBJECT

public:
    // A resolved bundle is reused for a week; a lookup whose services failed is asked again
    // after a minute.
    static constexpr std::chrono::seconds kSegmentMaxAge{604800};
    static constexpr std::chrono::seconds kSegmentRetryAfter{60};

    EpisodeNavigation(LibraryContext& ctx, LibraryProvider& lib);
    ~EpisodeNavigation() override;

    // ---- series shells ----
    // The series item the episode belongs to, healed; else one made from its ids and titles;
    // none when nothing names a series.
    std::optional<MediaItem> seriesShellForEpisode(const MediaItem& item);
    std::optional<MediaItem> findSeriesShell(const QString& seriesId);
    // The series item whose stream id, id or series id is the episode's series id.
    std::optional<MediaItem> seriesForEpisode(const MediaItem& item);
    // The catalogue or watchlist series that shares the most external ids with the episode.
    std::optional<MediaItem> seriesShellByExternalIds(const MediaItem& item);
    std::optional<QString> seriesTitleForOrphanEpisode(const MediaItem& item);
    static std::optional<QString> seriesNameFromHistorySubtitle(const MediaItem& item);
    static std::optional<QString> syntheticSeriesIdForEpisode(const MediaItem& item);
    MediaItem healSeriesShellTitle(const MediaItem& shell, const MediaItem& item);
    // A streaming platform's name standing as a series.
    static bool looksLikeHouseShelf(const MediaItem& series);
    static bool isPlatformSeriesShell(const MediaItem& shell, const std::optional<QString>& expectedTitle);
    // "Episode 3", "ép 12", "EP4".
    static bool isBareEpisodeTitle(QStringView title);

    // ---- adjacent episodes ----
    QCoro::Task<std::optional<MediaItem>> nextEpisodeItem(MediaItem item);
    QCoro::Task<std::optional<MediaItem>> previousEpisodeItem(MediaItem item);
    // The item completed with its series link, numbers and play URL; the item itself when nothing
    // is to be done or nothing is found.
    QCoro::Task<MediaItem> normalizeEpisodeForPlayback(MediaItem item);
    QCoro::Task<std::optional<MediaItem>> playableAdjacentEpisode(SeriesEpisode episode, MediaItem series);
    QCoro::Task<SeriesInfo> seriesInfoForAdjacentEpisodes(MediaItem series, MediaItem item);
    // In series order; -1 when the series does not list the item.
    static int episodeIndexInSeries(const QList<SeriesEpisode>& order, const MediaItem& item);

    // ---- skip segments ----
    // The item's own segments, the cache, the media server, then the segment services.
    QCoro::Task<MediaSegmentBundle> segmentsFor(MediaItem item);

    // ---- versions and languages ----
    QCoro::Task<std::optional<MediaItem>> switchEpisodeVariant(MediaItem item, EpisodePlayVariant variant);
    // The variant or edition offering the language; none when there is nothing to switch to.
    QCoro::Task<std::optional<MediaItem>> switchToLanguageEdition(bool audio, MediaItem item,
                                                                  QString language);

    // ---- series order ----
    static QList<SeriesEpisode> flattenedEpisodes(const SeriesInfo& info);
    // Up to `count` episodes after the one numbered so; empty when it is missing or the last.
    static QList<SeriesEpisode> episodesAfter(const QList<SeriesEpisode>& order, int64_t season,
                                              int64_t episode, int count);
    // The one episode before it; empty when it is missing or the first.
    static QList<SeriesEpisode> episodesBefore(const QList<SeriesEpisode>& order, int64_t season,
                                               int64_t episode);

    // How often the lookup indexes were built (each only when its lists changed).
    int seriesIndexBuilds() const { return m_seriesIndexBuilds; }
    int titleIndexBuilds() const { return m_titleIndexBuilds; }

private:
    struct SeriesIndex;
    struct TitleIndex;
    void ensureSeriesIndex();
    void ensureTitleIndex();
    std::optional<MediaItem> seriesOf(const MediaItem& item);
    QCoro::Task<SegmentResolution> resolveSegments(MediaItem item);
    void storeSegments(const MediaSegmentBundle& bundle);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    std::unique_ptr<SeriesIndex> m_seriesIndex;
    std::unique_ptr<TitleIndex> m_titleIndex;
    int m_seriesIndexBuilds = 0;
    int m_titleIndexBuilds = 0;
    // Segment lookups running, and when a key's services last failed (monotonic micros).
    QHash<QString, SharedTask<SegmentResolution>> m_segmentsInFlight;
    QHash<QString, int64_t> m_segmentFailedAt;
};

} // namespace zelv

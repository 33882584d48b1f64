#pragma once

// Series info and the custom catalogue's details and series shells.
//
// A series comes as seasons with episodes from its source: the Xtream or Stalker series info,
// the custom catalogue's series shell (or its episode rows in the catalogue), else the seasons
// of its details record. A catalogue shell is fetched at most once at a time per shell key and
// merged into the cached one without losing episode links resolved in between.

#include "foundation/async/shared_task.h"
#include "models/iptv_source.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/series_episode.h"
#include "models/series_episode_details.h"
#include "models/series_info.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

// The named arguments of a shell fetch: fetch the item even with a good cached shell, and merge
// the fresh shell into this one.
struct CatalogShellFetch {
    bool forceRefresh = false;
    std::optional<MediaDetails> mergeWith{};
};

class SeriesLoader final : public QObject {
    Q_OBJECT

public:
    // A shell this old is fetched again by a refresh.
    static constexpr int64_t kShellStaleMicros = 1'800'000'000;
    // An episode listing that failed for the network or the server is asked again after this.
    static constexpr int64_t kEpisodesRetryMicros = 60'000'000;

    SeriesLoader(LibraryContext& ctx, LibraryProvider& lib);

    // The series as seasons with episodes, from its source (user-facing work).
    QCoro::Task<SeriesInfo> loadSeriesInfo(MediaItem series);
    // The same, fetching a catalogue shell again when forced or stale; other series load as
    // loadSeriesInfo does.
    QCoro::Task<SeriesInfo> refreshSeriesInfo(MediaItem series, bool force = false);
    // loadSeriesInfo without the tracker step. Fails with "Series details unavailable" when
    // nothing yields the series; source failures pass through.
    QCoro::Task<SeriesInfo> loadSeriesInfoRaw(MediaItem series);
    SeriesInfo seriesInfoFromDetails(const MediaItem& series, const MediaDetails& details) const;
    // A cached row as an episode; an episode resolved for playback wins over the row.
    SeriesEpisode seriesEpisodeFromDetails(const MediaItem& series, const SeriesEpisodeDetails& row) const;
    // A catalogue series from its shell, else its episode items in the catalogue, else alone.
    QCoro::Task<SeriesInfo> seriesInfoFromCatalog(MediaItem series);

    // ---- custom catalogue shells ----
    // The custom catalogue source of the item with a catalogue URL; none otherwise.
    std::optional<IptvSource> customCatalogSourceFor(const MediaItem& item) const;
    // The id the catalogue knows the item by: its trimmed stream id, else its id.
    static QString customCatalogRemoteId(const MediaItem& item);
    // "<source id>|shell|<remote id>".
    static QString customCatalogShellKey(const IptvSource& source, const QString& remoteId);
    // The cached shell: under the item's details id (else its id), its id, then the remote id.
    std::optional<MediaDetails> cachedShellFor(const MediaItem& item, const QString& remoteId) const;
    // The shell when the cached one is good enough, else fetched once for all callers of a key.
    QCoro::Task<std::optional<MediaDetails>> ensureCustomCatalogDetails(MediaItem item);

    // Fetches the item and, when its record has no episodes, the episodes; caches the record
    // and adds the answer's playable items to the catalogue. Never fails: any failure answers
    // the cached shell.
    QCoro::Task<std::optional<MediaDetails>> fetchCustomCatalogShell(std::optional<MediaDetails> cached,
                                                                     MediaItem item, QString remoteId,
                                                                     QString shellKey, IptvSource source,
                                                                     CatalogShellFetch options = {});
    MediaDetails mergeSeriesShellDetails(const MediaDetails& older, const MediaDetails& fresh) const;
    SeriesEpisodeDetails mergeEpisodeStub(const std::optional<SeriesEpisodeDetails>& older,
                                          const SeriesEpisodeDetails& fresh) const;
    static bool seasonsHaveEpisodeRows(const MediaDetails& details);
    // Shells cached before the catalogue sent play variants: links, but no variant anywhere.
    static bool legacySeasonsMissingPlayVariants(const MediaDetails& details);
    // The same, for a shell not fetched in this library's life: one fetched since holds what the
    // catalogue sends now, and episodes resolved into it give links without variants.
    bool legacyShell(const MediaDetails& details, const QString& shellKey) const {
        return !m_freshShells.contains(shellKey) && legacySeasonsMissingPlayVariants(details);
    }
    // No updatedAt, or 30 minutes or more since it on the library's clock.
    bool isCustomCatalogShellStale(const MediaDetails& details) const;

    // Shell keys fetched (or found missing) since this library was made.
    const QSet<QString>& freshCustomCatalogShells() const { return m_freshShells; }
    bool shellFetchInFlight(const QString& shellKey) const { return m_shellInFlight.contains(shellKey); }

private:
    QCoro::Task<std::optional<MediaDetails>> fetchShellBody(std::optional<MediaDetails> cached,
                                                            MediaItem item, QString remoteId,
                                                            QString shellKey, IptvSource source,
                                                            CatalogShellFetch options);
    QCoro::Task<SeriesInfo> withTrackerStep(MediaItem series, SeriesInfo info);
    // Adds the answer's details (under its own ids, never over another's record); answers its
    // playable items, for the catalogue.
    QList<MediaItem> takeAnswerDetails(const QString& remoteId, const QList<MediaItem>& items,
                                       const QMap<QString, MediaDetails>& details);
    bool episodesRetryDue(const QString& shellKey) const;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    QHash<QString, SharedTask<std::optional<MediaDetails>>> m_shellInFlight;
    QSet<QString> m_freshShells;
    // Shell keys whose episode listing failed for the network or the server: when to ask again.
    QHash<QString, int64_t> m_episodesRetryAt;
};

} // namespace zelv

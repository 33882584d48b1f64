#pragma once

// What the tracking services know of the user's viewing, carried into the local history and
// catalogue. Only what the user would resume enters the history: films with partial progress
// and, per series, its partly watched or next episode. Watched episodes and finished titles stay
// with the stored statuses; a loaded series gets its watched episodes back from them.

#include "base/date_time.h"
#include "ingest/metadata/simkl_match_index.h"
#include "models/media_item.h"
#include "models/tracker_status_entry.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace zelv {

class TimerSource;

using ItemList = std::shared_ptr<const QList<MediaItem>>;

struct TrackerProgressApplySummary {
    QString title{};
    QString id{}; // the entry's identity key
    int marked = 0;
    std::optional<int64_t> watched{};
    std::optional<int64_t> total{};
    std::optional<QString> next{};
    bool isMovie = false;
    std::optional<double> progress{};

    // "id=… title=… …": the text after "apply " in a merge log line.
    QString toLogLine() const;
};

struct TrackerProgressMergeResult {
    ItemList history{};
    ItemList catalog{};
    bool changed = false;
    QList<TrackerProgressApplySummary> applied{};
    int episodesMarked = 0;
    int moviesUpdated = 0;
    // A series load only: the ids of the real episodes the status says were watched, in
    // episode order. They stay with the loaded series, never in the history.
    QStringList watchedEpisodeIds{};
};

// One known episode of a series, as its loaded seasons list it.
struct TrackerEpisodeRef {
    QString id{};
    int64_t season = 0;
    int64_t episode = 0;
    std::optional<QString> title{};
    QString playUrl{};
};

// The pools the match index is built from; catalogue items win ties.
struct TrackerMatchPools {
    ItemList catalog{};
    ItemList history{};
    ItemList watchlist{};
    ItemList vodItems{};

    QList<MediaItem> chained() const;
};

QCoro::Task<SimklMatchIndex> buildTrackerMatchIndex(TrackerMatchPools pools, TimerSource& timers);

class TrackerProgressMerger {
public:
    static inline const QString kUpNextTag = QStringLiteral("continue-up-next");
    // An episode numbered from counts, without the series' episode list.
    static inline const QString kGuessTag = QStringLiteral("tracker-guess");
    static constexpr int kHistoryLimit = 200;

    // Gives the loop a slice first (twice for large inputs), then merges in one piece: on a worker
    // thread for large inputs (more than 24 entries or a catalogue above 4,000 items), on the loop
    // otherwise.
    static QCoro::Task<TrackerProgressMergeResult>
    applyEntriesAsync(ItemList catalog, QList<TrackerStatusEntry> entries, ItemList history,
                      std::shared_ptr<const SimklMatchIndex> index, const Clock* clock = nullptr);
    static TrackerProgressMergeResult applyEntries(const ItemList& catalog,
                                                   const QList<TrackerStatusEntry>& entries,
                                                   const ItemList& history, const SimklMatchIndex& index,
                                                   const Clock& clock = Clock::system());
    // One series whose seasons were just loaded, against its real episodes.
    static TrackerProgressMergeResult applySeriesEpisodes(const ItemList& catalog,
                                                          const TrackerStatusEntry& entry,
                                                          const QList<TrackerEpisodeRef>& refs,
                                                          const ItemList& history, const MediaItem& series,
                                                          const Clock& clock = Clock::system());

    static bool entryCarriesProgress(const TrackerStatusEntry& entry);
    // A film, a show or unknown, for typed TMDB agreement.
    static std::optional<MatchKind> entryKind(const TrackerStatusEntry& entry);
    static bool seasonEpisodeIsNextUp(const TrackerStatusEntry& entry);
    using Pair = std::pair<int64_t, int64_t>;
    static QList<Pair> resolveWatchedPairs(const TrackerStatusEntry& entry,
                                           const QList<TrackerEpisodeRef>& refs);
    static std::optional<Pair> resolveNextEpisode(const TrackerStatusEntry& entry,
                                                  const QList<TrackerEpisodeRef>& refs,
                                                  const QList<Pair>& watched);
    static QString formatSe(int64_t season, int64_t episode);
    static QString seriesKey(const MediaItem& series);
    static QString trackerEpisodeId(const MediaItem& series, int64_t season, int64_t episode);

    // An insertion-ordered id -> item map; writing a present id keeps its place.
    class ItemMap {
    public:
        ItemMap() = default;
        explicit ItemMap(const QList<MediaItem>& items);
        void put(const MediaItem& item);
        void remove(const QString& id);
        const MediaItem* find(const QString& id) const;
        bool contains(const QString& id) const { return m_index.contains(id); }
        bool isEmpty() const { return m_index.isEmpty(); }
        // A put or a remove happened since it was built.
        bool dirty() const { return m_dirty; }
        QList<MediaItem> values() const;
        template <typename F> void forEach(F f) const {
            for (const auto& slot : m_slots)
                if (slot) f(*slot);
        }
        // A superset of the episodes numbered season and episode that may belong to the series
        // (by series id, own id or a shared TMDB, AniList, SIMKL or IMDb id), in forEach order.
        template <typename F>
        void forEachEpisodeOf(const MediaItem& series, const QString& key, int64_t season, int64_t episode,
                              F f) const {
            for (const qsizetype slot : episodeSlots(series, key, season, episode))
                f(*m_slots.at(slot));
        }

    private:
        QList<qsizetype> episodeSlots(const MediaItem& series, const QString& key, int64_t season,
                                      int64_t episode) const;
        void indexEpisode(qsizetype slot);
        void unindexEpisode(qsizetype slot);

        QList<std::optional<MediaItem>> m_slots;
        QHash<QString, qsizetype> m_index;
        // Slots of the numbered episodes by each identity they may be matched on, with season and
        // episode, ascending: a series merge looks its episode up once per entry, which a scan of
        // the whole history made quadratic.
        QHash<QString, QList<qsizetype>> m_episodes;
        bool m_dirty = false;
    };

    struct EpisodeWrite {
        std::optional<QString> episodeId{};
        int64_t season = 0;
        int64_t episode = 0;
        std::optional<QString> title{};
        double progress = 0;
        QString playUrl{};
        bool upNext = false;
        bool guess = false;
        std::optional<DateTime> watchTime{};
        const Clock* clock = nullptr;
    };
    // Writes one episode into the history map (and the catalogue map for a catalogue episode);
    // false when there was nothing worth writing.
    static bool upsertEpisodeProgress(ItemMap& catalogUpdates, const TrackerStatusEntry& entry,
                                      ItemMap& history, const MediaItem& series, const EpisodeWrite& w);
    static const MediaItem* findHistoryEpisode(const ItemMap& history, int64_t episode, int64_t season,
                                               const MediaItem& series, const QString& seriesKey);
    static bool looseSeriesIdMatch(const MediaItem& item, const MediaItem& series);
    static bool isGenericEpisodeTitle(const QString& title);

private:
    struct SeriesOutcome {
        bool changed = false;
        int marked = 0;
        std::optional<QString> label{};
        QStringList watchedIds{};
    };
    static SeriesOutcome applySeriesProgress(ItemMap& catalogUpdates, const TrackerStatusEntry& entry,
                                             ItemMap& history, const QList<TrackerEpisodeRef>& refs,
                                             const MediaItem& series, const Clock& clock);
    static TrackerProgressApplySummary summaryForEntry(const TrackerStatusEntry& entry, int marked,
                                                       const std::optional<QString>& label);
    static TrackerProgressMergeResult finish(const ItemList& history, const ItemList& catalog,
                                             const ItemMap& historyMap, const ItemMap& catalogUpdates,
                                             bool changed, QList<TrackerProgressApplySummary> summaries,
                                             int marked, int moviesUpdated = 0,
                                             const QHash<QString, const MediaItem::Data*>& sources = {});
};

} // namespace zelv

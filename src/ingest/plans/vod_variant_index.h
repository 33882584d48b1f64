#pragma once

// Groups the on-demand items of all sources into families: every copy of one film or series,
// keyed by its TMDB, IMDb or AniList identity when one is known, else by its title and year,
// best variant first. The canonical map sends group keys and name aliases to the family they
// ended in, so a later item with the same title finds its family.
//
// The index is computed from packed variant rows (what the rules read of an item), which are
// cheap to hand to a worker thread.

#include "base/ordered_map.h"
#include "base/text_ids.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zelv {

struct VodVariantRow {
    QString id{};
    QString title{};
    std::optional<QString> originalTitle{};
    std::optional<int64_t> year{};
    std::optional<QString> sourceId{};
    std::optional<int64_t> tmdbId{}; // the item's own, else one found in its texts
    std::optional<QString> imdbId{};
    std::optional<int64_t> anilistId{};
    bool isSeries = false;
    QString origin{}; // the MediaOrigin name
    std::optional<QString> group{};
    std::optional<QString> subtitle{};
    QStringList audioLanguages{};
    QStringList subtitleLanguages{};
    bool hasExtSubs = false;
    QStringList subLangs{};        // languages of the external subtitles
    QStringList audioTrackLangs{}; // languages of the external audio tracks

    bool operator==(const VodVariantRow&) const = default;
};

struct VodVariantIndexData {
    OrderedMap<QStringList> families{}; // family key → ids, best first; in order of first appearance
    OrderedMap<QString> canonical{};    // group key or name alias → family key

    bool operator==(const VodVariantIndexData&) const = default;
};

// The same index as plain entries, keys distinct and in the index's order: for a caller that
// files them in maps of its own.
struct VodVariantIndexEntries {
    QList<std::pair<QString, QStringList>> families{};
    QList<std::pair<QString, QString>> canonical{};
};

// The group keys and name aliases of rows as ids of interned texts, row by row: a caller that
// packs its rows one at a time keys each while the item's texts are still in the processor's
// caches (a pool read in hash order would fetch every title from memory again). Ranked, each
// row's rank is taken as well, for a caller that keeps the items rather than the rows.
class VodVariantRowKeys {
public:
    explicit VodVariantRowKeys(qsizetype expectedRows = 0, bool ranked = false);

    // Keys the row at `place`: the next one, or one keyed before (its keys are replaced).
    void key(qsizetype place, const VodVariantRow& row);
    qsizetype size() const { return qsizetype(m_key.size()); }

private:
    friend class VodVariantIndex;

    bool m_ranked = false;
    std::vector<int> m_rank; // per row, when ranked
    TextIds m_texts;
    std::vector<int> m_key;            // per row: the text of its group key, or -1
    std::vector<uint32_t> m_aliasFrom; // per row: its aliases' texts in m_aliases
    std::vector<uint32_t> m_aliasTo;
    std::vector<int> m_aliases;
    QString m_alias;      // one alias at a time, its room kept
    QString m_normalized; // one row's normalised title at a time, the same
};

class VodVariantIndex {
public:
    VodVariantIndex() = delete;

    static VodVariantRow packRow(const MediaItem& item);
    // On the calling thread.
    static VodVariantIndexData buildPacked(const QList<VodVariantRow>& rows);
    static VodVariantIndexEntries buildEntries(const QList<VodVariantRow>& rows);
    // The same over the items the ranked keys were taken of, place for place: of the items only
    // the ids, and the titles and sources of editions of equal rank, are read.
    static VodVariantIndexEntries buildEntries(const QList<MediaItem>& items, const VodVariantRowKeys& keys);
    // (canonical, families) of the items, on the calling thread.
    static std::pair<OrderedMap<QString>, OrderedMap<QStringList>>
    clusterItems(const QList<MediaItem>& items);
    static QCoro::Task<VodVariantIndexData> buildInIsolate(QList<VodVariantRow> rows);
    // No worker for no rows, one worker computation under 400 rows, else the streaming exchange.
    static QCoro::Task<VodVariantIndexData> buildChunksInIsolate(QList<QList<VodVariantRow>> chunks);

    // The family key a row is filed under before clustering; none when it has no usable name.
    static std::optional<QString> groupKeyOf(const VodVariantRow& row);
    // The variant score: language, origin, 4K, ids, audio and subtitle bonuses.
    static int rankOf(const VodVariantRow& row);

private:
    // The clustering of keyed rows; `members` gives each row's id, title, source and rank.
    template <typename Members>
    static VodVariantIndexEntries cluster(const VodVariantRowKeys& keys, const Members& members);
};

} // namespace zelv

#pragma once

// Which local item a tracker entry stands for: an index over local items by their AniList,
// TMDB, Simkl, TVDB and IMDb ids, series ids and normalised titles (with a prefix bucket for
// loose title matches). Built from a pool, queried, then dropped; never holds an episode or a
// live channel.

#include "models/media_item.h"
#include "models/metadata/simkl_ids.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zelv {

class TimerSource;

// What a query is known to stand for. TMDB numbers films and series apart, so its id agrees only
// between the same kinds: a show with a series item, a film with any other.
enum class MatchKind { film, show };

class SimklMatchIndex {
public:
    SimklMatchIndex() = default;
    explicit SimklMatchIndex(const QList<MediaItem>& items) { addAll(items); }

    void addAll(const QList<MediaItem>& items);
    void add(const MediaItem& item);
    // Adds every item, giving the loop 1 ms once 8 ms of work have passed, checked every
    // yieldEvery items (never for 0 or less).
    static QCoro::Task<SimklMatchIndex> buildAsync(QList<MediaItem> items, TimerSource& timers,
                                                   int yieldEvery = 256);

    // The best item for the ids, else by title (exact, then loose within the prefix bucket)
    // within a year of the given one; none when nothing agrees. A known kind keeps a TMDB id from
    // agreeing with an item of the other kind.
    std::optional<MediaItem> match(const SimklIds& ids, const std::optional<QString>& title = std::nullopt,
                                   std::optional<int64_t> year = std::nullopt,
                                   std::optional<MatchKind> kind = std::nullopt) const;
    std::optional<MediaItem> seriesById(const std::optional<QString>& id) const;

    // Lower-case ASCII letters and digits of the title, bracketed parts and season markers out.
    static QString normTitle(const QString& title);
    static QString titlePrefix(const QString& key);
    static bool normKeysLooselyMatch(const QString& a, const QString& b);

private:
    // Each key's list, in the order it was added: a chain of positions in one node array, so a
    // large index is a few big allocations rather than one list per key.
    template <typename K> class Chains {
    public:
        // Answers the list's length after the append.
        int append(const K& key, qsizetype item) {
            Head& h = m_heads[key];
            const qsizetype at = qsizetype(m_nodes.size());
            m_nodes.push_back({item, -1});
            if (h.tail >= 0)
                m_nodes[size_t(h.tail)].next = at;
            else
                h.head = at;
            h.tail = at;
            return ++h.count;
        }
        template <typename F> void forEach(const K& key, F f) const {
            const auto it = m_heads.constFind(key);
            if (it == m_heads.cend()) return;
            for (qsizetype n = it->head; n >= 0; n = m_nodes[size_t(n)].next)
                f(m_nodes[size_t(n)].item);
        }
        bool contains(const K& key) const { return m_heads.contains(key); }
        void reserve(qsizetype keys, qsizetype nodes) {
            if (keys > m_heads.size()) m_heads.reserve(keys);
            m_nodes.reserve(size_t(nodes));
        }

    private:
        struct Head {
            qsizetype head = -1;
            qsizetype tail = -1;
            int count = 0;
        };
        struct Node {
            qsizetype item;
            qsizetype next;
        };
        QHash<K, Head> m_heads;
        std::vector<Node> m_nodes;
    };

    void addNormTitleKey(const QString& key, qsizetype item);
    // Room for the items ahead, so a large build never rehashes a full table in one step.
    void reserveFor(const QList<MediaItem>& items);
    // A title key's first five characters (letters and digits only) packed into one number.
    static uint64_t packedPrefix(const QString& key);

    QList<MediaItem> m_items; // every item added, once
    Chains<int64_t> m_anilist, m_tmdb, m_tvdb;
    Chains<QString> m_simkl, m_imdb, m_titles;
    QHash<QString, qsizetype> m_series;
    std::vector<QString> m_titleKeys; // each distinct title key, once
    Chains<uint64_t> m_prefixes;      // packed prefix -> positions in m_titleKeys
};

// A fresh index over the catalogue, history, watchlist and extra items, in that order.
std::optional<MediaItem>
matchSimklIdsToLocal(const SimklIds& ids, const QList<MediaItem>& catalog, const QList<MediaItem>& history,
                     const QList<MediaItem>& watchlist, const std::optional<QString>& title,
                     std::optional<int64_t> year, const QList<MediaItem>& extra = {});

} // namespace zelv

/*
 * Assembles the shelves of the live view in a fixed order and drops those that end up empty.
 * Except for the on-now shelf, the shelves draw through takeUnique() with one shared set of ids,
 * so an earlier shelf claims a channel and later ones pass over it. Reordering the calls therefore
 * changes the contents of the shelves as well as their sequence. The affinity shelf first gets its
 * group from topAffinityGroup(), which weighs recents and favourites.
 */
#include "models/recommendations/for_you_live_recommender.h"

#include <QHash>

namespace zelv {

QList<MediaItem> ForYouLiveRecommender::takeUnique(const QList<MediaItem>& items, QSet<QString>& seen,
                                                   int limit, const Keep& keep) {
    QList<MediaItem> taken;
    for (const MediaItem& item : items) {
        // Tested before anything is marked, so a limit of 0 or less takes nothing and leaves
        // `seen` untouched.
        if (taken.size() >= limit) break;
        // The filter runs before the id is recorded: a rejected item stays free for a later row.
        if (keep && !keep(item)) continue;
        if (seen.contains(item.id())) continue;
        seen.insert(item.id());
        taken.append(item);
    }
    return taken;
}

std::optional<QString> ForYouLiveRecommender::topAffinityGroup(const QList<MediaItem>& favorites,
                                                               const QList<MediaItem>& recents) {
    QHash<QString, int64_t> weights;
    // A QHash has no dependable iteration order, so the groups are also listed in the order they
    // first gained weight; the tie rule rests on this list.
    QStringList order;
    const auto add = [&](const MediaItem& item, int64_t weight) {
        // Groups are counted under their trimmed name, and items without one carry no weight.
        const QString group = item.group().value_or(QString()).trimmed();
        if (group.isEmpty()) return;
        auto it = weights.find(group);
        if (it == weights.end()) {
            order.append(group);
            weights.insert(group, weight);
        } else {
            *it += weight;
        }
    };
    // Weights fall by one per position: of n recents the first adds n and the last adds 1. Recents
    // in News, Sport, Sport give News 3 and Sport 2 + 1 = 3, a tie that News wins by coming first;
    // one favourite in Sport would lift it to 11.
    const qsizetype n = recents.size();
    for (qsizetype i = 0; i < n; ++i)
        add(recents.at(i), n - i);
    // Favourites add to what the recents gave, so a channel on both lists counts twice. Running
    // after the recents, they also lose ties against groups found there.
    for (const MediaItem& item : favorites)
        add(item, 8);
    std::optional<QString> best;
    int64_t bestWeight = 0;
    for (const QString& group : std::as_const(order)) {
        const int64_t weight = weights.value(group);
        // The strict comparison keeps the earlier group on equal weights.
        if (!best || weight > bestWeight) {
            best = group;
            bestWeight = weight;
        }
    }
    return best;
}

QList<ForYouShelf> ForYouLiveRecommender::build(const QList<MediaItem>& favorites, const ForYouLocale& locale,
                                                const QList<MediaItem>& localeSamples,
                                                const NowPlaying& nowPlaying, int perShelf,
                                                const QList<MediaItem>& recents) {
    QList<ForYouShelf> rows;
    QSet<QString> seen;
    const auto addRow = [&rows](QString id, QString title, std::optional<QString> subtitle,
                                QList<MediaItem> items) {
        if (items.isEmpty()) return;
        rows.append(ForYouShelf{std::move(id), std::move(title), std::move(subtitle), std::move(items)});
    };

    addRow(QStringLiteral("jump_back"), QStringLiteral("Jump back in"), QStringLiteral("Recently watched"),
           takeUnique(recents, seen, perShelf));
    addRow(QStringLiteral("favorites"), QStringLiteral("Favorites"), std::nullopt,
           takeUnique(favorites, seen, perShelf));

    // What airs now may repeat a channel of the rows above: it has a set of its own.
    QList<MediaItem> onNow;
    // An empty std::function throws when called, so without a lookup the whole row is skipped.
    if (nowPlaying) {
        QSet<QString> considered;
        for (const QList<MediaItem>* list : {&favorites, &recents, &localeSamples}) {
            for (const MediaItem& channel : *list) {
                // This leaves only the inner loop; each remaining list then stops at its first
                // item by the same test.
                if (onNow.size() >= perShelf) break;
                if (considered.contains(channel.id())) continue;
                // Recorded before the lookup, so a channel on several lists is asked about once,
                // even when nothing airs on it.
                considered.insert(channel.id());
                if (const std::optional<EpgProgram> programme = nowPlaying(channel))
                    onNow.append(channel.copyWith({.subtitle = programme->title()}));
            }
        }
    }
    addRow(QStringLiteral("on_now"), QStringLiteral("On now for you"),
           QStringLiteral("Airing on channels you know"), onNow);

    if (const std::optional<QString> top = topAffinityGroup(favorites, recents)) {
        // The row's own test compares the group as stored, blanks and all.
        const QString group = *top;
        // The lists are joined, but channels already placed above are skipped. What remains is the
        // overflow of the first two rows plus the samples: with a limit of 12, 20 favourites and
        // no recents, the 8 favourites left over can appear here if they belong to the group.
        addRow(
            u"because_" + group, QStringLiteral("Because you watch"), group,
            takeUnique(favorites + recents + localeSamples, seen, perShelf, [&group](const MediaItem& item) {
                return item.group().value_or(QString()) == group;
            }));
    }

    addRow(QStringLiteral("locale"), QStringLiteral("In your language"), u"Matched to " + locale.matchCode,
           takeUnique(localeSamples, seen, 2 * perShelf));

    if (rows.isEmpty() && !localeSamples.isEmpty()) {
        // Only reached with a limit below 1: the row above took the first sample otherwise.
        rows.append(ForYouShelf{QStringLiteral("locale"), QStringLiteral("Suggested for you"),
                                locale.tokens.mid(0, 2).join(u" · "),
                                takeUnique(localeSamples, seen, 2 * perShelf)});
    }
    return rows;
}

} // namespace zelv

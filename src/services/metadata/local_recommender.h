#pragma once

// The on-device recommender: the because-you-watched list from what the library hands it (a
// pool of titles, the history, the remote boosts and the favourites), without any network
// access. Stateless; the library creates one and keeps it, and caches its answers itself.

#include "base/date_time.h"
#include "models/media_item.h"
#include "models/recommendations/title_keys.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace zelv {

class LocalRecommender {
public:
    static constexpr int kRecommendLimit = 20;
    static constexpr int kGroupCap = 3;
    static constexpr int kGenreCap = 4;
    static constexpr int kContinueWatchingLimit = 36;
    static inline const QString kUpNextTag = QStringLiteral("continue-up-next");

    virtual ~LocalRecommender() = default;

    static bool isContinueUpNext(const MediaItem& item);
    // Strictly between 0.02 and 0.95, or an up-next episode below 0.95.
    static bool isContinueWatchingCandidate(const MediaItem& item);
    // The text under which two entries share one row of the shelf.
    static QString continueWatchingKey(const MediaItem& item, const TitleKeys& keys);
    // The candidates of the history, most recently watched first (no date sorts last), one per
    // continue-watching key, at most 36.
    QList<MediaItem> continueWatching(const QList<MediaItem>& history, const TitleKeys& keys) const;
    // The key under which two items count as one title for taste scoring.
    static QString tasteIdentityKey(const MediaItem& item);

    // At most 20 titles of the candidates, best first. history is most recent first; boosts are
    // keyed by tasteIdentityKey; favourites are most important first. now gives the recency
    // bonus and the evening hours (local time) that favour live channels. finished adds taste
    // keys known finished outside the history (a tracker's finished shows).
    QList<MediaItem> recommend(const QList<MediaItem>& candidates, const QList<MediaItem>& history,
                               const QHash<QString, double>& boosts, const QList<MediaItem>& favourites,
                               DateTime now, const QSet<QString>& finished = {}) const;

private:
    struct Scored {
        MediaItem item;
        double score = 0;
    };
    static QList<MediaItem> diversify(const QList<Scored>& scored);
    static QString primaryGenre(const MediaItem& item);
};

} // namespace zelv

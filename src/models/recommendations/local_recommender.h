#pragma once

// The on-device recommender: a class without fields; every call works only on its arguments.

#include "models/media_item.h"
#include "models/recommendations/title_keys.h"

#include <QList>
#include <QString>

namespace zelv {

class LocalRecommender {
public:
    static constexpr int kContinueWatchingLimit = 36;
    static inline const QString kUpNextTag = QStringLiteral("continue-up-next");

    // The entry's tags hold the up-next tag.
    static bool isContinueUpNext(const MediaItem& item);
    // Strictly between 0.02 and 0.95, or an up-next episode below 0.95.
    static bool isContinueWatchingCandidate(const MediaItem& item);
    // The text under which two entries share one row of the shelf.
    static QString continueWatchingKey(const MediaItem& item, const TitleKeys& keys);
    // The candidates of the history, most recently watched first (no date sorts last), one per
    // continue-watching key, at most 36.
    QList<MediaItem> continueWatching(const QList<MediaItem>& history, const TitleKeys& keys) const;
};

} // namespace zelv

#pragma once

// The order of the home screen's content types by the user's recent viewing, and the reveal
// phase from which each type's section shows.

#include "models/media_item.h"
#include "models/recommendations/home_type_affinity.h"

#include <QList>

#include <array>
#include <optional>

namespace zelv {

class HomeTypeOrder {
public:
    HomeTypeOrder() = delete;

    // Types whose scores differ by more than this are ordered by score.
    static constexpr double kRankGap = 0.75;
    static constexpr int kRankedHistory = 80;
    // The order by recent viewing: the first 80 history items, each (or each run of live items,
    // counting its distinct channels up to 4) weighted 0.9 to the power of its step. Without a
    // classified item: the stored order, completed, or the default order.
    static QList<HomeContentType> rank(const QList<MediaItem>& history,
                                       const std::optional<QList<HomeContentType>>& stored);
    // The default order, with a type moved before another only when its score is more than the
    // gap above; scores by type (live, films, series).
    static QList<HomeContentType> orderByScores(const std::array<double, 3>& scores);
    // The first type that is not live; films when there is none.
    static HomeContentType firstVodType(const QList<HomeContentType>& order);
    // The reveal phase from which the type's section shows.
    static int minRevealPhase(HomeContentType type, const QList<HomeContentType>& order);
};

} // namespace zelv

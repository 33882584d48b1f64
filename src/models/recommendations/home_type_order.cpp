/*
 * Ranks the content types by scoring the front of the viewing history, and derives section
 * placement from an order. rank() gives each film, episode or unbroken run of live items one step
 * of a decaying weight, then hands the sums to orderByScores(), which moves a type only on a clear
 * lead. The scores are indexed by the enum value, so their layout follows HomeContentType.
 */
#include "models/recommendations/home_type_order.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {
constexpr int kTypeCount = 3;

int indexOf(HomeContentType t) {
    return static_cast<int>(t);
}

// One channel however it was reached: the stream first, then the channel, then the entry.
QString liveIdentity(const MediaItem& item) {
    if (const QString stream = item.streamId().value_or(QString()).trimmed(); !stream.isEmpty())
        return u"stream:" + stream;
    if (const QString channel = item.channelId().value_or(QString()).trimmed(); !channel.isEmpty())
        return u"ch:" + channel;
    return u"id:" + item.id();
}
} // namespace

QList<HomeContentType> HomeTypeOrder::orderByScores(const std::array<double, 3>& scores) {
    // Only neighbours are compared, and three passes let the last type reach the front. Scores of
    // 1, 1.5 and 2.5 for live, films and series first move series past films (lead 1.0), then past
    // live (lead 1.5); films stay behind live, leading by just 0.5.
    QList<HomeContentType> order = HomeTypeAffinity::defaultOrder();
    // A stable pass over three entries: a later type passes an earlier one only by a clear lead.
    for (int pass = 0; pass < kTypeCount; ++pass)
        for (int i = 0; i + 1 < order.size(); ++i)
            if (scores[indexOf(order[i + 1])] - scores[indexOf(order[i])] > kRankGap)
                order.swapItemsAt(i, i + 1);
    return order;
}

// The first item weighs most, so the history must come newest first. Film, film, live gives films
// 1 + 0.9 = 1.9 and live 0.81; the lead of 1.09 exceeds the gap and films move to the front.
QList<HomeContentType> HomeTypeOrder::rank(const QList<MediaItem>& history,
                                           const std::optional<QList<HomeContentType>>& stored) {
    std::array<double, 3> scores{0, 0, 0};
    bool classified = false;
    int step = 0;
    QSet<QString> runChannels;
    bool inLiveRun = false;
    double runWeight = 0;
    // Books a finished live run, and does nothing when none is open. The cap keeps channel hopping
    // from swamping the rest: ten distinct channels count as four.
    auto closeRun = [&] {
        if (!inLiveRun) return;
        scores[indexOf(HomeContentType::live)] += runWeight * std::min<qsizetype>(runChannels.size(), 4);
        inLiveRun = false;
        runChannels.clear();
    };
    const qsizetype n = std::min<qsizetype>(history.size(), kRankedHistory);
    for (qsizetype i = 0; i < n; ++i) {
        const MediaItem& item = history[i];
        std::optional<HomeContentType> type;
        switch (item.kind()) {
        case MediaKind::live:
        case MediaKind::catchup:
            type = HomeContentType::live;
            break;
        case MediaKind::series:
            type = HomeContentType::series;
            break;
        case MediaKind::vod:
        case MediaKind::local:
        case MediaKind::network:
            type = item.isEpisode() ? HomeContentType::series : HomeContentType::movies;
            break;
        }
        // An item of a kind not listed above is passed over without using a step or ending a live
        // run.
        if (!type) continue;
        classified = true;
        if (*type == HomeContentType::live) {
            if (!inLiveRun) {
                inLiveRun = true;
                // The weight is fixed when the run opens, and the run uses one step however many
                // items it holds.
                runWeight = std::pow(0.9, step++);
            }
            runChannels.insert(liveIdentity(item));
            continue;
        }
        // The run has to be closed before this item is scored, so that the next live item opens a
        // new one at a later step.
        closeRun();
        scores[indexOf(*type)] += std::pow(0.9, step++);
    }
    // A history that ends in live items leaves its run open; without this call the run's score
    // would be lost.
    closeRun();
    // Zero scores would yield the default order and ignore the stored one, hence the separate
    // flag.
    if (!classified)
        return stored ? HomeTypeAffinity::sanitizeOrder(*stored) : HomeTypeAffinity::defaultOrder();
    return orderByScores(scores);
}

HomeContentType HomeTypeOrder::firstVodType(const QList<HomeContentType>& order) {
    for (HomeContentType t : order)
        if (t != HomeContentType::live) return t;
    return HomeContentType::movies;
}

int HomeTypeOrder::minRevealPhase(HomeContentType type, const QList<HomeContentType>& order) {
    // Completing the order first guarantees that each of the three types is found below, even if
    // the caller's list is short.
    const QList<HomeContentType> o = HomeTypeAffinity::sanitizeOrder(order);
    const qsizetype at = o.indexOf(type);
    if (type == HomeContentType::live) return static_cast<int>(at); // 0 first, 1 between, 2 last
    // Film and series sections start at phase 1, and live ones ahead of them do not count. In
    // films, live, series the phases are films 1, live 1 and series 2; with live in front, live
    // gets 0.
    int vodBefore = 0;
    for (qsizetype i = 0; i < at; ++i)
        if (o[i] != HomeContentType::live) ++vodBefore;
    return vodBefore + 1;
}

} // namespace zelv

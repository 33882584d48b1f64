#include "models/recommendations/home_type_order.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {
constexpr auto L = HomeContentType::live;
constexpr auto M = HomeContentType::movies;
constexpr auto S = HomeContentType::series;
} // namespace

TEST(HomeTypeOrder, RankByRecentViewing) {
    using Order = QList<HomeContentType>;
    // Scores closer than the gap keep the default order.
    struct Gap {
        std::array<double, 3> scores;
        Order expected;
    };
    const Gap gaps[] = {
        {{0, 0, 0.75}, Order{L, M, S}}, {{0, 0, 0.76}, Order{S, L, M}},
        {{0, 0.76, 0}, Order{M, L, S}}, {{1.0, 0.25, 1.5}, Order{L, S, M}}, // series pass films, not live
        {{0, 2, 1}, Order{M, S, L}},
    };
    for (const Gap& g : gaps)
        EXPECT_EQ(HomeTypeOrder::orderByScores(g.scores), g.expected)
            << g.scores[0] << " " << g.scores[1] << " " << g.scores[2];

    auto item = [](MediaKind kind, int i, std::optional<int64_t> episode = std::nullopt) {
        return MediaItem({.id = u"i"_s + QString::number(i),
                          .title = u"t"_s,
                          .kind = kind,
                          .channelId = u"ch"_s + QString::number(i),
                          .episodeNumber = episode});
    };
    // Ten films and one episode: films far ahead, the series behind the untouched live type.
    QList<MediaItem> history;
    for (int i = 0; i < 10; ++i)
        history << item(MediaKind::vod, i);
    history << item(MediaKind::vod, 10, 1);
    EXPECT_EQ(HomeTypeOrder::rank(history, std::nullopt), (Order{M, L, S}));
    // A run of live channels is one step counting its distinct channels (up to 4).
    const QList<MediaItem> live = {item(MediaKind::live, 1), item(MediaKind::live, 2),
                                   item(MediaKind::catchup, 3), item(MediaKind::vod, 4)};
    EXPECT_EQ(HomeTypeOrder::rank(live, std::nullopt), (Order{L, M, S}));
    // The run's channels are told apart by stream, then channel, then entry: one stream under two
    // entries, or one channel written with blanks, is one channel, so three films pass it.
    auto liveEntry = [](QString id, std::optional<QString> stream, std::optional<QString> channel) {
        return MediaItem(
            {.id = id, .title = u"t"_s, .kind = MediaKind::live, .channelId = channel, .streamId = stream});
    };
    const QList<MediaItem> films = {item(MediaKind::vod, 7), item(MediaKind::vod, 8),
                                    item(MediaKind::vod, 9)};
    struct Run {
        QList<MediaItem> run;
        Order expected;
    };
    const Run runs[] = {
        {{liveEntry(u"a"_s, u"s1"_s, u"ch1"_s), liveEntry(u"b"_s, u" s1 "_s, u"ch2"_s)}, Order{M, L, S}},
        {{liveEntry(u"a"_s, std::nullopt, u"ch1"_s), liveEntry(u"b"_s, u" "_s, u" ch1"_s)}, Order{M, L, S}},
        {{liveEntry(u"a"_s, std::nullopt, std::nullopt), liveEntry(u"b"_s, std::nullopt, u""_s)},
         Order{L, M, S}},
        {{liveEntry(u"a"_s, u"s1"_s, std::nullopt), liveEntry(u"b"_s, u"s2"_s, std::nullopt)},
         Order{L, M, S}},
    };
    for (const Run& r : runs)
        EXPECT_EQ(HomeTypeOrder::rank(r.run + films, std::nullopt), r.expected)
            << r.run.at(1).id().toStdString();
    const QList<MediaItem> seriesFirst = {item(MediaKind::series, 1), item(MediaKind::series, 2)};
    EXPECT_EQ(HomeTypeOrder::rank(seriesFirst, std::nullopt), (Order{S, L, M}));
    // No history: the stored order, completed, else the default.
    EXPECT_EQ(HomeTypeOrder::rank({}, Order{S}), (Order{S, L, M}));
    EXPECT_EQ(HomeTypeOrder::rank({}, std::nullopt), (Order{L, M, S}));

    EXPECT_EQ(HomeTypeOrder::firstVodType(Order{L, S, M}), S);
    EXPECT_EQ(HomeTypeOrder::firstVodType(Order{L}), M);
    struct Phase {
        Order order;
        HomeContentType type;
        int phase;
    };
    const Phase phases[] = {
        {{L, M, S}, L, 0}, {{L, M, S}, M, 1}, {{L, M, S}, S, 2}, {{M, L, S}, L, 1},
        {{M, S, L}, L, 2}, {{S, M, L}, S, 1}, {{S, M, L}, M, 2},
    };
    for (const Phase& p : phases)
        EXPECT_EQ(HomeTypeOrder::minRevealPhase(p.type, p.order), p.phase) << toName(p.type).toStdString();
}

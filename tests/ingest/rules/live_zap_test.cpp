/*
 * Checks the two ways to change a live channel: stepping relative to the current one, and typing a
 * number. Stepping works on indexes alone, wraps at both ends and may ask a callback which indexes
 * to pass over. Typing searches a channel list by channel number first and by position after that.
 * In both, an absent result means that there is nothing to switch to.
 */
#include "ingest/rules/live_zap.h"

#include <gtest/gtest.h>

#include <QList>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The sum wraps in both directions: 12 + 1 = 13 gives 3 of 10, and 2 - 13 = -11 gives 9. A current
// index of -1 needs its own rule going backward, since -1 - 1 = -2 would wrap to 8 instead of the
// last index, 9. A single channel wraps to itself, while a step of zero or a count of zero or less
// gives no result.
TEST(LiveZapTest, RelativeIndex) {
    struct Case {
        int64_t current, step, count;
        std::optional<int64_t> expected;
    };
    const Case cases[] = {
        // No current channel: forward lands on the first, backward on the last.
        {-1, 1, 10, 0},           {-1, 3, 10, 2},          {-1, -1, 10, 9},
        {0, -1, 10, 9},           {9, 1, 10, 0},           {3, 2, 10, 5},
        {12, 1, 10, 3},           {2, -13, 10, 9},         {0, 1, 1, 0},
        {0, 0, 10, std::nullopt}, {0, 1, 0, std::nullopt}, {0, 1, -3, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(liveZapRelativeIndexSkipping(c.current, c.step, c.count), c.expected)
            << c.current << " " << c.step << " " << c.count;
    }
}

// The order of the questions is checked along with the answer. From 1 going backward in 4, the
// search asks 0, wraps to 3, then accepts 2. When everything is refused it asks each index once,
// the current one last, and then gives up instead of circling.
TEST(LiveZapTest, RelativeIndexSkipsWhatTheCallbackRefuses) {
    struct Case {
        int64_t current, step, count;
        QList<int64_t> refused;
        std::optional<int64_t> expected;
        QList<int64_t> asked;
    };
    const Case cases[] = {
        {0, 1, 10, {}, 1, {1}},
        {0, 1, 10, {1, 2}, 3, {1, 2, 3}},
        {1, -1, 4, {0, 3}, 2, {0, 3, 2}},
        {0, 1, 3, {0, 1, 2}, std::nullopt, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        QList<int64_t> asked;
        const auto skip = [&](int64_t i) {
            asked.append(i);
            return c.refused.contains(i);
        };
        EXPECT_EQ(liveZapRelativeIndexSkipping(c.current, c.step, c.count, skip), c.expected);
        EXPECT_EQ(asked, c.asked);
    }
}

MediaItem channel(const QString& id, std::optional<QString> number, std::optional<QString> streamId) {
    return MediaItem({.id = id,
                      .title = id,
                      .kind = MediaKind::live,
                      .origin = MediaOrigin::iptvXtream,
                      .channelId = std::move(number),
                      .streamId = std::move(streamId)});
}

// The stream ids are chosen to mislead. Typing 5 must give e, the fifth entry, although d has
// stream id 5, and typing 99 gives nothing although b has that stream id. " 40 " shows that spaces
// around a channel number are ignored.
TEST(LiveZapTest, TypedNumber) {
    const QList<MediaItem> list = {
        channel(u"a"_s, u"12"_s, u"7"_s),    channel(u"b"_s, u"007"_s, u"99"_s),
        channel(u"c"_s, u"7"_s, u"3"_s),     channel(u"d"_s, std::nullopt, u"5"_s),
        channel(u"e"_s, u" 40 "_s, u"41"_s), channel(u"f"_s, u"x9"_s, u"9"_s),
    };
    // Channel numbers run from 100 to 109 while the positions run from 1 to 10, so the two
    // readings cannot be mixed up: 101 finds t1 by number, 10 finds t9 by position, and 12 finds
    // neither.
    QList<MediaItem> ten;
    for (int i = 0; i < 10; ++i)
        ten.append(channel(u"t%1"_s.arg(i), u"%1"_s.arg(100 + i), u"%1"_s.arg(i + 1)));
    struct Case {
        const QList<MediaItem>* list;
        int64_t number;
        std::optional<QString> expectedId;
    };
    // A named object because the cases store pointers to their lists; a temporary would be gone
    // before the loop reads it.
    const QList<MediaItem> empty;
    const Case cases[] = {
        // "007" reads as 7 and comes first; the stream id 7 of an earlier channel does not count.
        {&list, 7, u"b"_s},
        {&list, 12, u"a"_s},
        {&list, 40, u"e"_s},
        // No channel number: the 1-based position, never a stream id.
        {&list, 3, u"c"_s},
        {&list, 5, u"e"_s},
        {&list, 99, std::nullopt},
        {&ten, 12, std::nullopt},
        {&ten, 101, u"t1"_s},
        {&ten, 10, u"t9"_s},
        {&ten, 0, std::nullopt},
        {&ten, -4, std::nullopt},
        {&empty, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = resolveLiveZapNumber(*c.list, c.number);
        EXPECT_EQ(got ? std::optional<QString>(got->id()) : std::nullopt, c.expectedId) << c.number;
    }
}

} // namespace

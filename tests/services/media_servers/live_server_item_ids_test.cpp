// The media servers' live item ids: written, read back, and the malformed forms read as none.

#include "services/media_servers/live_server_item_ids.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

const DateTime kStart = DateTime::utc(2024, 5, 1, 18);

TEST(LiveServerItemIdsTest, PlexWritesAndReadsBack) {
    EXPECT_EQ(plexLiveServerItemId(u"5.1 HD"_s, u"12"_s), u"live:12:5.1%20HD"_s);
    const QString timed = plexLiveServerItemId(u"5.1 HD"_s, u"12"_s, kStart);
    EXPECT_EQ(timed, u"live:12:5.1%20HD@"_s + QString::number(kStart.millis()));
    const auto parsed = parsePlexLiveServerItemId(timed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->channelId, u"5.1 HD"_s);
    EXPECT_EQ(parsed->dvrKey, u"12"_s);
    ASSERT_TRUE(parsed->start);
    EXPECT_EQ(*parsed->start, kStart);
    EXPECT_TRUE(parsed->start->isUtc());

    // Every mark that would split the id is encoded, so it comes back unchanged.
    EXPECT_EQ(plexLiveServerItemId(u"a@b:c/d"_s, u"7"_s), u"live:7:a%40b%3Ac%2Fd"_s);
    EXPECT_EQ(parsePlexLiveServerItemId(u"live:7:a%40b%3Ac%2Fd"_s)->channelId, u"a@b:c/d"_s);
    // The unreserved marks stay as they are.
    EXPECT_EQ(plexLiveServerItemId(u"x-_.!~*'()"_s, u"7"_s), u"live:7:x-_.!~*'()"_s);
}

TEST(LiveServerItemIdsTest, PlexMalformedForms) {
    struct Case {
        QString text;
        std::optional<QString> channel; // none: not a live id
        bool hasStart = false;
    };
    const Case cases[] = {
        {u"live:12:abc@"_s, u"abc@"_s},
        {u"live:12:abc@x1"_s, u"abc@x1"_s},
        {u"live:12:abc@-5"_s, u"abc"_s, true},
        {u"live:12"_s, std::nullopt},
        {u"live::5"_s, std::nullopt},
        {u"live:12:"_s, std::nullopt},
        {u"live:12:%20"_s, std::nullopt},
        {u"live:@5"_s, std::nullopt},
        {u"Live:12:5"_s, std::nullopt},
        {u"fast:abc"_s, std::nullopt},
        // A start no time can hold.
        {u"live:12:abc@99999999999999999"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = parsePlexLiveServerItemId(c.text);
        ASSERT_EQ(parsed.has_value(), c.channel.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->channelId, *c.channel);
        EXPECT_EQ(parsed->start.has_value(), c.hasStart);
    }
}

TEST(LiveServerItemIdsTest, JellyfinForms) {
    EXPECT_EQ(jellyfinLiveServerItemId(u" abc "_s), u"live:abc"_s);
    EXPECT_EQ(jellyfinLiveServerItemId(u"abc"_s, kStart), u"live:abc@"_s + QString::number(kStart.millis()));

    struct Case {
        QString text;
        std::optional<QString> channel;
        std::optional<int64_t> startMs = std::nullopt;
    };
    const Case cases[] = {
        {u"live:abc"_s, u"abc"_s},
        {u"live: abc @ 1714586400000 "_s, u"abc"_s, 1714586400000},
        {u"live:abc@-1000"_s, u"abc"_s, -1000},
        // A suffix that is no number leaves the channel before the "@" and no start.
        {u"live:abc@soon"_s, u"abc"_s},
        // An "@" first is part of the channel.
        {u"live:@abc"_s, u"@abc"_s},
        {u"live:  "_s, std::nullopt},
        {u"Live:abc"_s, std::nullopt},
        {u"abc"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = parseJellyfinLiveServerItemId(c.text);
        ASSERT_EQ(parsed.has_value(), c.channel.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->channelId, *c.channel);
        ASSERT_EQ(parsed->start.has_value(), c.startMs.has_value());
        if (c.startMs) EXPECT_EQ(parsed->start->millis(), *c.startMs);
    }
}

} // namespace
} // namespace zelv::test

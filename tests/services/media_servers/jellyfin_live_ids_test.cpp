// The Jellyfin and Emby live item ids: written, read back, and the forms that read as none.

#include "services/media_servers/jellyfin_live_ids.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

TEST(JellyfinLiveIds, WrittenAndRead) {
    const DateTime start = DateTime::utc(2024, 5, 1, 18);
    EXPECT_EQ(JellyfinLiveIds::liveServerItemId(u" abc "_s), u"live:abc"_s);
    EXPECT_EQ(JellyfinLiveIds::liveServerItemId(u"abc"_s, start),
              u"live:abc@"_s + QString::number(start.millis()));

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
        {u"live:abc@99999999999999999"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = JellyfinLiveIds::parseLiveServerItemId(c.text);
        ASSERT_EQ(parsed.has_value(), c.channel.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->channelId, *c.channel);
        ASSERT_EQ(parsed->start.has_value(), c.startMs.has_value());
        if (c.startMs) EXPECT_EQ(parsed->start->millis(), *c.startMs);
    }
}

} // namespace
} // namespace zelv::test

// The encoded Plex live item ids the guide reads to pick a channel's guide request.

#include "services/media_servers/plex_live_ids.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// An id is "live:", the DVR, a colon, the encoded channel and perhaps "@" with a start in
// milliseconds. Only the first colon after the DVR splits, so "a:b" stays one channel. Both parts
// must be present, and a channel that decodes to a blank, like "%20", is refused. The prefix must
// match exactly, without blanks or capitals.
TEST(PlexLiveIds, LiveItemIds) {
    struct Case {
        QString id;
        // A null channel means that the id must not parse.
        std::optional<QString> channel, dvr;
        std::optional<int64_t> startMs;
    };
    const Case cases[] = {
        {u"live:dvr7:ch%201"_s, u"ch 1"_s, u"dvr7"_s, std::nullopt},
        {u"live:dvr7:ch@1700000000000"_s, u"ch"_s, u"dvr7"_s, 1700000000000},
        {u"live:dvr7:a:b"_s, u"a:b"_s, u"dvr7"_s, std::nullopt},
        {u"live::ch"_s, std::nullopt, std::nullopt, std::nullopt},
        {u"live:dvr7:"_s, std::nullopt, std::nullopt, std::nullopt},
        {u"live:dvr7"_s, std::nullopt, std::nullopt, std::nullopt},
        // A suffix that is no number, or nothing after the "@", stays part of the channel id.
        {u"live:dvr7:ch@soon"_s, u"ch@soon"_s, u"dvr7"_s, std::nullopt},
        {u"live:12:abc@"_s, u"abc@"_s, u"12"_s, std::nullopt},
        {u"live:12:abc@-5"_s, u"abc"_s, u"12"_s, -5},
        {u" live:12:abc"_s, std::nullopt, std::nullopt, std::nullopt},
        {u"live:12:%20"_s, std::nullopt, std::nullopt, std::nullopt},
        {u"live:@5"_s, std::nullopt, std::nullopt, std::nullopt},
        {u"Live:12:5"_s, std::nullopt, std::nullopt, std::nullopt},
        // A start no time can hold.
        {u"live:12:abc@99999999999999999"_s, std::nullopt, std::nullopt, std::nullopt},
        {u"fast:ch"_s, std::nullopt, std::nullopt, std::nullopt},
        {u"12"_s, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const std::optional<PlexLiveServerItemId> got = PlexLiveIds::parseLiveServerItemId(c.id);
        ASSERT_EQ(got.has_value(), c.channel.has_value());
        if (!got) continue;
        EXPECT_EQ(got->channelId, *c.channel);
        EXPECT_EQ(got->dvrKey, *c.dvr);
        EXPECT_EQ(got->start.has_value(), c.startMs.has_value());
        // The start is held in microseconds, so it is divided back: -5 ms is -5000 µs and gives -5
        // again. Starts before 1970 are therefore accepted.
        if (c.startMs) EXPECT_EQ(got->start->micros() / 1000, *c.startMs);
    }
}

TEST(PlexLiveIds, WrittenIdsReadBack) {
    const DateTime start = DateTime::utc(2024, 5, 1, 18);
    // The space is written as "%20", not as "+", while the dot stays readable.
    EXPECT_EQ(PlexLiveIds::liveServerItemId(u"5.1 HD"_s, u"12"_s), u"live:12:5.1%20HD"_s);
    const QString timed = PlexLiveIds::liveServerItemId(u"5.1 HD"_s, u"12"_s, start);
    EXPECT_EQ(timed, u"live:12:5.1%20HD@"_s + QString::number(start.millis()));
    const auto parsed = PlexLiveIds::parseLiveServerItemId(timed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->channelId, u"5.1 HD"_s);
    EXPECT_EQ(parsed->dvrKey, u"12"_s);
    ASSERT_TRUE(parsed->start);
    // Compared in milliseconds, the unit the id is written in.
    EXPECT_EQ(parsed->start->millis(), start.millis());
    EXPECT_TRUE(parsed->start->isUtc());

    // Every mark that would split the id is encoded, so it comes back unchanged; the unreserved
    // marks stay as they are.
    EXPECT_EQ(PlexLiveIds::liveServerItemId(u"a@b:c/d"_s, u"7"_s), u"live:7:a%40b%3Ac%2Fd"_s);
    EXPECT_EQ(PlexLiveIds::parseLiveServerItemId(u"live:7:a%40b%3Ac%2Fd"_s)->channelId, u"a@b:c/d"_s);
    EXPECT_EQ(PlexLiveIds::liveServerItemId(u"x-_.!~*'()"_s, u"7"_s), u"live:7:x-_.!~*'()"_s);
}

// Cloud channel ids have only a prefix and one encoded part. A blank part or the prefix of a live
// id gives null.
TEST(PlexLiveIds, CloudChannelsAndTheirProvider) {
    EXPECT_EQ(PlexLiveIds::parseFastServerItemId(u"fast:abc%2Fdef"_s), u"abc/def"_s);
    EXPECT_FALSE(PlexLiveIds::parseFastServerItemId(u"fast: "_s));
    EXPECT_FALSE(PlexLiveIds::parseFastServerItemId(u"live:d:c"_s));

    auto source = [](std::optional<QString> url, std::optional<QString> user) {
        IptvSource::Fields f;
        f.id = u"p"_s;
        f.type = IptvSourceType::plex;
        f.name = u"P"_s;
        f.serverUrl = std::move(url);
        f.username = std::move(user);
        return IptvSource(std::move(f));
    };
    // The address is matched after trimming and without regard to case.
    EXPECT_TRUE(PlexLiveIds::isFastProvider(source(u" HTTPS://EPG.Provider.Plex.tv "_s, {})));
    // Here the user name alone decides; the address is not the cloud's.
    EXPECT_TRUE(PlexLiveIds::isFastProvider(source(u"http://x.test"_s, u" plex-fast "_s)));
    EXPECT_FALSE(PlexLiveIds::isFastProvider(source(u"http://plex.test:32400"_s, u"server-id"_s)));
    EXPECT_FALSE(PlexLiveIds::isFastProvider(source({}, {})));
}

} // namespace
} // namespace zelv

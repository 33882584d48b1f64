#include "models/pending_serializd_scrobble.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

PendingSerializdScrobble read(const std::string& text) {
    const JsonDocument doc = JsonDocument::parse(text);
    return PendingSerializdScrobble::fromJson(doc.root().toObject());
}

} // namespace

TEST(PendingSerializdScrobble, JsonRoundTripInOrder) {
    const auto queued = DateTime::local(2024, 7, 8, 21, 5, 0);
    const PendingSerializdScrobble s({.showId = 1399,
                                      .seasonNumber = 3,
                                      .episodeNumber = 9,
                                      .title = u"Ep \u00e9"_s,
                                      .seasonId = 555,
                                      .queuedAt = queued});
    const std::string text = s.toJson();
    EXPECT_EQ(text, "{\"showId\":1399,\"seasonNumber\":3,\"episodeNumber\":9,\"title\":\"Ep \xc3\xa9\","
                    "\"seasonId\":555,\"queuedAt\":\"2024-07-08T21:05:00.000\"}");
    const auto back = read(text);
    EXPECT_EQ(back.toJson(), text);
    ASSERT_TRUE(back.queuedAt());
    EXPECT_TRUE(back.queuedAt()->identical(queued));

    EXPECT_EQ(
        PendingSerializdScrobble().toJson(),
        R"({"showId":0,"seasonNumber":0,"episodeNumber":0,"title":"","seasonId":null,"queuedAt":null})");
}

TEST(PendingSerializdScrobble, ReaderDefaultsTruncationAndTypeErrors) {
    const auto s =
        read(R"({"showId":12.9,"seasonNumber":-1.5,"episodeNumber":null,"title":null,"seasonId":4.2,
                            "queuedAt":"garbage"})");
    EXPECT_EQ(s.showId(), 12);
    EXPECT_EQ(s.seasonNumber(), -1);
    EXPECT_EQ(s.episodeNumber(), 0);
    EXPECT_EQ(s.title(), QString());
    EXPECT_EQ(s.seasonId(), 4);
    EXPECT_FALSE(s.queuedAt());
    EXPECT_EQ(read("{}").toJson(), PendingSerializdScrobble().toJson());

    const char* bad[] = {R"({"showId":"12"})", R"({"seasonNumber":true})", R"({"episodeNumber":[]})",
                         R"({"title":1})",     R"({"seasonId":"5"})",      R"({"queuedAt":1})"};
    for (const char* text : bad)
        EXPECT_THROW(read(text), JsonFormatError) << text;
}

TEST(PendingSerializdScrobble, StoredQueueKeepsTheGoodElements) {
    const JsonDocument doc = JsonDocument::parse(
        R"([{"showId":1,"title":"a"}, 7, {"showId":"bad"}, [], {"showId":2,"title":"b"}])");
    const auto queue = PendingSerializdScrobble::listFromJson(doc.root().toArray());
    ASSERT_EQ(queue.size(), 2);
    EXPECT_EQ(queue[0].showId(), 1);
    EXPECT_EQ(queue[1].title(), u"b");

    const std::string text = PendingSerializdScrobble::listToJson(queue);
    const JsonDocument again = JsonDocument::parse(text);
    const auto back = PendingSerializdScrobble::listFromJson(again.root().toArray());
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1].toJson(), queue[1].toJson());
    EXPECT_EQ(PendingSerializdScrobble::listToJson({}), "[]");
}

#include "models/library_collection.h"
#include "models/library_playlist.h"
#include "models/sports_league_ref.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {
LibraryPlaylist readPlaylist(const char* json) {
    const auto doc = JsonDocument::parse(json);
    return LibraryPlaylist::fromJson(doc.root().toObject());
}
LibraryCollection readCollection(const char* json) {
    const auto doc = JsonDocument::parse(json);
    return LibraryCollection::fromJson(doc.root().toObject());
}
} // namespace

TEST(LibraryPlaylist, RoundTripInKeyOrder) {
    const LibraryPlaylist p({.id = u"pl-1"_qs,
                             .name = u"Friday \u00e9vening"_qs,
                             .mediaItemIds = {u"m1"_qs, u"m2"_qs},
                             .createdAt = DateTime::utc(2024, 5, 1, 10, 20, 30, 123),
                             .updatedAt = DateTime::local(2024, 6, 2, 8, 0, 0)});
    const std::string json = p.toJson();
    EXPECT_EQ(json, "{\"id\":\"pl-1\",\"name\":\"Friday \xc3\xa9vening\",\"mediaItemIds\":[\"m1\",\"m2\"],"
                    "\"createdAt\":\"2024-05-01T10:20:30.123Z\",\"updatedAt\":\"2024-06-02T08:00:00.000\"}");
    const auto back = readPlaylist(json.c_str());
    EXPECT_EQ(back.id(), p.id());
    EXPECT_EQ(back.name(), p.name());
    EXPECT_EQ(back.mediaItemIds(), p.mediaItemIds());
    ASSERT_TRUE(back.createdAt() && back.updatedAt());
    EXPECT_TRUE(back.createdAt()->identical(*p.createdAt()));
    EXPECT_TRUE(back.updatedAt()->identical(*p.updatedAt())); // local stays local
    EXPECT_EQ(back.toJson(), json);

    EXPECT_EQ(LibraryPlaylist({.id = u"x"_qs}).toJson(),
              R"({"id":"x","name":"","mediaItemIds":[],"createdAt":null,"updatedAt":null})");
}

TEST(LibraryPlaylist, LenientFields) {
    const auto p = readPlaylist(R"({"id":"p","mediaItemIds":[12, "a", 1.5, null],
                                   "createdAt":"not a date","updatedAt":"2024-01-02"})");
    EXPECT_EQ(p.name(), QString());
    EXPECT_EQ(p.mediaItemIds(), (QStringList{u"12"_qs, u"a"_qs, u"1.5"_qs, u"null"_qs}));
    EXPECT_FALSE(p.createdAt());
    ASSERT_TRUE(p.updatedAt());
    EXPECT_FALSE(p.updatedAt()->isUtc());
    EXPECT_TRUE(readPlaylist(R"({"id":"p","name":null,"mediaItemIds":null,"createdAt":""})")
                    .mediaItemIds()
                    .isEmpty());
    const auto offset = readPlaylist(R"({"id":"p","createdAt":"2024-01-02T03:04:05+02:00"})");
    ASSERT_TRUE(offset.createdAt());
    EXPECT_EQ(*offset.createdAt(), DateTime::utc(2024, 1, 2, 1, 4, 5));
}

TEST(LibraryPlaylist, WrongTypesFail) {
    for (const char* json : {R"({})", R"({"id":null})", R"({"id":7})", R"({"id":"p","name":3})",
                             R"({"id":"p","mediaItemIds":"m1"})", R"({"id":"p","createdAt":1700000000})",
                             R"({"id":"p","updatedAt":{}})"})
        EXPECT_THROW(readPlaylist(json), JsonFormatError) << json;
}

TEST(LibraryCollection, RoundTripInKeyOrder) {
    const LibraryCollection c({.id = u"c1"_qs,
                               .name = u"Bond"_qs,
                               .overview = u"All of them"_qs,
                               .posterUrl = u"https://img/p.jpg"_qs,
                               .backdropUrl = std::nullopt,
                               .tmdbCollectionId = 645,
                               .mediaItemIds = {u"a"_qs},
                               .createdAt = DateTime::local(2023, 12, 31, 23, 59, 59, 5)});
    const std::string json = c.toJson();
    EXPECT_EQ(json, R"({"id":"c1","name":"Bond","overview":"All of them","posterUrl":"https://img/p.jpg",)"
                    R"("backdropUrl":null,"tmdbCollectionId":645,"mediaItemIds":["a"],)"
                    R"("createdAt":"2023-12-31T23:59:59.005"})");
    const auto back = readCollection(json.c_str());
    EXPECT_EQ(back.toJson(), json);
    EXPECT_EQ(back.tmdbCollectionId(), 645);
    EXPECT_FALSE(back.backdropUrl());

    EXPECT_EQ(LibraryCollection({.id = u"e"_qs}).toJson(),
              R"({"id":"e","name":"","overview":null,"posterUrl":null,"backdropUrl":null,)"
              R"("tmdbCollectionId":null,"mediaItemIds":[],"createdAt":null})");
}

TEST(LibraryCollection, Reading) {
    struct Case {
        const char* json;
        std::optional<int64_t> tmdbId;
    } cases[] = {
        {R"({"id":"c","tmdbCollectionId":10.9})", 10},
        {R"({"id":"c","tmdbCollectionId":-3.7})", -3},
        {R"({"id":"c","tmdbCollectionId":null})", std::nullopt},
        {R"({"id":"c"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readCollection(c.json).tmdbCollectionId(), c.tmdbId) << c.json;

    const auto c = readCollection(R"({"id":"c","mediaItemIds":[1,2],"createdAt":"garbage"})");
    EXPECT_EQ(c.name(), QString());
    EXPECT_EQ(c.mediaItemIds(), (QStringList{u"1"_qs, u"2"_qs}));
    EXPECT_FALSE(c.createdAt());
    EXPECT_FALSE(c.overview());

    for (const char* json :
         {R"({"name":"x"})", R"({"id":"c","tmdbCollectionId":"645"})", R"({"id":"c","overview":1})",
          R"({"id":"c","posterUrl":false})", R"({"id":"c","backdropUrl":[]})",
          R"({"id":"c","mediaItemIds":{}})", R"({"id":"c","createdAt":5})"})
        EXPECT_THROW(readCollection(json), JsonFormatError) << json;
}

TEST(LibraryCollection, CopyWithKeepsIdentityAndUnsetFields) {
    const LibraryCollection c({.id = u"c1"_qs,
                               .name = u"Old"_qs,
                               .overview = u"o"_qs,
                               .posterUrl = u"p"_qs,
                               .backdropUrl = u"b"_qs,
                               .tmdbCollectionId = 9,
                               .mediaItemIds = {u"a"_qs},
                               .createdAt = DateTime::utc(2024, 1, 1)});
    const auto renamed = c.copyWith(u"New"_qs, {u"a"_qs, u"b"_qs});
    EXPECT_EQ(renamed.id(), u"c1"_qs);
    EXPECT_EQ(renamed.name(), u"New"_qs);
    EXPECT_EQ(renamed.mediaItemIds(), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_EQ(renamed.overview(), u"o"_qs);
    EXPECT_EQ(renamed.posterUrl(), u"p"_qs);
    EXPECT_EQ(renamed.backdropUrl(), u"b"_qs);
    EXPECT_EQ(renamed.tmdbCollectionId(), 9);
    EXPECT_EQ(renamed.createdAt(), DateTime::utc(2024, 1, 1));

    const auto art = c.copyWith(u"Old"_qs, {}, {.posterUrl = u"p2"_qs});
    EXPECT_EQ(art.posterUrl(), u"p2"_qs);
    EXPECT_EQ(art.overview(), u"o"_qs);
    EXPECT_TRUE(art.mediaItemIds().isEmpty());
}

TEST(SportsLeagueRef, CountryOnlyWhenSet) {
    EXPECT_EQ(
        SportsLeagueRef({.id = u"4328"_qs, .name = u"English Premier League"_qs, .country = u"England"_qs})
            .toJson(),
        R"({"id":"4328","name":"English Premier League","country":"England"})");
    EXPECT_EQ(SportsLeagueRef({.id = u"4480"_qs, .name = u"UEFA Champions League"_qs}).toJson(),
              R"({"id":"4480","name":"UEFA Champions League"})");
}

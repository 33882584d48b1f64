/*
 * Feeds single playback entries to TraktPlayback::fromApiEntry and checks what comes out: progress
 * as a fraction, the film or show the entry is about, its ids and the episode numbers. Ids and
 * progress forgive many odd values, while other members of the wrong type make the whole entry
 * fail with JsonFormatError.
 */
#include "models/trakt_playback.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

TraktPlayback read(const std::string& text) {
    const JsonDocument doc = JsonDocument::parse(text);
    return TraktPlayback::fromApiEntry(doc.root().toObject());
}

} // namespace

TEST(TraktPlayback, ProgressIsAFractionOrAPercentage) {
    struct Case {
        const char* progress;
        double expected;
    };
    // A value above 1 is taken as a percentage and divided by 100, and the result is held between
    // 0 and 1. So 45.5 gives 0.455, 1.5 gives 0.015 and 150 stops at 1.0, while 0.4 and exactly 1
    // are already fractions. Negative and null progress give 0.
    const Case cases[] = {{"45.5", 0.455}, {"0.4", 0.4}, {"150", 1.0},  {"1", 1.0},  {"1.5", 0.015},
                          {"-3", 0.0},     {"0", 0.0},   {"null", 0.0}, {"100", 1.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(read(std::string(R"({"type":"movie","progress":)") + c.progress + "}").progress(),
                         c.expected)
            << c.progress;
    EXPECT_EQ(read("{}").progress(), 0.0);
    // Unlike null or a missing member, a number written as text is refused.
    EXPECT_THROW(read(R"({"progress":"50"})"), JsonFormatError);
}

TEST(TraktPlayback, ReadsAPausedFilm) {
    // The blanks around the type, title and ids, and the year written as 1995.0, are deliberate:
    // the reader has to normalise them.
    const auto p = read(R"({"progress": 12.5, "paused_at": "2024-04-01T10:00:00.000Z", "type": " Movie ",
        "movie": {"title": "  Heat ", "year": 1995.0,
                  "ids": {"trakt": 123, "tmdb": " 949 ", "imdb": " tt0113277 ", "tvdb": "tt0113277"}}})");
    EXPECT_DOUBLE_EQ(p.progress(), 0.125);
    EXPECT_EQ(p.title(), u"Heat");
    EXPECT_EQ(p.year(), 1995);
    EXPECT_EQ(p.traktId(), 123);
    EXPECT_EQ(p.tmdbId(), 949); // a text of digits with blanks around reads as that number
    EXPECT_EQ(p.imdbId(), u"tt0113277");
    EXPECT_FALSE(p.tvdbId()); // a text that is not an integer reads as none
    EXPECT_FALSE(p.season());
    EXPECT_FALSE(p.number());
    EXPECT_EQ(p.pausedAt(), DateTime::utc(2024, 4, 1, 10));
}

TEST(TraktPlayback, ReadsAPausedEpisode) {
    // With a show present the movie object is ignored, and a fractional episode number is cut, not
    // rounded: 7.9 becomes 7.
    const auto p = read(R"({"type":"episode","progress":80,
        "episode":{"season":2,"number":7.9,"title":"Ep"},
        "show":{"title":"Show","year":2010,"ids":{"trakt":1,"tvdb":81189}},
        "movie":{"title":"ignored"}})");
    EXPECT_EQ(p.title(), u"Show");
    EXPECT_EQ(p.year(), 2010);
    EXPECT_EQ(p.tvdbId(), 81189);
    EXPECT_EQ(p.season(), 2);
    EXPECT_EQ(p.number(), 7);

    // An episode without its show: no title and no ids, the numbers still come through.
    const auto bare = read(
        R"({"type":"episode","episode":{"season":1,"number":3},"movie":{"title":"M","ids":{"tmdb":5}}})");
    // The film's title and its tmdb id 5 must not be borrowed for an episode whose show is absent.
    EXPECT_EQ(bare.title(), QString());
    EXPECT_FALSE(bare.tmdbId());
    EXPECT_FALSE(bare.traktId());
    EXPECT_FALSE(bare.imdbId());
    EXPECT_EQ(bare.season(), 1);
    EXPECT_EQ(bare.number(), 3);

    // The show object alone makes the show the subject, whatever the type says.
    EXPECT_EQ(read(R"({"type":"movie","show":{"title":"S"},"movie":{"title":"M"}})").title(), u"S");
    EXPECT_EQ(read(R"({"movie":{"title":"M"}})").title(), u"M");
    // The type is compared without regard to case, so this entry is an episode without a show and
    // its title stays empty.
    EXPECT_EQ(read(R"({"type":"EPISODE","movie":{"title":"M"}})").title(), QString());
}

TEST(TraktPlayback, LenientIdsAndStrictMembers) {
    struct Case {
        const char* id;
        std::optional<int64_t> expected;
    };
    // A JSON number is cut to an integer, so 603.9 gives 603, but a text must be a whole decimal
    // integer, so "1.5" gives none. A sign and surrounding blanks are allowed. Twenty nines exceed
    // 64 bits and give none instead of a wrapped number.
    const Case cases[] = {
        {"603", 603},
        {"603.9", 603},
        {R"(" 42 ")", 42},
        {R"("-7")", -7},
        {R"("+8")", 8},
        {R"("tt123")", std::nullopt},
        {R"("")", std::nullopt},
        {R"("1.5")", std::nullopt},
        {R"("0x1F")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"{}", std::nullopt},
        {R"("99999999999999999999")", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(std::string(R"({"movie":{"ids":{"tmdb":)") + c.id + "}}}").tmdbId(), c.expected)
            << c.id;

    // Outside the numeric ids a wrong type is an error, even for the imdb id, which must be a
    // text.
    const char* bad[] = {
        R"({"type":1})",
        R"({"episode":"x"})",
        R"({"show":[]})",
        R"({"movie":true})",
        R"({"movie":{"ids":[]}})",
        R"({"movie":{"title":5}})",
        R"({"movie":{"year":"1999"}})",
        R"({"movie":{"ids":{"imdb":5}}})",
        R"({"episode":{"season":"1"}})",
        R"({"paused_at":5})",
    };
    for (const char* text : bad)
        EXPECT_THROW(read(text), JsonFormatError) << text;
    // A text that is not a date gives no time, whereas a number in the same member throws, as the
    // table above shows.
    EXPECT_FALSE(read(R"({"paused_at":"yesterday"})").pausedAt());
}

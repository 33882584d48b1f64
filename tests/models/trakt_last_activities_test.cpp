/*
 * Pins how the Trakt activity stamps are read from the service's nested document, written to and
 * read from the flat stored form, and compared with an earlier record. The two readers differ in
 * strictness, so each has its own helper and its own failing inputs. The comparison test covers
 * three separate groups of stamps: watchlist, playback and dropped.
 */
#include "models/trakt_last_activities.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Takes the nested form, with one object per section. A section of the wrong type leaves here as
// JsonFormatError, which SectionsMustBeObjects relies on.
TraktLastActivities fromApi(const char* text) {
    const JsonDocument doc = JsonDocument::parse(text);
    return TraktLastActivities::fromApi(doc.root().toObject());
}

// Takes the flat form that toJson writes, so feeding its output back in here closes the round
// trip.
TraktLastActivities fromJson(const std::string& text) {
    const JsonDocument doc = JsonDocument::parse(text);
    return TraktLastActivities::fromJson(doc.root().toObject());
}

} // namespace

TEST(TraktLastActivities, ReadsTraktsDocument) {
    const auto a = fromApi(R"({
        "all": "2024-05-01T00:00:00.000Z",
        "movies": {"watchlisted_at": "2024-01-01T00:00:00.000Z", "paused_at": "2024-01-02T00:00:00.000Z",
                   "hidden_at": "2024-01-03T00:00:00.000Z"},
        "shows": {"watchlisted_at": "2024-02-01T00:00:00.000Z", "hidden_at": "2024-09-09T00:00:00.000Z"},
        "episodes": {"watchlisted_at": 17, "paused_at": true, "hidden_at": "2024-03-03T00:00:00.000Z"}})");
    EXPECT_EQ(a.moviesWatchlistedAt(), u"2024-01-01T00:00:00.000Z");
    EXPECT_EQ(a.showsWatchlistedAt(), u"2024-02-01T00:00:00.000Z");
    EXPECT_EQ(a.episodesWatchlistedAt(), u"17"); // any value as its text
    EXPECT_EQ(a.moviesPausedAt(), u"2024-01-02T00:00:00.000Z");
    EXPECT_EQ(a.episodesPausedAt(), u"true");
    EXPECT_EQ(a.hiddenAt(), u"2024-01-03T00:00:00.000Z"); // the movies' stamp even when the shows' is later
}

TEST(TraktLastActivities, HiddenStampFallsBackInOrder) {
    struct Case {
        const char* doc;
        std::optional<QString> hidden;
    };
    // The order is movies, then shows, then episodes, and the first stamp present wins, whichever
    // is later. A null stamp or a null section counts as absent: with a null in movies and "S" in
    // shows the result is "S". With no stamp anywhere there is no value, not an empty text.
    const Case cases[] = {
        {R"({"movies":{},"shows":{"hidden_at":"S"},"episodes":{"hidden_at":"E"}})", u"S"_s},
        {R"({"movies":{"hidden_at":null},"shows":{"hidden_at":"S"}})", u"S"_s},
        {R"({"shows":null,"episodes":{"hidden_at":"E"}})", u"E"_s},
        {R"({"movies":{"hidden_at":"M"}})", u"M"_s},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromApi(c.doc).hiddenAt(), c.hidden) << c.doc;
    const auto none = fromApi("{}");
    EXPECT_FALSE(none.moviesWatchlistedAt());
    EXPECT_FALSE(none.episodesPausedAt());
}

TEST(TraktLastActivities, SectionsMustBeObjects) {
    // A section may be missing or null, but a text, a list or a number in its place is an error
    // and not an empty section.
    EXPECT_THROW(fromApi(R"({"movies":"2024"})"), JsonFormatError);
    EXPECT_THROW(fromApi(R"({"shows":[]})"), JsonFormatError);
    EXPECT_THROW(fromApi(R"({"episodes":1})"), JsonFormatError);
    // The stored form is stricter than the service's. A number as a stamp throws here, whereas the
    // nested reader turns 17 into the text "17".
    EXPECT_THROW(fromJson(R"({"hiddenAt":1})"), JsonFormatError);
    EXPECT_THROW(fromJson(R"({"moviesWatchlistedAt":{}})"), JsonFormatError);
}

TEST(TraktLastActivities, JsonRoundTripInOrder) {
    // One stamp is left absent on purpose: it has to be written as an explicit null, not dropped,
    // and has to read back as absent.
    const TraktLastActivities a({.moviesWatchlistedAt = u"a"_s,
                                 .showsWatchlistedAt = u"b"_s,
                                 .episodesWatchlistedAt = std::nullopt,
                                 .moviesPausedAt = u"d"_s,
                                 .episodesPausedAt = u"e"_s,
                                 .hiddenAt = u"f"_s});
    const std::string text = a.toJson();
    // Comparing the whole text fixes the order of the keys as well as their values.
    EXPECT_EQ(text, R"({"moviesWatchlistedAt":"a","showsWatchlistedAt":"b","episodesWatchlistedAt":null,)"
                    R"("moviesPausedAt":"d","episodesPausedAt":"e","hiddenAt":"f"})");
    EXPECT_EQ(fromJson(text).toJson(), text);
    // A stored object without any keys reads the same as a default-constructed record.
    EXPECT_EQ(fromJson("{}").toJson(), TraktLastActivities().toJson());
}

TEST(TraktLastActivities, ComparisonsWithThePreviousRecord) {
    // episodesWatchlistedAt stays absent in this record, so that a later row can differ from it by
    // that stamp alone.
    const TraktLastActivities base({.moviesWatchlistedAt = u"1"_s,
                                    .showsWatchlistedAt = u"2"_s,
                                    .moviesPausedAt = u"4"_s,
                                    .episodesPausedAt = u"5"_s,
                                    .hiddenAt = u"6"_s});
    // No previous record: everything counts as changed.
    EXPECT_FALSE(base.watchlistUnchanged(std::nullopt));
    EXPECT_FALSE(base.playbackUnchanged(std::nullopt));
    EXPECT_FALSE(base.droppedUnchanged(std::nullopt));
    // Having no previous record is not the same as having an empty one: even a record without
    // stamps counts as changed against nothing.
    EXPECT_FALSE(TraktLastActivities().watchlistUnchanged(std::nullopt));

    EXPECT_TRUE(base.watchlistUnchanged(base));
    EXPECT_TRUE(base.playbackUnchanged(base));
    EXPECT_TRUE(base.droppedUnchanged(base));
    EXPECT_TRUE(TraktLastActivities().watchlistUnchanged(TraktLastActivities())); // absent equals absent

    struct Case {
        TraktLastActivities::Fields fresh;
        bool watchlist, playback, dropped;
    };
    // Each row alters a single stamp and must flip only the group that stamp belongs to. The first
    // adds an episodes watchlist stamp where the base has none. The second has "4 " against "4",
    // which shows that stamps are compared as exact text without trimming. The third leaves
    // hiddenAt out, and absent against "6" is a change.
    const Case cases[] = {
        {{.moviesWatchlistedAt = u"1"_s,
          .showsWatchlistedAt = u"2"_s,
          .episodesWatchlistedAt = u"3"_s,
          .moviesPausedAt = u"4"_s,
          .episodesPausedAt = u"5"_s,
          .hiddenAt = u"6"_s},
         false,
         true,
         true},
        {{.moviesWatchlistedAt = u"1"_s,
          .showsWatchlistedAt = u"2"_s,
          .moviesPausedAt = u"4 "_s,
          .episodesPausedAt = u"5"_s,
          .hiddenAt = u"6"_s},
         true,
         false,
         true},
        {{.moviesWatchlistedAt = u"1"_s,
          .showsWatchlistedAt = u"2"_s,
          .moviesPausedAt = u"4"_s,
          .episodesPausedAt = u"5"_s},
         true,
         true,
         false},
    };
    for (const auto& c : cases) {
        const TraktLastActivities fresh(c.fresh);
        // The new record is the receiver and the earlier one the argument, as in the calls above.
        EXPECT_EQ(fresh.watchlistUnchanged(base), c.watchlist);
        EXPECT_EQ(fresh.playbackUnchanged(base), c.playback);
        EXPECT_EQ(fresh.droppedUnchanged(base), c.dropped);
    }
}

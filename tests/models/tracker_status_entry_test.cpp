/*
 * Checks how one tracker status is named, keyed, written as JSON, read back and copied. The JSON
 * cases pass text through fromText, and what toJson writes is fed back to the reader, so that
 * writer and reader are held to the same form. The reader is lenient about odd values but strict
 * about JSON types, and the list reader turns that strictness into skipped elements. The identity
 * key cases fix the exact strings by which entries for the same title meet. The tests share no
 * state, so they can run in any order.
 */
#include "models/tracker_status_entry.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The document is a member so that it stays alive while the object or array taken from it is being
// read. In fromText the temporary lasts until the whole return expression is done, which is after
// fromJson has finished.
struct Parsed {
    explicit Parsed(const std::string& text) : doc(JsonDocument::parse(text)) {}
    JsonObject object() const { return doc.root().toObject(); }
    JsonArray array() const { return doc.root().toArray(); }
    JsonDocument doc;
};

// The parsed document is gone once this returns, so callers that go on to read strings from the
// entry count on the entry holding its own values. A JsonFormatError from the reader passes
// straight through to the caller.
TrackerStatusEntry fromText(const std::string& text) {
    return TrackerStatusEntry::fromJson(Parsed(text).object());
}

} // namespace

TEST(TrackerStatusKind, NamesRoundTripExactlyAndClosingSet) {
    // This list is kept by hand. A new kind has to be added here, and to one side of the closing
    // checks below, or the test will pass without covering it.
    const TrackerStatusKind all[] = {TrackerStatusKind::watching,  TrackerStatusKind::completed,
                                     TrackerStatusKind::watchlist, TrackerStatusKind::planToWatch,
                                     TrackerStatusKind::hold,      TrackerStatusKind::dropped};
    for (auto k : all)
        EXPECT_EQ(trackerStatusKindFromName(toName(k)), k);
    EXPECT_EQ(toName(TrackerStatusKind::planToWatch), QStringLiteral("planToWatch"));
    // Names match by exact case and an unknown one gives an empty result instead of an error. The
    // entry reader depends on this to fall back to watching for "Completed".
    EXPECT_FALSE(trackerStatusKindFromName(u"Completed"));
    EXPECT_FALSE(trackerStatusKindFromName(u"plantowatch"));
    EXPECT_EQ(toDiagnosticString(TrackerStatusKind::hold), QStringLiteral("TrackerStatusKind.hold"));
    EXPECT_FALSE(isClosingStatus(TrackerStatusKind::watching));
    EXPECT_FALSE(isClosingStatus(TrackerStatusKind::watchlist));
    EXPECT_FALSE(isClosingStatus(TrackerStatusKind::planToWatch));
    // Hold closes a title just as completed and dropped do. The store uses this split when two
    // reports carry the same time, and when it decides what leaves the continue-watching list.
    EXPECT_TRUE(isClosingStatus(TrackerStatusKind::completed));
    EXPECT_TRUE(isClosingStatus(TrackerStatusKind::hold));
    EXPECT_TRUE(isClosingStatus(TrackerStatusKind::dropped));
}

// An id applies only when it is above zero, or not blank after trimming. With tmdbId -1, anilistId
// -5 and tvdbId 7, the first two are passed over and the key is "tvdb:7". The title form is the
// last resort.
TEST(TrackerStatusEntry, IdentityKeyTakesTheFirstFormThatApplies) {
    using D = TrackerStatusEntry::Details;
    struct Case {
        const char* what;
        QString title;
        D details;
        QString key;
    };
    // For titles, runs of white space become one space, the ends are trimmed and the case is
    // lowered, so "  Some   Title " from 1999 gives "title:some title|1999". A year of 0 counts as
    // no year and adds no suffix. The ids differ in case handling: imdb is lower-cased, while
    // simkl and key keep theirs.
    const Case cases[] = {
        {"anilist first", u"X"_s, {.tmdbId = 603, .anilistId = 21}, u"al:21"_s},
        {"anilist 0 falls to tmdb", u"X"_s, {.tmdbId = 603, .anilistId = 0}, u"tmdb:603"_s},
        {"negative ids do not apply", u"X"_s, {.tmdbId = -1, .tvdbId = 7, .anilistId = -5}, u"tvdb:7"_s},
        {"imdb trimmed and lower-cased",
         u"X"_s,
         {.tmdbId = 0, .imdbId = u" TT0000123 "_s},
         u"imdb:tt0000123"_s},
        {"blank imdb does not apply", u"X"_s, {.imdbId = u"  "_s, .tvdbId = 81189}, u"tvdb:81189"_s},
        {"simkl trimmed, case kept", u"X"_s, {.simklId = u" AbC12 "_s}, u"simkl:AbC12"_s},
        {"key trimmed, case kept", u"X"_s, {.key = u" bs:Show9 "_s}, u"key:bs:Show9"_s},
        {"imdb before tvdb and simkl",
         u"X"_s,
         {.imdbId = u"tt1"_s, .tvdbId = 2, .simklId = u"3"_s},
         u"imdb:tt1"_s},
        {"title with year", u"  Some   Title "_s, {.year = 1999}, u"title:some title|1999"_s},
        {"title with year 0", u"  Some   Title "_s, {.year = 0}, u"title:some title"_s},
        {"title without year", u"  Some   Title "_s, {}, u"title:some title"_s},
        {"unicode spaces and case",
         u"\u00A0Das\tBOOT\u2003 II\uFEFF"_s,
         {.year = 1981},
         u"title:das boot ii|1981"_s},
        {"blank title", u"   "_s, {}, u"title:"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            TrackerStatusEntry(u"trakt"_s, TrackerStatusKind::watching, c.title, c.details).identityKey(),
            c.key)
            << c.what;
}

TEST(TrackerStatusEntry, JsonWritesAllEighteenKeysInOrder) {
    // Each number and text differs from the others, so two swapped fields would show in the
    // output. Designated initializers must follow the order in which Details declares its members,
    // so reordering those members stops this from compiling.
    const TrackerStatusEntry full(u"trakt"_s, TrackerStatusKind::planToWatch, u"The \"Matrix\""_s,
                                  {.tmdbId = 603,
                                   .imdbId = u"tt0133093"_s,
                                   .tvdbId = 11,
                                   .anilistId = 12,
                                   .simklId = u"53536"_s,
                                   .year = 1999,
                                   .progress = 1.0,
                                   .seasonNumber = 2,
                                   .episodeNumber = 3,
                                   .watchedEpisodes = 4,
                                   .totalEpisodes = 5,
                                   .updatedAt = DateTime::utc(2024, 5, 1, 10, 20, 30, 123),
                                   .rating = 8.5,
                                   .moviesOnly = true,
                                   .key = u"bs:1"_s});
    // The comparison is on the whole text, so key order, the escaped quotes in the title, the
    // milliseconds and the "1.0" of a whole-numbered double all count.
    EXPECT_EQ(
        full.toJson(),
        R"({"source":"trakt","status":"planToWatch","title":"The \"Matrix\"","tmdbId":603,"imdbId":"tt0133093",)"
        R"("tvdbId":11,"anilistId":12,"simklId":"53536","year":1999,"progress":1.0,"seasonNumber":2,)"
        R"("episodeNumber":3,"watchedEpisodes":4,"totalEpisodes":5,"updatedAt":"2024-05-01T10:20:30.123Z",)"
        R"("rating":8.5,"moviesOnly":true,"key":"bs:1"})");
    // Reading the form back writes the same text.
    EXPECT_EQ(fromText(full.toJson()).toJson(), full.toJson());

    // Absent values are written as null and their keys are not left out. The flag moviesOnly has
    // no absent state and is written as false.
    const TrackerStatusEntry bare(u"simkl"_s, TrackerStatusKind::watching, u"X"_s);
    EXPECT_EQ(
        bare.toJson(),
        R"({"source":"simkl","status":"watching","title":"X","tmdbId":null,"imdbId":null,"tvdbId":null,)"
        R"("anilistId":null,"simklId":null,"year":null,"progress":null,"seasonNumber":null,)"
        R"("episodeNumber":null,"watchedEpisodes":null,"totalEpisodes":null,"updatedAt":null,)"
        R"("rating":null,"moviesOnly":false,"key":null})");
    EXPECT_EQ(fromText(bare.toJson()).toJson(), bare.toJson());
}

TEST(TrackerStatusEntry, LocalUpdateTimeRoundTripsAsLocal) {
    const auto local = DateTime::local(2024, 3, 2, 8, 0, 0, 5);
    const auto e = fromText(
        TrackerStatusEntry(u"trakt"_s, TrackerStatusKind::hold, u"X"_s, {.updatedAt = local}).toJson());
    // The fatal form stops the test here if the time is missing, before the next line dereferences
    // it.
    ASSERT_TRUE(e.updatedAt());
    EXPECT_TRUE(e.updatedAt()->identical(local));
}

TEST(TrackerStatusEntry, ReaderDefaultsAndOddInputs) {
    {
        const auto e = fromText("{}");
        EXPECT_EQ(e.source(), u"simkl");
        EXPECT_EQ(e.status(), TrackerStatusKind::watching);
        EXPECT_EQ(e.title(), QString());
        EXPECT_FALSE(e.moviesOnly());
        EXPECT_FALSE(e.tmdbId());
        EXPECT_FALSE(e.updatedAt());
    }
    {
        // An explicit null gives the same defaults as a missing key, and is not treated as a wrong
        // type.
        const auto e =
            fromText(R"({"source":null,"status":null,"title":null,"tmdbId":null,"moviesOnly":null})");
        EXPECT_EQ(e.source(), u"simkl");
        EXPECT_EQ(e.status(), TrackerStatusKind::watching);
        EXPECT_FALSE(e.moviesOnly());
    }
    {
        // Every value here has an accepted JSON type, so nothing throws. Fractions are cut toward
        // zero: 603.9 gives 603 and -1999.7 gives -1999, where rounding down would give -2000. The
        // source is trimmed but the title is not, and an unreadable date is simply absent.
        const auto e = fromText(R"({"source":"  trakt ","status":"Completed","title":"  Keep  me ",)"
                                R"("tmdbId":603.9,"year":-1999.7,"seasonNumber":2.0,"progress":1,"rating":7,)"
                                R"("updatedAt":"not a date","imdbId":" TT1 ","key":" k "})");
        EXPECT_EQ(e.source(), u"trakt");
        EXPECT_EQ(e.status(), TrackerStatusKind::watching); // names match exactly
        EXPECT_EQ(e.title(), u"  Keep  me ");
        EXPECT_EQ(e.tmdbId(), 603);
        EXPECT_EQ(e.year(), -1999);
        EXPECT_EQ(e.seasonNumber(), 2);
        EXPECT_EQ(e.progress(), 1.0);
        EXPECT_EQ(e.rating(), 7.0);
        EXPECT_FALSE(e.updatedAt());
        EXPECT_EQ(e.imdbId(), u" TT1 "); // kept as read; the key form trims
        EXPECT_EQ(e.key(), u" k ");
    }
    EXPECT_EQ(fromText(R"({"source":""})").source(), QString()); // empty stays empty
    EXPECT_EQ(fromText(R"({"status":"dropped"})").status(), TrackerStatusKind::dropped);
    // A date with neither time nor zone is midnight local time.
    EXPECT_EQ(fromText(R"({"updatedAt":"2024-01-02"})").updatedAt(), DateTime::local(2024, 1, 2));
    // The offset is taken off to reach UTC: 03:04:05 at +02:00 is 01:04:05.
    EXPECT_EQ(fromText(R"({"updatedAt":"2024-01-02T03:04:05+02:00"})").updatedAt(),
              DateTime::utc(2024, 1, 2, 1, 4, 5));
}

TEST(TrackerStatusEntry, WrongJsonTypesFailTheRecord) {
    // No value is converted between types: "603" is not taken as a number, nor 1 as true. One such
    // field fails the whole entry, unlike an unknown status name or an unreadable date string.
    const char* bad[] = {
        R"({"tmdbId":"603"})",      R"({"source":1})",           R"({"status":true})",
        R"({"title":["x"]})",       R"({"imdbId":123})",         R"({"simklId":5})",
        R"({"progress":"0.5"})",    R"({"rating":{}})",          R"({"updatedAt":1700000000})",
        R"({"moviesOnly":"true"})", R"({"moviesOnly":1})",       R"({"key":false})",
        R"({"year":"1999"})",       R"({"watchedEpisodes":[]})", R"({"totalEpisodes":"5"})",
    };
    for (const char* text : bad)
        EXPECT_THROW(fromText(text), JsonFormatError) << text;
}

TEST(TrackerStatusEntry, CopyWithOverridesOnlyItsFieldsAndNeverClears) {
    const TrackerStatusEntry e(u"serializd"_s, TrackerStatusKind::watching, u"Show"_s,
                               {.tmdbId = 1,
                                .imdbId = u"tt1"_s,
                                .year = 2001,
                                .progress = 0.2,
                                .seasonNumber = 1,
                                .moviesOnly = true,
                                .key = u"k"_s});
    // A field not named here means "keep", so this call cannot be used to remove a value. That is
    // why moviesOnly stays true and imdbId stays "tt1".
    const auto c = e.copyWith({.tmdbId = 2,
                               .progress = 0.9,
                               .episodeNumber = 4,
                               .updatedAt = DateTime::utc(2024, 1, 1),
                               .rating = 3.0});
    EXPECT_EQ(c.tmdbId(), 2);
    EXPECT_EQ(c.imdbId(), u"tt1");
    EXPECT_EQ(c.progress(), 0.9);
    EXPECT_EQ(c.seasonNumber(), 1);
    EXPECT_EQ(c.episodeNumber(), 4);
    EXPECT_EQ(c.updatedAt(), DateTime::utc(2024, 1, 1));
    EXPECT_EQ(c.rating(), 3.0);
    EXPECT_EQ(c.source(), u"serializd");
    EXPECT_EQ(c.status(), TrackerStatusKind::watching);
    EXPECT_EQ(c.year(), 2001);
    EXPECT_TRUE(c.moviesOnly());
    EXPECT_EQ(c.key(), u"k");
    EXPECT_EQ(c.identityKey(), u"tmdb:2"); // the key follows the new ids
    EXPECT_EQ(e.tmdbId(), 1);              // the original is untouched
    EXPECT_EQ(e.copyWith({}).toJson(), e.toJson());
}

TEST(TrackerStatusEntry, StoredListSkipsBadElements) {
    // Of six elements two survive. The number, the string and the null are not objects, and the
    // fourth has a tmdbId of the wrong type; each is dropped alone without losing its neighbours,
    // and the order of the rest is kept.
    const Parsed p(R"([{"title":"a"}, 5, "x", {"tmdbId":"bad"}, null, {"title":"b","status":"hold"}])");
    const auto list = TrackerStatusEntry::listFromJson(p.array());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].title(), u"a");
    EXPECT_EQ(list[1].title(), u"b");
    EXPECT_EQ(list[1].status(), TrackerStatusKind::hold);

    const std::string text = TrackerStatusEntry::listToJson(list);
    EXPECT_EQ(text.front(), '[');
    const auto again = TrackerStatusEntry::listFromJson(Parsed(text).array());
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[1].toJson(), list[1].toJson());
    EXPECT_EQ(TrackerStatusEntry::listToJson({}), "[]");
}

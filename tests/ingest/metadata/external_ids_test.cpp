/*
 * Checks how IMDb and TMDB ids are found in free text, in single JSON values, in whole records and
 * in the separate fields of an item. The tests are tables: a row holds the input and the expected
 * id, with nullptr or nullopt for no id, and a loop passes it to one ExternalIds function. Small
 * helpers turn C strings into Qt strings and JSON snippets into values. Many rows hold two
 * candidate ids, so the expected one fixes which source takes precedence. SCOPED_TRACE names the
 * row in a failure, and EXPECT lets the remaining rows run.
 */
#include "ingest/metadata/external_ids.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

// The literals are read as UTF-8 because some rows contain accented and Japanese text.
QString q(const char* s) {
    return QString::fromUtf8(s);
}
// A nullptr becomes an absent value, while "" or "  " stays a present but blank one. The tables
// rely on that difference, for example for a blank explicit id that has to fall back.
std::optional<QString> oq(const char* s) {
    return s ? std::optional<QString>(q(s)) : std::nullopt;
}

// The value under "v" of a one-member document, so that every JSON kind can be passed.
struct ValueHolder {
    // The parsed document is kept here so that it lives as long as the holder from which values
    // are taken.
    JsonDocument doc;
    JsonValue value() const { return doc.root().toObject().value("v"); }
};
// The snippet is pasted in as it stands, so "42" is parsed as {"v":42} and a text needs its own
// quotes. The std::string comes first because two C strings cannot be joined with +.
ValueHolder holder(const char* json) {
    return {JsonDocument::parse(std::string("{\"v\":") + json + "}")};
}

} // namespace

// In free text an id is "tt" in any case followed directly by seven or eight digits, and the
// result is in lower case. The leftmost match wins, and no word boundary is needed on either side.
TEST(ExternalIds, ImdbFromText) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Movie tt0111161 1994", "tt0111161"},
        {"TT0111161", "tt0111161"},
        {"xtt01111612y", "tt01111612"}, // inside other words, 8 digits
        {"tt123456789", "tt12345678"},  // nine digits: the first eight
        {"tt123456", nullptr},          // six digits are too few here
        {"tt 0111161", nullptr},
        {"", nullptr},
        {"imdb.com/title/tt0068646/ and tt0111161", "tt0068646"},
        {"Ébène tt7654321 — 日本", "tt7654321"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExternalIds::imdbFromText(q(c.text)), oq(c.expected));
    }
    // An absent text gives no id, just as the empty one in the table does.
    EXPECT_EQ(ExternalIds::imdbFromText(std::optional<QString>()), std::nullopt);
}

// Two forms are read: a themoviedb.org link to a movie or tv page, and the word tmdb with
// separators and digits after it. A link beats a tag that stands before it: the row with tmdb:1
// and /tv/1399 gives 1399. A person link yields nothing, since its number is no title's id. Zero
// is returned as found, so a caller that needs a positive id has to test for it.
TEST(ExternalIds, TmdbFromText) {
    struct Case {
        const char* text;
        std::optional<int64_t> expected;
    };
    const Case cases[] = {
        {"[tmdb-550]", 550},
        {"{TMDB=550}", 550},
        {"(tmdb 550)", 550},
        {"tmdb:550", 550},
        {"Fight Club tmdb_550", 550},
        {"tmdb / 550", 550},
        {"tmdbid=550", std::nullopt},  // the character after the word must be a separator
        {"tmdb_id 550", std::nullopt}, // separators must be followed by a digit
        {"tmdb:123456789", 12345678},  // eight digits at most
        {"tmdb:0", 0},                 // no positive test here
        {"tmdb:1 https://www.themoviedb.org/tv/1399-game-of-thrones", 1399}, // the link wins
        {"https://www.TheMovieDB.org/movie/603", 603},
        {"https://themoviedb.org/person/500", std::nullopt},
        {"tmdb\u00a0550", 550}, // Unicode white space separates
        {"", std::nullopt},
        {"no id here", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExternalIds::tmdbFromText(q(c.text)), c.expected);
    }
}

// A text that is nothing but an id, after trimming, may be short: " TT12345 " gives tt12345 with
// five digits. With other words around it the seven-digit minimum of free text applies. In an
// object a null member counts as missing and the next key is tried, but a present "x" ends the
// search. imdbFromMap differs here: it goes on past an unusable field.
TEST(ExternalIds, ParseImdb) {
    struct Case {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {R"("tt123456")", "tt123456"}, // whole-text form accepts short ids
        {R"(" TT12345 ")", "tt12345"},
        {R"("see tt123456")", nullptr}, // short ids only as the whole text
        {R"("tt0111161 extra")", "tt0111161"},
        {R"("null")", nullptr},
        {R"("")", nullptr},
        {"null", nullptr},
        {"1234567", nullptr}, // a bare number
        {R"({"imdb":null,"id":"tt0111161"})", "tt0111161"},
        {R"({"imdbId":{"imdb_id":"TT0068646"}})", "tt0068646"}, // nested maps unpacked
        {R"({"imdb":"x","id":"tt0111161"})", nullptr},          // the first present value decides
        {R"({"other":"tt0111161"})", nullptr},
        {"true", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ValueHolder h = holder(c.json);
        EXPECT_EQ(ExternalIds::parseImdb(h.value()), oq(c.expected));
    }
    EXPECT_EQ(ExternalIds::parseImdb(JsonValue()), std::nullopt);
    // A plain string follows the same whole-text rule, so six digits are enough here too.
    EXPECT_EQ(ExternalIds::parseImdb(q("tt123456")), q("tt123456"));
    EXPECT_EQ(ExternalIds::parseImdb(std::optional<QString>()), std::nullopt);
}

// Fractions are cut off before the test for a positive value, so "12.9" gives 12 while "0.5"
// becomes 0 and is refused. Texts may use exponent form. A finite value beyond the 64-bit range is
// held at the maximum, but infinity and NaN give nothing. Neither true nor an array is taken for a
// number.
TEST(ExternalIds, ParsePositiveInt) {
    struct Case {
        const char* json;
        std::optional<int64_t> expected;
    };
    const Case cases[] = {
        {"42", 42},
        {R"(" 42 ")", 42},
        {R"("12.9")", 12},
        {R"("0.5")", std::nullopt},
        {"12.9", 12},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {R"("-5")", std::nullopt},
        {R"("+7")", 7},
        {R"("abc")", std::nullopt},
        {R"("")", std::nullopt},
        {R"("null")", std::nullopt},
        {R"("1e3")", 1000},
        {R"("inf")", std::nullopt},
        {R"("nan")", std::nullopt},
        {R"("99999999999999999999")", std::numeric_limits<int64_t>::max()}, // too big for an integer
        {R"({"tmdb_id":"550"})", 550},
        {R"({"tmdb":null,"id":603})", 603},
        {R"({"ids":{"tmdb":550}})", std::nullopt}, // "ids" is not one of its keys
        {"true", std::nullopt},
        {"[550]", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ValueHolder h = holder(c.json);
        EXPECT_EQ(ExternalIds::parsePositiveInt(h.value()), c.expected);
    }
    EXPECT_EQ(ExternalIds::parsePositiveInt(JsonValue()), std::nullopt);
    EXPECT_EQ(ExternalIds::parsePositiveInt(q(" 550 ")), 550);
    // The cast gives the argument an exact 64-bit type; a plain 0 is an int, which converts
    // equally well to an integer or a floating parameter.
    EXPECT_EQ(ExternalIds::parsePositiveInt(int64_t(0)), std::nullopt);
    // Cutting off the fraction turns -0.9 into 0, which is not positive.
    EXPECT_EQ(ExternalIds::parsePositiveInt(-0.9), std::nullopt);
    EXPECT_EQ(ExternalIds::parsePositiveInt(std::numeric_limits<double>::infinity()), std::nullopt);
}

// The record's own fields come first, then the nested id objects, and only then the texts in the
// order id, title, tags. The title is passed as a separate argument: a "title" member inside the
// record is not searched, as the last row shows.
TEST(ExternalIds, ImdbFromMap) {
    struct Case {
        const char* name;
        const char* record;
        const char* title;
        ExternalImdbTexts texts;
        const char* expected;
    };
    const Case cases[] = {
        {"imdbId first", R"({"imdb":"tt0000002","imdbId":"tt0000001"})", nullptr, {}, "tt0000001"},
        {"an unusable field falls through",
         R"({"imdbId":"n/a","imdb_id":"tt0000003"})",
         nullptr,
         {},
         "tt0000003"},
        {"nested ids", R"({"ids":{"imdb":"TT0000004"}})", nullptr, {}, "tt0000004"},
        {"nested maps in key order",
         R"({"ids":{"tmdb":1},"external_ids":{"imdb_id":"tt0000005"}})",
         nullptr,
         {},
         "tt0000005"},
        {"a non-object ids is skipped", R"({"ids":"tt0000006"})", nullptr, {}, nullptr},
        {"texts: id before title",
         R"({})",
         "Film tt0000008",
         {.id = q("vod:tt0000007"), .tags = {}},
         "tt0000007"},
        {"texts: title then tags",
         R"({})",
         "Film",
         {.id = std::nullopt, .tags = {q("x"), q("imdb tt0000009")}},
         "tt0000009"},
        {"nothing", R"({"title":"tt0000010"})", "Film", {}, nullptr}, // other fields are not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document stays in a local variable so that it outlives the object taken from it for
        // the call.
        const JsonDocument doc = JsonDocument::parse(c.record);
        EXPECT_EQ(ExternalIds::imdbFromMap(doc.root().toObject(), oq(c.title), c.texts), oq(c.expected));
    }
}

// Unlike free text, a zero in a field is no id here, and the next field is tried. Among the link
// fields tmdb_url comes before url, whatever their order in the record. A playUrl counts only when
// it is a TMDB link, so "tmdb:77" in one is ignored, whereas a poster address is searched for tags
// and "tmdb-9.jpg" gives 9. The poster comes last: with tmdb:8 among the tags, the result is 8.
TEST(ExternalIds, TmdbFromMap) {
    struct Case {
        const char* name;
        const char* record;
        ExternalTmdbTexts texts;
        std::optional<int64_t> expected;
    };
    const Case cases[] = {
        {"tmdbId first", R"({"tmdb":2,"tmdbId":"1"})", {}, 1},
        {"a zero field falls through", R"({"tmdbId":0,"tmdb_id":"3"})", {}, 3},
        {"nested ids", R"({"externalIds":{"tmdbId":"4"}})", {}, 4},
        {"film link under url", R"({"url":"https://www.themoviedb.org/movie/603-the-matrix"})", {}, 603},
        {"link fields in order",
         R"({"url":"https://www.themoviedb.org/movie/2","tmdb_url":"https://www.themoviedb.org/tv/1"})",
         {},
         1},
        {"the link test is case-sensitive",
         R"({"url":"https://www.TheMovieDB.org/movie/603"})",
         {},
         std::nullopt},
        {"a link under another key is not read",
         R"({"link":"https://www.themoviedb.org/movie/603"})",
         {},
         std::nullopt},
        {"a link given as playUrl",
         R"({})",
         {.id = std::nullopt,
          .title = std::nullopt,
          .posterUrl = std::nullopt,
          .playUrl = q("https://www.themoviedb.org/movie/603"),
          .tags = {}},
         603},
        {"a playUrl that is no TMDB link is ignored",
         R"({})",
         {.id = std::nullopt,
          .title = std::nullopt,
          .posterUrl = std::nullopt,
          .playUrl = q("http://x/tmdb:77"),
          .tags = {}},
         std::nullopt},
        {"texts in order: id, title, tags, poster",
         R"({})",
         {.id = q("x"),
          .title = q("Film"),
          .posterUrl = q("http://img/tmdb-9.jpg"),
          .playUrl = std::nullopt,
          .tags = {q("tmdb:8")}},
         8},
        {"the poster is searched",
         R"({})",
         {.id = std::nullopt,
          .title = q("Film"),
          .posterUrl = q("http://img/tmdb-9.jpg"),
          .playUrl = std::nullopt,
          .tags = {}},
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonDocument doc = JsonDocument::parse(c.record);
        EXPECT_EQ(ExternalIds::tmdbFromMap(doc.root().toObject(), c.texts), c.expected);
    }
}

// An explicit id comes first in both functions, but they judge it differently: the IMDb one stands
// if it is not blank, the TMDB one only if it is positive.
TEST(ExternalIds, ResolvedIds) {
    struct ImdbCase {
        const char* name;
        const char* id;
        const char* explicitId;
        const char* originalTitle;
        const char* title;
        QStringList tags;
        const char* expected;
    };
    // "  ABC " is trimmed and lowered to "abc" and wins although the title holds a well-formed id.
    // From "imdb: TT0000002" only the id part is kept. Without an explicit id the order is title,
    // original title, id, tags. In the last row each text contains "tt" but no digits after it, so
    // none matches.
    const ImdbCase imdb[] = {
        {"explicit without tt form kept", nullptr, "  ABC ", nullptr, "tt0000001", {}, "abc"},
        {"explicit with tt form", nullptr, "imdb: TT0000002", nullptr, nullptr, {}, "tt0000002"},
        {"blank explicit falls back", nullptr, "  ", nullptr, "Film tt0000003", {}, "tt0000003"},
        {"title before original title", "tt0000006", nullptr, "tt0000005", "tt0000004", {}, "tt0000004"},
        {"original title before id", "tt0000006", nullptr, "tt0000005", "Film", {}, "tt0000005"},
        {"tags last", nullptr, nullptr, nullptr, "Film", {q("tt0000007")}, "tt0000007"},
        {"nothing", "1", nullptr, nullptr, "Film", {}, nullptr},
        {"any case after non-ASCII text", nullptr, nullptr, "Été", "Ébène TT0000009", {}, "tt0000009"},
        {"tt in a word only", "matt", nullptr, "Little Women", "Pretty", {q("Otto")}, nullptr},
    };
    for (const ImdbCase& c : imdb) {
        SCOPED_TRACE(c.name);
        // The explicit id is the second argument here, while resolvedTmdbId takes it fourth. The
        // first four arguments share one type, so swapping them would still compile.
        EXPECT_EQ(
            ExternalIds::resolvedImdbId(oq(c.id), oq(c.explicitId), oq(c.originalTitle), oq(c.title), c.tags),
            oq(c.expected));
    }

    struct TmdbCase {
        const char* name;
        const char* id;
        const char* originalTitle;
        const char* title;
        std::optional<int64_t> explicitId;
        std::optional<int64_t> expected;
    };
    // The title comes first in the joined text, then the original title, then the id. "Film [tmdb"
    // and "550]" thus become "Film [tmdb 550]" and give 550, though neither holds an id alone. The
    // link rule works on the same joined text, so a link in the id beats tmdb:1 in the title.
    const TmdbCase tmdb[] = {
        {"explicit wins without looking at texts", nullptr, nullptr, "tmdb:1", 42, 42},
        {"explicit 0 falls back", nullptr, nullptr, "tmdb:1", 0, 1},
        {"negative explicit falls back", "tmdb:3", nullptr, nullptr, -4, 3},
        {"title before original title", "tmdb:3", "tmdb:2", "tmdb:1", std::nullopt, 1},
        {"a link anywhere wins", "https://www.themoviedb.org/movie/9", nullptr, "tmdb:1", std::nullopt, 9},
        {"nothing", nullptr, nullptr, "Film", std::nullopt, std::nullopt},
        // The texts are searched as one, a blank between them.
        {"a tag split across the title and the id", "550]", nullptr, "Film [tmdb", std::nullopt, 550},
        {"any case beside non-ASCII text", nullptr, "Été TMDB:8", "Été", std::nullopt, 8},
        {"a link alone, any case", "TheMovieDB.org/movie/77", nullptr, "Film", std::nullopt, 77},
    };
    for (const TmdbCase& c : tmdb) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExternalIds::resolvedTmdbId(oq(c.id), oq(c.originalTitle), oq(c.title), c.explicitId),
                  c.expected);
    }
    // The tags are an optional last argument, left out in the loop above. Here they are the only
    // text, so the 5 can come from nowhere else.
    EXPECT_EQ(
        ExternalIds::resolvedTmdbId(std::nullopt, std::nullopt, std::nullopt, std::nullopt, {q("[tmdb-5]")}),
        5);
}

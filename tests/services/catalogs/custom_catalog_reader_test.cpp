/*
 * Checks how catalogue JSON becomes rows, details, sources and play headers, by parsing literals
 * and looking at the result. The parse() helper builds a new reader for each document, so no case
 * inherits state from another, and the client profile decides what is gated or refused. A bad
 * version or item list throws, while a wrong type inside one entry or nested element costs no more
 * than that part. The last tests follow the rows into the film and series plan, reached by packing
 * a finished parse or by packing during the read, and require both routes to agree.
 */
#include "services/catalogs/custom_catalog_reader.h"

#include "base/zelv_error.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Passing false leaves out the torrents capability, and the reader then refuses magnet links and
// .torrent addresses. With the capability, an entry whose only address is a magnet link stays as a
// row, so tests about refused streams must ask for desktop(false).
CatalogClientProfile desktop(bool torrents = true) {
    CatalogClientProfile p;
    p.appVersion = u"1.4.0"_s;
    p.platform = u"linux"_s;
    p.device = u"desktop"_s;
    if (torrents) p.capabilities << u"torrents"_s;
    p.capabilities << u"downloads"_s;
    return p;
}

// The same profile goes to the constructor and to the call; std::nullopt stands for a client
// without a profile. The source key is fixed to "src" because generated ids depend on it: two
// results can be compared by id only when they were parsed under the same key. Setting local lets
// file addresses through.
CustomCatalogParseResult parse(const std::string& json,
                               std::optional<CatalogClientProfile> profile = desktop(), bool local = false) {
    CustomCatalogReader reader(profile, local);
    return reader.parse(json, std::nullopt, profile, u"src"_s);
}

QStringList idsOf(const CustomCatalogParseResult& r) {
    QStringList out;
    for (const MediaItem& m : r.entries)
        out << m.id();
    return out;
}

// The pointer leads into r.entries, so it is valid only while that result lives and its list is
// unchanged. With duplicate titles the first row wins; without a match the result is null.
const MediaItem* rowTitled(const CustomCatalogParseResult& r, const QString& title) {
    for (const MediaItem& m : r.entries)
        if (m.title() == title) return &m;
    return nullptr;
}

} // namespace

// Version 2 gives the query API even without items, and version 1 gives it once capabilities are
// present. A declared itemCount is taken as it stands (40 with no rows). Otherwise the count comes
// from the list: the media case holds three elements, but 5 and "x" are not objects, so it is 1.
// An empty list counts 0, while no list at all leaves the count unset.
TEST(CustomCatalogReader, DocumentShapes) {
    const struct {
        const char* name;
        std::string json;
        int64_t version;
        bool queryApi;
        std::optional<int64_t> itemCount;
        qsizetype rows;
    } cases[] = {
        {"array document", R"([{"title":"A","url":"http://h/a"}])", 1, false, 1, 1},
        {"version 2 without items", R"({"version":2})", 2, true, std::nullopt, 0},
        {"version 2 declared count", R"({"version":2,"itemCount":40})", 2, true, 40, 0},
        {"version 1 with capabilities", R"({"version":1,"capabilities":"search|browse"})", 1, true,
         std::nullopt, 0},
        {"version 1 plain", R"({"items":[]})", 1, false, 0, 0},
        {"items null falls to entries", R"({"items":null,"entries":[{"title":"A","url":"http://h/a"}]})", 1,
         false, 1, 1},
        {"media last", R"({"media":[{"title":"A","url":"http://h/a"},5,"x"]})", 1, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CustomCatalogParseResult r = parse(c.json);
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.isQueryApi(), c.queryApi);
        EXPECT_EQ(r.itemCount, c.itemCount);
        EXPECT_EQ(r.entries.size(), c.rows);
    }
}

// A null "items" falls through to the next list key, but an "items" of the wrong type is an error.
// The version is not converted from text either: "2" in quotes is refused, whereas a popularity in
// quotes is read as a number.
TEST(CustomCatalogReader, RefusedDocuments) {
    const struct {
        const char* name;
        std::string json;
        // An empty message means that only the exception type is checked.
        QString message;
    } cases[] = {
        {"a number", "5", u"Custom catalog must be a JSON object or array."_s},
        {"items as an object", R"({"items":{"a":1}})",
         u"Custom catalog JSON must include an \"items\" array (or be a top-level array)."_s},
        {"version as text", R"({"version":"2","items":[]})", {}},
        {"not JSON", "{", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parse(c.json);
            // Reached only when nothing was thrown. ADD_FAILURE records that and lets the
            // remaining cases run. An exception of another type is not caught here and ends the
            // whole test.
            ADD_FAILURE() << "parsed";
        } catch (const JsonFormatError& e) {
            if (!c.message.isEmpty()) EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(CustomCatalogReader, OneEntryWithAWrongTypeIsDroppedAndLoggedTheOthersLoad) {
    std::string json = R"({"items":[)";
    // Index 500 alone gets its year in quotes. The log names an entry by its zero-based position,
    // which here equals the number in its id, so "entry 500" and e500 are the same entry.
    for (int i = 0; i < 1000; ++i) {
        if (i) json += ",";
        json += R"({"id":"e)" + std::to_string(i) + R"(","title":"T)" + std::to_string(i) +
                R"(","url":"http://h/)" + std::to_string(i) + R"(","year":)" +
                (i == 500 ? std::string("\"2001\"") : std::string("2001")) + "}";
    }
    json += "]}";
    test::LogCapture log;
    const CustomCatalogParseResult r = parse(json);
    EXPECT_EQ(r.entries.size(), 999);
    EXPECT_FALSE(idsOf(r).contains(u"e500"_s));
    const QStringList lines = log.messages(u"catalog");
    // Stops here when the count is wrong, because the next lines index into the list.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(u"entry 500 dropped"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(u"year"_s)) << lines[0].toStdString();
}

// Each list holds one element with a field of the wrong type: a text order, a text startMs, a
// numeric language, a numeric label. That element alone goes; its neighbours and the entry itself
// stay.
TEST(CustomCatalogReader, NestedElementsWithAWrongTypeAreDroppedAlone) {
    const CustomCatalogParseResult r = parse(R"({"items":[{"id":"a","title":"A","url":"http://h/a",
      "cast":[{"name":"One"},{"name":"Two","order":"x"},{"name":"Three"}],
      "segments":[{"type":"intro","startMs":"zero"},{"type":"recap","startMs":5}],
      "subtitles":[{"url":"http://h/a.srt","language":7},{"url":"http://h/b.srt"}],
      "variants":[{"url":"http://h/v0","label":3},{"url":"http://h/v1","label":"SD"}]}]})");
    ASSERT_EQ(r.entries.size(), 1);
    const MediaItem& row = r.entries[0];
    // Variant numbers come from the position in the document, not among the survivors: v0 was
    // dropped for its numeric label, and the second variant is still v1. Its label becomes the
    // subtitle of the row, and the details are filed under the row's id, not under "a".
    EXPECT_EQ(row.id(), u"a-v1"_s);
    EXPECT_EQ(row.subtitle(), u"SD"_s);
    ASSERT_EQ(row.segments().size(), 1);
    EXPECT_EQ(row.segments()[0].type(), MediaSegmentType::recap);
    ASSERT_EQ(row.subtitles().size(), 1);
    EXPECT_EQ(row.subtitles()[0].url(), u"http://h/b.srt"_s);
    const MediaDetails& d = r.details.value(u"a-v1"_s);
    ASSERT_EQ(d.cast().size(), 2);
    EXPECT_EQ(d.cast()[0].name(), u"One"_s);
    EXPECT_EQ(d.cast()[1].name(), u"Three"_s);
    // The default order is the position in the source array too. "Three" stands at index 2 and
    // keeps it, although it is now the second of two.
    EXPECT_EQ(d.cast()[1].order(), 2);
}

// Five entries give three rows: a blank title and a missing address each drop an entry. The kind
// is matched without regard to case. A series row has no play address even when the entry carries
// a url and variants, and it has details even without further fields. An explicit id is kept
// exactly as written, spaces included, unlike a title, which may not be blank.
TEST(CustomCatalogReader, EntryKindsTitlesAndIds) {
    const CustomCatalogParseResult r = parse(R"({"items":[
      {"title":"  ","url":"http://h/blank"},
      {"title":"No url"},
      {"title":"Show","kind":"SERIES","url":"http://h/s","variants":["http://h/s1"]},
      {"title":"Film","kind":"movie","url":"http://h/f"},
      {"id":" spaced ","title":"Spaced","url":"http://h/sp"}]})");
    ASSERT_EQ(r.entries.size(), 3);
    EXPECT_EQ(r.entries[0].kind(), MediaKind::series);
    EXPECT_TRUE(r.entries[0].playUrl().isEmpty());
    EXPECT_TRUE(r.details.contains(r.entries[0].id()));
    EXPECT_EQ(r.entries[1].kind(), MediaKind::vod);
    EXPECT_EQ(r.entries[2].id(), u" spaced "_s);
}

TEST(CustomCatalogReader, EntriesWithoutIdsKeepTheirIdsWhenParsedAgainOrReordered) {
    // Neither the token in the query nor the different path "a2" changes a generated id: both
    // Alpha entries of 2001 start from the same one, and the second gets "-2" to stay unique. That
    // suffix follows document order, so the reordered document keeps the two Alphas in the same
    // sequence and moves only Beta in front.
    const std::string a = R"({"items":[{"title":"Alpha","year":2001,"url":"http://h/a?token=1"},
      {"title":"Beta","url":"http://h/b"},{"title":"Alpha","year":2001,"url":"http://h/a2"}]})";
    const std::string reordered = R"({"items":[{"title":"Beta","url":"http://h/b?token=9"},
      {"title":"Alpha","year":2001,"url":"http://h/a?token=2"},{"title":"Alpha","year":2001,"url":"http://h/a2"}]})";
    const CustomCatalogParseResult first = parse(a), again = parse(a), moved = parse(reordered);
    EXPECT_EQ(idsOf(first), idsOf(again));
    ASSERT_EQ(first.entries.size(), 3);
    EXPECT_TRUE(first.entries[0].id().startsWith(u"cat-"_s));
    // "cat-" and 16 more characters.
    EXPECT_EQ(first.entries[0].id().size(), 20);
    EXPECT_EQ(first.entries[2].id(), first.entries[0].id() + u"-2"_s);
    EXPECT_EQ(rowTitled(moved, u"Beta"_s)->id(), rowTitled(first, u"Beta"_s)->id());
    EXPECT_EQ(moved.entries[1].id(), first.entries[0].id());
    // Another source gives other ids.
    CustomCatalogReader other(desktop());
    EXPECT_NE(other.parse(a, std::nullopt, desktop(), u"other"_s).entries[0].id(), first.entries[0].id());
}

// An unlabelled variant takes the entry's subtitle "Sub". Blank elements still use up a number, so
// in the first case the rows begin at v1. Two variants are the same stream only when both url and
// torrentFile match; the first one then stays as v0. When every variant is refused, the entry's
// own url is used, and the row keeps the plain id "e" without a suffix.
TEST(CustomCatalogReader, Variants) {
    const struct {
        const char* name;
        std::string variants;
        QStringList ids;
        QStringList labels;
    } cases[] = {
        {"blank, string, object",
         R"(["  ","http://h/1",{"url":"http://h/2","label":"HD"}])",
         {u"e-v1"_s, u"e-v2"_s},
         {u"Sub"_s, u"HD"_s}},
        {"own id", R"([{"url":"http://h/1","id":"own"}])", {u"own"_s}, {u"Sub"_s}},
        {"same stream merged",
         R"([{"url":"http://h/1","torrentFile":"a"},{"url":"http://h/1","torrentFile":"a"}])",
         {u"e-v0"_s},
         {u"Sub"_s}},
        {"other file kept",
         R"([{"url":"http://h/1","torrentFile":"a"},{"url":"http://h/1","torrentFile":"b"}])",
         {u"e-v0"_s, u"e-v1"_s},
         {u"Sub"_s, u"Sub"_s}},
        {"all refused, entry url", R"(["magnet:?xt=urn:btih:1","http://h/x.torrent"])", {u"e"_s}, {u"Sub"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CustomCatalogParseResult r =
            parse(R"({"items":[{"id":"e","title":"E","subtitle":"Sub","url":"http://h/e","variants":)" +
                      c.variants + "}]}",
                  desktop(false));
        QStringList ids, labels;
        for (const MediaItem& m : r.entries) {
            ids << m.id();
            labels << m.subtitle().value_or(QString());
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(labels, c.labels);
    }
}

// Details are made only when an entry has something to show beyond title and url; a field with
// nothing but spaces does not count.
TEST(CustomCatalogReader, TheDetailsRule) {
    const struct {
        const char* name;
        std::string extra;
        bool details;
    } cases[] = {
        {"title and url only", "", false},
        {"a poster", R"(,"poster":"http://h/p.jpg")", true},
        {"a plot", R"(,"plot":"x")", true},
        {"tags", R"(,"tags":"a|b")", true},
        {"an anilist id", R"(,"anilist":"12")", true},
        {"a blank trailer", R"(,"trailer":"  ")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CustomCatalogParseResult r =
            parse(R"({"items":[{"id":"e","title":"E","url":"http://h/e")" + c.extra + "}]}");
        EXPECT_EQ(r.details.contains(u"e"_s), c.details);
    }
    const CustomCatalogParseResult three = parse(
        R"({"items":[{"id":"e","title":"E","plot":"p","variants":["http://h/1","http://h/2","http://h/3"]}]})");
    ASSERT_EQ(three.details.size(), 3);
    for (const QString& id : {u"e-v0"_s, u"e-v1"_s, u"e-v2"_s}) {
        // All three variants are one title: their details share the id of the first row, while
        // mediaItemId names the row each copy belongs to. A lookup by any of the three row ids
        // therefore finds the plot.
        EXPECT_EQ(three.details.value(id).id(), u"e-v0"_s);
        EXPECT_EQ(three.details.value(id).mediaItemId(), id);
    }
}

// Popularity takes the first usable value. A negative number is skipped and rank 4 becomes 1/4 =
// 0.25; the text "12.5" is converted; "NaN" is not accepted as a number, so "heat" supplies 3.
TEST(CustomCatalogReader, PopularityAniListSegmentsAndAds) {
    const struct {
        const char* name;
        std::string keys;
        std::optional<double> popularity;
    } pops[] = {
        {"negative falls to rank", R"("popularity":-1,"popularityRank":4)", 0.25},
        {"text", R"("popularity":"12.5")", 12.5},
        {"NaN text passes on", R"("popularity":"NaN","heat":3)", 3.0},
        {"none", "", std::nullopt},
    };
    for (const auto& c : pops) {
        SCOPED_TRACE(c.name);
        // An entry without extra keys must not end in a comma, or the JSON would be malformed.
        const std::string comma = std::string(c.keys).empty() ? "" : ",";
        const CustomCatalogParseResult r =
            parse(R"({"items":[{"id":"e","title":"E","url":"http://h/e")" + comma + c.keys + "}]}");
        EXPECT_EQ(r.entries[0].popularity(), c.popularity);
    }
    const CustomCatalogParseResult r = parse(R"({"vastUrl":"ftp://h/v","items":[
      {"id":"AniList:123","title":"A","url":"http://h/a","vastUrl":false,
       "segments":[{"type":"OUTRO","start":10.2},{"type":"intro","startMs":0,"endMs":"x"},{"type":"ad","start":1}]},
      {"id":"b","title":"B","url":"http://h/b"}]})");
    EXPECT_FALSE(r.vastUrl.has_value());
    const MediaItem& a = r.entries[0];
    EXPECT_EQ(a.anilistId(), 123);
    // A vastUrl of false gives a present but empty value, which differs from the second entry,
    // where the key is missing and the optional has no value. Comparing with QString() fails for
    // an unset optional, so this line checks both presence and emptiness.
    EXPECT_EQ(a.vastUrl(), QString());
    EXPECT_FALSE(r.entries[1].vastUrl().has_value());
    // Of three segments the "ad" one is dropped. "OUTRO" is read as credits whatever its case, and
    // "start" is in seconds, so 10.2 becomes 10200 ms.
    ASSERT_EQ(a.segments().size(), 2);
    EXPECT_EQ(a.segments()[0].type(), MediaSegmentType::credits);
    EXPECT_EQ(a.segments()[0].start(), millisToDuration(10200));
    EXPECT_FALSE(a.segments()[0].end().has_value());
    // A text endMs reads as zero and the segment stays, whereas a text startMs drops the segment,
    // as the nested elements test shows. A missing end stays unset.
    EXPECT_EQ(a.segments()[1].end(), Duration(0));
}

// The number under epgUrl is passed over in favour of xmltvUrl, whose spaces are trimmed. A blank
// address counts as none.
TEST(CustomCatalogReader, GuideKeys) {
    EXPECT_EQ(parse(R"({"epgUrl":5,"xmltvUrl":" http://h/g.xml ","items":[]})").epgUrl, u"http://h/g.xml"_s);
    EXPECT_FALSE(parse(R"({"epg":"  ","items":[]})").epgUrl.has_value());
}

TEST(CustomCatalogReader, ADownloadedCatalogueKeepsOnlyWebAddressesALocalOneItsFiles) {
    // The raw string needs its own delimiter j: the text contains alert(1) followed by a quote,
    // which would end a plain raw literal there.
    const std::string json = R"j({"items":[
      {"id":"f","title":"F","url":"file:///etc/passwd","poster":"file:///p.jpg"},
      {"id":"g","title":"G","url":"/srv/films/g.mkv"},
      {"id":"t","title":"T","url":"/srv/films/t.torrent"},
      {"id":"m","title":"M","url":"magnet:?xt=urn:btih:1"},
      {"id":"w","title":"W","url":"https://h/w.mp4","poster":"javascript:alert(1)","trailer":"file:///t.mp4",
       "subtitles":["file:///s.srt","https://h/s.srt"]}]})j";
    const CustomCatalogParseResult remote = parse(json);
    // For a downloaded catalogue an entry goes when its stream address is a file URL or a path.
    // "m" stays because the default profile has torrents. In "w" only the refused poster, trailer
    // and subtitle are removed, and the row itself survives with its web address.
    EXPECT_EQ(idsOf(remote), (QStringList{u"m"_s, u"w"_s}));
    const MediaItem* w = rowTitled(remote, u"W"_s);
    EXPECT_FALSE(w->posterUrl().has_value());
    EXPECT_FALSE(w->trailerUrl().has_value());
    ASSERT_EQ(w->subtitles().size(), 1);
    EXPECT_EQ(w->subtitles()[0].url(), u"https://h/s.srt"_s);

    const CustomCatalogParseResult local = parse(json, desktop(), true);
    EXPECT_EQ(idsOf(local), (QStringList{u"f"_s, u"g"_s, u"t"_s, u"m"_s, u"w"_s}));
    EXPECT_EQ(rowTitled(local, u"F"_s)->posterUrl(), u"file:///p.jpg"_s);
}

// Markup in the plot is neither stripped nor escaped, so whoever displays the text receives the
// tags as they were written.
TEST(CustomCatalogReader, HtmlInADescriptionAndAccentsStayText) {
    const CustomCatalogParseResult r = parse(
        R"({"items":[{"id":"a","title":"Amélie","url":"http://h/a","plot":"<html><body>x</body></html>"}]})");
    ASSERT_EQ(r.entries.size(), 1);
    EXPECT_EQ(r.entries[0].title(), u"Amélie"_s);
    EXPECT_EQ(r.entries[0].plot(), u"<html><body>x</body></html>"_s);
}

// Covers the defaults inside a nested series. A season without a number becomes 0 and is named
// after it, but a name that is present and blank stays empty. "items" serves as another key for
// "episodes", and an episode list that is not an array leaves an empty season instead of dropping
// it.
TEST(CustomCatalogReader, SeasonsAndEpisodes) {
    const CustomCatalogParseResult r = parse(R"({"items":[{"id":"x","title":"X","kind":"series",
      "headers":{"Referer":"http://r/"},"drm":"widevine",
      "seasons":[
        {"episodes":[{"title":"Z"}]},
        {"season":3,"name":"  ","items":[{"title":"A"},{"title":"B"}]},
        {"season":4,"episodes":{"a":1}},
        {"season":5,"episodes":[
          {"episode":1,"variants":["http://h/1","http://h/2"]},
          {"episode":2,"variants":[{"url":"http://h/3"},{"url":"http://h/3"}]},
          {"episode":3,"url":"magnet:?xt=urn:btih:1"},
          {"episode":4,"thumbnailUrl":" ","still":"http://h/still.jpg"}]}]}]})",
                                             desktop(false));
    const QList<SeriesSeasonDetails> seasons = r.details.value(u"x"_s).seasons();
    ASSERT_EQ(seasons.size(), 4);
    EXPECT_EQ(seasons[0].seasonNumber(), 0);
    EXPECT_EQ(seasons[0].name(), u"Season 0"_s);
    EXPECT_EQ(seasons[1].name(), QString());
    ASSERT_EQ(seasons[1].episodes().size(), 2);
    EXPECT_EQ(seasons[1].episodes()[0].id(), u"x-s3e0"_s);
    // An episode without a number counts as 0, so A and B both start from x-s3e0, and the second
    // gets a suffix.
    EXPECT_EQ(seasons[1].episodes()[1].id(), u"x-s3e0-2"_s) << "two unnumbered episodes stay apart";
    EXPECT_EQ(seasons[1].episodes()[0].title(), u"A"_s);
    EXPECT_TRUE(seasons[2].episodes().isEmpty());
    const QList<SeriesEpisodeDetails> five = seasons[3].episodes();
    // An episode without any address stays, like number 4 here, but one whose only address is
    // refused is dropped. Index 2 below is therefore episode 4, not episode 3.
    ASSERT_EQ(five.size(), 3) << "the magnet-only episode is dropped";
    ASSERT_EQ(five[0].playVariants().size(), 2);
    EXPECT_EQ(five[0].playVariants()[0].id(), u"x-s5e1-v0"_s);
    EXPECT_EQ(five[0].playVariants()[1].label(), u"Version 2"_s);
    EXPECT_EQ(five[0].playUrl(), u"http://h/1"_s);
    // Headers set on the series entry reach its episodes, and the drm value travels with them as a
    // header of its own.
    EXPECT_EQ(five[0].httpHeaders().value(u"Referer"_s), u"http://r/"_s);
    EXPECT_EQ(five[0].httpHeaders().value(u"X-Zelv-Drm"_s), u"widevine"_s);
    ASSERT_EQ(five[1].playVariants().size(), 1);
    // Two identical variants merge into one, and a single variant is labelled "Version" without a
    // number, whereas several are counted from 1.
    EXPECT_EQ(five[1].playVariants()[0].label(), u"Version"_s);
    EXPECT_EQ(five[2].thumbnailUrl(), u"http://h/still.jpg"_s);
    EXPECT_FALSE(five[2].playUrl().has_value());
}

// Episode rows that share a seriesId are gathered into seasons under that id. They are written out
// of order on purpose to show the sorting by season and episode. Note that e11 has no season and
// lands in season 1, while a nested season without a number becomes 0.
TEST(CustomCatalogReader, SiblingEpisodes) {
    const std::string episodes =
        R"({"id":"e21","title":"S2E1","seriesId":"S","season":2,"episode":1,"url":"http://h/1"},
      {"id":"e12","title":"S1E2","seriesId":"S","season":1,"episode":2,"url":"http://h/2"},
      {"id":"e11","title":"S1E1","seriesId":"S","episode":1,"url":"http://h/3"})";
    const struct {
        const char* name;
        std::string series;
        QStringList seasons;
        QString title;
        QString mediaItemId;
    } cases[] = {
        {"series entry without seasons",
         R"({"id":"S","title":"Show","kind":"series"},)",
         {u"Season 1:e11,e12"_s, u"Season 2:e21"_s},
         u"Show"_s,
         u"S"_s},
        {"its own seasons win",
         R"({"id":"S","title":"Show","kind":"series","seasons":[{"season":9,"episodes":[{"title":"own"}]}]},)",
         {u"Season 9:S-s9e0"_s},
         u"Show"_s,
         u"S"_s},
        {"no series entry", "", {u"Season 1:e11,e12"_s, u"Season 2:e21"_s}, u"S"_s, u"S"_s},
        {"found by stream id",
         R"({"id":"other","streamId":"S","title":"Streamed","kind":"series"},)",
         {u"Season 1:e11,e12"_s, u"Season 2:e21"_s},
         u"Streamed"_s,
         u"other"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CustomCatalogParseResult r = parse(R"({"items":[)" + c.series + episodes + "]}");
        // The details are looked up by the seriesId of the episodes, even when the series entry
        // has another id. In the stream id case they are filed under "S", yet mediaItemId is
        // "other", the id of the real row. Without a series entry, "S" also serves as title.
        const MediaDetails d = r.details.value(u"S"_s);
        QStringList got;
        for (const SeriesSeasonDetails& s : d.seasons()) {
            QStringList ids;
            for (const SeriesEpisodeDetails& e : s.episodes())
                ids << e.id();
            // One text per season, such as "Season 1:e11,e12", so a single comparison checks
            // names, order and membership.
            got << s.name() + u':' + ids.join(u',');
        }
        EXPECT_EQ(got, c.seasons);
        EXPECT_EQ(d.title(), c.title);
        EXPECT_EQ(d.mediaItemId(), c.mediaItemId);
        EXPECT_TRUE(rowTitled(r, u"S1E1"_s)) << "the episode rows stay";
    }
}

// A gate on the document throws, but a gate on a source, entry or variant only removes what it
// covers. Here "a" goes with its source "tv", "c" by its own platforms and "m" because its magnet
// scheme is recognised in capitals. "d" loses its first variant and keeps the second as d-v1.
TEST(CustomCatalogReader, GatesOfDocumentsNamedSourcesAndEntries) {
    EXPECT_THROW(parse(R"({"minVersion":2,"items":[]})"), CatalogMinVersionException);
    EXPECT_THROW(parse(R"({"platforms":["ios"],"items":[]})"), CatalogUnsupportedException);
    EXPECT_NO_THROW(parse(R"([{"title":"A","url":"http://h/a","platforms":"ios"}])", std::nullopt));
    const CustomCatalogParseResult r =
        parse(R"({"sources":[{"id":"tv","platforms":"tv"},{"id":"all"}],"items":[
      {"id":"a","title":"A","url":"http://h/a","source":"tv"},
      {"id":"b","title":"B","url":"http://h/b","source":"all"},
      {"id":"c","title":"C","url":"http://h/c","platforms":"ios"},
      {"id":"d","title":"D","url":"http://h/d","variants":[{"url":"http://h/d1","source":"tv"},"http://h/d2"]},
      {"id":"m","title":"M","url":"MAGNET:?xt=urn:btih:1"}]})",
              desktop(false));
    EXPECT_EQ(idsOf(r), (QStringList{u"b"_s, u"d-v1"_s}));
    // A gated source is still listed; only the entries that point to it are gone.
    ASSERT_EQ(r.sources.size(), 2);
    EXPECT_EQ(r.sources[0].id, u"tv"_s);
}

// Live rows stay in entries, while the film and the series move into the plan.
TEST(CustomCatalogReader, PackingPutsFilmsAndSeriesInThePlan) {
    CustomCatalogParseResult r = parse(R"({"items":[{"id":"l","title":"L","kind":"live","url":"http://h/l"},
      {"id":"f","title":"F","url":"http://h/f"},{"id":"s","title":"S","kind":"series"}]})");
    r = packCustomCatalogVod(std::move(r), u"src"_s);
    EXPECT_EQ(idsOf(r), QStringList{u"l"_s});
    ASSERT_TRUE(r.vodPlan);
    EXPECT_EQ(r.vodPlan->rows.size(), 2);
}

// The read that packs as it goes gives what a read and then a pack give: the same live rows,
// plan rows in the same order, families, details and sibling seasons, wherever the series row
// stands and whatever its kind.
TEST(CustomCatalogReader, PackingWhileReadingGivesWhatPackingAfterwardsGives) {
    // The episodes come in reverse order, and e1 has no season. n1 is a live row with a seriesId,
    // so it tests whether siblings are gathered for live rows as well.
    const std::string episodes =
        R"({"id":"e2","title":"E2","seriesId":"S","season":1,"episode":2,"url":"http://h/2"},
      {"id":"e1","title":"E1","seriesId":"S","episode":1,"url":"http://h/1"},
      {"id":"n1","title":"N1","kind":"live","seriesId":"N","url":"http://h/n1"})";
    // Mixes the rows that could make the two routes differ: a film with two variants, a live row,
    // an entry that needs a generated id, and one that is dropped for its text year.
    const std::string films =
        R"({"id":"f","title":"Film","year":2001,"plot":"P","variants":[{"url":"http://h/f1","label":"HD"},"http://h/f2"]},
      {"id":"l","title":"Live","kind":"live","url":"http://h/l"},
      {"title":"No id","url":"http://h/x"},
      {"id":"bad","title":"Bad","year":"1999","url":"http://h/b"})";
    const struct {
        const char* name;
        std::string items;
    } cases[] = {
        {"series row first",
         R"({"id":"S","title":"Show","kind":"series","plot":"Sea"},)" + films + "," + episodes},
        {"series row last",
         films + "," + episodes + R"(,{"id":"S","title":"Show","kind":"series","genres":["Drama"]})"},
        {"a film row by its stream id, before the episodes",
         R"({"id":"x","streamId":"S","title":"Streamed","url":"http://h/s","poster":"http://h/p.jpg"},)" +
             films + "," + episodes},
        {"a live row as the series row",
         R"({"id":"N","title":"Channel","kind":"live","url":"http://h/c"},)" + films + "," + episodes},
        {"no series row", films + "," + episodes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = R"({"name":"Cat","items":[)" + c.items + "]}";
        // Each route gets its own reader and the same source key, so the generated ids can match
        // and nothing held by the first reader can affect the second.
        CustomCatalogReader first(desktop());
        const CustomCatalogParseResult after =
            packCustomCatalogVod(first.parse(json, std::nullopt, desktop(), u"src"_s), u"src"_s);
        CustomCatalogReader second(desktop());
        const CustomCatalogParseResult packed =
            second.parsePacked(QByteArray::fromStdString(json), std::nullopt, desktop(), u"src"_s);
        EXPECT_EQ(idsOf(packed), idsOf(after));
        EXPECT_EQ(packed.itemCount, after.itemCount);
        ASSERT_TRUE(packed.vodPlan && after.vodPlan);
        EXPECT_EQ(packed.vodPlan->rows, after.vodPlan->rows);
        EXPECT_EQ(packed.vodPlan->families.size(), after.vodPlan->families.size());
        EXPECT_EQ(packed.vodPlan->canonical.size(), after.vodPlan->canonical.size());
        // The loop below visits only the ids of one side. Comparing the key lists first also
        // catches details that exist on the other side alone.
        ASSERT_EQ(packed.details.keys(), after.details.keys());
        for (const QString& id : after.details.keys()) {
            SCOPED_TRACE(id.toStdString());
            const MediaDetails a = after.details.value(id), b = packed.details.value(id);
            EXPECT_EQ(b.title(), a.title());
            EXPECT_EQ(b.mediaItemId(), a.mediaItemId());
            EXPECT_EQ(b.plot(), a.plot());
            EXPECT_EQ(b.genres(), a.genres());
            EXPECT_EQ(b.posterUrl(), a.posterUrl());
            ASSERT_EQ(b.seasons().size(), a.seasons().size());
            for (qsizetype k = 0; k < a.seasons().size(); ++k)
                EXPECT_EQ(b.seasons()[k].episodes().size(), a.seasons()[k].episodes().size());
        }
    }
}

TEST(CustomCatalogReader, PlayHeadersThatCouldReframeARequestAreDroppedAndLoggedOnce) {
    test::LogCapture log;
    const CustomCatalogParseResult r = parse(R"({"headers":{"Referer":"http://r/","Bad Name":"x","Host":"h",
      "X-A":"a\r\nInjected: 1","Connection":"close","content-length":"5","Transfer-Encoding":"chunked",
      "X-Nul":"a\u0000b","Cookie":"c=1"},"ua":"bad\nagent",
      "items":[{"id":"a","title":"A","url":"http://h/a","headers":{"Host":"x","X-Ok":"1"}},
               {"id":"b","title":"B","url":"http://h/b","variants":[{"url":"http://h/b1","headers":{"X-B":"b\rc"}}]}]})");
    const QStringList kept = r.playHeaders.keys();
    EXPECT_EQ(kept, (QStringList{u"Referer"_s, u"Cookie"_s}));
    ASSERT_EQ(r.entries.size(), 2);
    // Document headers come first, then those of the entry, in the order they were written.
    EXPECT_EQ(r.entries[0].httpHeaders().keys(), (QStringList{u"Referer"_s, u"Cookie"_s, u"X-Ok"_s}));
    EXPECT_EQ(r.entries[1].httpHeaders().keys(), (QStringList{u"Referer"_s, u"Cookie"_s}));
    const QStringList lines = log.messages(u"catalog");
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    // Seven from the document headers, one for the user agent, one for the Host of entry "a" and
    // one for the X-B of the variant make 10, all reported in one line for the whole read.
    EXPECT_TRUE(lines[0].startsWith(u"10 play headers dropped"_s)) << lines[0].toStdString();
}

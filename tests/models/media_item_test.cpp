/*
 * Pins down how a MediaItem turns into JSON and back, and what its derived answers (artwork,
 * episode, audio-only) are for given fields. Most tests splice members into a small record with
 * minimal(), or change the Data of basic(), then compare accessors or the written text. fullItem()
 * and kFullJson describe one record in two forms, so a new or moved field has to change in both,
 * and in kEmptyJson and the sync text where it appears there. The later tests cover copying and
 * data sharing, the more forgiving route-extra entry point, and a long generated list read from a
 * single document.
 */
#include "models/media_item.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The document is destroyed on return while the tests go on reading the item, so fromJson must
// leave nothing in the item that points into the parsed text.
MediaItem parseItem(const std::string& json) {
    const JsonDocument doc = JsonDocument::parse(json);
    return MediaItem::fromJson(doc.root().toObject());
}

// Turns a JsonFormatError into an empty result. Any other exception still escapes and fails the
// test, so the rejection tests also fix the type of error. The parse runs inside the try as well,
// which means the JSON given here should be well formed if the record itself is to be what gets
// rejected.
std::optional<MediaItem> tryParseItem(const std::string& json) {
    try {
        return parseItem(json);
    } catch (const JsonFormatError&) {
        return std::nullopt;
    }
}

// The minimal members every item needs, followed by the given ones.
std::string minimal(const std::string& extra = {}) {
    // The extra text is raw members without a leading comma: minimal("\"year\":1") ends in
    // "kind":"vod","year":1}. Because it comes last, and a later duplicate wins, an extra member
    // may also replace one of the four basic ones.
    std::string s = R"({"id":"i1","title":"T","playUrl":"http://h/p","kind":"vod")";
    if (!extra.empty()) s += "," + extra;
    return s + "}";
}

// Holds the same id, title, URL and default kind as minimal(), so results from the two can be
// compared. Fields not named here keep the defaults of Data.
MediaItem basic(MediaKind kind = MediaKind::vod) {
    return MediaItem({.id = u"i1"_s,
                      .title = u"T"_s,
                      .playUrl = u"http://h/p"_s,
                      .kind = kind,
                      .origin = MediaOrigin::url});
}

// Lists skipped by design log a warning; keep the test output quiet.
class MediaItemTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the capture starts before the test body
    // and ends after it.
    test::LogCapture quiet;
};

// Neighbouring fields get different values (tmdbId 194, anilistId 7, tvdbId 8; three different
// image URLs), so that a reader or writer that mixes up two keys changes the compared text.
MediaItem fullItem() {
    MediaItem::Data d;
    d.id = u"xtream-vod-src1-42"_s;
    d.title = u"Amélie \"Le Film\""_s;
    d.playUrl = u"http://iptv.example:8080/movie/42.mkv"_s;
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.subtitle = u"2001 · Comedy"_s;
    d.thumbnailUrl = u"http://img/t.jpg"_s;
    d.posterUrl = u"http://img/p.jpg"_s;
    d.backdropUrl = u"http://img/b.jpg"_s;
    d.group = u"Films"_s;
    // 7320500 ms is 2 h 2 min 0.5 s; the half second shows that durations are not rounded to whole
    // seconds on the way to durationMs.
    d.duration = millisToDuration(7320500);
    d.channelId = u"c1"_s;
    d.channelName = u"Cinema"_s;
    d.streamId = u"42"_s;
    d.epgChannelId = u"cinema.fr"_s;
    d.catchupDays = 3;
    d.progress = 0.25;
    // Has milliseconds only and is written with three fraction digits (.123Z), whereas updatedAt
    // below adds 7 microseconds and is written with six (.006007Z).
    d.lastWatchedAt = DateTime::utc(2024, 5, 1, 10, 20, 30, 123);
    d.sourceId = u"src1"_s;
    d.simklId = u"s9"_s;
    d.traktId = u"t9"_s;
    d.detailsId = u"tmdb:movie:194"_s;
    d.tmdbId = 194;
    d.anilistId = 7;
    d.imdbId = u"tt0211915"_s;
    d.tvdbId = 8;
    d.plot = u"Line one\nline two"_s;
    d.genres = {u"Comedy"_s, u"Romance"_s};
    d.rating = 7.8;
    d.popularity = 120.0;
    d.year = 2001;
    d.seasonNumber = 1;
    d.episodeNumber = 2;
    d.seriesId = u"ser"_s;
    d.serverItemId = u"srv"_s;
    d.torrentFile = u"file.mkv"_s;
    d.audioLanguages = {u"fr"_s, u"en"_s};
    d.subtitleLanguages = {u"en"_s};
    // The members left out here are still written: forced and hearingImpaired come out as false,
    // and the audio track's missing language as null.
    d.subtitles = {ExternalSubtitle({.url = u"http://s/en.srt"_s,
                                     .language = u"en"_s,
                                     .label = u"English"_s,
                                     .isDefault = true,
                                     .format = u"srt"_s})};
    d.audioTracks = {ExternalAudio({.url = u"http://a/c.aac"_s, .label = u"Commentary"_s})};
    // User-Agent stands before Referer, which is not alphabetical, so the exact text comparison
    // also checks that headers keep the order in which they were given.
    d.httpHeaders = {{u"User-Agent"_s, u"VLC"_s}, {u"Referer"_s, u"http://r/"_s}};
    d.segments = {MediaSegment({.type = MediaSegmentType::intro,
                                .start = millisToDuration(5000),
                                .end = millisToDuration(65000),
                                .source = u"catalog"_s,
                                .confidence = 0.9})};
    d.trailerUrl = u"http://yt/x"_s;
    d.contentRating = u"PG"_s;
    d.isAdult = true;
    d.studio = u"UGC"_s;
    d.originalTitle = u"Le Fabuleux Destin"_s;
    d.releaseDate = u"2001-04-25"_s;
    d.tags = {u"audio-only"_s};
    d.resolution = u"1080p"_s;
    d.videoCodec = u"h264"_s;
    d.audioCodec = u"aac"_s;
    d.hdr = u"HDR10"_s;
    d.updatedAt = DateTime::utc(2024, 1, 2, 3, 4, 5, 6, 7);
    d.vastUrl = u"http://ads/vast.xml"_s;
    return MediaItem(std::move(d));
}

// Compared character by character, so member order, the absence of spaces and number forms such as
// 120.0 are all part of the expectation. The pieces are raw strings joined by the compiler: \" and
// \n inside them are JSON escapes, not C++ ones.
const char* kFullJson =
    R"({"id":"xtream-vod-src1-42","title":"Amélie \"Le Film\"","playUrl":"http://iptv.example:8080/movie/42.mkv",)"
    R"("kind":"vod","origin":"iptvXtream","subtitle":"2001 · Comedy","thumbnailUrl":"http://img/t.jpg",)"
    R"("posterUrl":"http://img/p.jpg","backdropUrl":"http://img/b.jpg","group":"Films","durationMs":7320500,)"
    R"("channelId":"c1","channelName":"Cinema","streamId":"42","epgChannelId":"cinema.fr","catchupDays":3,)"
    R"("progress":0.25,"lastWatchedAt":"2024-05-01T10:20:30.123Z","sourceId":"src1","simklId":"s9",)"
    R"("traktId":"t9","detailsId":"tmdb:movie:194","tmdbId":194,"anilistId":7,"imdbId":"tt0211915",)"
    R"("tvdbId":8,"plot":"Line one\nline two","genres":["Comedy","Romance"],"rating":7.8,"popularity":120.0,)"
    R"("year":2001,"seasonNumber":1,"episodeNumber":2,"seriesId":"ser","serverItemId":"srv",)"
    R"("torrentFile":"file.mkv","audioLanguages":["fr","en"],"subtitleLanguages":["en"],)"
    R"("subtitles":[{"url":"http://s/en.srt","language":"en","label":"English","default":true,"forced":false,)"
    R"("hearingImpaired":false,"format":"srt"}],)"
    R"("audioTracks":[{"url":"http://a/c.aac","language":null,"label":"Commentary","default":false}],)"
    R"("httpHeaders":{"User-Agent":"VLC","Referer":"http://r/"},)"
    R"("segments":[{"type":"intro","startMs":5000,"endMs":65000,"source":"catalog","confidence":0.9}],)"
    R"("trailerUrl":"http://yt/x","contentRating":"PG","isAdult":true,"studio":"UGC",)"
    R"("originalTitle":"Le Fabuleux Destin","releaseDate":"2001-04-25","tags":["audio-only"],)"
    R"("resolution":"1080p","videoCodec":"h264","audioCodec":"aac","hdr":"HDR10",)"
    R"("updatedAt":"2024-01-02T03:04:05.006007Z","vastUrl":"http://ads/vast.xml"})";

// The full form leaves no key out: an unset optional is null, a list is [], the header map is {},
// and catchupDays, progress and isAdult show their defaults 0, 0.0 and false.
const char* kEmptyJson =
    R"({"id":"i1","title":"T","playUrl":"http://h/p","kind":"live","origin":"url","subtitle":null,)"
    R"("thumbnailUrl":null,"posterUrl":null,"backdropUrl":null,"group":null,"durationMs":null,"channelId":null,)"
    R"("channelName":null,"streamId":null,"epgChannelId":null,"catchupDays":0,"progress":0.0,)"
    R"("lastWatchedAt":null,"sourceId":null,"simklId":null,"traktId":null,"detailsId":null,"tmdbId":null,)"
    R"("anilistId":null,"imdbId":null,"tvdbId":null,"plot":null,"genres":[],"rating":null,"popularity":null,)"
    R"("year":null,"seasonNumber":null,"episodeNumber":null,"seriesId":null,"serverItemId":null,)"
    R"("torrentFile":null,"audioLanguages":[],"subtitleLanguages":[],"subtitles":[],"audioTracks":[],)"
    R"("httpHeaders":{},"segments":[],"trailerUrl":null,"contentRating":null,"isAdult":false,"studio":null,)"
    R"("originalTitle":null,"releaseDate":null,"tags":[],"resolution":null,"videoCodec":null,)"
    R"("audioCodec":null,"hdr":null,"updatedAt":null,"vastUrl":null})";

} // namespace

TEST_F(MediaItemTest, FullFormWritesEveryKeyInFieldOrderAndReadsBack) {
    // Equal text both ways would not reveal a writer and a reader that err in matching ways, so a
    // few accessors are also checked against the values themselves. isAudioOnly() is true here
    // because of the "audio-only" tag.
    const MediaItem item = fullItem();
    EXPECT_EQ(item.toJson(), kFullJson);
    const MediaItem back = parseItem(kFullJson);
    EXPECT_EQ(back.toJson(), kFullJson);
    EXPECT_EQ(back.duration(), millisToDuration(7320500));
    EXPECT_TRUE(back.lastWatchedAt()->identical(DateTime::utc(2024, 5, 1, 10, 20, 30, 123)));
    EXPECT_EQ(back.httpHeaders().value(u"User-Agent"_s), u"VLC"_s);
    ASSERT_EQ(back.segments().size(), 1);
    EXPECT_EQ(back.segments()[0].end(), millisToDuration(65000));
    EXPECT_TRUE(back.isAudioOnly());
}

TEST_F(MediaItemTest, EmptyItemWritesNullsAndDefaults) {
    EXPECT_EQ(basic(MediaKind::live).toJson(), kEmptyJson);
}

// The zone marker is what tells the two kinds of time apart: UTC is written with Z, local without.
// The closing quote straight after .008 in the searched text proves that nothing follows the
// digits, and a reader that assumed UTC would fail the last check.
TEST_F(MediaItemTest, LocalTimesAreWrittenAsHeldWithoutZone) {
    const DateTime local = DateTime::local(2024, 3, 4, 5, 6, 7, 8);
    const MediaItem item = basic().copyWith({.lastWatchedAt = local});
    const std::string json = item.toJson();
    EXPECT_NE(json.find(R"("lastWatchedAt":"2024-03-04T05:06:07.008",)"), std::string::npos) << json;
    const MediaItem back = parseItem(json);
    EXPECT_TRUE(back.lastWatchedAt()->identical(local));
}

TEST_F(MediaItemTest, AbsentVastUrlStaysAbsentAndEmptyStaysEmpty) {
    // An absent URL means the source's applies; it must not come back as "no ads".
    EXPECT_FALSE(parseItem(basic().toJson()).vastUrl().has_value());

    // Data is copied out of the temporary item before that item dies, then edited and wrapped in a
    // new one. This is how the tests set fields freely.
    MediaItem::Data d = basic().data();
    // Assigning QString() fills the optional with an empty text, which is a different state from
    // having no value. QString treats null and empty as equal, so the check below holds for
    // either.
    d.vastUrl = QString();
    EXPECT_EQ(parseItem(MediaItem(d).toJson()).vastUrl(), QString());

    struct Case {
        const char* members;
        std::optional<QString> expected;
    };
    // vastUrl is preferred, and vast is read only when vastUrl is absent or null. A blank vastUrl
    // still counts as given: " " is trimmed to an empty text and vast is not consulted. A number
    // is accepted and becomes text, so 5 reads as "5".
    const Case cases[] = {
        {R"("other":1)", std::nullopt},
        {R"("vast":"  http://v/x  ")", u"http://v/x"_s},
        {R"("vastUrl":null,"vast":"http://v/y")", u"http://v/y"_s},
        {R"("vastUrl":" ","vast":"http://v/y")", u""_s},
        {R"("vastUrl":5)", u"5"_s},
        {R"("vast":null)", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseItem(minimal(c.members)).vastUrl(), c.expected) << c.members;
}

// For the Xtream origin the two path parts between the stream type and the file are dropped, so
// /live/user/secret/1001.ts becomes /live/1001.ts. It happens in both written forms and on
// reading, but not when an item is built in memory, which still needs the complete URL to play.
TEST_F(MediaItemTest, XtreamPlayUrlLosesCredentialsInEveryForm) {
    MediaItem::Data d = basic().data();
    d.origin = MediaOrigin::iptvXtream;
    d.playUrl = u"http://x.example/live/user/secret/1001.ts"_s;
    const MediaItem xtream(d);
    EXPECT_NE(xtream.toJson().find(R"("playUrl":"http://x.example/live/1001.ts")"), std::string::npos);
    EXPECT_NE(xtream.toSyncJson().find(R"("playUrl":"http://x.example/live/1001.ts")"), std::string::npos);
    // The in-memory item keeps what it was given.
    EXPECT_EQ(xtream.playUrl(), d.playUrl);

    // A record stored with the long URL is shortened as it is read, so older text needs no
    // separate conversion.
    const std::string stored = R"({"id":"a","title":"b","kind":"live","origin":"iptvXtream",)"
                               R"("playUrl":"http://x.example/movie/u/p/5.mkv"})";
    EXPECT_EQ(parseItem(stored).playUrl(), u"http://x.example/movie/5.mkv"_s);

    // d still holds the complete URL. Only the origin changes, which shows that the origin, not
    // the shape of the path, decides whether parts are dropped.
    d.origin = MediaOrigin::iptvM3u;
    const MediaItem m3u(d);
    EXPECT_NE(m3u.toJson().find(R"("playUrl":"http://x.example/live/user/secret/1001.ts")"),
              std::string::npos);
    const std::string other = R"({"id":"a","title":"b","kind":"live","origin":"iptvM3u",)"
                              R"("playUrl":"http://x.example/movie/u/p/5.mkv"})";
    EXPECT_EQ(parseItem(other).playUrl(), u"http://x.example/movie/u/p/5.mkv"_s);
}

// The two enums fail differently. An unknown or differently cased kind rejects the record, while
// an unknown, differently cased or null origin is read as url. An origin that is not text at all
// does reject the record, as the next test shows.
TEST_F(MediaItemTest, KindMustMatchExactlyAndOriginFallsBackToUrl) {
    EXPECT_FALSE(tryParseItem(R"({"id":"i","title":"t","playUrl":"p","kind":"Live"})"));
    EXPECT_FALSE(tryParseItem(R"({"id":"i","title":"t","playUrl":"p","kind":"film"})"));
    EXPECT_EQ(parseItem(minimal()).origin(), MediaOrigin::url);
    EXPECT_EQ(parseItem(minimal(R"("origin":"IPTVXTREAM")")).origin(), MediaOrigin::url);
    EXPECT_EQ(parseItem(minimal(R"("origin":null)")).origin(), MediaOrigin::url);
    EXPECT_EQ(parseItem(minimal(R"("origin":"plex")")).origin(), MediaOrigin::plex);
}

TEST_F(MediaItemTest, WrongTypesFailTheRecord) {
    // Each record has a single fault and is otherwise complete, so the rejection can be traced to
    // that member. Numbers are not read from text ("12", "0.5"), and torrentFile refuses the
    // number 3 although vastUrl accepts 5.
    const char* bad[] = {
        R"({"title":"t","playUrl":"p","kind":"vod"})",
        R"({"id":null,"title":"t","playUrl":"p","kind":"vod"})",
        R"({"id":1,"title":"t","playUrl":"p","kind":"vod"})",
        R"({"id":"i","title":"t","kind":"vod"})",
        R"({"id":"i","title":"t","playUrl":"p"})",
        R"({"id":"i","title":"t","playUrl":"p","kind":"vod","origin":3})",
        R"({"id":"i","title":"t","playUrl":"p","kind":"vod","posterUrl":true})",
        R"({"id":"i","title":"t","playUrl":"p","kind":"vod","tmdbId":"12"})",
        R"({"id":"i","title":"t","playUrl":"p","kind":"vod","progress":"0.5"})",
        R"({"id":"i","title":"t","playUrl":"p","kind":"vod","lastWatchedAt":12})",
        R"({"id":"i","title":"t","playUrl":"p","kind":"vod","genres":"Drama"})",
        R"({"id":"i","title":"t","playUrl":"p","kind":"vod","torrentFile":3})",
        R"({"id":"i","title":"t","playUrl":"p","kind":"vod","durationMs":"100"})",
    };
    for (const char* json : bad)
        EXPECT_FALSE(tryParseItem(json)) << json;
}

TEST_F(MediaItemTest, AdultFlagAcceptsTrueOneAndTextOneUnderThreeKeys) {
    struct Case {
        const char* members;
        bool adult;
    };
    // True, a number equal to 1 and the exact text "1" switch the flag on; " 1" does not, as the
    // text is not trimmed. One key that says yes is enough: isAdult false does not stop is_adult
    // true from counting. Odd values such as 2 or "yes" mean false and do not reject the record.
    const Case cases[] = {
        {R"("isAdult":"true")", false}, {R"("isAdult":true)", true},
        {R"("adult":1)", true},         {R"("is_adult":"1")", true},
        {R"("adult":1.0)", true},       {R"("isAdult":2)", false},
        {R"("isAdult":"yes")", false},  {R"("isAdult":false,"is_adult":true)", true},
        {R"("isAdult":null)", false},   {R"("adult":" 1")", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseItem(minimal(c.members)).isAdult(), c.adult) << c.members;
}

TEST_F(MediaItemTest, NumbersAreTruncatedAndDefaulted) {
    // Fractions are cut towards zero, not floored or rounded: 1500.7 ms gives 1500 and -3.9 gives
    // -3, where a floor would give -4. Of the members left out, progress falls back to 0.0 while
    // rating stays absent.
    const MediaItem a =
        parseItem(minimal(R"("durationMs":1500.7,"catchupDays":2.9,"tmdbId":-3.9,"year":2001.5)"));
    EXPECT_EQ(a.duration(), millisToDuration(1500));
    EXPECT_EQ(a.catchupDays(), 2);
    EXPECT_EQ(a.tmdbId(), -3);
    EXPECT_EQ(a.year(), 2001);
    EXPECT_EQ(a.progress(), 0.0);
    EXPECT_FALSE(a.rating());

    // Whole numbers are accepted for real fields, and a null count is treated like a missing one.
    const MediaItem b = parseItem(minimal(R"("progress":1,"rating":8,"catchupDays":null)"));
    EXPECT_EQ(b.progress(), 1.0);
    EXPECT_EQ(b.rating(), 8.0);
    EXPECT_EQ(b.catchupDays(), 0);
    // Written back as reals.
    EXPECT_NE(b.toJson().find(R"("progress":1.0,)"), std::string::npos);
}

TEST_F(MediaItemTest, TextListReaderSplitsTrimsAndDropsEmpties) {
    struct Case {
        const char* tags;
        QStringList expected;
    };
    // A text is split at commas, bars and slashes, so " a | b/c ,, d " gives a, b, c, d and the
    // empty piece between the two commas is dropped. In an array, elements are turned into text
    // first, so null becomes the word "null". A number or an object in place of the list gives an
    // empty list instead of an error.
    const Case cases[] = {
        {R"(" a | b/c ,, d ")", {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {R"("   ")", {}},
        {R"(5)", {}},
        {R"({"a":1})", {}},
        {R"([" x ", "", 3, null, true, "  "])", {u"x"_s, u"3"_s, u"null"_s, u"true"_s}},
        {R"("single")", {u"single"_s}},
    };
    for (const Case& c : cases) {
        // The same value goes under both keys, which shows that tags and audioLanguages follow the
        // same reading rules.
        const MediaItem item =
            parseItem(minimal(std::string(R"("tags":)") + c.tags + R"(,"audioLanguages":)" + c.tags));
        EXPECT_EQ(item.tags(), c.expected) << c.tags;
        EXPECT_EQ(item.audioLanguages(), c.expected) << c.tags;
    }
}

// Genres do not share the rules for tags: elements are neither trimmed nor dropped when empty, so
// all five stay in place. A plain text instead of an array rejects the record here, as
// WrongTypesFailTheRecord shows.
TEST_F(MediaItemTest, GenresKeepTextFormsAsTheyAre) {
    const MediaItem item = parseItem(minimal(R"("genres":[null," Drama","",4.5,2])"));
    EXPECT_EQ(item.genres(), (QStringList{u"null"_s, u" Drama"_s, u""_s, u"4.5"_s, u"2"_s}));
}

TEST_F(MediaItemTest, HeaderMapTrimsDropsBlanksAndFallsBackToHeaders) {
    const MediaItem a =
        parseItem(minimal(R"("httpHeaders":{" Referer ":" http://r ","X":null," ":"v","E":" "})"));
    // Names and values are both trimmed, and a pair goes when either side is blank. X survives
    // because its null is turned into the text "null" before the blank check.
    const HeaderMap expected{{u"Referer"_s, u"http://r"_s}, {u"X"_s, u"null"_s}};
    EXPECT_EQ(a.httpHeaders(), expected);

    // An empty httpHeaders object counts as given and hides headers, whereas null lets headers be
    // read. An array is taken as no headers at all, not as an error.
    EXPECT_TRUE(parseItem(minimal(R"("httpHeaders":{},"headers":{"A":"b"})")).httpHeaders().isEmpty());
    EXPECT_EQ(parseItem(minimal(R"("httpHeaders":null,"headers":{"A":"b"})")).httpHeaders().value(u"A"_s),
              u"b"_s);
    EXPECT_EQ(parseItem(minimal(R"("headers":{"A":1})")).httpHeaders().value(u"A"_s), u"1"_s);
    EXPECT_TRUE(parseItem(minimal(R"("httpHeaders":[1,2])")).httpHeaders().isEmpty());
}

// fileHint is used only when torrentFile is missing or null. An empty torrentFile is a given value
// and is kept as an empty text, so "x.mkv" is not picked up. Both are trimmed.
TEST_F(MediaItemTest, TorrentFileThenFileHint) {
    EXPECT_EQ(parseItem(minimal(R"("torrentFile":"","fileHint":"x.mkv")")).torrentFile(), u""_s);
    EXPECT_EQ(parseItem(minimal(R"("fileHint":"  a.mkv ")")).torrentFile(), u"a.mkv"_s);
    EXPECT_EQ(parseItem(minimal(R"("torrentFile":null,"fileHint":"b")")).torrentFile(), u"b"_s);
    EXPECT_EQ(parseItem(minimal(R"("torrentFile":" c ")")).torrentFile(), u"c"_s);
    EXPECT_FALSE(parseItem(minimal()).torrentFile());
}

TEST_F(MediaItemTest, SidecarListsTakeUrlTextsAndObjectsWithUrls) {
    // One subtitle is left of five entries: the blank text, the object without a URL, the number
    // and the object with an empty url are passed over. The filled src does not save that last
    // one. The audio entry shows that uri and lang are accepted for url and language.
    const MediaItem item = parseItem(
        minimal(R"("subtitles":["  ", " http://s/a.srt ", {"label":"x"}, 7, {"url":"","src":"http://s/b"}],)"
                R"("audioTracks":[{"uri":"http://a/1.aac","lang":"de"}, "", null])"));
    ASSERT_EQ(item.subtitles().size(), 1);
    EXPECT_EQ(item.subtitles()[0].url(), u"http://s/a.srt"_s);
    EXPECT_FALSE(item.subtitles()[0].isDefault());
    EXPECT_FALSE(item.subtitles()[0].language());
    EXPECT_TRUE(item.hasExternalSubtitles());
    ASSERT_EQ(item.audioTracks().size(), 1);
    EXPECT_EQ(item.audioTracks()[0].language(), u"de"_s);
    EXPECT_TRUE(item.hasExternalAudio());

    // A plain text where the list should be gives an empty list, although the same text inside an
    // array would be read as a URL.
    EXPECT_TRUE(parseItem(minimal(R"("subtitles":"http://s/a.srt")")).subtitles().isEmpty());
    EXPECT_FALSE(basic().hasExternalSubtitles());
}

TEST_F(MediaItemTest, UnreadableSidecarOrSegmentIsSkippedNotFatal) {
    // A second capture, made just before the parse, so that the count below is about this record
    // alone.
    test::LogCapture log;
    // Each of the three lists holds one entry with a member of the wrong type: a numeric url, an
    // array as label, a text as startMs. The entry is lost, its neighbours and the record are
    // kept.
    const MediaItem item = parseItem(
        minimal(R"("subtitles":[{"url":5}, "http://s/ok.srt"],"audioTracks":[{"url":"http://a","label":[]}],)"
                R"("segments":[{"type":"intro","startMs":"10"},{"type":"credits","startMs":100}])"));
    ASSERT_EQ(item.subtitles().size(), 1);
    EXPECT_EQ(item.subtitles()[0].url(), u"http://s/ok.srt"_s);
    EXPECT_TRUE(item.audioTracks().isEmpty());
    ASSERT_EQ(item.segments().size(), 1);
    EXPECT_EQ(item.segments()[0].type(), MediaSegmentType::credits);
    const auto warnings = log.atLevel(LogLevel::Warning);
    // One warning for each lost entry, with the subtitle first. The count would also fail if a
    // good entry were reported.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].tag, u"media-item"_s);
    EXPECT_TRUE(warnings[0].message.startsWith(u"skipped subtitle of i1"_s))
        << warnings[0].message.toStdString();
}

TEST_F(MediaItemTest, SegmentsFallBackToTheLenientReading) {
    // An entry that the strict reading refuses gets a second, looser one, which takes it as an
    // intro. "opening" and "Credits" both end as intro, since type names must match exactly to be
    // read strictly. Missing sources become "catalog", 2000.9 is cut to 2000, and the number 7
    // becomes "7". "x" and 4 are not objects and vanish, so four of six entries remain.
    const MediaItem item =
        parseItem(minimal(R"("segments":[{"type":"opening","startMs":1000,"endMs":2000.9,"confidence":0.5},)"
                          R"({"startMs":5,"source":7},{"type":"Credits","source":"jellyfin"},)"
                          R"({"type":"recap","startMs":3,"source":null},"x",4])"));
    ASSERT_EQ(item.segments().size(), 4);
    const MediaSegment& a = item.segments()[0];
    EXPECT_EQ(a.type(), MediaSegmentType::intro);
    EXPECT_EQ(a.source(), u"catalog"_s);
    EXPECT_EQ(a.start(), millisToDuration(1000));
    EXPECT_EQ(a.end(), millisToDuration(2000));
    EXPECT_FALSE(a.confidence()); // the lenient reading keeps none
    EXPECT_EQ(item.segments()[1].type(), MediaSegmentType::intro);
    EXPECT_EQ(item.segments()[1].source(), u"7"_s);
    EXPECT_EQ(item.segments()[2].type(), MediaSegmentType::intro);
    EXPECT_EQ(item.segments()[2].source(), u"jellyfin"_s);
    // A valid segment with a null source reads strictly: "unknown".
    EXPECT_EQ(item.segments()[3].type(), MediaSegmentType::recap);
    EXPECT_EQ(item.segments()[3].source(), u"unknown"_s);
    // True because the first segment took the default source "catalog" in the looser reading.
    EXPECT_TRUE(item.hasCatalogSegments());
}

TEST_F(MediaItemTest, DateTimesReadLenientlyAndUnparsableIsAbsent) {
    // A text that is no date leaves the field absent and keeps the record. A date without a zone
    // is held as local time, hence not UTC.
    const MediaItem a = parseItem(minimal(R"("lastWatchedAt":"not a date","updatedAt":"2024-02-03")"));
    EXPECT_FALSE(a.lastWatchedAt());
    ASSERT_TRUE(a.updatedAt());
    EXPECT_FALSE(a.updatedAt()->isUtc());
    // An offset is converted to UTC: 04:05:06+02:00 is 02:05:06 UTC. The two dates differ in
    // strictness: updatedAt ignores the value true, while a number under lastWatchedAt rejects the
    // record in WrongTypesFailTheRecord.
    const MediaItem b = parseItem(minimal(R"("lastWatchedAt":"2024-02-03T04:05:06+02:00","updatedAt":true)"));
    EXPECT_EQ(*b.lastWatchedAt(), DateTime::utc(2024, 2, 3, 2, 5, 6));
    EXPECT_FALSE(b.updatedAt());
    EXPECT_FALSE(parseItem(minimal(R"("updatedAt":null,"lastWatchedAt":"")")).updatedAt());
}

TEST_F(MediaItemTest, SyncFormWritesOnlyWhatIsSet) {
    MediaItem::Data d = basic().data();
    // The sync form has no key for the thumbnail. With no poster set, the trimmed thumbnail is
    // written as posterUrl.
    d.thumbnailUrl = u" http://img/t.jpg "_s;
    d.subtitle = QString();
    d.catchupDays = 0;
    d.channelId = QString();
    d.tmdbId = 0;
    const MediaItem item(d);
    // Empty texts, a catchupDays of 0 and a false isAdult are left out like absent values, but a
    // tmdbId of 0 was set and is written. progress appears even at 0.0.
    EXPECT_EQ(item.toSyncJson(),
              R"({"id":"i1","title":"T","playUrl":"http://h/p","kind":"vod","origin":"url",)"
              R"("progress":0.0,"posterUrl":"http://img/t.jpg","tmdbId":0})");
    // The sync form does not restore the item exactly: what was the thumbnail comes back as the
    // poster.
    const MediaItem back = parseItem(item.toSyncJson());
    EXPECT_EQ(back.posterUrl(), u"http://img/t.jpg"_s);
    EXPECT_FALSE(back.thumbnailUrl());

    // Blank is not empty: a subtitle of two spaces is written unchanged, yet a blank poster is
    // passed over in favour of the thumbnail.
    d.subtitle = u"  "_s;
    d.posterUrl = u"  "_s;
    d.catchupDays = 2;
    d.isAdult = true;
    const std::string sync = MediaItem(d).toSyncJson();
    EXPECT_NE(sync.find(R"("subtitle":"  ")"), std::string::npos) << sync;
    EXPECT_NE(sync.find(R"("posterUrl":"http://img/t.jpg")"), std::string::npos) << sync;
    EXPECT_NE(sync.find(R"("catchupDays":2)"), std::string::npos) << sync;
    EXPECT_NE(sync.find(R"("isAdult":true)"), std::string::npos) << sync;
}

// The sync form is a subset in its own order: progress follows origin, and group, plot, genres,
// headers, segments, sidecar lists, updatedAt and vastUrl, among others, are missing. It cannot
// replace toJson() where the complete item has to be kept.
TEST_F(MediaItemTest, SyncFormOfAFullItemInOrder) {
    EXPECT_EQ(
        fullItem().toSyncJson(),
        R"({"id":"xtream-vod-src1-42","title":"Amélie \"Le Film\"",)"
        R"("playUrl":"http://iptv.example:8080/movie/42.mkv","kind":"vod","origin":"iptvXtream",)"
        R"("progress":0.25,"subtitle":"2001 · Comedy","posterUrl":"http://img/p.jpg","durationMs":7320500,)"
        R"("channelId":"c1","channelName":"Cinema","streamId":"42","catchupDays":3,)"
        R"("lastWatchedAt":"2024-05-01T10:20:30.123Z","sourceId":"src1","simklId":"s9","traktId":"t9",)"
        R"("detailsId":"tmdb:movie:194","tmdbId":194,"anilistId":7,"imdbId":"tt0211915","tvdbId":8,)"
        R"("year":2001,"seasonNumber":1,"episodeNumber":2,"seriesId":"ser","serverItemId":"srv",)"
        R"("torrentFile":"file.mkv","isAdult":true})");
}

TEST_F(MediaItemTest, IsEpisode) {
    struct Case {
        MediaKind kind;
        std::optional<int64_t> season;
        std::optional<QString> seriesId;
        bool episode;
    };
    // A season number or a seriesId that is not blank makes an episode. Season 0 counts because
    // presence matters, not the value. The kind series is the exception: even with season 1 it is
    // not an episode.
    const Case cases[] = {
        {MediaKind::series, 1, std::nullopt, false},         {MediaKind::vod, std::nullopt, u"  s1 "_s, true},
        {MediaKind::vod, std::nullopt, u"  "_s, false},      {MediaKind::vod, 0, std::nullopt, true},
        {MediaKind::vod, std::nullopt, std::nullopt, false}, {MediaKind::live, 2, std::nullopt, true},
    };
    for (const Case& c : cases) {
        MediaItem::Data d = basic(c.kind).data();
        d.seasonNumber = c.season;
        d.seriesId = c.seriesId;
        EXPECT_EQ(MediaItem(d).isEpisode(), c.episode) << toDiagnosticString(c.kind).toStdString();
    }
    // An episode number is enough by itself, without season or series.
    MediaItem::Data d = basic().data();
    d.episodeNumber = 3;
    EXPECT_TRUE(MediaItem(d).isEpisode());
}

TEST_F(MediaItemTest, Artwork) {
    struct Case {
        MediaKind kind;
        std::optional<QString> poster, thumb, backdrop;
        std::optional<QString> art, portrait, landscape;
    };
    const QString P = u"P"_s, T = u"T"_s, B = u"B"_s, blank = u" "_s;
    // The last three columns are artUrl(), artUrlFor(true) for portrait and artUrlFor(false) for
    // landscape. Live channels prefer the thumbnail and ignore the backdrop, even when it is all
    // they have. Other kinds start with the poster, except in landscape, where the backdrop comes
    // first and the thumbnail goes before the poster. In the last row artUrl() hands back the
    // blank poster as it is, while the other two give nothing.
    const Case cases[] = {
        {MediaKind::live, std::nullopt, std::nullopt, B, std::nullopt, std::nullopt, std::nullopt},
        {MediaKind::vod, std::nullopt, std::nullopt, B, std::nullopt, B, B},
        {MediaKind::live, P, T, B, T, T, T},
        {MediaKind::live, P, std::nullopt, std::nullopt, P, P, P},
        {MediaKind::vod, P, T, B, P, P, B},
        {MediaKind::catchup, P, T, std::nullopt, P, P, T},
        {MediaKind::vod, blank, T, std::nullopt, T, T, T},
        {MediaKind::vod, blank, std::nullopt, std::nullopt, blank, std::nullopt, std::nullopt},
    };
    // Several rows look alike when printed, so a failure names its row, counted from 0.
    int row = 0;
    for (const Case& c : cases) {
        MediaItem::Data d = basic(c.kind).data();
        d.posterUrl = c.poster;
        d.thumbnailUrl = c.thumb;
        d.backdropUrl = c.backdrop;
        const MediaItem item(d);
        EXPECT_EQ(item.artUrl(), c.art) << "row " << row;
        EXPECT_EQ(item.artUrlFor(true), c.portrait) << "row " << row;
        EXPECT_EQ(item.artUrlFor(false), c.landscape) << "row " << row;
        ++row;
    }
}

// The tag is compared after trimming and without regard to case, but the hyphen must be there.
TEST_F(MediaItemTest, AudioOnlyTag) {
    EXPECT_TRUE(basic().copyWith({.tags = QStringList{u"x"_s, u"  Audio-Only "_s}}).isAudioOnly());
    EXPECT_FALSE(basic().copyWith({.tags = QStringList{u"audio only"_s}}).isAudioOnly());
    EXPECT_FALSE(basic().isAudioOnly());
}

TEST_F(MediaItemTest, CopyWithKeepsEverythingUnnamedAndSharesLists) {
    const MediaItem item = fullItem();
    const MediaItem same = item.copyWith({});
    EXPECT_EQ(same.toJson(), item.toJson());
    // constData() does not detach a shared list, so equal addresses prove that copyWith passed the
    // list on without copying its elements.
    EXPECT_EQ(same.genres().constData(), item.genres().constData());
    EXPECT_EQ(same.segments().constData(), item.segments().constData());

    // Designated initialisers must follow the order in which the members are declared, so a field
    // added to this call has to go in its place. A named list replaces the old one as a whole;
    // nothing is appended.
    const MediaItem changed = item.copyWith({.title = u"New"_s,
                                             .origin = MediaOrigin::plex,
                                             .progress = 0.75,
                                             .genres = QStringList{u"Drama"_s},
                                             .hdr = u"DV"_s});
    EXPECT_EQ(changed.title(), u"New"_s);
    EXPECT_EQ(changed.origin(), MediaOrigin::plex);
    EXPECT_EQ(changed.progress(), 0.75);
    EXPECT_EQ(changed.genres(), QStringList{u"Drama"_s});
    EXPECT_EQ(changed.hdr(), u"DV"_s);
    // The fields copyWith may not touch come from the original.
    EXPECT_EQ(changed.id(), item.id());
    EXPECT_EQ(changed.vastUrl(), item.vastUrl());
    EXPECT_EQ(changed.segments().size(), 1);
    EXPECT_EQ(changed.popularity(), item.popularity());
    EXPECT_EQ(changed.torrentFile(), item.torrentFile());
    EXPECT_TRUE(changed.isAdult());
    EXPECT_EQ(item.title(), u"Amélie \"Le Film\""_s); // the original is untouched
}

TEST_F(MediaItemTest, CopiesShareOneDataBlock) {
    const MediaItem a = fullItem();
    const MediaItem b = a; // NOLINT(performance-unnecessary-copy-initialization)
    // data() gives a reference to the block that both copies share, so comparing addresses shows
    // that copying an item does not copy its fields.
    EXPECT_EQ(&a.data(), &b.data());
    // A default-constructed item has readable data too: an empty id, kind vod and origin url.
    const MediaItem empty;
    EXPECT_TRUE(empty.id().isEmpty());
    EXPECT_EQ(empty.kind(), MediaKind::vod);
    EXPECT_EQ(empty.origin(), MediaOrigin::url);
}

TEST_F(MediaItemTest, RouteExtraFromMaps) {
    struct Case {
        const char* json;
        bool ok;
        const char16_t* id;
        MediaKind kind;
    };
    // This entry point is looser than fromJson about id and kind: 42 becomes "42", and a missing,
    // blank or numeric kind means vod. It is stricter about the title, which must not be blank. An
    // unknown kind such as "movie" still rejects. Duplicate ids resolve to the last one before
    // trimming, so " later " gives "later".
    const Case cases[] = {
        {R"({"id":"  a1  ","title":"Film"})", true, u"a1", MediaKind::vod},
        {R"({"id":"a1","title":""})", false, u"", MediaKind::vod},
        {R"({"id":"a1","title":"   "})", false, u"", MediaKind::vod},
        {R"({"id":"a1"})", false, u"", MediaKind::vod},
        {R"({"id":"a1","title":"F","kind":"movie"})", false, u"", MediaKind::vod},
        {R"({"id":"a1","title":"F","kind":" live "})", true, u"a1", MediaKind::live},
        {R"({"id":"a1","title":"F","kind":3})", true, u"a1", MediaKind::vod},
        {R"({"id":"a1","title":"F","kind":"  "})", true, u"a1", MediaKind::vod},
        {R"({"id":42,"title":"F"})", true, u"42", MediaKind::vod},
        {R"({"id":"a1","title":"F","posterUrl":3})", false, u"", MediaKind::vod},
        {R"({"id":"a1","title":"F","":"dropped","id":" later "})", true, u"later", MediaKind::vod},
        {R"("a string")", false, u"", MediaKind::vod},
        {R"([1,2])", false, u"", MediaKind::vod},
        {R"(null)", false, u"", MediaKind::vod},
    };
    for (const Case& c : cases) {
        const JsonDocument doc = JsonDocument::parse(c.json);
        // Called outside any try block: a bad member such as a numeric posterUrl has to end as an
        // empty result, not as an exception.
        const auto item = mediaItemFromRouteExtra(doc.root());
        ASSERT_EQ(item.has_value(), c.ok) << c.json;
        // Rows that expect no item carry filler in id and kind, which must not be compared, and
        // there is no item to read.
        if (!item) continue;
        EXPECT_EQ(item->id(), QString::fromUtf16(c.id)) << c.json;
        EXPECT_EQ(item->kind(), c.kind) << c.json;
        EXPECT_EQ(item->origin(), MediaOrigin::url) << c.json;
    }

    // playUrl, which fromJson requires, may be a number here or be missing, in which case it is
    // empty. The title is trimmed, unlike in fromJson.
    const JsonDocument doc = JsonDocument::parse(R"({"id":" a ","title":" Film ","playUrl":7,"group":"G"})");
    const auto item = mediaItemFromRouteExtra(doc.root());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), u"Film"_s);
    EXPECT_EQ(item->playUrl(), u"7"_s);
    EXPECT_EQ(item->group(), u"G"_s);
    EXPECT_EQ(mediaItemFromRouteExtra(JsonDocument::parse(R"({"id":"a","title":"b"})").root())->playUrl(),
              u""_s);
    EXPECT_FALSE(mediaItemFromRouteExtra(JsonValue()));
}

TEST_F(MediaItemTest, RouteExtraOfAFullFormAndOfAnItem) {
    const MediaItem full = fullItem();
    // A complete stored record passes through this entry point without change, so its extra
    // tolerance costs no fields.
    const std::string json = full.toJson();
    const JsonDocument doc = JsonDocument::parse(json);
    const auto back = mediaItemFromRouteExtra(doc.root());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), json);

    // Given an item and not JSON, the function returns one that shares the same data block, so no
    // JSON round trip takes place. A null pointer or an empty optional yields nothing; the cast
    // selects the pointer overload.
    const auto same = mediaItemFromRouteExtra(&full);
    ASSERT_TRUE(same);
    EXPECT_EQ(&same->data(), &full.data());
    EXPECT_FALSE(mediaItemFromRouteExtra(static_cast<const MediaItem*>(nullptr)));
    EXPECT_FALSE(mediaItemFromRouteExtra(std::optional<MediaItem>()));
}

TEST_F(MediaItemTest, LaterDuplicateMemberWins) {
    // Types are judged on the member that wins: a numeric title followed by a text is accepted,
    // the reverse order is rejected. Repeated lists are replaced, not joined.
    EXPECT_EQ(parseItem(R"({"id":"i","title":5,"title":"ok","playUrl":"p","kind":"vod"})").title(), u"ok"_s);
    EXPECT_FALSE(tryParseItem(R"({"id":"i","title":"ok","title":5,"playUrl":"p","kind":"vod"})"));
    EXPECT_EQ(parseItem(minimal(R"("tags":"a","tags":["b"])")).tags(), QStringList{u"b"_s});
    // Unknown members and near-miss key names are ignored.
    const MediaItem item = parseItem(minimal(R"("Title":5,"posterURL":1,"extra":{"x":[1]},"":3)"));
    EXPECT_FALSE(item.posterUrl());
}

TEST_F(MediaItemTest, TextsAreTakenAsTheyAre) {
    // fromJson keeps surrounding spaces in these fields, where the route entry point trims id and
    // title. releaseDate is plain text and is not checked to be a date.
    const MediaItem item = parseItem(R"({"id":" i ","title":" T ","playUrl":" p ","kind":"vod","group":"  ",)"
                                     R"("plot":"ünï\u0000x","releaseDate":"soon"})");
    EXPECT_EQ(item.id(), u" i "_s);
    EXPECT_EQ(item.title(), u" T "_s);
    EXPECT_EQ(item.playUrl(), u" p "_s);
    EXPECT_EQ(item.group(), u"  "_s);
    // The length is passed explicitly because the text contains U+0000, at which a search for the
    // terminator would stop after three characters instead of five.
    EXPECT_EQ(item.plot(), QString::fromUtf16(u"ünï\u0000x", 5));
    EXPECT_EQ(item.releaseDate(), u"soon"_s);
    // Control characters survive a round trip.
    EXPECT_EQ(parseItem(item.toJson()).plot(), item.plot());
}

// A catalogue's mix as the decode benchmark generates it (films, live channels, episodes),
// with short texts that recur, that differ only inside, that sit on the length limits of
// shared texts, and that are not ASCII.
namespace {

// Depends on i alone, so each run builds the same list and a reported index can be rebuilt.
// Different remainders of i make some texts recur and others stay unique.
MediaItem catalogueItem(int i) {
    const QString n = QString::number(i);
    MediaItem::Data d;
    d.title = (i % 7 == 0 ? u"Amélie – Le fabuleux destin "_s : u"The Long Title of Film "_s) + n;
    // i = 10 gives "Group 1 of the news" and i = 5 gives "Group 5 of the news": equal length,
    // equal start and end, one digit apart in the middle. i = 11 gives "Group 11".
    d.group = i % 5 == 0 ? u"Group %1 of the news"_s.arg(i % 9) : u"Group "_s + QString::number(i % 40);
    d.sourceId = u"3f1c2a9e-8b7d-4c55-9e21-"_s + QString::number(100000 + i % 3);
    d.thumbnailUrl = u"http://img.example.com/thumbs/"_s + n + u".jpg"_s;
    d.progress = (i % 10) / 10.0;
    d.audioLanguages = {u"en"_s, i % 2 ? u"fr"_s : u"für"_s};
    // Days stop at 28, so the date exists in whichever month the remainder picks.
    d.updatedAt = DateTime::utc(2024, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60, i % 1000);
    switch (i % 3) {
    case 0:
        d.id = u"xtream-vod-src-"_s + n;
        d.kind = MediaKind::vod;
        d.origin = MediaOrigin::iptvXtream;
        d.playUrl = u"http://provider.example.com:8080/movie/"_s + n + u".mkv"_s;
        d.streamId = n;
        d.posterUrl = u"https://image.tmdb.org/t/p/w500/abcdefghijklmnop"_s + n + u".jpg"_s;
        d.tmdbId = 100000 + i;
        d.imdbId = u"tt"_s + QString::number(1000000 + i);
        d.plot = u"A young woman decides to change the lives of those around her."_s;
        d.genres = {u"Comedy"_s, u"Romance"_s, i % 4 ? u"Drama"_s : u"Science Fiction & Fantasy Films"_s};
        d.rating = 7.9;
        d.year = 2001;
        // Even items have an empty rating text, which must come back as "" and not as null.
        d.contentRating = i % 2 ? u"PG-13"_s : u""_s;
        d.releaseDate = u"2001-04-"_s + QString::number(10 + i % 20);
        // 40 and 41 bytes: the longest text shared and the shortest one not.
        d.studio = i % 2 ? QString(40, u's') : QString(41, u's');
        d.resolution = u"1080p"_s;
        d.videoCodec = u"h264"_s;
        d.audioCodec = u"aac"_s;
        break;
    case 1:
        d.id = u"m3u-live-"_s + n;
        d.kind = MediaKind::live;
        d.origin = MediaOrigin::iptvM3u;
        d.playUrl = u"http://stream.example.net/hls/channel"_s + n + u"/index.m3u8?token=abc"_s;
        d.channelId = u"ch"_s + n;
        d.channelName = u"Channel "_s + n;
        d.epgChannelId = u"channel"_s + n + u".example"_s;
        d.catchupDays = 7;
        d.httpHeaders = {{u"User-Agent"_s, u"Mozilla/5.0"_s}, {u"Referer"_s, u"http://s/"_s + n}};
        // 600 is a multiple of 3, so the items of this branch share 200 different tags; items 1,
        // 601, 1201, 1801 and 2401 all carry "tag1".
        d.tags = {u"hd"_s, u"tag"_s + QString::number(i % 600)};
        break;
    default:
        d.id = u"jellyfin-"_s + n;
        d.kind = MediaKind::vod;
        d.origin = MediaOrigin::jellyfin;
        d.playUrl = u"https://media.home.lan/Videos/"_s + n + u"/stream?static=true"_s;
        d.serverItemId = u"9f8e7d6c5b4a39281706f5e4d3c2b1a0"_s + n;
        // Item 44 belongs to series-1 (44 / 30), season 5 (1 + 4 % 5) and episode 5 (1 + 44 % 10).
        d.seriesId = u"series-"_s + QString::number(i / 30);
        d.seasonNumber = 1 + (i / 10) % 5;
        d.episodeNumber = 1 + i % 10;
        d.duration = millisToDuration(2700000);
        d.subtitles = {ExternalSubtitle({.url = u"https://media.home.lan/Subs/"_s + n + u".srt"_s,
                                         .language = u"en"_s,
                                         .label = u"English"_s,
                                         .format = u"srt"_s})};
        d.segments = {MediaSegment({.type = MediaSegmentType::intro,
                                    .start = millisToDuration(30000),
                                    .end = millisToDuration(95000),
                                    .source = u"jellyfin"_s})};
        d.lastWatchedAt = DateTime::utc(2024, 6, 1, 20, 15, 0);
        break;
    }
    return MediaItem(std::move(d));
}

} // namespace

TEST_F(MediaItemTest, ListOfCatalogueItemsReadsBackItemForItem) {
    // Gives a thousand items of each of the three shapes, all read from one document.
    constexpr int kItems = 3000;
    std::vector<std::string> written;
    JsonWriter w;
    w.beginArray();
    for (int i = 0; i < kItems; ++i) {
        const MediaItem item = catalogueItem(i);
        // Each item is written twice, alone for later comparison and into the open array through
        // the shared writer. The second call must stay between beginArray() and endArray().
        written.push_back(item.toJson());
        item.writeJson(w);
    }
    w.endArray();
    const JsonDocument doc = JsonDocument::parse(w.text());
    const JsonArray list = doc.root().toArray();
    // Must stop the test on a mismatch, because the loop below indexes the list up to kItems.
    ASSERT_EQ(list.size(), kItems);
    for (int i = 0; i < kItems; ++i) {
        const MediaItem back = MediaItem::fromJson(list.at(i).toObject());
        // Compares complete texts, so a value that leaked from a neighbouring item shows up in
        // whichever field it hit; the assertion stops at the first such item.
        ASSERT_EQ(back.toJson(), written[size_t(i)]) << "item " << i;
    }
    // Texts that fill the same slot one after the other each read as written.
    const MediaItem a =
        parseItem(minimal(R"("group":"Group 1 of the news","genres":["Group 2 of the news"])"));
    // Swaps the two texts of the item before. They differ in a single digit, so a text wrongly
    // reused from the earlier parse would show in either field.
    const MediaItem b =
        parseItem(minimal(R"("group":"Group 2 of the news","genres":["Group 1 of the news"])"));
    EXPECT_EQ(a.group(), u"Group 1 of the news"_s);
    EXPECT_EQ(a.genres(), QStringList{u"Group 2 of the news"_s});
    EXPECT_EQ(b.group(), u"Group 2 of the news"_s);
    EXPECT_EQ(b.genres(), QStringList{u"Group 1 of the news"_s});
}

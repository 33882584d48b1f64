#include "models/media_track.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

template <typename T> T parse(const char* json) {
    const JsonDocument doc = JsonDocument::parse(json);
    return T::fromJson(doc.root().toObject());
}

template <typename T> bool fails(const char* json) {
    try {
        parse<T>(json);
        return false;
    } catch (const JsonFormatError&) {
        return true;
    }
}

Duration sec(int64_t s) {
    return millisToDuration(s * 1000);
}

} // namespace

TEST(ExternalSubtitle, WritesSevenKeysInOrder) {
    const ExternalSubtitle s({.url = u"http://s/a.vtt"_s, .language = u"fr"_s, .forced = true});
    EXPECT_EQ(s.toJson(), R"({"url":"http://s/a.vtt","language":"fr","label":null,"default":false,)"
                          R"("forced":true,"hearingImpaired":false,"format":null})");
    const auto back = parse<ExternalSubtitle>(s.toJson().c_str());
    EXPECT_EQ(back.toJson(), s.toJson());
}

TEST(ExternalSubtitle, ReaderTriesAliasesUntilAValueIsSet) {
    // An empty url stops the search: the record is kept empty and lists drop it.
    EXPECT_EQ(parse<ExternalSubtitle>(R"({"url":"","src":"http://s/x"})").url(), u""_s);
    EXPECT_EQ(parse<ExternalSubtitle>(R"({"url":"   ","src":"http://s/x"})").url(), u""_s);
    EXPECT_EQ(parse<ExternalSubtitle>(R"({"src":"  http://s/x "})").url(), u"http://s/x"_s);
    EXPECT_EQ(parse<ExternalSubtitle>(R"({"url":null,"uri":"http://s/u"})").url(), u"http://s/u"_s);
    EXPECT_EQ(parse<ExternalSubtitle>(R"({})").url(), u""_s);

    const auto s = parse<ExternalSubtitle>(
        R"({"url":"u","lang":" en ","title":" English ","name":"ignored","isDefault":true,"type":"ass"})");
    EXPECT_EQ(s.language(), u"en"_s);
    EXPECT_EQ(s.label(), u"English"_s);
    EXPECT_TRUE(s.isDefault());
    EXPECT_EQ(s.format(), u"ass"_s);
    EXPECT_EQ(parse<ExternalSubtitle>(R"({"url":"u","language":"","lang":"en"})").language(), u""_s);
}

TEST(ExternalSubtitle, FlagsNeedExactlyTrue) {
    struct Case {
        const char* json;
        bool forced, hearingImpaired, isDefault;
    };
    const Case cases[] = {
        {R"({"url":"u","sdh":true})", false, true, false},
        {R"({"url":"u","cc":true})", false, true, false},
        {R"({"url":"u","hearingImpaired":false,"cc":true})", false, true, false},
        {R"({"url":"u","forced":"true"})", false, false, false},
        {R"({"url":"u","isForced":true})", true, false, false},
        {R"({"url":"u","default":1})", false, false, false},
        {R"({"url":"u","default":true})", false, false, true},
    };
    for (const Case& c : cases) {
        const auto s = parse<ExternalSubtitle>(c.json);
        EXPECT_EQ(s.forced(), c.forced) << c.json;
        EXPECT_EQ(s.hearingImpaired(), c.hearingImpaired) << c.json;
        EXPECT_EQ(s.isDefault(), c.isDefault) << c.json;
    }
}

TEST(ExternalSubtitle, NonTextUnderATextKeyFails) {
    EXPECT_TRUE(fails<ExternalSubtitle>(R"({"url":5})"));
    EXPECT_TRUE(fails<ExternalSubtitle>(R"({"src":true})"));
    EXPECT_TRUE(fails<ExternalSubtitle>(R"({"url":"u","label":[]})"));
    EXPECT_TRUE(fails<ExternalSubtitle>(R"({"url":"u","type":1})"));
    // A key that is never reached is not read.
    EXPECT_FALSE(fails<ExternalSubtitle>(R"({"url":"u","src":5})"));
    EXPECT_TRUE(fails<ExternalAudio>(R"({"url":"u","lang":2})"));
}

TEST(SidecarLabels, JoinLabelLanguageAndMarkers) {
    struct Case {
        ExternalSubtitle::Fields fields;
        const char16_t* label;
    };
    const Case cases[] = {
        {{.url = u"u"_s, .language = u"en"_s, .label = u"English"_s, .forced = true, .hearingImpaired = true},
         u"English \u00B7 EN \u00B7 Forced \u00B7 SDH"},
        {{.url = u"u"_s, .language = u"en"_s, .label = u"EN"_s}, u"EN"},
        {{.url = u"u"_s}, u"Subtitle"},
        {{.url = u"u"_s, .language = u"  "_s, .label = u" "_s}, u"Subtitle"},
        {{.url = u"u"_s, .language = u" pt-br "_s}, u"PT-BR"},
        {{.url = u"u"_s, .hearingImpaired = true}, u"SDH"},
        {{.url = u"u"_s, .label = u" Full "_s, .forced = true}, u"Full \u00B7 Forced"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExternalSubtitle(c.fields).displayLabel(), QString::fromUtf16(c.label));

    EXPECT_EQ(ExternalAudio({.url = u"u"_s, .language = u"  "_s, .label = u"  "_s}).displayLabel(),
              u"Audio"_s);
    EXPECT_EQ(ExternalAudio({.url = u"u"_s, .language = u"de"_s, .label = u"Commentary"_s}).displayLabel(),
              u"Commentary \u00B7 DE"_s);
}

TEST(ExternalAudio, WritesFourKeysAndReadsAliases) {
    const ExternalAudio a({.url = u"http://a/x.aac"_s, .label = u"Dub"_s, .isDefault = true});
    EXPECT_EQ(a.toJson(), R"({"url":"http://a/x.aac","language":null,"label":"Dub","default":true})");
    const auto b =
        parse<ExternalAudio>(R"({"src":" http://a/y ","lang":"it","name":"N","isDefault":true,"forced":9})");
    EXPECT_EQ(b.url(), u"http://a/y"_s);
    EXPECT_EQ(b.language(), u"it"_s);
    EXPECT_EQ(b.label(), u"N"_s);
    EXPECT_TRUE(b.isDefault());
}

TEST(MediaSegment, ContainsIsHalfOpen) {
    const MediaSegment open({.type = MediaSegmentType::intro, .start = sec(10), .source = u"catalog"_s});
    EXPECT_FALSE(open.contains(millisToDuration(9999)));
    EXPECT_TRUE(open.contains(sec(10)));
    EXPECT_TRUE(open.contains(sec(100000)));
    const MediaSegment closed({.type = MediaSegmentType::intro, .start = sec(10), .end = sec(20)});
    EXPECT_TRUE(closed.contains(sec(10)));
    EXPECT_TRUE(closed.contains(millisToDuration(19999)));
    EXPECT_FALSE(closed.contains(sec(20)));
}

TEST(MediaSegment, JsonFormAndStrictReader) {
    const MediaSegment s(
        {.type = MediaSegmentType::credits, .start = Duration(1500999), .source = u"emby"_s});
    EXPECT_EQ(s.toJson(),
              R"({"type":"credits","startMs":1500,"endMs":null,"source":"emby","confidence":null})");

    const auto a = parse<MediaSegment>(R"({"type":"preview","endMs":99.9,"confidence":1})");
    EXPECT_EQ(a.type(), MediaSegmentType::preview);
    EXPECT_EQ(a.start(), Duration(0));
    EXPECT_EQ(a.end(), millisToDuration(99));
    EXPECT_EQ(a.source(), u"unknown"_s);
    EXPECT_EQ(a.confidence(), 1.0);
    EXPECT_EQ(parse<MediaSegment>(R"({"type":"recap","source":null})").source(), u"unknown"_s);

    const char* bad[] = {
        R"({"type":"Intro"})",
        R"({"startMs":0})",
        R"({"type":null})",
        R"({"type":"intro","startMs":"1"})",
        R"({"type":"intro","endMs":true})",
        R"({"type":"intro","source":3})",
        R"({"type":"intro","confidence":"high"})",
        R"({"type":1})",
    };
    for (const char* json : bad)
        EXPECT_TRUE(fails<MediaSegment>(json)) << json;
}

TEST(MediaSegmentType, NamesAndDiagnostics) {
    EXPECT_EQ(toName(MediaSegmentType::recap), u"recap"_s);
    EXPECT_EQ(mediaSegmentTypeFromName(u"preview"), MediaSegmentType::preview);
    EXPECT_FALSE(mediaSegmentTypeFromName(u"PREVIEW"));
    EXPECT_EQ(toDiagnosticString(MediaSegmentType::intro), u"MediaSegmentType.intro"_s);
}

TEST(MediaSegmentBundle, ActiveAtPrefersTypeOrderOverListOrder) {
    const MediaSegmentBundle b(
        u"k"_s, std::nullopt,
        {MediaSegment({.type = MediaSegmentType::credits, .start = sec(0), .end = sec(50)}),
         MediaSegment({.type = MediaSegmentType::recap, .start = sec(5), .end = sec(30)}),
         MediaSegment({.type = MediaSegmentType::intro, .start = sec(10), .end = sec(20)}),
         MediaSegment({.type = MediaSegmentType::intro, .start = sec(12), .end = sec(40)})});
    EXPECT_EQ(b.activeAt(sec(15))->start(), sec(10));
    EXPECT_EQ(b.activeAt(sec(25))->start(), sec(12)); // the second intro
    EXPECT_EQ(b.activeAt(sec(45))->type(), MediaSegmentType::credits);
    EXPECT_EQ(b.activeAt(sec(7))->type(), MediaSegmentType::recap);
    EXPECT_FALSE(b.activeAt(sec(50)));
    EXPECT_FALSE(MediaSegmentBundle(u"k"_s, std::nullopt).activeAt(sec(1)));
}

TEST(MediaSegmentBundle, JsonRoundTrip) {
    const MediaSegmentBundle b(u"catalog:x1"_s, DateTime::local(2024, 6, 1, 8, 0, 0, 5),
                               {MediaSegment({.type = MediaSegmentType::intro,
                                              .start = sec(1),
                                              .end = sec(2),
                                              .source = u"theintrodb"_s,
                                              .confidence = 0.5})});
    const std::string json = b.toJson();
    EXPECT_EQ(json, R"({"key":"catalog:x1","segments":[{"type":"intro","startMs":1000,"endMs":2000,)"
                    R"("source":"theintrodb","confidence":0.5}],"fetchedAt":"2024-06-01T08:00:00.005"})");
    const auto back = parse<MediaSegmentBundle>(json.c_str());
    EXPECT_EQ(back.toJson(), json);
    EXPECT_FALSE(back.fetchedAt()->isUtc());
    EXPECT_EQ(MediaSegmentBundle(u"k"_s, std::nullopt).toJson(),
              R"({"key":"k","segments":[],"fetchedAt":null})");
}

TEST(MediaSegmentBundle, ReaderEdges) {
    EXPECT_TRUE(fails<MediaSegmentBundle>(R"({"key":"k","segments":5})"));
    EXPECT_TRUE(fails<MediaSegmentBundle>(R"({"segments":[]})"));
    EXPECT_TRUE(fails<MediaSegmentBundle>(R"({"key":1})"));
    EXPECT_TRUE(fails<MediaSegmentBundle>(R"({"key":"k","fetchedAt":5})"));
    EXPECT_TRUE(parse<MediaSegmentBundle>(R"({"key":"k","segments":["a","b"]})").segments().isEmpty());
    EXPECT_TRUE(parse<MediaSegmentBundle>(R"({"key":"k","segments":null})").segments().isEmpty());
    EXPECT_FALSE(parse<MediaSegmentBundle>(R"({"key":"k","fetchedAt":"tomorrow"})").fetchedAt());
}

TEST(MediaSegmentBundle, OneUnreadableSegmentIsSkipped) {
    const auto b = [] {
        test::LogCapture quiet;
        return parse<MediaSegmentBundle>(
            R"({"key":"k","segments":[{"type":"Intro"},{"type":"credits","startMs":5}]})");
    }();
    ASSERT_EQ(b.segments().size(), 1);
    EXPECT_EQ(b.segments()[0].type(), MediaSegmentType::credits);
}

TEST(MediaSegmentCache, DocumentRoundTripAndFailure) {
    MediaSegmentCache cache;
    cache.insert(u"catalog:a"_s, MediaSegmentBundle(u"catalog:a"_s, std::nullopt));
    cache.insert(
        u"introdb:tt1:1:2"_s,
        MediaSegmentBundle(
            u"introdb:tt1:1:2"_s, DateTime::utc(2024, 1, 1),
            {MediaSegment({.type = MediaSegmentType::recap, .start = sec(3), .source = u"introdb"_s})}));
    const std::string json = mediaSegmentCacheToJson(cache);
    EXPECT_EQ(
        json,
        R"({"catalog:a":{"key":"catalog:a","segments":[],"fetchedAt":null},)"
        R"("introdb:tt1:1:2":{"key":"introdb:tt1:1:2","segments":[{"type":"recap","startMs":3000,)"
        R"("endMs":null,"source":"introdb","confidence":null}],"fetchedAt":"2024-01-01T00:00:00.000Z"}})");
    const JsonDocument doc = JsonDocument::parse(json);
    const MediaSegmentCache back = mediaSegmentCacheFromJson(doc.root().toObject());
    EXPECT_EQ(back.keys(), cache.keys());
    EXPECT_EQ(mediaSegmentCacheToJson(back), json);

    for (const char* bad : {R"({"a":{"key":"a"},"b":{"segments":[]}})", R"({"a":5})"}) {
        const JsonDocument d = JsonDocument::parse(bad);
        EXPECT_THROW(mediaSegmentCacheFromJson(d.root().toObject()), JsonFormatError) << bad;
    }
}

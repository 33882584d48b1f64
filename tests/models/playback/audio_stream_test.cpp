#include "models/playback/audio_stream.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(AudioStream, Tags) {
    EXPECT_EQ(withAudioOnlyTag({}), QStringList{u"audio-only"_s});
    EXPECT_EQ(withAudioOnlyTag({u"hd"_s}), (QStringList{u"hd"_s, u"audio-only"_s}));
    // Already tagged (any case, blanks around): unchanged.
    EXPECT_EQ(withAudioOnlyTag({u" Audio-Only "_s}), QStringList{u" Audio-Only "_s});
    EXPECT_EQ(withAudioOnlyTag({u"audio only"_s}), (QStringList{u"audio only"_s, u"audio-only"_s}));
}

TEST(AudioStream, MpegAudioBytes) {
    struct Case {
        QByteArray bytes;
        bool mpeg;
    };
    QByteArray late(70, '\0');
    late[62] = char(0xFF);
    late[63] = char(0xFB);
    QByteArray tooLate(70, '\0');
    tooLate[63] = char(0xFF);
    tooLate[64] = char(0xFB);
    const Case cases[] = {
        {QByteArray(), false},
        {QByteArray("ID3\x04"), true},
        {QByteArray("\xFF\xFB\x90", 3), true},
        {QByteArray("\xFF\x0F", 2), false},
        {QByteArray("\xFF\xE0", 2), true},
        {QByteArray("\x00\xFF", 2), false},
        {late, true},
        {tooLate, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytesLookLikeMpegAudio(c.bytes), c.mpeg) << c.bytes.toHex().toStdString();
}

TEST(AudioStream, EndlessStreamsAndLengths) {
    const ResponseHeaderFields icy{{u"Content-Type"_s, u"text/html"_s}, {u"ICY-MetaInt"_s, u"16000"_s}};
    EXPECT_TRUE(looksLikeInfiniteAudioStream({}, 5'000'000, icy));
    const ResponseHeaderFields mpeg{{u"Content-Type"_s, u"audio/mpeg; charset=x"_s}};
    EXPECT_FALSE(looksLikeInfiniteAudioStream({}, 5'000'000, mpeg));
    EXPECT_TRUE(looksLikeInfiniteAudioStream({}, std::nullopt, mpeg));
    EXPECT_TRUE(looksLikeInfiniteAudioStream({}, 0, mpeg));
    // The content type is compared as written.
    EXPECT_FALSE(looksLikeInfiniteAudioStream({}, std::nullopt, {{u"content-type"_s, u"Audio/MPEG"_s}}));
    EXPECT_TRUE(looksLikeInfiniteAudioStream("ID3", std::nullopt,
                                             {{u"Content-Type"_s, u"application/octet-stream"_s}}));
    EXPECT_FALSE(looksLikeInfiniteAudioStream("<html>", std::nullopt, {{u"Content-Type"_s, u"text/html"_s}}));

    struct Case {
        ResponseHeaderFields headers;
        int status;
        std::optional<int64_t> length;
    };
    const Case cases[] = {
        {{{u"Content-Range"_s, u"bytes 0-99/12345"_s}, {u"Content-Length"_s, u"100"_s}}, 206, 12345},
        {{{u"content-range"_s, u"bytes 0-99/12345  "_s}}, 206, 12345},
        {{{u"Content-Range"_s, u"bytes 0-99/*"_s}, {u"Content-Length"_s, u"100"_s}}, 200, std::nullopt},
        {{{u"Content-Length"_s, u"100"_s}}, 206, std::nullopt},
        {{{u"Content-Length"_s, u"100"_s}}, 200, 100},
        {{{u"Content-Length"_s, u"0"_s}}, 200, std::nullopt},
        {{{u"Content-Length"_s, u"abc"_s}}, 200, std::nullopt},
        {{}, 200, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fullContentLength(c.headers, c.status), c.length);

    EXPECT_EQ(icyNameFromHeaders({{u"Icy-Name"_s, u"  Radio One "_s}}), u"Radio One"_s);
    EXPECT_EQ(icyNameFromHeaders({{u"icy-name"_s, u"  "_s}}), std::nullopt);
    // A later field wins over one whose name differs only in case.
    EXPECT_EQ(normalizeHeaders({{u"A"_s, u"1"_s}, {u"a"_s, u"2"_s}}),
              (ResponseHeaderFields{{u"a"_s, u"2"_s}}));
}

TEST(AudioStream, EngineTracks) {
    using T = EngineTrackFacts::Track;
    struct Case {
        const char* name;
        EngineTrackFacts engine;
        bool live;
        bool audioOnly;
    };
    const Case cases[] = {
        {"no player", {false, 0, 0, {}, {T{u"1"_s}}}, true, false},
        {"one audio track, no video", {true, 0, 0, {}, {T{u"1"_s}}}, false, true},
        {"video size known", {true, 1280, 720, {}, {T{u"1"_s}}}, true, false},
        {"video track with a size", {true, 0, 0, {T{u"1"_s, 640, 360}}, {T{u"1"_s}}}, false, false},
        {"only auto and no", {true, 0, 0, {T{u"auto"_s, 640, 360}}, {T{u"no"_s}}}, false, false},
        {"live before any track", {true, 0, 0, {}, {}}, true, true},
        {"film before any track", {true, 0, 0, {}, {}}, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(demuxerLooksAudioOnly(c.engine, c.live), c.audioOnly) << c.name;
}

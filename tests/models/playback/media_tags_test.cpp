#include "models/playback/media_tags.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(MediaTagsIndicateAudioOnly, Table) {
    struct Case {
        QStringList tags;
        bool audioOnly;
    };
    const Case cases[] = {
        {{}, false},
        {{QStringLiteral("audio-only")}, true},
        {{QStringLiteral("  AUDIO-Only\t")}, true},
        {{QString::fromUtf16(u"\u00A0audio-only\uFEFF")}, true},
        {{QStringLiteral("x"), QStringLiteral("audio-only")}, true},
        {{QStringLiteral("audio only")}, false},
        {{QStringLiteral("audio-only,live")}, false},
        {{QStringLiteral("")}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mediaTagsIndicateAudioOnly(c.tags), c.audioOnly) << c.tags.join(u'|').toStdString();
}

TEST(MediaTagsAudioOnly, UrlsAndGroups) {
    struct UrlCase {
        QString url;
        bool audio;
    };
    const UrlCase urls[] = {
        {QStringLiteral("http://a.example/live/stream.MP3"), true},
        {QStringLiteral("http://a.example/x.aac?token=1#t"), true},
        {QStringLiteral("http://a.example/dir/song.flac/"), true},
        {QStringLiteral("https://user@radio-one.example:8000/live"), true},
        {QStringLiteral("/music/local.ogg"), true},
        {QStringLiteral("http://a.example/video.ts"), false},
        {QStringLiteral("http://a.example/radio/stream.ts"), false},
        {QStringLiteral("http://a.example/x.mp3.ts"), false},
        {QStringLiteral("http://a.example/v1.2/song.OpUs"), true},
        {QStringLiteral("http://a.example/.mp3"), true},
        {QStringLiteral("http://a.example/song.wav.bak"), false},
        {QStringLiteral("http://a.example/mp3"), false},
        {QStringLiteral("http://STREAM.RADIO.example/live"), true},
        {QStringLiteral(""), false},
        // The tail is at most a dot and four units; beyond ASCII, Qt's case folding decides
        // ("\u017f" folds to "s", "\u00e9" to nothing of ASCII).
        {QStringLiteral("http://a.example/a.flacc"), false},
        {QStringLiteral("http://a.example/a.m4a"), true},
        {QStringLiteral("http://a.example/a.m4"), false},
        {QStringLiteral("a.wav"), true},
        {QStringLiteral("."), false},
        {QString::fromUtf16(u"http://a.example/a.opu\u017f"), true},
        {QString::fromUtf16(u"http://a.example/a.\u00e9ac"), false},
        {QString::fromUtf16(u"http://a.example/\u00e9.mp3"), true},
        // The authority: its user part and port are not the host, a query or fragment right after
        // it leaves no path, and an address needs no "//" or trimming to be read.
        {QStringLiteral("http://user:radio@a.example/live"), false},
        {QStringLiteral("http://a@b@radio.example/live"), true},
        {QStringLiteral("http://a.example:radio/live"), false},
        {QStringLiteral("http://user:pw@radio.example:8000"), true},
        {QStringLiteral("http://[::1]:8000/a.mp3"), true},
        {QStringLiteral("http://[radio::1]/live"), true},
        {QStringLiteral("http://[radio/live"), false},
        {QStringLiteral("http://a.example?a.mp3"), false},
        {QStringLiteral("http://a.example#a.mp3"), false},
        {QStringLiteral("http://a.example/a.mp3#t=1?x"), true},
        {QStringLiteral("http://a.example/long/path/to/a/stream/file.aac?token=abcdef#x"), true},
        {QStringLiteral("http://a.example/long/path/to/a/stream/file.ts?name=a.mp3"), false},
        // Authorities longer than a few units, their marks on either side of the end.
        {QStringLiteral("http://someuser:secret@radio-station.example.com:8000/live"), true},
        {QStringLiteral("http://averylongusername@host.example.com:radio/live"), false},
        {QStringLiteral("http://radio.example.com:8080"), true},
        {QStringLiteral("http://longer-host-name.example.com:8080/radio.ts"), false},
        {QStringLiteral("http://user:pw@host.example.org:80@radio.example/x"), true},
        {QStringLiteral("http://abc.example.org:8000?x.mp3"), false},
        {QStringLiteral("http://abc.example.org:8000/x@radio.example/a"), false},
        {QStringLiteral("http://abcdefg.radio:8000#x"), true},
        // Hosts longer than a few units: "radio" at either side of each eight, in either case.
        {QStringLiteral("http://stream.example-radio.com/live"), true},
        {QStringLiteral("http://streaming.example.com/live"), false},
        {QStringLiteral("http://abcdefghijklmnoradio/x"), true},
        {QStringLiteral("http://abcdefghijklmnoradi/x"), false},
        {QStringLiteral("http://abcdefghijRADIO.example/x"), true},
        {QStringLiteral("http://rrrrrrrrrrrrrrrrradi.example/x"), false},
        {QString::fromUtf16(u"http://ééééééééradio.example/x"), true},
        {QString::fromUtf16(u"http://abcdefghijʀadio.example/x"), false},
        {QStringLiteral("rtsp:a.mp3"), true},
        {QStringLiteral(" \thttp://a.example/a.mp3\n"), true},
        {QString::fromUtf16(u"\u00a0http://radio.example/live\u3000"), true},
    };
    for (const UrlCase& c : urls)
        EXPECT_EQ(looksLikeAudioOnlyUrl(c.url), c.audio) << c.url.toStdString();

    struct GroupCase {
        std::optional<QString> group;
        bool radio;
    };
    const GroupCase groups[] = {
        {QStringLiteral(" Radio FR "), true},     {QStringLiteral("Audio-Only"), true},
        {QStringLiteral("Music | Pop"), true},    {QStringLiteral("AUDIO"), true},
        {QStringLiteral("Musical films"), false}, {QStringLiteral("audiobooks"), false},
        {QStringLiteral("News"), false},          {std::nullopt, false},
    };
    for (const GroupCase& c : groups)
        EXPECT_EQ(looksLikeRadioGroup(c.group), c.radio) << c.group.value_or(QString()).toStdString();
}

// One test object over many addresses answers for each as the test of that address alone,
// whichever address came before it: the same authority with another path, one that only starts
// with the last authority, the same text as a path or without "//", a user part or port more.
TEST(MediaTagsAudioOnly, UrlsInTurnReadAsEachAlone) {
    const QString urls[] = {
        QStringLiteral("http://a.example"),
        QStringLiteral("http://a.example/live/1.ts"),
        QStringLiteral("http://a.example/live/2.mp3"),
        QStringLiteral("http://a.example?x.mp3"),
        QStringLiteral("http://a.example#radio"),
        QStringLiteral("http://a.exampleradio/x"),
        QStringLiteral("http://a.example:8000/x"),
        QStringLiteral("http://a.example@radio.example/x"),
        QStringLiteral("http://radio.example"),
        QStringLiteral("http://radio.example/a.ts"),
        QStringLiteral("http://radio.examplex/a.ts"),
        QStringLiteral("http://[radio::1]/live"),
        QStringLiteral("http://[radio/live"),
        QStringLiteral(" http://radio.example/a.ts "),
        QStringLiteral("rtsp:a.mp3"),
        QStringLiteral("rtsp:a.ts"),
        QStringLiteral("rtsp://radio/x"),
        QStringLiteral("/http://a.example/x.ts"),
        QStringLiteral("http:"),
        QStringLiteral(""),
    };
    for (const QString& before : urls) {
        for (const QString& url : urls) {
            AudioOnlyUrls test;
            test.test(before);
            EXPECT_EQ(test.test(url), looksLikeAudioOnlyUrl(url))
                << before.toStdString() << " then " << url.toStdString();
        }
    }
}

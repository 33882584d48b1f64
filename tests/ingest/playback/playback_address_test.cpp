/*
 * Covers the decisions made about an address before the engine gets it: which headers go along,
 * whether the address may be opened at all, and whether the headers are fit to send.
 * headersForPlayUrl() merges defaults with the item's headers according to the scheme,
 * PlaybackAddressPolicy admits network schemes and a narrow set of local files, and
 * headerRefusal() rejects malformed names and values. The policy test works on real files and a
 * real link, because the answer depends on where a path leads and not just on its spelling.
 */
#include "ingest/playback/playback_address.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

using Entries = QList<std::pair<QString, QString>>;

// A list of pairs makes the comparison cover the order of the headers and the exact spelling of
// their names.
Entries entriesOf(const HeaderMap& map) {
    return map.entries();
}

} // namespace

TEST(PlaybackAddress, HeadersForEachKindOfAddress) {
    struct Case {
        const char* name;
        QString url;
        HeaderMap item;
        Entries sent;
    };
    // Defaults are for http and https. When an item overrides one, the value changes but the
    // default's spelling and position stay: "user-agent" with VLC/3.0 is sent first, as
    // "User-Agent". On the router's rtsp address it is the other way round: the item's spelling
    // stays and its value "x" gives way to the fixed agent. The hint is removed even where no
    // defaults apply, as for the file path.
    const Case cases[] = {
        {"http defaults",
         u"http://a.example/x.ts"_s,
         {},
         {{u"User-Agent"_s, u"ZELV"_s}, {u"Accept"_s, u"*/*"_s}}},
        {"lower-case user-agent is one header, the item's value wins",
         u"https://a.example/x.m3u8"_s,
         {{u"user-agent"_s, u"VLC/3.0"_s}, {u"Referer"_s, u"https://a.example/"_s}},
         {{u"User-Agent"_s, u"VLC/3.0"_s}, {u"Accept"_s, u"*/*"_s}, {u"Referer"_s, u"https://a.example/"_s}}},
        {"exact name replaces",
         u"http://a.example/x"_s,
         {{u"User-Agent"_s, u"Box"_s}},
         {{u"User-Agent"_s, u"Box"_s}, {u"Accept"_s, u"*/*"_s}}},
        {"the hint is never sent",
         u"http://a.example/x"_s,
         {{u"X-Zelv-Drm"_s, u"none"_s}},
         {{u"User-Agent"_s, u"ZELV"_s}, {u"Accept"_s, u"*/*"_s}}},
        {"file path: no defaults", u"/media/film.mkv"_s, {{u"x-zelv-drm"_s, u"none"_s}}, {}},
        {"rtmp: only the item's",
         u"rtmp://a.example/live/1"_s,
         {{u"Referer"_s, u"r"_s}},
         {{u"Referer"_s, u"r"_s}}},
        {"router rtsp: its own agent",
         u"rtsp://mafreebox.freebox.fr/fbxtv_pub/stream?namespace=1&service=201"_s,
         {{u"user-agent"_s, u"x"_s}},
         {{u"user-agent"_s, u"FBX ExoPlayer RTSP"_s}}},
        // Scheme compared as written.
        {"upper-case scheme", u"HTTP://a.example/x"_s, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entriesOf(headersForPlayUrl(c.url, c.item)), c.sent) << c.name;
}

TEST(PlaybackAddress, TheOneCheckBeforeTheEngineLoads) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Two levels below the temporary folder, so that downloads + "/../../other.mkv" climbs out to
    // the existing other.mkv.
    const QString downloads = tmp.path() + u"/profile/downloads"_s;
    ASSERT_TRUE(QDir().mkpath(downloads));
    const QString picked = tmp.path() + u"/picked.mkv"_s;
    const QString other = tmp.path() + u"/other.mkv"_s;
    // The files are really created, so a refusal of other.mkv comes from its location and not from
    // its absence. The explicit QString keeps the braced list to one element type, whatever type
    // the concatenation yields.
    for (const QString& file : {picked, other, QString(downloads + u"/a.mp4"_s)}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A link inside the downloads folder that leads out of it.
    ASSERT_TRUE(QFile::link(other, downloads + u"/escape.mkv"_s));

    PlaybackAddressPolicy policy(downloads);
    // Grants this one file, not its folder: other.mkv lies beside it and is still refused.
    policy.allowLocalFile(picked);
    struct Case {
        QString address;
        bool allowed;
    };
    // Local paths are judged after resolving: "/../../" and the link both begin inside the
    // downloads folder, and a comparison of prefixes would let them through. The picked file
    // passes as a path and as a file: URL, but a file: URL with a remote host does not. An empty
    // host is fine for udp, where "@:1234" means listening on a port, and is refused for http. The
    // edl row hides a local path behind an http address, so its outer scheme has to decide.
    const Case cases[] = {
        {u"http://a.example/live/u/p/1.ts"_s, true},
        {u"https://a.example/x.m3u8"_s, true},
        {u"rtmp://a.example/app/stream"_s, true},
        {u"rtsps://a.example/s"_s, true},
        {u"udp://@239.0.0.1:1234"_s, true},
        {u"udp://@:1234"_s, true},
        {u"mmsh://a.example/s"_s, true},
        {picked, true},
        {QUrl::fromLocalFile(picked).toString(), true},
        {downloads + u"/a.mp4"_s, true},
        {downloads + u"/../../other.mkv"_s, false},
        {downloads + u"/escape.mkv"_s, false},
        {other, false},
        {u"film.mkv"_s, false},
        {u"-"_s, false},
        {u"edl://%10%http://a.example/x;/etc/passwd"_s, false},
        {u"av://lavfi:sine"_s, false},
        {u"lavfi://testsrc"_s, false},
        {u"lavfi:[testsrc]"_s, false},
        {u"memory://hello"_s, false},
        {u"fd://0"_s, false},
        {u"ytdl://x"_s, false},
        {u"smb://host/share/f.mkv"_s, false},
        {u"file://remotehost/etc/passwd"_s, false},
        {u"http://a.example/x\nloadfile"_s, false},
        {u"http:///nohost"_s, false},
        {u"  "_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(policy.allows(c.address), c.allowed) << c.address.toStdString();
    // refusal() gives the reason as text, naming the scheme without its colon.
    EXPECT_EQ(*policy.refusal(u"av://lavfi:sine"_s),
              u"This address cannot be played (the scheme \"av\" is not supported)"_s);

    // Without a downloads folder only picked files play.
    EXPECT_FALSE(PlaybackAddressPolicy().allows(QString(downloads + u"/a.mp4"_s)));
}

TEST(PlaybackAddress, HeadersWithLineBreaksAreRefused) {
    // An empty result means that the headers may be sent.
    EXPECT_FALSE(headerRefusal({{u"User-Agent"_s, u"ZELV"_s}, {u"Referer"_s, u"https://a.example/"_s}}));
    // Each map breaks one rule. The first value would otherwise go out as two header lines, the
    // second being "X-Injected: 1". The others hold a NUL in a value, a line break in a name, a
    // colon in a name and a blank name. The _s literal knows its length, so the NUL stays inside
    // the string instead of ending it.
    for (const HeaderMap& bad :
         {HeaderMap{{u"User-Agent"_s, u"x\r\nX-Injected: 1"_s}},
          HeaderMap{{u"Referer"_s, QString(u"a\0b"_s)}}, HeaderMap{{u"X-A\n"_s, u"1"_s}},
          HeaderMap{{u"Bad:Name"_s, u"1"_s}}, HeaderMap{{u" "_s, u"1"_s}}})
        EXPECT_TRUE(headerRefusal(bad)) << bad.keys().join(u',').toStdString();
}

/*
 * Checks two pure translations of addresses. The first recognises playlist addresses and turns a
 * Freebox RTSP stream address into an HTTP address the player can open. The second turns an
 * address handed over by the system into a media item with title, kind, origin and labels. Both
 * work on strings alone: the tests open no network connection and no file.
 */
#include "ingest/iptv/external_media.h"
#include "ingest/iptv/freebox_streams.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(FreeboxStreams, PlaylistsAndStreams) {
    struct PlaylistCase {
        QString url;
        bool router;
        bool playlist;
    };
    // Case and surrounding blanks do not count, and a query after the path is ignored, so
    // "list.m3u?x=1" is still a playlist. An .m3u8 address is taken as a playlist only on the
    // router's own path, because elsewhere it usually names a single HLS stream. An rtsp address
    // is refused whatever its ending.
    const PlaylistCase playlists[] = {
        {u"http://mafreebox.freebox.fr/freeboxtv/playlist.m3u"_s, true, true},
        {u" https://MaFreebox.freebox.fr/FreeboxTV/playlist.m3u8 "_s, true, true},
        {u"http://other.example/freeboxtv/playlist.m3u"_s, false, true},
        {u"http://h.example/list.M3U"_s, false, true},
        {u"http://h.example/live/index.m3u8"_s, false, false},
        {u"rtsp://h.example/list.m3u"_s, false, false},
        {u"http://h.example/list.m3u?x=1"_s, false, true},
    };
    for (const PlaylistCase& c : playlists) {
        EXPECT_EQ(FreeboxStreams::isPlaylistUrl(c.url), c.router) << c.url.toStdString();
        EXPECT_EQ(FreeboxStreams::looksLikeIptvPlaylistUrl(c.url), c.playlist) << c.url.toStdString();
    }

    struct StreamCase {
        QString url;
        QString play;
    };
    // The base address has no service number, so it serves both as the stem of the translated
    // cases and as a case that must stay unchanged.
    const QString base = u"rtsp://mafreebox.freebox.fr/fbxtv_pub/stream?namespace=1"_s;
    // The service number and flavour move from the query into the path: service=201 with
    // flavour=standard becomes /service/201/sd/. HD gives hd, and a missing or unknown flavour
    // gives auto. The host is kept, so box.freebox.fr stays box.freebox.fr. The domain has to
    // match at a dot, which is why notfreebox.fr is left alone although it ends in the same
    // letters.
    const StreamCase streams[] = {
        {base + u"&service=201&flavour=standard"_s,
         u"http://mafreebox.freebox.fr:8765/service/201/sd/master.m3u8"_s},
        {base + u"&service=201"_s, u"http://mafreebox.freebox.fr:8765/service/201/auto/master.m3u8"_s},
        {base + u"&service=201&flavour=HD"_s,
         u"http://mafreebox.freebox.fr:8765/service/201/hd/master.m3u8"_s},
        {base + u"&service=201&flavour=ultra"_s,
         u"http://mafreebox.freebox.fr:8765/service/201/auto/master.m3u8"_s},
        {u"rtsp://box.freebox.fr/fbxtv_pub/stream?service=5"_s,
         u"http://box.freebox.fr:8765/service/5/auto/master.m3u8"_s},
        // No service, another host, another path: unchanged.
        {base, base},
        {u"rtsp://cam.example/fbxtv_pub/stream?service=1"_s,
         u"rtsp://cam.example/fbxtv_pub/stream?service=1"_s},
        {u"rtsp://mafreebox.freebox.fr/other?service=1"_s, u"rtsp://mafreebox.freebox.fr/other?service=1"_s},
        {u"rtsp://notfreebox.fr/fbxtv_pub/stream?service=1"_s,
         u"rtsp://notfreebox.fr/fbxtv_pub/stream?service=1"_s},
    };
    for (const StreamCase& c : streams)
        EXPECT_EQ(FreeboxStreams::playUrlFor(c.url), c.play) << c.url.toStdString();
    EXPECT_FALSE(FreeboxStreams::isRtspStream(u"rtsp://cam.example/fbxtv_pub/stream"_s));

    // The host names are settings.
    const FreeboxHosts custom{.routerHost = u"box.lan"_s, .ispDomain = u"isp.example"_s};
    // With custom hosts the given names replace the built-in ones and are not added to them:
    // box.lan is accepted and the usual router address no longer is.
    EXPECT_TRUE(FreeboxStreams::isRtspStream(u"rtsp://box.lan/fbxtv_pub/stream"_s, custom));
    EXPECT_FALSE(FreeboxStreams::isRtspStream(base, custom));
}

TEST(ExternalMedia, ItemsFromTheSystem) {
    struct Case {
        QString uri;
        QString title;
        QString playUrl;
        MediaKind kind;
        MediaOrigin origin;
        QString subtitle;
        QString group;
    };
    // Titles are decoded, play addresses mostly stay as given. "My+Great%2BFilm" becomes "My Great
    // Film" because the percent codes are undone before plus signs turn into spaces; the other
    // order would leave a plus. "ep%2520one" is decoded twice, first to "ep%20one" and then to "ep
    // one". A torrent's file address becomes a plain path, while a video's file address and a
    // content address are kept. Without a usable name a fixed title is used, such as "Torrent" or
    // "Opened media".
    const Case cases[] = {
        {u"magnet:?xt=urn:btih:abc&dn=My+Great%2BFilm"_s, u"My Great Film"_s,
         u"magnet:?xt=urn:btih:abc&dn=My+Great%2BFilm"_s, MediaKind::vod, MediaOrigin::torrent,
         u"Opened magnet"_s, u"Torrents"_s},
        {u"magnet:?xt=urn:btih:abc"_s, u"Torrent"_s, u"magnet:?xt=urn:btih:abc"_s, MediaKind::vod,
         MediaOrigin::torrent, u"Opened magnet"_s, u"Torrents"_s},
        {u"magnet:?dn=100%25%20sure"_s, u"100% sure"_s, u"magnet:?dn=100%25%20sure"_s, MediaKind::vod,
         MediaOrigin::torrent, u"Opened magnet"_s, u"Torrents"_s},
        {u"file:///home/u/Dl/big.file.torrent"_s, u"big.file"_s, u"/home/u/Dl/big.file.torrent"_s,
         MediaKind::vod, MediaOrigin::torrent, u"Opened torrent"_s, u"Torrents"_s},
        {u"content://media/x/a.torrent"_s, u"a"_s, u"content://media/x/a.torrent"_s, MediaKind::vod,
         MediaOrigin::torrent, u"Opened torrent"_s, u"Torrents"_s},
        {u"file:///home/u/Movies/The.Film.MKV"_s, u"The.Film"_s, u"file:///home/u/Movies/The.Film.MKV"_s,
         MediaKind::local, MediaOrigin::localFile, u"Opened from device"_s, u"Local"_s},
        {u"https://h.example/shows/ep%2520one.mp4"_s, u"ep one"_s,
         u"https://h.example/shows/ep%2520one.mp4"_s, MediaKind::network, MediaOrigin::url, u"Opened link"_s,
         u"Network"_s},
        {u"https://h.example/shows/"_s, u"shows"_s, u"https://h.example/shows/"_s, MediaKind::network,
         MediaOrigin::url, u"Opened link"_s, u"Network"_s},
        {u"https://h.example"_s, u"Opened media"_s, u"https://h.example"_s, MediaKind::network,
         MediaOrigin::url, u"Opened link"_s, u"Network"_s},
    };
    for (const Case& c : cases) {
        // The id is supplied by the caller, so the result depends on the arguments alone and can
        // be compared exactly.
        const MediaItem item = mediaItemFromExternalUri(c.uri, u"id-1"_s);
        EXPECT_EQ(item.id(), u"id-1"_s);
        EXPECT_EQ(item.title(), c.title) << c.uri.toStdString();
        EXPECT_EQ(item.playUrl(), c.playUrl) << c.uri.toStdString();
        EXPECT_EQ(item.kind(), c.kind) << c.uri.toStdString();
        EXPECT_EQ(item.origin(), c.origin) << c.uri.toStdString();
        EXPECT_EQ(item.data().subtitle, c.subtitle) << c.uri.toStdString();
        EXPECT_EQ(item.data().group, c.group) << c.uri.toStdString();
        // Nothing in an outside address marks it as adult, so the flag stays off for all of these.
        EXPECT_FALSE(item.data().isAdult);
    }
    // The name is trimmed and one known media ending is removed, in either case of letters. Only
    // the last one goes, so "a.mkv.mp4" becomes "a.mkv", and an ending that is not media, like
    // .txt, remains part of the title. A blank name gives an empty title.
    EXPECT_EQ(displayTitleFromFileName(u"  Song.FLAC "_s), u"Song"_s);
    EXPECT_EQ(displayTitleFromFileName(u"notes.txt"_s), u"notes.txt"_s);
    EXPECT_EQ(displayTitleFromFileName(u"a.mkv.mp4"_s), u"a.mkv"_s);
    EXPECT_EQ(displayTitleFromFileName(u" "_s), u""_s);
}

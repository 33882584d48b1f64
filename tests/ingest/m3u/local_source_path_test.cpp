/*
 * Checks how the location of a playlist decides what its entries may name. A location is first
 * sorted into local path, remote address or neither, and a local one yields the folder against
 * which relative entries are resolved. Entries of a local playlist are all kept and resolved;
 * those of a remote one are reduced to network addresses, with the dropped ones counted and
 * logged. Paths are handled as text, so none of the named files has to exist.
 */
#include "ingest/m3u/local_source_path.h"
#include "ingest/m3u/m3u_parser.h"
#include "ingest/m3u/m3u_playlist_io.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(LocalPlaylistPath, Locations) {
    struct Case {
        QString location;
        std::optional<QString> local;
        bool remote;
    };
    // Remote and local are not opposites: an asset, content or ftp address is neither, and so is a
    // relative path whose ending is not that of a playlist or guide. The "/srv", drive and network
    // paths are taken as local without being looked up. Only the file address is percent-decoded,
    // "My%20Lists" to "My Lists".
    const Case cases[] = {
        {u"  https://h.example/list.m3u  "_s, std::nullopt, true},
        {u"HTTP://h.example/list.m3u"_s, std::nullopt, true},
        {u"file:///home/u/My%20Lists/tv.m3u"_s, u"/home/u/My Lists/tv.m3u"_s, false},
        {u" /srv/tv.m3u "_s, u"/srv/tv.m3u"_s, false},
        {u"C:\\Lists\\tv.m3u"_s, u"C:\\Lists\\tv.m3u"_s, false},
        {u"\\\\nas\\share\\tv.m3u"_s, u"\\\\nas\\share\\tv.m3u"_s, false},
        {u"lists/tv.M3U8"_s, u"lists/tv.M3U8"_s, false},
        {u"guide.xml.gz"_s, u"guide.xml.gz"_s, false},
        {u"lists/tv.txt"_s, std::nullopt, false},
        {u"asset:///lists/tv.m3u"_s, std::nullopt, false},
        {u"content://media/tv.m3u"_s, std::nullopt, false},
        {u"ftp://h.example/tv.m3u"_s, std::nullopt, false},
        {u"   "_s, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalSourcePath::tryLocalFilePath(c.location), c.local) << c.location.toStdString();
        // The playlist reader offers the same question under its own name, and both must give the
        // same answer.
        EXPECT_EQ(M3uPlaylistIo::tryLocalFilePath(c.location), c.local) << c.location.toStdString();
        EXPECT_EQ(LocalSourcePath::isRemoteUrl(c.location), c.remote) << c.location.toStdString();
    }
    // The folder comes from the decoded local path. A bare file name gives ".", meaning the
    // current folder, and a remote address gives no folder at all, which is what later marks its
    // playlist as remote.
    EXPECT_EQ(M3uPlaylistIo::localBaseDir(u"file:///home/u/lists/tv.m3u"_s), u"/home/u/lists"_s);
    EXPECT_EQ(LocalSourcePath::localBaseDir(u"tv.m3u"_s), u"."_s);
    EXPECT_FALSE(LocalSourcePath::localBaseDir(u"http://h/tv.m3u"_s));
}

TEST(LocalPlaylistPath, EntryResolution) {
    struct Case {
        QString entry;
        QString resolved;
    };
    // Relative entries are trimmed, joined to the folder and tidied: "../media/film.mkv" in
    // /home/u/lists loses one level and gives /home/u/media/film.mkv. Anything with a scheme or an
    // absolute path stays as it is, including magnet, which has no slashes after its colon, and a
    // Windows drive path, whose letter must not be taken for a scheme.
    const Case cases[] = {
        {u"../media/film.mkv"_s, u"/home/u/media/film.mkv"_s},
        {u" ./a//b.ts "_s, u"/home/u/lists/a/b.ts"_s},
        {u"clip.mp4"_s, u"/home/u/lists/clip.mp4"_s},
        {u"http://h.example/1.ts"_s, u"http://h.example/1.ts"_s},
        {u"rtp://239.0.0.1:5000"_s, u"rtp://239.0.0.1:5000"_s},
        {u"udp://@239.0.0.1:1234"_s, u"udp://@239.0.0.1:1234"_s},
        {u"magnet:?xt=urn:btih:abc"_s, u"magnet:?xt=urn:btih:abc"_s},
        {u"content://media/1"_s, u"content://media/1"_s},
        {u"/abs/x.ts"_s, u"/abs/x.ts"_s},
        {u"D:\\x.ts"_s, u"D:\\x.ts"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalSourcePath::resolveEntryUrl(c.entry, u"/home/u/lists"_s), c.resolved)
            << c.entry.toStdString();

    const M3uParseResult parsed =
        M3uParser::parse(u"#EXTINF:-1,A\n ../media/a.ts\n#EXTINF:-1,B\nhttp://h/b\n"_s, u"s"_s);
    const QList<MediaItem> resolved = LocalSourcePath::resolveEntryUrls(parsed.items, u"/home/u/lists"_s);
    ASSERT_EQ(resolved.size(), 2);
    EXPECT_EQ(resolved[0].playUrl(), u"/home/u/media/a.ts"_s);
    // Resolving replaces the address only. The id stays the one the parser gave, although the
    // address has changed, so references to the item remain valid.
    EXPECT_EQ(resolved[0].id(), parsed.items[0].id());
    EXPECT_EQ(resolved[0].title(), u"A"_s);
    EXPECT_EQ(resolved[1].playUrl(), u"http://h/b"_s);

    // No folder: the very list, untrimmed.
    const QList<MediaItem> untouched{MediaItem({.id = u"1"_s, .title = u"t"_s, .playUrl = u" rel.ts "_s})};
    const QList<MediaItem> same = LocalSourcePath::resolveEntryUrls(untouched, std::nullopt);
    EXPECT_EQ(same[0].playUrl(), u" rel.ts "_s);
    // Equal data pointers show that the returned list shares its storage with the argument:
    // without a folder nothing is copied or detached.
    EXPECT_TRUE(same.constData() == untouched.constData());
}

TEST(LocalPlaylistIo, RemotePlaylistsNameOnlyNetworkEntries) {
    const QString text = u"#EXTINF:-1,Net\nhttp://h/1.ts\n"
                         "#EXTINF:-1,File\nfile:///etc/passwd\n"
                         "#EXTINF:-1,Path\n/home/u/private.mkv\n"
                         "#EXTINF:-1,Relative\n../x.ts\n"
                         "#EXTINF:-1,Rtmp\nRTMP://h/app\n"
                         "#EXTINF:-1,Magnet\nmagnet:?xt=urn:btih:abc\n"
                         "#EXTINF:-1,Udp\nudp://@239.0.0.1:1234\n"_s;
    const M3uParseResult parsed = M3uParser::parse(text, u"s"_s);
    ASSERT_EQ(parsed.items.size(), 7);

    // Starts at an impossible count, so the check below proves that the call has written it.
    qsizetype dropped = -1;
    // The capture has to exist before the call, since it can only hold messages logged while it is
    // alive.
    test::LogCapture log;
    // No folder means a downloaded playlist. Of seven entries the file address, the absolute path
    // and the relative path go, and four remain in their old order. The scheme is matched in any
    // case of letters, so RTMP stays.
    const QList<MediaItem> remote = M3uPlaylistIo::entriesForPlaylist(parsed.items, std::nullopt, &dropped);
    QStringList titles;
    for (const MediaItem& i : remote)
        titles.append(i.title());
    EXPECT_EQ(titles, (QStringList{u"Net"_s, u"Rtmp"_s, u"Magnet"_s, u"Udp"_s}));
    EXPECT_EQ(dropped, 3);
    EXPECT_EQ(log.messages(u"m3u"),
              QStringList{u"remote playlist: 3 entries skipped (not a network stream address)"_s});

    // The same playlist opened from the device keeps them all, relative ones resolved.
    const QList<MediaItem> local =
        M3uPlaylistIo::entriesForPlaylist(parsed.items, u"/home/u/lists"_s, &dropped);
    ASSERT_EQ(local.size(), 7);
    // The count is written afresh on each call, here from 3 back to 0, and does not add up over
    // several playlists.
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(local[1].playUrl(), u"file:///etc/passwd"_s);
    EXPECT_EQ(local[3].playUrl(), u"/home/u/x.ts"_s);
}

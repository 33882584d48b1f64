/*
 * Checks the path from the raw bytes of a playlist to the rows of two plans, live channels and
 * on-demand titles. The same work can run directly in the caller or on a worker thread that sends
 * its result back in chunks, and both must give equal results. parseM3uBytesSync stops after the
 * parse and serves as a second view of the same entries. The helpers build playlists, signal the
 * end of a worker and turn results into text. The late tests hash that text, so a change in a
 * dumped value or in row order makes them fail.
 */
#include "ingest/m3u/m3u_ingest.h"
#include "ingest/m3u/m3u_playlist_io.h"

#include "base/zelv_error.h"

#include "support/coro_test.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

using namespace zelv;
using namespace Qt::StringLiterals;
using test::runTask;

namespace {

// n live channels with distinct names and guide ids.
QByteArray liveChannels(int n) {
    // Names and guide ids follow the index, so no two channels fall together, while the groups
    // repeat after seven. That makes the row count equal to n, which the chunk tests rely on.
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < n; ++i) {
        const QByteArray k = QByteArray::number(i);
        out += "#EXTINF:-1 tvg-id=\"c" + k + ".tv\" group-title=\"G" + QByteArray::number(i % 7) +
               "\",Station " + k + "\nhttp://h.example/live/" + k + ".ts\n";
    }
    return out;
}

// Live channels in two qualities (one family), a radio, on-demand copies of one film and
// a series episode: every list of both plans has rows.
const QByteArray kMixed = "#EXTM3U url-tvg=\"http://g.example/epg.xml\"\n"
                          "#EXTINF:-1 tvg-id=\"news.fr\" group-title=\"News\",News HD\n"
                          "http://h.example/live/1.ts\n"
                          "#EXTINF:-1 tvg-id=\"news.fr\" group-title=\"News\",News SD\n"
                          "http://h.example/live/2.ts\n"
                          "#EXTINF:-1 tvg-id=\"sport.fr\" group-title=\"Sport\" catchup-days=\"3\",Sport\n"
                          "#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha\n"
                          "http://h.example/live/3.mpd\n"
                          "#EXTINF:-1 group-title=\"Radio\",Jazz\nhttp://h.example/jazz.mp3\n"
                          "#EXTINF:-1 group-title=\"VOD Films\" tmdb-id=\"603\",The Matrix (1999)\n"
                          "http://h.example/movie/u/p/10.mkv\n"
                          "#EXTINF:-1 group-title=\"VOD Films\" tmdb-id=\"603\",The Matrix (1999) 4K\n"
                          "http://h.example/movie/u/p/11.mkv\n"
                          "#EXTINF:5400 group-title=\"Films\",Heat (1995)\nhttp://h.example/f/heat.mp4\n"
                          "#EXTINF:-1 group-title=\"Series\",Show S01E02\n"
                          "http://h.example/series/u/p/12.mkv\n";

// Compares list by list rather than whole results, so a failure names the part that differs.
void expectSameResult(const M3uIngestResult& a, const M3uIngestResult& b) {
    EXPECT_EQ(a.epgUrl, b.epgUrl);
    EXPECT_EQ(a.live.contentFingerprint, b.live.contentFingerprint);
    EXPECT_EQ(a.live.indexFingerprint, b.live.indexFingerprint);
    EXPECT_EQ(a.live.channels, b.live.channels);
    EXPECT_EQ(a.live.listings, b.live.listings);
    EXPECT_EQ(a.live.variants, b.live.variants);
    EXPECT_EQ(a.vod.rows, b.vod.rows);
    EXPECT_EQ(a.vod.families, b.vod.families);
    EXPECT_EQ(a.vod.canonical, b.vod.canonical);
}

// Gives the live addresses first and the on-demand ones after them, so the order is that of the
// plans and not of the playlist.
QStringList playUrls(const M3uIngestResult& r) {
    QStringList out;
    for (const LiveChannelRow& row : r.live.channels)
        out.append(row.playUrl);
    for (const VodCatalogRow& row : r.vod.rows)
        out.append(row.playUrl);
    return out;
}

// Sets its promise when the last copy goes: the worker's job is destroyed as its thread ends.
class EndSignal {
public:
    // Takes shared ownership of the promise, so the test's future stays valid whichever side ends
    // first. Copying is forbidden because each copy would set the promise in its destructor, and
    // setting it twice throws. The tests share one object through a shared_ptr instead.
    explicit EndSignal(std::shared_ptr<std::promise<void>> p) : m_p(std::move(p)) {}
    EndSignal(const EndSignal&) = delete;
    EndSignal& operator=(const EndSignal&) = delete;
    ~EndSignal() { m_p->set_value(); }

private:
    std::shared_ptr<std::promise<void>> m_p;
};

} // namespace

TEST(M3uIngest, WorkerAndSyncPathsGiveTheSameResult) {
    // The display names and preferences are passed in both ways, so the comparison also covers
    // that the worker receives them. The preference key begins with the source id used by the
    // calls below.
    const LiveEpgDisplayNames names{{u"news.fr"_s, u"News France"_s}};
    const LivePreferredQualities preferred{{u"s1|news"_s, u"2"_s}};
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> baseDir;
    };
    // The "many" case is larger than one chunk and so has to be put together again from several.
    // The "empty" case has no rows to send, and the "local" case adds an entry that only a folder
    // can resolve.
    const Case cases[] = {
        {"mixed", kMixed, std::nullopt},
        {"local", kMixed + "#EXTINF:-1,Home\n../films/home.mkv\n", u"/home/u/lists"_s},
        {"many", liveChannels(1234), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const M3uIngestResult sync = ingestM3uBytesSync(c.bytes, u"s1"_s, c.baseDir, names, preferred);
        const M3uIngestResult worker =
            runTask(ingestM3uBytesInIsolate(c.bytes, u"s1"_s, c.baseDir, names, preferred));
        expectSameResult(sync, worker);
    }

    const M3uIngestResult mixed = ingestM3uBytesSync(kMixed, u"s1"_s, std::nullopt, names, preferred);
    EXPECT_EQ(mixed.epgUrl, u"http://g.example/epg.xml"_s);
    // Four live rows are the two News qualities, Sport and the Jazz radio. The four on-demand rows
    // are two copies of one film, Heat and the series episode.
    EXPECT_EQ(mixed.liveCount(), 4);
    EXPECT_EQ(mixed.vodCount(), 4);
    EXPECT_FALSE(mixed.live.variants.isEmpty());
    EXPECT_FALSE(mixed.vod.families.isEmpty());
    // Row 2 is Sport, the entry with a licence line in the playlist. Its "com.widevine.alpha" is
    // reduced to the short name "widevine" and travels in the headers field.
    EXPECT_EQ(mixed.live.channels[2].httpHeadersJson, u"{\"X-Zelv-Drm\":\"widevine\"}"_s);

    // The packed rows carry the channel number as the items do.
    const M3uIngestResult numbered =
        ingestM3uBytesSync("#EXTINF:-1 tvg-id=\"n.fr\" tvg-chno=\"42\",N\nhttp://h.example/n.ts\n"
                           "#EXTINF:-1 tvg-id=\"m.fr\" tvg-chno=\"x\",M\nhttp://h.example/m.ts\n",
                           u"s1"_s, std::nullopt, names, preferred);
    ASSERT_EQ(numbered.live.channels.size(), 2);
    // The number 42 from the playlist becomes the channel id, while the guide id keeps its own
    // field. In the second row the number is "x", which is not usable, so the channel id falls
    // back to the guide id.
    EXPECT_EQ(numbered.live.channels[0].channelId, u"42"_s);
    EXPECT_EQ(numbered.live.channels[0].epgChannelId, u"n.fr"_s);
    EXPECT_EQ(numbered.live.channels[1].channelId, u"m.fr"_s);
    for (const LiveChannelRow& row : mixed.live.channels)
        EXPECT_EQ(row.sourceId, u"s1"_s);
    for (const VodCatalogRow& row : mixed.vod.rows)
        EXPECT_EQ(row.sourceId, u"s1"_s);
}

TEST(M3uIngest, ResultsComeBackInChunksOf400AfterTheHeader) {
    struct Case {
        int entries;
        QList<qsizetype> channelChunks;
    };
    // 1000 rows split into 400, 400 and 200. Exactly 400 make a single chunk with no empty one
    // after it, and a playlist without rows sends no channel chunk at all.
    for (const Case& c : {Case{1000, {400, 400, 200}}, Case{400, {400}}, Case{1, {1}}, Case{0, {}}}) {
        SCOPED_TRACE(c.entries);
        QStringList tags;
        QList<qsizetype> channels;
        qsizetype listed = 0;
        // Called once for every message with its tag and row count. Runs of the same tag are
        // recorded once, so tags holds the sequence of lists, while channels keeps every chunk
        // size.
        auto observe = [&](const QString& tag, qsizetype size) {
            if (tags.isEmpty() || tags.last() != tag) tags.append(tag);
            EXPECT_LE(size, 400);
            if (tag == u"channels") channels.append(size);
            if (tag == u"listings") listed += size;
        };
        // The step that does the work is passed in, which lets later tests attach a signal or an
        // error to it. Here it is simply the direct path.
        auto compute = [](QByteArray b, const M3uIngestJob& job) {
            return ingestM3uBytesSync(std::move(b), job.sourceId, job.baseDir, job.epgNames, job.preferred);
        };
        const M3uIngestResult r =
            runTask(detail::ingestM3uBytesChunked(c.entries ? liveChannels(c.entries) : QByteArray(),
                                                  M3uIngestJob{.sourceId = u"s1"_s}, compute, observe));
        EXPECT_EQ(channels, c.channelChunks);
        EXPECT_EQ(r.liveCount(), c.entries);
        // The rows seen under way must add up to the rows in the result, so none are lost or
        // repeated when the chunks are joined.
        EXPECT_EQ(listed, r.live.listings.size());
        EXPECT_EQ(r.vodCount(), 0);
        // The header first, then each list in its order; a list without rows sends nothing.
        const QStringList order{u"header"_s, u"channels"_s,    u"listings"_s,    u"variants"_s,
                                u"vod"_s,    u"vodFamilies"_s, u"vodCanonical"_s};
        // Each tag is searched only from the place after the one before it. After header, channels
        // and listings the position is 3, so another "channels" would not be found, indexOf would
        // give -1 and the check would fail. Skipped lists are fine, since the search may jump
        // ahead.
        qsizetype at = 0;
        for (const QString& tag : tags) {
            const qsizetype next = order.indexOf(tag, at);
            EXPECT_GE(next, at) << tag.toStdString();
            at = next + 1;
        }
        // Stops the test here if nothing was sent, because first() must not be called on an empty
        // list.
        ASSERT_FALSE(tags.isEmpty());
        EXPECT_EQ(tags.first(), u"header"_s);
        EXPECT_EQ(tags.contains(u"channels"_s), c.entries > 0);
        EXPECT_FALSE(tags.contains(u"vod"_s));
        // With no entries both fingerprints are the fixed text "0", so an empty source compares
        // equal to itself on a later run.
        if (c.entries == 0) {
            EXPECT_EQ(r.live.contentFingerprint, u"0"_s);
            EXPECT_EQ(r.live.indexFingerprint, u"0"_s);
        }
    }
}

// The results are handles on lists already built: the worker hands all of them over and ends
// without waiting for the loop to take any, so the loop is not woken once per chunk.
TEST(M3uIngest, TheWorkerHandsEveryChunkOverWithoutWaitingForTheLoop) {
    // The promise is fulfilled when the last holder of the signal is gone, which is the moment the
    // worker's copy of the compute function is destroyed.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> endedFuture = ended->get_future();
    auto signal = std::make_shared<EndSignal>(ended);
    auto compute = [signal](QByteArray b, const M3uIngestJob& job) {
        return ingestM3uBytesSync(std::move(b), job.sourceId, job.baseDir, job.epgNames, job.preferred);
    };
    // Gives up the test's own share. If it were kept, the signal would live until the end of the
    // test and the wait below would run into its time limit.
    signal.reset();
    bool endedBeforeTheFirst = false;
    qsizetype messages = 0, channels = 0;
    // The first message holds up the receiving side until the worker has ended or 20 seconds have
    // passed. A worker that had to wait for messages to be taken could not end during that time,
    // and the flag would stay false. Later messages are only counted.
    auto observe = [&](const QString& tag, qsizetype size) {
        if (messages++ == 0)
            endedBeforeTheFirst = endedFuture.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (tag == u"channels") channels += size;
    };
    // The function is moved and not copied, so that no second holder of the signal remains in the
    // test.
    const M3uIngestResult r = runTask(detail::ingestM3uBytesChunked(
        liveChannels(4000), M3uIngestJob{.sourceId = u"s1"_s}, std::move(compute), observe));
    EXPECT_TRUE(endedBeforeTheFirst);
    // 4000 channels alone make ten chunks of 400; the header and the other live lists supply the
    // rest.
    EXPECT_GT(messages, 20); // far more than a bounded queue between the two would hold
    EXPECT_EQ(channels, 4000);
    EXPECT_EQ(r.liveCount(), 4000);
}

TEST(M3uIngest, GuideUrlOnlyWhenTheHeaderNamesOne) {
    struct Case {
        QByteArray header;
        std::optional<QString> epgUrl;       // of the ingest
        std::optional<QString> parsedEpgUrl; // as the parser gave it
    };
    // The two expectations differ only for an empty address. The parser reports it as an empty
    // text, because the header did name the attribute, while the ingest turns it into no address
    // at all. In the last case the attribute is missing and both give none.
    const Case cases[] = {
        {"#EXTM3U url-tvg=\"http://g.example/a.xml\"", u"http://g.example/a.xml"_s,
         u"http://g.example/a.xml"_s},
        {"#EXTM3U x-tvg-url=\"http://g.example/b.xml\"", u"http://g.example/b.xml"_s,
         u"http://g.example/b.xml"_s},
        // Empty: nothing to load, and a later header is not read.
        {"#EXTM3U url-tvg=\"\"\n#EXTM3U x-tvg-url=\"http://g.example/c.xml\"", std::nullopt, u""_s},
        {"#EXTM3U", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        // A real entry follows the header, so the address is read from a playlist that also has
        // content.
        const QByteArray bytes = c.header + "\n#EXTINF:-1,A\nhttp://h.example/a.ts\n";
        EXPECT_EQ(runTask(ingestM3uBytesInIsolate(bytes, u"s1"_s)).epgUrl, c.epgUrl);
        EXPECT_EQ(parseM3uBytesSync(bytes, u"s1"_s).epgUrl, c.parsedEpgUrl);
    }
}

// A local playlist may name files, relative ones inside its folder; a downloaded one keeps only
// network addresses and counts the rest in the log.
TEST(M3uIngest, LocalPlaylistsResolveEntriesAndRemoteOnesDropFiles) {
    const QByteArray bytes = "#EXTM3U\n"
                             "#EXTINF:-1,Net\nhttp://h.example/live/1.ts\n"
                             "#EXTINF:-1,Relative\n  news/2.ts \n"
                             "#EXTINF:-1,Up\n../films/heat.mp4\n"
                             "#EXTINF:-1,File\nfile:///etc/passwd\n"
                             "#EXTINF:-1,Udp\nudp://@239.0.0.1:1234\n";
    // The relative entry has blanks around it, which are trimmed before it is joined to the
    // folder. "../films/heat.mp4" climbs out of lists and gives /home/u/films/heat.mp4.
    const QStringList local = playUrls(runTask(ingestM3uBytesInIsolate(bytes, u"s1"_s, u"/home/u/lists"_s)));
    // The film (a video file) comes with the on-demand rows, after the channels.
    EXPECT_EQ(local, (QStringList{u"http://h.example/live/1.ts"_s, u"/home/u/lists/news/2.ts"_s,
                                  u"file:///etc/passwd"_s, u"udp://@239.0.0.1:1234"_s,
                                  u"/home/u/films/heat.mp4"_s}));

    // Created after the local run and before the downloaded one, so that it holds only the message
    // of the latter. The three skipped entries are Relative, Up and File.
    test::LogCapture log;
    const QStringList remote = playUrls(runTask(ingestM3uBytesInIsolate(bytes, u"s1"_s)));
    EXPECT_EQ(remote, (QStringList{u"http://h.example/live/1.ts"_s, u"udp://@239.0.0.1:1234"_s}));
    EXPECT_EQ(log.messages(u"m3u"),
              QStringList{u"remote playlist: 3 entries skipped (not a network stream address)"_s});
    // An empty folder counts as none.
    EXPECT_EQ(playUrls(ingestM3uBytesSync(bytes, u"s1"_s, u""_s)), remote);

    // The parse alone gives the same entries, in playlist order.
    QStringList parsed;
    // Unlike the plans, the parsed list is not split by kind, so the film keeps its place in the
    // middle.
    for (const MediaItem& item : parseM3uBytesSync(bytes, u"s1"_s, u"/home/u/lists"_s).items)
        parsed.append(item.playUrl());
    EXPECT_EQ(parsed, (QStringList{u"http://h.example/live/1.ts"_s, u"/home/u/lists/news/2.ts"_s,
                                   u"/home/u/films/heat.mp4"_s, u"file:///etc/passwd"_s,
                                   u"udp://@239.0.0.1:1234"_s}));
    // Two of the five entries are left without a folder, so the parse applies the same filter as
    // the ingest.
    EXPECT_EQ(parseM3uBytesSync(bytes, u"s1"_s).items.size(), 2);
}

// What a hostile playlist sends is bounded where the rows are made: both paths (the worker's
// rows and the parsed items) keep the same texts and logos.
TEST(M3uIngest, OutsideTextsAreBoundedAndLogosSafe) {
    struct Case {
        const char* what;
        QByteArray extinf; // after "#EXTINF:-1 "
        bool local;
        QString title;
        std::optional<QString> group;
        std::optional<QString> logo;
    };
    // Far beyond the limit of 1024 characters that the expected title has, so the cut is plain to
    // see and the case would also show a slow path.
    const QByteArray huge(10 * 1024 * 1024, 'x');
    // NULs are taken out like other control characters. Nothing is left of the title, which then
    // comes from the last part of the address, 7.ts, while the group keeps its one visible letter.
    const QByteArray nuls(100000, '\0');
    const QString cut(1024, u'x');
    const Case cases[] = {
        {"a ten-megabyte title is cut", "group-title=\"G\"," + huge, false, cut, u"G"_s, std::nullopt},
        {"a name of NULs falls back to the address", "group-title=\"G" + nuls + "\"," + nuls, false,
         u"7.ts"_s, u"G"_s, std::nullopt},
        {"control characters go, a tab becomes a space", "group-title=\"\x01Ne\x1Fws\",A\tB\x07\x7F C", false,
         u"A B C"_s, u"News"_s, std::nullopt},
        {"an http logo stays", "tvg-logo=\"http://l.example/a.png\",T", false, u"T"_s, std::nullopt,
         u"http://l.example/a.png"_s},
        {"an https logo stays", "tvg-logo=\"HTTPS://l.example/a.png\",T", false, u"T"_s, std::nullopt,
         u"HTTPS://l.example/a.png"_s},
        {"a file logo of a downloaded playlist goes", "tvg-logo=\"file:///etc/shadow\",T", false, u"T"_s,
         std::nullopt, std::nullopt},
        {"a file logo of a local playlist stays", "tvg-logo=\"file:///home/u/a.png\",T", true, u"T"_s,
         std::nullopt, u"file:///home/u/a.png"_s},
        {"a script goes", "tvg-logo=\"javascript:alert(1)\",T", true, u"T"_s, std::nullopt, std::nullopt},
        {"inline data goes", "tvg-logo=\"data:image/png;base64,AAAA\",T", false, u"T"_s, std::nullopt,
         std::nullopt},
        {"a resource of the program goes", "tvg-logo=\"qrc:/qt/qml/Zelv/x.png\",T", true, u"T"_s,
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = "#EXTM3U\n#EXTINF:-1 " + c.extinf + "\nhttp://h.example/live/7.ts\n";
        // The folder stands for a playlist opened from the device. It is what allows a file logo,
        // but it does not allow a script or a program resource.
        const std::optional<QString> dir = c.local ? std::optional<QString>(u"/home/u"_s) : std::nullopt;
        const M3uIngestResult r = ingestM3uBytesSync(bytes, u"s1"_s, dir);
        // The size is asserted before the first row is read, since a missing row would otherwise
        // mean an access outside the list.
        ASSERT_EQ(r.live.channels.size(), 1);
        const LiveChannelRow& row = r.live.channels[0];
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.groupName, c.group);
        EXPECT_EQ(row.thumbnailUrl, c.logo);
        // The parsed item is a separate route to the same texts, so a limit kept on only one of
        // the two would show here.
        const M3uParseResult parsed = parseM3uBytesSync(bytes, u"s1"_s, dir);
        ASSERT_EQ(parsed.items.size(), 1);
        EXPECT_EQ(parsed.items[0].title(), c.title);
        EXPECT_EQ(parsed.items[0].thumbnailUrl(), c.logo);
    }
}

// A byte-order mark names the encoding; without one a file is UTF-8, else Latin-1 line by line;
// an encoding the reader can't take is a failure that names it, never an empty source.
TEST(M3uIngest, EncodingsByTheirByteOrderMark) {
    // Holds accented letters, characters outside Latin-1 and an emoji that takes two UTF-16 units,
    // so a mistake in byte order or in pairing units changes the text.
    const QString text =
        u"#EXTM3U\n#EXTINF:-1 group-title=\"Ünïcode\",Café 東京 😀\nhttp://h.example/1.ts\n"_s;
    // Writes the mark first and then each unit as two bytes, low byte first for little endian. The
    // loop goes over UTF-16 units and not over characters, so the emoji's surrogate pair is
    // written in its right order by itself.
    const auto utf16 = [&](bool le) {
        QByteArray out = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out.append(le ? lo : hi);
            out.append(le ? hi : lo);
        }
        return out;
    };
    // The same text in four forms: UTF-8 without and with a mark, then UTF-16 in both byte orders.
    // All of them must give the same row.
    const QByteArray forms[] = {text.toUtf8(), "\xEF\xBB\xBF" + text.toUtf8(), utf16(true), utf16(false)};
    for (const QByteArray& bytes : forms) {
        const M3uIngestResult r = ingestM3uBytesSync(bytes, u"s1"_s);
        ASSERT_EQ(r.live.channels.size(), 1) << bytes.left(4).toHex().toStdString();
        EXPECT_EQ(r.live.channels[0].title, u"Café 東京 😀"_s);
        EXPECT_EQ(r.live.channels[0].groupName, u"Ünïcode"_s);
        EXPECT_EQ(parseM3uBytesSync(bytes, u"s1"_s).items.size(), 1);
    }
    // The probe's first bytes read the same way.
    EXPECT_TRUE(M3uParser::decodePlaylistBytes(utf16(false).left(40)).startsWith(u"#EXTM3U\n#EXTINF"_s));

    struct Refused {
        QByteArray bytes;
        const char* named;
    };
    // One byte short, so the last unit is only half there. The mark is intact, which is why the
    // message can still name UTF-16 LE.
    QByteArray oddLength = utf16(true);
    oddLength.chop(1);
    QByteArray lone = utf16(true);
    // The length is given because the first byte is a NUL, at which a plain C string would end. In
    // little endian the two bytes are the unit D800.
    lone.append("\x00\xD8", 2); // a high surrogate with nothing after it
    // The UTF-32 LE mark begins with the same two bytes as the UTF-16 LE mark, so the longer one
    // has to be recognised first. mid(2) cuts the mark off and leaves text in which every other
    // byte of the plain letters is a NUL; it is refused and not read as UTF-8.
    const Refused refused[] = {
        {QByteArray("\xFF\xFE\x00\x00#\x00\x00\x00", 8), "UTF-32"},
        {QByteArray("\x00\x00\xFE\xFF\x00\x00\x00#", 8), "UTF-32"},
        {utf16(true).mid(2), "UTF-16 without a byte-order mark"},
        {utf16(false).mid(2), "UTF-16 without a byte-order mark"},
        {oddLength, "UTF-16 LE"},
        {lone, "UTF-16 LE"},
    };
    for (const Refused& c : refused) {
        try {
            (void)ingestM3uBytesSync(c.bytes, u"s1"_s);
            // Reached only when the bytes were accepted. It records the failure without leaving
            // the loop, so the remaining encodings are still tried.
            ADD_FAILURE() << "accepted " << c.named;
        } catch (const ZelvError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.named))) << e.message().toStdString();
        }
        // The same refusal must come through the worker as the same type of error, carried from
        // its thread to the waiting caller.
        EXPECT_THROW(runTask(ingestM3uBytesInIsolate(c.bytes, u"s1"_s)), ZelvError) << c.named;
    }
}

// What a downloaded playlist may name: http and https are answered on a shorter path than the
// other schemes, and both must agree on the edges.
TEST(M3uIngest, NetworkEntriesTable) {
    struct Case {
        QString url;
        bool network;
    };
    const Case cases[] = {
        {u"http://h/a.ts"_s, true},
        {u"HTTPS://h/a.ts"_s, true},
        {u"hTtP://h"_s, true},
        {u"  http://h/a.ts"_s, true},
        {u"https://"_s, true},
        {u"http:/h/a.ts"_s, false},
        {u"https:/"_s, false},
        {u"http:"_s, false},
        {u"https//h"_s, false},
        {u"httpx://h"_s, false},
        {u"htt://h"_s, false},
        {u"rtmp://h/s"_s, true},
        {u"MMSH://h"_s, true},
        {u"magnet:?xt=urn:btih:abc"_s, true},
        {u"udp://@239.0.0.1:1234"_s, true},
        {u"file:///etc/passwd"_s, false},
        {u"/home/u/a.ts"_s, false},
        {u"C:\\films\\a.mkv"_s, false},
        {u""_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M3uPlaylistIo::isNetworkEntry(c.url), c.network) << c.url.toStdString();
}

// A worker that fails while planning fails the call with its own error, after some output was
// already sent; its thread ends and nothing of it stays.
TEST(M3uIngest, AFailingWorkerFailsTheCallAndEnds) {
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> endedFuture = ended->get_future();
    auto signal = std::make_shared<EndSignal>(ended);
    // Does the full work on real input before it throws, so the failure comes late and not at the
    // start. The return type is written out because the body has no return statement and would
    // otherwise be taken as void.
    auto compute = [signal](QByteArray b, const M3uIngestJob& job) -> M3uIngestResult {
        ingestM3uBytesSync(std::move(b), job.sourceId, job.baseDir, job.epgNames, job.preferred);
        throw std::runtime_error("planning failed at row 512");
    };
    // As above, the worker's copy has to be the last one, or the end of the thread could not be
    // seen.
    signal.reset();
    try {
        runTask(detail::ingestM3uBytesChunked(liveChannels(900), M3uIngestJob{.sourceId = u"s1"_s},
                                              std::move(compute)));
        FAIL() << "expected the worker's error";
    } catch (const std::runtime_error& e) {
        // Both type and text must be those thrown on the worker's thread, not a general error put
        // in their place.
        EXPECT_STREQ(e.what(), "planning failed at row 512");
    }
    // The wait has a limit, so a worker that never ends shows up as a failed check here and not as
    // a test that hangs.
    ASSERT_EQ(endedFuture.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

namespace {

// Puts a present value in quotes and writes a dash for a missing one. An empty text becomes two
// quotes and stays distinct from no value, a difference the digests are meant to notice.
QString field(const std::optional<QString>& v) {
    return v ? u'"' + *v + u'"' : u"-"_s;
}
// The same for numbers, which need no quotes because none of them is written as a lone dash.
QString field(const std::optional<int64_t>& v) {
    return v ? QString::number(*v) : u"-"_s;
}

// Every value of both plans as text, in plan order.
QString dumpPlans(const M3uIngestResult& r) {
    // Each row starts with a short tag for its list, so equal rows of different lists cannot be
    // mistaken. The order and number of the columns are part of the stored digests: adding,
    // removing or moving one here changes all of them, even when the plans are the same. A new
    // field of a row is not covered until it is written out here.
    QStringList out;
    out.append(u"fp " + r.live.contentFingerprint + u' ' + r.live.indexFingerprint + u' ' + field(r.epgUrl));
    for (const LiveChannelRow& c : r.live.channels)
        out.append(QStringList{u"ch"_s, c.id, c.sourceId, c.title, c.playUrl, c.origin, field(c.thumbnailUrl),
                               field(c.groupName), field(c.channelId), field(c.channelName),
                               field(c.streamId), field(c.epgChannelId), field(c.serverItemId),
                               QString::number(c.catchupDays), field(c.httpHeadersJson),
                               QString::number(c.isAdult)}
                       .join(u'|'));
    for (const LiveListingRow& l : r.live.listings)
        out.append(QStringList{u"li"_s, l.id, l.sourceId, field(l.groupName), field(l.familyKey),
                               QString::number(l.variantCount), l.sortTitle, l.searchTitle,
                               QString::number(l.catchupDays)}
                       .join(u'|'));
    for (const LiveVariantRow& v : r.live.variants)
        out.append(u"va|" + v.familyKey + u'|' + v.channelId + u'|' + QString::number(v.rank));
    for (const VodCatalogRow& v : r.vod.rows)
        out.append(QStringList{u"vod"_s, v.id, v.sourceId, v.kind, v.origin, v.title, v.sortTitle, v.playUrl,
                               field(v.subtitle), field(v.groupName), field(v.streamId),
                               field(v.thumbnailUrl), field(v.year), field(v.tmdbId), field(v.imdbId),
                               QString::number(v.isAdult), field(v.extrasJson)}
                       .join(u'|'));
    for (const auto& [key, ids] : r.vod.families)
        out.append(u"fam|" + key + u'|' + ids.join(u','));
    for (const auto& [key, id] : r.vod.canonical)
        out.append(u"can|" + key + u'|' + id);
    return out.join(u'\n');
}

} // namespace

// The plans of a fixture playlist stay exactly what they were: rows, order, search texts,
// external ids and fingerprints (a changed content fingerprint rewrites every source on its
// next sync). Interleaved groups, accents, Latin-1 bytes, radio, headers, ids in titles.
TEST(M3uIngest, FixturePlaylistPlansStayTheSame) {
    QByteArray bytes = "\xEF\xBB\xBF#EXTM3U x-tvg-url=\"http://g.example/a.xml\"\n";
    // Sixty live entries in pairs: i / 2 gives 0 and 1 the same guide id and spoken name, with HD
    // for the first and FHD for the second. The flags come at periods of 7, 11, 13 and 9, so they
    // meet in changing combinations, and entry 0 has all of them.
    for (int i = 0; i < 60; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The group changes with every entry, so its members are never neighbours and the plan has
        // to gather them. The two entries of a pair thus lie in different groups.
        const QByteArray group = i % 3 == 0   ? "Sport | FR"
                                 : i % 3 == 1 ? "Actualit\xC3\xA9s"
                                              : "Musique Radio";
        bytes += "#EXTINF:-1 tvg-id=\"ch" + QByteArray::number(i / 2) + ".fr\" tvg-name=\"Cha\xC3\xAEne " +
                 n + "\" tvg-logo=\"http://l.example/" + n + ".png\" group-title=\"" + group + "\"" +
                 (i % 7 == 0 ? " catchup-days=\"5\"" : "") + (i % 11 == 0 ? " tvg-adult=\"1\"" : "") +
                 ",Cha\xC3\xAEne " + QByteArray::number(i / 2) + (i % 2 ? " FHD" : " HD") + "\n";
        if (i % 13 == 0) bytes += "#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha\n";
        bytes += "http://tv.example:8080/live/u/p/" + n + (i % 9 == 0 ? ".mp3" : ".ts") + "\n";
    }
    // These bytes are Latin-1 in a playlist that is otherwise UTF-8, so this line alone has to be
    // read in the other way.
    bytes += "#EXTINF:-1 group-title=\"Caf\xe9\",Caf\xe9 Cr\xe8me\nhttp://tv.example/live/latin.ts\n";
    // An address without an #EXTINF line; its group comes from the #EXTGRP line before it.
    bytes += "#EXTGRP:Loose\nhttp://radio.example/stream\n";
    // Films come in threes with the same number, the middle one marked 4K, but their years differ,
    // as 1990, 1991 and 1992 for the first three. Ids from attributes and from titles overlap in
    // places. Entry 0 has tmdb-id 600 as an attribute and 900 in its title, so the digest also
    // fixes which of them is used.
    for (int i = 0; i < 30; ++i) {
        const QByteArray n = QByteArray::number(i);
        bytes += "#EXTINF:-1 group-title=\"VOD | Films " + QByteArray::number(i % 4) + "\"" +
                 (i % 5 == 0 ? " tmdb-id=\"" + QByteArray::number(600 + i) + "\"" : QByteArray()) +
                 (i % 6 == 0 ? " imdb=\"tt01" + QByteArray::number(10000 + i) + "\"" : QByteArray()) +
                 ",FR - Le Film " + QByteArray::number(i / 3) + (i % 3 == 1 ? " 4K" : "") +
                 (i % 8 == 0 ? " {tmdb-" + QByteArray::number(900 + i) + "}" : QByteArray()) +
                 (i % 9 == 0 ? " [TT02" + QByteArray::number(20000 + i) + "]" : QByteArray()) + " (" +
                 QByteArray::number(1990 + i % 20) + ")\nhttp://tv.example:8080/movie/u/p/" + n + ".mkv\n";
    }
    bytes += "#EXTINF:-1 group-title=\"Series\",Show S01E02\nhttp://tv.example/series/u/p/1.mkv\n";
    // The first entry has no address before the next one begins, and the last has neither title,
    // group nor guide id.
    bytes +=
        "#EXTINF:-1,No url\n#EXTINF:-1 tvg-id=\"\" group-title=\"\",\nhttp://tv.example/live/x/last.ts\n";

    const M3uIngestResult r = ingestM3uBytesSync(bytes, u"fixture"_s);
    // Checked apart from the digest, so that a changed content fingerprint can be told at once
    // from a change in the rows.
    EXPECT_EQ(r.live.contentFingerprint, u"95682dc37cb9ddf466684410d77dcd8fe5c24297"_s);
    const QString dump = dumpPlans(r);
    // On a mismatch the whole dump is printed, since a digest alone does not say which row has
    // changed.
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(dump.toUtf8(), QCryptographicHash::Sha1).toHex()),
              u"356bb484dcd99981e6227c60392ea2d1c3072073"_s)
        << qPrintable(dump);
    // The rank terms order the search's hits; the dump above leaves them out.
    QStringList terms;
    // The row id goes with the terms, so terms that move to another row change the digest too.
    for (const LiveListingRow& l : r.live.listings)
        terms.append(l.id + u'|' + field(l.rankTerms));
    const QString termDump = terms.join(u'\n');
    EXPECT_EQ(
        QString::fromLatin1(QCryptographicHash::hash(termDump.toUtf8(), QCryptographicHash::Sha1).toHex()),
        u"2a41bffe5e9f75659ef93350729542af390a2f4c"_s)
        << qPrintable(termDump);
}

namespace {

// Every field of every item as the parse gives it, in order.
QString dumpItems(const M3uParseResult& r) {
    QStringList out{u"epg " + field(r.epgUrl) + u" skipped " + QString::number(r.skippedWithoutUrl)};
    for (const MediaItem& item : r.items)
        out.append(QString::fromStdString(item.toJson()));
    return out.join(u'\n');
}

// Hashes the UTF-8 form and gives lower-case hex, the form in which the digests below are written.
QString sha1(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

// The rows, ids and fingerprints of both plans and the parsed items, for playlists that take
// every branch of the path from bytes to rows, stay what the item-by-item path gave: a digest
// of each dump, taken from that path before the rows were packed straight from the playlist.
TEST(M3uIngest, PlansAndItemsMatchTheItemByItemPath) {
    const LiveEpgDisplayNames names{{u"a.uk"_s, u"Alpha UK"_s}};
    const LivePreferredQualities preferred{{u"s9|alpha"_s, u"7"_s}};
    QByteArray repeats = "#EXTM3U\n";
    // Nine entries over four addresses, where every third lacks a guide id and every second says
    // HD. Entries 4 and 8 agree in guide id, name and address, while entry 0 shares name and
    // address with them but has no guide id. Both full and partial repeats are covered this way.
    for (int i = 0; i < 9; ++i)
        repeats += "#EXTINF:-1 tvg-id=\"" + QByteArray(i % 3 ? "a.uk" : "") + "\",Alpha" +
                   (i % 2 ? " HD" : "") + "\nhttp://h/" + QByteArray::number(i % 4) + ".ts\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> baseDir;
        const char* plans; // digest of the plans' dump
        const char* items; // digest of the parsed items' dump
    };
    // Each case has two digests, one for the plans and one for the parsed items, because the rows
    // are packed without going through the items. If only one of them changes, the two routes have
    // parted; if both do, the cause is more likely in what they share, such as reading the lines.
    const Case cases[] = {
        {"every drm kind and flag",
         "#EXTM3U\n"
         "#EXTINF:-1 tvg-id=\"w\" tvg-adult=\"1\",W\n#KODIPROP:inputstream.adaptive.license_type=widevine\n"
         "#KODIPROP:inputstream.adaptive.license_type=com.microsoft.playready\nhttp://h/w.mpd\n"
         "#EXTINF:-1 tvg-id=\"p\" adult=\"yes\",P\n#KODIPROP:inputstream.adaptive.license_type=playready\n"
         "http://h/p.mpd\n"
         "#EXTINF:-1 is_adult=\"0\" tvg-logo=\"  http://l/p.png \",F\n"
         "#KODIPROP:inputstream.adaptive.license_type=fairplay\nhttp://h/f.m3u8\n"
         "#EXTINF:-1 is-adult=\"true\",C\n#KODIPROP:inputstream.adaptive.license_type=clearkey\n"
         "http://h/c.mpd\n",
         std::nullopt, "0a4ee1ad1d4703ac83f6adbe7522857ff80b5315",
         "30bf9e383f643f0251395fae4f86a14894e1d4b0"},
        {"groups from every place",
         "#EXTGRP:Pending\n#EXTINF:-1,One\nhttp://h/1.ts\n"
         "#EXTGRP:Pending\n#EXTINF:-1,Two\n#EXTGRP:Own\nhttp://h/2.ts\n"
         "#EXTGRP:Pending\n#EXTINF:-1 group-title=\" Titled \",Three\n#EXTGRP:Own\nhttp://h/3.ts\n"
         "#EXTINF:-1 group-title=\"  \",Four\nhttp://h/4.ts\n#EXTGRP:Radio Loose\nhttp://h/bare.aac\n"
         "#EXTINF:-1,After\nhttp://h/5.ts\n",
         std::nullopt, "3ac9b5510613d2eabca7fbb2a96c778fe528e7d9",
         "1d3ef5de4e9a7c94680bf2a53f29a90aaa78614a"},
        {"names, guide ids and catch-up",
         "#EXTINF:-1 tvg-id=\" x.fr \" tvg-name=\" Same \" catchup-days=\" 4 \",Same\nhttp://h/1.ts\n"
         "#EXTINF:-1 tvg-id=\"\" tvg-name=\"Other\" catchup-days=\"x\",Name\nhttp://h/2.ts\n"
         "#EXTINF:-1 tvg-name=\"  \" catchup-days=\"-2\",\nhttp://h/path/three.ts?x=1\n"
         "#EXTINF:-1 tvg-id=\"tt0133093\" tvg-name=\"Film\",Film (1999)\nhttp://h/movie/1.mkv\n"
         "#EXTINF:3600 tvg-id=\"tt0133093\",Long One tt7654321\nhttp://h/f/long.mp4\n",
         std::nullopt, "20cac8e31ea8df0f1fecbed142d9969d3caf26e6",
         "aece0e226cd9217b59392c5e64c0c1e84156db53"},
        {"repeated identities", repeats, std::nullopt, "b7ed1cb6e2f95f201588aae51ff3cf1d59599ca7",
         "9d93588bafce7d1f1f7f520c52ddf77e1a344f36"},
        {"local folder resolves entries",
         "#EXTM3U url-tvg=\"\"\n#EXTINF:-1,Rel\nnews/1.ts\n#EXTINF:-1 group-title=\"VOD\",Up\n../f/up.mkv\n"
         "#EXTINF:-1,Abs\n/srv/a.ts\n#EXTINF:-1,Net\nhttp://h/n.ts\nrelative/bare.mp3\n",
         u"/home/u/lists"_s, "aeaa8f7cf1802633b6253dc58496cb5151f183e7",
         "90e389acd853dc4ecaf82d4f32f355df9e213266"},
        {"downloaded playlist drops files",
         "#EXTINF:-1,Rel\nnews/1.ts\n#EXTINF:-1,File\nfile:///etc/passwd\n#EXTINF:-1,Mag\nmagnet:?xt=urn:x\n"
         "#EXTINF:-1,Up\n  "
         "HTTP://h/up.ts\n#EXTINF:-1,Rtp\nrtp://239.0.0.1:5000\n#EXTINF:-1,Odd\nhttpx://h/x\n"
         "#EXTINF:-1 group-title=\"VOD\",Vod File\n/srv/film.mkv\n",
         std::nullopt, "91d233bac90fb8e90046d282d5e19daf51a2b5c2",
         "cde7ab12a2948031726de54e4ea8c53b78a66a62"},
        {"latin-1 and utf-8 lines",
         "#EXTINF:-1 tvg-name=\"Caf\xe9\" group-title=\"Caf\xe9s\",Caf\xe9 Cr\xe8me\nhttp://h/l.ts\n"
         "#EXTINF:-1 tvg-name=\"Caf\xc3\xa9\" group-title=\"Caf\xc3\xa9s\",Caf\xc3\xa9 "
         "Cr\xc3\xa8me\nhttp://h/u.ts\n"
         "#EXTINF:-1 group-title=\"Caf\xe9s\",\xa0Nbsp\xa0\nhttp://h/n.ts\n",
         std::nullopt, "01cb65ef7763039fbb5b9f6e772c4ec77b9fd486",
         "bad5e7e22343beac8cc127b63f1e288a7794caf8"},
        {"on-demand ids and series",
         "#EXTINF:-1 group-title=\"Series\" tmdb=\"12\" imdb_id=\"tt1234567\",Show S02E03\n"
         "http://h/series/1.mkv\n"
         "#EXTINF:-1 group-title=\"Movies On Demand\" tmdb_id=\"x\" imdb-id=\"bad\",Heat {tmdb-949} (1995)\n"
         "http://h/2.mp4\n"
         "#EXTINF:-1 group-title=\"VOD\",Heat (1995) 4K\nhttp://h/3.mp4\n",
         std::nullopt, "4d327a16e10b940a354d12cfca43fb6167e4a589",
         "35839041803efcb33a002f8feac2965dce47c612"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source id is "s9", to match the key of the preferred quality above. With another id
        // that preference would have no effect here.
        const M3uIngestResult r = ingestM3uBytesSync(c.bytes, u"s9"_s, c.baseDir, names, preferred);
        const QString plans = dumpPlans(r);
        EXPECT_EQ(sha1(plans), QString::fromLatin1(c.plans)) << qPrintable(plans);
        const QString items = dumpItems(parseM3uBytesSync(c.bytes, u"s9"_s, c.baseDir));
        EXPECT_EQ(sha1(items), QString::fromLatin1(c.items)) << qPrintable(items);
    }
}

// On-demand entries are packed straight from the playlist: their rows, families and aliases
// equal those the item-by-item path packs from the parsed items, for entries with ids in their
// attributes or titles, DRM lines, adult flags, channel numbers and names, logos, bad ids, and a
// source id with blanks around it.
TEST(M3uIngest, PackedOnDemandRowsEqualThoseOfTheParsedItems) {
    const QByteArray bytes =
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"tt0133093\" tvg-chno=\"007\" tvg-name=\"Matrix\" tvg-logo=\" http://l/m.jpg \" "
        "group-title=\"VOD | Films\" tmdb-id=\"603\",The Matrix (1999)\nhttp://h/movie/u/p/1.mkv\n"
        "#EXTINF:-1 group-title=\"VOD | Films\" tmdb_id=\"x\" imdb=\"bad\" tvg-adult=\"1\",Heat {tmdb-949} "
        "[tt0113277] "
        "4K\n#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha\nhttp://h/movie/u/p/2.mpd\n"
        "#EXTINF:5400,Caf\xe9 Cr\xe8me - 2001\nhttp://h/f/cafe.mp4\n"
        "#EXTINF:-1 group-title=\"Movies On Demand\" tvg-name=\"  \",\nhttp://h/vod/Untitled%20Film.mkv\n"
        "#EXTINF:-1 tvg-id=\"\" group-title=\"  \" is-adult=\"true\",Film (2020) FR\n"
        "#KODIPROP:inputstream.adaptive.license_type=clearkey\nhttp://h/movies/9.mkv\n"
        "#EXTINF:-1 group-title=\"Films\",Show S01E02\nhttp://h/series/u/p/3.mkv\n"
        "#EXTINF:-1 tvg-id=\"news.fr\" group-title=\"News\",News HD\nhttp://h/live/1.ts\n"
        "#EXTINF:-1 group-title=\"VOD | Films\",The Matrix (1999)\nhttp://h/movie/u/p/1.mkv\n";
    // The second id has blanks around it. It goes unchanged into the ingest, the parse and the
    // expected plan, so all of them must treat the blanks alike or the ids in the rows would
    // differ.
    for (const QString& source : {u"s9"_s, u"  s9  "_s}) {
        SCOPED_TRACE(source.toStdString());
        const M3uIngestResult packed = ingestM3uBytesSync(bytes, source);
        const M3uParseResult parsed = parseM3uBytesSync(bytes, source);
        // The reference is computed here from the parsed items and not stored as a digest, so a
        // failure shows the differing rows themselves.
        const VodIngestPlan expected = buildVodIngestPlan(parsed.items, source);
        // Eight entries less the one live channel. The last entry repeats the first film's address
        // and still has a row of its own. The count is asserted first, so two empty lists cannot
        // pass as equal.
        ASSERT_EQ(packed.vod.rows.size(), 7);
        EXPECT_EQ(packed.vod.rows, expected.rows);
        EXPECT_EQ(packed.vod.families, expected.families);
        EXPECT_EQ(packed.vod.canonical, expected.canonical);
    }
}

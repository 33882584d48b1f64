// Hostile playlists served by nginx on 127.0.0.1, each added the way the sources screen adds
// one and synced by the program's own library: huge and broken texts, unsafe logos, other
// encodings, a file too large to read, a gzip bomb, a web page, a body cut mid-entry and a server
// that fails the sync. None crashes; each is refused at the add, or synced with bounded rows, or
// shown as a failed first sync; none leaves a source that looks synced and is empty. The same
// bytes served to a source that already has channels never take its rows away.

#include "app/startup/program_library.h"
#include "foundation/network/proxy_errors.h"
#include "library/sources/source_sync_theme.h"
#include "storage/live/live_channel_db.h"
#include "support/gzip_test.h"

#include <QDir>

#include <iostream>

#include <zlib.h>

namespace zelv::test {
namespace {

constexpr const char* kGood =
    "#EXTM3U\n"
    "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\nhttp://a.test/live/1.ts\n"
    "#EXTINF:-1 tvg-id=\"two\" group-title=\"News\",Two\nhttp://a.test/live/2.ts\n"
    "#EXTINF:-1 tvg-id=\"three\" group-title=\"News\",Three\nhttp://a.test/live/3.ts\n";

QByteArray utf16(const QString& text, bool le) {
    QByteArray out = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out.append(le ? lo : hi);
        out.append(le ? hi : lo);
    }
    return out;
}

// A gzip of `total` bytes: a playlist head, then newlines; fed to zlib a block at a time.
QByteArray gzipOf(const QByteArray& head, int64_t total) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const QByteArray block(1 << 20, '\n');
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    int64_t fed = 0;
    auto feed = [&](const QByteArray& in, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = uInt(in.size());
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
            zs.avail_out = uInt(buffer.size());
            deflate(&zs, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(zs.avail_out));
        } while (zs.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    fed += head.size();
    while (fed + block.size() < total) {
        feed(block, Z_NO_FLUSH);
        fed += block.size();
    }
    feed(block.left(qsizetype(total - fed)), Z_FINISH);
    deflateEnd(&zs);
    return out;
}

// What each kind of hostile playlist must come to.
enum class Outcome {
    refusedAtAdd,   // the probe refuses it: no source is stored
    synced,         // stored and synced, with bounded rows
    firstSyncFailed // stored, not synced, its failure shown on its row and in the banner
};

struct Hostile {
    QString what;
    QString file;
    Outcome outcome;
    QString message;        // the add's refusal or the sync's failure, as the user reads it
    qsizetype channels = 0; // rows written by a sync that works
    std::function<void(const QList<LiveListingEntry>&)> rows{};
};

class HostilePlaylists : public ProgramLibrary {
protected:
    // The bomb goes out with the encoding that the download path inflates (twice over, so a
    // hundred kilobytes become two gigabytes); the failing server answers the probe's ranged
    // request and refuses the sync's whole one.
    QString nginxConfig() const override {
        return u"location ~ bomb\\.m3u$ { add_header Content-Encoding \"gzip, gzip\"; }\n"
               "location ~ flaky\\.m3u$ { if ($http_range = \"\") { return 503; } }\n"
               "location = /kept2.m3u { try_files /kept2-plain.m3u /kept2-bomb.m3u; }\n"_s;
    }

    void write(const QString& name, const QByteArray& bytes) {
        QFile f(nginx->root() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A file of `size` bytes that starts with `head`; the rest is a hole the file system keeps
    // without writing it.
    void writeSparse(const QString& name, const QByteArray& head, int64_t size) {
        QFile f(nginx->root() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(head), head.size());
        ASSERT_TRUE(f.resize(size));
    }

    QList<LiveListingEntry> rowsOf(const QString& id) {
        LivePageQuery q;
        q.sourceId = id;
        q.limit = 100;
        return runTask(lib->liveDb().pageListings(q));
    }
    bool settled(const QString& id) {
        const std::optional<IptvSource> s = lib->sources().sourceById(id);
        return s && !lib->syncingSourceIds().contains(id) &&
               (s->lastSyncedAt() || lib->sync().sourceSyncError(id));
    }
};

TEST_F(HostilePlaylists, EachIsRefusedBoundedOrShownAsAFailureAndNoneEmptiesASource) {
    // The files, made here: nothing large is kept with the tests.
    const QByteArray huge(10 * 1024 * 1024, 'x');
    write(u"title.m3u"_s, "#EXTM3U\n#EXTINF:-1 group-title=\"Big\"," + huge +
                              "\nhttp://a.test/live/big.ts\n" +
                              "#EXTINF:-1,After\nhttp://a.test/live/after.ts\n");
    write(u"nuls.m3u"_s, "#EXTM3U\n#EXTINF:-1 group-title=\"Nul\"," + QByteArray(100000, '\0') +
                             "\nhttp://a.test/live/nul.ts\n");
    write(u"controls.m3u"_s, "#EXTM3U\n#EXTINF:-1 group-title=\"N\x01"
                             "ews\",Bell\x07 \x1B[31mRed\x7F\tTab\n"
                             "http://a.test/live/ctl.ts\n");
    write(u"logos.m3u"_s,
          "#EXTM3U\n"
          "#EXTINF:-1 tvg-logo=\"http://img.test/1.png\",Web\nhttp://a.test/live/l1.ts\n"
          "#EXTINF:-1 tvg-logo=\"file:///etc/passwd\",File\nhttp://a.test/live/l2.ts\n"
          "#EXTINF:-1 tvg-logo=\"javascript:alert(1)\",Script\nhttp://a.test/live/l3.ts\n"
          "#EXTINF:-1 tvg-logo=\"data:image/png;base64,iVBORw0KGgo=\",Data\nhttp://a.test/live/l4.ts\n"
          "#EXTINF:-1 tvg-logo=\"qrc:/qt/qml/Zelv/Ui/icon.png\",Qrc\nhttp://a.test/live/l5.ts\n");
    const QString wide = u"#EXTM3U\n#EXTINF:-1 group-title=\"Ünïcode\",Café 東京\nhttp://a.test/live/u1.ts\n"
                         "#EXTINF:-1,Ωmega 😀\nhttp://a.test/live/u2.ts\n"_s;
    write(u"utf16le.m3u"_s, utf16(wide, true));
    write(u"utf16be.m3u"_s, utf16(wide, false));
    writeSparse(u"gigabyte.m3u"_s, "#EXTM3U\n#EXTINF:-1,One line\n", int64_t(1) << 30);
    const QByteArray bombHead = "#EXTM3U\n#EXTINF:-1,Bomb\nhttp://a.test/live/bomb.ts\n";
    const QByteArray bomb = gzip(gzipOf(bombHead, int64_t(2) << 30), Z_BEST_COMPRESSION);
    ASSERT_LT(bomb.size(), 200 * 1024) << "the bomb is small";
    write(u"bomb.m3u"_s, bomb);
    write(u"error.m3u"_s, "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
                          "<body><h1>Bad Gateway</h1></body></html>\n");
    write(u"cut.m3u"_s, "#EXTM3U\n#EXTINF:-1 tvg-id=\"one\",One\nhttp://a.test/live/1.ts\n"
                        "#EXTINF:-1 tvg-id=\"two\" group-ti");
    write(u"flaky.m3u"_s, kGood);
    start();

    const QString tooLarge = u"Playlist is too large"_s;
    const auto titles = [](const QList<LiveListingEntry>& rows) {
        QStringList out;
        for (const LiveListingEntry& e : rows)
            out.append(e.item.title());
        out.sort();
        return out;
    };
    const QList<Hostile> cases = {
        {u"10 MB title"_s,
         u"title.m3u"_s,
         Outcome::synced,
         {},
         2,
         [&](const QList<LiveListingEntry>& rows) {
             for (const LiveListingEntry& e : rows) {
                 EXPECT_LE(e.item.title().size(), 1024);
                 if (e.item.title().startsWith(u'x')) EXPECT_EQ(e.item.title().size(), 1024);
             }
         }},
        {u"100,000 NULs in a name"_s,
         u"nuls.m3u"_s,
         Outcome::synced,
         {},
         1,
         [&](const QList<LiveListingEntry>& rows) {
             EXPECT_EQ(titles(rows), QStringList{u"nul.ts"_s});
             EXPECT_EQ(rows.first().item.group(), u"Nul"_s);
         }},
        {u"control characters"_s,
         u"controls.m3u"_s,
         Outcome::synced,
         {},
         1,
         [&](const QList<LiveListingEntry>& rows) {
             EXPECT_EQ(titles(rows), QStringList{u"Bell [31mRed Tab"_s});
             EXPECT_EQ(rows.first().item.group(), u"News"_s);
         }},
        {u"file:, javascript:, data: and qrc: logos"_s,
         u"logos.m3u"_s,
         Outcome::synced,
         {},
         5,
         [&](const QList<LiveListingEntry>& rows) {
             for (const LiveListingEntry& e : rows)
                 EXPECT_EQ(e.item.thumbnailUrl(), e.item.title() == u"Web"
                                                      ? std::optional(u"http://img.test/1.png"_s)
                                                      : std::nullopt)
                     << e.item.title().toStdString();
         }},
        {u"UTF-16 LE with its mark"_s,
         u"utf16le.m3u"_s,
         Outcome::synced,
         {},
         2,
         [&](const QList<LiveListingEntry>& rows) {
             EXPECT_EQ(titles(rows), (QStringList{u"Café 東京"_s, u"Ωmega 😀"_s}));
         }},
        {u"UTF-16 BE with its mark"_s,
         u"utf16be.m3u"_s,
         Outcome::synced,
         {},
         2,
         [&](const QList<LiveListingEntry>& rows) {
             EXPECT_EQ(titles(rows), (QStringList{u"Café 東京"_s, u"Ωmega 😀"_s}));
         }},
        {u"1 GiB single line"_s, u"gigabyte.m3u"_s, Outcome::refusedAtAdd, tooLarge},
        {u"100 KiB gzip inflating to 2 GiB"_s, u"bomb.m3u"_s, Outcome::refusedAtAdd, tooLarge},
        {u"HTML error page served with 200"_s, u"error.m3u"_s, Outcome::refusedAtAdd,
         u"This URL returned a web page, not an M3U playlist."_s},
        {u"body cut mid-entry"_s,
         u"cut.m3u"_s,
         Outcome::synced,
         {},
         1,
         [&](const QList<LiveListingEntry>& rows) { EXPECT_EQ(titles(rows), QStringList{u"One"_s}); }},
        {u"server failing the sync"_s, u"flaky.m3u"_s, Outcome::firstSyncFailed,
         u"Failed to fetch M3U (503)"_s},
    };

    QStringList table;
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        const qsizetype before = lib->sources().sources().size();
        QString refusal;
        std::optional<IptvSource> added;
        try {
            added = runTask(lib->sources().addM3uSource(c.what, nginx->url(c.file)));
        } catch (const std::exception&) {
            refusal = describeCaughtError(std::current_exception(), QString());
        }
        if (c.outcome == Outcome::refusedAtAdd) {
            EXPECT_FALSE(added);
            EXPECT_EQ(refusal, c.message);
            EXPECT_EQ(lib->sources().sources().size(), before) << "nothing is stored";
            table.append(c.what + u" | refused at the add | "_s + refusal + u" | 0 rows"_s);
            continue;
        }
        ASSERT_TRUE(added) << refusal.toStdString();
        const QString id = added->id();
        ASSERT_TRUE(spinUntil([&] { return settled(id); }));
        const IptvSource s = record(id);
        const QList<LiveListingEntry> rows = rowsOf(id);
        const QString banner = lib->sync().errorLine();
        // Never a source that looks synced and holds nothing.
        EXPECT_FALSE(s.lastSyncedAt() && s.channelCount() == 0 && s.vodCount() == 0);
        EXPECT_FALSE(banner.contains(u"Exception"_s)) << banner.toStdString();
        if (c.outcome == Outcome::synced) {
            EXPECT_TRUE(s.lastSyncedAt());
            EXPECT_FALSE(lib->sync().sourceSyncError(id));
            EXPECT_EQ(s.channelCount(), c.channels);
            EXPECT_EQ(rows.size(), c.channels);
            if (c.rows) c.rows(rows);
            table.append(c.what + u" | synced | "_s + (banner.isEmpty() ? u"-"_s : banner) + u" | "_s +
                         QString::number(rows.size()) + u" rows"_s);
        } else {
            EXPECT_FALSE(s.lastSyncedAt()) << "a failed first sync is no sync";
            EXPECT_EQ(lib->sync().sourceSyncError(id), c.message);
            EXPECT_EQ(banner, c.message);
            EXPECT_TRUE(rows.isEmpty());
            table.append(c.what + u" | first sync failed, not synced | "_s + banner + u" | 0 rows"_s);
        }
    }
    std::cout << "hostile playlists (case | state | banner | rows):\n"
              << table.join(u'\n').toStdString() << std::endl;

    // The same bytes served to a source that has channels: what can't be read leaves its rows
    // and counts as they were, with the failure shown; what can be read replaces them, bounded.
    write(u"kept.m3u"_s, kGood);
    const IptvSource kept = runTask(lib->sources().addM3uSource(u"Kept"_s, nginx->url(u"kept.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return settled(kept.id()); }));
    ASSERT_EQ(rowsOf(kept.id()).size(), 3);
    struct Resync {
        QString what;
        std::function<void()> serve;
        std::optional<QString> failure; // none: the rows are replaced
    };
    const QList<Resync> resyncs = {
        {u"1 GiB single line"_s,
         [&] { writeSparse(u"kept.m3u"_s, "#EXTM3U\n#EXTINF:-1,x", int64_t(1) << 30); }, tooLarge},
        {u"HTML error page"_s,
         [&] { write(u"kept.m3u"_s, "<!DOCTYPE html><html><body>Bad Gateway</body></html>"); },
         u"The playlist has no channels or titles"_s},
        {u"the file gone"_s, [&] { QFile::remove(nginx->root() + u"/kept.m3u"_s); },
         u"Failed to fetch M3U (404)"_s},
        {u"UTF-32"_s, [&] { write(u"kept.m3u"_s, QByteArray("\xFF\xFE\x00\x00#\x00\x00\x00", 8)); },
         u"The file is in UTF-32, which can't be read; save it as UTF-8"_s},
        {u"body cut mid-entry"_s, [&] { write(u"kept.m3u"_s, QByteArray(kGood).left(80)); }, std::nullopt},
    };
    for (const Resync& r : resyncs) {
        SCOPED_TRACE(r.what.toStdString());
        const int64_t channelsBefore = record(kept.id()).channelCount();
        const qsizetype rowsBefore = rowsOf(kept.id()).size();
        r.serve();
        runTask(lib->sync().syncSource(kept.id(), false, u"manual"_s));
        if (r.failure) {
            EXPECT_EQ(lib->sync().sourceSyncError(kept.id()), r.failure);
            EXPECT_EQ(rowsOf(kept.id()).size(), rowsBefore);
            EXPECT_EQ(record(kept.id()).channelCount(), channelsBefore);
        } else {
            EXPECT_FALSE(lib->sync().sourceSyncError(kept.id()));
            EXPECT_EQ(rowsOf(kept.id()).size(), 1);
        }
    }

    // The bomb the sync meets (the add's probe never saw it: the address served a playlist
    // then) is inflated only up to the cap, and the rows stay.
    write(u"kept2-plain.m3u"_s, kGood);
    const IptvSource second = runTask(lib->sources().addM3uSource(u"Kept 2"_s, nginx->url(u"kept2.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return settled(second.id()); }));
    ASSERT_EQ(rowsOf(second.id()).size(), 3);
    ASSERT_TRUE(QFile::remove(nginx->root() + u"/kept2-plain.m3u"_s));
    write(u"kept2-bomb.m3u"_s, bomb);
    runTask(lib->sync().syncSource(second.id(), false, u"manual"_s));
    EXPECT_EQ(lib->sync().sourceSyncError(second.id()), tooLarge);
    EXPECT_EQ(rowsOf(second.id()).size(), 3);
    EXPECT_EQ(record(second.id()).channelCount(), 3);
}

// The same bounds on the rows an Xtream server sends: a name of ten megabytes, NULs and control
// characters, and logos that point at a script, a file, inline data or the program's own files.
TEST_F(HostilePlaylists, XtreamRowsAreBoundedAndKeepOnlyWebLogos) {
    const std::string huge(10 * 1024 * 1024, 'x');
    xtream.setLiveCategories(R"j([{"category_id":"1","category_name":"N\u0001ews\u0000"}])j");
    xtream.setLiveStreams(R"j([{"stream_id":1,"name":")j" + huge +
                          R"j(","stream_icon":"http://img.test/1.png","category_id":"1"},
            {"stream_id":2,"name":"Bell\u0007 \u001b[31mRed\u007f\tTab","stream_icon":"javascript:alert(1)","category_id":"1"
},
            {"stream_id":3,"name":"File","stream_icon":"file:///etc/passwd","category_id":"1"},
            {"stream_id":4,"name":"Data","stream_icon":"data:image/png;base64,iVBORw0KGgo=","category_id":"1"},
            {"stream_id":5,"name":"Qrc","stream_icon":"qrc:/qt/qml/Zelv/Ui/icon.png","category_id":"1"}])j");
    start();
    SourceAddOptions add;
    add.vodEnabled = false;
    add.epgEnabled = false;
    const IptvSource x = runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s,
                                                                u"alice"_s, u"s3cret"_s, add));
    ASSERT_TRUE(settleLiveFill(x.id()));
    const QList<LiveListingEntry> rows = rowsOf(x.id());
    ASSERT_EQ(rows.size(), 5);
    QHash<QString, MediaItem> byStream;
    for (const LiveListingEntry& e : rows)
        byStream.insert(e.item.streamId().value_or(QString()), e.item);
    struct Row {
        QString stream;
        QString title; // empty: the 10 MB name, cut at 1,024
        std::optional<QString> logo;
    };
    const QList<Row> expected = {
        {u"1"_s, {}, u"http://img.test/1.png"_s}, {u"2"_s, u"Bell [31mRed Tab"_s, std::nullopt},
        {u"3"_s, u"File"_s, std::nullopt},        {u"4"_s, u"Data"_s, std::nullopt},
        {u"5"_s, u"Qrc"_s, std::nullopt},
    };
    for (const Row& r : expected) {
        SCOPED_TRACE(r.stream.toStdString());
        ASSERT_TRUE(byStream.contains(r.stream));
        const MediaItem& item = byStream[r.stream];
        if (r.title.isEmpty())
            EXPECT_EQ(item.title(), QString(1024, u'x'));
        else
            EXPECT_EQ(item.title(), r.title);
        EXPECT_EQ(item.thumbnailUrl(), r.logo);
        EXPECT_EQ(item.group(), u"News"_s);
    }
}

} // namespace
} // namespace zelv::test

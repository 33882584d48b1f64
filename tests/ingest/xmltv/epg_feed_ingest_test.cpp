/*
 * Drives XMLTV guides from raw bytes, local paths or URLs through the ingest into a real SQLite
 * file, then reads the rows back. The rule tested most is that a feed's old programmes and names
 * stay until a usable guide replaces them, so failure cases first seed the database and compare it
 * afterwards. runTask carries a coroutine to its result, which keeps the statements of a test in
 * order. The download tests put a local nginx server and a curl client in front of the same path.
 */
#include "ingest/xmltv/epg_feed_ingest.h"

#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/curl_http_client.h"
#include "storage/epg/epg_program_db.h"
#include "storage/sqlite/sqlite_db.h"

#include "support/coro_test.h"
#include "support/gzip_test.h"
#include "support/proxy_servers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;
using test::gzip;
using test::runTask;

// n programmes of channel "<prefix>.ch", titled "<prefix> i", an hour each from 2024-03-01.
QByteArray guide(const QString& prefix, int n, const QString& channelId = {}) {
    // Null, the default, means "derive the id from the prefix". A blank but non-null id such as "
    // " is used as given, which is how the blank-channel case is built.
    const QString id = channelId.isNull() ? prefix + u".ch" : channelId;
    QByteArray out = "<?xml version=\"1.0\"?>\n<tv>\n<channel id=\"" + id.toUtf8() + "\"><display-name>" +
                     prefix.toUtf8() + " TV</display-name></channel>\n";
    for (int i = 0; i < n; ++i) {
        // The day is not wrapped at the end of March. Programme 25 gets day 02 and hour 01, while
        // programme 999 gets day 1 + 999 / 24 = 42, which the date parser carries into April. The
        // day field keeps its two digits up to programme 2375.
        const int64_t hour = i;
        const QString start = QStringLiteral("202403%1%2000000 +0000")
                                  .arg(1 + hour / 24, 2, 10, QChar(u'0'))
                                  .arg(hour % 24, 2, 10, QChar(u'0'));
        const QString stop = QStringLiteral("202403%1%2590000 +0000")
                                 .arg(1 + hour / 24, 2, 10, QChar(u'0'))
                                 .arg(hour % 24, 2, 10, QChar(u'0'));
        out += "<programme channel=\"" + id.toUtf8() + "\" start=\"" + start.toUtf8() + "\" stop=\"" +
               stop.toUtf8() + "\"><title>" + prefix.toUtf8() + ' ' + QByteArray::number(i) +
               "</title></programme>\n";
    }
    out += "</tv>\n";
    return out;
}

// GoogleTest builds a new fixture for each test, so the tests share no rows. Member order matters:
// db takes the path of dir and the address of clock, so both must be constructed before it and
// destroyed after it.
class EpgIngestTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeClock clock{DateTime::utc(2024, 3, 1, 12)};
    EpgProgramDb db{QStringLiteral("p1"), dir.path(), &clock};

    // Reads the channel's whole time range, from 0 to INT64_MAX, and keeps the order the database
    // returns. Comparing the list therefore checks order as well as content, and an unknown
    // channel gives an empty list.
    QStringList titles(const QString& channel) {
        QStringList out;
        for (const EpgProgram& p : runTask(db.programsForChannel(channel, 0, INT64_MAX)))
            out.append(p.title());
        return out;
    }
};

TEST_F(EpgIngestTest, ChunksOf400ComeAfterTheNames) {
    QList<qsizetype> sizes;
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame, so
    // the named variable has to outlive the runs that use it. It is reused for the blank guide
    // below, after sizes is cleared.
    auto sink = [&sizes](QList<EpgProgramRow> rows) -> QCoro::Task<> {
        sizes.append(rows.size());
        co_return;
    };
    const EpgIngestResult r = runTask(ingestEpgPackedInIsolate(guide(u"a"_s, 1000), std::nullopt, sink));
    // 1000 rows split into two full chunks and the remaining 200; the last chunk is handed over
    // although it is not full.
    EXPECT_EQ(sizes, (QList<qsizetype>{400, 400, 200}));
    EXPECT_EQ(r.programCount, 1000);
    EXPECT_EQ(r.channelNames, (EpgChannelNames{{u"a.ch"_s, u"a TV"_s}}));

    // Blank channel ids: none stored by the ingest, all kept by the in-memory parse.
    sizes.clear();
    const QByteArray blank = guide(u"b"_s, 3, u" "_s);
    EXPECT_EQ(runTask(ingestEpgPackedInIsolate(blank, std::nullopt, sink)).programCount, 0);
    // With no row to store, the sink is not called at all, not even with an empty chunk.
    EXPECT_TRUE(sizes.isEmpty());
    const EpgParseResult parsed = runTask(parseEpgResponseInIsolate(blank, std::nullopt));
    EXPECT_EQ(parsed.programs.size(), 3);
}

TEST_F(EpgIngestTest, FailuresKeepTheOldProgrammes) {
    // No HTTP client is needed here: ingestFeed is handed the bytes directly, and url serves as
    // the key the feed is stored under.
    EpgFeedIngest ingest(nullptr);
    const QString url = u"http://guide.test/a.xml"_s;
    // The seed that the failures below must leave alone. They reuse the same url, so a replacement
    // that began too early would remove these three rows.
    EXPECT_EQ(runTask(ingest.ingestFeed(guide(u"old"_s, 3), std::nullopt, &db, url)), 3);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* error;
    };
    const Case cases[] = {
        {"not XML", "<tv><programme>", "epg parse failed: guide is not well-formed XML"},
        {"bad gzip", "\x1f\x8b\x08\x00broken", "epg parse failed: gzip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // FAIL returns from the test at once, so it is reached only if the ingest accepted the
            // bytes. An exception of another type is not caught here and fails the test as well.
            runTask(ingest.ingestFeed(c.bytes, std::nullopt, &db, url));
            FAIL() << "expected a failure";
        } catch (const StateError& e) {
            // Compares the start of the message only, so the detail after it may vary.
            EXPECT_TRUE(e.message().startsWith(QString::fromLatin1(c.error))) << e.message().toStdString();
        }
        EXPECT_EQ(titles(u"old.ch"_s), (QStringList{u"old 0"_s, u"old 1"_s, u"old 2"_s}));
    }
    // Over the character limit, and a small gzip inflating past its cap.
    EpgFeedIngest::Options options;
    // Each of the 50 programme elements takes more than 100 bytes, so the guide exceeds 5000 bytes
    // and passes both limits. The plain copy meets the character limit; the compressed one has to
    // be stopped while inflating.
    options.limits.maxChars = 1000;
    options.limits.maxInflatedBytes = 4096;
    EpgFeedIngest limited(nullptr, options);
    for (const QByteArray& bytes : {guide(u"new"_s, 50), gzip(guide(u"new"_s, 50))}) {
        EXPECT_THROW(runTask(limited.ingestFeed(bytes, std::nullopt, &db, url)), StateError);
        EXPECT_EQ(titles(u"old.ch"_s).size(), 3);
        EXPECT_TRUE(titles(u"new.ch"_s).isEmpty());
    }
    // Well-formed documents that are no guide to store over the old one.
    const Case refused[] = {
        {"a web page", "<html><body>404</body></html>", "Guide is not XMLTV"},
        {"another root with guide elements",
         "<guide><programme channel=\"x\" start=\"20240301000000\" "
         "stop=\"20240301010000\"/></guide>",
         "Guide is not XMLTV"},
        {"an empty tv", "<tv/>", "Guide is not XMLTV"},
        {"nothing usable in a tv", "<tv><channel id=\"x\"/><programme channel=\"x\"/></tv>",
         "Guide is not XMLTV"},
        {"channels only", "<tv><channel id=\"n\"><display-name>Names</display-name></channel></tv>",
         "The guide has no programmes"},
        {"programmes without channel ids",
         "<tv><channel id=\"n\"><display-name>N</display-name></channel><programme channel=\" \" "
         "start=\"20240301000000\" stop=\"20240301010000\"/></tv>",
         "The guide has no programmes"},
    };
    // These inputs parse as XML, so they fail with EpgFeedRefusedError and an exact message. The
    // message depends on what was found: without a usable channel or programme under a tv root it
    // is "not XMLTV", while a named channel without a storable programme gives "no programmes".
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            runTask(ingest.ingestFeed(c.bytes, std::nullopt, &db, url));
            FAIL() << "expected a failure";
        } catch (const EpgFeedRefusedError& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.error));
        }
        EXPECT_EQ(titles(u"old.ch"_s), (QStringList{u"old 0"_s, u"old 1"_s, u"old 2"_s}));
        // Channel names and the feed's own record must outlive a refusal too, not just the
        // programmes.
        EXPECT_EQ(runTask(db.loadChannelNames()).value(u"old.ch"_s), u"old TV"_s);
        EXPECT_TRUE(runTask(db.hasFeed(url)));
    }
}

// The stored rows of a guide whose programmes come in no particular order: ids trimmed, blank
// ones dropped, by channel (code point order, as SQLite compares) and start, the first of two
// identical programmes kept; with and without channel ids beyond the basic plane.
TEST_F(EpgIngestTest, StoresTheGuideRowsByChannelAndStart) {
    // Builds one programme element. The day has a single digit after "2024030", so the hour must
    // stay below 216. Hour 1 gives the start "20240301010000 +0000".
    auto programme = [](const QString& channel, int hour, const QString& title,
                        const QString& desc = {}) -> QByteArray {
        const QByteArray start = "2024030" + QByteArray::number(1 + hour / 24) + (hour % 24 < 10 ? "0" : "") +
                                 QByteArray::number(hour % 24) + "0000 +0000";
        // The first ten characters are the date and the hour, so the stop falls at minute 59 of
        // the starting hour.
        const QByteArray stop = start.left(10) + "5900 +0000";
        QByteArray out = "<programme channel=\"" + channel.toUtf8() + "\" start=\"" + start + "\" stop=\"" +
                         stop + "\"><title>" + title.toUtf8() + "</title>";
        if (!desc.isEmpty()) out += "<desc>" + desc.toUtf8() + "</desc>";
        return out + "</programme>\n";
    };
    // This pair tells code point order from UTF-16 order. The smiley is U+1F600, stored as
    // surrogates starting with 0xD83D, so comparing QString units would put it before U+E000. By
    // code point it comes after, as the second case expects.
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString privateUse = QString(QChar(0xE000));
    // Nine programmes, of which seven become rows. " b " joins channel b after trimming, the blank
    // channel is dropped, and the second A1 goes although its description differs, so the
    // description does not count when programmes are compared for identity.
    const QByteArray common = programme(u" b "_s, 1, u"B1"_s) + programme(u"a"_s, 1, u"A1"_s, u"first"_s) +
                              programme(u"\u00e9"_s, 0, u"E0"_s) + programme(u"a"_s, 0, u"A0"_s) +
                              programme(u" "_s, 0, u"Blank"_s) + programme(u"ch2"_s, 3, u"T2"_s) +
                              programme(u"b"_s, 0, u"B0"_s) + programme(u"a"_s, 1, u"A1"_s, u"second"_s) +
                              programme(u"ch10"_s, 2, u"T10"_s);
    // Text order, not numeric order: ch10 comes before ch2 because '1' sorts before '2'.
    const QStringList commonRows = {u"a|0|A0|"_s,     u"a|1|A1|first"_s, u"b|0|B0|"_s,     u"b|1|B1|"_s,
                                    u"ch10|2|T10|"_s, u"ch2|3|T2|"_s,    u"\u00e9|0|E0|"_s};
    struct Case {
        const char* name;
        QByteArray programmes;
        QStringList rows; // channel|hour|title|description in rowid order
    };
    const Case cases[] = {
        {"basic plane", common, commonRows},
        {"beyond the basic plane", programme(smiley, 0, u"S"_s) + common + programme(privateUse, 5, u"P"_s),
         commonRows + QStringList{privateUse + u"|5|P|"_s, smiley + u"|0|S|"_s}},
    };
    const QString url = u"http://guide.test/rows.xml"_s;
    EpgFeedIngest ingest(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray doc =
            "<tv><channel id=\"a\"><display-name>A</display-name></channel>" + c.programmes + "</tv>";
        // The returned count includes the duplicate A1 but not the blank channel. In the first
        // case, nine programmes less one blank make 8, against 7 rows stored.
        EXPECT_EQ(runTask(ingest.ingestFeed(doc, std::nullopt, &db, url)), c.rows.size() + 1);
        // Reads the table through a second, read-only connection, so that rowid order, the order
        // of insertion, can be seen without going through EpgProgramDb.
        auto raw = SqliteDb::open(db.filePath(), {.readOnly = true});
        auto st = raw->prepare("SELECT channel_id, start_ms, title, description FROM epg_programs "
                               "WHERE feed_url = ? ORDER BY rowid");
        st.bind(1, url);
        QStringList got;
        constexpr int64_t kFirstHourMs = 1709251200000; // 2024-03-01T00:00Z
        while (st.step())
            got.append(st.columnValue(0).textForm() + u'|' +
                       QString::number((st.columnInt(1) - kFirstHourMs) / 3600000) + u'|' +
                       st.columnValue(2).textForm() + u'|' + st.columnValue(3).textForm());
        // Both cases store under the same url, so the second comparison also shows that a new
        // guide replaces the feed's earlier rows instead of adding to them.
        EXPECT_EQ(got, c.rows);
    }
}

TEST_F(EpgIngestTest, LocalFilesAndOtherLocations) {
    EpgFeedIngest::Options options;
    // Large enough for the two-programme guide, and half the size of the 2048-byte file written at
    // the end.
    options.limits.maxBytes = 1024;
    EpgFeedIngest ingest(nullptr, options);
    QTemporaryDir files;
    // The file is closed when f goes out of scope on return, so its bytes are flushed before
    // loadBytes opens the path.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(files.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const auto loaded = runTask(ingest.loadBytes(write(u"a.xml"_s, guide(u"a"_s, 2))));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->bytes, guide(u"a"_s, 2));
    EXPECT_EQ(loaded->contentEncoding, std::nullopt);
    // A file URL is accepted as well as a bare path.
    EXPECT_TRUE(runTask(ingest.loadBytes(QUrl::fromLocalFile(write(u"b.xml"_s, "<tv/>")).toString())));
    // A missing file, an empty one and an unsupported scheme give an empty result, not an
    // exception. Exceeding the size limit does throw, so callers have two kinds of failure to
    // handle.
    EXPECT_FALSE(runTask(ingest.loadBytes(files.filePath(u"missing.xml"_s))));
    EXPECT_FALSE(runTask(ingest.loadBytes(write(u"empty.xml"_s, {}))));
    EXPECT_FALSE(runTask(ingest.loadBytes(u"ftp://guide.test/a.xml"_s)));
    try {
        runTask(ingest.loadBytes(write(u"big.xml"_s, QByteArray(2048, ' '))));
        FAIL() << "expected the size failure";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), u"Guide file is too large"_s);
    }
}

class EpgIngestNginxTest : public EpgIngestTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, so server may stay null in
        // that case.
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        // The minimum length of 0 makes nginx compress even these tiny guides under /enc/. Under
        // /slow/ the first 1024 bytes are sent unthrottled.
        server = std::make_unique<test::NginxServer>(
            u"    location /enc/ { gzip on; gzip_types application/xml; gzip_min_length 0; }\n"
            "    location /slow/ { limit_rate_after 1024; limit_rate 1; }"_s);
        // put opens files but creates no directories, so both location folders must exist first.
        QDir(server->root()).mkpath(u"enc"_s);
        QDir(server->root()).mkpath(u"slow"_s);
    }
    // The assertion returns from put alone. A caller goes on after a failed open, though the test
    // is already marked as failed.
    void put(const QString& path, const QByteArray& bytes) {
        QFile f(QDir(server->root()).filePath(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The default of a minute keeps ordinary downloads clear of the silence limit; the stall test
    // passes a short one.
    EpgFeedIngest ingestWith(std::chrono::milliseconds silence = std::chrono::milliseconds(60000)) {
        EpgFeedIngest::Options options;
        options.bodySilenceTimeout = silence;
        return EpgFeedIngest(client, options);
    }

    std::unique_ptr<test::NginxServer> server;
    HttpClientPtr client = std::make_shared<CurlHttpClient>();
};

TEST_F(EpgIngestNginxTest, DownloadsPlainAndGzippedGuides) {
    put(u"a.xml"_s, guide(u"a"_s, 2));
    put(u"b.xml.gz"_s, gzip(guide(u"b"_s, 3)));
    put(u"enc/c.xml"_s, guide(u"c"_s, 4));
    EpgFeedIngest ingest = ingestWith();
    struct Case {
        QString path;
        QString channel;
        int programmes;
        std::optional<QString> encoding;
    };
    // Three routes to the same result: plain XML, a gzip file sent as it is without a content
    // encoding, and plain XML that nginx compresses and labels. The second has to be recognised
    // without help from the headers.
    for (const Case& c :
         {Case{u"a.xml"_s, u"a.ch"_s, 2, std::nullopt}, Case{u"b.xml.gz"_s, u"b.ch"_s, 3, std::nullopt},
          Case{u"enc/c.xml"_s, u"c.ch"_s, 4, u"gzip"_s}}) {
        SCOPED_TRACE(c.path.toStdString());
        const auto loaded = runTask(ingest.loadBytes(server->url(c.path)));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->contentEncoding, c.encoding);
        // The reported encoding is handed on together with the bytes, as the two describe one
        // response.
        EXPECT_EQ(
            runTask(ingest.ingestFeed(loaded->bytes, loaded->contentEncoding, &db, server->url(c.path))),
            c.programmes);
        EXPECT_EQ(titles(c.channel).size(), c.programmes);
    }
}

TEST_F(EpgIngestNginxTest, ARunReportsItsFailedFeedsAndKeepsTheirProgrammes) {
    // Earlier runs left programmes for both feeds.
    const QString first = server->url(u"first.xml"_s);
    // The file name on disk is second.xml; the query is there to carry credentials through the
    // download, the report and the log.
    const QString second = server->url(u"second.xml?username=joe&password=secret99"_s);
    EpgFeedIngest seed(nullptr);
    runTask(seed.ingestFeed(guide(u"one"_s, 1), std::nullopt, &db, first));
    runTask(seed.ingestFeed(guide(u"two"_s, 1), std::nullopt, &db, second));

    put(u"first.xml"_s, guide(u"one"_s, 5));
    put(u"second.xml"_s, "<tv><programme channel=\"two.ch\""); // broken
    // One byte over the limit, the smallest body that must be refused for its size.
    put(u"big.xml"_s, QByteArray(EpgParseLimits::kMaxBytes + 1, ' '));
    put(u"slow/a.xml"_s, guide(u"slow"_s, 50)); // the first KiB at once, then a byte a second
    put(u"empty.xml"_s, {});

    // Only the stalled feed runs under the short silence limit, so a loaded machine can't make
    // the healthy feeds look stalled.
    EpgFeedIngest ingest = ingestWith();
    const QStringList urls = {first, second, server->url(u"missing.xml"_s), server->url(u"big.xml"_s),
                              server->url(u"empty.xml"_s)};
    const EpgGuideRunResult run = runTask(ingest.ingestFeeds(urls, &db));
    EXPECT_EQ(run.programCount, 5);
    // A failure in one feed does not stop the others: the first is stored, and the four after it
    // are still tried and reported.
    EXPECT_EQ(run.loadedUrls, QStringList{first});
    EXPECT_EQ(titles(u"one.ch"_s).size(), 5);
    EXPECT_EQ(titles(u"two.ch"_s), QStringList{u"two 0"_s});

    ASSERT_EQ(run.failedFeeds.size(), 4);
    // In the order of urls with the successful first feed left out, so index 0 is second.xml.
    const QStringList reasons = {u"epg parse failed: "_s, u"HTTP 404"_s, u"Guide is too large"_s,
                                 u"Guide is empty"_s};
    for (qsizetype i = 0; i < reasons.size(); ++i)
        EXPECT_TRUE(run.failedFeeds[i].reason.startsWith(reasons[i]))
            << run.failedFeeds[i].reason.toStdString();

    // Past the first KiB the bytes arrive about 1000 ms apart, well over this 300 ms limit, so the
    // stall shows quickly although the server never closes the connection.
    EpgFeedIngest impatient = ingestWith(std::chrono::milliseconds(300));
    const EpgGuideRunResult stalled = runTask(impatient.ingestFeeds({server->url(u"slow/a.xml"_s)}, &db));
    EXPECT_EQ(stalled.programCount, 0);
    ASSERT_EQ(stalled.failedFeeds.size(), 1);
    EXPECT_TRUE(stalled.failedFeeds[0].reason.startsWith(u"Guide download stalled"))
        << stalled.failedFeeds[0].reason.toStdString();
    EXPECT_TRUE(titles(u"slow.ch"_s).isEmpty());
    // The report and the log never show the credentials.
    EXPECT_FALSE(run.failedFeeds[0].url.contains(u"secret99"));
    EXPECT_TRUE(run.failedFeeds[0].url.contains(u"second.xml"));
    int logged = 0;
    for (const QString& line : ZelvLog::instance().recentLines()) {
        // The log is shared by the whole process. The server's port picks out the lines that
        // belong to this test.
        if (!line.contains(u"W/epg") || !line.contains(u":" + QString::number(server->port()) + u"/"))
            continue;
        ++logged;
        EXPECT_FALSE(line.contains(u"secret99")) << line.toStdString();
    }
    // Four failures from the first run and the stalled feed from the second. The exact count also
    // keeps the credential check from passing on an empty log.
    EXPECT_EQ(logged, 5);
}

} // namespace
} // namespace zelv

// The Xtream client against our fake player API: login over the candidate addresses, the
// lists, and whole catalogues written into the on-demand and live databases.

#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/proxy_servers.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/network/app_http_client.h"
#include "ingest/xtream/xtream_client.h"
#include "storage/live/live_channel_db.h"
#include "storage/live/live_streaming_merge.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_sql_writer.h"
#include "storage/vod/vod_streaming_replace.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <string>

using namespace zelv;
using namespace zelv::test;

namespace {

// The source id is fixed to "src1" because the tests spell it out in stored row ids such as
// xtream-vod-src1-2 and in the fingerprint meta keys. Changing it here breaks those lookups. The
// alternate address stays unset unless a test passes one.
IptvSource xtreamSource(const QString& server, const QString& user = QStringLiteral("user"),
                        const QString& password = QStringLiteral("pass"),
                        std::optional<QString> alternate = std::nullopt) {
    IptvSource::Fields f;
    f.id = QStringLiteral("src1");
    f.name = QStringLiteral("Xtream");
    f.type = IptvSourceType::xtream;
    f.serverUrl = server;
    f.alternateServerUrl = std::move(alternate);
    f.username = user;
    f.password = password;
    return IptvSource(std::move(f));
}

// Creating the client is itself a task, so it is run to its end here. That lets the fixture build
// its client in a plain member initializer.
HttpClientPtr directClient() {
    return runTask(createAppHttpClient());
}

// Film ids run from 1 to count. badAt is one of those ids, not an extra row, so vodRows(4, "p", 2)
// serves four rows of which 1, 3 and 4 can be mapped. The default of -1 matches no row. Changing
// only the poster tag gives a list with the same ids but other artwork, so row 2 with "new" points
// at new2.jpg.
std::string vodRows(int count, const std::string& poster = "p", int badAt = -1) {
    std::string out = "[";
    for (int i = 1; i <= count; ++i) {
        // The comma is written before the bad-row branch, so leaving the round early with continue
        // still yields a valid array.
        if (i > 1) out += ',';
        const std::string id = std::to_string(i);
        if (i == badAt) {
            // stream_icon must be text: this row cannot be mapped.
            out += R"({"stream_id":)" + id + R"(,"name":"Bad","stream_icon":{"x":1},"category_id":"1"})";
            continue;
        }
        out += R"({"stream_id":)" + id + R"(,"name":"Film )" + id + R"(","stream_icon":"http://img/)" +
               poster + id +
               R"(.jpg","category_id":"1","container_extension":"mkv","rating":"7.5","year":"2020"})";
    }
    return out + "]";
}

// Series ids start at 101, apart from the film ids, and each show has exactly one season. Category
// "9" has to match the series category that SetUp serves.
std::string seriesRows(int count) {
    std::string out = "[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1) out += ',';
        const std::string id = std::to_string(100 + i);
        out += R"({"series_id":)" + id + R"(,"name":"Show )" + id + R"(","cover":"http://img/s)" + id +
               R"(.jpg","category_id":"9","seasons":[{}]})";
    }
    return out + "]";
}

// The rows say tv_archive 1 but give no archive duration, which the mapping turns into one
// catch-up day. The icon tag changes the artwork and leaves ids and names alone, so a test can
// alter a list without adding or removing channels.
std::string liveRows(int count, const std::string& icon = "i") {
    std::string out = "[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1) out += ',';
        const std::string id = std::to_string(i);
        out += R"({"stream_id":)" + id + R"(,"name":"Channel )" + id + R"(","stream_icon":"http://img/)" +
               icon + id + R"(.png","category_id":"5","tv_archive":1,"epg_channel_id":"ch)" + id + R"("})";
    }
    return out + "]";
}

struct XtreamFixture : ::testing::Test {
    FakeXtreamServer server;
    // Both databases take their path from this directory in their initializers, so it must be
    // declared before them. Members are destroyed in reverse order, so the database objects also
    // go before the directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<VodCatalogDb> vodDb = std::make_unique<VodCatalogDb>(QStringLiteral("p1"), dir.path());
    std::unique_ptr<LiveChannelDb> liveDb = std::make_unique<LiveChannelDb>(QStringLiteral("p1"), dir.path());
    XtreamClient client{directClient()};

    // The defaults add up to numbers the tests count on: 3 films and 2 series make 5 on-demand
    // rows, and there are 3 live channels. The category ids 1, 9 and 5 are the ones the row
    // builders write.
    void SetUp() override {
        server.setVodCategories(R"([{"category_id":"1","category_name":"Films"}])");
        server.setSeriesCategories(R"([{"category_id":"9","category_name":"Shows"}])");
        server.setLiveCategories(R"([{"category_id":"5","category_name":"News"}])");
        server.setVodStreams(vodRows(3));
        server.setSeries(seriesRows(2));
        server.setLiveStreams(liveRows(3));
    }
    // This runs before the fixture's members are destroyed, so both databases are disposed of
    // while their directory still exists.
    void TearDown() override {
        vodDb->dispose();
        liveDb->dispose();
    }
    IptvSource source() const { return xtreamSource(server.baseUrl()); }

    // Opens the on-demand file directly instead of asking VodCatalogDb, so a test compares the
    // columns as stored. The caller owns the connection, and posterOf keeps one only for the
    // length of its query.
    std::unique_ptr<SqliteDb> raw() const {
        return SqliteDb::open(QDir(dir.path()).filePath(VodCatalogDb::kFileName));
    }
    int64_t vodCount() const { return runTask(vodDb->countItems()); }
    std::optional<QString> vodMeta(const QString& key) const { return runTask(vodDb->getMeta(key)); }
    // A row that does not exist reads as an empty text here. The malformed-row test relies on that
    // to show that film 2 was left out.
    QString posterOf(const QString& id) const {
        return raw()->queryValue("SELECT poster_url FROM vod_items WHERE id = ?", {id}).text();
    }

    // What the sync worker's engine does with one on-demand ingest.
    XtreamPackedIngest ingestVod(std::function<void(XtreamClient::OnDemandCallbacks&)> tweak = {},
                                 bool useSink = true) {
        // One replace object is shared by all the callbacks, which capture it by value. The client
        // drives it while the catalogue streams: it may skip on a fingerprint, otherwise rows
        // arrive through the sink or in chunks. After that this function finishes the replace or
        // aborts it.
        auto replace = runTask(vodDb->beginStreamingReplace({}, QStringLiteral("src1")));
        XtreamClient::OnDemandCallbacks cb;
        cb.onRowChunk = [replace](QList<VodCatalogRow> rows, int64_t total) {
            return replace->addChunk(std::move(rows), total);
        };
        // With a sink the rows go straight to the SQL writer, and without one the client falls
        // back to onRowChunk. Passing useSink as false is how tests reach the chunked path.
        if (useSink) cb.openSink = [replace] { return replace->ensureSqlWriterSink(); };
        cb.storeBodyFingerprint = [replace](QString fp) {
            return replace->storeBodyFingerprint(std::move(fp));
        };
        cb.skipIds = [replace](QString fp, int64_t total) {
            // The total is noted before the fingerprint is compared, so it is known before any row
            // is written. onRowChunk is handed the total with its rows, but openSink takes no
            // arguments and could not pass it on.
            replace->noteExpectedTotal(total);
            return replace->skipIfFingerprint(std::move(fp));
        };
        cb.skipBody = [replace](QString fp) { return replace->skipIfBodyFingerprint(std::move(fp)); };
        cb.storedFingerprints = [replace] { return replace->hasStoredFingerprints(); };
        // The tweak runs last so that it can wrap a callback already in place. The ended-writer
        // test needs this, since its replacement calls the openSink set above.
        if (tweak) tweak(cb);
        try {
            XtreamPackedIngest result = runTask(client.streamOnDemandCatalog(source(), cb));
            // The replace can already be closed when the stream returns, so finish is called only
            // on one that is still open. It stores the fingerprint and row count that the client
            // reported.
            if (!replace->isClosed()) runTask(replace->finish(result.fingerprint, result.rowCount));
            return result;
        } catch (...) {
            // The abort has to run before the exception leaves, or the replace would be left open.
            // The same exception is then rethrown, so tests see the first failure's own text.
            runTask(replace->abort());
            throw;
        }
    }

    // Runs one live ingest through a merge. Callers that want to know how the rows were split pass
    // a counter, and a null pointer means nobody is counting.
    XtreamPackedIngest ingestLive(int* chunks = nullptr) {
        auto merge = liveDb->beginStreamingMerge({}, QStringLiteral("src1"));
        // The skip callback is the one that learns the row count, but addChannelChunk needs it
        // later. Both lambdas hold this shared number, so skip has to be asked before the first
        // chunk or the merge would be told 0.
        auto total = std::make_shared<int64_t>(0);
        XtreamClient::LiveStreamOptions options;
        options.onChannelChunk = [merge, total, chunks](QList<LiveChannelRow> rows) {
            if (chunks) ++*chunks;
            return merge->addChannelChunk(std::move(rows), *total);
        };
        options.onListingChunk = [merge](QList<LiveListingRow> rows) {
            return merge->addListingChunk(std::move(rows));
        };
        options.onVariantChunk = [merge](QList<LiveVariantRow> rows) {
            return merge->addVariantChunk(std::move(rows));
        };
        options.skip = [merge, total](QString fp, int64_t n) {
            *total = n;
            return merge->skipIfFingerprint(std::move(fp));
        };
        try {
            XtreamPackedIngest result = runTask(client.streamLiveCatalog(source(), options));
            // A skipped ingest has nothing to finish. Otherwise the index fingerprint is set
            // first, because finish is the call that ends the merge.
            if (!result.skipped) {
                merge->setIndexFingerprint(result.indexFingerprint);
                runTask(merge->finish(result.fingerprint));
            }
            return result;
        } catch (...) {
            runTask(merge->abort());
            throw;
        }
    }
};

// Turns an expected failure into text that can be compared. ZelvError is caught first so that its
// own message is used, not what(). A call that succeeds returns a fixed marker, which lets one
// comparison cover both outcomes. An exception of another kind passes through and fails the test.
QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZelvError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

} // namespace

// ---- Login ----

TEST_F(XtreamFixture, XtreamLoginAcceptsOnlyAnExplicitYes) {
    // The flag counts as a yes as the number 1, the text "1" or true. A missing auth member, or a
    // missing user_info, is refused just like an explicit 0, so an odd answer can't pass for a
    // login.
    struct Case {
        const char* answer;
        bool accepted;
    };
    const Case cases[] = {
        {R"({"user_info":{"auth":1}})", true},    {R"({"user_info":{"auth":"1"}})", true},
        {R"({"user_info":{"auth":true}})", true}, {R"({"user_info":{"auth":0}})", false},
        {R"({"user_info":{"auth":"0"}})", false}, {R"({"user_info":{"auth":false}})", false},
        {R"({"user_info":{}})", false},           {R"({"server_info":{}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        server.setAuthAnswer(c.answer);
        // The expected text has two layers: the outer prefix is the one put on a failed login as a
        // whole, and what follows is the error from the address that was tried.
        const QString failure = failureOf([&] { runTask(client.authenticate(source())); });
        if (c.accepted)
            EXPECT_EQ(failure, QStringLiteral("(no failure)"));
        else
            EXPECT_EQ(failure, QStringLiteral("Xtream auth failed: Exception: Xtream credentials rejected"));
    }
}

// The empty action name stands for the login request, which carries no action parameter. Three
// different failures get the same outer prefix: a bad status, JSON that is not an object, and a
// source with no usable address.
TEST_F(XtreamFixture, XtreamLoginFailureTexts) {
    server.failAction("", 503);
    EXPECT_EQ(failureOf([&] { runTask(client.authenticate(source())); }),
              QStringLiteral("Xtream auth failed: Exception: Xtream auth failed (503)"));
    // Without this the server would go on answering 503 and the payload case below would never be
    // reached.
    server.clearFailure("");
    server.setAuthAnswer("[1,2]");
    EXPECT_EQ(failureOf([&] { runTask(client.authenticate(source())); }),
              QStringLiteral("Xtream auth failed: Exception: Unexpected Xtream auth payload"));
    // An address of blanks leaves no candidate to try. No request is made, so there is no inner
    // error to quote and the text ends in "null".
    IptvSource::Fields none = source().fields();
    none.serverUrl = QStringLiteral("  ");
    EXPECT_EQ(failureOf([&] { runTask(client.authenticate(IptvSource(none))); }),
              QStringLiteral("Xtream auth failed: null"));
}

TEST_F(XtreamFixture, XtreamLoginFallsOverToTheAlternateAddress) {
    FakeXtreamServer primary;
    primary.setAccount("someone", "else"); // our credentials are wrong there
    // The slashes on both addresses check the trimming as well: the resolved address must equal
    // the bare base address of the server that accepted the login. Each server is asked exactly
    // once, so a refusal is not retried on the same address.
    const IptvSource s = xtreamSource(primary.baseUrl() + QStringLiteral("///"), QStringLiteral("user"),
                                      QStringLiteral("pass"), server.baseUrl() + QStringLiteral("/"));
    const XtreamAuthResult auth = runTask(client.authenticate(s));
    EXPECT_EQ(auth.resolvedServerUrl, server.baseUrl());
    EXPECT_EQ(primary.requests(""), 1);
    EXPECT_EQ(server.requests(""), 1);

    // The same address twice is tried once.
    server.resetCounts();
    // The login has to fail here. A success would stop at the first candidate, and a count of 1
    // would then say nothing about duplicates. With a refusal, a second candidate would show up as
    // a second request. The alternate differs only by a leading blank and trailing slashes.
    server.setAccount("x", "y");
    const IptvSource same = xtreamSource(server.baseUrl(), QStringLiteral("user"), QStringLiteral("pass"),
                                         QStringLiteral(" ") + server.baseUrl() + QStringLiteral("//"));
    EXPECT_THROW(runTask(client.authenticate(same)), ZelvError);
    EXPECT_EQ(server.requests(""), 1);
}

TEST_F(XtreamFixture, XtreamJsonAnswersAreUtf8FirstWhateverTheDeclaredCharset) {
    const QByteArray utf8 = QStringLiteral("Ελληνικά · Ünïcode").toUtf8();
    // UTF-8 has to be tried before the label. Latin-1 gives a character for any byte, so decoding
    // by the declared charset would succeed and quietly return garbled names.
    EXPECT_EQ(XtreamClient::responseText(utf8, QStringLiteral("application/json; charset=iso-8859-1")),
              QStringLiteral("Ελληνικά · Ünïcode"));
    EXPECT_EQ(XtreamClient::responseText(utf8, std::nullopt), QStringLiteral("Ελληνικά · Ünïcode"));
    // Bytes that are not UTF-8 fall back to the declared charset, else Latin-1.
    const QByteArray latin1("Caf\xe9", 4);
    // The byte E9 opens a three-byte UTF-8 sequence and nothing follows it, so the strict reading
    // fails. It is the same letter in Latin-1 and in Windows-1252, which is why both calls expect
    // one result.
    EXPECT_EQ(XtreamClient::responseText(latin1, QStringLiteral("text/html")), QStringLiteral("Café"));
    EXPECT_EQ(XtreamClient::responseText(latin1, QStringLiteral("application/json; charset=windows-1252")),
              QStringLiteral("Café"));
    // A login answer with Greek names and a Latin-1 label logs in.
    server.setContentType("application/json; charset=ISO-8859-1");
    server.setAuthAnswer(R"({"user_info":{"auth":1,"username":"Ελληνικά"}})");
    EXPECT_NO_THROW(runTask(client.authenticate(source())));
}

TEST(XtreamUrls, RequestAndGuideAddresses) {
    // The user name and password hold characters that mean something in a query. Left unescaped,
    // the ampersand would start a new parameter and cut the user name short. The blank becomes a
    // plus sign, and the path already in the base address is kept in front of player_api.php.
    const QUrl url = XtreamClient::playerApi(QStringLiteral("http://h:8080/x"), QStringLiteral("a b&c"),
                                             QStringLiteral("p/w?"),
                                             {{QStringLiteral("action"), QStringLiteral("get_series")}});
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              QStringLiteral(
                  "http://h:8080/x/player_api.php?username=a+b%26c&password=p%2Fw%3F&action=get_series"));
    const IptvSource slashes = xtreamSource(QStringLiteral("http://h:8080///"));
    const IptvSource plain = xtreamSource(QStringLiteral("http://h:8080"));
    EXPECT_EQ(XtreamClient::candidateBases(slashes), XtreamClient::candidateBases(plain));
    EXPECT_EQ(XtreamClient::xmltvUrl(slashes),
              QStringLiteral("http://h:8080/xmltv.php?username=user&password=pass"));
    // The order matters as well as the content: the zipped guide at the server root comes first
    // and the guide with credentials second.
    EXPECT_EQ(XtreamClient::epgCandidateUrls(xtreamSource(QStringLiteral("http://h:8080/"))),
              (QStringList{QStringLiteral("http://h:8080/epgZip.xml"),
                           QStringLiteral("http://h:8080/xmltv.php?username=user&password=pass")}));
}

// ---- Row mappings ----

TEST(XtreamRowMapping, LiveRows) {
    const IptvSource s = xtreamSource(QStringLiteral("http://h/"));
    struct Case {
        const char* row;
        const char* playUrl;
        int64_t catchupDays;
        std::optional<QString> epg;
        bool adult;
        const char* group;
    };
    // The rows cover the fallbacks one by one. Id 0 is a real id. A leading dot in the extension
    // is dropped. A readable duration wins over the archive flag ("0" with "7" gives 7 days),
    // while a flag without a readable duration gives 1. A blank guide id counts as none, and
    // others are trimmed.
    const Case cases[] = {
        {R"({"stream_id":0,"name":"Zero"})", "http://h/live/0.ts", 0, std::nullopt, false, "Live"},
        {R"({"stream_id":"7","container_extension":".m3u8","tv_archive":"1"})", "http://h/live/7.m3u8", 1,
         std::nullopt, false, "Live"},
        {R"({"stream_id":8,"tv_archive":"0","tv_archive_duration":"7","epg_channel_id":"  "})",
         "http://h/live/8.ts", 7, std::nullopt, false, "Live"},
        {R"({"stream_id":9,"tv_archive":true,"tv_archive_duration":"abc","epg_channel_id":" ch9 "})",
         "http://h/live/9.ts", 1, QStringLiteral("ch9"), false, "Live"},
        {R"({"stream_id":10,"is_adult":"0","category_id":"18"})", "http://h/live/10.ts", 0, std::nullopt,
         true, "Adults"},
        {R"({"stream_id":11,"category_id":"99","category_name":"Sport"})", "http://h/live/11.ts", 0,
         std::nullopt, false, "Sport"},
    };
    // Only category 18 is known. Row 10 is therefore adult through its category although its own
    // flag says "0", and it takes the mapped name. Row 11 names an unknown category and keeps the
    // category_name it brought along. Rows with neither fall into "Live".
    const XtreamCategoryNames names{{QStringLiteral("18"), QStringLiteral("Adults")}};
    const QSet<QString> adult{QStringLiteral("18")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const JsonDocument doc = JsonDocument::parse(c.row);
        const auto row = XtreamClient::packLiveSqlRow(s, doc.root().toObject(), names, adult);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->playUrl, QString::fromUtf8(c.playUrl));
        EXPECT_EQ(row->catchupDays, c.catchupDays);
        EXPECT_EQ(row->epgChannelId, c.epg);
        EXPECT_EQ(row->isAdult, c.adult ? 1 : 0);
        EXPECT_EQ(row->groupName, QString::fromUtf8(c.group));
        EXPECT_TRUE(row->id.startsWith(QStringLiteral("xtream-live-src1-")));
    }
    // There are two ways for a row to fail. An empty id returns no row, which callers can pass
    // over quietly. A member of the wrong type, such as a number for the icon, throws a format
    // error.
    const JsonDocument noId = JsonDocument::parse(R"({"stream_id":"","name":"x"})");
    EXPECT_FALSE(XtreamClient::packLiveSqlRow(s, noId.root().toObject(), {}, {}).has_value());
    const JsonDocument badIcon = JsonDocument::parse(R"({"stream_id":1,"stream_icon":5})");
    EXPECT_THROW(XtreamClient::packLiveSqlRow(s, badIcon.root().toObject(), {}, {}), JsonFormatError);
}

TEST(XtreamRowMapping, FilmAndSeriesRows) {
    const IptvSource s = xtreamSource(QStringLiteral("http://h"));
    // One film that exercises the defaults: "N/A" is no rating, a full date is no year, a blank
    // o_name gives way to original_name, and the TMDB id is read from text inside info. Without an
    // extension the address ends in .mp4, and the cover serves as both thumbnail and poster.
    const JsonDocument film = JsonDocument::parse(
        R"({"stream_id":5,"name":"F","cover":"http://c.jpg","rating":"N/A","year":"2020-01-02",
            "o_name":"  ","original_name":"Orig","info":{"tmdb_id":"603"}})");
    const auto vod = XtreamClient::mapVod(s, film.root().toObject(), {}, {});
    ASSERT_TRUE(vod.has_value());
    EXPECT_EQ(vod->playUrl(), QStringLiteral("http://h/movie/5.mp4"));
    EXPECT_EQ(vod->thumbnailUrl(), QStringLiteral("http://c.jpg"));
    EXPECT_EQ(vod->posterUrl(), QStringLiteral("http://c.jpg"));
    EXPECT_FALSE(vod->rating().has_value());
    EXPECT_FALSE(vod->year().has_value());
    EXPECT_EQ(vod->originalTitle(), QStringLiteral("Orig"));
    EXPECT_EQ(vod->tmdbId(), 603);
    EXPECT_EQ(vod->group(), QStringLiteral("Movies"));

    struct Case {
        const char* row;
        const char* subtitle;
        std::optional<int64_t> year;
    };
    // The subtitle joins the season count, the genre and the group, leaving out parts that are
    // missing. Without a category the group is itself "Series", hence the repeated word. Unlike a
    // film, a series takes 2019 from a full date. A year that is present but blank still wins over
    // releaseDate, so the third row has no year while the fourth has 2020.
    const Case cases[] = {
        {R"({"series_id":1,"seasons":[{}],"category_name":"Drama"})", "Series · 1 season · Drama",
         std::nullopt},
        {R"({"series_id":1,"seasons":[{},{},{}],"genre":" Crime ","year":"2019-05-01"})",
         "Series · 3 seasons · Crime · Series", 2019},
        {R"({"series_id":1,"year":"  ","releaseDate":"2020"})", "Series · Series", std::nullopt},
        {R"({"series_id":1,"releaseDate":"2020"})", "Series · Series", 2020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const JsonDocument doc = JsonDocument::parse(c.row);
        const auto item = XtreamClient::mapSeries(s, doc.root().toObject(), {}, {});
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->subtitle(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(item->year(), c.year);
        EXPECT_FALSE(item->posterUrl().has_value());
    }
}

// Plain digit texts are read from the bytes, the rest as text: both give what Qt's number
// readers give.
TEST(XtreamRowMapping, FilmRatingAndYearTexts) {
    const IptvSource s = xtreamSource(QStringLiteral("http://h"));
    struct Case {
        const char* rating;
        const char* year;
        std::optional<double> wantRating;
        std::optional<int64_t> wantYear;
    };
    // These are edges where a fast digit reader could differ from a full one: leading zeros,
    // signs, surrounding blanks, a bare dot at either end and exponents. A decimal comma is
    // refused. The shorter run of nines fits a 64-bit integer and is kept, while the longer one
    // overflows and gives no year instead of a wrapped number.
    const Case cases[] = {
        {R"("6.8")", R"("2019")", 6.8, 2019},
        {R"("00.50")", R"("0019")", 0.5, 19},
        {R"("10")", R"("99999999999999999")", 10.0, 99999999999999999},
        {R"("0.30000000000000004")", R"("1")", 0.30000000000000004, 1},
        {R"("123456789.12345678")", R"("0")", 123456789.12345678, 0},
        {R"(" 7.5 ")", R"(" 2020 ")", 7.5, 2020},
        {R"("-6.8")", R"("-2019")", -6.8, -2019},
        {R"("+4.5")", R"("+2019")", 4.5, 2019},
        {R"("4.")", R"("2019.5")", 4.0, std::nullopt},
        {R"(".4")", R"("2019abc")", 0.4, std::nullopt},
        {R"("1e2")", R"("")", 100.0, std::nullopt},
        {R"("6,8")", R"("20 19")", std::nullopt, std::nullopt},
        {R"("1.2.3")", R"("99999999999999999999")", std::nullopt, std::nullopt},
        {R"(7.25)", R"(2021)", 7.25, 2021},
        {R"(null)", R"(null)", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The table entries are pasted in as raw JSON tokens, quotes included. That is how the
        // last rows can send a bare number or null instead of a text.
        const std::string row =
            std::string(R"({"stream_id":5,"rating":)") + c.rating + R"(,"year":)" + c.year + "}";
        SCOPED_TRACE(row);
        const JsonDocument doc = JsonDocument::parse(row);
        const auto vod = XtreamClient::mapVod(s, doc.root().toObject(), {}, {});
        ASSERT_TRUE(vod.has_value());
        // This compares doubles exactly, on purpose. 0.30000000000000004 is a different double
        // from 0.3, so a reader that lost the last digits would fail here.
        EXPECT_EQ(vod->rating(), c.wantRating);
        EXPECT_EQ(vod->year(), c.wantYear);
    }
}

// ---- Lists ----

TEST_F(XtreamFixture, XtreamCategoriesAndSync) {
    // Three categories are served and two are kept. The number 0 is a valid id and becomes the
    // text "0", while a null id drops the entry. The one without a name is called "Category", and
    // its null parent reads as no parent.
    server.setVodCategories(
        R"([{"category_id":0,"category_name":"Zero"},{"category_id":null,"category_name":"Dropped"},
            {"category_id":"3","is_adult":"1","parent_id":null}])");
    const QList<IptvCategory> cats = runTask(client.getCategories(source(), IptvCategoryKind::vod));
    ASSERT_EQ(cats.size(), 2);
    EXPECT_EQ(cats[0].id(), QStringLiteral("0"));
    EXPECT_EQ(cats[1].name(), QStringLiteral("Category"));
    EXPECT_TRUE(cats[1].isAdult());
    EXPECT_FALSE(cats[1].parentId().has_value());

    // The sync returns category lists, not streams: SetUp serves three channels and two series,
    // yet each of these sizes is 1.
    const XtreamSyncResult sync = runTask(client.syncCatalog(source()));
    EXPECT_EQ(sync.live.size(), 1);
    EXPECT_EQ(sync.series.size(), 1);
    EXPECT_EQ(sync.resolvedServerUrl, server.baseUrl());

    // One failing list fails the whole sync. The caller gets an error naming the action instead of
    // a result with one kind missing.
    server.failAction("get_vod_categories", 500);
    EXPECT_EQ(failureOf([&] { runTask(client.syncCatalog(source())); }),
              QStringLiteral("Xtream get_vod_categories failed (500)"));
}

TEST_F(XtreamFixture, XtreamCategoryLoads) {
    // The served rows carry no adult flag, so the 1 expected below can come only from the category
    // passed in. The same goes for the group name, since the rows hold just the category id.
    const IptvCategory news(IptvCategory::Fields{.id = QStringLiteral("5"),
                                                 .name = QStringLiteral("News"),
                                                 .kind = IptvCategoryKind::live,
                                                 .isAdult = true});
    const QList<LiveChannelRow> rows = runTask(client.loadCategoryLivePacked(source(), news));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].groupName, QStringLiteral("News"));
    EXPECT_EQ(rows[0].isAdult, 1);
    const IptvCategory films(IptvCategory::Fields{
        .id = QStringLiteral("1"), .name = QStringLiteral("Films"), .kind = IptvCategoryKind::vod});
    const QList<MediaItem> items = runTask(client.loadCategoryStreams(source(), films));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2].playUrl(), server.baseUrl() + QStringLiteral("/movie/3.mkv"));
    // Credentials never stay in a stored address.
    EXPECT_FALSE(items[0].playUrl().contains(QStringLiteral("pass")));
}

// ---- Whole on-demand catalogue ----

TEST_F(XtreamFixture, XtreamOnDemandCatalogIsWrittenThenSkippedWhenUnchanged) {
    const XtreamPackedIngest first = ingestVod();
    EXPECT_FALSE(first.skipped);
    EXPECT_EQ(first.rowCount, 5);
    EXPECT_EQ(vodCount(), 5);
    EXPECT_TRUE(first.fingerprint.startsWith(QStringLiteral("ids:")));
    const std::optional<QString> bodyKey = vodMeta(VodCatalogDb::sourceBodyFpMetaKey(QStringLiteral("src1")));
    ASSERT_TRUE(bodyKey.has_value());
    // The SHA-1 of each list as served, as every earlier version stored it: an unchanged list
    // is still recognised after an update.
    const auto bodyOf = [](const std::string& body) -> QString {
        return QStringLiteral("body:") +
               QString::fromLatin1(
                   QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Sha1)
                       .toHex());
    };
    // The stored key joins the two hashes with a bar, films first. The order is part of the stored
    // format: swapping it would make unchanged lists look new.
    EXPECT_EQ(*bodyKey, bodyOf(vodRows(3)) + u'|' + bodyOf(seriesRows(2)));
    EXPECT_EQ(posterOf(QStringLiteral("xtream-vod-src1-2")), QStringLiteral("http://img/p2.jpg"));
    // Nothing stored of the source, nothing to skip: one download of each list.
    EXPECT_EQ(server.requests("get_vod_streams"), 1);
    EXPECT_EQ(server.requests("get_series"), 1);

    // Same bodies: the two fingerprint downloads and nothing else.
    server.resetCounts();
    const XtreamPackedIngest again = ingestVod();
    EXPECT_TRUE(again.skipped);
    EXPECT_EQ(again.rowCount, 0);
    // On a skip by body the result carries the body fingerprint, not an "ids:" one. Its row count
    // is 0 because the rows were never looked at.
    EXPECT_EQ(again.fingerprint, *bodyKey);
    EXPECT_EQ(server.requests("get_vod_streams"), 1);
    EXPECT_EQ(server.requests("get_series"), 1);
    EXPECT_EQ(vodCount(), 5);

    // A changed body over stored fingerprints: hash, ids and drain, three downloads of each list,
    // and the ids fingerprint of the rows written.
    server.setVodStreams(vodRows(4));
    server.resetCounts();
    const XtreamPackedIngest changed = ingestVod();
    EXPECT_FALSE(changed.skipped);
    // Four films and two series make 6. The series list did not change but is still fetched three
    // times below, because the two lists are compared and replaced as one catalogue.
    EXPECT_EQ(vodCount(), 6);
    EXPECT_EQ(server.requests("get_vod_streams"), 3);
    EXPECT_EQ(server.requests("get_series"), 3);
    EXPECT_EQ(vodMeta(VodCatalogDb::sourceFpMetaKey(QStringLiteral("src1"))), changed.fingerprint);
}

// A first ingest (nothing stored) stores the same rows and fingerprints as one over stored
// fingerprints of other lists, and the next one with the same lists is skipped by its bodies.
TEST_F(XtreamFixture, XtreamOnDemandFirstIngestStoresWhatTheThreePassIngestStores) {
    const XtreamPackedIngest once = ingestVod();
    const auto body = vodMeta(VodCatalogDb::sourceBodyFpMetaKey(QStringLiteral("src1")));
    const auto ids = vodMeta(VodCatalogDb::sourceFpMetaKey(QStringLiteral("src1")));
    // Reads the table as one text, in the order the rows were written. IFNULL is needed because
    // joining a NULL poster would make the whole entry NULL, and group_concat leaves NULLs out, so
    // such a row would vanish from the comparison.
    const QString rows =
        QStringLiteral("SELECT group_concat(id || '|' || title || '|' || IFNULL(poster_url, '-'), "
                       "';') FROM (SELECT * FROM vod_items ORDER BY rowid)");
    const QString stored = raw()->queryValue(rows.toStdString()).text();
    // The same lists again over fingerprints that do not match them: the three passes.
    runTask(
        vodDb->setMeta(VodCatalogDb::sourceFpMetaKey(QStringLiteral("src1")), QStringLiteral("ids:other")));
    // Both fingerprints have to be wrong. If the body matched, the ingest would stop after
    // hashing, and if the ids matched it would stop after the second pass. Only with both replaced
    // does it reach the third pass and write.
    runTask(vodDb->setMeta(VodCatalogDb::sourceBodyFpMetaKey(QStringLiteral("src1")),
                           QStringLiteral("body:other")));
    server.resetCounts();
    const XtreamPackedIngest three = ingestVod();
    EXPECT_EQ(server.requests("get_vod_streams"), 3);
    EXPECT_EQ(three.fingerprint, once.fingerprint);
    EXPECT_EQ(three.rowCount, once.rowCount);
    EXPECT_EQ(vodMeta(VodCatalogDb::sourceBodyFpMetaKey(QStringLiteral("src1"))), body);
    EXPECT_EQ(vodMeta(VodCatalogDb::sourceFpMetaKey(QStringLiteral("src1"))), ids);
    EXPECT_EQ(raw()->queryValue(rows.toStdString()).text(), stored);
    server.resetCounts();
    EXPECT_TRUE(ingestVod().skipped);
    EXPECT_EQ(server.requests("get_vod_streams"), 1);
}

// Rows streamed to the writer while they are packed are those the decoded path hands the loop
// in chunks: the same rows in the same order, fingerprints and counts, for a first ingest and
// for one over stored fingerprints.
TEST_F(XtreamFixture, XtreamOnDemandStreamedRowsAreTheChunkedRows) {
    const std::string again =
        R"({"stream_id":2,"name":"Film 2 again","stream_icon":"http://img/again.jpg","category_id":"1"})";
    const std::string noId = R"({"name":"No id","category_id":"1"})";
    // The lists are built by cutting brackets off finished arrays. substr(1, size - 2) keeps just
    // the rows, so one can be added after them, and substr(1) keeps the closing bracket, so one
    // can be put in front. The repeated id 2 has another name and picture, which shows up if the
    // two paths settle a duplicate differently.
    struct Case {
        const char* name;
        std::string films, series;
    } cases[] = {
        {"plain lists", vodRows(5), seriesRows(2)},
        {"a repeated id", "[" + vodRows(3).substr(1, vodRows(3).size() - 2) + "," + again + "]",
         seriesRows(1)},
        {"a malformed row and a row without an id", "[" + noId + "," + vodRows(4, "p", 2).substr(1),
         seriesRows(2)},
        {"more rows than one batch", vodRows(4100), seriesRows(3)},
        {"no films", "[]", seriesRows(2)},
    };
    // The count stands in front of the rows, and the ORDER BY on rowid makes a difference in write
    // order show up too. The outer IFNULL covers an empty table, where group_concat returns NULL.
    const std::string rowsSql =
        "SELECT count(*) || ';' || IFNULL(group_concat(id || '|' || kind || '|' || title || "
        "'|' || IFNULL(poster_url, '-') || '|' || IFNULL(group_name, '-'), ';'), '') "
        "FROM (SELECT * FROM vod_items ORDER BY rowid)";
    const QString src = QStringLiteral("src1");
    for (const Case& c : cases) {
        server.setVodStreams(c.films);
        server.setSeries(c.series);
        for (bool stored : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stored ? ", over stored fingerprints" : ", first ingest"));
            struct Outcome {
                XtreamPackedIngest ingest;
                QString rows;
                std::optional<QString> ids, body;
            };
            auto ingestWith = [&](bool sink) {
                // The source is wiped before each run, its fingerprints included. Otherwise the
                // chunked run would find what the streamed run had just stored and be skipped. The
                // planted fingerprints must come after the wipe for the same reason.
                runTask(vodDb->deleteSource(src));
                if (stored) {
                    runTask(vodDb->setMeta(VodCatalogDb::sourceFpMetaKey(src), QStringLiteral("ids:other")));
                    runTask(
                        vodDb->setMeta(VodCatalogDb::sourceBodyFpMetaKey(src), QStringLiteral("body:other")));
                }
                Outcome o;
                o.ingest = ingestVod({}, sink);
                o.rows = raw()->queryValue(rowsSql).text();
                o.ids = vodMeta(VodCatalogDb::sourceFpMetaKey(src));
                o.body = vodMeta(VodCatalogDb::sourceBodyFpMetaKey(src));
                return o;
            };
            const Outcome streamed = ingestWith(true);
            const Outcome chunked = ingestWith(false);
            EXPECT_FALSE(streamed.ingest.skipped);
            EXPECT_EQ(streamed.ingest.fingerprint, chunked.ingest.fingerprint);
            EXPECT_EQ(streamed.ingest.rowCount, chunked.ingest.rowCount);
            EXPECT_EQ(streamed.rows, chunked.rows);
            EXPECT_EQ(streamed.ids, chunked.ids);
            EXPECT_EQ(streamed.body, chunked.body);
            // The comparisons above would also hold if both paths went wrong in the same way. This
            // one ties the stored ids fingerprint to the one the ingest returned.
            EXPECT_EQ(streamed.ids, std::optional<QString>(streamed.ingest.fingerprint));
        }
    }
}

TEST_F(XtreamFixture, XtreamOnDemandChangedPosterWithTheSameIdsIsWritten) {
    ingestVod();
    // The ids and names stay as they were and only the pictures differ. The "ids:" fingerprint
    // must therefore cover more than the ids, or the second pass would stop the ingest and the old
    // poster would stay.
    server.setVodStreams(vodRows(3, "new"));
    const XtreamPackedIngest result = ingestVod();
    EXPECT_FALSE(result.skipped);
    EXPECT_EQ(posterOf(QStringLiteral("xtream-vod-src1-2")), QStringLiteral("http://img/new2.jpg"));

    // A body that differs only in its layout keeps the rows: it stops after the ids.
    server.setVodStreams(" " + vodRows(3, "new") + "\n");
    server.resetCounts();
    const XtreamPackedIngest layout = ingestVod();
    EXPECT_TRUE(layout.skipped);
    // The added blank and line break change the body hash, so the rows have to be read once before
    // they prove equal. That is why this skip reports 5 rows and two downloads, where a skip by
    // body reports 0 and one.
    EXPECT_EQ(layout.rowCount, 5);
    EXPECT_EQ(server.requests("get_vod_streams"), 2);
}

TEST_F(XtreamFixture, XtreamOnDemandMalformedRowIsSkipped) {
    server.setVodStreams(vodRows(4, "p", 2));
    for (bool sink : {true, false}) {
        SCOPED_TRACE(sink ? "sql writer" : "loop chunks");
        const XtreamPackedIngest result = ingestVod({}, sink);
        // Row 2 of the four films cannot be mapped, so 3 films and 2 series remain. The list as a
        // whole must not fail because of one bad row, whichever way the rows reach the database.
        EXPECT_EQ(result.rowCount, 5);
        EXPECT_EQ(vodCount(), 5);
        EXPECT_TRUE(posterOf(QStringLiteral("xtream-vod-src1-2")).isEmpty());
        server.setVodStreams(vodRows(4, "q", 2)); // changed again for the second round
    }
}

// A row without an id is decoded and counted by its job, but no mapping keeps it: the writers
// expect only the rows that were kept, and the swaps go through.
TEST_F(XtreamFixture, XtreamCatalogRowsWithoutAnIdAreLeftOut) {
    // The trailing comma is part of the text, so the row can be put directly in front of a list
    // whose opening bracket was cut off. The list made of this row alone has to cut the comma off
    // again.
    const std::string noId = R"({"name":"No id","category_id":"1"},)";
    server.setVodStreams("[" + noId + vodRows(3).substr(1));
    const XtreamPackedIngest vod = ingestVod();
    EXPECT_EQ(vod.rowCount, 5);
    EXPECT_EQ(vodCount(), 5);

    server.setLiveStreams("[" + noId + liveRows(3).substr(1));
    const XtreamPackedIngest live = ingestLive();
    EXPECT_EQ(live.rowCount, 3);
    EXPECT_EQ(runTask(liveDb->countChannels(QStringLiteral("src1"))), 3);

    // A list of nothing but such rows is an empty one: there is nothing to compare or write.
    server.setLiveStreams("[" + noId.substr(0, noId.size() - 1) + "]");
    bool asked = false;
    XtreamClient::LiveStreamOptions options;
    // The client is called directly and the options hold nothing but this callback, since no chunk
    // is expected. The flag is captured by reference, which works because runTask returns only
    // after the stream has ended.
    options.skip = [&asked](QString, int64_t) -> QCoro::Task<bool> {
        asked = true;
        co_return false;
    };
    EXPECT_EQ(runTask(client.streamLiveCatalog(source(), options)).rowCount, 0);
    EXPECT_FALSE(asked);
}

TEST_F(XtreamFixture, XtreamOnDemandWriterFailureKeepsTheOldRows) {
    // A writer that has ended before the first row, as one does after a failed transaction.
    auto endedWriter = [](XtreamClient::OnDemandCallbacks& cb) {
        // The original callback is copied into the lambda before the assignment replaces it.
        // Capturing cb by reference instead would make the new callback call itself without end.
        cb.openSink = [open = cb.openSink]() -> QCoro::Task<std::shared_ptr<VodSqlWriterPort>> {
            std::shared_ptr<VodSqlWriterPort> port = co_await open();
            port->closePort();
            co_return port;
        };
    };
    auto failingChunks = [](XtreamClient::OnDemandCallbacks& cb) {
        // The body holds no co_await or co_return, so this is a plain function that throws at the
        // call, before a task exists to be awaited. The client has to let that through just like a
        // failure inside a task.
        cb.onRowChunk = [](QList<VodCatalogRow>, int64_t) -> QCoro::Task<> {
            throw ZelvError(QStringLiteral("disk full"));
        };
    };
    struct Case {
        const char* name;
        std::function<void(XtreamClient::OnDemandCallbacks&)> tweak;
        bool sink;
        const char* message;
    } cases[] = {
        {"loop chunks", failingChunks, false, "disk full"},
        {"the writer", endedWriter, true, "vod sql writer ended before the rows were written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Into an empty catalogue: it stays empty.
        runTask(vodDb->deleteSource(QStringLiteral("src1")));
        // The round before left a shorter film list on the server, so the default one is served
        // again before anything is compared.
        server.setVodStreams(vodRows(3));
        EXPECT_EQ(failureOf([&] { ingestVod(c.tweak, c.sink); }), QString::fromUtf8(c.message));
        EXPECT_EQ(vodCount(), 0);
        EXPECT_FALSE(vodMeta(VodCatalogDb::sourceFpMetaKey(QStringLiteral("src1"))).has_value());

        // Over stored rows: they stay.
        ingestVod();
        const std::optional<QString> oldBody =
            vodMeta(VodCatalogDb::sourceBodyFpMetaKey(QStringLiteral("src1")));
        // This list would leave 4 rows and a new poster for film 2. Finding 5 rows and the old
        // poster afterwards shows that neither the removal nor the new rows took effect. The old
        // body fingerprint must stay too, or the next ingest of this list would be skipped without
        // having been stored.
        server.setVodStreams(vodRows(2, "new"));
        EXPECT_EQ(failureOf([&] { ingestVod(c.tweak, c.sink); }), QString::fromUtf8(c.message));
        EXPECT_EQ(vodCount(), 5);
        EXPECT_EQ(posterOf(QStringLiteral("xtream-vod-src1-2")), QStringLiteral("http://img/p2.jpg"));
        EXPECT_EQ(vodMeta(VodCatalogDb::sourceBodyFpMetaKey(QStringLiteral("src1"))), oldBody);
    }
}

TEST_F(XtreamFixture, XtreamListFailures) {
    // Each arrange step breaks one thing on the shared server or client. A null message means that
    // the failure must happen but its wording, which comes from the parser, is not pinned down.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"status", [&] { server.failAction("get_series", 502); }, "Xtream dump failed (502)"},
        {"over its cap", [&] { client.setListBodyCap(64); },
         "HttpException: Xtream get_vod_streams body larger than 64 bytes"},
        {"not JSON", [&] { server.setVodStreams("[{\"stream_id\":1,"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const QString failure = failureOf([&] { ingestVod(); });
        if (c.message)
            EXPECT_EQ(failure, QString::fromUtf8(c.message));
        else
            EXPECT_NE(failure, QStringLiteral("(no failure)"));
        // No row and no fingerprint may remain. A body fingerprint stored without its rows would
        // make the next ingest of the same lists count as unchanged and leave the catalogue empty.
        EXPECT_EQ(vodCount(), 0);
        EXPECT_FALSE(vodMeta(VodCatalogDb::sourceBodyFpMetaKey(QStringLiteral("src1"))).has_value());
        // All three changes are undone after each case, whichever one was made, so that the next
        // case fails for its own reason only.
        server.clearFailure("get_series");
        client.setListBodyCap(XtreamClient::kListBodyCap);
        server.setVodStreams(vodRows(3));
    }
}

// ---- Whole live catalogue ----

TEST_F(XtreamFixture, XtreamLiveCatalogIsMergedThenSkipped) {
    int chunks = 0;
    const XtreamPackedIngest first = ingestLive(&chunks);
    EXPECT_FALSE(first.skipped);
    EXPECT_EQ(first.rowCount, 3);
    // Three rows fit into a single chunk. The test on large lists below shows where a second one
    // starts.
    EXPECT_EQ(chunks, 1);
    EXPECT_FALSE(first.indexFingerprint.isEmpty());
    EXPECT_EQ(runTask(liveDb->countChannels(QStringLiteral("src1"))), 3);
    const QList<MediaItem> ch = runTask(liveDb->channelsByIds({QStringLiteral("xtream-live-src1-2")}));
    ASSERT_EQ(ch.size(), 1);
    EXPECT_EQ(ch[0].group(), QStringLiteral("News"));
    // This comes from tv_archive 1 without a duration, read back through the database and not just
    // from the mapping.
    EXPECT_EQ(ch[0].catchupDays(), 1);

    const XtreamPackedIngest again = ingestLive();
    EXPECT_TRUE(again.skipped);

    // Only the icon changes, so the channel keeps its id and is updated in place. As with films,
    // the comparison has to notice more than which ids are in the list.
    server.setLiveStreams(liveRows(3, "new"));
    const XtreamPackedIngest changed = ingestLive();
    EXPECT_FALSE(changed.skipped);
    const QList<MediaItem> after = runTask(liveDb->channelsByIds({QStringLiteral("xtream-live-src1-2")}));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].thumbnailUrl(), QStringLiteral("http://img/new2.png"));
}

TEST_F(XtreamFixture, XtreamLiveCatalogLargeAndEmpty) {
    // The size is chosen to give two full chunks and a partial one, so rows lost at a chunk border
    // or left over at the end would show in the counts.
    server.setLiveStreams(liveRows(1001));
    int chunks = 0;
    EXPECT_EQ(ingestLive(&chunks).rowCount, 1001);
    EXPECT_EQ(chunks, 3); // 400 + 400 + 201
    EXPECT_EQ(runTask(liveDb->countChannels(QStringLiteral("src1"))), 1001);

    server.setLiveStreams("[]");
    bool asked = false;
    XtreamClient::LiveStreamOptions options;
    options.skip = [&asked](QString, int64_t) -> QCoro::Task<bool> {
        asked = true;
        co_return false;
    };
    // An empty list is reported as 0 rows and not as skipped, so a caller can tell it from an
    // unchanged one. ingestLive is not used here because it would go on to finish a merge that
    // received no rows.
    const XtreamPackedIngest empty = runTask(client.streamLiveCatalog(source(), options));
    EXPECT_EQ(empty.rowCount, 0);
    EXPECT_FALSE(empty.skipped);
    EXPECT_FALSE(asked);
}

// ---- The scope's client ----

TEST_F(XtreamFixture, XtreamRequestsGoThroughTheClientItWasGiven) {
    // The check comes before the proxy is created, so a machine without the program skips the test
    // instead of failing it.
    if (!TinyproxyServer::isInstalled()) GTEST_SKIP() << "tinyproxy is not installed";
    const ProxyLogin login{QStringLiteral("alice"), QStringLiteral("s3cret")};
    // Held by pointer so that the proxy can be stopped in the middle of the test while the client
    // that uses it lives on.
    auto proxy = std::make_unique<TinyproxyServer>(login);
    ProxySettings::Fields f;
    f.enabled = true;
    f.type = ProxyType::http;
    f.host = QStringLiteral("127.0.0.1");
    f.port = proxy->port();
    f.username = login.user;
    f.password = login.password;
    f.routeIptv = true;
    XtreamClient proxied(runTask(createAppHttpClient(ProxySettings(f))));
    EXPECT_NO_THROW(runTask(proxied.authenticate(source())));
    EXPECT_EQ(runTask(proxied.getCategories(source(), IptvCategoryKind::live)).size(), 1);
    // With the proxy gone the same client cannot reach the server: it never went direct.
    const int before = server.totalRequests();
    proxy.reset();
    EXPECT_THROW(runTask(proxied.authenticate(source())), std::exception);
    // The exception alone would not prove the point, since a direct attempt could fail as well. An
    // unchanged request count shows that nothing reached the server by another way.
    EXPECT_EQ(server.totalRequests(), before);
}

// ---- Outside text ----

namespace {

// One hostile row of a list and what the stored row keeps of it.
struct HostileRow {
    // Both texts are pasted between quotes as they are. Escapes are therefore written with a
    // doubled backslash here and decoded only by the client's JSON parser.
    std::string name;           // JSON string contents
    std::string icon;           // JSON string contents
    qsizetype titleLength = -1; // when set, the kept title's length instead of title
    // A lone "*" stands for the fallback title, which depends on the kind of row and is passed to
    // expectBounded.
    QString title{};
    std::optional<QString> artwork{}; // none: dropped
};

// The 10 MiB name must come out at 1024 characters. In the second name the control characters
// vanish and the tab becomes a blank, while the printable "[1m" stays. The third is made of
// control characters only and so falls back. Only http and https pictures are kept, and the
// upper-case HTTPS row shows that the scheme is compared without regard to case but stored as it
// came.
QList<HostileRow> hostileRows() {
    return {
        {.name = std::string(10 * 1024 * 1024, 'a'),
         .icon = "http://img/1.png",
         .titleLength = 1024,
         .artwork = QStringLiteral("http://img/1.png")},
        {.name = "Ne\\u0000ws\\u0007\\u001b[1m\\tnow",
         .icon = "javascript:alert(1)",
         .title = QStringLiteral("News[1m now")},
        {.name = "\\u0001\\u0002", .icon = "file:///etc/passwd", .title = QStringLiteral("*")},
        {.name = "Data", .icon = "data:image/png;base64,AAAA", .title = QStringLiteral("Data")},
        {.name = "Qrc", .icon = "qrc:/icons/x.png", .title = QStringLiteral("Qrc")},
        {.name = "Https",
         .icon = "HTTPS://img/x.png",
         .title = QStringLiteral("Https"),
         .artwork = QStringLiteral("HTTPS://img/x.png")},
    };
}

// key: "stream_id" or "series_id"; art: the artwork member.
std::string hostileList(const std::string& key, const std::string& art, const std::string& category) {
    // Ids count up from 1 in table order. expectBounded depends on this: the row with id n is
    // checked against entry n - 1 of the table.
    std::string out = "[";
    int id = 0;
    for (const HostileRow& row : hostileRows()) {
        if (id > 0) out += ',';
        out += "{\"" + key + "\":" + std::to_string(++id) + ",\"name\":\"" + row.name + "\",\"" + art +
               "\":\"" + row.icon + "\",\"category_id\":\"" + category + "\"}";
    }
    return out + "]";
}

void expectBounded(const QString& what, int index, const QString& title,
                   const std::optional<QString>& artwork, const QString& fallbackTitle) {
    // The entry is copied on purpose. The list returned by hostileRows lives only until the end of
    // this statement, so a reference into it would dangle.
    const HostileRow row = hostileRows().at(index);
    SCOPED_TRACE(QString(what + u' ' + QString::number(index + 1)).toStdString());
    if (row.titleLength >= 0)
        EXPECT_EQ(title.size(), row.titleLength);
    else
        EXPECT_EQ(title, row.title == u"*" ? fallbackTitle : row.title);
    // Dropped artwork must be absent, not an empty text, because the two compare as different
    // here.
    EXPECT_EQ(artwork, row.artwork);
}

} // namespace

TEST_F(XtreamFixture, XtreamRowsKeepBoundedTextAndOnlyWebArtwork) {
    const std::string hugeCategory = "Ne\\u0000ws" + std::string(10 * 1024 * 1024, 'c');
    server.setLiveCategories(R"([{"category_id":"5","category_name":")" + hugeCategory + R"("}])");
    // In a raw string these escapes reach the server undecoded and become control characters only
    // in the client. Nothing printable is left of the name, so the default "Category" is expected.
    server.setVodCategories(R"([{"category_id":"1","category_name":"\u0003\u0004"}])");
    server.setLiveStreams(hostileList("stream_id", "stream_icon", "5"));
    server.setVodStreams(hostileList("stream_id", "stream_icon", "1"));
    server.setSeries(hostileList("series_id", "cover", "9"));

    const QList<IptvCategory> live = runTask(client.getCategories(source(), IptvCategoryKind::live));
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].name().size(), 1024);
    // The limit is applied to the name without its NUL: the two halves of "News" close up and the
    // filler follows directly.
    EXPECT_TRUE(live[0].name().startsWith(QStringLiteral("Newsccc")));
    const QList<IptvCategory> vod = runTask(client.getCategories(source(), IptvCategoryKind::vod));
    ASSERT_EQ(vod.size(), 1);
    EXPECT_EQ(vod[0].name(), QStringLiteral("Category"));

    // The live rows as the live database keeps them.
    ingestLive();
    QStringList ids;
    for (int i = 1; i <= hostileRows().size(); ++i)
        ids.append(QStringLiteral("xtream-live-src1-%1").arg(i));
    QList<MediaItem> channels = runTask(liveDb->channelsByIds(ids));
    ASSERT_EQ(channels.size(), hostileRows().size());
    // The test does not rely on the order in which the database returns the channels, so they are
    // put back into table order. The stream ids are single digits here, so they sort alike as
    // numbers and as texts.
    std::sort(channels.begin(), channels.end(),
              [](const MediaItem& a, const MediaItem& b) { return a.streamId() < b.streamId(); });
    for (int i = 0; i < channels.size(); ++i) {
        expectBounded(QStringLiteral("live"), i, channels[i].title(), channels[i].thumbnailUrl(),
                      QStringLiteral("Channel"));
        // The group name comes from the oversized category, so its bound must hold in the stored
        // channels as well as in the category list.
        EXPECT_EQ(channels[i].group().value_or(QString()).size(), 1024);
    }

    // Films and series as the on-demand database keeps them.
    ingestVod();
    // Opened after the ingest and kept for the queries below, so the columns are checked as they
    // were stored and not as a model class presents them.
    const auto db = raw();
    for (const auto& [prefix, fallback] :
         {std::pair{QStringLiteral("xtream-vod-src1-"), QStringLiteral("Movie")},
          std::pair{QStringLiteral("xtream-series-src1-"), QStringLiteral("Series")}}) {
        for (int i = 0; i < hostileRows().size(); ++i) {
            const QString id = prefix + QString::number(i + 1);
            const QString title = db->queryValue("SELECT title FROM vod_items WHERE id = ?", {id}).text();
            // The value is kept in its database form so that NULL can be told from an empty text.
            // Dropped artwork has to be stored as NULL.
            const SqliteValue thumb =
                db->queryValue("SELECT thumbnail_url FROM vod_items WHERE id = ?", {id});
            expectBounded(prefix, i, title,
                          thumb.isNull() ? std::nullopt : std::optional<QString>(thumb.text()), fallback);
        }
    }
    // The category exists but its name held only control characters, so its films are grouped
    // under the replacement "Category". The "Movies" default is for films without a category.
    EXPECT_EQ(
        db->queryValue("SELECT group_name FROM vod_items WHERE id = ?", {QStringLiteral("xtream-vod-src1-4")})
            .text(),
        QStringLiteral("Category"));
}

// The programme-guide database: schema, window and search queries, feed bookkeeping, removals
// and whole-feed replacement while readers keep reading.

#include "base/text.h"
#include "storage/epg/epg_feed_key.h"
#include "storage/epg/epg_feed_replace.h"
#include "storage/epg/epg_program_db.h"
#include "storage/epg/epg_program_db_p.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_error.h"

#include "support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

const QString kFeedA = QStringLiteral("http://guide.invalid/a.xml");
const QString kFeedB = QStringLiteral("http://guide.invalid/b.xml");

EpgProgramRow program(const QString& channel, int64_t start, int64_t end, std::optional<QString> title,
                      std::optional<QString> description = std::nullopt) {
    return EpgProgramRow{.channelId = channel,
                         .startMs = start,
                         .endMs = end,
                         .title = std::move(title),
                         .description = std::move(description)};
}

// count programmes of `channel`, one hour each from 0, titled prefix + index.
QList<EpgProgramRow> hourly(const QString& channel, int count, const QString& prefix) {
    QList<EpgProgramRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append(
            program(channel, int64_t(i) * 3600000, int64_t(i + 1) * 3600000, prefix + QString::number(i)));
    return rows;
}

constexpr const char* kTitleIndexCount =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'idx_epg_prog_title'";

struct EpgFixture {
    QTemporaryDir dir;
    FakeClock clock{DateTime::utc(2024, 3, 1, 12)};
    std::unique_ptr<EpgProgramDb> db =
        std::make_unique<EpgProgramDb>(QStringLiteral("p1"), dir.path(), &clock);

    QString path() const { return QDir(dir.path()).filePath(EpgProgramDb::kFileName); }
    std::unique_ptr<SqliteDb> raw() const { return SqliteDb::open(path()); }
    int64_t count(const char* sql) const { return raw()->queryValue(sql).toInt(); }
    QStringList titles(const QList<EpgProgram>& programs) const {
        QStringList out;
        for (const auto& p : programs)
            out.append(p.title());
        return out;
    }
};

} // namespace

TEST(EpgProgramDb, NewFileHasTheWholeSchema) {
    EpgFixture f;
    runTask(f.db->ensureOpen());
    auto raw = f.raw();
    EXPECT_EQ(raw->queryValue("PRAGMA user_version").toInt(), EpgProgramDb::kSchemaVersion);
    QStringList names;
    auto st =
        raw->prepare("SELECT name FROM sqlite_master WHERE type IN ('table', 'index') AND name NOT LIKE "
                     "'sqlite_autoindex%' ORDER BY name");
    while (st.step())
        names.append(st.columnText(0));
    EXPECT_EQ(names, (QStringList{u"epg_channels"_s, u"epg_feeds"_s, u"epg_programs"_s, u"epg_titles"_s,
                                  u"idx_epg_ch_exact"_s, u"idx_epg_prog_title"_s}));
}

// Every read of programmes goes through an index, over an empty file and over one with several
// feeds: the channel window (which now/next, the grid, the short guides and catch-up all read)
// walks the feeds and each feed's rows of the channel through the key; the titles' programmes
// come from the title index alone (the titles by their ids); a feed's rows from the key.
TEST(EpgProgramDb, EveryLookupUsesAnIndex) {
    EpgFixture f;
    runTask(f.db->ensureOpen());
    auto plan = [&f](std::string_view sql) {
        auto raw = f.raw();
        QString out;
        auto explain = raw->prepare("EXPLAIN QUERY PLAN " + std::string(sql));
        while (explain.step())
            out += explain.columnText(3) + u'\n';
        return out;
    };
    auto check = [&plan] {
        const QString window = plan(epg_sql::kChannelWindow);
        EXPECT_TRUE(window.contains(
            u"SEARCH p USING INDEX sqlite_autoindex_epg_programs_1 (feed_url=? AND channel_id=? AND start_ms<?)"_s))
            << window.toStdString();
        EXPECT_TRUE(window.contains(
            u"SEARCH epg_programs USING COVERING INDEX sqlite_autoindex_epg_programs_1 (feed_url>?)"_s))
            << window.toStdString();
        // The first feed is the key's first entry (a scan that stops at one); no table is scanned.
        EXPECT_TRUE(
            window.contains(u"SCAN epg_programs USING COVERING INDEX sqlite_autoindex_epg_programs_1\n"_s))
            << window.toStdString();
        EXPECT_FALSE(window.contains(u"SCAN p"_s) || window.contains(u"SCAN epg_programs\n"_s))
            << window.toStdString();
        const QString title = plan(epg_sql::kTitleRangeHits);
        EXPECT_TRUE(title.contains(u"COVERING INDEX idx_epg_prog_title"_s)) << title.toStdString();
        EXPECT_TRUE(title.contains(u"SEARCH t USING INTEGER PRIMARY KEY"_s)) << title.toStdString();
        const QString feed = plan("SELECT 1 FROM epg_programs WHERE feed_url = 'f'");
        EXPECT_TRUE(feed.contains(u"sqlite_autoindex_epg_programs_1"_s)) << feed.toStdString();
    };
    {
        SCOPED_TRACE("empty");
        check();
    }
    runTask(f.db->replaceFeed(kFeedA, hourly(u"c"_s, 50, u"A"_s) + hourly(u"d"_s, 50, u"D"_s), {}));
    runTask(f.db->replaceFeed(kFeedB, hourly(u"c"_s, 50, u"B"_s), {}));
    {
        SCOPED_TRACE("two feeds");
        check();
    }
}

// Some files of version 1 were written without two indexes that the key and the window index
// cover anyway: they keep their rows and get the title index.
TEST(EpgProgramDb, FileMissingIndexesKeepsItsRowsAndGetsTheTitleIndex) {
    EpgFixture f;
    {
        auto raw = f.raw();
        raw->exec("CREATE TABLE epg_feeds (url TEXT PRIMARY KEY NOT NULL, program_count INTEGER NOT NULL "
                  "DEFAULT 0, "
                  "applied_at_ms INTEGER NOT NULL DEFAULT 0);"
                  "CREATE TABLE epg_channels (feed_url TEXT NOT NULL, exact_id TEXT NOT NULL, display_name "
                  "TEXT NOT "
                  "NULL, PRIMARY KEY (feed_url, exact_id));"
                  "CREATE INDEX idx_epg_ch_exact ON epg_channels(exact_id);"
                  "CREATE TABLE epg_programs (feed_url TEXT NOT NULL, channel_id TEXT NOT NULL, start_ms "
                  "INTEGER NOT "
                  "NULL, end_ms INTEGER NOT NULL, title TEXT NOT NULL, description TEXT, image_url TEXT, "
                  "catchup_id "
                  "TEXT, has_archive INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (feed_url, channel_id, "
                  "start_ms, end_ms, "
                  "title));"
                  "CREATE INDEX idx_epg_prog_ch_window ON epg_programs(channel_id, start_ms, end_ms);"
                  "INSERT INTO epg_programs (feed_url, channel_id, start_ms, end_ms, title) VALUES ('f', "
                  "'c', 0, 10, "
                  "'Kept');"
                  "PRAGMA user_version = 1;");
    }
    EXPECT_EQ(f.titles(runTask(f.db->programsForChannel(QStringLiteral("c"), 0, 10))),
              QStringList{u"Kept"_s});
    EXPECT_EQ(f.titles(runTask(f.db->searchTitles(u"KEPT"_s, 0, 10, 10))), QStringList{u"Kept"_s});
    f.db->close();
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_epg_prog_ch_start', "
                      "'idx_epg_prog_feed', 'idx_epg_prog_ch_window')"),
              0);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_epg_prog_title'"), 1);
}

// A file of version 1 kept each feed under its whole location, the account included. Opening it
// rekeys every table through the ladder, overwriting the old texts in the file itself.
TEST(EpgProgramDb, StoredFeedKeysLoseTheirCredentialsOnTheWayUp) {
    EpgFixture f;
    const QString plain = u"http://guide.invalid/plain.xml"_s;
    const QString withUser = u"http://joe:UsrPw12345@guide.invalid/a.xml"_s;
    const QString withQuery = u"http://guide.invalid/x.php?username=joe&password=QryPw67890"_s;
    const QStringList secrets = {u"UsrPw12345"_s, u"QryPw67890"_s};
    {
        auto raw = f.raw();
        raw->exec(
            "CREATE TABLE epg_feeds (url TEXT PRIMARY KEY NOT NULL, program_count INTEGER NOT NULL "
            "DEFAULT 0, applied_at_ms INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE epg_channels (feed_url TEXT NOT NULL, exact_id TEXT NOT NULL, display_name "
            "TEXT NOT NULL, PRIMARY KEY (feed_url, exact_id));"
            "CREATE INDEX idx_epg_ch_exact ON epg_channels(exact_id);"
            "CREATE TABLE epg_programs (feed_url TEXT NOT NULL, channel_id TEXT NOT NULL, start_ms "
            "INTEGER NOT NULL, end_ms INTEGER NOT NULL, title TEXT NOT NULL, description TEXT, image_url "
            "TEXT, catchup_id TEXT, has_archive INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (feed_url, "
            "channel_id, start_ms, end_ms, title));"
            "CREATE INDEX idx_epg_prog_ch_start ON epg_programs(channel_id, start_ms);"
            "CREATE INDEX idx_epg_prog_ch_window ON epg_programs(channel_id, start_ms, end_ms);"
            "CREATE INDEX idx_epg_prog_feed ON epg_programs(feed_url);"
            "PRAGMA user_version = 1;");
        int hour = 0;
        for (const QString& url : {plain, withUser, withQuery}) {
            raw->run("INSERT INTO epg_feeds (url, program_count) VALUES (?, 2)", {url});
            raw->run("INSERT INTO epg_channels (feed_url, exact_id, display_name) VALUES (?, 'c', 'C')",
                     {url});
            for (int i = 0; i < 2; ++i, ++hour)
                raw->run(
                    "INSERT INTO epg_programs (feed_url, channel_id, start_ms, end_ms, title) VALUES (?, "
                    "'c', ?, ?, 'T')",
                    {url, int64_t(hour) * 3600000, int64_t(hour + 1) * 3600000});
        }
    }
    // Found under their locations as the jobs name them, and as their keys.
    for (const QString& url : {plain, withUser, withQuery})
        EXPECT_TRUE(runTask(f.db->hasFeed(url))) << url.toStdString();
    EXPECT_EQ(runTask(f.db->listFeedUrls()),
              (QSet<QString>{plain, epgFeedKey(withUser), epgFeedKey(withQuery)}));
    EXPECT_EQ(runTask(f.db->countPrograms()), 6);
    f.db->close();
    // The file closes on its own thread, and its log goes with the last connection: the files
    // read below must hold still.
    SqliteConnection::waitForClosedFiles();
    EXPECT_EQ(f.count("PRAGMA user_version"), EpgProgramDb::kSchemaVersion);
    for (const char* table :
         {"SELECT COUNT(DISTINCT feed_url) FROM epg_programs",
          "SELECT COUNT(DISTINCT feed_url) FROM epg_channels", "SELECT COUNT(*) FROM epg_feeds"})
        EXPECT_EQ(f.count(table), 3) << table;

    QByteArray bytes;
    for (const QString& file : QDir(f.dir.path()).entryList({EpgProgramDb::kFileName + u'*'}, QDir::Files)) {
        QFile in(QDir(f.dir.path()).filePath(file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        bytes += in.readAll();
    }
    for (const QString& secret : secrets)
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
    EXPECT_TRUE(bytes.contains(plain.toUtf8()));
}

// The key a feed is stored under: no user info and no credential value, the rest as written;
// a hash of the whole location in their place keeps two accounts apart, and a key keys to itself.
TEST(EpgFeedKey, DropsCredentialsAndKeepsAccountsApart) {
    struct Case {
        const char* name;
        QString location;
        QString shape; // the key with its hash written as HASH; empty: the location itself
    };
    const Case cases[] = {
        {"no credentials", u"http://guide.invalid/a.xml?region=de"_s, {}},
        {"a local path", u"/home/joe/guide.xml"_s, {}},
        {"a file URI", u"file:///home/joe/guide.xml"_s, {}},
        {"user info", u"http://joe:pw123456@guide.invalid/a.xml"_s, u"http://guide.invalid/a.xml#HASH"_s},
        {"user only", u"https://tok123456@guide.invalid/a.xml"_s, u"https://guide.invalid/a.xml#HASH"_s},
        {"account in the query", u"http://guide.invalid/xmltv.php?username=joe&password=pw123456"_s,
         u"http://guide.invalid/xmltv.php?username=HASH&password=HASH"_s},
        {"a token among others", u"http://guide.invalid/epg?region=1&token=tk123456&day=2"_s,
         u"http://guide.invalid/epg?region=1&token=HASH&day=2"_s},
        {"names in any case", u"http://guide.invalid/epg?API_KEY=k123456&Access_Token=t123456"_s,
         u"http://guide.invalid/epg?API_KEY=HASH&Access_Token=HASH"_s},
        {"both", u"http://joe:pw@guide.invalid/x.php?password=pw123456"_s,
         u"http://guide.invalid/x.php?password=HASH"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = epgFeedKey(c.location);
        if (c.shape.isEmpty()) {
            EXPECT_EQ(key, c.location);
            continue;
        }
        const qsizetype at = c.shape.indexOf(u"HASH");
        const QString hash = key.mid(at, 19);
        EXPECT_TRUE(hash.startsWith(u"zk-")) << key.toStdString();
        EXPECT_EQ(key, QString(c.shape).replace(u"HASH"_s, hash));
        EXPECT_EQ(epgFeedKey(key), key);
        EXPECT_EQ(epgFeedKey(c.location), key) << "stable";
    }
    // Two accounts of one server: two feeds.
    EXPECT_NE(epgFeedKey(u"http://guide.invalid/x.php?username=a&password=one111"_s),
              epgFeedKey(u"http://guide.invalid/x.php?username=a&password=two222"_s));
    EXPECT_NE(epgFeedKey(u"http://a:one111@guide.invalid/x.xml"_s),
              epgFeedKey(u"http://a:two222@guide.invalid/x.xml"_s));
}

TEST(EpgProgramDb, WindowBoundsAreInclusive) {
    EpgFixture f;
    runTask(f.db->insertPrograms(
        kFeedA, {program(u"c"_s, 0, 100, u"endsAtFrom"_s), program(u"c"_s, 100, 150, u"inside"_s),
                 program(u"c"_s, 200, 300, u"startsAtTo"_s), program(u"c"_s, 0, 99, u"endsBefore"_s),
                 program(u"c"_s, 201, 300, u"startsAfter"_s), program(u"d"_s, 120, 130, u"otherChannel"_s)}));
    EXPECT_EQ(f.titles(runTask(f.db->programsForChannel(QStringLiteral("  c "), 100, 200))),
              (QStringList{u"endsAtFrom"_s, u"inside"_s, u"startsAtTo"_s}));
}

TEST(EpgProgramDb, WindowReturnsAtMost400ByStart) {
    EpgFixture f;
    auto rows = hourly(QStringLiteral("c"), 450, QStringLiteral("P"));
    std::reverse(rows.begin(), rows.end());
    runTask(f.db->insertPrograms(kFeedA, rows));
    const auto got = runTask(f.db->programsForChannel(QStringLiteral("c"), 0, int64_t(1) << 50));
    ASSERT_EQ(got.size(), 400);
    EXPECT_EQ(got.first().title(), QStringLiteral("P0"));
    EXPECT_EQ(got.last().title(), QStringLiteral("P399"));
}

TEST(EpgProgramDb, DuplicatesOnceByFeedAndOncePerWindow) {
    EpgFixture f;
    runTask(f.db->insertPrograms(kFeedA, {program(u"c"_s, 0, 10, u"News"_s, u"first"_s),
                                          program(u"c"_s, 0, 10, u"News"_s, u"second"_s)}));
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_programs"), 1);
    EXPECT_EQ(*runTask(f.db->programsForChannel(QStringLiteral("c"), 0, 10)).first().description(),
              QStringLiteral("first"));
    runTask(f.db->insertPrograms(kFeedB, {program(u"c"_s, 0, 10, u"News"_s, u"from b"_s)}));
    EXPECT_EQ(runTask(f.db->countPrograms()), 2);
    // The feed written last has the say.
    const auto once = runTask(f.db->programsForChannel(QStringLiteral("c"), 0, 10));
    ASSERT_EQ(once.size(), 1);
    EXPECT_EQ(once.first().description(), QStringLiteral("from b"));
    EXPECT_EQ(runTask(f.db->searchTitles(QStringLiteral("news"), 0, 10, 50)).size(), 2);
    runTask(f.db->replaceFeed(kFeedA, {program(u"c"_s, 0, 10, u"News"_s, u"a again"_s)}, {}));
    EXPECT_EQ(runTask(f.db->programsForChannel(QStringLiteral("c"), 0, 10)).first().description(),
              QStringLiteral("a again"));
}

// A channel's window gathers every feed that has the channel, in order of start, and the 400 it
// keeps are the first ones over all feeds, not the first feed's.
TEST(EpgProgramDb, WindowGathersEveryFeedByStart) {
    EpgFixture f;
    const QString feedC = QStringLiteral("http://guide.invalid/c.xml");
    QList<EpgProgramRow> even;
    QList<EpgProgramRow> odd;
    for (const EpgProgramRow& r : hourly(u"c"_s, 450, u"P"_s))
        ((r.startMs / 3600000) % 2 ? odd : even).append(r);
    // Written in another order than their keys sort in, one of them not the channel's.
    runTask(f.db->replaceFeed(feedC, hourly(u"other"_s, 10, u"X"_s), {}));
    runTask(f.db->replaceFeed(kFeedB, odd, {}));
    runTask(f.db->insertPrograms(kFeedA, even));
    const auto got = runTask(f.db->programsForChannel(QStringLiteral("c"), 0, int64_t(1) << 50));
    ASSERT_EQ(got.size(), 400);
    for (int i = 0; i < got.size(); ++i)
        ASSERT_EQ(got.at(i).title(), u"P" + QString::number(i)) << i;
    EXPECT_EQ(f.titles(runTask(f.db->programsForChannel(QStringLiteral("c"), 3600000 * 7 + 1, 3600000 * 9))),
              (QStringList{u"P7"_s, u"P8"_s, u"P9"_s}));
    EXPECT_TRUE(runTask(f.db->programsForChannel(QStringLiteral("nowhere"), 0, int64_t(1) << 50)).isEmpty());
}

TEST(EpgProgramDb, RowConversion) {
    EpgFixture f;
    EpgProgramRow full = program(u"c"_s, 1709294400000, 1709298000000, std::nullopt, u""_s);
    full.imageUrl = QString();
    full.catchupId = QStringLiteral("cu-1");
    full.hasArchive = 1;
    runTask(f.db->insertPrograms(kFeedA, {full}));
    const auto got = runTask(f.db->programsForChannel(QStringLiteral("c"), 0, int64_t(1) << 50));
    ASSERT_EQ(got.size(), 1);
    const EpgProgram& p = got.first();
    EXPECT_EQ(p.title(), QStringLiteral("Program"));
    EXPECT_FALSE(p.description().has_value());
    EXPECT_FALSE(p.imageUrl().has_value());
    EXPECT_EQ(p.catchupId(), QStringLiteral("cu-1"));
    EXPECT_TRUE(p.hasArchive());
    EXPECT_EQ(p.start(), DateTime::utc(2024, 3, 1, 12));
    EXPECT_TRUE(p.start().isUtc());
    EXPECT_EQ(p.end(), DateTime::utc(2024, 3, 1, 13));
    // Values of loose types written by other writers.
    f.raw()->exec("INSERT INTO epg_programs VALUES ('f', 'x', 10.9, 20, 'T', '', NULL, NULL, 'yes', 't')");
    const auto loose = runTask(f.db->programsForChannel(QStringLiteral("x"), 0, 100));
    ASSERT_EQ(loose.size(), 1);
    EXPECT_EQ(loose.first().start().micros(), 10000);
    EXPECT_FALSE(loose.first().hasArchive());
}

TEST(EpgProgramDb, BlankInputsReturnEmptyWithoutOpening) {
    QTemporaryDir dir;
    // A folder that cannot be made: any opening would fail.
    QFile blocker(QDir(dir.path()).filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EpgProgramDb db(QStringLiteral("p1"), QDir(dir.path()).filePath(QStringLiteral("file/profile")));
    EXPECT_TRUE(runTask(db.programsForChannel(QStringLiteral("  "), 0, 10)).isEmpty());
    EXPECT_TRUE(runTask(db.searchTitles(QStringLiteral(" \t"), 0, 10, 10)).isEmpty());
    EXPECT_THROW(runTask(db.countPrograms()), std::exception);
}

TEST(EpgProgramDb, FailedOpeningDoesNotStick) {
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("profile"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EpgProgramDb db(QStringLiteral("p1"), folder);
    EXPECT_THROW(runTask(db.hasPrograms()), std::exception);
    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_FALSE(runTask(db.hasPrograms()));
}

TEST(EpgProgramDb, SearchFoldsCaseAndDiacriticsAndTakesTheQueryLiterally) {
    EpgFixture f;
    runTask(f.db->insertPrograms(
        kFeedA, {program(u"c"_s, 0, 10, u"Le Journal de 20h"_s), program(u"c"_s, 20, 30, u"Café Crème"_s),
                 program(u"c"_s, 40, 50, u"Новости дня"_s), program(u"c"_s, 60, 70, u"100% Foot"_s),
                 program(u"c"_s, 80, 90, u"1000 Foot"_s), program(u"c"_s, 500, 600, u"Journal du soir"_s),
                 program(u"c"_s, 91, 92, u"Back\\slash"_s), program(u"c"_s, 93, 94, u"Backslash"_s),
                 program(u"c"_s, 95, 96, u"snake_case"_s), program(u"c"_s, 97, 98, u"snakeXcase"_s)}));
    struct Case {
        const char16_t* query;
        QStringList expected;
    };
    const Case cases[] = {
        {u"JOURNAL", {u"Le Journal de 20h"_s}},
        {u"cafe creme", {u"Café Crème"_s}},
        {u"НОВОСТИ", {u"Новости дня"_s}},
        {u"100%", {u"100% Foot"_s}},
        {u"0_ F", {}},
        {u"k\\s", {u"Back\\slash"_s}},
        {u"e_c", {u"snake_case"_s}},
        {u"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString());
        EXPECT_EQ(f.titles(runTask(f.db->searchTitles(QString::fromUtf16(c.query), 0, 100, 10))), c.expected);
    }
    EXPECT_EQ(f.titles(runTask(f.db->searchTitles(QStringLiteral("journal"), 0, 1000, 10))),
              (QStringList{u"Le Journal de 20h"_s, u"Journal du soir"_s}));
    EXPECT_EQ(runTask(f.db->searchTitles(QStringLiteral("o"), 0, 1000, 2)).size(), 2);
}

TEST(EpgProgramDb, FeedsChannelsAndRemovals) {
    EpgFixture f;
    runTask(f.db->insertPrograms(kFeedA, hourly(QStringLiteral("a1"), 3, QStringLiteral("A"))));
    runTask(f.db->insertPrograms(kFeedB, hourly(QStringLiteral("b1"), 2, QStringLiteral("B"))));
    runTask(f.db->insertChannels(
        kFeedA, {{u" a1 "_s, u" Channel A "_s}, {u" "_s, u"Blank id"_s}, {u"a2"_s, u"  "_s}}));
    runTask(f.db->insertChannels(kFeedB, {{u"b1"_s, u"Channel B"_s}}));
    runTask(f.db->touchFeed(kFeedA, 3));
    runTask(f.db->touchFeed(kFeedB, 0));

    EXPECT_TRUE(runTask(f.db->hasFeed(kFeedA)));
    EXPECT_FALSE(runTask(f.db->hasFeed(kFeedB))); // touched with a count of 0
    EXPECT_FALSE(runTask(f.db->hasFeed(QStringLiteral("http://other.invalid"))));
    EXPECT_EQ(runTask(f.db->listFeedUrls()), (QSet<QString>{kFeedA, kFeedB}));
    const auto names = runTask(f.db->loadChannelNames());
    EXPECT_EQ(names, (QHash<QString, QString>{{u"a1"_s, u"Channel A"_s}, {u"b1"_s, u"Channel B"_s}}));
    EXPECT_EQ(f.count("SELECT applied_at_ms FROM epg_feeds WHERE url = 'http://guide.invalid/a.xml'"),
              f.clock.nowUtc().micros() / 1000);

    // The rows removed: B's two programmes, its channel and its feed row; then nothing.
    EXPECT_EQ(runTask(f.db->keepFeeds({kFeedA})), 4);
    EXPECT_EQ(runTask(f.db->keepFeeds({kFeedA})), 0);
    EXPECT_EQ(runTask(f.db->countPrograms()), 3);
    EXPECT_EQ(runTask(f.db->listFeedUrls()), QSet<QString>{kFeedA});
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_channels"), 1);

    runTask(f.db->insertPrograms(kFeedB, hourly(QStringLiteral("b1"), 2, QStringLiteral("B"))));
    runTask(f.db->clearFeed(kFeedA));
    EXPECT_EQ(runTask(f.db->countPrograms()), 2);
    EXPECT_TRUE(runTask(f.db->listFeedUrls()).isEmpty());
    EXPECT_TRUE(runTask(f.db->loadChannelNames()).isEmpty());

    runTask(f.db->touchFeed(kFeedB, 2));
    EXPECT_EQ(runTask(f.db->keepFeeds({})), 3);
    EXPECT_FALSE(runTask(f.db->hasPrograms()));
    EXPECT_EQ(f.count("SELECT (SELECT COUNT(*) FROM epg_feeds) + (SELECT COUNT(*) FROM epg_channels)"), 0);
}

TEST(EpgProgramDb, FailingInsertRangeKeepsEarlierRanges) {
    EpgFixture f;
    runTask(f.db->ensureOpen());
    f.raw()->exec("CREATE TRIGGER boom BEFORE INSERT ON epg_programs WHEN NEW.title = 'P500' "
                  "BEGIN SELECT RAISE(ABORT, 'boom'); END");
    EXPECT_THROW(
        runTask(f.db->insertPrograms(kFeedA, hourly(QStringLiteral("c"), 1000, QStringLiteral("P")))),
        SqliteError);
    EXPECT_EQ(runTask(f.db->countPrograms()), 400); // the range with P500 was rolled back
}

TEST(EpgProgramDb, ObjectsOfOneFileShareTheConnection) {
    EpgFixture f;
    EpgProgramDb other(QStringLiteral("p1"), f.dir.path());
    runTask(f.db->insertPrograms(kFeedA, hourly(QStringLiteral("c"), 2, QStringLiteral("P"))));
    EXPECT_EQ(runTask(other.countPrograms()), 2);
    other.close();
    EXPECT_TRUE(SqliteConnection::isOpenInProcess(f.path()));
    EXPECT_EQ(runTask(f.db->countPrograms()), 2);
    EXPECT_EQ(runTask(other.countPrograms()), 2); // reopens
    f.db->dispose();
    EXPECT_THROW(runTask(f.db->countPrograms()), ZelvError);
}

// ---- Whole-feed replacement ----

// How many programmes name the title id of their own folded title.
constexpr const char* kProgrammesWithTheirTitle =
    "SELECT COUNT(*) FROM epg_programs AS p JOIN epg_titles AS t ON t.id = p.title_id WHERE t.folded = "
    "zelv_fold(p.title)";

// Files of version 2 have no folded titles, files of version 3 one in each programme's row:
// opening either gives each distinct folded title its row and each programme its id, so the
// title search finds them at once, and the per-row copy goes.
TEST(EpgProgramDb, TitleIdsAreAddedOnTheWayUp) {
    constexpr const char* kTables =
        "CREATE TABLE epg_feeds (url TEXT PRIMARY KEY NOT NULL, program_count INTEGER NOT NULL "
        "DEFAULT 0, applied_at_ms INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE epg_channels (feed_url TEXT NOT NULL, exact_id TEXT NOT NULL, display_name "
        "TEXT NOT NULL, PRIMARY KEY (feed_url, exact_id));"
        "CREATE INDEX idx_epg_ch_exact ON epg_channels(exact_id);"
        "CREATE TABLE epg_programs (feed_url TEXT NOT NULL, channel_id TEXT NOT NULL, start_ms "
        "INTEGER NOT NULL, end_ms INTEGER NOT NULL, title TEXT NOT NULL, description TEXT, image_url "
        "TEXT, catchup_id TEXT, has_archive INTEGER NOT NULL DEFAULT 0, %1 PRIMARY KEY (feed_url, "
        "channel_id, start_ms, end_ms, title));"
        "CREATE INDEX idx_epg_prog_ch_start ON epg_programs(channel_id, start_ms);"
        "CREATE INDEX idx_epg_prog_ch_window ON epg_programs(channel_id, start_ms, end_ms);"
        "CREATE INDEX idx_epg_prog_feed ON epg_programs(feed_url);"
        "INSERT INTO epg_programs (feed_url, channel_id, start_ms, end_ms, title) VALUES "
        "('f', 'c', 0, 10, 'Café Crème'), ('f', 'c', 10, 20, 'LE JOURNAL'), ('f', 'd', 10, 20, 'Le "
        "Journal'), "
        "('g', 'c', 30, 40, 'Café Crème');"
        "%2"
        "PRAGMA user_version = %3;";
    const struct {
        int version;
        const char* column;
        const char* fill;
    } cases[] = {
        {2, "", ""},
        {3, "title_folded TEXT NOT NULL DEFAULT '',",
         "UPDATE epg_programs SET title_folded = zelv_fold(title);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EpgFixture f;
        f.raw()->exec(
            QString::fromUtf8(kTables)
                .arg(QLatin1StringView(c.column), QLatin1StringView(c.fill), QString::number(c.version))
                .toStdString());
        EXPECT_EQ(f.titles(runTask(f.db->searchTitles(u"cafe CREME"_s, 0, 100, 10))),
                  (QStringList{u"Café Crème"_s, u"Café Crème"_s}));
        EXPECT_EQ(f.titles(runTask(f.db->searchTitles(u"journal"_s, 0, 100, 10))),
                  (QStringList{u"LE JOURNAL"_s, u"Le Journal"_s}));
        f.db->close();
        EXPECT_EQ(f.count("PRAGMA user_version"), EpgProgramDb::kSchemaVersion);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_programs"), 4);
        EXPECT_EQ(f.count(kProgrammesWithTheirTitle), 4);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_titles"), 2);
        EXPECT_EQ(
            f.count("SELECT COUNT(*) FROM pragma_table_info('epg_programs') WHERE name = 'title_folded'"), 0);
    }
}

// Whichever way a feed's programmes are written, each row names its folded title.
// A title whose text the rows share is found again by the text's address; a text at the same
// address that is not held (a view of a buffer written over) is looked up by what it says.
TEST(EpgProgramDb, TitleIdsFollowTheTextNotItsAddress) {
    EpgFixture f;
    runTask(f.db->ensureOpen());
    auto raw = f.raw();
    epg_sql::EpgTitleIds ids;
    const QString shared = u"Show"_s;
    const int64_t show = ids.idOf(*raw, shared);
    EXPECT_EQ(ids.idOf(*raw, QString(shared)), show);
    EXPECT_EQ(ids.idOf(*raw, u"SHOW"_s), show); // the same folded form

    QChar buffer[] = {u'N', u'e', u'w', u's'};
    const int64_t news = ids.idOf(*raw, QString::fromRawData(buffer, 4));
    EXPECT_NE(news, show);
    const QChar mail[] = {u'M', u'a', u'i', u'l'};
    std::copy(std::begin(mail), std::end(mail), buffer);
    const int64_t mailId = ids.idOf(*raw, QString::fromRawData(buffer, 4));
    EXPECT_NE(mailId, news);
    EXPECT_EQ(raw->queryValue("SELECT folded FROM epg_titles WHERE id = ?", {mailId}).textForm(), u"mail"_s);
    EXPECT_EQ(ids.idOf(*raw, u"News"_s), news);
}

// Titles learnt a chunk at a time get the ids that looking them up one by one gives: those the
// table has, and new ones numbered on from the largest in the order they first come, whatever
// their case or spelling, past the statements' own batch sizes.
TEST(EpgProgramDb, TitlesLearntByTheChunkGetTheIdsOfOneByOne) {
    QList<EpgProgramRow> rows;
    for (int i = 0; i < 450; ++i) {
        const QString t =
            i % 3 == 0 ? u"Old "_s + QString::number(i % 7) : u"Show "_s + QString::number(i / 2);
        rows.append(program(u"c"_s, i, i + 1, i % 5 == 0 ? t.toUpper() : t));
    }
    rows.append(program(u"c"_s, 500, 501, std::nullopt));
    rows.append(program(u"c"_s, 501, 502, rows.at(1).title));
    const auto idsOf = [&](bool learn) {
        EpgFixture f;
        runTask(f.db->ensureOpen());
        auto raw = f.raw();
        // Titles stored before, with a gap below the largest id.
        raw->exec("INSERT INTO epg_titles (id, folded) VALUES (3, 'old 1'), (7, 'old 4'), (9, 'zzz')");
        epg_sql::EpgTitleIds titles;
        QList<int64_t> learnt;
        if (learn) {
            std::vector<int64_t> chunk;
            titles.learn(*raw, rows, 0, 200, chunk);
            learnt.append(QList<int64_t>(chunk.begin(), chunk.end()));
            titles.learn(*raw, rows, 200, rows.size() - 200, chunk);
            learnt.append(QList<int64_t>(chunk.begin(), chunk.end()));
        }
        QList<int64_t> ids;
        for (const EpgProgramRow& r : rows)
            ids.append(titles.idOf(*raw, r.title.value_or(u"Program"_s)));
        if (learn) EXPECT_EQ(learnt, ids); // what each row was given
        QStringList table;
        auto st = raw->prepare("SELECT id, folded FROM epg_titles ORDER BY id");
        while (st.step())
            table.append(QString::number(st.columnInt(0)) + u' ' + st.columnText(1));
        return std::pair(ids, table);
    };
    const auto [oneByOne, tableOneByOne] = idsOf(false);
    const auto [learnt, tableLearnt] = idsOf(true);
    EXPECT_EQ(learnt, oneByOne);
    EXPECT_EQ(tableLearnt, tableOneByOne);
    EXPECT_EQ(oneByOne.at(15), 3);   // "OLD 1", stored as "old 1"
    EXPECT_EQ(oneByOne.first(), 10); // the first new one after the largest
}

// A chunk whose titles cannot be written leaves nothing behind: learnt again once they can, its
// rows get the ids the table then holds.
TEST(EpgProgramDb, ATitleChunkThatFailsIsLearntAgainWhole) {
    EpgFixture f;
    runTask(f.db->ensureOpen());
    auto raw = f.raw();
    const QList<EpgProgramRow> rows{program(u"c"_s, 0, 1, u"Known"_s), program(u"c"_s, 1, 2, u"Refused"_s),
                                    program(u"c"_s, 2, 3, u"REFUSED"_s)};
    epg_sql::EpgTitleIds titles;
    std::vector<int64_t> ids;
    titles.learn(*raw, rows, 0, 1, ids);
    raw->exec("CREATE TRIGGER refuse BEFORE INSERT ON epg_titles WHEN NEW.folded = 'refused' "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(titles.learn(*raw, rows, 0, 3, ids), SqliteError);
    raw->exec("DROP TRIGGER refuse");
    titles.learn(*raw, rows, 0, 3, ids);
    const int64_t refused = raw->queryValue("SELECT id FROM epg_titles WHERE folded = 'refused'").toInt();
    EXPECT_GT(refused, 0);
    EXPECT_EQ(ids, (std::vector<int64_t>{
                       raw->queryValue("SELECT id FROM epg_titles WHERE folded = 'known'").toInt(), refused,
                       refused}));
    EXPECT_EQ(titles.idOf(*raw, u"refused"_s), refused);
}

TEST(EpgProgramDb, EveryWriteStoresTheTitleId) {
    const QList<EpgProgramRow> inOrder{program(u"a"_s, 0, 10, u"Café Crème"_s),
                                       program(u"b"_s, 0, 10, u"ÉTÉ"_s),
                                       program(u"b"_s, 10, 20, std::nullopt)};
    const QList<EpgProgramRow> outOfOrder{inOrder[2], inOrder[0], inOrder[1]};
    const struct {
        const char* name;
        std::function<void(EpgProgramDb&)> write;
    } cases[] = {
        {"insertPrograms", [&](EpgProgramDb& db) { runTask(db.insertPrograms(kFeedA, inOrder)); }},
        {"replaceFeed by channel and start",
         [&](EpgProgramDb& db) { runTask(db.replaceFeed(kFeedA, inOrder, {})); }},
        {"replaceFeed staged", [&](EpgProgramDb& db) { runTask(db.replaceFeed(kFeedA, outOfOrder, {})); }},
        {"replaceFeed over an old feed",
         [&](EpgProgramDb& db) {
             runTask(db.replaceFeed(kFeedA, hourly(u"a"_s, 3, u"Old"_s), {}));
             runTask(db.replaceFeed(kFeedA, outOfOrder, {}));
         }},
        {"replaceFeed by channel and start over an old feed sharing a title",
         [&](EpgProgramDb& db) {
             QList<EpgProgramRow> old = hourly(u"a"_s, 3, u"Old"_s);
             old.append(program(u"z"_s, 0, 10, u"cafe creme"_s));
             runTask(db.replaceFeed(kFeedA, old, {}));
             runTask(db.replaceFeed(kFeedA, inOrder, {}));
         }},
        {"replaceFeed in order, then out of order",
         [&](EpgProgramDb& db) {
             runTask(db.replaceFeed(kFeedB, hourly(u"z"_s, 2, u"Été"_s), {}));
             runTask([](EpgProgramDb* db, QList<EpgProgramRow> first,
                        QList<EpgProgramRow> then) -> QCoro::Task<> {
                 auto replace = co_await db->beginFeedReplace(kFeedA);
                 co_await replace->addPrograms(std::move(first));
                 co_await replace->addPrograms(std::move(then));
                 co_await replace->finish();
             }(&db, inOrder.mid(1), inOrder.mid(0, 1)));
             runTask(db.clearFeed(kFeedB));
         }},
        {"ranges of one shared list, the second going back; ranges past the end cut",
         [&](EpgProgramDb& db) {
             runTask([](EpgProgramDb* db, QList<EpgProgramRow> rows) -> QCoro::Task<> {
                 auto replace = co_await db->beginFeedReplace(kFeedA);
                 co_await replace->addPrograms(rows, 1, 5);
                 co_await replace->addPrograms(rows, 0, 1);
                 co_await replace->addPrograms(rows, 3, 1);
                 co_await replace->finish();
             }(&db, inOrder));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EpgFixture f;
        c.write(*f.db);
        EXPECT_EQ(f.titles(runTask(f.db->searchTitles(u"cafe"_s, 0, 100, 10))), QStringList{u"Café Crème"_s});
        EXPECT_EQ(f.titles(runTask(f.db->searchTitles(u"ete"_s, 0, 100, 10))), QStringList{u"ÉTÉ"_s});
        EXPECT_EQ(f.titles(runTask(f.db->searchTitles(u"program"_s, 0, 100, 10))), QStringList{u"Program"_s});
        EXPECT_TRUE(runTask(f.db->searchTitles(u"old"_s, 0, int64_t(1) << 40, 10)).isEmpty());
        f.db->close();
        EXPECT_EQ(f.count(kProgrammesWithTheirTitle), 3);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_programs"), 3);
        // Titles no programme names any more are gone.
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_titles"), 3);
        // A feed alone in the file has its title index made again in one pass.
        EXPECT_EQ(f.count(kTitleIndexCount), 1);
    }
}

// Titles go with the last programme naming them, whichever removal takes it.
TEST(EpgProgramDb, RemovalsDropTheTitlesNoProgrammeNames) {
    const struct {
        const char* name;
        std::function<void(EpgProgramDb&)> remove;
        int64_t titles;
    } cases[] = {
        {"clearFeed", [](EpgProgramDb& db) { runTask(db.clearFeed(kFeedB)); }, 2},
        {"keepFeeds", [](EpgProgramDb& db) { runTask(db.keepFeeds({kFeedA})); }, 2},
        {"keepFeeds of none", [](EpgProgramDb& db) { runTask(db.keepFeeds({})); }, 0},
        {"clear", [](EpgProgramDb& db) { runTask(db.clear()); }, 0},
        {"replaceFeed",
         [](EpgProgramDb& db) { runTask(db.replaceFeed(kFeedB, hourly(u"b"_s, 1, u"A"_s), {})); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EpgFixture f;
        runTask(f.db->insertPrograms(kFeedA, hourly(u"a"_s, 2, u"A"_s)));
        // "a0" is shared with feed A once folded.
        runTask(
            f.db->insertPrograms(kFeedB, {program(u"b"_s, 0, 10, u"À0"_s), program(u"b"_s, 10, 20, u"B"_s)}));
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_titles"), 3);
        c.remove(*f.db);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_titles"), c.titles);
        EXPECT_EQ(f.count(kProgrammesWithTheirTitle), f.count("SELECT COUNT(*) FROM epg_programs"));
    }
}

// Each table is pruned on its own: a feed may have programmes, names or its bookkeeping row
// without the others. Feeds are kept by their keys, so a location with credentials keeps the
// feed stored from it.
TEST(EpgProgramDb, KeepFeedsRemovesWhatEveryTableHoldsOfTheFeedsLeftOut) {
    const QString withCredentials = QStringLiteral("http://user:secret@guide.invalid/a.xml");
    const QString namesOnly = QStringLiteral("http://guide.invalid/names.xml");
    const QString rowOnly = QStringLiteral("http://guide.invalid/row.xml");
    const struct {
        const char* name;
        QSet<QString> kept;
        int64_t removed;
        int64_t programmes;
        int64_t channels;
        int64_t feeds;
    } cases[] = {
        {"every feed", {withCredentials, kFeedB, namesOnly, rowOnly}, 0, 5, 2, 2},
        {"and one never stored",
         {withCredentials, kFeedB, namesOnly, rowOnly, u"http://x.invalid/"_s},
         0,
         5,
         2,
         2},
        {"one by its location", {withCredentials}, 4, 3, 1, 1},
        {"programmes of one only", {kFeedB}, 7, 2, 0, 0},
        {"names and a row only", {namesOnly, rowOnly}, 7, 0, 1, 1},
        {"none stored", {u"http://x.invalid/"_s}, 9, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EpgFixture f;
        runTask(f.db->insertPrograms(withCredentials, hourly(u"a"_s, 3, u"A"_s)));
        runTask(f.db->insertChannels(withCredentials, {{u"a"_s, u"A"_s}}));
        runTask(f.db->touchFeed(withCredentials, 3));
        runTask(f.db->insertPrograms(kFeedB, hourly(u"b"_s, 2, u"B"_s)));
        runTask(f.db->insertChannels(namesOnly, {{u"n"_s, u"N"_s}}));
        runTask(f.db->touchFeed(rowOnly, 0));

        EXPECT_EQ(runTask(f.db->keepFeeds(c.kept)), c.removed);
        EXPECT_EQ(runTask(f.db->countPrograms()), c.programmes);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_channels"), c.channels);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_feeds"), c.feeds);
        EXPECT_EQ(f.count(kProgrammesWithTheirTitle), c.programmes);
    }
}

// The search answers what one statement over every programme's folded title answered: the same
// programmes in the same order (by start, then as written), whatever the window, limit or query.
TEST(EpgProgramDb, SearchAnswersAsTheScanOfEveryTitle) {
    EpgFixture f;
    const QStringList words{u"Journal"_s,     u"journal DU SOIR"_s, u"Été"_s,       u"ete indien"_s,
                            u"Météo"_s,       u"Le Film"_s,         u"100% Foot"_s, u"Foot_Live"_s,
                            u"Back\\slash"_s, u"Новости"_s};
    QList<EpgProgramRow> a, b;
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 600; ++i) {
        // Starts on a coarse grid, so many programmes share one; lengths up to 50.
        const int64_t start = int64_t(next(60)) * 10;
        QList<EpgProgramRow>& into = i % 3 == 0 ? b : a;
        into.append(program(u"c"_s + QString::number(next(9)), start, start + 1 + next(50),
                            words[next(uint32_t(words.size()))] +
                                (next(4) == 0 ? u" "_s + QString::number(i % 7) : QString())));
    }
    runTask(f.db->replaceFeed(kFeedA, a, {}));
    runTask(f.db->insertPrograms(kFeedB, b));
    auto old = f.raw();
    auto scanned = [&old](const QString& query, int64_t from, int64_t to, int64_t limit) {
        auto st =
            old->prepare("SELECT channel_id, start_ms, end_ms, title, description, image_url, catchup_id, "
                         "has_archive FROM epg_programs WHERE INSTR(zelv_fold(title), ?) > 0 AND end_ms >= ? "
                         "AND start_ms <= ? ORDER BY start_ms ASC LIMIT ?");
        st.bind(1, text::foldForSearch(text::trim(query))).bind(2, from).bind(3, to).bind(4, limit);
        QList<EpgProgram> out;
        while (st.step())
            out.append(EpgProgramDb::programFromRow(st));
        return out;
    };
    const struct {
        const char16_t* query;
        int64_t from, to, limit;
    } cases[] = {
        {u"journal", 0, 1000, 1000}, {u"journal", 0, 1000, 7}, {u"JOURNAL", 200, 300, 5},
        {u"ete", 0, 1000, 40},       {u"été", 250, 250, 40},   {u"o", 0, 1000, 13},
        {u"o", 100, 400, 1},         {u"e", 0, 1000, -1},      {u" foot ", 0, 600, 50},
        {u"%", 0, 1000, 50},         {u"_", 0, 1000, 50},      {u"\\", 0, 1000, 50},
        {u"новости", 0, 1000, 20},   {u"absent", 0, 1000, 20}, {u"journal", 700, 900, 20},
        {u"meteo 3", 0, 1000, 20},   {u"le", 30, 30, 0},
    };
    for (const auto& c : cases) {
        const QString query = QString::fromUtf16(c.query);
        SCOPED_TRACE(query.toStdString() + " " + std::to_string(c.from) + "-" + std::to_string(c.to) +
                     " limit " + std::to_string(c.limit));
        const QList<EpgProgram> expected = scanned(query, c.from, c.to, c.limit);
        const QList<EpgProgram> got = runTask(f.db->searchTitles(query, c.from, c.to, c.limit));
        ASSERT_EQ(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].channelId(), expected[i].channelId()) << i;
            EXPECT_EQ(got[i].start(), expected[i].start()) << i;
            EXPECT_EQ(got[i].end(), expected[i].end()) << i;
            EXPECT_EQ(got[i].title(), expected[i].title()) << i;
        }
    }
}

TEST(EpgFeedReplace, SwapsTheFeedWholeAndLeavesOtherFeeds) {
    EpgFixture f;
    runTask(f.db->insertPrograms(kFeedA, hourly(QStringLiteral("c"), 5, QStringLiteral("Old"))));
    runTask(f.db->insertChannels(kFeedA, {{u"c"_s, u"Old name"_s}, {u"gone"_s, u"Gone"_s}}));
    runTask(f.db->insertPrograms(kFeedB, hourly(QStringLiteral("c"), 2, QStringLiteral("Other"))));
    f.clock.advanceMicros(60'000'000);

    auto rows = hourly(QStringLiteral("c"), 3, QStringLiteral("New"));
    rows.append(rows.first()); // identical: stored once
    EXPECT_TRUE(runTask(f.db->replaceFeed(kFeedA, rows, {{u"c"_s, u"New name"_s}, {u" "_s, u"x"_s}})));

    EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_programs WHERE feed_url = 'http://guide.invalid/a.xml'"), 3);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_programs WHERE title LIKE 'Old%'"), 0);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_programs WHERE title LIKE 'Other%'"), 2);
    EXPECT_EQ(runTask(f.db->loadChannelNames()), (QHash<QString, QString>{{u"c"_s, u"New name"_s}}));
    EXPECT_EQ(f.count("SELECT program_count FROM epg_feeds WHERE url = 'http://guide.invalid/a.xml'"), 4);
    EXPECT_EQ(f.count("SELECT applied_at_ms FROM epg_feeds WHERE url = 'http://guide.invalid/a.xml'"),
              f.clock.nowUtc().micros() / 1000);
    EXPECT_TRUE(runTask(f.db->hasFeed(kFeedA)));
}

// A replacement's commit leaves its rows in the log, readable at once, and copies them into the
// file behind the caller: once checkpointed() answers, the file alone holds every feed replaced,
// including one written while the copy of the one before it could still run.
TEST(EpgFeedReplace, CheckpointedLeavesEveryReplacedFeedInTheFileItself) {
    EpgFixture f;
    auto streamed = [](EpgProgramDb* db, QString url, QList<EpgProgramRow> rows) -> QCoro::Task<> {
        auto replace = co_await db->beginFeedReplace(url);
        co_await replace->addPrograms(std::move(rows));
        co_await replace->finish();
    };
    runTask(streamed(f.db.get(), kFeedA, hourly(u"a"_s, 3000, u"A"_s)));
    runTask(streamed(f.db.get(), kFeedB, hourly(u"b"_s, 2000, u"B"_s)));
    EXPECT_EQ(runTask(f.db->countPrograms()), 5000);
    runTask(f.db->checkpointed());

    QTemporaryDir aside;
    const QString alone = QDir(aside.path()).filePath(u"alone.db"_s);
    ASSERT_TRUE(QFile::copy(f.path(), alone));
    auto copy = SqliteDb::open(alone);
    EXPECT_EQ(copy->queryValue("SELECT COUNT(*) FROM epg_programs WHERE feed_url = ?", {kFeedA}).toInt(),
              3000);
    EXPECT_EQ(copy->queryValue("SELECT COUNT(*) FROM epg_programs WHERE feed_url = ?", {kFeedB}).toInt(),
              2000);
    EXPECT_EQ(copy->queryValue("SELECT COUNT(*) FROM epg_feeds").toInt(), 2);
}

TEST(EpgFeedReplace, FailedOrEmptyReplacementKeepsTheOldProgrammes) {
    EpgFixture f;
    runTask(f.db->replaceFeed(kFeedA, hourly(QStringLiteral("c"), 5, QStringLiteral("Old")), {}));
    auto oldTitles = [&f] {
        return f.titles(runTask(f.db->programsForChannel(QStringLiteral("c"), 0, 1 << 30)));
    };
    const QStringList before = oldTitles();
    ASSERT_EQ(before.size(), 5);

    // The swap fails inside its transaction.
    f.raw()->exec("CREATE TRIGGER boom BEFORE INSERT ON epg_programs WHEN NEW.title = 'New2' "
                  "BEGIN SELECT RAISE(ABORT, 'boom'); END");
    EXPECT_THROW(
        runTask(f.db->replaceFeed(kFeedA, hourly(QStringLiteral("c"), 4, QStringLiteral("New")), {})),
        SqliteError);
    EXPECT_EQ(oldTitles(), before);
    f.raw()->exec("DROP TRIGGER boom");

    // Aborted, or dropped unfinished.
    auto staged = [](EpgProgramDb* db, bool abort) -> QCoro::Task<> {
        auto replace = co_await db->beginFeedReplace(kFeedA);
        co_await replace->addPrograms(hourly(QStringLiteral("c"), 2, QStringLiteral("Partial")));
        if (abort) co_await replace->abort();
    };
    runTask(staged(f.db.get(), true));
    runTask(staged(f.db.get(), false));
    EXPECT_EQ(oldTitles(), before);

    // A feed that gave nothing.
    EXPECT_FALSE(runTask(f.db->replaceFeed(kFeedA, {}, {{u" "_s, u"blank"_s}})));
    EXPECT_EQ(oldTitles(), before);

    // The feed is alone in the file: each failed attempt dropped the title index inside its
    // transaction, and the rollback brought it back with the old programmes.
    EXPECT_EQ(f.count(kTitleIndexCount), 1);
    EXPECT_EQ(f.titles(runTask(f.db->searchTitles(u"old"_s, 0, 1 << 30, 10))), before);
    EXPECT_TRUE(runTask(f.db->searchTitles(u"partial"_s, 0, 1 << 30, 10)).isEmpty());
}

TEST(EpgFeedReplace, ReaderOfTheWindowSeesTheOldOrTheNewFeed) {
    EpgFixture f;
    constexpr int kOld = 300;
    constexpr int kNew = 250;
    constexpr int kFiller = 60000; // other channels of the feed, so the replacement takes a while
    auto filler = [](const QString& prefix) {
        QList<EpgProgramRow> rows;
        for (int i = 0; i < kFiller; ++i)
            rows.append(program(u"f" + QString::number(i % 500), int64_t(i) * 1000, int64_t(i) * 1000 + 900,
                                prefix + QString::number(i)));
        return rows;
    };
    runTask(f.db->replaceFeed(kFeedA,
                              hourly(QStringLiteral("c"), kOld, QStringLiteral("Old")) + filler(u"O"_s), {}));
    const QString done = QDir(f.dir.path()).filePath(QStringLiteral("done"));

    std::atomic<int> result{-1};
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        auto db = SqliteDb::open(f.path(), {.readOnly = true});
        auto st =
            db->prepare("SELECT COUNT(*), IFNULL(SUM(title LIKE 'New%'), 0) FROM (SELECT title FROM "
                        "epg_programs WHERE channel_id = 'c' AND end_ms >= 0 AND start_ms <= 1099511627776 "
                        "GROUP BY channel_id, start_ms, end_ms, title ORDER BY start_ms LIMIT 400)");
        for (;;) {
            const bool writerDone = QFile::exists(done);
            st.step();
            const int64_t total = st.columnInt(0);
            const int64_t fresh = st.columnInt(1);
            st.reset();
            reading = true;
            const bool whole = (total == kOld && fresh == 0) || (total == kNew && fresh == kNew);
            if (!whole) {
                result = 1;
                return;
            }
            if (fresh == kNew) {
                result = 0;
                return;
            }
            if (writerDone) {
                result = 2;
                return;
            }
        }
    });
    while (!reading && result == -1)
        std::this_thread::yield();
    EXPECT_TRUE(runTask(f.db->replaceFeed(
        kFeedA, hourly(QStringLiteral("c"), kNew, QStringLiteral("New")) + filler(u"N"_s), {})));
    QFile marker(done);
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    reader.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(runTask(f.db->countPrograms()), kNew + kFiller);
}

// Whatever order the programmes are staged in, with the feed alone in the file or beside another,
// the stored rows are the same and come in by channel (UTF-8 byte order, as SQLite compares) and
// start; among identical programmes the first staged wins.
TEST(EpgFeedReplace, StoresTheSameRowsInTheSameOrderWhateverTheStagingOrder) {
    auto row = [](const QString& channel, int64_t start, const QString& title, const QString& description) {
        return program(channel, start, start + 10, title, description);
    };
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80"); // above U+FFFF: a surrogate pair
    const QString privateUse = QString(QChar(0xE000));
    struct Case {
        const char* name;
        QList<QList<EpgProgramRow>> slices;
    };
    const Case cases[] = {
        {"by channel and start across slices",
         {{row(u"a"_s, 0, u"A0"_s, u"d"_s), row(u"a"_s, 10, u"A1"_s, u"d"_s)},
          {row(u"a"_s, 10, u"A1"_s, u"later"_s), row(u"b"_s, 0, u"B0"_s, u"d"_s)}}},
        {"channels out of byte order",
         {{row(u"ch2"_s, 0, u"T"_s, u"d"_s), row(u"ch10"_s, 0, u"T"_s, u"d"_s),
           row(u"ch1"_s, 5, u"T"_s, u"d"_s)}}},
        {"a start going back across slices",
         {{row(u"a"_s, 20, u"Late"_s, u"d"_s)}, {row(u"a"_s, 0, u"Early"_s, u"d"_s)}}},
        {"identical programmes apart",
         {{row(u"a"_s, 0, u"A"_s, u"first"_s), row(u"b"_s, 0, u"B"_s, u"d"_s),
           row(u"a"_s, 0, u"A"_s, u"second"_s)}}},
        {"texts beyond the basic plane in UTF-16 order",
         {{row(u"\u00e9"_s, 0, u"E"_s, u"d"_s), row(smiley, 0, u"S"_s, u"d"_s),
           row(privateUse, 0, u"P"_s, u"d"_s)}}},
        {"texts beyond the basic plane in code point order",
         {{row(u"\u00e9"_s, 0, u"E"_s, u"d"_s), row(privateUse, 0, u"P"_s, u"d"_s),
           row(smiley, 0, u"S"_s, u"d"_s)}}},
    };
    for (const Case& c : cases) {
        for (const bool beside : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (beside ? " beside another feed" : " alone"));
            EpgFixture f;
            runTask(f.db->replaceFeed(kFeedA, hourly(u"a"_s, 3, u"Old"_s), {{u"a"_s, u"Old name"_s}}));
            if (beside) {
                runTask(f.db->insertPrograms(kFeedB, hourly(u"a"_s, 2, u"Other"_s)));
                runTask(f.db->insertChannels(kFeedB, {{u"a"_s, u"Other name"_s}}));
            }
            auto replace = [](EpgProgramDb* db, QList<QList<EpgProgramRow>> slices) -> QCoro::Task<bool> {
                auto replacement = co_await db->beginFeedReplace(kFeedA);
                for (QList<EpgProgramRow>& slice : slices)
                    co_await replacement->addPrograms(std::move(slice));
                co_await replacement->addChannels({{u"a"_s, u"New name"_s}});
                const bool swapped = co_await replacement->finish();
                co_return swapped;
            };
            ASSERT_TRUE(runTask(replace(f.db.get(), c.slices)));

            QList<EpgProgramRow> expected;
            for (const auto& slice : c.slices)
                expected += slice;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const EpgProgramRow& x, const EpgProgramRow& y) {
                                 const QByteArray a = x.channelId.toUtf8();
                                 const QByteArray b = y.channelId.toUtf8();
                                 return a != b ? a < b : x.startMs < y.startMs;
                             });
            QStringList want;
            for (const EpgProgramRow& r : expected) {
                const QString line = r.channelId + u'|' + QString::number(r.startMs) + u'|' + *r.title;
                const bool seen = std::any_of(want.begin(), want.end(), [&line](const QString& w) {
                    return w.startsWith(line + u'|');
                });
                if (!seen) want.append(line + u'|' + r.description.value_or(QString()));
            }
            QStringList got;
            auto st = f.raw()->prepare("SELECT channel_id, start_ms, title, description FROM epg_programs "
                                       "WHERE feed_url = ? ORDER BY rowid");
            st.bind(1, kFeedA);
            while (st.step())
                got.append(st.columnValue(0).textForm() + u'|' + QString::number(st.columnInt(1)) + u'|' +
                           st.columnValue(2).textForm() + u'|' + st.columnValue(3).textForm());
            EXPECT_EQ(got, want);
            EXPECT_EQ(
                f.count("SELECT COUNT(*) FROM epg_programs WHERE feed_url = 'http://guide.invalid/b.xml'"),
                beside ? 2 : 0);
            EXPECT_EQ(f.count("SELECT COUNT(*) FROM epg_channels"), beside ? 2 : 1);
            EXPECT_EQ(runTask(f.db->loadChannelNames()).value(u"a"_s).isEmpty(), false);
        }
    }
}

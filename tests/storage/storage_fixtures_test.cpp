// Files written by an earlier build of the storage code (tests/storage/fixtures): each opens
// with today's code, reads back the same rows and values, and keeps (or gains, for a fresh
// file) exactly the schema and user_version that build wrote.
//
// ZELV_WRITE_STORAGE_FIXTURES=<folder> makes StorageFixtureGenerator.Write write the files anew into
// that folder (for a deliberate format change only).

#include "storage/epg/epg_program_db.h"
#include "storage/live/live_channel_db.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/stores/sqlite_preference_store.h"
#include "storage/vod/catalog_side_file.h"
#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_stream_cache_file.h"

#include "support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;

namespace {

// Reads stored database and side files through the storage classes and compares the result with
// the values writeDatabases put in. The row builders feed only the writer; the tests spell out
// their expectations, so a changed builder needs new files and new expectations. The read-back
// tests work on a copy in a temporary folder, because opening a file may move its schema up. For
// the databases with a versioned schema, schemaOf is taken on a closed file and compared with that
// of a newly made one.
const QString kFixtures = QStringLiteral(ZELV_STORAGE_FIXTURES_DIR);
const QString kPrefsFile = QStringLiteral("prefs.sqlite");
// The key under which the guide rows were stored: the guide test asks for it again, so it must
// stay equal to the one in the files.
const QString kFeed = QStringLiteral("http://guide.invalid/feed.xml");

// Texts outside ASCII, so the files hold what the UTF-8 binding wrote.
MediaItem vodItem(const QString& id, const QString& title, MediaKind kind, std::optional<QString> group) {
    MediaItem::Data d;
    d.id = id;
    d.title = title;
    d.playUrl = u"http://vod.invalid/" + id;
    d.kind = kind;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = QStringLiteral("src1");
    d.group = std::move(group);
    d.year = 2001;
    return MediaItem(std::move(d));
}

// The order matters: the stream cache gives the items back as listed, while the catalogue pages
// them by title as v1, v3, v2. Two films in a group and one series without a group give the
// filters something to leave out.
QList<MediaItem> vodItems() {
    return {
        vodItem(QStringLiteral("v1"), QStringLiteral("Amélie"), MediaKind::vod, QStringLiteral("Films")),
        vodItem(QStringLiteral("v2"), QStringLiteral("東京物語"), MediaKind::vod, QStringLiteral("Films")),
        vodItem(QStringLiteral("v3"), QStringLiteral("Série 🎬"), MediaKind::series, std::nullopt)};
}

// Row i gets id l(i+1), stream id 100+i, guide id epg.l(i+1) and i days of catch-up, so the second
// row is l2 with 101, epg.l2 and 1. All the stream ids contain "10", which the search by number
// relies on.
QList<LiveChannelRow> liveRows() {
    QList<LiveChannelRow> rows;
    const QStringList titles = {QStringLiteral("Arte"), QStringLiteral("Télé Ünï"),
                                QStringLiteral("NHK 総合")};
    for (int i = 0; i < titles.size(); ++i) {
        LiveChannelRow r;
        r.id = u"l" + QString::number(i + 1);
        r.sourceId = QStringLiteral("src1");
        r.title = titles.at(i);
        r.playUrl = u"http://live.invalid/" + r.id;
        r.origin = QStringLiteral("iptvM3u");
        // The last row has no group, so the file also holds a null there.
        r.groupName = i < 2 ? std::optional<QString>(QStringLiteral("Général")) : std::nullopt;
        r.streamId = QString::number(100 + i);
        r.epgChannelId = u"epg." + r.id;
        r.catchupDays = i;
        rows.append(r);
    }
    return rows;
}

// The two programmes of epg.l1 meet at 7200000 without overlapping. The second has no title, and
// the third starts at 0, the lower bound the tests query with; the last end, 10800000, lies below
// their upper bound of 20000000.
QList<EpgProgramRow> epgRows() {
    return {EpgProgramRow{.channelId = QStringLiteral("epg.l1"),
                          .startMs = 3600000,
                          .endMs = 7200000,
                          .title = QStringLiteral("Journal"),
                          .description = QStringLiteral("Les nouvelles du jour")},
            EpgProgramRow{.channelId = QStringLiteral("epg.l1"),
                          .startMs = 7200000,
                          .endMs = 10800000,
                          .title = std::nullopt,
                          .catchupId = QStringLiteral("c-2"),
                          .hasArchive = 1},
            EpgProgramRow{.channelId = QStringLiteral("epg.l3"),
                          .startMs = 0,
                          .endMs = 3600000,
                          .title = QStringLiteral("ニュース"),
                          .imageUrl = QStringLiteral("http://img.invalid/n.png")}};
}

// Maps guide channel ids to display names. epg.l2 has no entry, although a live channel refers to
// it.
const EpgChannelNames kEpgNames = {{QStringLiteral("epg.l1"), QStringLiteral("Arte")},
                                   {QStringLiteral("epg.l3"), QStringLiteral("NHK 総合")}};

// Compared as a whole: one object more or fewer, or other SQL text, makes two schemas differ. As
// the SQL is compared as text, even different spacing inside a CREATE statement counts.
struct Schema {
    QStringList master; // type, name and SQL of every object
    int64_t userVersion = 0;
    bool operator==(const Schema&) const = default;
};

// GoogleTest finds this overload by the argument's type and uses it for failed comparisons, so a
// mismatch shows the SQL instead of raw bytes.
void PrintTo(const Schema& s, std::ostream* os) {
    *os << "user_version " << s.userVersion << "\n" << s.master.join(u'\n').toStdString();
}

Schema schemaOf(const QString& path) {
    // Read-only, so that looking at a file cannot change what the test is about to check.
    auto db = SqliteDb::open(path, {.readOnly = true});
    Schema out;
    // Sorting makes the result independent of the order of creation, which differs between a file
    // that climbed and a new one. IFNULL covers the indexes SQLite makes itself, which have no
    // SQL.
    auto st = db->prepare("SELECT type, name, IFNULL(sql, '') FROM sqlite_master ORDER BY type, name");
    while (st.step())
        out.master.append(st.columnText(0) + u' ' + st.columnText(1) + u": " + st.columnText(2));
    out.userVersion = db->queryValue("PRAGMA user_version").toInt();
    return out;
}

// A copy of the fixture in a folder of its own.
QString copyFixture(const QTemporaryDir& dir, const QString& name) {
    // The name is kept, because the database classes are given only a folder and find their file
    // in it by name.
    const QString to = QDir(dir.path()).filePath(name);
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, which a function
    // returning QString does not allow.
    EXPECT_TRUE(QFile::copy(QDir(kFixtures).filePath(name), to)) << name.toStdString();
    // QFile::copy carries the permissions over, so a read-only fixture would give a copy that
    // cannot be written.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    return to;
}

// Keeps the order, so a comparison checks the sorting as well as the content.
QStringList titlesOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const auto& i : items)
        out.append(i.title());
    return out;
}

QStringList titlesOf(const QList<LiveListingEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out.append(e.item.title());
    return out;
}

// The schema a new live file gets.
Schema freshLiveSchema() {
    // Must outlive the task: the file is read after the task ends, and the folder is deleted when
    // this function returns.
    QTemporaryDir fresh;
    // The folder is a parameter and not a capture. Parameters are kept in the coroutine's own
    // frame, while captures stay in the lambda object, which would have to outlive every
    // suspension.
    runTask([](QString folder) -> QCoro::Task<> {
        LiveChannelDb db(QStringLiteral("p1"), folder);
        co_await db.ensureOpen();
        db.close();
    }(fresh.path()));
    return schemaOf(QDir(fresh.path()).filePath(LiveChannelDb::kFileName));
}

// Fills one folder with the whole set, each database in a block of its own so that it is finished
// before the next is opened. The texts and keys used here, such as "note" and "recent", are the
// ones the read-back tests ask for.
QCoro::Task<> writeDatabases(QString folder) {
    {
        VodCatalogDb vod(QStringLiteral("p1"), folder);
        co_await vod.replaceSourceVod(vodItems(), QStringLiteral("src1"));
        co_await vod.setMeta(QStringLiteral("note"), QStringLiteral("café"));
        vod.close();
    }
    {
        // A fixed time keeps what is taken from the clock the same on each run. The clock is
        // declared before the database that gets a pointer to it, so it is destroyed later.
        FakeClock clock(DateTime::utc(2024, 3, 1, 12));
        LiveChannelDb live(QStringLiteral("p1"), folder, &clock);
        co_await live.replaceSourceLivePacked(liveRows(), {}, {}, QStringLiteral("src1"));
        co_await live.setMeta(QStringLiteral("note"), QStringLiteral("café"));
        live.close();
    }
    {
        FakeClock clock(DateTime::utc(2024, 3, 1, 12));
        EpgProgramDb epg(QStringLiteral("p1"), folder, &clock);
        co_await epg.insertPrograms(kFeed, epgRows());
        co_await epg.insertChannels(kFeed, kEpgNames);
        co_await epg.touchFeed(kFeed, 3);
        epg.close();
    }
    {
        auto prefs = co_await SqlitePreferenceStore::open(QDir(folder).filePath(kPrefsFile));
        co_await prefs->setString(QStringLiteral("name"), QStringLiteral("Zoë 👋"));
        co_await prefs->setBool(QStringLiteral("autoplay"), true);
        co_await prefs->setStringList(QStringLiteral("recent"), {QStringLiteral("a"), QStringLiteral("б")});
        // Flushed while the store is still open; the store then goes away at the end of the block,
        // before the generator looks for leftover logs.
        co_await prefs->flush();
    }
    VodStreamCacheFile cache([folder] { return folder; });
    co_await cache.saveVodCache(vodItems());
    CatalogSideFile side([folder] { return folder; }, {});
    MediaItem::Data d;
    d.id = QStringLiteral("x1");
    d.title = QStringLiteral("Chaîne à part");
    d.playUrl = QStringLiteral("http://x.invalid/1");
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::url; // the databases hold no such item
    co_await side.saveCatalog({MediaItem(std::move(d))});
}

} // namespace

TEST(StorageFixtureGenerator, Write) {
    // qgetenv gives an empty array for an unset variable and for an empty one, so an ordinary test
    // run skips here and writes nothing.
    const QByteArray to = qgetenv("ZELV_WRITE_STORAGE_FIXTURES");
    if (to.isEmpty()) GTEST_SKIP() << "set ZELV_WRITE_STORAGE_FIXTURES to write the fixtures";
    // The environment is in the system's encoding, so a folder name outside ASCII has to be
    // decoded accordingly.
    const QString folder = QString::fromLocal8Bit(to);
    QDir().mkpath(folder);
    runTask(writeDatabases(folder));
    // Every connection is closed: the logs are checkpointed into the files and gone.
    for (const QString& name :
         {VodCatalogDb::kFileName, LiveChannelDb::kFileName, EpgProgramDb::kFileName, kPrefsFile}) {
        // SQLite removes the -wal file when the last connection closes properly. One left behind
        // could hold rows that the main file lacks, and a fixture made of the main file alone
        // would then be incomplete.
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath(name + u"-wal"))) << name.toStdString();
    }
}

TEST(StorageFixtures, VodCatalogueReadsBackAndKeepsItsSchema) {
    QTemporaryDir dir;
    const QString path = copyFixture(dir, VodCatalogDb::kFileName);
    // Taken before VodCatalogDb sees the file, since opening it is what could alter the schema.
    const Schema written = schemaOf(path);
    runTask([](QString folder) -> QCoro::Task<> {
        VodCatalogDb db(QStringLiteral("p1"), folder);
        // Nothing calls ensureOpen first, so this query has to open the database by itself.
        EXPECT_EQ(co_await db.countItems(), 3);
        EXPECT_EQ(co_await db.getMeta(QStringLiteral("note")), QStringLiteral("café"));
        EXPECT_EQ(co_await db.getMeta(QStringLiteral("fts5")), QStringLiteral("1"));
        const auto page = co_await db.pageItems(VodPageQuery{});
        EXPECT_EQ(titlesOf(page), (QStringList{QStringLiteral("Amélie"), QStringLiteral("Série 🎬"),
                                               QStringLiteral("東京物語")}));
        // Both conditions leave out v3, which is a series and has no group; v1 and v2 remain.
        const auto films =
            co_await db.pageItems(VodPageQuery{.series = false, .groupName = QStringLiteral("Films")});
        EXPECT_EQ(films.size(), 2);
        // Typed in lower case and without the accent, so a hit shows that the index folds both.
        const auto hits = co_await db.searchFts(VodSearchQuery{.query = QStringLiteral("amelie")});
        EXPECT_EQ(titlesOf(hits), QStringList{QStringLiteral("Amélie")});
        db.close();
    }(dir.path()));
    EXPECT_EQ(schemaOf(path), written);

    // The comparison above cannot notice a change that affects new files only. Creating one and
    // comparing it with the fixture ties the CREATE statements to the stored schema as well.
    QTemporaryDir fresh;
    runTask([](QString folder) -> QCoro::Task<> {
        VodCatalogDb db(QStringLiteral("p1"), folder);
        co_await db.ensureOpen();
        db.close();
    }(fresh.path()));
    EXPECT_EQ(schemaOf(QDir(fresh.path()).filePath(VodCatalogDb::kFileName)), written);
}

TEST(StorageFixtures, LiveChannelsReadBackAndKeepTheirSchema) {
    QTemporaryDir dir;
    const QString path = copyFixture(dir, LiveChannelDb::kFileName);
    const Schema written = schemaOf(path);
    runTask([](QString folder) -> QCoro::Task<> {
        FakeClock clock(DateTime::utc(2024, 3, 1, 12));
        LiveChannelDb db(QStringLiteral("p1"), folder, &clock);
        EXPECT_EQ(co_await db.countChannels(QStringLiteral("src1")), 3);
        EXPECT_EQ(co_await db.getMeta(QStringLiteral("note")), QStringLiteral("café"));
        EXPECT_EQ(co_await db.getMeta(QStringLiteral("fts5")), QStringLiteral("1"));
        // Sorting by name puts l3 before l2, so the expected order differs from the order the rows
        // were written in.
        const auto page = co_await db.pageListings(
            LivePageQuery{.allowedSourceIds = {QStringLiteral("src1")}, .sort = LiveListingSort::name});
        EXPECT_EQ(titlesOf(page), (QStringList{QStringLiteral("Arte"), QStringLiteral("NHK 総合"),
                                               QStringLiteral("Télé Ünï")}));
        const auto byEpg = co_await db.channelsByEpgChannelIds({QStringLiteral("epg.l2")});
        EXPECT_EQ(byEpg.size(), 1);
        // The ASSERT macros use a plain return, which a coroutine does not allow. The size is
        // therefore checked again, to stop before at(0) reads from an empty list.
        if (byEpg.size() != 1) co_return;
        EXPECT_EQ(byEpg.at(0).title(), QStringLiteral("Télé Ünï"));
        EXPECT_EQ(byEpg.at(0).group(), QStringLiteral("Général"));
        // epg.l2 belongs to the row with i = 1, hence one day of catch-up.
        EXPECT_EQ(byEpg.at(0).catchupDays(), 1);
        const auto hits = co_await db.pageListings(
            LivePageQuery{.allowedSourceIds = {QStringLiteral("src1")}, .search = QStringLiteral("tele")});
        EXPECT_EQ(hits.size(), 1);
        if (hits.size() != 1) co_return;
        EXPECT_EQ(hits.at(0).item.id(), QStringLiteral("l2"));
        db.close();
    }(dir.path()));
    EXPECT_EQ(schemaOf(path), written);

    EXPECT_EQ(freshLiveSchema(), written);
}

// Files of earlier versions (before the channel-number indexes, before the covering browse
// indexes and the prefix index, before the index of the search tiers, before its ranking
// terms, before the two-character prefixes, before the index of adult channels) move up to the
// schema of a new file and keep their rows; a channel number is then found through the new
// indexes, a word through the rebuilt index, and a page without adult channels skips its offset
// through the new index.
TEST(StorageFixtures, LiveChannelsOfEarlierVersionsMoveUp) {
    // Pairs each fixture with the version it must hold on disk before it is opened.
    for (const auto& [fixture, version] : {std::pair{QStringLiteral("live_channels_v5.db"), 5},
                                           std::pair{QStringLiteral("live_channels_v6.db"), 6},
                                           std::pair{QStringLiteral("live_channels_v7.db"), 7},
                                           std::pair{QStringLiteral("live_channels_v8.db"), 8},
                                           std::pair{QStringLiteral("live_channels_v9.db"), 9},
                                           std::pair{QStringLiteral("live_channels_v10.db"), 10},
                                           std::pair{QStringLiteral("live_channels_v11.db"), 11}}) {
        SCOPED_TRACE(fixture.toStdString());
        QTemporaryDir dir;
        // The copy takes the current file name, whatever the fixture is called, because
        // LiveChannelDb looks for that name only. copyFixture keeps the fixture's name and so does
        // not fit here.
        const QString path = QDir(dir.path()).filePath(LiveChannelDb::kFileName);
        ASSERT_TRUE(QFile::copy(QDir(kFixtures).filePath(fixture), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // Without this check, a fixture that had already been moved up would let the test pass
        // with no climb at all.
        ASSERT_EQ(schemaOf(path).userVersion, version);
        runTask([](QString folder) -> QCoro::Task<> {
            FakeClock clock(DateTime::utc(2024, 3, 1, 12));
            LiveChannelDb db(QStringLiteral("p1"), folder, &clock);
            EXPECT_EQ(co_await db.countChannels(QStringLiteral("src1")), 3);
            EXPECT_EQ(co_await db.getMeta(QStringLiteral("note")), QStringLiteral("café"));
            // "10" occurs in the stream ids 100, 101 and 102 and in no title, so all three rows
            // must be found by number.
            const auto byNumber = co_await db.pageListings(
                LivePageQuery{.allowedSourceIds = {QStringLiteral("src1")}, .search = QStringLiteral("10")});
            QStringList ids;
            for (const auto& e : byNumber)
                ids.append(e.item.id());
            EXPECT_EQ(ids, (QStringList{QStringLiteral("l1"), QStringLiteral("l2"), QStringLiteral("l3")}));
            // A page the channel-number tiers fill, read from the listings' id indexes.
            const auto numberPage =
                co_await db.pageListings(LivePageQuery{.allowedSourceIds = {QStringLiteral("src1")},
                                                       .limit = 2,
                                                       .offset = 1,
                                                       .search = QStringLiteral("10")});
            // The full result is l1, l2, l3: offset 1 skips l1 and limit 2 takes the other two.
            ids.clear();
            for (const auto& e : numberPage)
                ids.append(e.item.id());
            EXPECT_EQ(ids, (QStringList{QStringLiteral("l2"), QStringLiteral("l3")}));
            const auto hits = co_await db.pageListings(LivePageQuery{
                .allowedSourceIds = {QStringLiteral("src1")}, .search = QStringLiteral("tele")});
            EXPECT_EQ(hits.size(), 1);
            const auto page = co_await db.pageListings(
                LivePageQuery{.allowedSourceIds = {QStringLiteral("src1")}, .sort = LiveListingSort::name});
            EXPECT_EQ(titlesOf(page), (QStringList{QStringLiteral("Arte"), QStringLiteral("NHK 総合"),
                                                   QStringLiteral("Télé Ünï")}));
            // No channel here is adult, so the filter removes nothing. From Arte, NHK 総合, Télé Ünï
            // the offset drops just Arte, and a wrong count of skipped rows would show.
            const auto noAdult =
                co_await db.pageListings(LivePageQuery{.allowedSourceIds = {QStringLiteral("src1")},
                                                       .excludeAdult = true,
                                                       .offset = 1,
                                                       .sort = LiveListingSort::name});
            EXPECT_EQ(titlesOf(noAdult),
                      (QStringList{QStringLiteral("NHK 総合"), QStringLiteral("Télé Ünï")}));
            db.close();
        }(dir.path()));

        EXPECT_EQ(schemaOf(path), freshLiveSchema());
        // Each listing keeps its channel's ids and adult flag.
        auto raw = SqliteDb::open(path, {.readOnly = true});
        // An entry is id, stream id, channel id and adult flag, so l1 with no channel id gives
        // "l1:100:-:0". IFNULL is needed because joining a NULL with || makes the whole entry
        // NULL, and group_concat leaves NULLs out. The inner SELECT sets the order of the entries.
        EXPECT_EQ(raw->queryValue("SELECT group_concat(id || ':' || IFNULL(stream_id, '-') || ':' || "
                                  "IFNULL(channel_id, '-') || ':' || is_adult, ' ') FROM (SELECT * FROM "
                                  "live_listings ORDER BY id)")
                      .textForm(),
                  QStringLiteral("l1:100:-:0 l2:101:-:0 l3:102:-:0"));
    }
}

// Written at version 1 (the original file), at version 3 (titles folded into every row) and at
// version 4 (with a window index by channel): opening moves each to the current version, with the
// same tables as a new file (the title table filled on the way), and keeps every programme, which
// read and search as before.
TEST(StorageFixtures, GuideReadsBackAndKeepsItsSchema) {
    // The reference schema is made once, since each older fixture has to end up with the same one.
    QTemporaryDir fresh;
    runTask([](QString folder) -> QCoro::Task<> {
        EpgProgramDb db(QStringLiteral("p1"), folder);
        co_await db.ensureOpen();
        db.close();
    }(fresh.path()));
    const Schema current = schemaOf(QDir(fresh.path()).filePath(EpgProgramDb::kFileName));
    // Ties the constant to what a new file really gets, so that neither can change without the
    // other.
    EXPECT_EQ(current.userVersion, EpgProgramDb::kSchemaVersion);
    for (const auto& [fixture, version] :
         {std::pair{EpgProgramDb::kFileName, 1}, std::pair{QStringLiteral("epg_programs_v3.db"), 3},
          std::pair{QStringLiteral("epg_programs_v4.db"), 4}}) {
        SCOPED_TRACE(fixture.toStdString());
        QTemporaryDir dir;
        // The version 1 fixture already has this name; the other two are renamed by the copy so
        // that EpgProgramDb finds them.
        const QString path = QDir(dir.path()).filePath(EpgProgramDb::kFileName);
        ASSERT_TRUE(QFile::copy(QDir(kFixtures).filePath(fixture), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // Makes sure that the file still starts at its old version, so that opening it has steps
        // to run.
        ASSERT_EQ(schemaOf(path).userVersion, version);
        runTask([](QString folder) -> QCoro::Task<> {
            EpgProgramDb db(QStringLiteral("p1"), folder);
            EXPECT_EQ(co_await db.countPrograms(), 3);
            EXPECT_EQ(co_await db.listFeedUrls(), QSet<QString>{kFeed});
            EXPECT_TRUE(co_await db.hasFeed(kFeed));
            const auto names = co_await db.loadChannelNames();
            EXPECT_EQ(names.value(QStringLiteral("epg.l3")), QStringLiteral("NHK 総合"));
            // The window runs from 0 to 20000000 and so covers both programmes, the later of which
            // ends at 10800000.
            const auto l1 = co_await db.programsForChannel(QStringLiteral("epg.l1"), 0, 20000000);
            EXPECT_EQ(l1.size(), 2);
            if (l1.size() != 2) co_return;
            EXPECT_EQ(l1.at(0).title(), QStringLiteral("Journal"));
            EXPECT_EQ(l1.at(0).description(), QStringLiteral("Les nouvelles du jour"));
            // Stored without a title; reading puts this word in its place.
            EXPECT_EQ(l1.at(1).title(), QStringLiteral("Program"));
            EXPECT_EQ(l1.at(1).catchupId(), QStringLiteral("c-2"));
            EXPECT_TRUE(l1.at(1).hasArchive());
            const auto found = co_await db.searchTitles(QStringLiteral("ニュース"), 0, 20000000, 10);
            EXPECT_EQ(found.size(), 1);
            if (found.size() != 1) co_return;
            EXPECT_EQ(found.at(0).imageUrl(), QStringLiteral("http://img.invalid/n.png"));
            // The stored title is "Journal", so the single hit shows that the search ignores case
            // after the move as well.
            const auto byCase = co_await db.searchTitles(QStringLiteral("JOURNAL"), 0, 20000000, 10);
            EXPECT_EQ(byCase.size(), 1);
            db.close();
        }(dir.path()));
        EXPECT_EQ(schemaOf(path), current);
        auto raw = SqliteDb::open(path, {.readOnly = true});
        // Journal and ニュース alone would give 2, so the untitled programme must have an entry too.
        EXPECT_EQ(raw->queryValue("SELECT COUNT(*) FROM epg_titles").toInt(), 3);
    }
}

TEST(StorageFixtures, PreferencesReadBack) {
    QTemporaryDir dir;
    const QString path = copyFixture(dir, kPrefsFile);
    runTask([](QString path) -> QCoro::Task<> {
        auto prefs = co_await SqlitePreferenceStore::open(path);
        EXPECT_TRUE(prefs->damageReports().isEmpty());
        EXPECT_EQ(prefs->getString(QStringLiteral("name")), QStringLiteral("Zoë 👋"));
        EXPECT_EQ(prefs->getBool(QStringLiteral("autoplay")), true);
        EXPECT_EQ(prefs->getStringList(QStringLiteral("recent")),
                  (QStringList{QStringLiteral("a"), QStringLiteral("б")}));
        // Exactly the keys name, autoplay and recent: nothing lost and nothing added by opening
        // the store.
        EXPECT_EQ(prefs->keys().size(), 3);
    }(path));
}

TEST(StorageFixtures, SideFilesReadBack) {
    QTemporaryDir dir;
    copyFixture(dir, VodStreamCacheFile::kFileName);
    copyFixture(dir, CatalogSideFile::kFileName);
    runTask([](QString folder) -> QCoro::Task<> {
        VodStreamCacheFile cache([folder] { return folder; });
        // Each item of vodItems has the source src1, so asking for that one source returns the
        // whole cache.
        const auto cached = co_await cache.loadVodCache({QStringLiteral("src1")});
        EXPECT_EQ(titlesOf(cached), (QStringList{QStringLiteral("Amélie"), QStringLiteral("東京物語"),
                                                 QStringLiteral("Série 🎬")}));
        EXPECT_EQ(cached.size(), 3);
        if (cached.size() != 3) co_return;
        EXPECT_EQ(cached.at(0).group(), QStringLiteral("Films"));
        // The last item is the series without a group, so the kind has to be read from the file
        // and cannot be taken to be vod.
        EXPECT_EQ(cached.at(2).kind(), MediaKind::series);
        CatalogSideFile side([folder] { return folder; }, {});
        const auto kept = co_await side.loadCatalog({}, false);
        EXPECT_EQ(kept.size(), 1);
        if (kept.size() != 1) co_return;
        EXPECT_EQ(kept.at(0).title(), QStringLiteral("Chaîne à part"));
        // The origin tells this item apart from those in the cache file, which are all iptvM3u.
        EXPECT_EQ(kept.at(0).origin(), MediaOrigin::url);
    }(dir.path()));
}

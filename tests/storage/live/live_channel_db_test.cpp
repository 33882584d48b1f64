// The live channel database file: schema and upgrades, the full-text index, meta keys and
// the mapping of a stored channel row to an item.

#include "live_test_support.h"

#include "models/iptv/iptv_search_query.h"
#include "storage/sqlite/sqlite_error.h"
#include "storage/sqlite/sqlite_statement.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// Returns the names sorted, so a test can compare a whole list. The sqlite_ filter drops the
// automatic indexes SQLite makes for the TEXT primary keys. For type 'table' the list still holds
// the shadow tables FTS5 keeps beside live_fts, so table checks use contains() and not equality.
QStringList schemaNames(const LiveFixture& f, const char* type) {
    return f.column(u"SELECT name FROM sqlite_master WHERE type = '" + QString::fromLatin1(type) +
                    u"' AND name NOT LIKE 'sqlite_%' ORDER BY name");
}

// Ordering by cid gives the columns in table order. A column added by ALTER TABLE comes last, so
// an upgraded file and a new one can differ here, and upgrade tests should check with contains().
QStringList columnsOf(const LiveFixture& f, const char* table) {
    return f.column(u"SELECT name FROM pragma_table_info('" + QString::fromLatin1(table) +
                    u"') ORDER BY cid");
}

// The tables of a version-1 file, with one channel and one listing.
void writeVersion1(const LiveFixture& f) {
    // This shape lacks server_item_id, is_adult, search_title, live_fts and its triggers, so the
    // opening has to add them and derive their content from the rows. It must run before the
    // fixture's database is first opened, because the tables are created without IF NOT EXISTS.
    f.raw()->exec(
        "CREATE TABLE live_channels (id TEXT PRIMARY KEY NOT NULL, source_id TEXT NOT NULL, title TEXT NOT "
        "NULL, "
        "play_url TEXT NOT NULL, origin TEXT NOT NULL, thumbnail_url TEXT, group_name TEXT, channel_id TEXT, "
        "channel_name TEXT, stream_id TEXT, epg_channel_id TEXT, catchup_days INTEGER NOT NULL DEFAULT 0, "
        "http_headers_json TEXT);"
        "CREATE INDEX idx_live_source ON live_channels(source_id);"
        "CREATE INDEX idx_live_group ON live_channels(group_name);"
        "CREATE TABLE live_listings (id TEXT PRIMARY KEY NOT NULL, source_id TEXT NOT NULL, group_name TEXT, "
        "family_key TEXT, variant_count INTEGER NOT NULL DEFAULT 1, sort_title TEXT NOT NULL, "
        "catchup_days INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL);"
        "CREATE INDEX idx_listings_pos ON live_listings(position);"
        "CREATE INDEX idx_listings_group_pos ON live_listings(group_name, position);"
        "CREATE INDEX idx_listings_catchup ON live_listings(catchup_days DESC, sort_title);"
        "CREATE TABLE live_variants (family_key TEXT NOT NULL, channel_id TEXT NOT NULL, rank INTEGER NOT "
        "NULL, "
        "PRIMARY KEY (family_key, channel_id));"
        "CREATE INDEX idx_variants_family ON live_variants(family_key, rank);"
        "CREATE TABLE live_meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
        "INSERT INTO live_channels (id, source_id, title, play_url, origin, group_name, catchup_days) "
        "VALUES ('c1', 's', 'Old One', 'http://x/1', 'iptvM3u', 'News', 3);"
        "INSERT INTO live_listings (id, source_id, group_name, sort_title, catchup_days, position) "
        "VALUES ('c1', 's', 'News', 'old one', 3, 0);"
        "PRAGMA user_version = 1;");
}

// A file of version 6 as that schema wrote it: the browse indexes on their sort keys alone and
// the full-text index without a prefix index, with rows and the index filled from them.
void writeVersion6(const LiveFixture& f) {
    // One connection serves the script, both prepared statements and the final version number.
    auto raw = f.raw();
    // The triggers are created before any row is inserted, so live_channels_ai fills the index as
    // the rows go in. live_fts uses live_channels as external content and keeps no copy of the
    // text, which is why the delete and update triggers must hand it the old values to remove an
    // entry. The 'note' key only marks that live_meta survives the upgrade.
    raw->exec(
        "CREATE TABLE live_channels (id TEXT PRIMARY KEY NOT NULL, source_id TEXT NOT NULL, title TEXT NOT "
        "NULL, play_url TEXT NOT NULL, origin TEXT NOT NULL, thumbnail_url TEXT, group_name TEXT, channel_id "
        "TEXT, channel_name TEXT, stream_id TEXT, epg_channel_id TEXT, server_item_id TEXT, catchup_days "
        "INTEGER NOT NULL DEFAULT 0, http_headers_json TEXT, is_adult INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX idx_live_source ON live_channels(source_id);"
        "CREATE INDEX idx_live_group ON live_channels(group_name);"
        "CREATE INDEX idx_live_stream_id ON live_channels(stream_id);"
        "CREATE INDEX idx_live_channel_id ON live_channels(channel_id);"
        "CREATE TABLE live_listings (id TEXT PRIMARY KEY NOT NULL, source_id TEXT NOT NULL, group_name TEXT, "
        "family_key TEXT, variant_count INTEGER NOT NULL DEFAULT 1, sort_title TEXT NOT NULL, search_title "
        "TEXT NOT NULL, catchup_days INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL);"
        "CREATE INDEX idx_listings_pos ON live_listings(position);"
        "CREATE INDEX idx_listings_group_pos ON live_listings(group_name, position);"
        "CREATE INDEX idx_listings_source_group ON live_listings(source_id, group_name);"
        "CREATE INDEX idx_listings_catchup ON live_listings(catchup_days DESC, sort_title);"
        "CREATE INDEX idx_listings_sort ON live_listings(sort_title);"
        "CREATE INDEX idx_listings_group_sort ON live_listings(group_name, sort_title);"
        "CREATE TABLE live_variants (family_key TEXT NOT NULL, channel_id TEXT NOT NULL, rank INTEGER NOT "
        "NULL, PRIMARY KEY (family_key, channel_id));"
        "CREATE INDEX idx_variants_family ON live_variants(family_key, rank);"
        "CREATE TABLE live_meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
        "CREATE VIRTUAL TABLE live_fts USING fts5(title, channel_name, group_name, stream_id, "
        "epg_channel_id, "
        "content='live_channels', content_rowid='rowid', tokenize='unicode61 remove_diacritics 1');"
        "CREATE TRIGGER live_channels_ai AFTER INSERT ON live_channels BEGIN "
        "INSERT INTO live_fts(rowid, title, channel_name, group_name, stream_id, epg_channel_id) "
        "VALUES (new.rowid, new.title, new.channel_name, new.group_name, new.stream_id, new.epg_channel_id); "
        "END;"
        "CREATE TRIGGER live_channels_ad AFTER DELETE ON live_channels BEGIN "
        "INSERT INTO live_fts(live_fts, rowid, title, channel_name, group_name, stream_id, epg_channel_id) "
        "VALUES ('delete', old.rowid, old.title, old.channel_name, old.group_name, old.stream_id, "
        "old.epg_channel_id); END;"
        "CREATE TRIGGER live_channels_au AFTER UPDATE OF title, channel_name, group_name, stream_id, "
        "epg_channel_id ON live_channels BEGIN "
        "INSERT INTO live_fts(live_fts, rowid, title, channel_name, group_name, stream_id, epg_channel_id) "
        "VALUES ('delete', old.rowid, old.title, old.channel_name, old.group_name, old.stream_id, "
        "old.epg_channel_id); "
        "INSERT INTO live_fts(rowid, title, channel_name, group_name, stream_id, epg_channel_id) "
        "VALUES (new.rowid, new.title, new.channel_name, new.group_name, new.stream_id, new.epg_channel_id); "
        "END;"
        "INSERT INTO live_meta VALUES ('fts_schema', '2'), ('fts5', '1'), ('note', 'kept');");
    // These become c0 to c14. They mix exact, leading, inner and scattered matches of "sport 1",
    // longer numbers that begin with 1, and one accented title, so that each ranking step has
    // something to sort. A change in their number also changes the row count the upgrade test
    // expects.
    const char* const titles[] = {"Sport 1", "Sport 12 HD", "Sport 1a",     "Super Sport 1",  "Eurosport 1",
                                  "1 Sport", "BBC One",     "BBC One HD",   "BBC One London", "News 1234",
                                  "Kids 1",  "Música 1",    "Sport News 1", "Docu 12340",     "Sport"};
    auto channel =
        raw->prepare("INSERT INTO live_channels (id, source_id, title, play_url, origin, group_name, "
                     "stream_id, catchup_days, is_adult) VALUES (?, 's', ?, ?, 'iptvM3u', ?, ?, ?, ?)");
    auto listing =
        raw->prepare("INSERT INTO live_listings (id, source_id, group_name, sort_title, search_title, "
                     "catchup_days, position) VALUES (?, 's', ?, ?, ?, ?, ?)");
    int n = 0;
    for (const char* title : titles) {
        const QString id = u"c" + QString::number(n);
        const QString name = QString::fromUtf8(title);
        // c0, c3, c6, c9 and c12 carry the words of the search in their group name, so c6, "BBC
        // One", is a hit for "sport group" though its title has neither word.
        const QString group = n % 3 == 0 ? u"Sport Group 1"_s : u"Other"_s;
        // c0, c4, c8 and c12 get three days of catch-up, the others none.
        const int64_t catchup = n % 4 == 0 ? 3 : 0;
        channel.bind(1, id).bind(2, name).bind(3, u"http://x/"_s + id).bind(4, group);
        // Stream ids run from 1230 for c0 to 1244 for c14, and c5 alone is flagged adult. The
        // expected rank_terms in the upgrade test are built from these values.
        channel.bind(5, QString::number(1230 + n)).bind(6, catchup).bind(7, int64_t(n == 5 ? 1 : 0));
        channel.run();
        // A statement that has been stepped must be reset before SQLite accepts new bindings for
        // the next row.
        channel.reset();
        // The titles go through the same normalize() as the query in rankedByBm25, so the
        // comparisons there are between like forms.
        const QString folded = IptvSearchQuery::normalize(name);
        listing.bind(1, id).bind(2, group).bind(3, folded).bind(4, folded).bind(5, catchup);
        // Positions fall as n rises, 100 for c0 and 86 for c14, so position order is the reverse
        // of insertion order and a page that came back in row order would be noticed.
        listing.bind(6, int64_t(100 - n));
        listing.run();
        listing.reset();
        ++n;
    }
    raw->exec("PRAGMA user_version = 6");
}

// The hits of a search as the statement with bm25() itself ranks them.
QStringList rankedByBm25(const LiveFixture& f, const QString& query) {
    // Works on a raw connection and not through LiveChannelDb, so it gives a reference ranking
    // both before and after an upgrade. The query must yield at least one token, as tokens.first()
    // is read below.
    const QString norm = IptvSearchQuery::normalize(query);
    const QStringList tokens = IptvSearchQuery::tokens(norm);
    auto raw = f.raw();
    // Title matches come in tiers, and bm25 only orders hits inside a tier, where a lower score is
    // a better match. For "sport 1", "Sport 1" is tier 1, "Sport 12 HD" tier 2 for starting with
    // the whole query, "Sport News 1" tier 3 for starting with the first word, "Super Sport 1"
    // tier 4 for containing the query, and "1 Sport" tier 5. The inner joins leave out channels
    // without a listing.
    auto st = raw->prepare(
        "SELECT c.id FROM live_listings l INNER JOIN live_channels c ON c.id = l.id INNER JOIN live_fts ON "
        "live_fts.rowid = c.rowid WHERE l.source_id = 's' AND live_fts MATCH ? ORDER BY CASE WHEN "
        "l.search_title = ? THEN 1 WHEN l.search_title LIKE ? ESCAPE '\\' THEN 2 WHEN l.search_title LIKE ? "
        "ESCAPE '\\' THEN 3 WHEN INSTR(l.search_title, ?) > 0 THEN 4 ELSE 5 END ASC, bm25(live_fts), "
        "l.sort_title ASC");
    // The values follow the order of the placeholders: match expression, exact title, whole-query
    // prefix, first-word prefix, substring. Wildcards in the query are not escaped here, so
    // queries passed in must not contain % or _.
    st.bindAll({IptvSearchQuery::ftsMatchQuery(query), norm, QString(norm + u'%'),
                QString(tokens.first() + u'%'), norm});
    QStringList out;
    while (st.step())
        out.append(st.columnValue(0).textForm());
    return out;
}
} // namespace

TEST(LiveChannelDb, NewFileHasTheWholeSchema) {
    LiveFixture f;
    runTask(f.db->ensureOpen());
    EXPECT_EQ(f.value(u"PRAGMA user_version"_s), LiveChannelDb::kSchemaVersion);
    // Checked by contains(), since the FTS5 shadow tables are in the list too.
    const QStringList tables = schemaNames(f, "table");
    for (const char* t : {"live_channels", "live_listings", "live_variants", "live_meta"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;
    const QStringList indexes = schemaNames(f, "index");
    for (const char* i : {"idx_live_source", "idx_live_group", "idx_listings_pos", "idx_listings_group_pos",
                          "idx_listings_source_group", "idx_listings_catchup", "idx_variants_family",
                          "idx_live_stream_id", "idx_live_channel_id", "idx_listings_search",
                          "idx_live_adult", "idx_listings_stream_id", "idx_listings_channel_id"})
        EXPECT_TRUE(indexes.contains(QString::fromLatin1(i))) << i;
    // Compared as a whole list, so adding, dropping or moving a column of a new file fails here.
    EXPECT_EQ(
        columnsOf(f, "live_channels"),
        (QStringList{u"id"_s, u"source_id"_s, u"title"_s, u"play_url"_s, u"origin"_s, u"thumbnail_url"_s,
                     u"group_name"_s, u"channel_id"_s, u"channel_name"_s, u"stream_id"_s, u"epg_channel_id"_s,
                     u"server_item_id"_s, u"catchup_days"_s, u"http_headers_json"_s, u"is_adult"_s}));
    // The checks below hold only where the SQLite library in use has FTS5, so the test stops here
    // without it.
    ASSERT_TRUE(f.raw()->supportsFts5());
    EXPECT_TRUE(tables.contains(u"live_fts"_s));
    // Three triggers keep live_fts in step with live_channels. The fourth is separate from them:
    // the version 9 test leaves it in place when it takes the index apart.
    EXPECT_EQ(schemaNames(f, "trigger"),
              (QStringList{u"live_channels_ad"_s, u"live_channels_ai"_s, u"live_channels_au"_s,
                           u"live_channels_listing_ids"_s}));
    EXPECT_TRUE(f.db->ftsEnabled());
    EXPECT_EQ(f.meta(u"fts_schema"_s), u"4"_s);
    EXPECT_EQ(f.meta(u"fts5"_s), u"1"_s);
}

TEST(LiveChannelDb, Version1FileIsUpgradedAndKeepsItsRows) {
    LiveFixture f;
    writeVersion1(f);
    runTask(f.db->ensureOpen());
    EXPECT_EQ(f.value(u"PRAGMA user_version"_s), LiveChannelDb::kSchemaVersion);
    EXPECT_TRUE(columnsOf(f, "live_channels").contains(u"server_item_id"_s));
    EXPECT_TRUE(columnsOf(f, "live_channels").contains(u"is_adult"_s));
    for (const QString& index :
         {u"idx_listings_source_group"_s, u"idx_live_stream_id"_s, u"idx_live_channel_id"_s})
        EXPECT_TRUE(schemaNames(f, "index").contains(index)) << index.toStdString();
    // Version 1 had no search_title, so this value was derived during the upgrade from the one
    // existing row.
    EXPECT_EQ(f.column(u"SELECT search_title FROM live_listings"_s), QStringList{u"old one"_s});
    // Rows read by column name, though the new columns sit at the end of the table.
    const auto page = f.page({.sourceId = u"s"_s});
    // Stops the test on an empty page, as first() on an empty list is undefined.
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page.first().item.title(), u"Old One"_s);
    EXPECT_EQ(page.first().item.catchupDays(), 3);
    // The old row never had an adult flag, so the added column has to read as not adult.
    EXPECT_FALSE(page.first().item.isAdult());
    // The full-text index was built from the existing rows.
    EXPECT_EQ(f.ids(f.page({.search = u"old"_s, .sourceId = u"s"_s})), QStringList{u"c1"_s});
}

// The file already has the full current schema and only its number says 4. The upgrade steps after
// version 4 therefore meet columns, indexes and triggers that exist, and must pass over them
// without failing.
TEST(LiveChannelDb, Version4FileWithSearchTitleOpens) {
    LiveFixture f;
    runTask(f.db->ensureOpen());
    // Closing makes the next ensureOpen() a real opening that reads the changed version number;
    // otherwise it could rest on the opening already done.
    f.db->close();
    f.raw()->exec("PRAGMA user_version = 4");
    EXPECT_NO_THROW(runTask(f.db->ensureOpen()));
    EXPECT_EQ(f.value(u"PRAGMA user_version"_s), LiveChannelDb::kSchemaVersion);
}

// Version 7 rebuilds the full-text index with its prefix index and widens the browse indexes, in
// the opening's one transaction: the rows, the hits and their order, and every browse order
// stay as they were.
TEST(LiveChannelDb, Version6FileMovesUpWithTheSameHitsAndOrder) {
    LiveFixture f;
    writeVersion6(f);
    // "s" and "1" try one-character prefixes, "musica" has to find "Música 1" without the accent,
    // and "sport group" has its words together only in group names.
    const QStringList queries = {u"sport 1"_s, u"1"_s,      u"s"_s,          u"bbc one hd"_s,
                                 u"one"_s,     u"musica"_s, u"sport group"_s};
    // The reference lists must be taken before ensureOpen(), while the file still has the version
    // 6 index.
    QList<QStringList> before;
    for (const QString& query : queries)
        before.append(rankedByBm25(f, query));
    // The normalized titles and the positions are distinct, so each of these orders is free of
    // ties and can be compared exactly.
    const QStringList byName = f.column(u"SELECT id FROM live_listings ORDER BY sort_title"_s);
    const QStringList byCatchup =
        f.column(u"SELECT id FROM live_listings ORDER BY catchup_days DESC, sort_title"_s);
    const QStringList byPosition = f.column(u"SELECT id FROM live_listings ORDER BY position"_s);

    runTask(f.db->ensureOpen());
    EXPECT_EQ(f.value(u"PRAGMA user_version"_s), LiveChannelDb::kSchemaVersion);
    ASSERT_TRUE(f.db->ftsEnabled());
    EXPECT_EQ(f.meta(u"fts_schema"_s), u"4"_s);
    // The upgrade has to keep live_meta rows it knows nothing about.
    EXPECT_EQ(f.meta(u"note"_s), u"kept"_s);
    // value(0) gives an empty string if live_fts is missing, so the check fails without reading
    // past the list.
    EXPECT_TRUE(f.column(u"SELECT sql FROM sqlite_master WHERE name = 'live_fts'"_s)
                    .value(0)
                    .contains(u"prefix='1 2'"_s));
    // The index keeps its name but gains columns, so the upgrade has to drop and recreate it: a
    // CREATE INDEX IF NOT EXISTS would leave the old one-column index. sqlite_master stores the
    // statement's text, so even a change of spacing in the schema code shows up here.
    EXPECT_EQ(
        f.column(u"SELECT sql FROM sqlite_master WHERE name = 'idx_listings_sort'"_s),
        QStringList{u"CREATE INDEX idx_listings_sort ON live_listings(sort_title, source_id, id, group_name, "
                    "catchup_days, variant_count)"_s});
    EXPECT_EQ(schemaNames(f, "trigger"),
              (QStringList{u"live_channels_ad"_s, u"live_channels_ai"_s, u"live_channels_au"_s,
                           u"live_channels_listing_ids"_s}));
    // No channel is lost or doubled. In the check that follows, ids sort as text, c0, c11, c5, so
    // the empty entry in the middle belongs to the accented title of c11. The terms of c0 are its
    // flag 0, title, group and stream id 1230.
    EXPECT_EQ(f.count("live_channels"), 15);
    // Each listing gets the ranking terms of its channel (adult flag first); text beyond ASCII
    // gets none.
    EXPECT_EQ(f.column(u"SELECT IFNULL(rank_terms, '-') FROM live_listings WHERE id IN ('c0', 'c5', 'c11') "
                       u"ORDER BY id"_s),
              (QStringList{u"0 sport 1 sport group 1 1230"_s, u"-"_s, u"1 1 sport other 1235"_s}));
    for (qsizetype i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries.at(i).toStdString());
        // Without this, two empty lists would compare equal and the query would prove nothing.
        ASSERT_FALSE(before.at(i).isEmpty());
        // The same statement on the rebuilt index: a prefix index may change how FTS5 finds the
        // rows, not which rows match or their score.
        EXPECT_EQ(rankedByBm25(f, queries.at(i)), before.at(i));
        // A channel number ranks by the ids first: its full-text hits are compared above.
        if (IptvSearchQuery::digitsOnly(queries.at(i))) continue;
        // The production search must give the same list as the reference statement. Although the
        // name sort is asked for, the match ranking comes first. The limit of 100 is above the 15
        // rows, so nothing is cut off.
        EXPECT_EQ(
            f.ids(f.page(
                {.limit = 100, .search = queries.at(i), .sort = LiveListingSort::name, .sourceId = u"s"_s})),
            before.at(i));
    }
    const LivePageQuery all{.limit = 100, .sourceId = u"s"_s};
    // Each call changes only a copy of the base query, so one sort cannot leak into the next.
    auto sorted = [&](LiveListingSort sort) {
        LivePageQuery q = all;
        q.sort = sort;
        return f.ids(f.page(q));
    };
    EXPECT_EQ(sorted(LiveListingSort::name), byName);
    // The channels with catch-up lead, sorted by title among themselves: c8 "BBC One London", c4
    // "Eurosport 1", c0 "Sport 1", c12 "Sport News 1".
    EXPECT_EQ(sorted(LiveListingSort::catchupFirst), byCatchup);
    EXPECT_EQ(sorted(LiveListingSort::position), byPosition);
    // The index follows writes again through the triggers.
    f.replace({liveRow(u"z"_s, u"Zulu Sport 1"_s, u"s"_s)}, u"s"_s);
    // replace() has put a single row in place of the source's old ones, so the new title must be
    // found and the old "bbc" titles must not.
    EXPECT_EQ(f.ids(f.page({.search = u"zulu 1"_s, .sourceId = u"s"_s})), QStringList{u"z"_s});
    EXPECT_TRUE(f.ids(f.page({.search = u"bbc"_s, .sourceId = u"s"_s})).isEmpty());
}

// Version 10 gives the full-text index a two-character prefix index as well: a file of version
// 9 (the index with one-character prefixes only) gets it in the opening's transaction, with the
// same hits in the same order, and its triggers keep it in step with later writes.
TEST(LiveChannelDb, Version9FileGainsTheTwoCharacterPrefixesWithTheSameHits) {
    // The version 9 file is made by writing the rows with the current code and then taking the
    // index back to its earlier form.
    LiveFixture f;
    QList<LiveChannelRow> rows;
    // "hd" and "uk" occur as whole words and as the start of longer ones such as HDTV, Hd7 and
    // UKTV. "FHD" only ends in hd, so a prefix search for "hd" must not take c8 for it.
    const QStringList titles = {u"BBC One HD"_s, u"BBC One"_s,  u"HDTV Sport"_s,
                                u"Sport HD 1"_s, u"UK Sport"_s, u"UKTV Gold"_s,
                                u"Hd7 News"_s,   u"Kids 12"_s,  u"Sport 1 FHD"_s};
    for (qsizetype i = 0; i < titles.size(); ++i) {
        LiveChannelRow r = liveRow(u"c"_s + QString::number(i), titles.at(i), u"s"_s, u"Group"_s);
        // Stream ids 120 to 128 all start with 12, so the query "12" reaches channels whose titles
        // hold no number.
        r.streamId = QString::number(120 + i);
        rows.append(r);
    }
    f.replace(rows, u"s"_s);
    f.db->close();
    {
        auto raw = f.raw();
        // The triggers go first because they write to live_fts, which is dropped next. A new
        // external-content index starts empty, so 'rebuild' fills it from live_channels. Both
        // marks, fts_schema 3 and user_version 9, are set back to match the older index.
        raw->exec(
            "DROP TRIGGER live_channels_ai; DROP TRIGGER live_channels_ad; DROP TRIGGER live_channels_au;"
            "DROP TABLE live_fts;"
            "CREATE VIRTUAL TABLE live_fts USING fts5(title, channel_name, group_name, stream_id, "
            "epg_channel_id, content='live_channels', content_rowid='rowid', "
            "tokenize='unicode61 remove_diacritics 1', prefix='1');"
            "INSERT INTO live_fts(live_fts) VALUES('rebuild');"
            "UPDATE live_meta SET value = '3' WHERE key = 'fts_schema';"
            "PRAGMA user_version = 9");
        // The triggers come back after the rebuild, so the opening finds a complete, working
        // version 9 index and has only its prefix setting to change.
        for (
            const char* trigger :
            {"CREATE TRIGGER live_channels_ai AFTER INSERT ON live_channels BEGIN INSERT INTO "
             "live_fts(rowid, title, channel_name, group_name, stream_id, epg_channel_id) VALUES (new.rowid, "
             "new.title, new.channel_name, new.group_name, new.stream_id, new.epg_channel_id); END",
             "CREATE TRIGGER live_channels_ad AFTER DELETE ON live_channels BEGIN INSERT INTO "
             "live_fts(live_fts, rowid, title, channel_name, group_name, stream_id, epg_channel_id) VALUES "
             "('delete', old.rowid, old.title, old.channel_name, old.group_name, old.stream_id, "
             "old.epg_channel_id); END",
             "CREATE TRIGGER live_channels_au AFTER UPDATE OF title, channel_name, group_name, stream_id, "
             "epg_channel_id ON live_channels BEGIN INSERT INTO live_fts(live_fts, rowid, title, "
             "channel_name, group_name, stream_id, epg_channel_id) VALUES ('delete', old.rowid, old.title, "
             "old.channel_name, old.group_name, old.stream_id, old.epg_channel_id); INSERT INTO "
             "live_fts(rowid, title, channel_name, group_name, stream_id, epg_channel_id) VALUES (new.rowid, "
             "new.title, new.channel_name, new.group_name, new.stream_id, new.epg_channel_id); END"})
            raw->exec(trigger);
    }
    // Two-character words, a one-character word and mixes of both, so that searches served by
    // either prefix length are compared. "12" is compared by the reference statement only, because
    // a search of digits ranks ids first.
    const QStringList queries = {u"hd"_s, u"bbc one hd"_s, u"uk"_s, u"sport h"_s, u"h"_s, u"12"_s, u"sp 1"_s};
    QList<QStringList> before;
    for (const QString& query : queries)
        before.append(rankedByBm25(f, query));

    runTask(f.db->ensureOpen());
    EXPECT_EQ(f.value(u"PRAGMA user_version"_s), LiveChannelDb::kSchemaVersion);
    ASSERT_TRUE(f.db->ftsEnabled());
    EXPECT_EQ(f.meta(u"fts_schema"_s), u"4"_s);
    EXPECT_TRUE(f.column(u"SELECT sql FROM sqlite_master WHERE name = 'live_fts'"_s)
                    .value(0)
                    .contains(u"prefix='1 2'"_s));
    EXPECT_EQ(f.count("live_channels"), titles.size());
    for (qsizetype i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries.at(i).toStdString());
        ASSERT_FALSE(before.at(i).isEmpty());
        EXPECT_EQ(rankedByBm25(f, queries.at(i)), before.at(i));
        if (IptvSearchQuery::digitsOnly(queries.at(i))) continue;
        EXPECT_EQ(
            f.ids(f.page(
                {.limit = 100, .search = queries.at(i), .sort = LiveListingSort::name, .sourceId = u"s"_s})),
            before.at(i));
    }
    // Writes after the upgrade reach the two-character prefixes through the triggers.
    f.replace({liveRow(u"z"_s, u"Zq Sport"_s, u"s"_s)}, u"s"_s);
    EXPECT_EQ(f.ids(f.page({.search = u"zq"_s, .sourceId = u"s"_s})), QStringList{u"z"_s});
    // The replaced rows must leave the index as well; an entry left over from "BBC One HD" would
    // show here.
    EXPECT_TRUE(f.ids(f.page({.search = u"hd"_s, .sourceId = u"s"_s})).isEmpty());
}

TEST(LiveChannelDb, FullTextIndexIsRebuiltWhenItsSchemaOrTriggersAreOff) {
    // Each pass starts from a new fixture, so what the first one repaired cannot help the second.
    for (const bool dropSchemaKey : {true, false}) {
        SCOPED_TRACE(dropSchemaKey ? "fts_schema missing" : "trigger missing");
        LiveFixture f;
        f.replace({liveRow(u"a"_s, u"Alpha"_s, u"s"_s)}, u"s"_s);
        f.db->close();
        {
            auto raw = f.raw();
            // A channel written while the index did not follow.
            raw->exec("DROP TRIGGER live_channels_ai");
            // With the insert trigger gone, 'b' enters the tables but not live_fts. Its listing is
            // written by hand because the raw insert goes past the code that would make one.
            raw->exec("INSERT INTO live_channels (id, source_id, title, play_url, origin) "
                      "VALUES ('b', 's', 'Bravo', 'http://x/b', 'iptvM3u');"
                      "INSERT INTO live_listings (id, source_id, sort_title, search_title, position) "
                      "VALUES ('b', 's', 'bravo', 'bravo', 1)");
            // The trigger is missing in both passes and the key only in the first, so in the
            // second pass the missing trigger alone has to reveal that the index is behind.
            if (dropSchemaKey) raw->exec("DELETE FROM live_meta WHERE key = 'fts_schema'");
        }
        // A closed database reports the index as off; the search below opens it again.
        ASSERT_TRUE(f.db->ftsEnabled() == false);
        EXPECT_EQ(f.ids(f.page({.search = u"bravo"_s, .sourceId = u"s"_s})), QStringList{u"b"_s});
        // A search without the index could find 'b' too, so this shows that the index was repaired
        // and is in use, not merely bypassed.
        EXPECT_TRUE(f.db->ftsEnabled());
        EXPECT_EQ(schemaNames(f, "trigger"),
                  (QStringList{u"live_channels_ad"_s, u"live_channels_ai"_s, u"live_channels_au"_s,
                               u"live_channels_listing_ids"_s}));
        EXPECT_EQ(f.meta(u"fts_schema"_s), u"4"_s);
    }
}

TEST(LiveChannelDb, DamagedFullTextIndexFallsBackForTheConnection) {
    LiveFixture f;
    f.replace({liveRow(u"a"_s, u"Alpha One"_s, u"s"_s), liveRow(u"b"_s, u"Bravo"_s, u"s"_s)}, u"s"_s);
    ASSERT_TRUE(f.db->ftsEnabled());
    // The table disappears under a connection that is already open and has checked its index, so
    // the next search is the first to notice.
    f.raw()->exec("DROP TABLE live_fts");
    EXPECT_EQ(f.ids(f.page({.search = u"alpha"_s, .sourceId = u"s"_s})), QStringList{u"a"_s});
    // The search above still found its row and switched the index off on the way. The next one has
    // to work with it off from the start.
    EXPECT_FALSE(f.db->ftsEnabled());
    EXPECT_EQ(f.ids(f.page({.search = u"bravo"_s, .sourceId = u"s"_s})), QStringList{u"b"_s});
}

TEST(LiveChannelDb, OpeningIsSharedAndAFailedOneStaysUntilClose) {
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(u"profile"_s);
    // A plain file sits where the profile folder should be, so the folder cannot be created and
    // the opening fails.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Constructing the object does not touch the file system in a way that fails; the error comes
    // with the first use.
    LiveChannelDb db(u"p1"_s, folder);
    EXPECT_THROW(runTask(db.hasListings()), std::exception);
    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_THROW(runTask(db.hasListings()), std::exception); // the failed opening is kept
    // close() drops the stored failure, so the next call tries again. It now succeeds and finds no
    // listings.
    db.close();
    EXPECT_FALSE(runTask(db.hasListings()));

    // Two first uses at once share one opening.
    LiveFixture f;
    // The pointer is a parameter because a coroutine keeps its parameters in its own frame, while
    // captures live only as long as the lambda object. Both tasks are started before either is
    // awaited, so the second call arrives while the first opening may still be running.
    auto both = [](LiveChannelDb* d) -> QCoro::Task<int> {
        auto a = d->hasListings();
        auto b = d->countChannels(u"s"_s);
        const bool listed = co_await std::move(a);
        const int64_t n = co_await std::move(b);
        co_return int(listed) + int(n);
    };
    EXPECT_EQ(runTask(both(f.db.get())), 0);
    // Unlike close(), dispose() is final: a later call throws and does not reopen the file.
    f.db->dispose();
    EXPECT_THROW(runTask(f.db->hasListings()), ZelvError);
}

TEST(LiveChannelDb, MetaKeysEncodeTheirSegments) {
    // The colon separates segments, so one inside a segment is escaped. The percent sign has to be
    // escaped too, or "a:b" and a literal "a%3Ab" would give the same key.
    EXPECT_EQ(LiveChannelDb::sourceFpMetaKey(u"a:b%"_s), u"sfp:a%3Ab%25"_s);
    // Unescaped, both pairs would join to a:b:c and two different groups would share one
    // fingerprint.
    EXPECT_NE(LiveChannelDb::groupFpMetaKey(u"a:b"_s, u"c"_s),
              LiveChannelDb::groupFpMetaKey(u"a"_s, u"b:c"_s));
    // A null group gives an empty last segment but keeps its colon, so the key still has its full
    // shape.
    EXPECT_EQ(LiveChannelDb::groupFilledMetaKey(u"s"_s, QString()), u"gfilled:s:"_s);
    EXPECT_EQ(LiveChannelDb::groupFilledMetaKey(u"s 1"_s, u"Sport/Foot é"_s),
              u"gfilled:s%201:Sport%2FFoot%20%C3%A9"_s);
    EXPECT_EQ(LiveChannelDb::sourceLiveDumpAtMetaKey(u"x_y.z!~*'()"_s), u"slive_at:x_y.z!~*'()"_s);
}

TEST(LiveChannelDb, RowToItem) {
    struct Case {
        // Also the row's id, so it must be unique among the cases.
        const char* name;
        QString origin;
        QString playUrl;
        std::optional<QString> headers;
        std::optional<QString> serverItemId;
        int64_t isAdult;
        MediaOrigin expectOrigin;
        QString expectUrl;
        HeaderMap expectHeaders;
        std::optional<QString> expectServerItemId;
        bool expectAdult;
    };
    // Credentials are cut from the path only for the Xtream origin, which an empty origin counts
    // as; an unknown origin keeps its URL whole. Header values become text, so the number 5 reads
    // as "5", and JSON that is broken or not an object gives no headers and no error. Server ids
    // are trimmed, and one of blanks alone counts as absent.
    const Case cases[] = {
        {"xtream strips credentials",
         u"iptvXtream"_s,
         u"http://x.example/live/u/p/1.ts"_s,
         std::nullopt,
         std::nullopt,
         0,
         MediaOrigin::iptvXtream,
         u"http://x.example/live/1.ts"_s,
         {},
         std::nullopt,
         false},
        {"empty origin is xtream",
         QString(),
         u"http://x.example/live/u/p/2.ts"_s,
         std::nullopt,
         std::nullopt,
         0,
         MediaOrigin::iptvXtream,
         u"http://x.example/live/2.ts"_s,
         {},
         std::nullopt,
         false},
        {"unknown origin is url",
         u"satellite"_s,
         u"http://x.example/live/u/p/3.ts"_s,
         std::nullopt,
         std::nullopt,
         0,
         MediaOrigin::url,
         u"http://x.example/live/u/p/3.ts"_s,
         {},
         std::nullopt,
         false},
        {"headers as text", u"iptvM3u"_s, u"http://m/1"_s, u"{\"User-Agent\":\"VLC\",\"X-N\":5}"_s,
         u"  srv "_s, 2, MediaOrigin::iptvM3u, u"http://m/1"_s,
         HeaderMap{{u"User-Agent"_s, u"VLC"_s}, {u"X-N"_s, u"5"_s}}, u"srv"_s, true},
        {"array headers",
         u"iptvM3u"_s,
         u"http://m/2"_s,
         u"[]"_s,
         u"   "_s,
         0,
         MediaOrigin::iptvM3u,
         u"http://m/2"_s,
         {},
         std::nullopt,
         false},
        {"broken headers",
         u"iptvM3u"_s,
         u"http://m/3"_s,
         u"{nope"_s,
         std::nullopt,
         0,
         MediaOrigin::iptvM3u,
         u"http://m/3"_s,
         {},
         std::nullopt,
         false},
    };
    LiveFixture f;
    QList<LiveChannelRow> rows;
    for (const Case& c : cases) {
        LiveChannelRow r = liveRow(QString::fromLatin1(c.name), u"T"_s, u"s"_s);
        r.origin = c.origin;
        r.playUrl = c.playUrl;
        r.httpHeadersJson = c.headers;
        r.serverItemId = c.serverItemId;
        // One case has 2 here. It is written again directly into the table below, so the reading
        // side meets a 2 whatever the normal write stored.
        r.isAdult = c.isAdult;
        rows.append(r);
    }
    f.replace(rows, u"s"_s);
    // is_adult 2 as another writer may store it.
    f.raw()->exec("UPDATE live_channels SET is_adult = 2 WHERE id = 'headers as text'");
    QStringList ids;
    for (const Case& c : cases)
        ids.append(QString::fromLatin1(c.name));
    // The loop pairs items with cases by index, so it relies on the items coming back in the order
    // of the ids asked for.
    const QList<MediaItem> items = runTask(f.db->channelsByIds(ids));
    // Stops on a missing or extra row before cases[i] could be read with the wrong partner or past
    // its end.
    ASSERT_EQ(items.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Case& c = cases[i];
        const MediaItem& item = items.at(i);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(item.kind(), MediaKind::live);
        EXPECT_EQ(item.origin(), c.expectOrigin);
        EXPECT_EQ(item.playUrl(), c.expectUrl);
        EXPECT_EQ(item.httpHeaders(), c.expectHeaders);
        EXPECT_EQ(item.serverItemId(), c.expectServerItemId);
        EXPECT_EQ(item.isAdult(), c.expectAdult);
        EXPECT_EQ(item.sourceId(), u"s"_s);
        // The table has no column for progress, so an item read from it starts at 0.
        EXPECT_EQ(item.progress(), 0);
    }
    // A channel of no source has no source id.
    EXPECT_FALSE(LiveChannelDb::itemFromRow(liveRow(u"x"_s, u"X"_s, QString())).sourceId().has_value());
}

TEST(LiveChannelDb, PackedRowsRoundTripThroughTheTable) {
    // The fields are filled with values that differ from one another, so a column that is dropped
    // or swapped on the way changes the result. The URL has no credentials to strip, since the
    // comparison needs it back unchanged.
    MediaItem::Data d;
    d.id = u"xtream-live-s-1"_s;
    d.title = u"TF1 HD"_s;
    d.playUrl = u"http://x.example/live/1.ts"_s;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvXtream;
    d.thumbnailUrl = u"http://x.example/logo.png"_s;
    d.group = u"France"_s;
    d.channelId = u"101"_s;
    d.channelName = u"TF1"_s;
    d.streamId = u"1"_s;
    d.epgChannelId = u"tf1.fr"_s;
    d.serverItemId = u"srv-1"_s;
    d.catchupDays = 7;
    d.sourceId = u"s"_s;
    d.httpHeaders = HeaderMap{{u"Referer"_s, u"http://r/"_s}, {u"User-Agent"_s, u"Zelv"_s}};
    d.isAdult = true;
    const MediaItem item(d);
    LiveFixture f;
    // Goes through the write path that packs an item into a row, which the hand-built rows of the
    // other tests do not start from.
    EXPECT_TRUE(runTask(f.db->replaceSourceLive({item}, {}, {}, u"s"_s)));
    const QList<MediaItem> back = runTask(f.db->channelsByIds({d.id}));
    ASSERT_EQ(back.size(), 1);
    // Comparing the JSON checks the item as a whole, so a field added to toJson() and set above
    // also needs a place in the stored row.
    EXPECT_EQ(back.first().toJson(), item.toJson());
}

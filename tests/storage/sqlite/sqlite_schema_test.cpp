// The database base: the schema ladder, the meta table and the full-text index upkeep.

#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_error.h"
#include "storage/sqlite/sqlite_schema.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelv;

namespace {

constexpr std::string_view kCreate[] = {
    "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b TEXT)",
    "CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
};

// Version 1 had only t(id, a); 2 added b, 3 an index; every file of 3 checks a second index.
constexpr SqliteSchemaStep kSteps[] = {
    {.version = 2, .sql = "ALTER TABLE t ADD COLUMN b TEXT", .addsColumn = "t.b"},
    {.version = 2, .sql = "UPDATE t SET b = a"},
    {.version = 3, .sql = "CREATE INDEX IF NOT EXISTS idx_t_a ON t(a)"},
    {.version = 3, .sql = "CREATE INDEX IF NOT EXISTS idx_t_b ON t(b)", .recheck = true},
};

// The top is 3: a file at 1 goes through all four steps, a file at 3 or above gets only the
// rechecked one. kCreate already has column b, so a new file needs no step to add it.
constexpr SqliteSchemaLadder kLadder{.version = 3, .create = kCreate, .steps = kSteps};

QStringList column(SqliteDb& db, std::string_view sql) {
    QStringList out;
    auto st = db.prepare(sql);
    while (st.step())
        out.append(st.columnValue(0).textForm());
    return out;
}

// An entry reads like "index idx_t_a". Indexes SQLite makes itself are listed too: the TEXT
// primary key of meta gives sqlite_autoindex_meta_1, while t has none because its INTEGER PRIMARY
// KEY is the rowid.
QStringList objects(SqliteDb& db) {
    return column(db, "SELECT type || ' ' || name FROM sqlite_master ORDER BY type, name");
}

// The row with a = 'x' gives a climb something to carry over: the UPDATE of version 2 must turn it
// into b = 'x'. user_version has to be set here, since plain SQL leaves it at 0, the value of a
// new file.
void writeVersion1(SqliteDb& db) {
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT); CREATE TABLE meta (key TEXT PRIMARY KEY NOT "
            "NULL, value TEXT NOT NULL); INSERT INTO t(a) VALUES ('x'); PRAGMA user_version = 1");
}

} // namespace

TEST(SqliteSchemaLadder, NewFileGetsTheWholeSchemaAndTheRecheckedSteps) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    // The result is the version found before the climb, so a new file gives 0 although
    // user_version reads 3 right after.
    EXPECT_EQ(applySchemaLadder(*db, kLadder), 0);
    EXPECT_EQ(db->queryValue("PRAGMA user_version").toInt(), 3);
    // Only the rechecked step runs on a new file: the others describe older files.
    EXPECT_EQ(objects(*db),
              (QStringList{QStringLiteral("index idx_t_b"), QStringLiteral("index sqlite_autoindex_meta_1"),
                           QStringLiteral("table meta"), QStringLiteral("table t")}));
}

TEST(SqliteSchemaLadder, OlderFileClimbsInOrderAndKeepsItsRows) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    writeVersion1(*db);
    EXPECT_EQ(applySchemaLadder(*db, kLadder), 1);
    EXPECT_EQ(db->queryValue("PRAGMA user_version").toInt(), 3);
    // Shows that the two steps of version 2 ran in the order listed: the UPDATE needs the column
    // that the ALTER adds.
    EXPECT_EQ(column(*db, "SELECT b FROM t"), QStringList{QStringLiteral("x")});
    EXPECT_TRUE(objects(*db).contains(QStringLiteral("index idx_t_a")));
    EXPECT_TRUE(objects(*db).contains(QStringLiteral("index idx_t_b")));
    // At the top, only the rechecked step runs again (it brings back what a file lost).
    db->exec("DROP INDEX idx_t_a; DROP INDEX idx_t_b; UPDATE t SET b = 'kept'");
    EXPECT_EQ(applySchemaLadder(*db, kLadder), 3);
    EXPECT_FALSE(objects(*db).contains(QStringLiteral("index idx_t_a")));
    EXPECT_TRUE(objects(*db).contains(QStringLiteral("index idx_t_b")));
    // A second run of the version 2 UPDATE would have copied 'x' from a over 'kept'.
    EXPECT_EQ(column(*db, "SELECT b FROM t"), QStringList{QStringLiteral("kept")});
}

TEST(SqliteSchemaLadder, ColumnStepIsSkippedWhenTheFileHasTheColumn) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    writeVersion1(*db);
    // user_version stays at 1, so the version 2 steps still apply. Only addsColumn tells the
    // ladder that t.b is already there; running the ALTER anyway would throw on the duplicate
    // column.
    db->exec("ALTER TABLE t ADD COLUMN b TEXT");
    EXPECT_NO_THROW(applySchemaLadder(*db, kLadder));
    EXPECT_EQ(db->queryValue("PRAGMA user_version").toInt(), 3);
}

TEST(SqliteSchemaLadder, LaterFileIsUsedAsItIs) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    writeVersion1(*db);
    // 7 lies above the ladder's 3, so the version and the ordinary steps leave the file alone.
    // Column b must be added here because the rechecked step still builds idx_t_b on it.
    db->exec("ALTER TABLE t ADD COLUMN b TEXT; PRAGMA user_version = 7");
    EXPECT_EQ(applySchemaLadder(*db, kLadder), 7);
    EXPECT_EQ(db->queryValue("PRAGMA user_version").toInt(), 7);
    EXPECT_FALSE(objects(*db).contains(QStringLiteral("index idx_t_a")));
    EXPECT_TRUE(objects(*db).contains(QStringLiteral("index idx_t_b")));
}

TEST(SqliteSchemaLadder, FailedStepLeavesTheFileAsItWas) {
    // Declared before the database so that it is destroyed after it: the connection closes before
    // the folder is removed.
    QTemporaryDir dir;
    auto db = SqliteDb::open(dir.filePath(QStringLiteral("t.db")));
    writeVersion1(*db);
    constexpr SqliteSchemaStep broken[] = {
        {.version = 2, .sql = "ALTER TABLE t ADD COLUMN b TEXT", .addsColumn = "t.b"},
        {.version = 3, .sql = "CREATE INDEX idx_x ON missing(a)"},
    };
    // The ALTER of version 2 succeeds before the index of version 3 fails on a table that does not
    // exist. Finding version 1 and no column b afterwards shows that the whole climb is undone,
    // not just the failing version.
    EXPECT_THROW(applySchemaLadder(*db, {.version = 3, .create = kCreate, .steps = broken}), SqliteError);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(db->queryValue("PRAGMA user_version").toInt(), 1);
    EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM pragma_table_info('t') WHERE name = 'b'").toInt(), 0);
}

// The upgrade runs once on the way up, inside the steps' transaction, with the version the file
// had: never on a new file or one at the top; a failed upgrade leaves the file as it was.
TEST(SqliteSchemaLadder, UpgradeRunsOnceInTheStepsTransaction) {
    // Static, so the lambda can write to them without a capture. They keep their values between
    // cases, which is why the loop resets them; -1 means the upgrade was not called.
    static int64_t seenFrom = -1;
    static bool inTransaction = false;
    constexpr auto record = [](SqliteDb& db, int64_t from) {
        seenFrom = from;
        inTransaction = db.inTransaction();
        // key is the primary key, so a second call on the same database would throw here.
        db.exec("INSERT INTO meta VALUES ('upgraded', 'yes')");
    };
    const SqliteSchemaLadder ladder{.version = 3, .create = kCreate, .steps = kSteps, .upgrade = record};
    struct Case {
        const char* name;
        bool older; // a version-1 file, else a new one
        int64_t expectedFrom;
    };
    for (const Case& c : {Case{"new file", false, -1}, Case{"older file", true, 1}}) {
        SCOPED_TRACE(c.name);
        seenFrom = -1;
        inTransaction = false;
        auto db = SqliteDb::open(QStringLiteral(":memory:"));
        if (c.older) writeVersion1(*db);
        applySchemaLadder(*db, ladder);
        EXPECT_EQ(seenFrom, c.expectedFrom);
        // On a new file the upgrade does not run and the flag keeps its reset value, so the
        // expected value equals c.older in both cases.
        EXPECT_EQ(inTransaction, c.older);
        // At the top it does not run again.
        seenFrom = -1;
        applySchemaLadder(*db, ladder);
        EXPECT_EQ(seenFrom, -1);
    }

    QTemporaryDir dir;
    auto db = SqliteDb::open(dir.filePath(QStringLiteral("t.db")));
    writeVersion1(*db);
    // Writes one row before it throws, so the empty meta table checked below shows that the
    // upgrade's own writes are undone together with the steps.
    constexpr auto fail = [](SqliteDb& db, int64_t) {
        db.exec("INSERT INTO meta VALUES ('upgraded', 'yes')");
        db.exec("INSERT INTO missing VALUES (1)");
    };
    EXPECT_THROW(applySchemaLadder(*db, {.version = 3, .create = kCreate, .steps = kSteps, .upgrade = fail}),
                 SqliteError);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(db->queryValue("PRAGMA user_version").toInt(), 1);
    EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM meta").toInt(), 0);
    EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM pragma_table_info('t') WHERE name = 'b'").toInt(), 0);
}

TEST(SqliteMetaTable, StoresAndReplacesValues) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    applySchemaLadder(*db, kLadder);
    const SqliteMetaTable meta("meta");
    EXPECT_EQ(meta.get(*db, QStringLiteral("k")), std::nullopt);
    meta.set(*db, QStringLiteral("k"), QStringLiteral("café"));
    meta.set(*db, QStringLiteral("k"), QStringLiteral("thé"));
    // A null QString must be stored as empty text, as the value column is NOT NULL. Reading it
    // back gives a value, unlike the nullopt of a key that was never set.
    meta.set(*db, QStringLiteral("empty"), QString());
    EXPECT_EQ(meta.get(*db, QStringLiteral("k")), QStringLiteral("thé"));
    EXPECT_EQ(meta.get(*db, QStringLiteral("empty")), QString());
    EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM meta").toInt(), 2);
}

namespace {

// The index holds tokens and reads the text from t by id, so the triggers must report each change.
// Taking a row out needs the special 'delete' insert with the old text, which t no longer holds by
// then; an update is therefore a delete followed by an insert.
const SqliteFtsIndex kFts{
    .table = "t_fts",
    .create = "CREATE VIRTUAL TABLE t_fts USING fts5(a, content='t', content_rowid='id')",
    .triggerNames = {"t_ai", "t_ad", "t_au"},
    .triggers =
        {"CREATE TRIGGER IF NOT EXISTS t_ai AFTER INSERT ON t BEGIN INSERT INTO t_fts(rowid, a) "
         "VALUES (new.id, new.a); END",
         "CREATE TRIGGER IF NOT EXISTS t_ad AFTER DELETE ON t BEGIN INSERT INTO t_fts(t_fts, rowid, a) "
         "VALUES ('delete', old.id, old.a); END",
         "CREATE TRIGGER IF NOT EXISTS t_au AFTER UPDATE OF a ON t BEGIN INSERT INTO t_fts(t_fts, "
         "rowid, a) VALUES ('delete', old.id, old.a); INSERT INTO t_fts(rowid, a) VALUES (new.id, "
         "new.a); END"},
    .schemaTag = QStringLiteral("1")};

// Binding the word does not stop MATCH from parsing it as a query, so pass plain words.
int64_t hits(SqliteDb& db, const char* word) {
    return db.queryValue("SELECT COUNT(*) FROM t_fts WHERE t_fts MATCH ?", {QString::fromLatin1(word)})
        .toInt();
}

} // namespace

TEST(SqliteFtsIndex, InstallsFromTheRowsAndRepairsLostTriggers) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    if (!db->supportsFts5()) GTEST_SKIP() << "SQLite without FTS5";
    applySchemaLadder(*db, kLadder);
    const SqliteMetaTable meta("meta");
    db->exec("INSERT INTO t(a) VALUES ('alpha'), ('beta')");
    ASSERT_TRUE(syncFtsIndex(*db, kFts, meta));
    // Two entries describe the index: fts5 tells whether it is usable, fts_schema holds the tag it
    // was built from.
    EXPECT_EQ(meta.get(*db, QStringLiteral("fts5")), QStringLiteral("1"));
    EXPECT_EQ(meta.get(*db, QStringLiteral("fts_schema")), QStringLiteral("1"));
    EXPECT_EQ(hits(*db, "alpha"), 1); // filled from the rows already there
    db->exec("UPDATE t SET a = 'gamma' WHERE a = 'beta'");
    EXPECT_EQ(hits(*db, "beta"), 0);
    EXPECT_EQ(hits(*db, "gamma"), 1);
    // Writes made while a trigger was gone leave stale tokens; the next sync rebuilds.
    db->exec("DROP TRIGGER t_ai; INSERT INTO t(a) VALUES ('delta')");
    EXPECT_EQ(hits(*db, "delta"), 0);
    ASSERT_TRUE(syncFtsIndex(*db, kFts, meta));
    EXPECT_EQ(hits(*db, "delta"), 1);
    // An update trigger of every column is replaced by the one of the indexed columns.
    db->exec("DROP TRIGGER t_au; CREATE TRIGGER t_au AFTER UPDATE ON t BEGIN SELECT 1; END");
    // The trigger just created has the expected name but does nothing for the index, so a check by
    // name alone would keep it.
    ASSERT_TRUE(syncFtsIndex(*db, kFts, meta));
    EXPECT_TRUE(db->queryValue("SELECT sql FROM sqlite_master WHERE name = 't_au'")
                    .text()
                    .contains(QStringLiteral("UPDATE OF a")));
}

TEST(SqliteFtsIndex, IndexOfAnotherTagIsRebuilt) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    if (!db->supportsFts5()) GTEST_SKIP() << "SQLite without FTS5";
    applySchemaLadder(*db, kLadder);
    const SqliteMetaTable meta("meta");
    // This t_fts has another column and no rows, so 'alpha' can be found only if the table is
    // dropped and made again. The tag "0" against the "1" of kFts is what marks it as outdated.
    db->exec("INSERT INTO t(a) VALUES ('alpha'); CREATE VIRTUAL TABLE t_fts USING fts5(other)");
    meta.set(*db, QStringLiteral("fts_schema"), QStringLiteral("0"));
    ASSERT_TRUE(syncFtsIndex(*db, kFts, meta));
    EXPECT_EQ(hits(*db, "alpha"), 1);
    EXPECT_EQ(meta.get(*db, QStringLiteral("fts_schema")), QStringLiteral("1"));
}

TEST(SqliteFtsIndex, IndexThatCannotBeMadeLeavesWritesWorking) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    applySchemaLadder(*db, kLadder);
    const SqliteMetaTable meta("meta");
    SqliteFtsIndex broken = kFts;
    // A module that does not exist fails on every SQLite build, so this test needs no FTS5 check.
    // The trigger SQL stays valid.
    broken.create = "CREATE VIRTUAL TABLE t_fts USING no_such_module(a)";
    EXPECT_FALSE(syncFtsIndex(*db, broken, meta));
    EXPECT_EQ(meta.get(*db, QStringLiteral("fts5")), QStringLiteral("0"));
    // Triggers that write to a missing t_fts would make the insert, update and delete below fail.
    EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'").toInt(), 0);
    EXPECT_NO_THROW(db->exec("INSERT INTO t(a) VALUES ('x'); UPDATE t SET a = 'y'; DELETE FROM t"));
}

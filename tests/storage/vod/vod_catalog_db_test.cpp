/*
 * Checks how the VOD catalogue database is created, upgraded, repaired, shared and closed. Most
 * tests follow one pattern: change the file through a raw connection while the catalogue is
 * closed, then run an ordinary operation, which opens the file and brings schema, triggers and
 * search index into order. The raw connection sits in a scope of its own where the file must be
 * released before the catalogue opens it. Opening happens on first use, so the order of raw access
 * and catalogue calls decides what a test sees.
 */
#include "vod_test_support.h"

#include "storage/sqlite/sqlite_error.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace zelv::test;

namespace {

// Names of one kind of object ("table", "index" or "trigger") without SQLite's internal ones,
// sorted so that a result can be compared with a fixed list.
QStringList names(SqliteDb& db, const char* type) {
    QStringList out;
    auto st = db.prepare(
        "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name");
    st.bind(1, QString::fromLatin1(type));
    while (st.step())
        out.append(st.columnText(0));
    return out;
}

} // namespace

TEST(VodCatalogDb, NewFileGetsTheWholeSchema) {
    VodFixture f;
    // Asking for the path already opens the database, so the flag and the raw queries below find
    // the finished schema.
    EXPECT_TRUE(runTask(f.db->databaseFilePath()).endsWith(QStringLiteral("vod_catalog.db")));
    EXPECT_TRUE(f.db->ftsAvailable());
    auto raw = f.raw();
    EXPECT_EQ(raw->queryValue("PRAGMA user_version").toInt(), 1);
    const QStringList tables = names(*raw, "table");
    // Only checks that the names are present, because FTS5 adds shadow tables of its own for
    // vod_fts.
    for (const char* t : {"vod_items", "vod_meta", "vod_fts", "vod_items_staging"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;
    const QStringList indexes = names(*raw, "index");
    for (const char* i :
         {"idx_vod_source", "idx_vod_group_kind", "idx_vod_source_group", "idx_vod_kind_sort", "idx_vod_tmdb",
          "idx_vod_popularity", "idx_vod_source_generation", "idx_vod_source_group_generation"})
        EXPECT_TRUE(indexes.contains(QString::fromLatin1(i))) << i;
    EXPECT_EQ(names(*raw, "trigger"), (QStringList{u"vod_items_ad"_s, u"vod_items_ai"_s, u"vod_items_au"_s}));
    EXPECT_EQ(f.meta(QStringLiteral("fts_schema")), QStringLiteral("2"));
    EXPECT_EQ(f.meta(QStringLiteral("fts5")), QStringLiteral("1"));
}

TEST(VodCatalogDb, OlderFileGainsItsColumnsAndKeepsItsRows) {
    VodFixture f;
    {
        auto raw = f.raw();
        // This layout has no sync_generation, yet its user_version is 1, the same as that of a new
        // file. The version alone therefore can't tell that columns are missing.
        raw->exec(
            "CREATE TABLE vod_items (id TEXT PRIMARY KEY NOT NULL, source_id TEXT NOT NULL, kind TEXT NOT "
            "NULL, "
            "origin TEXT NOT NULL, title TEXT NOT NULL, sort_title TEXT NOT NULL, play_url TEXT NOT NULL, "
            "subtitle TEXT, group_name TEXT, stream_id TEXT, thumbnail_url TEXT, poster_url TEXT, "
            "backdrop_url TEXT, year INTEGER, rating REAL, tmdb_id INTEGER, imdb_id TEXT, anilist_id "
            "INTEGER, "
            "tvdb_id INTEGER, details_id TEXT, series_id TEXT, server_item_id TEXT, "
            "is_adult INTEGER NOT NULL DEFAULT 0, extras_json TEXT);"
            "CREATE TABLE vod_meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
            "INSERT INTO vod_items (id, source_id, kind, origin, title, sort_title, play_url) "
            "VALUES ('a', 's', 'vod', 'iptvM3u', 'Old Film', 'old film', 'http://x');"
            "PRAGMA user_version = 1;");
    }
    auto items = runTask(f.db->pageItems({}));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().title(), QStringLiteral("Old Film"));
    // A row from before the column existed gets generation 0.
    EXPECT_EQ(f.raw()->queryValue("SELECT sync_generation FROM vod_items").toInt(), 0);
    // The index is built from the rows that were there.
    EXPECT_EQ(runTask(f.db->searchFts({.query = QStringLiteral("old")})).size(), 1);
    f.db->close();
    runTask(f.db->ensureOpen()); // opening again changes nothing
    EXPECT_EQ(f.count(), 1);
}

TEST(VodCatalogDb, IndexOfAnotherLayoutIsRebuiltFromTheRows) {
    VodFixture f;
    runTask(f.db->upsertItems({vodItem(u"a"_s, u"Stored Title"_s, u"s"_s)}));
    f.db->close();
    {
        auto raw = f.raw();
        // Leaves an empty index of another shape and no record of its layout. The title can be
        // found again only if the index is rebuilt from vod_items.
        raw->exec(
            "DROP TRIGGER vod_items_ai; DROP TRIGGER vod_items_ad; DROP TRIGGER vod_items_au; DROP TABLE "
            "vod_fts;"
            "CREATE VIRTUAL TABLE vod_fts USING fts5(title); DELETE FROM vod_meta WHERE key = 'fts_schema'");
    }
    EXPECT_EQ(runTask(f.db->searchFts({.query = QStringLiteral("stored")})).size(), 1);
    EXPECT_EQ(f.meta(QStringLiteral("fts_schema")), QStringLiteral("2"));
}

TEST(VodCatalogDb, MissingTriggersComeBackAndTheIndexCatchesUp) {
    VodFixture f;
    runTask(f.db->upsertItems({vodItem(u"a"_s, u"Before"_s, u"s"_s)}));
    f.db->close();
    {
        // Rows changed while the triggers were gone: the index would keep stale tokens.
        auto raw = f.raw();
        // Only the update trigger is dropped and fts_schema stays in place, so the missing trigger
        // is the only sign that the index is stale. It still holds "before" and knows nothing of
        // "after".
        raw->exec("DROP TRIGGER vod_items_au; UPDATE vod_items SET title = 'After' WHERE id = 'a'");
    }
    EXPECT_EQ(runTask(f.db->searchFts({.query = QStringLiteral("after")})).size(), 1);
    // Finding the new word is not enough: the old token must also be gone, which adding rows to
    // the index would not achieve.
    EXPECT_TRUE(runTask(f.db->searchFts({.query = QStringLiteral("before")})).isEmpty());
    auto raw = f.raw();
    EXPECT_FALSE(raw->queryValue("SELECT 1 FROM sqlite_master WHERE name = 'vod_items_au'").isNull());
}

TEST(VodCatalogDb, CloseForgetsTheConnectionAndTheNextOperationReopens) {
    VodFixture f;
    runTask(f.db->ensureOpen());
    EXPECT_TRUE(SqliteConnection::isOpenInProcess(f.path()));
    f.db->close();
    // The flag belongs to the open connection: close() resets it, and the count below sets it
    // again by reopening.
    EXPECT_FALSE(f.db->ftsAvailable());
    EXPECT_FALSE(SqliteConnection::isOpenInProcess(f.path()));
    EXPECT_EQ(runTask(f.db->countItems()), 0);
    EXPECT_TRUE(f.db->ftsAvailable());
}

TEST(VodCatalogDb, ObjectsOfOneProcessShareTheConnectionByReference) {
    VodFixture f;
    VodCatalogDb other(QStringLiteral("p1"), f.dir.path());
    auto a = runTask(f.db->database());
    auto b = runTask(other.database());
    EXPECT_EQ(a.get(), b.get());
    // These handles hold references too. Unless they are released, they would keep the connection
    // open by themselves and the step below would prove nothing about the other object.
    a.reset();
    b.reset();
    // Closing one object releases only its reference.
    f.db->close();
    runTask(other.upsertItems({vodItem(u"x"_s, u"Kept Open"_s, u"s"_s)}));
    EXPECT_EQ(runTask(other.countItems()), 1);
}

TEST(VodCatalogDb, ConcurrentFirstUsesShareOneOpening) {
    VodFixture f;
    // QCoro tasks start when they are called, so the second request is made before the first has
    // been awaited. The database comes in as a parameter, not a capture, so the coroutine's frame
    // holds the pointer itself.
    auto both = [](VodCatalogDb* db) -> QCoro::Task<bool> {
        auto t1 = db->database();
        auto t2 = db->database();
        auto c1 = co_await std::move(t1);
        auto c2 = co_await std::move(t2);
        co_return c1.get() == c2.get();
    };
    EXPECT_TRUE(runTask(both(f.db.get())));
}

// Unlike close(), after which the next operation reopens the file, dispose() is final: later
// operations throw and the file stays closed.
TEST(VodCatalogDb, DisposedCatalogueRefusesToReopen) {
    VodFixture f;
    runTask(f.db->ensureOpen());
    f.db->dispose();
    EXPECT_THROW(runTask(f.db->countItems()), ZelvError);
    EXPECT_FALSE(SqliteConnection::isOpenInProcess(f.path()));
}

TEST(VodCatalogDb, UnusableFolderFailsTheOperationAndTheNextOneTriesAgain) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("profile")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    VodCatalogDb db(QStringLiteral("p1"), dir.filePath(QStringLiteral("profile")));
    EXPECT_THROW(runTask(db.countItems()), ZelvError);
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("profile"))));
    // The same object succeeds once the blocking file is gone, so a failed opening must not be
    // remembered.
    EXPECT_EQ(runTask(db.countItems()), 0);
}

TEST(VodCatalogDb, MetaKeysEncodeTheSourceId) {
    // The space, the slash and the two UTF-8 bytes of ü are percent-encoded. The marks in the
    // second key stay as they are, and the prefixes keep the two kinds of key apart.
    EXPECT_EQ(VodCatalogDb::sourceFpMetaKey(QStringLiteral("a b/ü")), QStringLiteral("sfp:a%20b%2F%C3%BC"));
    EXPECT_EQ(VodCatalogDb::sourceBodyFpMetaKey(QStringLiteral("x-_.!~*'()")),
              QStringLiteral("sbfp:x-_.!~*'()"));
}

TEST(VodCatalogDb, GenerationsStrictlyIncrease) {
    int64_t last = VodCatalogDb::nextGeneration();
    for (int i = 0; i < 1000; ++i) {
        const int64_t g = VodCatalogDb::nextGeneration();
        // Equal values fail too: generations taken in quick succession, as in this loop, must
        // still differ.
        ASSERT_GT(g, last);
        last = g;
    }
}

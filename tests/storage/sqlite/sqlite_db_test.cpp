#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_error.h"
#include "storage/sqlite/sqlite_transaction.h"

#include "support/coro_test.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <future>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace zelv;

namespace {

QString dbPath(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("t.db"));
}

} // namespace

TEST(SqliteDb, OpensWithTheConnectionSettings) {
    QTemporaryDir dir;
    auto db = SqliteDb::open(dbPath(dir));
    EXPECT_EQ(db->queryValue("PRAGMA journal_mode").text(), QStringLiteral("wal"));
    EXPECT_EQ(db->queryValue("PRAGMA busy_timeout").toInt(), 30000);
    EXPECT_EQ(db->queryValue("PRAGMA synchronous").toInt(), 1); // NORMAL
    EXPECT_EQ(db->queryValue("PRAGMA foreign_keys").toInt(), 1);
    EXPECT_EQ(db->queryValue("PRAGMA recursive_triggers").toInt(), 1);
    EXPECT_TRUE(db->supportsFts5());
}

// A multi-row INSERT carries as many rows as the connection's parameter limit allows, within
// the caller's most and never none.
TEST(SqliteDb, RowsPerInsertFollowTheParameterLimit) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    EXPECT_EQ(db->rowsPerInsert(8, 100, 1), 100);
    sqlite3_limit(db->handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 20);
    struct Case {
        int columns;
        int64_t most;
        int fixed;
        int64_t rows;
    };
    const Case cases[] = {{8, 100, 1, 2}, {5, 100, 0, 4}, {5, 3, 0, 3}, {30, 100, 0, 1}, {4, 100, 4, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(db->rowsPerInsert(c.columns, c.most, c.fixed), c.rows)
            << c.columns << " columns, at most " << c.most << ", " << c.fixed << " fixed";
}

TEST(SqliteDb, OpeningAFolderFails) {
    QTemporaryDir dir;
    EXPECT_THROW(SqliteDb::open(dir.path()), SqliteError);
}

// Texts read back exactly as SQLite's own UTF-16 conversion gives them, whether ASCII (read from
// the stored bytes) or not: non-characters, broken sequences and NULs included, and a number in
// its text form.
TEST(SqliteDb, TextsReadBackAsSqliteConvertsThem) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    db->exec("CREATE TABLE t(n INTEGER PRIMARY KEY, v)");
    const char* const values[] = {
        "''",
        "'a'",
        "'exactly8'",
        "'sixteen-bytes-ok'",
        "'twenty-three bytes long'",
        "'caf' || char(233)",              // é in the first eight bytes
        "'ascii te' || char(233) || 'xt'", // é just past them
        "'a longer ascii text, then' || char(233)",
        "char(127, 126, 32)",
        "'東京 🎬'",
        "'x' || char(65535)",
        "char(65534) || 'abcdefgh'",
        "CAST(X'610062' AS TEXT)",             // a NUL inside
        "CAST(X'61FF62' AS TEXT)",             // not UTF-8
        "CAST(X'6162636465666768C3' AS TEXT)", // a sequence cut at the end
        "42",
        "2.5",
        "X'616263C3A9'", // a blob
    };
    for (const char* v : values)
        db->exec("INSERT INTO t(v) VALUES (" + std::string(v) + ")");
    QStringList expected;
    {
        auto st = db->prepare("SELECT v FROM t ORDER BY n");
        while (st.step()) {
            const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st.handle(), 0));
            expected.append(QString::fromUtf16(p, sqlite3_column_bytes16(st.handle(), 0) / 2));
        }
    }
    auto st = db->prepare("SELECT v FROM t ORDER BY n");
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.columnText(0), expected.at(i)) << values[i];
    }
    EXPECT_EQ(expected.at(5), QStringLiteral("café"));
    EXPECT_EQ(expected.at(10), QStringLiteral("x\uFFFD"));
    EXPECT_EQ(expected.at(12), QStringView(u"a\0b", 3).toString());
    EXPECT_EQ(expected.at(15), QStringLiteral("42"));
    EXPECT_EQ(expected.at(17), QStringLiteral("abcé"));
}

TEST(SqliteDb, BindsAndReadsEveryType) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    db->exec("CREATE TABLE t(a, b, c, d, e)");
    auto ins = db->prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?)");
    ins.bind(1, int64_t(1) << 40)
        .bind(2, 2.5)
        .bind(3, QStringLiteral("Ελλάδα — 東京 🎬"))
        .bind(4, QString())
        .bindNull(5);
    ins.run();
    auto sel = db->prepare("SELECT a, b, c, d, e, typeof(d) FROM t");
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.columnInt(0), int64_t(1) << 40);
    EXPECT_DOUBLE_EQ(sel.columnDouble(1), 2.5);
    EXPECT_EQ(sel.columnText(2), QStringLiteral("Ελλάδα — 東京 🎬"));
    // A null QString is the empty text, never SQL NULL.
    EXPECT_EQ(sel.columnText(5), QStringLiteral("text"));
    EXPECT_TRUE(sel.isNull(4));
    EXPECT_FALSE(sel.columnOptText(4).has_value());
    const SqliteType types[] = {SqliteType::Integer, SqliteType::Real, SqliteType::Text, SqliteType::Text,
                                SqliteType::Null};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(sel.columnType(c), types[c]) << "column " << c;
    EXPECT_EQ(sel.columnIndex("c"), 2);
    EXPECT_EQ(sel.columnIndex("zz"), -1);
    EXPECT_FALSE(sel.step());
    // A broken surrogate pair cannot be stored as UTF-8: it reads back as the replacement mark.
    const QChar lone[] = {QChar(0xD83C), QChar(u'x'), QChar(0xDFAC)};
    EXPECT_EQ(db->queryValue("SELECT ?", {QString(lone, 3)}).text(), QStringLiteral("\uFFFDx\uFFFD"));
}

TEST(SqliteDb, BoundTextsStayWhileTheirParametersDo) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    db->exec("CREATE TABLE t(a, b)");
    const QString big(100000, QChar(0xE9));
    {
        auto st = db->prepare("INSERT INTO t VALUES (?, ?)");
        st.bind(1, QStringLiteral("first")).bind(2, QStringLiteral("kept 東京"));
        st.run();
        // Binding one parameter again, longer or shorter, leaves the other's text as it was.
        st.reset();
        st.bind(1, big);
        st.run();
        st.reset();
        st.bind(1, QString());
        st.run();
    }
    {
        // Back from the cache after the large text: bindings cleared, buffers usable.
        auto st = db->prepare("INSERT INTO t VALUES (?, ?)");
        st.bind(1, QStringLiteral("again")).bindNull(2);
        st.run();
    }
    auto sel = db->prepare("SELECT a, typeof(a), b FROM t ORDER BY rowid");
    const QStringList expected[] = {
        {QStringLiteral("first"), QStringLiteral("text"), QStringLiteral("kept 東京")},
        {big, QStringLiteral("text"), QStringLiteral("kept 東京")},
        {QString(), QStringLiteral("text"), QStringLiteral("kept 東京")},
        {QStringLiteral("again"), QStringLiteral("text"), QString()}};
    for (const QStringList& row : expected) {
        ASSERT_TRUE(sel.step());
        EXPECT_EQ(sel.columnText(0), row.at(0));
        EXPECT_EQ(sel.columnText(1), row.at(1));
        EXPECT_EQ(sel.columnText(2), row.at(2));
    }
    EXPECT_FALSE(sel.step());
    EXPECT_TRUE(db->queryValue("SELECT b FROM t WHERE a = 'again'").isNull());
}

TEST(SqliteDb, ManyTextParametersKeepTheirOwnValues) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    std::string sql = "SELECT ?";
    for (int i = 1; i < 300; ++i)
        sql += ", ?";
    // Short texts and long ones, ASCII and not.
    auto text = [](int i) -> QString {
        if (i % 3 == 0) return QString(i, QChar(u'a' + i % 26));
        return QStringLiteral("ü") + QString::number(i);
    };
    auto st = db->prepare(sql);
    for (int i = 1; i <= 300; ++i)
        st.bind(i, text(i));
    ASSERT_TRUE(st.step());
    for (int i = 1; i <= 300; ++i)
        ASSERT_EQ(st.columnText(i - 1), text(i));
    EXPECT_THROW(st.bind(301, QStringLiteral("x")), SqliteError);
}

TEST(SqliteDb, CachesStatementsAndGivesNestedUsesTheirOwn) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    db->exec("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2)");
    sqlite3_stmt* first = nullptr;
    {
        auto st = db->prepare("SELECT x FROM t ORDER BY x");
        first = st.handle();
        ASSERT_TRUE(st.step());
        // Same SQL while the first is held: another statement, and both keep their place.
        auto inner = db->prepare("SELECT x FROM t ORDER BY x");
        EXPECT_NE(inner.handle(), first);
        ASSERT_TRUE(inner.step());
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(inner.columnInt(0), 2);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.columnInt(0), 2);
    }
    auto again = db->prepare("SELECT x FROM t ORDER BY x");
    EXPECT_EQ(again.handle(), first); // back from the cache, reset
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.columnInt(0), 1);
}

TEST(SqliteDb, FailedStatementsThrowWithTheSql) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    db->exec("CREATE TABLE t(x NOT NULL)");
    try {
        db->run("INSERT INTO t VALUES (?)", {SqliteValue()});
        FAIL() << "no error";
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
        EXPECT_TRUE(e.message().contains(QStringLiteral("INSERT INTO t")));
    }
    EXPECT_THROW(db->prepare("SELEKT 1"), SqliteError);
}

TEST(SqliteDb, TransactionsRollBackUnlessCommitted) {
    QTemporaryDir dir;
    auto db = SqliteDb::open(dbPath(dir));
    db->exec("CREATE TABLE t(x)");
    {
        SqliteTransaction tx(*db);
        db->run("INSERT INTO t VALUES (1)");
    }
    EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM t").toInt(), 0);
    try {
        SqliteTransaction tx(*db);
        db->run("INSERT INTO t VALUES (1)");
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM t").toInt(), 0);
    EXPECT_FALSE(db->inTransaction());
    {
        SqliteTransaction tx(*db);
        db->run("INSERT INTO t VALUES (1)");
        tx.commit();
    }
    EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM t").toInt(), 1);
}

// A batch committed without its checkpoint stays in the log (the file does not grow), and the
// next plain commit checkpoints it with the rest.
TEST(SqliteDb, ADeferredCheckpointIsLeftToTheNextCommit) {
    QTemporaryDir dir;
    auto db = SqliteDb::open(dbPath(dir));
    db->exec("CREATE TABLE t(x)");
    const qint64 before = QFileInfo(dbPath(dir)).size();
    {
        SqliteTransaction tx(*db);
        // About 1,500 pages: past the thousand after which a commit checkpoints.
        db->run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                "INSERT INTO t SELECT randomblob(1000) FROM n");
        tx.commitDeferringCheckpoint();
    }
    EXPECT_EQ(SqliteDb::open(dbPath(dir))->queryValue("SELECT COUNT(*) FROM t").toInt(), 5000);
    EXPECT_LT(QFileInfo(dbPath(dir)).size(), before + 1024 * 1024);
    {
        SqliteTransaction tx(*db);
        db->run("INSERT INTO t VALUES (1)");
        tx.commit();
    }
    EXPECT_GT(QFileInfo(dbPath(dir)).size(), before + 4 * 1024 * 1024);
}

TEST(SqliteDb, ImmediateTransactionsTakeTheWriteLockAtBegin) {
    QTemporaryDir dir;
    auto a = SqliteDb::open(dbPath(dir));
    a->exec("CREATE TABLE t(x)");
    auto b = SqliteDb::open(dbPath(dir), {.busyTimeoutMs = 0});
    SqliteTransaction hold(*a);
    try {
        SqliteTransaction tx(*b);
        FAIL() << "second writer got the lock";
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.code(), SQLITE_BUSY);
    }
    // A reader still sees the last committed state.
    EXPECT_EQ(b->queryValue("SELECT COUNT(*) FROM t").toInt(), 0);
}

TEST(SqliteDb, FoldFunctionIsTheSearchFolding) {
    auto db = SqliteDb::open(QStringLiteral(":memory:"));
    EXPECT_EQ(db->queryValue("SELECT zelv_fold(?)", {QStringLiteral("Élan МОСКВА")}).text(),
              QStringLiteral("elan москва"));
    EXPECT_TRUE(db->queryValue("SELECT zelv_fold(NULL)").isNull());
}

TEST(SqliteConnection, RunsWorkOnItsThreadInOrder) {
    QTemporaryDir dir;
    auto conn = test::runTask(SqliteConnection::openShared(dbPath(dir)));
    const auto loopThread = std::this_thread::get_id();
    auto task = [](std::shared_ptr<SqliteConnection> c, std::thread::id loop) -> QCoro::Task<QList<int64_t>> {
        co_await c->exec([](SqliteDb& db) { db.exec("CREATE TABLE t(x)"); });
        QList<int64_t> seen;
        for (int i = 0; i < 3; ++i) {
            const int64_t n = co_await c->run<int64_t>([i, loop](SqliteDb& db) {
                EXPECT_NE(std::this_thread::get_id(), loop);
                db.run("INSERT INTO t VALUES (?)", {i});
                return db.queryValue("SELECT COUNT(*) FROM t").toInt();
            });
            EXPECT_EQ(std::this_thread::get_id(), loop);
            seen.append(n);
        }
        co_return seen;
    };
    EXPECT_EQ(test::runTask(task(conn, loopThread)), (QList<int64_t>{1, 2, 3}));
}

TEST(SqliteConnection, ErrorsReachTheAwaiter) {
    auto conn = test::runTask(SqliteConnection::openPrivate(QStringLiteral(":memory:")));
    EXPECT_THROW(test::runTask(conn->exec([](SqliteDb& db) { db.exec("SELEKT"); })), SqliteError);
    // The connection keeps working after a failed piece of work.
    EXPECT_EQ(
        test::runTask(conn->run<int64_t>([](SqliteDb& db) { return db.queryValue("SELECT 7").toInt(); })), 7);
}

TEST(SqliteConnection, OpeningFailureFailsTheOpenAndIsNotShared) {
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("missing/sub/t.db"));
    EXPECT_THROW(test::runTask(SqliteConnection::openShared(bad)), SqliteError);
    EXPECT_FALSE(SqliteConnection::isOpenInProcess(bad));
}

TEST(SqliteConnection, OneProcessSharesOneConnectionByReference) {
    QTemporaryDir dir;
    auto a = test::runTask(SqliteConnection::openShared(dbPath(dir)));
    auto b = test::runTask(SqliteConnection::openShared(dbPath(dir)));
    EXPECT_EQ(a.get(), b.get());
    a.reset(); // one holder lets go: the other keeps a working connection
    EXPECT_TRUE(SqliteConnection::isOpenInProcess(dbPath(dir)));
    EXPECT_EQ(test::runTask(b->run<int64_t>([](SqliteDb& db) { return db.queryValue("SELECT 1").toInt(); })),
              1);
    b.reset();
    EXPECT_FALSE(SqliteConnection::isOpenInProcess(dbPath(dir)));
}

// A holder that outlives its folder keeps the old file; whoever opens the path after the folder
// was wiped and made again gets the new file, not the old one's rows.
TEST(SqliteConnection, AnOpeningAfterTheFolderWasWipedGetsTheNewFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile/t.db"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    auto old = test::runTask(SqliteConnection::openShared(path));
    test::runTask(old->exec([](SqliteDb& db) {
        db.exec("CREATE TABLE t(x)");
        db.exec("INSERT INTO t VALUES (1)");
    }));
    ASSERT_TRUE(QDir(QFileInfo(path).absolutePath()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    auto fresh = test::runTask(SqliteConnection::openShared(path));
    EXPECT_NE(fresh.get(), old.get());
    EXPECT_EQ(test::runTask(fresh->run<int64_t>([](SqliteDb& db) {
                  return db.queryValue("SELECT COUNT(*) FROM sqlite_master WHERE name = 't'").toInt();
              })),
              0);
    // The next opening shares the new one.
    EXPECT_EQ(test::runTask(SqliteConnection::openShared(path)).get(), fresh.get());
}

// The last holder lets go at once, even while the connection's thread is still busy; the file
// closes after that work, and waitForClosedFiles() returns once it has (its log is gone then).
TEST(SqliteConnection, TheLastHolderDoesNotWaitForTheClose) {
    QTemporaryDir dir;
    auto conn = test::runTask(SqliteConnection::openShared(dbPath(dir)));
    test::runTask(conn->exec([](SqliteDb& db) {
        db.exec("CREATE TABLE t(x)");
        db.exec("INSERT INTO t VALUES (1)");
    }));
    ASSERT_TRUE(QFileInfo::exists(dbPath(dir) + QStringLiteral("-wal")));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    // Queued work that holds the thread until the test lets it go: a close that waited for it
    // would never return.
    QCoro::Task<> busy = conn->exec([released, &started](SqliteDb& db) {
        started.set_value();
        released.wait();
        db.exec("INSERT INTO t VALUES (2)");
    });
    started.get_future().wait();
    conn.reset();
    EXPECT_FALSE(SqliteConnection::isOpenInProcess(dbPath(dir)));
    EXPECT_TRUE(QFileInfo::exists(dbPath(dir) + QStringLiteral("-wal")));
    release.set_value();
    test::runTask(std::move(busy));
    SqliteConnection::waitForClosedFiles();
    EXPECT_FALSE(QFileInfo::exists(dbPath(dir) + QStringLiteral("-wal")));
    auto db = SqliteDb::open(dbPath(dir));
    EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM t").toInt(), 2);
}

TEST(SqliteConnection, BusyWaitDoesNotBlockTheLoop) {
    QTemporaryDir dir;
    auto holder = SqliteDb::open(dbPath(dir));
    holder->exec("CREATE TABLE t(x)");
    auto lock = std::make_unique<SqliteTransaction>(*holder);
    auto conn = test::runTask(SqliteConnection::openShared(dbPath(dir)));
    bool loopRan = false;
    // Only a free loop can release the lock that the connection's write is waiting for.
    QTimer::singleShot(0, [&] {
        loopRan = true;
        lock->commit();
    });
    test::runTask(conn->exec([](SqliteDb& db) {
        SqliteTransaction tx(db);
        db.run("INSERT INTO t VALUES (1)");
        tx.commit();
    }));
    EXPECT_TRUE(loopRan);
    EXPECT_EQ(holder->queryValue("SELECT COUNT(*) FROM t").toInt(), 1);
}

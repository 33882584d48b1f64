/*
 * Runs the preference store against a real SQLite file and checks what survives closing, reopening
 * and damage. The fixture's prefs is the store in use, and openDiskPrefs and closeDiskPrefs switch
 * the file-backed one on and off. Further SqliteDb connections to the same path read or alter rows
 * from outside. Reads are answered from a cache while writes pass through a queue, so a test that
 * looks for a written row in the file must first await, flush or close.
 */
#include "store_test_env.h"

#include "storage/sqlite/sqlite_db.h"

#include <QFileInfo>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

class PreferenceStoreTest : public StoreTestEnv {};

// The store is taken by value, so the coroutine frame holds its own reference while it is
// suspended.
QCoro::Task<> writeMixed(std::shared_ptr<PreferenceStore> s) {
    co_await s->setString(u"text"_s, u"héllo ✓"_s);
    co_await s->setBool(u"flag"_s, true);
    // The empty entry and the quotes check that the stored form keeps list entries apart whatever
    // they contain.
    const QStringList list{u"a"_s, u""_s, u"c \"quoted\""_s};
    co_await s->setStringList(u"list"_s, list);
    // A null string is stored as a present, empty value; it does not act as a removal.
    co_await s->setString(u"empty"_s, QString());
    co_await s->setString(u"gone"_s, u"x"_s);
    co_await s->remove(u"gone"_s);
}

// Called before closing and again after reopening, so the cache and the file have to give the same
// answers.
void expectMixed(const PreferenceStore& s) {
    EXPECT_EQ(s.getString(u"text"_s), u"héllo ✓"_s);
    EXPECT_EQ(s.getBool(u"flag"_s), true);
    EXPECT_EQ(s.getStringList(u"list"_s), (QStringList{u"a"_s, u""_s, u"c \"quoted\""_s}));
    EXPECT_EQ(s.getString(u"empty"_s), QString());
    EXPECT_TRUE(s.containsKey(u"empty"_s));
    EXPECT_FALSE(s.containsKey(u"gone"_s));
    // A value of another kind reads as absent.
    EXPECT_EQ(s.getBool(u"text"_s), std::nullopt);
    EXPECT_EQ(s.getString(u"flag"_s), std::nullopt);
}

} // namespace

TEST_F(PreferenceStoreTest, TypedValuesSurviveReopeningTheFile) {
    openDiskPrefs();
    runTask(writeMixed(prefs));
    expectMixed(*prefs);
    closeDiskPrefs();
    // The mask keeps just the read bits for group and others, and both must be clear.
    EXPECT_EQ(QFileInfo(prefsPath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    openDiskPrefs();
    expectMixed(*prefs);
}

// Dropping the returned task does not cancel the write: the call itself queues it, not the await.
TEST_F(PreferenceStoreTest, WritesNotAwaitedAreStillDurableAfterClose) {
    openDiskPrefs();
    // The cache changes at once; the queue is drained when the store closes.
    for (int i = 0; i < 200; ++i)
        (void)prefs->setString(u"k"_s + QString::number(i % 10), QString::number(i));
    (void)prefs->remove(u"k3"_s);
    // The loop goes through k0 to k9 twenty times. The last round writes 190 to 199, so k9 ends as
    // 199 and k0 as 190.
    EXPECT_EQ(prefs->getString(u"k9"_s), u"199"_s);
    closeDiskPrefs();
    openDiskPrefs();
    EXPECT_EQ(prefs->getString(u"k9"_s), u"199"_s);
    EXPECT_EQ(prefs->getString(u"k0"_s), u"190"_s);
    // The removal was queued after the last write to k3, so applying the queue out of order would
    // bring the key back.
    EXPECT_FALSE(prefs->containsKey(u"k3"_s));
}

// A write still waiting for its outcome when the store closes gets it with the close: written.
TEST_F(PreferenceStoreTest, AWriteWaitingAtTheCloseIsAnsweredByIt) {
    openDiskPrefs();
    auto write = prefs->setString(u"late"_s, u"v"_s);
    EXPECT_FALSE(write.isReady());
    closeDiskPrefs();
    EXPECT_TRUE(write.isReady());
    // Awaiting a finished task would also rethrow its error, so this shows that the write
    // succeeded and not merely that it ended.
    runTask(std::move(write));
    openDiskPrefs();
    EXPECT_EQ(prefs->getString(u"late"_s), u"v"_s);
}

TEST_F(PreferenceStoreTest, FlushBlockingMakesQueuedWritesDurable) {
    openDiskPrefs();
    (void)prefs->setString(u"late"_s, u"v"_s);
    prefs->flushBlocking();
    // A second connection sees the committed row without the store closing.
    auto db = SqliteDb::open(prefsPath());
    // The cache would answer v even without a flush, so the row is read from the file through SQL.
    EXPECT_EQ(db->queryValue("SELECT value FROM prefs WHERE key = 'late'").text(), u"v"_s);
}

// Writes made together are committed together; one that the file refuses fails alone (its
// awaiter gets the error) and the writes around it, before and after, are still committed in
// order.
TEST_F(PreferenceStoreTest, ARefusedWriteFailsAloneAndTheOthersKeepTheirOrder) {
    openDiskPrefs();
    {
        auto db = SqliteDb::open(prefsPath());
        // The trigger aborts the insert for the key bad alone, which puts a refusal in the middle
        // of the queued writes.
        db->exec("CREATE TRIGGER boom BEFORE INSERT ON prefs WHEN new.key = 'bad' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    // All four writes are started before the first is awaited, so they are waiting together. The
    // key a is written twice to make their order visible.
    auto first = prefs->setString(u"a"_s, u"1"_s);
    auto bad = prefs->setString(u"bad"_s, u"x"_s);
    auto second = prefs->setString(u"a"_s, u"2"_s);
    auto third = prefs->setString(u"b"_s, u"3"_s);
    runTask(std::move(first));
    EXPECT_THROW(runTask(std::move(bad)), std::exception);
    runTask(std::move(second));
    runTask(std::move(third));
    auto db = SqliteDb::open(prefsPath());
    // The inner query fixes the row order before the rows are joined. The result a=2 shows the
    // later write was applied last, and bad is absent.
    EXPECT_EQ(db->queryValue(
                    "SELECT group_concat(key || '=' || value, ',') FROM (SELECT * FROM prefs ORDER BY key)")
                  .text(),
              u"a=2,b=3"_s);
}

TEST_F(PreferenceStoreTest, PrefixListingStopsAtTheSeparator) {
    runTask([](std::shared_ptr<PreferenceStore> s) -> QCoro::Task<> {
        co_await s->setString(u"profile.a.x"_s, u"1"_s);
        co_await s->setString(u"profile.ab.x"_s, u"2"_s);
        co_await s->setString(u"profile.a.y"_s, u"3"_s);
        co_await s->setString(u"profile.b.x"_s, u"4"_s);
    }(prefs));
    // The dot at the end is part of the prefix, so profile.a. takes in profile.a.x but not
    // profile.ab.x.
    EXPECT_EQ(prefs->keys(u"profile.a."_s), (QStringList{u"profile.a.x"_s, u"profile.a.y"_s}));
    EXPECT_EQ(prefs->keys().size(), 4);
}

TEST_F(PreferenceStoreTest, DamagedFileIsKeptAsideAndANewOneStarted) {
    QDir().mkpath(appData());
    QFile f(prefsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These bytes lack the SQLite header, so the file cannot be opened as a database.
    const QByteArray garbage(8192, 'x');
    f.write(garbage);
    f.close();

    openDiskPrefs();
    auto* disk = dynamic_cast<SqlitePreferenceStore*>(prefs.get());
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->damageReports().size(), 1);
    // The damage is reported on the store and also through the fixture, whose entry holds the path
    // of the copy as its second part.
    ASSERT_EQ(damageReports().size(), 1u);
    const QString copy = damageReports()[0].second;
    EXPECT_TRUE(copy.startsWith(prefsPath() + u".damaged-"_s)) << copy.toStdString();
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
    runTask(prefs->setString(u"k"_s, u"v"_s));
    EXPECT_EQ(prefs->getString(u"k"_s), u"v"_s);
}

TEST_F(PreferenceStoreTest, UnreadableRowIsCopiedAsideAndLeftInPlace) {
    openDiskPrefs();
    runTask(prefs->setString(u"good"_s, u"g"_s));
    closeDiskPrefs();
    {
        auto db = SqliteDb::open(prefsPath());
        // Both rows are put in with raw SQL: one has a value that does not fit its kind, the other
        // a kind the store cannot read.
        db->run("INSERT INTO prefs(key, kind, value) VALUES('bad', 'l', 'not a list')");
        db->run("INSERT INTO prefs(key, kind, value) VALUES('odd', 'z', 'zzz')");
    }
    openDiskPrefs();
    EXPECT_EQ(prefs->getString(u"good"_s), u"g"_s);
    EXPECT_FALSE(prefs->containsKey(u"bad"_s));
    // The copy has the old key plus ".damaged-" and a suffix, and its value reads as a string, so
    // the content can still be reached through the store.
    const QStringList copies = prefs->keys(u"bad.damaged-"_s);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(prefs->getString(copies[0]), u"not a list"_s);
    EXPECT_EQ(prefs->keys(u"odd.damaged-"_s).size(), 1);
    EXPECT_EQ(damageReports().size(), 2u);
    // Opening again does not pile up copies, and the original row is still on disk.
    closeDiskPrefs();
    openDiskPrefs();
    EXPECT_EQ(prefs->keys(u"bad.damaged-"_s).size(), 1);
    auto db = SqliteDb::open(prefsPath());
    EXPECT_EQ(db->queryValue("SELECT value FROM prefs WHERE key = 'bad'").text(), u"not a list"_s);
}

TEST_F(PreferenceStoreTest, ReopeningLaterReusesTheCopyOfAnUnchangedDamagedRow) {
    // Opening once creates the file and the prefs table that the insert below needs.
    openDiskPrefs();
    closeDiskPrefs();
    {
        auto db = SqliteDb::open(prefsPath());
        db->run("INSERT INTO prefs(key, kind, value) VALUES('bad', 'l', 'not a list')");
    }
    FakeClock clock;
    for (int open = 0; open < 3; ++open) {
        auto store = runTask(SqlitePreferenceStore::open(prefsPath(), &clock));
        EXPECT_EQ(store->keys(u"bad.damaged-"_s).size(), 1) << "open " << open;
        // The clock moves on by more than a minute between openings, so finding one copy each time
        // shows that reuse does not depend on the openings being close together.
        clock.advanceSeconds(61);
    }
}

TEST_F(PreferenceStoreTest, InstanceIsSharedAndOpenedOnceFromTheAppDataFolder) {
    // Clearing the shared store makes the next call open a new one; the same line at the end keeps
    // this store from reaching later tests.
    PreferenceStore::setInstance(nullptr);
    auto first = runTask(PreferenceStore::instance());
    auto second = runTask(PreferenceStore::instance());
    EXPECT_EQ(first, second);
    EXPECT_EQ(PreferenceStore::defaultPath(), prefsPath());
    EXPECT_TRUE(QFileInfo::exists(prefsPath()));
    PreferenceStore::setInstance(nullptr);
}

#include "vod_test_support.h"

#include "foundation/async/worker_thread.h"
#include "storage/vod/vod_sql_writer.h"
#include "storage/vod/vod_streaming_replace.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace zelv::test;

namespace {

struct Recorder {
    QList<VodReplaceProgress> seen;
    VodProgressCallback callback() {
        return [this](const VodReplaceProgress& p) { seen.append(p); };
    }
};

QCoro::Task<std::shared_ptr<VodStreamingReplace>> begin(VodCatalogDb* db, Recorder* r, QString source) {
    co_return co_await db->beginStreamingReplace(r->callback(), source);
}

} // namespace

TEST(VodStreamingReplace, MatchingBodyFingerprintSkipsEverything) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 5, u"Old"_s), QStringLiteral("s")));
    runTask(f.db->setMeta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s), QStringLiteral("body1")));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    EXPECT_TRUE(runTask(replace->skipIfBodyFingerprint(QStringLiteral("body1"))));
    EXPECT_EQ(r.seen, QList<VodReplaceProgress>{VodReplaceProgress::emptyDone()});
    EXPECT_TRUE(replace->isClosed());
    runTask(replace->addChunk(vodRows(u"s"_s, 3, u"New"_s), 3));
    runTask(replace->finish(QStringLiteral("ids"), 3));
    EXPECT_EQ(f.count(QStringLiteral("title LIKE 'Old %'")), 5);
    EXPECT_EQ(f.count(), 5);
}

TEST(VodStreamingReplace, EmptyOrZeroFingerprintsNeverSkipAndAreNeverStored) {
    VodFixture f;
    runTask(f.db->setMeta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s), QStringLiteral("0")));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    for (const char* fp : {"", "0"}) {
        EXPECT_FALSE(runTask(replace->skipIfBodyFingerprint(QString::fromLatin1(fp))));
        EXPECT_FALSE(runTask(replace->skipIfFingerprint(QString::fromLatin1(fp))));
    }
    runTask(replace->addChunk(vodRows(u"s"_s, 2, u"New"_s), 2));
    runTask(replace->storeBodyFingerprint(QStringLiteral("0")));
    runTask(replace->finish(QString(), 2));
    EXPECT_EQ(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)), QStringLiteral("0"));
    EXPECT_FALSE(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)).has_value());
}

TEST(VodStreamingReplace, FinishSwapsInExactlyTheNewSetOfTheSource) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 6, u"Old"_s), QStringLiteral("s")));
    runTask(f.db->replaceSourceVodPacked(vodRows(u"t"_s, 4, u"Other"_s), QStringLiteral("t")));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    runTask(replace->addChunk(vodRows(u"s"_s, 2, u"New"_s, 4), 3));
    // Before the swap readers still see the old set only.
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's' AND title LIKE 'Old %'")), 6);
    runTask(replace->addChunk(vodRows(u"s"_s, 1, u"New"_s, 100), 3));
    runTask(replace->storeBodyFingerprint(QStringLiteral("body2")));
    EXPECT_FALSE(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)).has_value()); // not before the rows
    runTask(replace->finish(QStringLiteral("ids2"), 3));
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's'")), 3);
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's' AND title LIKE 'New %'")), 3);
    EXPECT_EQ(f.count(QStringLiteral("source_id = 't'")), 4);
    EXPECT_EQ(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), QStringLiteral("ids2"));
    EXPECT_EQ(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)), QStringLiteral("body2"));
    EXPECT_EQ(r.seen.last(), (VodReplaceProgress{3, 3, true}));
    // abort after finish deletes nothing
    runTask(replace->abort());
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's'")), 3);
}

TEST(VodStreamingReplace, FinishWithoutRowsEmptiesTheSource) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 6, u"Old"_s), QStringLiteral("s")));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    runTask(replace->finish(QStringLiteral("ids"), 0));
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), QStringLiteral("0"));
    EXPECT_EQ(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)), QStringLiteral("0"));
}

TEST(VodStreamingReplace, AbortBeforeAnyWriteAndAfterChunksKeepsTheOldRows) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 6, u"Old"_s), QStringLiteral("s")));
    Recorder r;
    auto untouched = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    runTask(untouched->abort());
    auto partial = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    runTask(partial->addChunk(vodRows(u"s"_s, 6, u"New"_s), 12)); // same ids as the old rows
    runTask(partial->abort());
    EXPECT_EQ(f.count(QStringLiteral("title LIKE 'Old %'")), 6);
    EXPECT_EQ(f.raw()->queryValue("SELECT COUNT(*) FROM vod_items_staging").toInt(), 0);
}

TEST(VodStreamingReplace, IncompleteSetIsNotSwappedIn) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 6, u"Old"_s), QStringLiteral("s")));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    runTask(replace->addChunk(vodRows(u"s"_s, 4, u"New"_s), 10));
    runTask(replace->storeBodyFingerprint(QStringLiteral("body")));
    EXPECT_THROW(runTask(replace->finish(QStringLiteral("ids"), 10)), ZelvError);
    EXPECT_EQ(f.count(QStringLiteral("title LIKE 'Old %'")), 6);
    EXPECT_NE(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), QStringLiteral("ids"));
    EXPECT_FALSE(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)).has_value());
}

TEST(VodStreamingReplace, BackToBackReplacesAreChainedWithGrowingGenerations) {
    VodFixture f;
    Recorder r;
    auto flow = [](VodCatalogDb* db, Recorder* rec) -> QCoro::Task<QList<int64_t>> {
        auto first = co_await db->beginStreamingReplace(rec->callback(), QStringLiteral("s"));
        auto secondTask = db->beginStreamingReplace(rec->callback(), QStringLiteral("s"));
        co_await first->addChunk(vodRows(u"s"_s, 2, u"One"_s), 2);
        const int64_t g1 = *first->generation();
        co_await first->finish(QStringLiteral("a"), 2);
        auto second = co_await std::move(secondTask); // starts only now
        co_await second->addChunk(vodRows(u"s"_s, 2, u"Two"_s), 2);
        const int64_t g2 = *second->generation();
        co_await second->finish(QStringLiteral("b"), 2);
        co_return QList<int64_t>{g1, g2};
    };
    const auto gens = runTask(flow(f.db.get(), &r));
    EXPECT_GT(gens.at(1), gens.at(0));
    EXPECT_EQ(f.count(QStringLiteral("title LIKE 'Two %'")), 2);
}

TEST(VodStreamingReplace, WriterPathReportsCountsAndSwapsEveryRow) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 10, u"Old"_s), QStringLiteral("s")));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    replace->noteExpectedTotal(2500);
    auto port = runTask(replace->ensureSqlWriterSink());
    ASSERT_TRUE(port);
    // The producer is a thread of its own, as the decode worker is.
    bool allAcked = true;
    std::thread producer([port, &allAcked] {
        for (int b = 0; b < 10; ++b)
            allAcked = port->sendBatch(vodRows(u"s"_s, 250, u"New"_s, b * 250)) && allAcked;
    });
    producer.join();
    runTask(replace->finish(QStringLiteral("ids"), 2500));
    EXPECT_TRUE(allAcked);
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's'")), 2500);
    EXPECT_EQ(f.count(QStringLiteral("title LIKE 'New %'")), 2500);
    ASSERT_GE(r.seen.size(), 2);
    EXPECT_EQ(r.seen.first(), (VodReplaceProgress{0, 2500, false}));
    for (qsizetype i = 1; i < r.seen.size(); ++i)
        EXPECT_GE(r.seen.at(i).written, r.seen.at(i - 1).written);
    EXPECT_EQ(r.seen.last(), (VodReplaceProgress{2500, 2500, true}));
}

TEST(VodStreamingReplace, WriterFailureKeepsTheOldRowsAndStoresNoFingerprint) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 300, u"Old"_s), QStringLiteral("s")));
    const auto oldFp = f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    auto port = runTask(replace->ensureSqlWriterSink());
    auto bad = vodRows(u"s"_s, 100, u"Bad"_s, 100);
    bool firstAcked = false;
    bool secondAcked = true;
    std::thread producer([&] { firstAcked = port->sendBatch(vodRows(u"s"_s, 100, u"New"_s)); });
    producer.join();
    runTask(runTask(f.db->database())->exec([](SqliteDb& d) {
        // A trigger in the file, which the writer's connection sees: its second batch fails.
        d.exec("CREATE TRIGGER boom BEFORE INSERT ON vod_items_staging WHEN new.title = 'Bad 150' "
               "BEGIN SELECT RAISE(ABORT, 'injected writer failure'); END");
    }));
    std::thread failing([&] { secondAcked = port->sendBatch(bad); });
    failing.join();
    runTask(replace->storeBodyFingerprint(QStringLiteral("body")));
    EXPECT_THROW(runTask(replace->finish(QStringLiteral("ids"), 200)), std::exception);
    runTask(runTask(f.db->database())->exec([](SqliteDb& d) { d.exec("DROP TRIGGER boom"); }));
    EXPECT_TRUE(firstAcked);
    EXPECT_FALSE(secondAcked); // the producer learns that the writer ended
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's' AND title LIKE 'Old %'")), 300);
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's'")), 300);
    EXPECT_EQ(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), oldFp);
    EXPECT_FALSE(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)).has_value());
    EXPECT_EQ(f.raw()->queryValue("SELECT COUNT(*) FROM vod_items_staging").toInt(), 0);
}

TEST(VodSqlWriter, MessagesAcksAndTheEndMarker) {
    VodFixture f;
    runTask(f.db->ensureOpen());
    QList<std::optional<int64_t>> progress;
    // The worker side on a thread of its own, with the message forms as the host sends them.
    auto thread = std::make_shared<WorkerThread>();
    std::shared_ptr<VodSqlWriterPort> port =
        VodSqlWriter::serve(thread, {.progress = [&](std::optional<int64_t> v) { progress.append(v); }});
    port->send({.t = QString(), .dbPath = f.path(), .sourceId = u"s"_s, .generation = 42});
    auto empty = std::make_shared<VodSqlAckPort>();
    port->send({.t = QStringLiteral("sql"), .v = QList<VodCatalogRow>{}, .ack = empty});
    auto ack = std::make_shared<VodSqlAckPort>();
    port->send({.t = QStringLiteral("sql"), .v = vodRows(u"s"_s, 250, u"W"_s), .ack = ack});
    port->send({.t = QStringLiteral("sql"), .v = vodRows(u"s"_s, 1, u"NoAck"_s, 900)});
    port->send({.t = QStringLiteral("close")});
    thread->join();
    EXPECT_EQ(empty->tryNext(), std::optional<bool>(true));
    EXPECT_EQ(ack->tryNext(), std::optional<bool>(true));
    EXPECT_EQ(progress.first(), std::optional<int64_t>(0));
    EXPECT_EQ(progress.last(), std::nullopt);
    EXPECT_EQ(progress.at(progress.size() - 2), std::optional<int64_t>(251));
    EXPECT_EQ(
        f.raw()->queryValue("SELECT COUNT(*) FROM vod_items_staging WHERE sync_generation = 42").toInt(),
        251);
    EXPECT_TRUE(port->isClosed());
    EXPECT_FALSE(port->send({.t = QStringLiteral("close")}));
}

TEST(VodSqlWriter, AFailedOpeningEndsTheWorkerAndRefusesBatches) {
    QTemporaryDir dir;
    auto writer = runTask(
        VodSqlWriter::start(dir.filePath(QStringLiteral("no/such/folder/x.db")), 1, QStringLiteral("s")));
    auto port = writer->port();
    std::thread producer([port] { EXPECT_FALSE(port->sendBatch(vodRows(u"s"_s, 3, u"X"_s))); });
    producer.join();
    runTask(writer->close());
    EXPECT_TRUE(writer->hasEnded());
    EXPECT_TRUE(writer->failure() != nullptr);
}

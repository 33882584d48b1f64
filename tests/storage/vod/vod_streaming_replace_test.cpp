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
    co_return co_await db->beginStreamingReplace(r ? r->callback() : VodProgressCallback{}, source);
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

namespace {

const QString kRowsOfS =
    u"SELECT id || '|' || title || '|' || sort_title || '|' || IFNULL(group_name, '-') || '|' || kind || "
    u"'|' || play_url || '|' || sync_generation FROM vod_items WHERE source_id = 's' ORDER BY rowid"_s;
const QString kSchema =
    u"SELECT type || ' ' || name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY 1"_s;

// The rows sent through the replacement's writer in batches, from a thread of its own as the
// decode worker sends them; true when every batch was acked.
bool sendThroughWriter(VodStreamingReplace& replace, const QList<VodCatalogRow>& rows, int batch = 1000) {
    auto port = runTask(replace.ensureSqlWriterSink());
    bool acked = true;
    std::thread producer([&] {
        for (qsizetype start = 0; start < rows.size(); start += batch)
            acked = port->sendBatch(rows.mid(start, batch)) && acked;
    });
    producer.join();
    return acked;
}

// A trigger in the file, so that the writer's connection sees it too.
void failInserts(const VodFixture& f, const char* table, const QString& title) {
    const QString sql = u"CREATE TRIGGER boom BEFORE INSERT ON "_s + QLatin1String(table) +
                        u" WHEN new.title = '"_s + title +
                        u"' BEGIN SELECT RAISE(ABORT, 'injected failure'); END"_s;
    f.raw()->exec(sql.toStdString());
}

} // namespace

// Through the writer, a first load into an empty catalogue goes straight into it in one
// transaction, never through the staging table: other connections see none of it before the
// end, then the same rows in the same order (a repeated id keeps its first place and takes its
// last row), one generation, both fingerprints and every index and trigger that the staged path
// gives (taken when the catalogue holds a row already), small and bulk.
TEST(VodStreamingReplace, AFirstLoadThroughTheWriterGoesStraightInAndStoresWhatTheStagedPathStored) {
    for (const int count : {30, 2600}) {
        SCOPED_TRACE(count);
        const QList<VodCatalogRow> rows = vodRowsWithARepeat(u"s"_s, count);
        VodFixture direct;
        VodFixture staged;
        runTask(direct.db->ensureOpen());
        runTask(staged.db->upsertItemsPacked(vodRows(u"t"_s, 1, u"Other"_s)));
        failInserts(direct, "vod_items_staging", u"Film 7"_s);
        for (VodFixture* f : {&direct, &staged}) {
            Recorder r;
            auto replace = runTask(begin(f->db.get(), &r, QStringLiteral("s")));
            replace->noteExpectedTotal(rows.size());
            EXPECT_TRUE(sendThroughWriter(*replace, rows));
            if (f == &direct) EXPECT_EQ(f->count(), 0); // not committed yet
            runTask(replace->storeBodyFingerprint(QStringLiteral("body")));
            runTask(replace->finish(QStringLiteral("ids"), rows.size()));
            EXPECT_EQ(r.seen.last(), (VodReplaceProgress{rows.size(), rows.size(), true}));
        }
        direct.raw()->exec("DROP TRIGGER boom");
        const QStringList stored = direct.column(kRowsOfS);
        EXPECT_EQ(stored.size(), count);
        EXPECT_TRUE(stored.value(5).contains(u"|Film again|"_s));
        // The generations differ between the two files; that each is one is what counts.
        auto withoutGeneration = [](QStringList lines) {
            for (QString& l : lines)
                l.truncate(l.lastIndexOf(u'|'));
            return lines;
        };
        EXPECT_EQ(withoutGeneration(stored), withoutGeneration(staged.column(kRowsOfS)));
        EXPECT_EQ(direct.column(u"SELECT COUNT(DISTINCT sync_generation) FROM vod_items"_s),
                  QStringList{u"1"_s});
        EXPECT_EQ(direct.column(u"SELECT COUNT(*) FROM vod_items_staging"_s), QStringList{u"0"_s});
        for (const QString& key :
             {VodCatalogDb::sourceFpMetaKey(u"s"_s), VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)})
            EXPECT_EQ(direct.meta(key), staged.meta(key)) << key.toStdString();
        EXPECT_EQ(direct.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), u"ids"_s);
        EXPECT_EQ(direct.column(kSchema), staged.column(kSchema));
        EXPECT_EQ(direct.titles(runTask(direct.db->searchFts({.query = u"again"_s}))),
                  QStringList{u"Film again"_s});
        EXPECT_NO_THROW(direct.raw()->exec("INSERT INTO vod_fts(vod_fts) VALUES('integrity-check')"));
        // The next load of the source, over the rows now there, takes the staged path.
        auto next = runTask(begin(direct.db.get(), nullptr, QStringLiteral("s")));
        EXPECT_TRUE(sendThroughWriter(*next, vodRows(u"s"_s, 40, u"Next"_s)));
        runTask(next->finish(QStringLiteral("ids2"), 40));
        EXPECT_EQ(direct.count(u"source_id = 's'"_s), 40);
        EXPECT_EQ(direct.count(u"title LIKE 'Next %'"_s), 40);
    }
}

// A straight load that does not end in its commit leaves the catalogue as it was: empty, with
// every index and trigger, no fingerprint and nothing staged, and the next load goes in whole.
TEST(VodStreamingReplace, AStraightLoadThatIsNotCommittedLeavesTheEmptyCatalogueWhole) {
    enum class End { TooFewRows, Aborted, FailingBatch, Dropped };
    const std::pair<const char*, End> cases[] = {{"too few rows", End::TooFewRows},
                                                 {"aborted", End::Aborted},
                                                 {"a failing batch", End::FailingBatch},
                                                 {"dropped", End::Dropped}};
    for (const auto& [name, end] : cases) {
        SCOPED_TRACE(name);
        VodFixture f;
        runTask(f.db->ensureOpen());
        const QStringList schema = f.column(kSchema);
        if (end == End::FailingBatch) failInserts(f, "vod_items", u"Film 1500"_s);
        {
            auto replace = runTask(begin(f.db.get(), nullptr, QStringLiteral("s")));
            const bool acked = sendThroughWriter(*replace, vodRows(u"s"_s, 2500, u"Film"_s));
            EXPECT_EQ(acked, end != End::FailingBatch);
            runTask(replace->storeBodyFingerprint(QStringLiteral("body")));
            if (end == End::TooFewRows || end == End::FailingBatch)
                EXPECT_THROW(runTask(replace->finish(QStringLiteral("ids"), 2501)), std::exception);
            else if (end == End::Aborted)
                runTask(replace->abort());
        }
        if (end == End::FailingBatch) f.raw()->exec("DROP TRIGGER boom");
        EXPECT_EQ(f.count(), 0);
        EXPECT_EQ(f.column(u"SELECT COUNT(*) FROM vod_items_staging"_s), QStringList{u"0"_s});
        EXPECT_EQ(f.column(kSchema), schema);
        EXPECT_FALSE(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)).has_value());
        EXPECT_FALSE(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)).has_value());
        auto next = runTask(begin(f.db.get(), nullptr, QStringLiteral("s")));
        EXPECT_TRUE(sendThroughWriter(*next, vodRows(u"s"_s, 2500, u"Film"_s)));
        runTask(next->finish(QStringLiteral("ids"), 2500));
        EXPECT_EQ(f.count(), 2500);
        EXPECT_EQ(f.column(kSchema), schema);
    }
}

// A write of the catalogue's own connection during a straight load waits for its commit and
// lands on top of it, under its generation.
TEST(VodStreamingReplace, AnUpsertDuringAStraightLoadLandsAfterItsCommit) {
    VodFixture f;
    runTask(f.db->ensureOpen());
    auto replace = runTask(begin(f.db.get(), nullptr, QStringLiteral("s")));
    EXPECT_TRUE(sendThroughWriter(*replace, vodRows(u"s"_s, 2500, u"Film"_s))); // the write lock is held
    QList<VodCatalogRow> extra = vodRows(u"s"_s, 1, u"Extra"_s, 9000);
    auto upsert = f.db->upsertItemsPacked(extra);
    runTask(replace->finish(QStringLiteral("ids"), 2500));
    runTask(std::move(upsert));
    EXPECT_EQ(f.count(u"source_id = 's'"_s), 2501);
    EXPECT_EQ(f.column(u"SELECT COUNT(DISTINCT sync_generation) FROM vod_items"_s), QStringList{u"1"_s});
    EXPECT_EQ(f.count(u"title = 'Extra 9000'"_s), 1);
}

/*
 * Replaces one source's rows in a VOD catalogue kept in an SQLite file and checks what readers see
 * before, during and after. A replacement is begun, fed chunks on the calling thread or batches
 * from a producer thread through the writer's port, then finished, aborted or dropped; rows and
 * fingerprints become visible to readers only with a successful finish. The later tests compare
 * two routes to the same result: staging followed by a swap, and writing straight into the
 * catalogue within one open transaction. Triggers that raise an error inject failures and also
 * show which table a route inserts into. Producer threads are joined before their results are
 * read, so the shared flags need no lock.
 */
#include "vod_test_support.h"

#include "foundation/async/worker_thread.h"
#include "storage/vod/vod_sql_writer.h"
#include "storage/vod/vod_streaming_replace.h"

#include <gtest/gtest.h>

#include <QMap>

#include <thread>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace zelv::test;

namespace {

// Keeps the progress reports in the order they arrive. The callback holds a pointer to the
// recorder, so a recorder has to outlive the replacement it was given to; the tests declare it
// first for that reason.
struct Recorder {
    QList<VodReplaceProgress> seen;
    VodProgressCallback callback() {
        return [this](const VodReplaceProgress& p) { seen.append(p); };
    }
};

// The source is taken by value so that the coroutine owns its string while it is suspended.
// Without a recorder the replacement gets an empty callback.
QCoro::Task<std::shared_ptr<VodStreamingReplace>> begin(VodCatalogDb* db, Recorder* r, QString source) {
    co_return co_await db->beginStreamingReplace(r ? r->callback() : VodProgressCallback{}, source);
}

} // namespace

// The stored body fingerprint equals the delivered one, so the replacement reports an empty,
// finished run and closes itself before any row is parsed or written.
TEST(VodStreamingReplace, MatchingBodyFingerprintSkipsEverything) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 5, u"Old"_s), QStringLiteral("s")));
    runTask(f.db->setMeta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s), QStringLiteral("body1")));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    EXPECT_TRUE(runTask(replace->skipIfBodyFingerprint(QStringLiteral("body1"))));
    EXPECT_EQ(r.seen, QList<VodReplaceProgress>{VodReplaceProgress::emptyDone()});
    EXPECT_TRUE(replace->isClosed());
    // Calls on the closed replacement have to be harmless, because a caller may still be handing
    // over its rows. If they took effect, three New rows would stand where the five Old ones are
    // expected.
    runTask(replace->addChunk(vodRows(u"s"_s, 3, u"New"_s), 3));
    runTask(replace->finish(QStringLiteral("ids"), 3));
    EXPECT_EQ(f.count(QStringLiteral("title LIKE 'Old %'")), 5);
    EXPECT_EQ(f.count(), 5);
}

// The value "0" stands for no fingerprint, so it must not match even an equal stored value.
TEST(VodStreamingReplace, EmptyOrZeroFingerprintsNeverSkipAndAreNeverStored) {
    VodFixture f;
    // With "0" already stored, a bare comparison would find a match in the second pass of the loop
    // below and skip the load.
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
    // finish was handed a null string here, and the key stays absent instead of being written with
    // an unusable value.
    EXPECT_FALSE(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)).has_value());
}

// Follows one staged replacement from the first chunk to the swap, next to a second source that
// must not be touched.
TEST(VodStreamingReplace, FinishSwapsInExactlyTheNewSetOfTheSource) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 6, u"Old"_s), QStringLiteral("s")));
    runTask(f.db->replaceSourceVodPacked(vodRows(u"t"_s, 4, u"Other"_s), QStringLiteral("t")));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    // Ids 4 and 5 are among the old ids 0 to 5, while id 100 below is new. The three rows thus
    // replace two old ones and add one, and the old ids 0 to 3 have to vanish at the swap.
    runTask(replace->addChunk(vodRows(u"s"_s, 2, u"New"_s, 4), 3));
    // Before the swap readers still see the old set only.
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's' AND title LIKE 'Old %'")), 6);
    runTask(replace->addChunk(vodRows(u"s"_s, 1, u"New"_s, 100), 3));
    // The replacement only remembers this value and writes it together with the swap. Were it
    // stored at once, a load that broke off later would be skipped the next time although its rows
    // never arrived.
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

// Zero rows with an expected count of zero is a complete delivery, not a broken one, so the swap
// runs and removes all six old rows.
TEST(VodStreamingReplace, FinishWithoutRowsEmptiesTheSource) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 6, u"Old"_s), QStringLiteral("s")));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    runTask(replace->finish(QStringLiteral("ids"), 0));
    EXPECT_EQ(f.count(), 0);
    // The "ids" passed to finish is not kept for an empty set. Storing "0" makes sure that the
    // next delivery is loaded and not taken for one already present.
    EXPECT_EQ(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), QStringLiteral("0"));
    EXPECT_EQ(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)), QStringLiteral("0"));
}

// Covers an abort with nothing staged and an abort that has staged rows to clear away.
TEST(VodStreamingReplace, AbortBeforeAnyWriteAndAfterChunksKeepsTheOldRows) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 6, u"Old"_s), QStringLiteral("s")));
    Recorder r;
    auto untouched = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    // This abort also gives up the replacement's turn. The second begin waits for the first
    // replacement to end and would not return without it.
    runTask(untouched->abort());
    auto partial = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    runTask(partial->addChunk(vodRows(u"s"_s, 6, u"New"_s), 12)); // same ids as the old rows
    runTask(partial->abort());
    EXPECT_EQ(f.count(QStringLiteral("title LIKE 'Old %'")), 6);
    EXPECT_EQ(f.raw()->queryValue("SELECT COUNT(*) FROM vod_items_staging").toInt(), 0);
}

// Four rows arrive where finish is told to expect ten. Swapping them in would drop the old rows
// for a truncated delivery, so finish throws instead.
TEST(VodStreamingReplace, IncompleteSetIsNotSwappedIn) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 6, u"Old"_s), QStringLiteral("s")));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    runTask(replace->addChunk(vodRows(u"s"_s, 4, u"New"_s), 10));
    runTask(replace->storeBodyFingerprint(QStringLiteral("body")));
    EXPECT_THROW(runTask(replace->finish(QStringLiteral("ids"), 10)), ZelvError);
    EXPECT_EQ(f.count(QStringLiteral("title LIKE 'Old %'")), 6);
    // The key is not absent here, because the first load stored a fingerprint of its own; what
    // matters is that the failed load did not overwrite it.
    EXPECT_NE(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), QStringLiteral("ids"));
    EXPECT_FALSE(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)).has_value());
}

// Replacements take turns: the second is asked for while the first is still open, and gets its
// generation after the first is done.
TEST(VodStreamingReplace, BackToBackReplacesAreChainedWithGrowingGenerations) {
    VodFixture f;
    Recorder r;
    // The coroutine gets its pointers as parameters, which are copied into its frame. Captures
    // would live in the lambda object and would depend on its lifetime.
    auto flow = [](VodCatalogDb* db, Recorder* rec) -> QCoro::Task<QList<int64_t>> {
        auto first = co_await db->beginStreamingReplace(rec->callback(), QStringLiteral("s"));
        // The task is kept and not awaited yet. Awaiting it here would wait for the first
        // replacement, which is finished only further down in this same coroutine.
        auto secondTask = db->beginStreamingReplace(rec->callback(), QStringLiteral("s"));
        co_await first->addChunk(vodRows(u"s"_s, 2, u"One"_s), 2);
        // Read after the first chunk, when the replacement has its generation; the optional is
        // dereferenced without a check.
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

// Ten batches of 250 rows go through the writer's port, and the replacement turns the writer's
// bare row counts into progress with a total.
TEST(VodStreamingReplace, WriterPathReportsCountsAndSwapsEveryRow) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 10, u"Old"_s), QStringLiteral("s")));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    // Batches sent to the port carry no total, so it is announced here, before the writer opens
    // and makes its first report of 0 of 2500.
    replace->noteExpectedTotal(2500);
    auto port = runTask(replace->ensureSqlWriterSink());
    ASSERT_TRUE(port);
    // The producer is a thread of its own, as the decode worker is.
    bool allAcked = true;
    std::thread producer([port, &allAcked] {
        // sendBatch stands before the && so that each batch is sent even after one was refused;
        // the other way round the loop would stop sending at the first false.
        for (int b = 0; b < 10; ++b)
            allAcked = port->sendBatch(vodRows(u"s"_s, 250, u"New"_s, b * 250)) && allAcked;
    });
    producer.join();
    runTask(replace->finish(QStringLiteral("ids"), 2500));
    EXPECT_TRUE(allAcked);
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's'")), 2500);
    EXPECT_EQ(f.count(QStringLiteral("title LIKE 'New %'")), 2500);
    // Only the opening report and the final one are certain. How many come between them depends on
    // elapsed time as well as on rows, so the test checks no exact number.
    ASSERT_GE(r.seen.size(), 2);
    EXPECT_EQ(r.seen.first(), (VodReplaceProgress{0, 2500, false}));
    // Counts may repeat but must not fall, or a progress bar would run backwards.
    for (qsizetype i = 1; i < r.seen.size(); ++i)
        EXPECT_GE(r.seen.at(i).written, r.seen.at(i - 1).written);
    EXPECT_EQ(r.seen.last(), (VodReplaceProgress{2500, 2500, true}));
}

// The writer breaks on its second batch, after the first one has been committed to the staging
// table. The failure has to surface in finish and leave the catalogue as it was.
TEST(VodStreamingReplace, WriterFailureKeepsTheOldRowsAndStoresNoFingerprint) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 300, u"Old"_s), QStringLiteral("s")));
    const auto oldFp = f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s));
    Recorder r;
    auto replace = runTask(begin(f.db.get(), &r, QStringLiteral("s")));
    auto port = runTask(replace->ensureSqlWriterSink());
    // Ids and titles run from 100 to 199, so the trigger on 'Bad 150' strikes in the middle of the
    // batch, with fifty rows already inserted before it.
    auto bad = vodRows(u"s"_s, 100, u"Bad"_s, 100);
    bool firstAcked = false;
    bool secondAcked = true;
    std::thread producer([&] { firstAcked = port->sendBatch(vodRows(u"s"_s, 100, u"New"_s)); });
    producer.join();
    // The trigger can be created between the two batches because staged batches are committed one
    // at a time. A straight load would still hold the write lock at this point.
    runTask(runTask(f.db->database())->exec([](SqliteDb& d) {
        // A trigger in the file, which the writer's connection sees: its second batch fails.
        d.exec("CREATE TRIGGER boom BEFORE INSERT ON vod_items_staging WHEN new.title = 'Bad 150' "
               "BEGIN SELECT RAISE(ABORT, 'injected writer failure'); END");
    }));
    std::thread failing([&] { secondAcked = port->sendBatch(bad); });
    failing.join();
    // Handing over the fingerprint after the writer has failed does not throw; it is simply not
    // stored, because the swap it waits for does not happen.
    runTask(replace->storeBodyFingerprint(QStringLiteral("body")));
    EXPECT_THROW(runTask(replace->finish(QStringLiteral("ids"), 200)), std::exception);
    runTask(runTask(f.db->database())->exec([](SqliteDb& d) { d.exec("DROP TRIGGER boom"); }));
    EXPECT_TRUE(firstAcked);
    EXPECT_FALSE(secondAcked); // the producer learns that the writer ended
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's' AND title LIKE 'Old %'")), 300);
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's'")), 300);
    EXPECT_EQ(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), oldFp);
    EXPECT_FALSE(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)).has_value());
    // The first batch was acked and so committed to staging. The failed finish has to delete those
    // 100 rows too, or they would linger under an abandoned generation.
    EXPECT_EQ(f.raw()->queryValue("SELECT COUNT(*) FROM vod_items_staging").toInt(), 0);
}

// Drives the writer with raw messages: one without a type opens it, "sql" carries rows with or
// without an ack port, and "close" ends it.
TEST(VodSqlWriter, MessagesAcksAndTheEndMarker) {
    VodFixture f;
    runTask(f.db->ensureOpen());
    QList<std::optional<int64_t>> progress;
    // The worker side on a thread of its own, with the message forms as the host sends them.
    auto thread = std::make_shared<WorkerThread>();
    // The callback appends on the worker thread without a lock. That holds because the list is
    // read only after the join below.
    std::shared_ptr<VodSqlWriterPort> port =
        VodSqlWriter::serve(thread, {.progress = [&](std::optional<int64_t> v) { progress.append(v); }});
    port->send({.t = QString(), .dbPath = f.path(), .sourceId = u"s"_s, .generation = 42});
    auto empty = std::make_shared<VodSqlAckPort>();
    // An empty batch still has to be acked, or a producer waiting for its answer would hang.
    port->send({.t = QStringLiteral("sql"), .v = QList<VodCatalogRow>{}, .ack = empty});
    auto ack = std::make_shared<VodSqlAckPort>();
    port->send({.t = QStringLiteral("sql"), .v = vodRows(u"s"_s, 250, u"W"_s), .ack = ack});
    // Leaving out the ack port changes only the answer: the row is written all the same and makes
    // the total 250 + 1 = 251.
    port->send({.t = QStringLiteral("sql"), .v = vodRows(u"s"_s, 1, u"NoAck"_s, 900)});
    port->send({.t = QStringLiteral("close")});
    thread->join();
    EXPECT_EQ(empty->tryNext(), std::optional<bool>(true));
    EXPECT_EQ(ack->tryNext(), std::optional<bool>(true));
    EXPECT_EQ(progress.first(), std::optional<int64_t>(0));
    EXPECT_EQ(progress.last(), std::nullopt);
    // The end of the writer reports the rows not yet reported and then the empty marker, so the
    // full count stands just before the last entry.
    EXPECT_EQ(progress.at(progress.size() - 2), std::optional<int64_t>(251));
    EXPECT_EQ(
        f.raw()->queryValue("SELECT COUNT(*) FROM vod_items_staging WHERE sync_generation = 42").toInt(),
        251);
    EXPECT_TRUE(port->isClosed());
    // Once the writer has ended, send returns false instead of queueing a message that nobody
    // would take.
    EXPECT_FALSE(port->send({.t = QStringLiteral("close")}));
}

// SQLite creates a missing file but no missing folders, so this opening fails. start still returns
// a writer, and the error is found through failure().
TEST(VodSqlWriter, AFailedOpeningEndsTheWorkerAndRefusesBatches) {
    QTemporaryDir dir;
    auto writer = runTask(
        VodSqlWriter::start(dir.filePath(QStringLiteral("no/such/folder/x.db")), 1, QStringLiteral("s")));
    auto port = writer->port();
    // The batch has to be refused, not left waiting for an ack; a producer blocked here would keep
    // the join below from returning.
    std::thread producer([port] { EXPECT_FALSE(port->sendBatch(vodRows(u"s"_s, 3, u"X"_s))); });
    producer.join();
    runTask(writer->close());
    EXPECT_TRUE(writer->hasEnded());
    EXPECT_TRUE(writer->failure() != nullptr);
}

namespace {

// The rows are read in rowid order, so a comparison also checks their places. IFNULL is needed
// because joining a NULL with || makes the whole line NULL. The generation comes last so that it
// can be cut off.
const QString kRowsOfS =
    u"SELECT id || '|' || title || '|' || sort_title || '|' || IFNULL(group_name, '-') || '|' || kind || "
    u"'|' || play_url || '|' || sync_generation FROM vod_items WHERE source_id = 's' ORDER BY rowid"_s;
// Sorted by text, so indexes and triggers that were dropped and created again in another order
// compare equal. An injected trigger shows up here too and has to be dropped before a comparison.
const QString kSchema =
    u"SELECT type || ' ' || name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY 1"_s;

// The rows sent through the replacement's writer in batches, from a thread of its own as the
// decode worker sends them; true when every batch was acked.
bool sendThroughWriter(VodStreamingReplace& replace, const QList<VodCatalogRow>& rows, int batch = 1000) {
    // May be called on a replacement whose sink is already open, as one test below does to fix the
    // generation before any rows are sent.
    auto port = runTask(replace.ensureSqlWriterSink());
    bool acked = true;
    std::thread producer([&] {
        // With the default size, 2600 rows go out as 1000, 1000 and 600; mid() shortens the last
        // piece by itself.
        for (qsizetype start = 0; start < rows.size(); start += batch)
            acked = port->sendBatch(rows.mid(start, batch)) && acked;
    });
    producer.join();
    return acked;
}

// A trigger in the file, so that the writer's connection sees it too.
void failInserts(const VodFixture& f, const char* table, const QString& title) {
    // SQLite allows no bound parameters inside a trigger, so the title becomes part of the
    // statement. It is placed between single quotes as it stands and must contain none itself.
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
    // The two sizes lie on either side of the 2000 rows from which chunks go straight in, and the
    // larger one also spans several writer batches.
    for (const int count : {30, 2600}) {
        SCOPED_TRACE(count);
        const QList<VodCatalogRow> rows = vodRowsWithARepeat(u"s"_s, count);
        VodFixture direct;
        VodFixture chunks; // handed over by the loop with the delivery's total
        VodFixture staged;
        runTask(direct.db->ensureOpen());
        runTask(chunks.db->ensureOpen());
        runTask(staged.db->upsertItemsPacked(vodRows(u"t"_s, 1, u"Other"_s)));
        // A tripwire: had the direct load put even this one film through the staging table, the
        // batch would fail and its ack would be false.
        failInserts(direct, "vod_items_staging", u"Film 7"_s);
        // A small delivery handed over in chunks is staged on the loop's connection.
        const bool chunksGoStraight = count >= 2000;
        if (chunksGoStraight) failInserts(chunks, "vod_items_staging", u"Film 7"_s);
        for (VodFixture* f : {&direct, &chunks, &staged}) {
            Recorder r;
            auto replace = runTask(begin(f->db.get(), &r, QStringLiteral("s")));
            if (f == &chunks) {
                // Each chunk is far below the bulk size by itself. The total passed along with it
                // is what lets the first chunk start a straight load.
                for (qsizetype start = 0; start < rows.size(); start += 400)
                    runTask(replace->addChunk(rows.mid(start, 400), rows.size()));
            } else {
                replace->noteExpectedTotal(rows.size());
                EXPECT_TRUE(sendThroughWriter(*replace, rows));
            }
            if (f == &direct || (f == &chunks && chunksGoStraight))
                EXPECT_EQ(f->count(), 0); // not committed yet
            runTask(replace->storeBodyFingerprint(QStringLiteral("body")));
            runTask(replace->finish(QStringLiteral("ids"), rows.size()));
            EXPECT_EQ(r.seen.last(), (VodReplaceProgress{rows.size(), rows.size(), true}));
        }
        // The tripwire is part of the schema listing and would make the comparisons below fail if
        // it stayed.
        direct.raw()->exec("DROP TRIGGER boom");
        if (chunksGoStraight) chunks.raw()->exec("DROP TRIGGER boom");
        EXPECT_EQ(chunks.column(kSchema), staged.column(kSchema));
        const QStringList stored = direct.column(kRowsOfS);
        // The delivery holds one id twice, so fewer rows are stored than were sent, while finish
        // and the progress count the rows sent.
        EXPECT_EQ(stored.size(), count);
        // Index 5 is the sixth row by rowid: the repeated id keeps the place of its first row but
        // shows the title of its last.
        EXPECT_TRUE(stored.value(5).contains(u"|Film again|"_s));
        // The generations differ between the two files; that each is one is what counts.
        auto withoutGeneration = [](QStringList lines) {
            // Cuts at the last bar, behind which the query puts the generation.
            for (QString& l : lines)
                l.truncate(l.lastIndexOf(u'|'));
            return lines;
        };
        EXPECT_EQ(withoutGeneration(stored), withoutGeneration(staged.column(kRowsOfS)));
        EXPECT_EQ(withoutGeneration(chunks.column(kRowsOfS)), withoutGeneration(stored));
        EXPECT_EQ(direct.column(u"SELECT COUNT(DISTINCT sync_generation) FROM vod_items"_s),
                  QStringList{u"1"_s});
        EXPECT_EQ(direct.column(u"SELECT COUNT(*) FROM vod_items_staging"_s), QStringList{u"0"_s});
        for (const QString& key :
             {VodCatalogDb::sourceFpMetaKey(u"s"_s), VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)})
            EXPECT_EQ(direct.meta(key), staged.meta(key)) << key.toStdString();
        EXPECT_EQ(direct.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), u"ids"_s);
        EXPECT_EQ(direct.column(kSchema), staged.column(kSchema));
        // Exactly one hit shows that the search index was filled by the straight load and holds
        // the repeated film once, under its final title.
        EXPECT_EQ(direct.titles(runTask(direct.db->searchFts({.query = u"again"_s}))),
                  QStringList{u"Film again"_s});
        // This insert is a command to SQLite's full-text index and stores no row. It raises an
        // error when the check finds the index inconsistent.
        EXPECT_NO_THROW(direct.raw()->exec("INSERT INTO vod_fts(vod_fts) VALUES('integrity-check')"));
        // The next load of the source, over the rows now there, takes the staged path: it is
        // not a bulk change.
        auto next = runTask(begin(direct.db.get(), nullptr, QStringLiteral("s")));
        next->noteExpectedTotal(40);
        EXPECT_TRUE(sendThroughWriter(*next, vodRows(u"s"_s, 40, u"Next"_s)));
        runTask(next->finish(QStringLiteral("ids2"), 40));
        EXPECT_EQ(direct.count(u"source_id = 's'"_s), 40);
        EXPECT_EQ(direct.count(u"title LIKE 'Next %'"_s), 40);
    }
}

// A straight load that does not end in its commit leaves the catalogue as it was: empty, with
// every index and trigger, no fingerprint and nothing staged, and the next load goes in whole.
TEST(VodStreamingReplace, AStraightLoadThatIsNotCommittedLeavesTheEmptyCatalogueWhole) {
    // The four ways a straight load can miss its commit. Dropped calls neither finish nor abort
    // and leaves the cleaning up to the end of the replacement's life.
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
        // Film 1500 falls into the second batch of 1000, so a whole batch has already been written
        // in the open transaction and has to be rolled back with the rest. The trigger sits on
        // vod_items because a first load inserts there.
        if (end == End::FailingBatch) failInserts(f, "vod_items", u"Film 1500"_s);
        {
            // The replacement lives in a block of its own, so that it is gone before the checks;
            // for the dropped case this is the only thing that ends it.
            auto replace = runTask(begin(f.db.get(), nullptr, QStringLiteral("s")));
            const bool acked = sendThroughWriter(*replace, vodRows(u"s"_s, 2500, u"Film"_s));
            EXPECT_EQ(acked, end != End::FailingBatch);
            runTask(replace->storeBodyFingerprint(QStringLiteral("body")));
            // 2500 rows were sent and 2501 are expected, so the count alone makes finish throw. In
            // the failing case the writer has already ended with its error.
            if (end == End::TooFewRows || end == End::FailingBatch)
                EXPECT_THROW(runTask(replace->finish(QStringLiteral("ids"), 2501)), std::exception);
            else if (end == End::Aborted)
                runTask(replace->abort());
        }
        // Dropped before the checks, as the listing would include it and the next load sends Film
        // 1500 again.
        if (end == End::FailingBatch) f.raw()->exec("DROP TRIGGER boom");
        EXPECT_EQ(f.count(), 0);
        EXPECT_EQ(f.column(u"SELECT COUNT(*) FROM vod_items_staging"_s), QStringList{u"0"_s});
        EXPECT_EQ(f.column(kSchema), schema);
        EXPECT_FALSE(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)).has_value());
        EXPECT_FALSE(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)).has_value());
        // begin returns only after the previous replacement has given up its turn, so this also
        // shows that the failed, aborted or dropped one did.
        auto next = runTask(begin(f.db.get(), nullptr, QStringLiteral("s")));
        EXPECT_TRUE(sendThroughWriter(*next, vodRows(u"s"_s, 2500, u"Film"_s)));
        runTask(next->finish(QStringLiteral("ids"), 2500));
        EXPECT_EQ(f.count(), 2500);
        EXPECT_EQ(f.column(kSchema), schema);
    }
}

// A write of the catalogue's own connection during a straight load, into an empty catalogue or
// over committed rows, waits for its commit and lands on top of it, under its generation.
TEST(VodStreamingReplace, AnUpsertDuringAStraightLoadLandsAfterItsCommit) {
    // Two connections want to write at once: the writer, in its long transaction, and the
    // catalogue's own connection with an upsert.
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "over committed rows" : "into an empty catalogue");
        VodFixture f;
        runTask(f.db->ensureOpen());
        if (over) {
            runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 2600, u"Old"_s), u"s"_s));
            runTask(f.db->replaceSourceVodPacked(vodRows(u"t"_s, 300, u"Other"_s), u"t"_s));
        }
        auto replace = runTask(begin(f.db.get(), nullptr, QStringLiteral("s")));
        EXPECT_TRUE(sendThroughWriter(*replace, vodRows(u"s"_s, 2500, u"Film"_s))); // the write lock is held
        // Id 9000 lies outside the load's ids 0 to 2499, so the upsert adds a row and the source
        // ends with 2500 + 1.
        QList<VodCatalogRow> extra = vodRows(u"s"_s, 1, u"Extra"_s, 9000);
        // Started but not awaited: it can complete only after the commit that finish makes below,
        // so waiting for it here would block that very commit.
        auto upsert = f.db->upsertItemsPacked(extra);
        runTask(replace->finish(QStringLiteral("ids"), 2500));
        runTask(std::move(upsert));
        EXPECT_EQ(f.count(u"source_id = 's'"_s), 2501);
        EXPECT_EQ(f.count(u"source_id = 's' AND title LIKE 'Film %'"_s), 2500);
        // A row of the source under any other generation would give a count of 2 here.
        EXPECT_EQ(f.column(u"SELECT COUNT(DISTINCT sync_generation) FROM vod_items WHERE source_id = 's'"_s),
                  QStringList{u"1"_s});
        EXPECT_EQ(f.count(u"title = 'Extra 9000'"_s), 1);
        EXPECT_EQ(f.count(u"source_id = 't'"_s), over ? 300 : 0);
    }
}

namespace {

// Every row of the file in rowid order, with whether it carries the generation g.
QStringList rowsWithPlaces(const VodFixture& f, int64_t g) {
    // The last field is 1 or 0 rather than the generation itself, so files that gave the same load
    // different numbers still compare equal.
    return f.column(u"SELECT rowid || '|' || id || '|' || source_id || '|' || title || '|' || sort_title || "
                    u"'|' || IFNULL(group_name, '-') || '|' || kind || '|' || play_url || '|' || "
                    u"IFNULL(extras_json, '-') || '|' || (sync_generation = "_s +
                    QString::number(g) + u") FROM vod_items ORDER BY rowid"_s);
}

// Counted on a connection other than the writer's, so it sees committed staging rows of any source
// but none that an open transaction still holds.
int64_t stagedCount(const VodFixture& f) {
    return f.raw()->queryValue("SELECT COUNT(*) FROM vod_items_staging").toInt();
}

// Films of `source` with ids of `idSource` (a row of another source's id takes it over).
QList<VodCatalogRow> rowsOwnedBy(const QString& source, const QString& idSource, int count,
                                 const QString& title, int firstId = 0) {
    // vodRows derives both the id and the owner from its source argument; the owner is overwritten
    // afterwards and the id stays that of the other source.
    QList<VodCatalogRow> rows = vodRows(idSource, count, title, firstId);
    for (VodCatalogRow& r : rows)
        r.sourceId = source;
    return rows;
}

// 2600 films of "s" and 300 of "t", the same in every file.
void committedSet(VodFixture& f) {
    // The order matters: "s" is stored before "t" in every fixture, which gives equal rowids
    // across files and makes places comparable.
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 2600, u"Old"_s), u"s"_s));
    runTask(f.db->replaceSourceVodPacked(vodRows(u"t"_s, 300, u"Other"_s), u"t"_s));
}

struct Delivery {
    const char* name;
    QList<VodCatalogRow> rows;
};

// Each delivery has more than 2000 rows and changes most of the 2900 committed ones, so that it
// qualifies for the straight route. They differ in how its rows meet the committed ids.
QList<Delivery> bulkDeliveries() {
    QList<Delivery> out;
    {
        QList<VodCatalogRow> rows = vodRows(u"s"_s, 2600, u"New"_s);
        // The id goes out first at index 5, in the first batch of 1000, and again at index 1700,
        // in the second. The later row therefore has to win across batches, not just within one.
        VodCatalogRow again = rows[5];
        again.title = u"New again"_s;
        rows.insert(1700, again); // a later row of an id wins
        out.append({"every row changed, one id twice", rows});
    }
    {
        // s-0 … s-399 vanish; a new row comes after every eighth kept one, one of them twice.
        QList<VodCatalogRow> rows;
        // The kept ids are 400 to 2599, 2200 in all, which leaves room for exactly 2200 / 8 = 275
        // new rows between them.
        const QList<VodCatalogRow> kept = vodRows(u"s"_s, 2200, u"New"_s, 400);
        const QList<VodCatalogRow> fresh = vodRows(u"s"_s, 275, u"Fresh"_s, 5000);
        for (qsizetype i = 0; i < kept.size(); ++i) {
            rows.append(kept[i]);
            // After i = 7 comes fresh[0], after i = 15 fresh[1], and after the last kept row, i =
            // 2199, fresh[274].
            if (i % 8 == 7) rows.append(fresh[i / 8]);
        }
        // fresh[3] first stands at index 35 and its repeat at the very end, index 2475, so a row
        // that is new to the table is changed again two batches later.
        VodCatalogRow again = fresh[3];
        again.title = u"Fresh again"_s;
        rows.append(again);
        out.append({"vanished and new rows, a new id twice", rows});
    }
    {
        // t-100 … t-199 become rows of s, in the middle of the delivery.
        QList<VodCatalogRow> rows = vodRows(u"s"_s, 2600, u"New"_s);
        const QList<VodCatalogRow> taken = rowsOwnedBy(u"s"_s, u"t"_s, 100, u"Taken"_s, 100);
        // Each insertion pushes the later rows back by one, so a step of two puts the taken rows
        // at 1200, 1202 and on to 1398, with one row of "s" between neighbours.
        for (qsizetype i = 0; i < taken.size(); ++i)
            rows.insert(1200 + 2 * i, taken[i]);
        out.append({"rows taken over from another source", rows});
    }
    {
        // A first batch of new rows only, then the committed ids.
        QList<VodCatalogRow> rows = vodRows(u"s"_s, 1200, u"Fresh"_s, 9000);
        // These ids run from 600 to 2599, so 0 to 599 vanish. The second batch of 1000 mixes the
        // last 200 new rows with the first 800 committed ids.
        rows += vodRows(u"s"_s, 2000, u"New"_s, 600);
        out.append({"new rows first", rows});
    }
    return out;
}

} // namespace

// A replacement through the writer that changes most of the table goes straight over the
// committed rows in one transaction, whether the producer sends to the writer's port, the loop
// hands it chunks with the delivery's total or the whole set at once: other connections see the
// old set whole until the end, then the same rows the staged swap gives (chunks without a
// total), in the same places (rowids), one generation for the source, the other source's rows
// as they were (or taken over), both fingerprints, the same indexes, triggers and search hits,
// and nothing left staged.
TEST(VodStreamingReplace, ABulkReplacementThroughTheWriterGoesStraightOverAndStoresWhatTheStagedSwapStores) {
    enum class Way { Port, ChunksWithTotal, WholeSet, Staged };
    for (const Delivery& d : bulkDeliveries()) {
        SCOPED_TRACE(d.name);
        VodFixture port;
        VodFixture chunks;
        VodFixture whole;
        VodFixture staged;
        const std::pair<VodFixture*, Way> ways[] = {{&port, Way::Port},
                                                    {&chunks, Way::ChunksWithTotal},
                                                    {&whole, Way::WholeSet},
                                                    {&staged, Way::Staged}};
        for (const auto& [f, way] : ways)
            committedSet(*f);
        const QStringList before = rowsWithPlaces(port, 0);
        // The comparison of rowids further down means something only if all files start out alike,
        // hence an assertion that stops the test.
        ASSERT_EQ(before, rowsWithPlaces(staged, 0));
        QMap<Way, QStringList> after;
        for (const auto& [f, way] : ways) {
            if (way == Way::WholeSet) {
                // It stores a fingerprint of its own making and no body fingerprint.
                runTask(f->db->replaceSourceVodPacked(d.rows, u"s"_s));
                // This call hands back no replacement to ask for its generation. Its load was the
                // last write to the file, so the highest generation is its own.
                after[way] = rowsWithPlaces(
                    *f, f->raw()->queryValue("SELECT MAX(sync_generation) FROM vod_items").toInt());
                continue;
            }
            auto replace = runTask(begin(f->db.get(), nullptr, QStringLiteral("s")));
            if (way == Way::Port) {
                replace->noteExpectedTotal(d.rows.size());
                EXPECT_TRUE(sendThroughWriter(*replace, d.rows));
            } else {
                // A total of 0 leaves the size of the delivery unknown, and the chunks are then
                // staged. This gives the reference result for the other three ways.
                const int64_t total = way == Way::Staged ? 0 : d.rows.size();
                for (qsizetype start = 0; start < d.rows.size(); start += 1000)
                    runTask(replace->addChunk(d.rows.mid(start, 1000), total));
            }
            if (way != Way::Staged) {
                // The rows have been handed over but finish has not run, so another connection
                // must still read the old set, down to the rowids.
                EXPECT_EQ(rowsWithPlaces(*f, 0), before); // nothing committed yet
                EXPECT_EQ(stagedCount(*f), 0);
            }
            runTask(replace->storeBodyFingerprint(QStringLiteral("body")));
            runTask(replace->finish(QStringLiteral("ids"), d.rows.size()));
            after[way] = rowsWithPlaces(*f, *replace->generation());
        }
        // Guards the comparisons below: if the staged swap had changed nothing, routes that did
        // nothing would pass as well.
        EXPECT_NE(after[Way::Staged], before);
        for (const auto& [f, way] : ways) {
            if (way == Way::Staged) continue;
            SCOPED_TRACE(way == Way::Port              ? "through the port"
                         : way == Way::ChunksWithTotal ? "chunks with the total"
                                                       : "the whole set");
            EXPECT_EQ(after[way], after[Way::Staged]);
            // The inner comparison gives 1 for a row of the newest generation and 0 for others. A
            // single "1" means that every row of "s" carries it and none was left behind.
            EXPECT_EQ(f->column(u"SELECT DISTINCT sync_generation = (SELECT MAX(sync_generation) FROM "
                                u"vod_items) FROM vod_items WHERE source_id = 's'"_s),
                      QStringList{u"1"_s});
            if (way != Way::WholeSet) {
                for (const QString& key :
                     {VodCatalogDb::sourceFpMetaKey(u"s"_s), VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)})
                    EXPECT_EQ(f->meta(key), staged.meta(key)) << key.toStdString();
                EXPECT_EQ(f->meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), u"ids"_s);
            }
            EXPECT_EQ(f->column(kSchema), staged.column(kSchema));
            // The words cover repeated, new, taken over, untouched and replaced titles. "old"
            // finds rows if the index kept text of titles that are gone.
            for (const QString& query :
                 {u"again"_s, u"fresh"_s, u"taken"_s, u"other"_s, u"old"_s, u"new 2599"_s}) {
                QStringList hits[2];
                for (VodFixture* g : {f, &staged}) {
                    // The comparison serves as the index: 0 for the route under test, 1 for the
                    // staged reference. The limit of 5000 exceeds the largest result set, 3200
                    // rows of "s" plus 300 of "t", so no hits are cut off.
                    hits[g == &staged] =
                        g->titles(runTask(g->db->searchFts({.query = query, .limit = 5000})));
                    // Sorted because the test compares which titles are found, not the order in
                    // which the search returns them.
                    hits[g == &staged].sort();
                }
                EXPECT_EQ(hits[0], hits[1]) << query.toStdString();
            }
            EXPECT_NO_THROW(f->raw()->exec("INSERT INTO vod_fts(vod_fts) VALUES('integrity-check')"));
            EXPECT_EQ(stagedCount(*f), 0);
        }
    }
}

// Checks the choice of route by looking at the staging table before finish; the result in the
// catalogue has to be right on either route.
TEST(VodStreamingReplace, AReplacementThroughTheWriterGoesStraightOnlyWhenItChangesMostOfTheTable) {
    enum class Before { Nothing, LargeOtherSource, UpsertStaged };
    struct Case {
        const char* name;
        QList<VodCatalogRow> rows;
        Before before;
        bool straight;
    };
    QList<VodCatalogRow> firstFewChanged = vodRows(u"s"_s, 2600, u"Old"_s);
    // Changes the ids 0, 26, 52 and on to 2574, which is 100 of 2600 rows spread over all three
    // batches. The last row keeps its own title, which the check by title below relies on.
    for (int i = 0; i < 100; ++i)
        firstFewChanged[i * 26].title = u"New"_s;
    // Each staged case breaks one condition. 1500 rows would be over half of the 2900 committed
    // but are below the bulk size; 2600 rows are bulk but only about a third of the table once
    // 5000 rows of "u" are in it.
    const Case cases[] = {
        {"every row changed", vodRows(u"s"_s, 2600, u"New"_s), Before::Nothing, true},
        {"no row changed", vodRows(u"s"_s, 2600, u"Old"_s), Before::Nothing, false},
        {"few rows changed", firstFewChanged, Before::Nothing, false},
        {"below the bulk size", vodRows(u"s"_s, 1500, u"New"_s), Before::Nothing, false},
        {"a smaller part of the table", vodRows(u"s"_s, 2600, u"New"_s), Before::LargeOtherSource, false},
        {"an upsert staged into the generation first", vodRows(u"s"_s, 2600, u"New"_s), Before::UpsertStaged,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VodFixture f;
        committedSet(f);
        if (c.before == Before::LargeOtherSource)
            runTask(f.db->replaceSourceVodPacked(vodRows(u"u"_s, 5000, u"Large"_s), u"u"_s));
        auto replace = runTask(begin(f.db.get(), nullptr, QStringLiteral("s")));
        replace->noteExpectedTotal(c.rows.size());
        runTask(replace->ensureSqlWriterSink()); // the generation is in flight from here
        // The upsert joins the generation in flight and is waiting in the staging table when the
        // batches arrive. The swap then has to bring it in along with the delivery, where it makes
        // one row more.
        if (c.before == Before::UpsertStaged)
            runTask(f.db->upsertItemsPacked(vodRows(u"s"_s, 1, u"Upserted"_s, 7000)));
        EXPECT_TRUE(sendThroughWriter(*replace, c.rows));
        // Has to be read before finish, which leaves the staging table empty on both routes.
        EXPECT_EQ(stagedCount(f) == 0, c.straight);
        runTask(replace->finish(QStringLiteral("ids"), c.rows.size()));
        // The comparison adds 1 for the upserted row, giving 2601 in that case and the plain size
        // of the delivery in the others.
        EXPECT_EQ(f.count(u"source_id = 's'"_s), c.rows.size() + (c.before == Before::UpsertStaged));
        EXPECT_EQ(f.count(u"source_id = 's' AND title = ?"_s, {c.rows.last().title}), 1);
        EXPECT_EQ(f.count(u"title = 'Upserted 7000'"_s), c.before == Before::UpsertStaged);
        EXPECT_EQ(f.count(u"source_id = 't'"_s), 300);
        EXPECT_EQ(stagedCount(f), 0);
    }
}

// A straight replacement that does not end in its commit leaves the committed rows, their
// places, indexes, triggers and fingerprints as they were and nothing staged; the next
// replacement goes in whole.
TEST(VodStreamingReplace, AStraightReplacementThatIsNotCommittedLeavesTheOldSetWhole) {
    // Beyond the ends tested for a first load, a batch can fail here at two places: while a
    // committed row is overwritten or while a row with a new id is added.
    enum class End { TooFewRows, Aborted, FailingRowOver, FailingNewRow, Dropped };
    const std::pair<const char*, End> cases[] = {{"too few rows", End::TooFewRows},
                                                 {"aborted", End::Aborted},
                                                 {"a failing row over a committed one", End::FailingRowOver},
                                                 {"a failing new row", End::FailingNewRow},
                                                 {"dropped", End::Dropped}};
    QList<VodCatalogRow> rows = vodRows(u"s"_s, 2600, u"New"_s);
    // The 50 new rows follow the 2600 committed ids, so Fresh 8020 stands at index 2620, in the
    // third batch, when two batches have already overwritten old rows.
    rows += vodRows(u"s"_s, 50, u"Fresh"_s, 8000);
    for (const auto& [name, end] : cases) {
        SCOPED_TRACE(name);
        VodFixture f;
        committedSet(f);
        // A value different from the one handed over below, so the check can tell the old
        // fingerprint kept from the new one stored.
        runTask(f.db->setMeta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s), QStringLiteral("oldBody")));
        const QStringList before = rowsWithPlaces(f, 0);
        const QStringList schema = f.column(kSchema);
        const auto oldFp = f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s));
        const bool failing = end == End::FailingRowOver || end == End::FailingNewRow;
        // The trigger watches updates because a straight replacement changes committed ids in
        // place, which is also how they keep their rowids.
        if (end == End::FailingRowOver)
            f.raw()->exec("CREATE TRIGGER boom BEFORE UPDATE ON vod_items WHEN new.title = 'New 1500' "
                          "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        // A straight replacement passes rows with new ids through the staging table inside its own
        // transaction, so other connections do not see them there and an insert trigger on that
        // table makes the batch fail.
        if (end == End::FailingNewRow) failInserts(f, "vod_items_staging", u"Fresh 8020"_s);
        {
            auto replace = runTask(begin(f.db.get(), nullptr, QStringLiteral("s")));
            EXPECT_EQ(sendThroughWriter(*replace, rows), !failing);
            runTask(replace->storeBodyFingerprint(QStringLiteral("body")));
            // One row more than the 2650 sent is expected, so an otherwise good load fails on its
            // count; the failing cases throw here because their writer has ended.
            if (end == End::TooFewRows || failing)
                EXPECT_THROW(runTask(replace->finish(QStringLiteral("ids"), rows.size() + 1)),
                             std::exception);
            else if (end == End::Aborted)
                runTask(replace->abort());
        }
        if (failing) f.raw()->exec("DROP TRIGGER boom");
        // Compares content and rowids together, so a rollback that restored the rows in other
        // places would be noticed.
        EXPECT_EQ(rowsWithPlaces(f, 0), before);
        EXPECT_EQ(f.column(kSchema), schema);
        EXPECT_EQ(stagedCount(f), 0);
        EXPECT_EQ(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), oldFp);
        EXPECT_EQ(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)), u"oldBody"_s);
        // Search has to be rolled back with the rows; a hit would mean that the index kept titles
        // of the abandoned load.
        EXPECT_EQ(f.titles(runTask(f.db->searchFts({.query = u"new"_s}))), QStringList{});
        auto next = runTask(begin(f.db.get(), nullptr, QStringLiteral("s")));
        // The same rows go in once the trigger is gone, which shows that no lock, turn or
        // half-written state was left behind.
        EXPECT_TRUE(sendThroughWriter(*next, rows));
        runTask(next->finish(QStringLiteral("ids"), rows.size()));
        EXPECT_EQ(f.count(u"source_id = 's'"_s), rows.size());
        EXPECT_EQ(f.count(u"title LIKE 'Old %'"_s), 0);
        EXPECT_EQ(f.column(kSchema), schema);
    }
}

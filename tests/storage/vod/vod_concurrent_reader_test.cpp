// A 100,000-row streaming replacement while readers on another connection and in another
// process keep reading: each read must see the source's whole old set or its whole new set.

#include "vod_test_support.h"

#include "storage/vod/vod_sql_writer.h"
#include "storage/vod/vod_streaming_replace.h"

#include "support/child_test.h"

#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace zelv::test;

namespace {

constexpr int kRows = 100000;
constexpr int kNewRows = 99000; // a different size, so a mixture shows in the count too

struct Snapshot {
    int64_t total = 0;
    int64_t fresh = 0;
    bool whole() const { return (total == kRows && fresh == 0) || (total == kNewRows && fresh == kNewRows); }
};

// One statement, so one consistent snapshot of the file.
Snapshot readSnapshot(SqliteDb& db) {
    auto st = db.prepare(
        "SELECT COUNT(*), IFNULL(SUM(title LIKE 'New %'), 0) FROM vod_items WHERE source_id = 's'");
    st.step();
    Snapshot s{st.columnInt(0), st.columnInt(1)};
    st.run();
    return s;
}

// Reads until it has seen the new set, or the done marker says the writer ended without it.
// Exit code: 0 all reads whole and the new set seen, 1 a mixture, 2 never saw the new set.
int readerLoop(const QString& dbPath, const QString& doneMarker, std::function<void()> onFirstRead) {
    auto db = SqliteDb::open(dbPath, {.readOnly = true});
    bool first = true;
    for (int64_t i = 0; i < 50'000'000; ++i) {
        const bool writerDone = QFile::exists(doneMarker);
        const Snapshot s = readSnapshot(*db);
        if (!s.whole()) return 1;
        if (first) {
            first = false;
            if (onFirstRead) onFirstRead();
        }
        if (s.total == kNewRows) return 0;
        if (writerDone) return 2; // read after the writer finished and still old
    }
    return 2;
}

QCoro::Task<> streamingReplace(VodCatalogDb* db, bool viaWriter) {
    auto replace = co_await db->beginStreamingReplace({}, QStringLiteral("s"));
    replace->noteExpectedTotal(kNewRows);
    if (viaWriter) {
        auto port = co_await replace->ensureSqlWriterSink();
        std::thread producer([port] {
            for (int start = 0; start < kNewRows; start += 400)
                port->sendBatch(vodRows(u"s"_s, std::min(400, kNewRows - start), u"New"_s, start));
        });
        producer.join();
    } else {
        for (int start = 0; start < kNewRows; start += 400)
            co_await replace->addChunk(vodRows(u"s"_s, std::min(400, kNewRows - start), u"New"_s, start),
                                       kNewRows);
    }
    co_await replace->finish(QStringLiteral("ids-new"), kNewRows);
}

} // namespace

// Run by the parent test as a separate process.
TEST(VodConcurrentReaderChild, ReadsWholeSets) {
    if (!isChildTestRun()) GTEST_SKIP() << "only as the reader process of VodConcurrentReplace";
    const QByteArray db = qgetenv("ZELV_READER_DB");
    const QString done = QString::fromLocal8Bit(qgetenv("ZELV_READER_DONE"));
    const int rc = readerLoop(QString::fromLocal8Bit(db), done, [] {
        // Tells the parent that the reader is reading (the old set).
        fputs("ready\n", stdout);
        fflush(stdout);
    });
    fprintf(stdout, "result %d\n", rc);
    fflush(stdout);
    EXPECT_EQ(rc, 0);
}

TEST(VodConcurrentReplace, ReadersSeeWholeOldOrWholeNewSets) {
    for (bool viaWriter : {false, true}) {
        SCOPED_TRACE(viaWriter ? "sql writer" : "chunks");
        VodFixture f;
        runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, kRows, u"Old"_s), QStringLiteral("s")));
        runTask(f.db->replaceSourceVodPacked(vodRows(u"t"_s, 10, u"Other"_s), QStringLiteral("t")));
        const QString done = f.dir.filePath(QStringLiteral("writer-done"));

        // Another process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELV_READER_DB"), f.path());
        env.insert(QStringLiteral("ZELV_READER_DONE"), done);
        ChildTest child(QStringLiteral("VodConcurrentReaderChild.ReadsWholeSets"), env);
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.waitForOutput("ready\n")) << child.output().toStdString();

        // Another connection in this process.
        std::atomic<int> threadResult{-1};
        std::atomic<bool> threadReading{false};
        std::thread reader([&] { threadResult = readerLoop(f.path(), done, [&] { threadReading = true; }); });
        while (!threadReading && threadResult == -1)
            std::this_thread::yield();

        runTask(streamingReplace(f.db.get(), viaWriter));
        QFile marker(done);
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.close();

        reader.join();
        EXPECT_EQ(threadResult, 0);
        const int exitCode = child.finish();
        EXPECT_TRUE(child.output().contains("result 0")) << child.output().toStdString();
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(f.count(QStringLiteral("source_id = 's'")), kNewRows);
        EXPECT_EQ(f.count(QStringLiteral("source_id = 't'")), 10);
        // The search sees the new titles only.
        EXPECT_EQ(runTask(f.db->searchFts({.query = QStringLiteral("old 5")})).size(), 0);
        EXPECT_FALSE(runTask(f.db->searchFts({.query = QStringLiteral("new 5")})).isEmpty());
        // An unchanged rerun is skipped by its fingerprint.
        auto rerun = [](VodCatalogDb* db) -> QCoro::Task<bool> {
            auto replace = co_await db->beginStreamingReplace({}, QStringLiteral("s"));
            co_return co_await replace->skipIfFingerprint(QStringLiteral("ids-new"));
        };
        EXPECT_TRUE(runTask(rerun(f.db.get())));
    }
}

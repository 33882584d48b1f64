// The packed Xtream job on its own, over a scripted list server: the fingerprints and counts it
// announces, and the waits and chunk times its trace lines carry, read on a clock the test
// moves.

#include "support/coro_test.h"
#include "support/log_capture.h"

#include "foundation/async/recording_frame_scheduler.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "ingest/xtream/xtream_packed_job.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

using namespace zelv;
using namespace zelv::test;

namespace {

const QString kSource = QStringLiteral("src1");

IptvSource xtreamSource() {
    IptvSource::Fields f;
    f.id = kSource;
    f.name = QStringLiteral("Xtream");
    f.type = IptvSourceType::xtream;
    f.serverUrl = QStringLiteral("http://xtream.test");
    f.username = QStringLiteral("user");
    f.password = QStringLiteral("pass");
    return IptvSource(std::move(f));
}

// A body whose every chunk takes `perChunk` of the clock to arrive.
class TimedBody final : public HttpBodyStream {
public:
    TimedBody(std::deque<QByteArray> chunks, FakeClock& clock, int64_t perChunkMs)
        : m_chunks(std::move(chunks)), m_clock(clock), m_perChunkMs(perChunkMs) {}
    QCoro::Task<std::optional<QByteArray>> next() override {
        if (m_chunks.empty()) co_return std::nullopt;
        m_clock.advanceMillis(m_perChunkMs);
        QByteArray chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        co_return chunk;
    }
    void cancel() override { m_chunks.clear(); }

private:
    std::deque<QByteArray> m_chunks;
    FakeClock& m_clock;
    int64_t m_perChunkMs;
};

// Answers every request with the list set last, cut into chunks of `chunkBytes`.
class ListServer final : public HttpClient {
public:
    explicit ListServer(FakeClock& clock) : m_clock(clock) {}
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        HttpResponse r;
        r.statusCode = 200;
        r.request = std::move(request);
        std::deque<QByteArray> chunks;
        for (qsizetype i = 0; i < body.size(); i += chunkBytes)
            chunks.push_back(body.mid(i, chunkBytes));
        r.body = std::make_shared<TimedBody>(std::move(chunks), m_clock, msPerChunk);
        co_return r;
    }

    QByteArray body;
    qsizetype chunkBytes = 1 << 20;
    int64_t msPerChunk = 0;

private:
    FakeClock& m_clock;
};

std::string liveRow(const std::string& id, const std::string& name) {
    return R"({"stream_id":)" + id + R"(,"name":")" + name + R"(","category_id":"5"})";
}

std::string liveRows(int count) {
    std::string out = "[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1) out += ',';
        out += liveRow(std::to_string(i), "Channel " + std::to_string(i));
    }
    return out + "]";
}

class XtreamPackedJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiStallWatchdog::resetForTesting(timers);
        HwndSyncTrace::clearAllForTesting();
    }
    void TearDown() override {
        HwndSyncTrace::clearAllForTesting();
        UiStallWatchdog::resetToDefaults();
    }

    std::shared_ptr<XtreamPackedJob> start(IptvCategoryKind kind, const std::string& body) {
        server->body = QByteArray::fromStdString(body);
        XtreamJobSpec spec(xtreamSource());
        spec.kind = kind;
        spec.names.insert(QStringLiteral("5"), QStringLiteral("News"));
        return runTask(XtreamPackedJob::start(server, XtreamClient::kListBodyCap, std::move(spec)));
    }

    // The detail texts of the trace lines of one phase, in order.
    QStringList details(const LogCapture& log, const QString& phase) const {
        QStringList out;
        const QString key = u" phase=" + phase + u' ';
        for (const QString& line : log.messages(u"hwnd")) {
            if (!line.contains(key)) continue;
            // The detail follows the fixed part, which ends with the yield age.
            const qsizetype at =
                line.indexOf(QStringLiteral("ms "), line.indexOf(QStringLiteral("yieldAge=")));
            out.append(at < 0 ? QString() : line.mid(at + 3));
        }
        return out;
    }

    FakeClock clock;
    FakeTimerSource timers{clock};
    RecordingFrameScheduler scheduler;
    ScopedFrameScheduler installed{scheduler};
    std::shared_ptr<ListServer> server = std::make_shared<ListServer>(clock);
};

} // namespace

// The ids fingerprint stands for the rows, not for the way the server happened to list them;
// "n" counts every decoded row, also those no mapping can keep.
TEST_F(XtreamPackedJobTest, IdsFingerprintAndRowCounts) {
    const std::string a = liveRow("1", "One"), b = liveRow("2", "Two"), c = liveRow("3", "Three");
    const std::string film1 = R"({"stream_id":11,"name":"Film","category_id":"5"})";
    const std::string film2 = R"({"stream_id":"12","name":"Other","category_id":"5"})";
    struct Case {
        const char* name;
        IptvCategoryKind kind;
        std::string first, second;
        bool sameIds;
        int64_t n, packed; // of the second body
    } cases[] = {
        {"rows in another order", IptvCategoryKind::live, "[" + a + "," + b + "," + c + "]",
         "[" + c + "," + a + "," + b + "]", true, 3, 3},
        {"films in another order", IptvCategoryKind::vod, "[" + film1 + "," + film2 + "]",
         "[" + film2 + "," + film1 + "]", true, 2, 2},
        {"a numeric and a text id", IptvCategoryKind::live, "[" + a + "]",
         R"([{"stream_id":"1","name":"One","category_id":"5"}])", true, 1, 1},
        {"a changed name", IptvCategoryKind::live, "[" + a + "," + b + "]",
         "[" + b + "," + liveRow("1", "Uno") + "]", false, 2, 2},
        {"rows without an id count, other elements do not", IptvCategoryKind::live, "[" + a + "]",
         "[" + a + R"(,{"name":"No id"},{"stream_id":"","name":"Blank"},7,"x",null])", true, 3, 1},
        {"series without an id", IptvCategoryKind::series,
         R"([{"series_id":5,"name":"Show","category_id":"5"}])",
         R"([{"name":"Show","category_id":"5"},{"series_id":5,"name":"Show","category_id":"5"}])", true, 2,
         1},
        {"an empty list", IptvCategoryKind::live, "[]", " [ ] ", true, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::shared_ptr<XtreamPackedJob> first = start(k.kind, k.first);
        runTask(first->advanceToIdsMeta());
        std::shared_ptr<XtreamPackedJob> second = start(k.kind, k.second);
        runTask(second->advanceToIdsMeta());
        EXPECT_TRUE(first->fingerprint().startsWith(QStringLiteral("ids:")));
        EXPECT_EQ(first->fingerprint() == second->fingerprint(), k.sameIds)
            << first->fingerprint().toStdString() << " / " << second->fingerprint().toStdString();
        EXPECT_NE(first->bodyFingerprint(), second->bodyFingerprint());
        EXPECT_EQ(second->rowCount(), k.n);
        EXPECT_EQ(second->packedRowCount(), k.packed);
        first->cancel();
        second->cancel();
    }
}

// The meta lines carry how long each was waited for: the body meta's wait covers the download.
TEST_F(XtreamPackedJobTest, MetaMarksCarryTheirWaits) {
    LogCapture log;
    HwndSyncTrace::begin(QStringLiteral("test"), kSource);
    server->chunkBytes = 16;
    server->msPerChunk = 10;
    const std::string body = "[" + liveRow("1", "One") + R"(,{"name":"No id"}])";
    const int64_t chunks = (int64_t(body.size()) + 15) / 16;
    std::shared_ptr<XtreamPackedJob> job = start(IptvCategoryKind::live, body);
    runTask(job->advanceToIdsMeta());
    job->cancel();
    EXPECT_EQ(details(log, QStringLiteral("job-body-meta")),
              QStringList{QStringLiteral("kind=live waited=%1ms").arg(chunks * 10)});
    // Nothing moves the clock while the worker decodes.
    EXPECT_EQ(details(log, QStringLiteral("job-meta")), QStringList{QStringLiteral("n=2 waited=0ms")});
}

// Each chunk's note carries the time its write and the pump after it took on the watchdog's
// clock, and the time the worker took to hand the chunk over (none here: the test's clock
// stands still while the worker cuts it).
TEST_F(XtreamPackedJobTest, ChunkNotesCarryTheMeasuredTimes) {
    LogCapture log;
    HwndSyncTrace::begin(QStringLiteral("test"), kSource);
    scheduler.onYield = [this](const RecordingFrameScheduler::Yield& y) {
        if (y.label == QStringLiteral("xtream-sql-chunk")) clock.advanceMillis(5);
    };
    std::shared_ptr<XtreamPackedJob> job = start(IptvCategoryKind::live, liveRows(401));
    std::vector<qsizetype> written;
    XtreamPackedJob::Drain drain;
    drain.onLiveChunk = [&](QList<LiveChannelRow> rows) -> QCoro::Task<> {
        written.push_back(rows.size());
        clock.advanceMillis(30);
        co_return;
    };
    runTask(job->drain(std::move(drain)));
    EXPECT_EQ(written, (std::vector<qsizetype>{400, 1}));
    EXPECT_TRUE(job->isClosed());
    const QStringList notes = details(log, QStringLiteral("sql-chunk"));
    ASSERT_EQ(notes.size(), 1); // the first chunk, then every 25th
    EXPECT_TRUE(notes[0].startsWith(QStringLiteral("i=1 rows=400 decode=0ms write=30ms pump=5ms ")))
        << notes[0].toStdString();
}

#include "foundation/async/job_exchange.h"

#include "support/coro_test.h"
#include "ui_test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zelv {
namespace {

struct Header {
    QString name{};
};
using Port = ExchangeWorkerPort<Header, int, QList<int>>;

struct Received {
    QString tag;
    QList<int> payload;
};

class JobExchangeTest : public test::UiEnv {
protected:
    template <typename Main>
    std::vector<Received> run(QList<int> rows, Main main, JobExchangeOptions options = defaults()) {
        std::vector<Received> got;
        auto onResult = [&got](const QString& tag, QList<int>&& payload) {
            got.push_back({tag, std::move(payload)});
        };
        test::runTask(runJobExchange<Header, int, QList<int>>(
            std::move(options), Header{QStringLiteral("job")}, std::move(rows), std::move(main), onResult));
        return got;
    }
    static JobExchangeOptions defaults() {
        return {.handshakeFailure = QStringLiteral("test isolate exited before handshake")};
    }
    static QList<int> range(int n) {
        QList<int> out;
        for (int i = 0; i < n; ++i)
            out.append(i);
        return out;
    }
};

// The worker sees the header and every row, in slices of 400; results come back tagged, in
// order, at most 400 per message, and a tag with nothing to send sends nothing.
TEST_F(JobExchangeTest, RowsGoInSlicesAndResultsComeBackTaggedInOrder) {
    struct Case {
        int rows;
        QList<qsizetype> slices;
    };
    for (const Case& c : {Case{401, {400, 1}}, Case{400, {400}}, Case{1, {1}}, Case{0, {}}}) {
        SCOPED_TRACE(c.rows);
        auto seen = std::make_shared<std::pair<QString, QList<qsizetype>>>();
        auto got = run(range(c.rows), [seen](Port& port) {
            Port::Input in = port.receiveInput();
            seen->first = in.header.name;
            seen->second = in.sliceSizes;
            port.send(QStringLiteral("count"), {int(in.rows.size())});
            port.sendSliced(QStringLiteral("rows"), in.rows, [](QList<int> part) { return part; });
            port.sendSliced(QStringLiteral("none"), QList<int>(), [](QList<int> part) { return part; });
        });
        EXPECT_EQ(seen->first, QStringLiteral("job"));
        EXPECT_EQ(seen->second, c.slices);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front().tag, QStringLiteral("count"));
        EXPECT_EQ(got.front().payload, QList<int>{c.rows});
        QList<int> back;
        for (size_t i = 1; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tag, QStringLiteral("rows"));
            EXPECT_LE(got[i].payload.size(), kExchangeSliceRows);
            back.append(got[i].payload);
        }
        EXPECT_EQ(got.size(), size_t(1 + c.slices.size()));
        EXPECT_EQ(back, range(c.rows));
    }
}

// Chunks are sliced each on their own: 1,000 rows as 400, 400, 200; 300 + 300 as 300, 300.
TEST_F(JobExchangeTest, ChunksAreSlicedEachOnTheirOwn) {
    struct Case {
        QList<QList<int>> chunks;
        QList<qsizetype> slices;
    };
    for (const Case& c : {Case{{range(1000)}, {400, 400, 200}}, Case{{range(300), range(300)}, {300, 300}},
                          Case{{{}, range(2)}, {2}}}) {
        auto seen = std::make_shared<QList<qsizetype>>();
        auto main = [seen](Port& port) { *seen = port.receiveInput().sliceSizes; };
        auto onResult = [](const QString&, QList<int>&&) {};
        test::runTask(
            runJobExchangeChunks<Header, int, QList<int>>(defaults(), Header{}, c.chunks, main, onResult));
        EXPECT_EQ(*seen, c.slices);
    }
}

// The rows reach the worker as the caller's own list: one chunk is that list itself, shared with
// a caller that keeps it; several are joined in order.
TEST_F(JobExchangeTest, TheWorkerReadsTheCallersRowsWhereTheyAre) {
    const QList<int> kept = range(1000);
    auto seen = std::make_shared<Port::Input>();
    auto main = [seen](Port& port) { *seen = port.receiveInput(); };
    auto onResult = [](const QString&, QList<int>&&) {};
    test::runTask(runJobExchange<Header, int, QList<int>>(defaults(), Header{}, kept, main, onResult));
    EXPECT_EQ(seen->rows.constData(), kept.constData());
    EXPECT_EQ(seen->sliceSizes, (QList<qsizetype>{400, 400, 200}));

    test::runTask(runJobExchangeChunks<Header, int, QList<int>>(
        defaults(), Header{}, QList<QList<int>>{kept.first(300), {}, kept.sliced(300)}, main, onResult));
    EXPECT_EQ(seen->rows, kept);
    EXPECT_EQ(seen->sliceSizes, (QList<qsizetype>{300, 400, 300}));
}

namespace {
// Records the thread the last copy of a row list dies on.
struct FreedOn {
    explicit FreedOn(std::shared_ptr<std::thread::id> on) : thread(std::move(on)) {}
    FreedOn(const FreedOn&) = delete;
    FreedOn& operator=(const FreedOn&) = delete;
    ~FreedOn() { *thread = std::this_thread::get_id(); }
    std::shared_ptr<std::thread::id> thread;
};
using Witness = std::shared_ptr<FreedOn>;
using WitnessPort = ExchangeWorkerPort<Header, Witness, QList<int>>;
} // namespace

// Rows the caller gives up are freed on the worker, before the job ends; rows it keeps are not.
TEST_F(JobExchangeTest, RowsNoOneElseHoldsAreFreedOnTheWorker) {
    auto main = [](WitnessPort& port) { port.receiveInput(); };
    auto onResult = [](const QString&, QList<int>&&) {};
    for (const int chunkCount : {1, 2}) {
        SCOPED_TRACE(chunkCount);
        auto freedOn = std::make_shared<std::thread::id>();
        auto witness = std::make_shared<FreedOn>(freedOn);
        QList<QList<Witness>> chunks;
        for (int i = 0; i < chunkCount; ++i)
            chunks.append(QList<Witness>(500, witness));
        const std::weak_ptr<FreedOn> watch = witness;
        witness.reset();
        test::runTask(runJobExchangeChunks<Header, Witness, QList<int>>(defaults(), Header{},
                                                                        std::move(chunks), main, onResult));
        EXPECT_TRUE(watch.expired());
        EXPECT_NE(*freedOn, std::thread::id());
        EXPECT_NE(*freedOn, std::this_thread::get_id());
    }
    auto freedOn = std::make_shared<std::thread::id>();
    const QList<Witness> kept(500, std::make_shared<FreedOn>(freedOn));
    test::runTask(runJobExchange<Header, Witness, QList<int>>(defaults(), Header{}, kept, main, onResult));
    EXPECT_EQ(*freedOn, std::thread::id());
    EXPECT_EQ(kept.size(), 500);
}

namespace {
using Handed = HandedChunk<QList<int>>;
using HandPort = ExchangeWorkerPort<Header, int, Handed>;

// Keeps its promise when it dies: with the worker's job, once the worker has sent its last.
struct EndSignal {
    explicit EndSignal(std::shared_ptr<std::promise<void>> p) : promise(std::move(p)) {}
    EndSignal(const EndSignal&) = delete;
    EndSignal& operator=(const EndSignal&) = delete;
    ~EndSignal() { promise->set_value(); }
    std::shared_ptr<std::promise<void>> promise;
};
} // namespace

// A list handed over reaches the loop as the worker built it, one handle per 400 entries; the
// worker hands every handle over and ends without waiting for the loop, even with room for one
// result in flight. An empty list sends nothing and leaves the loop's list as it was.
TEST_F(JobExchangeTest, AHandedOverListIsTakenAsTheWorkerBuiltIt) {
    struct Case {
        int entries;
        QList<qsizetype> handles;
    };
    for (const Case& c : {Case{4000, QList<qsizetype>(10, 400)}, Case{401, {400, 1}}, Case{0, {}}}) {
        SCOPED_TRACE(c.entries);
        auto built = std::make_shared<const int*>(nullptr);
        auto ended = std::make_shared<std::promise<void>>();
        std::future<void> endedFuture = ended->get_future();
        auto main = [built, signal = std::make_shared<EndSignal>(ended), n = c.entries](HandPort& port) {
            port.receiveInput();
            QList<int> list = range(n);
            *built = list.constData();
            port.handOver(QStringLiteral("list"), list);
            EXPECT_TRUE(list.isEmpty());
        };
        HandedList<QList<int>> handed;
        QList<qsizetype> handles;
        bool endedBeforeTheFirst = false;
        auto onResult = [&](const QString& tag, Handed&& chunk) {
            EXPECT_EQ(tag, QStringLiteral("list"));
            if (handles.isEmpty())
                endedBeforeTheFirst =
                    endedFuture.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            handles.append(chunk.count);
            handed.absorb(chunk);
        };
        JobExchangeOptions options = defaults();
        options.resultCapacity = 1;
        test::runTask(
            runJobExchange<Header, int, Handed>(options, Header{}, range(3), std::move(main), onResult));
        EXPECT_EQ(handles, c.handles);
        QList<int> got{-1};
        handed.takeInto(got);
        if (c.entries == 0) {
            EXPECT_EQ(got, QList<int>{-1});
            continue;
        }
        EXPECT_TRUE(endedBeforeTheFirst);
        EXPECT_EQ(got.constData(), *built);
        EXPECT_EQ(got, range(c.entries));
    }
}

TEST_F(JobExchangeTest, FailuresBecomeTheJobsError) {
    // A worker that ends before its handshake: the job's own handshake message.
    try {
        run(range(3), [](Port&) {});
        FAIL() << "expected the handshake failure";
    } catch (const JobExchangeError& e) {
        EXPECT_STREQ(e.what(), "test isolate exited before handshake");
    }
    // Raised before the handshake: that error, not an empty result.
    EXPECT_THROW(run(range(3), [](Port&) { throw std::invalid_argument("bad header"); }),
                 std::invalid_argument);
    // Raised after the handshake and after some results: the error, and nothing more.
    try {
        run(range(900), [](Port& port) {
            port.receiveInput();
            port.send(QStringLiteral("partial"), {1});
            throw std::runtime_error("index failed at row 512");
        });
        FAIL() << "expected the worker's error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "index failed at row 512");
    }
}

// A handler that fails ends the job; the worker, blocked on a full queue, is stopped and ends
// on its own without the loop waiting for it.
TEST_F(JobExchangeTest, AHostFailureStopsTheWorker) {
    auto ended = std::make_shared<std::promise<bool>>();
    std::future<bool> endedFuture = ended->get_future();
    auto main = [ended](Port& port) {
        port.receiveInput();
        try {
            for (int i = 0; i < 10000; ++i)
                port.send(QStringLiteral("n"), {i});
        } catch (const WorkerCancelled&) {
            ended->set_value(true);
            throw;
        }
        ended->set_value(false);
    };
    auto onResult = [](const QString&, QList<int>&&) { throw std::runtime_error("no room"); };
    JobExchangeOptions options = defaults();
    options.resultCapacity = 1;
    EXPECT_THROW(
        test::runTask(runJobExchange<Header, int, QList<int>>(options, Header{}, range(5), main, onResult)),
        std::runtime_error);
    ASSERT_EQ(endedFuture.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(endedFuture.get());
}

// The loop pauses only once a slice of work is spent, with the job's kind of pause.
TEST_F(JobExchangeTest, PausesOnceASliceIsSpent) {
    auto main = [](Port& port) {
        port.receiveInput();
        for (int i = 0; i < 5; ++i)
            port.send(QStringLiteral("n"), {i});
    };
    struct Case {
        ExchangePause pause;
        YieldKind kind;
    };
    for (const Case c :
         {Case{ExchangePause::Pump, YieldKind::Pump}, Case{ExchangePause::ChunkWait, YieldKind::ChunkWait}}) {
        scheduler.clear();
        JobExchangeOptions options = defaults();
        options.pause = c.pause;
        options.pauseLabel = QStringLiteral("live-ingest");
        // Quick messages: no pause at all.
        run(range(10), main, options);
        EXPECT_TRUE(scheduler.yields().empty());
        // Every message takes a whole slice: one pause after each.
        auto slow = [this](const QString&, QList<int>&&) { clock.advanceMillis(kSliceBudgetMs); };
        test::runTask(runJobExchange<Header, int, QList<int>>(options, Header{}, range(10), main, slow));
        EXPECT_EQ(scheduler.count(c.kind), 5);
        EXPECT_EQ(scheduler.yields().size(), 5u);
        if (c.pause == ExchangePause::Pump)
            EXPECT_EQ(scheduler.yields().front().label, QStringLiteral("live-ingest"));
    }
}

} // namespace
} // namespace zelv

#pragma once

// The exchange between the loop and a short-lived worker thread that builds an index over
// many rows. The worker's first message is its handshake; the loop then sends one job header,
// the rows in slices of 400 and an end marker; the worker answers with tagged results of at
// most 400 entries each and its own end marker. Errors cross as exceptions. The loop handles
// as many messages as fit in one slice before it pauses once, and whatever the outcome it
// stops the worker and drops both queues: nothing is ever awaited for good.
//
// A slice is a handle on the caller's list, never its rows: the worker reads them where they
// are, and the loop touches no row on the way in. Large results go back the same way: the
// worker hands its lists over whole (handOver) and the loop takes each one as it is
// (HandedList), so no entry is moved, copied or freed on the loop.

#include "base/zelv_error.h"
#include "foundation/async/slice_watch.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "foundation/async/worker_mailbox.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zelv {

inline constexpr qsizetype kExchangeSliceRows = 400;

// What the loop does between slices and messages once a slice of work is spent.
enum class ExchangePause {
    Pump,      // pumpUi: a frame may be drawn
    ChunkWait, // yieldAfterIsolateChunk
};

struct JobExchangeOptions {
    QString handshakeFailure{}; // the failure when the worker ends before its handshake
    ExchangePause pause = ExchangePause::ChunkWait;
    std::optional<QString> pauseLabel{}; // the watchdog's name of a Pump pause
    // Results sent (not handed over) in flight before the worker waits: handles and the markers
    // hold nothing of their own and never wait.
    size_t resultCapacity = 8;
};

// A handle on count entries of a list the worker built and gave up: what a handed-over result
// carries. The list is shared by the handles of its slices and is taken whole by a HandedList.
template <typename L> struct HandedChunk {
    std::shared_ptr<L> list{};
    qsizetype count = 0; // the entries of this slice, at most 400
};

// The loop's side of a handed-over list: the handles of one tag, then the list itself.
template <typename L> class HandedList {
public:
    // Keeps the list of a payload that is a handle on one (a std::variant holding it, or the
    // handle itself).
    template <typename Payload> void absorb(Payload& payload) {
        if constexpr (std::is_same_v<Payload, HandedChunk<L>>) {
            m_list = std::move(payload.list);
        } else if (auto* chunk = std::get_if<HandedChunk<L>>(&payload)) {
            m_list = std::move(chunk->list);
        }
    }
    // Once the exchange is over, the list moves into `into`; nothing came: `into` stays.
    void takeInto(L& into) {
        if (!m_list) return;
        // The worker and its handles are gone by then; a copy only if one were kept.
        if (m_list.use_count() == 1)
            into = std::move(*m_list);
        else
            into = *m_list;
        m_list.reset();
    }

private:
    std::shared_ptr<L> m_list;
};

namespace detail {
struct ExchangeEnd {};
// One slice of the caller's chunk: count rows of it, the handles of its slices sharing it. Once
// sent, only the worker touches the chunk.
template <typename Row> struct ExchangeSlice {
    std::shared_ptr<QList<Row>> chunk{};
    qsizetype count = 0;
};

template <typename Header, typename Row>
using ExchangeInbound = std::variant<ExchangeEnd, Header, ExchangeSlice<Row>>;

template <typename Payload> struct ExchangeOutbound {
    enum class Kind { Handshake, Result, End };
    Kind kind = Kind::Result;
    QString tag{};
    Payload payload{};
};
} // namespace detail

// The worker's side: its handshake, its input, its results. Runs on the worker thread only.
template <typename Header, typename Row, typename Payload> class ExchangeWorkerPort {
public:
    using Inbound = detail::ExchangeInbound<Header, Row>;
    using Outbound = detail::ExchangeOutbound<Payload>;

    struct Input {
        Header header{}; // the defaults when no header came
        QList<Row> rows{};
        QList<qsizetype> sliceSizes{}; // as they arrived
    };

    ExchangeWorkerPort(std::stop_token stop, Mailbox<Inbound>& inbox, Channel<Outbound>& out)
        : m_stop(std::move(stop)), m_inbox(inbox), m_out(out) {}

    // Tells the loop the worker is listening; once.
    void handshake() {
        if (m_handshaken) return;
        m_handshaken = true;
        putPastBound(Outbound{Outbound::Kind::Handshake, {}, {}});
    }
    // The header and every slice, up to the loop's end marker (after the handshake). The rows
    // of one chunk are the caller's list itself, shared; several chunks are joined here, each
    // moved when no one else holds it. Rows no one else holds are freed on this thread.
    Input receiveInput() {
        handshake();
        Input input;
        std::vector<std::shared_ptr<QList<Row>>> chunks;
        qsizetype total = 0;
        for (;;) {
            std::optional<Inbound> message = m_inbox.receive(m_stop);
            if (!message) throw WorkerCancelled(); // stopped, or the loop went away
            if (std::holds_alternative<detail::ExchangeEnd>(*message)) break;
            if (auto* header = std::get_if<Header>(&*message)) {
                input.header = std::move(*header);
            } else {
                auto& slice = std::get<detail::ExchangeSlice<Row>>(*message);
                input.sliceSizes.append(slice.count);
                total += slice.count;
                if (chunks.empty() || chunks.back() != slice.chunk) chunks.push_back(std::move(slice.chunk));
            }
        }
        // The other handles are gone by now: each chunk is held here alone.
        const auto take = [](std::shared_ptr<QList<Row>>& chunk) {
            QList<Row> rows;
            if (chunk.use_count() == 1)
                rows = std::move(*chunk);
            else
                rows = *chunk;
            chunk.reset();
            return rows;
        };
        if (chunks.size() == 1) {
            input.rows = take(chunks.front());
        } else if (chunks.size() > 1) {
            input.rows.reserve(total);
            for (auto& chunk : chunks)
                input.rows.append(take(chunk)); // moved unless the caller kept the list too
        }
        return input;
    }
    void send(QString tag, Payload payload) {
        put(Outbound{Outbound::Kind::Result, std::move(tag), std::move(payload)});
    }
    // One message per 400 items (none for no items); wrap makes the payload of one slice.
    template <typename T, typename Wrap>
    void sendSliced(const QString& tag, const QList<T>& items, Wrap wrap) {
        for (qsizetype i = 0; i < items.size(); i += kExchangeSliceRows)
            send(tag, wrap(items.mid(i, kExchangeSliceRows)));
    }
    // The same for items the worker gives up: each slice takes them over.
    template <typename T, typename Wrap> void sendSliced(const QString& tag, QList<T>&& items, Wrap wrap) {
        T* const data = items.data();
        for (qsizetype i = 0; i < items.size(); i += kExchangeSliceRows) {
            const qsizetype end = std::min(items.size(), i + kExchangeSliceRows);
            QList<T> slice;
            slice.reserve(end - i);
            std::move(data + i, data + end, std::back_inserter(slice));
            send(tag, wrap(std::move(slice)));
        }
        items = QList<T>();
    }
    // Hands a list the worker gives up to the loop whole: one handle per 400 entries (none for
    // no entries), sent without waiting for the loop since they hold nothing of their own. The
    // loop takes the list with a HandedList; the worker never touches it again.
    template <typename L> void handOver(const QString& tag, L& items) {
        if (items.isEmpty()) return;
        auto list = std::make_shared<L>(std::move(items));
        items = L();
        for (qsizetype i = 0; i < list->size(); i += kExchangeSliceRows) {
            HandedChunk<L> chunk{list, std::min(kExchangeSliceRows, list->size() - i)};
            putPastBound(Outbound{Outbound::Kind::Result, tag, Payload(std::move(chunk))});
        }
    }
    void finish() {
        if (m_finished) return;
        m_finished = true;
        putPastBound(Outbound{Outbound::Kind::End, {}, {}});
    }

    bool handshaken() const { return m_handshaken; }
    bool finished() const { return m_finished; }
    const std::stop_token& stopToken() const { return m_stop; }

private:
    void put(Outbound message) {
        if (!m_out.send(std::move(message), m_stop)) throw WorkerCancelled();
    }
    // The markers and the handles hold nothing of their own: the bound is for results that do.
    void putPastBound(Outbound message) {
        if (!m_out.sendPastBound(std::move(message), m_stop)) throw WorkerCancelled();
    }

    std::stop_token m_stop;
    Mailbox<Inbound>& m_inbox;
    Channel<Outbound>& m_out;
    bool m_handshaken = false;
    bool m_finished = false;
};

class JobExchangeError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

namespace detail {
inline QCoro::Task<> exchangePause(ExchangePause pause, std::optional<QString> label) {
    if (pause == ExchangePause::Pump)
        co_await pumpUi(std::move(label));
    else
        co_await yieldAfterIsolateChunk();
}
} // namespace detail

// Runs one job. workerMain(port) runs on a thread of its own: it calls port.receiveInput(),
// computes, and sends its results; returning sends its end marker (a worker that returns
// before its handshake fails the job with options.handshakeFailure). Each chunk of rows is
// sent in its own slices of up to 400. onResult(tag, payload) runs on the loop for every
// result, in arrival order (awaited when it is a coroutine). The worker's error, or the
// host's, is the job's failure.
template <typename Header, typename Row, typename Payload, typename WorkerMain, typename OnResult>
QCoro::Task<> runJobExchangeChunks(JobExchangeOptions options, Header header, QList<QList<Row>> chunks,
                                   WorkerMain workerMain, OnResult onResult) {
    using Port = ExchangeWorkerPort<Header, Row, Payload>;
    using Inbound = typename Port::Inbound;
    using Outbound = typename Port::Outbound;

    auto inbox = std::make_shared<Mailbox<Inbound>>();
    auto job = [inbox, workerMain = std::move(workerMain)](std::stop_token stop,
                                                           Channel<Outbound>& out) mutable {
        Port port(stop, *inbox, out);
        workerMain(port);
        if (port.handshaken()) port.finish();
    };
    std::unique_ptr<Worker<Outbound>> worker =
        Worker<Outbound>::start(std::move(job), options.resultCapacity);

    // Always: stop the worker without waiting for it and drop both queues.
    struct Cleanup {
        Worker<Outbound>* worker;
        Mailbox<Inbound>* inbox;
        ~Cleanup() {
            inbox->close();
            inbox->abandon();
            worker->cancelWithoutWaiting();
        }
    } cleanup{worker.get(), inbox.get()};

    Channel<Outbound>& results = worker->channel();
    auto raiseIfFailed = [&results] {
        if (std::exception_ptr error = results.error()) std::rethrow_exception(error);
    };

    std::optional<Outbound> first = co_await results.next();
    if (!first || first->kind != Outbound::Kind::Handshake) {
        raiseIfFailed();
        throw JobExchangeError(options.handshakeFailure);
    }

    SliceWatch watch;
    auto pauseIfDue = [&]() -> QCoro::Task<> {
        if (watch.elapsedMs() < kSliceBudgetMs) co_return;
        co_await detail::exchangePause(options.pause, options.pauseLabel);
        watch.reset();
    };

    inbox->send(Inbound(std::in_place_type<Header>, std::move(header)));
    raiseIfFailed();
    // Each chunk goes over as handles on it, a few words a slice: the rows stay where they
    // are, and the loop keeps no reference to them (the last one may be the worker's).
    for (QList<Row>& rows : chunks) {
        if (rows.isEmpty()) continue;
        auto chunk = std::make_shared<QList<Row>>(std::exchange(rows, QList<Row>()));
        for (qsizetype i = 0; i < chunk->size(); i += kExchangeSliceRows)
            inbox->send(
                Inbound(std::in_place_type<detail::ExchangeSlice<Row>>,
                        detail::ExchangeSlice<Row>{chunk, std::min(kExchangeSliceRows, chunk->size() - i)}));
    }
    chunks = QList<QList<Row>>();
    inbox->send(Inbound(std::in_place_type<detail::ExchangeEnd>));

    for (;;) {
        std::optional<Outbound> message = co_await results.next();
        raiseIfFailed();
        if (!message) throw JobExchangeError(QStringLiteral("worker exited before its end marker"));
        if (message->kind == Outbound::Kind::End) break;
        if (message->kind == Outbound::Kind::Result) {
            // A handler may be a coroutine (a database insert): the next message waits for it.
            if constexpr (std::is_same_v<std::invoke_result_t<OnResult&, const QString&, Payload&&>,
                                         QCoro::Task<>>)
                co_await onResult(std::as_const(message->tag), std::move(message->payload));
            else
                onResult(std::as_const(message->tag), std::move(message->payload));
        }
        co_await pauseIfDue();
    }
}

template <typename Header, typename Row, typename Payload, typename WorkerMain, typename OnResult>
QCoro::Task<> runJobExchange(JobExchangeOptions options, Header header, QList<Row> rows,
                             WorkerMain workerMain, OnResult onResult) {
    co_await runJobExchangeChunks<Header, Row, Payload>(std::move(options), std::move(header),
                                                        QList<QList<Row>>{std::move(rows)},
                                                        std::move(workerMain), std::move(onResult));
}

} // namespace zelv

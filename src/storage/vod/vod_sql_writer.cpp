#include "storage/vod/vod_sql_writer.h"

#include "base/date_time.h"
#include "foundation/async/loop_post.h"
#include "foundation/async/promise.h"
#include "foundation/async/ui_yield.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_transaction.h"
#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_catalog_db_p.h"

#include <QTimer>

#include <map>

namespace zelv {

bool VodSqlWriterPort::send(VodSqlWriterMessage message) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return false;
        m_queue.push_back(std::move(message));
    }
    m_cv.notify_one();
    return true;
}

bool VodSqlWriterPort::sendBatch(QList<VodCatalogRow> rows) {
    auto ack = std::make_shared<VodSqlAckPort>();
    if (!send({.t = QStringLiteral("sql"), .v = std::move(rows), .ack = ack})) return false;
    return ack->receive().value_or(false);
}

bool VodSqlWriterPort::isClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

std::optional<VodSqlWriterMessage> VodSqlWriterPort::receive() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_closed || !m_queue.empty(); });
    if (m_closed || m_queue.empty()) return std::nullopt;
    VodSqlWriterMessage m = std::move(m_queue.front());
    m_queue.pop_front();
    return m;
}

void VodSqlWriterPort::closePort() {
    std::deque<VodSqlWriterMessage> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_queue);
    }
    m_cv.notify_all();
    // Producers waiting for batches that will never be written learn of the end.
    for (auto& m : dropped)
        if (m.ack) m.ack->close();
}

void VodSqlWriter::workerMain(Events events, const Clock& clock) {
    auto port = std::make_shared<VodSqlWriterPort>();
    if (events.handshake) events.handshake(port);
    auto progress = [&](std::optional<int64_t> v) {
        if (events.progress) events.progress(v);
    };
    std::unique_ptr<SqliteDb> db;
    int64_t generation = 0;
    int64_t committed = 0;
    int64_t lastReported = 0;
    int64_t lastReportMicros = 0;
    std::shared_ptr<VodSqlAckPort> currentAck;
    auto finish = [&] {
        if (committed != lastReported) progress(committed);
        db.reset();
        port->closePort();
        progress(std::nullopt);
    };
    try {
        while (auto msg = port->receive()) {
            if (msg->t.isEmpty() && msg->dbPath) {
                generation = msg->generation;
                db = SqliteDb::open(*msg->dbPath, vod_sql::openOptions(false));
                progress(0);
                lastReportMicros = clock.monotonicMicros();
            } else if (msg->t == u"close") {
                break;
            } else if (msg->t == u"sql" && db) {
                currentAck = msg->ack;
                if (msg->v && !msg->v->isEmpty()) {
                    QList<VodCatalogRow> rows = std::move(*msg->v);
                    for (VodCatalogRow& r : rows)
                        r.syncGeneration = generation;
                    vod_sql::stageBatch(*db, rows);
                    committed += rows.size();
                    const int64_t now = clock.monotonicMicros();
                    if (committed - lastReported >= 2000 || now - lastReportMicros >= 500'000) {
                        progress(committed);
                        lastReported = committed;
                        lastReportMicros = now;
                    }
                }
                if (currentAck) currentAck->send(true);
                currentAck.reset();
            }
        }
    } catch (...) {
        if (currentAck) currentAck->close();
        if (events.failed) events.failed(std::current_exception());
        finish();
        throw;
    }
    finish();
}

struct VodSqlWriter::Shared {
    std::shared_ptr<VodSqlWriterPort> port;
    std::map<int, std::function<void(int64_t)>> subscribers;
    int nextId = 1;
    int64_t lastCommitted = 0;
    bool ended = false;
    std::vector<std::function<void()>> onEnd;
    std::mutex failureMutex;
    std::exception_ptr failure;

    void onProgress(std::optional<int64_t> count) {
        if (count) {
            lastCommitted = *count;
            auto subs = subscribers; // a subscriber may unsubscribe while called
            for (auto& [id, fn] : subs) {
                try {
                    fn(*count);
                } catch (...) {
                    // A progress callback's errors are not the writer's.
                }
            }
            return;
        }
        ended = true;
        auto waiters = std::move(onEnd);
        onEnd.clear();
        for (auto& fn : waiters)
            fn();
    }
};

QCoro::Task<std::unique_ptr<VodSqlWriter>> VodSqlWriter::start(QString dbPath, int64_t generation,
                                                               QString sourceId, const Clock* clock) {
    auto writer = std::unique_ptr<VodSqlWriter>(new VodSqlWriter());
    auto shared = std::make_shared<Shared>();
    writer->m_shared = shared;
    auto ctx = std::make_shared<LoopContext>();
    auto handshake = std::make_shared<Promise<std::shared_ptr<VodSqlWriterPort>>>();
    Events events;
    events.handshake = [ctx, handshake](std::shared_ptr<VodSqlWriterPort> port) {
        ctx->post([handshake, port] { handshake->complete(port); });
    };
    events.progress = [ctx, shared](std::optional<int64_t> v) {
        ctx->post([shared, v] { shared->onProgress(v); });
    };
    events.failed = [shared](std::exception_ptr e) {
        std::lock_guard lock(shared->failureMutex);
        shared->failure = e;
    };
    const Clock* usedClock = clock ? clock : &Clock::system();
    writer->m_thread = std::thread([events, ctx, handshake, usedClock] {
        try {
            workerMain(events, *usedClock);
        } catch (...) {
            // Kept in the shared state by events.failed; the loop sees the end marker.
        }
        // A worker that never answered fails the handshake (a completed one ignores this).
        ctx->post([handshake] {
            handshake->fail(
                std::make_exception_ptr(StateError(QStringLiteral("vod sql writer handshake failed"))));
        });
    });
    std::shared_ptr<VodSqlWriterPort> port;
    try {
        port = co_await handshake->future();
    } catch (...) {
        throw StateError(QStringLiteral("vod sql writer handshake failed"));
    }
    if (!port) throw StateError(QStringLiteral("vod sql writer handshake failed"));
    shared->port = port;
    port->send({.t = QString(), .dbPath = dbPath, .sourceId = sourceId, .generation = generation});
    co_return writer;
}

VodSqlWriter::~VodSqlWriter() {
    if (m_shared && m_shared->port) m_shared->port->closePort();
    if (m_thread.joinable()) m_thread.join();
}

std::shared_ptr<VodSqlWriterPort> VodSqlWriter::port() const {
    return m_shared->port;
}

int VodSqlWriter::subscribe(std::function<void(int64_t)> onCommitted) {
    const int id = m_shared->nextId++;
    m_shared->subscribers.emplace(id, std::move(onCommitted));
    return id;
}

void VodSqlWriter::unsubscribe(int id) {
    m_shared->subscribers.erase(id);
}
bool VodSqlWriter::hasEnded() const {
    return m_shared->ended;
}
int64_t VodSqlWriter::lastCommitted() const {
    return m_shared->lastCommitted;
}

std::exception_ptr VodSqlWriter::failure() const {
    std::lock_guard lock(m_shared->failureMutex);
    return m_shared->failure;
}

QCoro::Task<> VodSqlWriter::close() {
    if (m_closed) co_return;
    m_closed = true;
    auto shared = m_shared;
    shared->port->send({.t = QStringLiteral("close")});
    if (!shared->ended) {
        auto gate = std::make_shared<Promise<>>();
        shared->onEnd.push_back([gate] { gate->complete(); });
        // A worker that never ends its stream holds the close for 30 s at most.
        QTimer::singleShot(30000, [gate] { gate->complete(); });
        co_await gate->future();
    }
    shared->port->closePort();
    if (m_thread.joinable()) {
        if (shared->ended)
            m_thread.join();
        else
            m_thread.detach();
    }
}

} // namespace zelv

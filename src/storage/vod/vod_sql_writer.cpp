#include "storage/vod/vod_sql_writer.h"

#include "base/date_time.h"
#include "foundation/async/loop_post.h"
#include "foundation/async/promise.h"
#include "foundation/async/ui_yield.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_index_rebuild.h"
#include "storage/sqlite/sqlite_transaction.h"
#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_catalog_db_p.h"

#include <map>
#include <system_error>

namespace zelv {

// The worker's state, touched only by the jobs of its thread.
struct VodSqlWriterPort::Session {
    VodSqlWriter::Events events;
    const Clock* clock = nullptr;
    std::weak_ptr<VodSqlWriterPort> port;
    std::unique_ptr<SqliteDb> db;
    QString sourceId;
    int64_t generation = 0;
    int64_t committed = 0;
    int64_t lastReported = 0;
    int64_t lastReportMicros = 0;
    bool ended = false;
    // Until the first batch has chosen the mode: whether it may go straight in, into an empty
    // catalogue only or over committed rows too.
    bool mayGoStraight = false;
    bool mayGoStraightOver = false;
    int64_t expected = 0;
    // Open while the rows go straight into vod_items.
    struct Straight {
        std::unique_ptr<SqliteTransaction> tx;
        SqliteIndexRebuild rebuild;
        bool over = false; // over committed rows, not into an empty catalogue
    };
    std::unique_ptr<Straight> straight;

    void progress(std::optional<int64_t> v) {
        if (events.progress) events.progress(v);
    }
    void handle(VodSqlWriterMessage msg);
    void apply(VodSqlWriterMessage& msg);
    void goStraightIfEmptyOrBulk(const QList<VodCatalogRow>& firstBatch);
    void commitStraight(const VodSqlWriterCommit& c);
    // The end: the count not yet reported, the database closed, the port closed, the marker.
    void finish();
};

VodSqlWriterPort::VodSqlWriterPort(std::shared_ptr<WorkerThread> thread, std::shared_ptr<Session> session)
    : m_thread(std::move(thread)), m_session(std::move(session)) {}

bool VodSqlWriterPort::send(VodSqlWriterMessage message) {
    std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    m_queue.push_back(std::move(message));
    // Posted under the lock, so the jobs take the messages in the order they came.
    m_thread->post([self = shared_from_this()] {
        if (auto m = self->take()) self->m_session->handle(std::move(*m));
    });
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

std::optional<VodSqlWriterMessage> VodSqlWriterPort::take() {
    std::lock_guard lock(m_mutex);
    if (m_closed || m_queue.empty()) return std::nullopt;
    VodSqlWriterMessage m = std::move(m_queue.front());
    m_queue.pop_front();
    return m;
}

void VodSqlWriterPort::closePort() {
    std::deque<VodSqlWriterMessage> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
        dropped.swap(m_queue);
        // The port's stream has ended: the worker finishes after the message it is handling.
        m_thread->post([session = m_session] { session->finish(); });
    }
    // Producers waiting for batches that will never be written learn of the end.
    for (auto& m : dropped)
        if (m.ack) m.ack->close();
}

void VodSqlWriterPort::Session::handle(VodSqlWriterMessage msg) {
    if (ended) {
        if (msg.ack) msg.ack->close();
        return;
    }
    try {
        apply(msg);
    } catch (...) {
        if (msg.ack) msg.ack->close();
        if (events.failed) events.failed(std::current_exception());
        finish();
    }
}

void VodSqlWriterPort::Session::apply(VodSqlWriterMessage& msg) {
    if (msg.t.isEmpty() && msg.dbPath) {
        generation = msg.generation;
        sourceId = msg.sourceId;
        mayGoStraight = msg.mode != VodSqlWriterMode::Staged;
        mayGoStraightOver = msg.mode == VodSqlWriterMode::StraightWhenBulk;
        expected = msg.expected;
        db = SqliteDb::open(*msg.dbPath, vod_sql::openOptions(false));
        progress(0);
        lastReportMicros = clock->monotonicMicros();
    } else if (msg.t == u"close") {
        if (straight && msg.commit) commitStraight(*msg.commit);
        finish();
    } else if (msg.t == u"sql" && db) {
        if (msg.v && !msg.v->isEmpty()) {
            // Read, never changed: a producer may still hold the same list.
            const QList<VodCatalogRow> rows = std::move(*msg.v);
            if (mayGoStraight) goStraightIfEmptyOrBulk(rows);
            if (straight && straight->over)
                vod_sql::writeStraightOver(*db, rows, generation);
            else if (straight)
                VodCatalogDb::insertRows(*db, rows, generation, {});
            else
                vod_sql::stageBatch(*db, rows, generation);
            committed += rows.size();
            const int64_t now = clock->monotonicMicros();
            if (committed - lastReported >= 2000 || now - lastReportMicros >= 500'000) {
                progress(committed);
                lastReported = committed;
                lastReportMicros = now;
            }
        }
        if (msg.ack) msg.ack->send(true);
    }
}

// The write lock is taken with the check, so no other write can change the rows it judged until
// the commit; such a write waits for it and lands on top.
void VodSqlWriterPort::Session::goStraightIfEmptyOrBulk(const QList<VodCatalogRow>& firstBatch) {
    mayGoStraight = false;
    auto tx = std::make_unique<SqliteTransaction>(*db);
    bool over = false;
    if (!vod_sql::catalogueIsEmpty(*db)) {
        if (!mayGoStraightOver) return; // rolled back
        if (!vod_sql::replacesInBulk(*db, sourceId, generation, firstBatch, expected)) return;
        over = true;
    }
    auto s = std::make_unique<Straight>();
    s->tx = std::move(tx);
    s->over = over;
    vod_sql::dropVodIndexes(*db, s->rebuild);
    straight = std::move(s);
}

void VodSqlWriterPort::Session::commitStraight(const VodSqlWriterCommit& c) {
    if (c.expected > 0 && committed != c.expected) throw vod_sql::incompleteRows(committed, c.expected);
    if (straight->over)
        vod_sql::endStraightReplace(*db, straight->rebuild, sourceId, generation, c.fingerprint,
                                    c.bodyFingerprint);
    else
        vod_sql::endStraightLoad(*db, straight->rebuild, sourceId, generation, c.fingerprint,
                                 c.bodyFingerprint);
    straight->tx->commitDeferringCheckpoint();
    straight.reset();
    if (events.storedStraight) events.storedStraight();
}

void VodSqlWriterPort::Session::finish() {
    if (ended) return;
    ended = true;
    if (committed != lastReported) progress(committed);
    straight.reset(); // not committed: rolled back
    db.reset();
    if (auto p = port.lock()) p->closePort();
    progress(std::nullopt);
}

std::shared_ptr<VodSqlWriterPort> VodSqlWriter::serve(std::shared_ptr<WorkerThread> thread, Events events,
                                                      const Clock& clock) {
    auto session = std::make_shared<VodSqlWriterPort::Session>();
    session->events = std::move(events);
    session->clock = &clock;
    auto port = std::make_shared<VodSqlWriterPort>(std::move(thread), session);
    session->port = port;
    return port;
}

struct VodSqlWriter::Shared {
    std::shared_ptr<VodSqlWriterPort> port;
    std::map<int, std::function<void(int64_t)>> subscribers;
    int nextId = 1;
    int64_t lastCommitted = 0;
    bool ended = false;
    bool storedStraight = false;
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
                                                               QString sourceId, VodSqlWriterMode mode,
                                                               TimerSource* timers, int64_t expected) {
    auto writer = std::unique_ptr<VodSqlWriter>(new VodSqlWriter());
    auto shared = std::make_shared<Shared>();
    writer->m_shared = shared;
    writer->m_timers = timers ? timers : &TimerSource::system();
    auto ctx = std::make_shared<LoopContext>();
    Events events;
    events.progress = [ctx, shared](std::optional<int64_t> v) {
        ctx->post([shared, v] { shared->onProgress(v); });
    };
    events.failed = [shared](std::exception_ptr e) {
        std::lock_guard lock(shared->failureMutex);
        shared->failure = e;
    };
    // Posted before the end marker, so it is in when the close returns.
    events.storedStraight = [ctx, shared] { ctx->post([shared] { shared->storedStraight = true; }); };
    try {
        writer->m_thread = std::make_shared<WorkerThread>(QStringLiteral("vod sql writer"));
    } catch (const std::system_error&) {
        throw StateError(QStringLiteral("vod sql writer handshake failed"));
    }
    shared->port = serve(writer->m_thread, std::move(events), writer->m_timers->clock());
    shared->port->send({.t = QString(),
                        .dbPath = dbPath,
                        .sourceId = sourceId,
                        .generation = generation,
                        .mode = mode,
                        .expected = expected});
    co_return writer;
}

VodSqlWriter::~VodSqlWriter() {
    if (m_shared && m_shared->port) m_shared->port->closePort();
    if (m_thread) m_thread->join();
    // The session's callbacks hold the shared state and the shared state the port, which holds
    // the session: the writer lets go of the port, or the three keep each other to the exit.
    if (m_shared) m_shared->port.reset();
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

bool VodSqlWriter::storedStraight() const {
    return m_shared->storedStraight;
}

QCoro::Task<> VodSqlWriter::close(std::optional<VodSqlWriterCommit> commit) {
    if (m_closed) co_return;
    m_closed = true;
    auto shared = m_shared;
    const bool committing = commit.has_value();
    shared->port->send({.t = QStringLiteral("close"), .commit = std::move(commit)});
    if (!shared->ended) {
        auto gate = std::make_shared<Promise<>>();
        shared->onEnd.push_back([gate] { gate->complete(); });
        // A worker that never ends its stream holds the close for 30 s at most. A commit's
        // index build is bounded work and is waited for: given up on, it would still land.
        std::unique_ptr<LoopTimer> timeout;
        if (!committing) {
            timeout = m_timers->newTimer([gate] { gate->complete(); });
            timeout->start(std::chrono::seconds(30), false);
        }
        co_await gate->future();
    }
    shared->port->closePort();
    if (shared->ended)
        m_thread->join();
    else
        m_thread->detach(); // a stuck job must not hold the loop
}

} // namespace zelv

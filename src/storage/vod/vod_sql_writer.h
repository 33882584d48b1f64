#pragma once

// The fast path of a streaming replacement: a worker thread with its own SQLite connection to
// the catalogue file. A producer (the Xtream decode worker) sends row batches straight to its
// port, so rows never cross the event loop; the worker stages each batch in one transaction
// and reports the running count of written rows back to the loop.
//
// Messages, in order: the init message (database path, source id, generation, mode), then
// "sql" batches (each acknowledged with true once written, also when empty; none without an
// ack port), then "close". The worker reports 0 once its database is open, the cumulative count
// after a batch once 2000 rows or 500 ms (by the monotonic clock) have gone by since the
// last report, and always at the end, then the end marker. A failure
// (the database cannot be opened, a transaction fails) ends the worker the same way; its
// port refuses further messages, so a producer waiting for an ack learns of the end.
//
// In the straight mode, a first load into an empty catalogue skips the staging table: the
// batches go into vod_items in one transaction, without the indexes, and a "close" that
// carries a commit builds the indexes, checks the count, stores the fingerprints and commits.
// Readers see nothing of it before that commit; a close without one rolls it back. When the
// catalogue holds a row at the first batch, the batches are staged as in the staged mode.
//
// StraightWhenBulk also goes straight over committed rows when the first batch says the
// replacement changes most of the table (as the swap would judge it, against the expected count
// when the init message gives one): each row is written over the committed row of its id,
// keeping its rowid, with the indexes dropped; new rows wait in the staging table, and the commit
// removes the source's rows that did not come, adds the new ones, builds the indexes and stores
// the fingerprints. The rows are the staged swap's; the write lock is held from the first batch
// to the close.

#include "base/date_time.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/worker.h"
#include "foundation/async/worker_thread.h"
#include "storage/vod/vod_catalog_row.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelv {

class LoopContext;

// Where a producer waits for the acknowledgement of one batch: true once it is committed;
// closed without a value when the writer ended first.
using VodSqlAckPort = Channel<bool>;

// What a close commits of rows that went straight in: their count must be `expected` (when
// above 0), and the fingerprints (when usable) are stored with them.
struct VodSqlWriterCommit {
    QString fingerprint{};
    std::optional<QString> bodyFingerprint{};
    int64_t expected = 0;
};

enum class VodSqlWriterMode { Staged, StraightIntoEmpty, StraightWhenBulk };

struct VodSqlWriterMessage {
    QString t{}; // "" (init), "sql", "close"
    // init
    std::optional<QString> dbPath{};
    QString sourceId{};
    int64_t generation = 0;
    VodSqlWriterMode mode = VodSqlWriterMode::Staged;
    int64_t expected = 0; // the rows the delivery is expected to hold, when known
    // sql
    std::optional<QList<VodCatalogRow>> v{};
    std::shared_ptr<VodSqlAckPort> ack{};
    // close
    std::optional<VodSqlWriterCommit> commit{};
};

// The worker's receive side; thread-safe. Each message becomes a job of the writer's thread,
// taken from the port when it runs, so closing the port drops what has not run yet.
class VodSqlWriterPort : public std::enable_shared_from_this<VodSqlWriterPort> {
public:
    // False when the worker has ended.
    bool send(VodSqlWriterMessage message);
    // For producers: sends one batch and waits for its ack; false when the writer ended first.
    bool sendBatch(QList<VodCatalogRow> rows);
    bool isClosed() const;
    // Refuses further messages and drops those not yet handled, releasing their producers;
    // the worker then finishes (its final count, the end marker).
    void closePort();

    struct Session;
    VodSqlWriterPort(std::shared_ptr<WorkerThread> thread, std::shared_ptr<Session> session);

private:
    std::optional<VodSqlWriterMessage> take();

    mutable std::mutex m_mutex;
    std::deque<VodSqlWriterMessage> m_queue;
    bool m_closed = false;
    std::shared_ptr<WorkerThread> m_thread;
    std::shared_ptr<Session> m_session;
};

class VodSqlWriter {
public:
    // Starts the worker and hands it the init message; fails with StateError
    // "vod sql writer handshake failed" when the worker cannot be started.
    // The timer source (the system's when null) times the progress reports and the close; it
    // outlives the writer.
    static QCoro::Task<std::unique_ptr<VodSqlWriter>> start(QString dbPath, int64_t generation,
                                                            QString sourceId,
                                                            VodSqlWriterMode mode = VodSqlWriterMode::Staged,
                                                            TimerSource* timers = nullptr,
                                                            int64_t expected = 0);
    ~VodSqlWriter();
    VodSqlWriter(const VodSqlWriter&) = delete;
    VodSqlWriter& operator=(const VodSqlWriter&) = delete;

    std::shared_ptr<VodSqlWriterPort> port() const;
    // The written counts, on the loop; returns an id for unsubscribe.
    int subscribe(std::function<void(int64_t)> onCommitted);
    void unsubscribe(int id);
    bool hasEnded() const;
    int64_t lastCommitted() const;
    // The worker's error, once it ended with one.
    std::exception_ptr failure() const;
    // Whether the rows went straight into the catalogue and were committed there, once ended.
    bool storedStraight() const;

    // Sends "close" and waits until the worker has reported its final count and ended (at
    // most 30 s without a commit; a commit's index build is waited for); a second call does
    // nothing.
    QCoro::Task<> close(std::optional<VodSqlWriterCommit> commit = std::nullopt);

    // The worker side alone, for tests and embedding: serves the port's messages on the given
    // thread, calling the events there.
    struct Events {
        std::function<void(std::optional<int64_t>)> progress{}; // a count, or none for the end marker
        std::function<void(std::exception_ptr)> failed{};       // before the end marker
        std::function<void()> storedStraight{};                 // before the end marker
    };
    static std::shared_ptr<VodSqlWriterPort> serve(std::shared_ptr<WorkerThread> thread, Events events,
                                                   const Clock& clock = Clock::system());

    struct Shared;

private:
    VodSqlWriter() = default;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<WorkerThread> m_thread;
    TimerSource* m_timers = nullptr;
    bool m_closed = false;
};

} // namespace zelv

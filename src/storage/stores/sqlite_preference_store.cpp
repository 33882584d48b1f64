/*
 * Keeps preferences in one SQLite table and does the database work on a single writer thread.
 * Opening loads the rows there and seeds the store with them on the loop. Each later write gets a
 * rising number and joins a queue; a drain on the thread writes what has gathered and posts the
 * outcomes back, where the numbers find the waiting promises. The mutex guards the queue and
 * counters, the database belongs to the thread, and the map of promises has no lock of its own for
 * the loop side, so writes must be enqueued from the loop.
 */
#include "storage/stores/sqlite_preference_store.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "foundation/async/loop_post.h"
#include "foundation/async/promise.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/worker_thread.h"
#include "foundation/files/damaged_copy.h"
#include "foundation/files/private_files.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_error.h"
#include "storage/sqlite/sqlite_transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <condition_variable>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelv {

namespace {

// The value column has no declared type, so SQLite stores what is bound without converting it: the
// integer 1 and the text "1" stay distinct. The load relies on this when it checks the stored type
// against the kind.
constexpr std::string_view kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value NOT NULL) "
    "WITHOUT ROWID";
// The kind is replaced together with the value, so a key that changes from text to bool never
// keeps the old kind.
constexpr std::string_view kUpsert =
    "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr std::string_view kDelete = "DELETE FROM prefs WHERE key = ?1";
constexpr std::string_view kSelectAll = "SELECT key, kind, value FROM prefs";

// These kinds are stored in the file. Changing one makes existing rows of that kind load as
// damaged.
const QString kText = QStringLiteral("s");
const QString kBool = QStringLiteral("b");
const QString kList = QStringLiteral("l");

QString encodeList(const QStringList& list) {
    JsonWriter w;
    w.value(list);
    return QString::fromStdString(w.take());
}

// nullopt when the text is no JSON array of strings.
std::optional<QStringList> decodeList(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    auto doc = JsonDocument::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!doc || !doc->root().isArray()) return std::nullopt;
    QStringList out;
    const JsonArray a = doc->root().toArray();
    for (const JsonValue& v : a) {
        // One element of another type rejects the whole list: ["a", 1] gives none rather than a
        // shortened list.
        if (!v.isString()) return std::nullopt;
        out.append(v.toString());
    }
    return out;
}

// No value means delete, and deleting an absent key is not an error. It opens no transaction
// itself, so the caller decides which writes commit together.
void writeValue(SqliteDb& db, const QString& key, const std::optional<PreferenceValue>& value) {
    if (!value) {
        SqliteStatement st = db.prepare(kDelete);
        st.bind(1, key);
        st.run();
        return;
    }
    SqliteStatement st = db.prepare(kUpsert);
    st.bind(1, key);
    if (const auto* s = std::get_if<QString>(&*value)) {
        st.bind(2, kText);
        st.bind(3, *s);
    } else if (const auto* b = std::get_if<bool>(&*value)) {
        st.bind(2, kBool).bind(3, int64_t(*b ? 1 : 0));
    } else {
        st.bind(2, kList);
        st.bind(3, encodeList(std::get<QStringList>(*value)));
    }
    st.run();
}

// A new file is private before SQLite ever writes to it (its journal files take its mode).
void createPrivateFile(const QString& path) {
    // An existing file keeps the mode it has.
    if (QFileInfo::exists(path)) return;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

// Each damage entry is three fields joined by tabs: what was damaged, where its copy is, and the
// reason. The open splits them again on the loop.
struct LoadResult {
    QMap<QString, PreferenceValue> values;
    QStringList damage;
};

// Rows that cannot be read are left out of the values under their own key, but their raw text is
// kept as a text preference under a copy's name. The damaged row itself is not changed.
LoadResult loadAll(SqliteDb& db, const DateTime& now) {
    LoadResult out;
    struct Bad {
        QString key;
        QString raw;
        QString reason;
    };
    std::vector<Bad> bad;
    {
        // The inner block ends this statement before the transaction below writes to the same
        // table.
        SqliteStatement st = db.prepare(kSelectAll);
        while (st.step()) {
            const QString key = st.columnText(0);
            const QString kind = st.columnText(1);
            const SqliteType type = st.columnType(2);
            // Kind and stored type must both fit. A bool row holding 2, or a text row holding an
            // integer, falls through to the damaged ones.
            if (kind == kText && type == SqliteType::Text) {
                out.values.insert(key, st.columnText(2));
            } else if (kind == kBool && type == SqliteType::Integer &&
                       (st.columnInt(2) == 0 || st.columnInt(2) == 1)) {
                out.values.insert(key, st.columnInt(2) == 1);
            } else if (kind == kList && type == SqliteType::Text) {
                const QString text = st.columnText(2);
                if (auto list = decodeList(text))
                    out.values.insert(key, *list);
                else
                    bad.push_back({key, text, QStringLiteral("not a list of texts")});
            } else {
                bad.push_back({key, st.columnText(2), QStringLiteral("unknown value kind \"") + kind + u'"'});
            }
        }
    }
    if (bad.empty()) return out;
    // Reached only with damaged rows, so a load without any writes nothing here. The copies commit
    // together.
    SqliteTransaction tx(db);
    for (const Bad& b : bad) {
        // The row stays in place, so every open finds it again: reuse a copy that already holds
        // the same text instead of adding one per open.
        QString copy;
        // The search depends on damagedCopyName building names that start with this same prefix;
        // otherwise an earlier copy would not be found and each open would add another.
        const QString prefix = b.key + QStringLiteral(".damaged-");
        for (auto it = out.values.cbegin(); it != out.values.cend(); ++it) {
            const QString* text = std::get_if<QString>(&it.value());
            if (it.key().startsWith(prefix) && text && *text == b.raw) {
                copy = it.key();
                break;
            }
        }
        if (copy.isEmpty()) {
            copy = damagedCopyName(b.key, now);
            writeValue(db, copy, PreferenceValue(b.raw));
            out.values.insert(copy, b.raw);
        }
        out.damage.append(QStringLiteral("preference ") + b.key + u'\t' + copy + u'\t' + b.reason);
    }
    tx.commit();
    return out;
}

std::unique_ptr<SqliteDb> openDatabase(const QString& path) {
    std::unique_ptr<SqliteDb> db = SqliteDb::open(path);
    // A deleted profile's sections must not linger in free pages of the file.
    db->exec("PRAGMA secure_delete=ON");
    db->exec(kSchema);
    return db;
}

} // namespace

// The promises of writes not yet answered, by number. It is held apart from the store so that an
// outcome posted to the loop can share ownership of it.
struct SqlitePreferenceStore::LoopSide {
    QHash<uint64_t, Promise<>> pending;
};

// Shared by the store and the tasks on the thread, so a posted task keeps it alive.
struct SqlitePreferenceStore::Writer {
    struct Op {
        uint64_t seq = 0;
        // A barrier writes nothing; it only takes a place in the queue and is answered after the
        // operations before it.
        bool barrier = false;
        QString key{};
        std::optional<PreferenceValue> value{};
    };

    std::mutex mutex; // everything below but the database
    std::condition_variable doneChanged;
    std::vector<Op> pending;
    // True from the posting of a drain until that drain takes the queue, so at most one is waiting
    // at a time.
    bool drainPosted = false;
    // The last number given out and the last one dealt with. Numbers start at 1, so two zeros mean
    // nothing was ever queued.
    uint64_t lastSeq = 0;
    uint64_t doneSeq = 0;
    bool dead = false; // the file could not be opened: nothing is written
    std::exception_ptr deathError;
    std::unique_ptr<SqliteDb> db; // on the thread only
    WorkerThread thread{QStringLiteral("prefs")};

    // Takes the highest number of a batch. Since the queue is in number order, this covers all
    // earlier ones too.
    void finish(uint64_t seq) {
        std::lock_guard lock(mutex);
        doneSeq = seq;
        doneChanged.notify_all();
    }
    // Everything queued by the time the drain runs goes into one transaction; results go back
    // to the loop in order.
    void drain(const std::shared_ptr<LoopContext>& ctx, const std::shared_ptr<LoopSide>& loopSide);
};

void SqlitePreferenceStore::Writer::drain(const std::shared_ptr<LoopContext>& ctx,
                                          const std::shared_ptr<LoopSide>& loopSide) {
    std::vector<Op> batch;
    {
        // The flag is cleared under the same lock that takes the queue. An operation added
        // afterwards posts its own drain; were the flag cleared later, that operation could be
        // left in the queue with no drain coming for it.
        std::lock_guard lock(mutex);
        batch.swap(pending);
        drainPosted = false;
    }
    if (batch.empty()) return;
    if (!db) return; // never opened: the opening's error already went to the loop
    std::vector<std::pair<uint64_t, std::exception_ptr>> results;
    results.reserve(batch.size());
    bool batchOk = true;
    // The usual path is one transaction for the whole batch. A failure here is not reported yet,
    // because it does not show which operation caused it.
    try {
        SqliteTransaction tx(*db);
        for (const Op& op : batch)
            if (!op.barrier) writeValue(*db, op.key, op.value);
        tx.commit();
    } catch (...) {
        batchOk = false;
    }
    // If writes 5, 6 and 7 share a batch and 6 fails, the joint transaction is lost; then 5 and 7
    // are committed alone and only 6 gets an error. After a good batch this loop just collects
    // empty errors.
    for (const Op& op : batch) {
        std::exception_ptr error;
        if (!batchOk && !op.barrier) {
            // One bad write must not take the others with it: each alone, in order.
            try {
                SqliteTransaction tx(*db);
                writeValue(*db, op.key, op.value);
                tx.commit();
            } catch (...) {
                error = std::current_exception();
            }
        }
        results.emplace_back(op.seq, error);
    }
    // Signalled from the thread, before the loop hears of it, so flushBlocking can return while
    // the loop is blocked. It means the writes were attempted, not that they succeeded.
    finish(batch.back().seq);
    ctx->post([side = loopSide, results = std::move(results)] {
        for (const auto& [seq, error] : results) {
            auto it = side->pending.find(seq);
            if (it == side->pending.end()) continue;
            // The promise is taken out of the map before it is settled, because settling may
            // resume a coroutine that enqueues again and changes the map.
            Promise<> p = it.value();
            side->pending.erase(it);
            if (error)
                p.fail(error);
            else
                p.complete();
        }
    });
}

SqlitePreferenceStore::SqlitePreferenceStore(QString path)
    : m_path(std::move(path)), m_loop(std::make_shared<LoopSide>()), m_writer(std::make_shared<Writer>()),
      m_context(std::make_shared<LoopContext>()) {}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    // What is queued is still written; the database closes on its thread after it.
    m_writer->thread.post([writer = m_writer] { writer->db.reset(); });
    // Drains posted earlier run before the closing task above, so the join returns after the last
    // write and the close.
    m_writer->thread.join();
    // Their outcomes were posted to the loop through the context that goes with the store: they
    // are delivered now, so no write is left waiting for good (its coroutine and its promise
    // keeping each other to the exit).
    m_context->runPosted();
    // The map is emptied first, so code resumed by a failing promise does not alter the container
    // being walked.
    const QHash<uint64_t, Promise<>> unanswered = std::exchange(m_loop->pending, {});
    for (Promise<> p : unanswered)
        p.fail(std::make_exception_ptr(StateError(QStringLiteral("the preference store closed first"))));
}

// The store is returned only after its values are loaded; a failed load is thrown to the caller. A
// null clock means the system clock. A given clock is read on the writer thread and must stay
// valid until the load is over.
QCoro::Task<std::shared_ptr<SqlitePreferenceStore>> SqlitePreferenceStore::open(QString path,
                                                                                const Clock* clock) {
    std::shared_ptr<SqlitePreferenceStore> store(new SqlitePreferenceStore(path));
    const Clock* usedClock = clock ? clock : &Clock::system();
    Promise<LoadResult> loaded;
    auto ctx = store->m_context;
    std::shared_ptr<Writer> writer = store->m_writer;

    writer->thread.post([writer, path, usedClock, loaded, ctx] {
        try {
            ensurePrivateDirectory(QFileInfo(path).absolutePath());
            createPrivateFile(path);
            LoadResult result;
            try {
                writer->db = openDatabase(path);
                result = loadAll(*writer->db, usedClock->now());
            } catch (const SqliteError& e) {
                // Only a file that is not a database is replaced. Any other SQLite error fails the
                // open and leaves the file where it is.
                if (!e.isNotADatabase()) throw;
                // The connection is closed before its files are copied and removed.
                writer->db.reset();
                // Keep the damaged file's bytes before starting a new one.
                const QString copy = copyDamagedFile(path, usedClock->now(), {u"-wal"});
                // Without a copy the open fails here, before the removal below could destroy the
                // only bytes.
                if (copy.isEmpty())
                    throw PreferenceStoreError(QStringLiteral("Cannot keep the damaged preference file ") +
                                               path);
                // The side files go too: a write-ahead log left behind belongs to the old database
                // and must not meet the new one.
                for (const char16_t* suffix : {u"", u"-wal", u"-shm"})
                    QFile::remove(path + suffix);
                createPrivateFile(path);
                writer->db = openDatabase(path);
                result = LoadResult{};
                result.damage.append(QStringLiteral("preference file ") + path + u'\t' + copy + u'\t' +
                                     e.message());
            }
            ctx->post([loaded, result = std::move(result)]() mutable {
                Promise<LoadResult>(loaded).complete(std::move(result));
            });
        } catch (...) {
            writer->db.reset();
            auto error = std::current_exception();
            {
                // Marked before the failure is posted, so that enqueue rethrows the same error
                // instead of queueing writes nobody would perform.
                std::lock_guard lock(writer->mutex);
                writer->dead = true;
                writer->deathError = error;
            }
            ctx->post([loaded, error] { Promise<LoadResult>(loaded).fail(error); });
        }
    });

    LoadResult result = co_await loaded.future();
    store->seed(std::move(result.values));
    store->m_damage.reserve(result.damage.size());
    for (const QString& d : result.damage) {
        // The store keeps just the first field; all three go to the damage report.
        const QStringList parts = d.split(u'\t');
        store->m_damage.append(parts.value(0));
        reportDamage(parts.value(0), parts.value(1), parts.value(2));
    }
    co_return store;
}

// Throws the opening's error when the writer is dead, before a number is used. Otherwise it ends
// when the operation has been answered, with that operation's own error if it failed.
QCoro::Task<> SqlitePreferenceStore::enqueue(bool barrier, QString key,
                                             std::optional<PreferenceValue> value) {
    Promise<> done;
    {
        std::lock_guard lock(m_writer->mutex);
        if (m_writer->dead) std::rethrow_exception(m_writer->deathError);
        const uint64_t seq = ++m_writer->lastSeq;
        // Registered before the operation is queued, so its outcome always finds a promise to
        // settle.
        m_loop->pending.insert(seq, done);
        // Under the lock, so the queue's order is the order of the numbers.
        m_writer->pending.push_back(Writer::Op{seq, barrier, std::move(key), std::move(value)});
        if (!m_writer->drainPosted) {
            m_writer->drainPosted = true;
            m_writer->thread.post(
                [writer = m_writer, ctx = m_context, side = m_loop] { writer->drain(ctx, side); });
        }
    }
    // The lock is released by now. Held across this wait, it would keep the drain from taking the
    // queue.
    co_await done.future();
}

QCoro::Task<> SqlitePreferenceStore::persist(QString key, std::optional<PreferenceValue> value) {
    try {
        // The key is copied, not moved, because the log message below still needs it.
        co_await enqueue(false, key, std::move(value));
    } catch (const std::exception& e) {
        logE(u"prefs", QStringLiteral("Preference ") + key + QStringLiteral(" was not saved: ") +
                           QString::fromUtf8(e.what()));
        throw;
    }
}

// Ends once all earlier operations have been attempted. Their failures go to their own callers and
// do not show here.
QCoro::Task<> SqlitePreferenceStore::persistBarrier() {
    co_await enqueue(true, {}, std::nullopt);
}

// Waits only for what was queued at the call: with lastSeq at 9 it returns when doneSeq reaches 9,
// even if 10 was added meanwhile. The wait releases the mutex, which the drain needs. Calling it
// on the writer thread would block the very drain it waits for. Promises are still settled later,
// on the loop.
void SqlitePreferenceStore::flushBlocking() {
    std::unique_lock lock(m_writer->mutex);
    const uint64_t target = m_writer->lastSeq;
    m_writer->doneChanged.wait(lock, [&] { return m_writer->dead || m_writer->doneSeq >= target; });
}

} // namespace zelv

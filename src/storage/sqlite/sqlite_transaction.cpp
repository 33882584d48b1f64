/*
 * Ties a SQLite transaction to an object's lifetime: the constructor begins it, and the destructor
 * rolls back whatever is still active.
 */
#include "storage/sqlite/sqlite_transaction.h"

#include "storage/sqlite/sqlite_db.h"

#include <sqlite3.h>

namespace zelv {

SqliteTransaction::SqliteTransaction(SqliteDb& db, Mode mode) : m_db(db) {
    m_db.prepare(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN").run();
    m_active = true;
}

SqliteTransaction::~SqliteTransaction() {
    if (!m_active) return;
    try {
        rollback();
    } catch (...) {
        // A failed rollback leaves nothing to undo: SQLite rolled back already.
    }
}

void SqliteTransaction::commit() {
    if (!m_active) return;
    m_db.prepare("COMMIT").run();
    // Cleared only after COMMIT succeeded: if it throws, the transaction stays active and the
    // destructor rolls it back.
    m_active = false;
}

void SqliteTransaction::commitDeferringCheckpoint() {
    // SQLite's default threshold; no connection sets another.
    constexpr int kAutoCheckpointPages = 1000;
    // Zero turns the automatic checkpoint off; both ways out turn it on again, as the setting
    // belongs to the connection.
    sqlite3_wal_autocheckpoint(m_db.handle(), 0);
    try {
        commit();
    } catch (...) {
        sqlite3_wal_autocheckpoint(m_db.handle(), kAutoCheckpointPages);
        throw;
    }
    sqlite3_wal_autocheckpoint(m_db.handle(), kAutoCheckpointPages);
}

void SqliteTransaction::rollback() {
    if (!m_active) return;
    // Cleared first, so a failed rollback is not tried again by the destructor. SQLite may have
    // ended the transaction itself after an error, and ROLLBACK would then fail.
    m_active = false;
    if (m_db.inTransaction()) m_db.prepare("ROLLBACK").run();
}

} // namespace zelv

#pragma once

// A write transaction that rolls back unless committed. Write transactions start with
// BEGIN IMMEDIATE, so a second writer waits (busy timeout) at the start instead of failing
// at its first write.

namespace zelv {

class SqliteDb;

class SqliteTransaction {
public:
    enum class Mode { Immediate, Deferred };

    explicit SqliteTransaction(SqliteDb& db, Mode mode = Mode::Immediate);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();
    // Commits without the automatic checkpoint of the log: for a batch that a later
    // transaction of the same job supersedes (staged rows), whose commit then checkpoints
    // them once instead of syncing the log and the file every thousand pages, or for a large
    // write whose copy into the file is queued after it (checkpointLater).
    void commitDeferringCheckpoint();
    void rollback();
    bool isActive() const { return m_active; }

private:
    SqliteDb& m_db;
    bool m_active = false;
};

} // namespace zelv

#pragma once

// A failure reported by SQLite: its result code and message (and the statement that failed).

#include "base/zelv_error.h"

namespace zelv {

class SqliteError : public ZelvError {
public:
    SqliteError(int code, const QString& message) : ZelvError(message), m_code(code) {}
    // The primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, …).
    int code() const { return m_code & 0xFF; }
    int extendedCode() const { return m_code; }
    // The file is no database, or a damaged one (SQLITE_NOTADB, SQLITE_CORRUPT).
    bool isNotADatabase() const;

    // A column whose value has the wrong type for its reader (SQLITE_MISMATCH).
    static SqliteError typeMismatch(const QString& message);

private:
    int m_code;
};

} // namespace zelv

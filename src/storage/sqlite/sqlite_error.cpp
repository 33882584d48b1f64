/*
 * Matches and builds errors by SQLite result code; code() strips extended bits, so extended
 * corruption codes match too.
 */
#include "storage/sqlite/sqlite_error.h"

#include <sqlite3.h>

namespace zelv {

bool SqliteError::isNotADatabase() const {
    return code() == SQLITE_NOTADB || code() == SQLITE_CORRUPT;
}

SqliteError SqliteError::typeMismatch(const QString& message) {
    return SqliteError(SQLITE_MISMATCH, message);
}

} // namespace zelv

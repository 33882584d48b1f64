#pragma once

// One prepared statement with typed bind, step and column access. Move-only. A statement
// from the connection's cache goes back to the cache (reset, bindings cleared) when this
// handle dies. Use on the connection's thread only.

#include "storage/sqlite/sqlite_value.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;
struct sqlite3;

namespace zelv {

// The storage class of a value as read from a row.
enum class SqliteType { Null, Integer, Real, Text, Blob };

namespace detail {
struct SqliteStmtHandle {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
    // The UTF-8 of the bound texts, one buffer per parameter, reused from row to row. SQLite
    // reads them in place; a buffer changes only when its parameter is bound again.
    std::vector<std::string> texts;
    ~SqliteStmtHandle();
};
} // namespace detail

class SqliteStatement {
public:
    SqliteStatement(std::shared_ptr<detail::SqliteStmtHandle> handle, sqlite3* db);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& o) noexcept;
    SqliteStatement& operator=(SqliteStatement&& o) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1. A text is bound as UTF-8 (SQLite stores UTF-8, and its own
    // conversion allocates for every value); an unpaired surrogate becomes U+FFFD. A null
    // QString binds the empty text; an absent optional binds NULL.
    SqliteStatement& bindNull(int index);
    SqliteStatement& bind(int index, int64_t v);
    SqliteStatement& bind(int index, int v) { return bind(index, int64_t(v)); }
    SqliteStatement& bind(int index, double v);
    SqliteStatement& bind(int index, QStringView v);
    SqliteStatement& bind(int index, const QString& v) { return bind(index, QStringView(v)); }
    SqliteStatement& bind(int index, const char16_t* v) { return bind(index, QStringView(v)); }
    SqliteStatement& bind(int index, const SqliteValue& v);
    template <typename T> SqliteStatement& bind(int index, const std::optional<T>& v) {
        return v ? bind(index, *v) : bindNull(index);
    }
    // Binds the values to parameters 1, 2, …
    SqliteStatement& bindAll(const QList<SqliteValue>& values);
    int parameterCount() const;

    // Runs to the next row: true when a row is there, false when done. Throws SqliteError.
    bool step();
    // Runs to the end (for statements that return nothing or whose rows don't matter).
    void run();
    // Ready to run again with the same bindings.
    void reset();
    void clearBindings();

    int columnCount() const;
    QString columnName(int column) const;
    SqliteType columnType(int column) const;
    bool isNull(int column) const;
    int64_t columnInt(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    std::optional<QString> columnOptText(int column) const;
    std::optional<int64_t> columnOptInt(int column) const;
    std::optional<double> columnOptDouble(int column) const;
    SqliteValue columnValue(int column) const;
    // The column's bytes as stored (UTF-8 for a text, the blob's bytes), valid until the next
    // step or reset; empty for NULL.
    std::string_view columnBytes(int column) const;
    // -1 when the statement has no such column.
    int columnIndex(std::string_view name) const;

    sqlite3_stmt* handle() const { return m_handle ? m_handle->stmt : nullptr; }

private:
    void check(int rc) const;
    void release();

    std::shared_ptr<detail::SqliteStmtHandle> m_handle;
    sqlite3* m_db = nullptr;
};

} // namespace zelv

/*
 * Binds the values of a row to a prepared SQLite statement, with the texts encoded into a list of
 * reused blocks. m_block and m_used mark the fill position; begin() sends it back to the start but
 * keeps the blocks, so later rows write over the same memory. It must come before the first bind,
 * which goes through m_statement. A bind that fails throws SqliteError with the statement's SQL.
 */
#include "storage/sqlite/live_epg_row_binder.h"

#include "storage/sqlite/sqlite_error.h"

#include <sqlite3.h>

#include <algorithm>

namespace zelv {

namespace {

constexpr qsizetype kBlockBytes = 64 * 1024;

void check(sqlite3_stmt* st, int rc) {
    if (rc == SQLITE_OK) return;
    sqlite3* db = sqlite3_db_handle(st);
    const char* sql = sqlite3_sql(st);
    throw SqliteError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)) + u" [" +
                                                        QString::fromUtf8(sql ? sql : "") + u"]");
}

} // namespace

void RowTextBinder::begin(SqliteStatement& statement) {
    m_statement = &statement;
    m_block = 0;
    m_used = 0;
}

char* RowTextBinder::reserve(qsizetype bytes) {
    // A block without enough room is left behind until the next begin(), even if a later, shorter
    // text would fit.
    while (m_block < m_blocks.size() && m_used + bytes > m_blockSizes[m_block]) {
        ++m_block;
        m_used = 0;
    }
    if (m_block == m_blocks.size()) {
        // A text that needs more than 64 KiB gets a block of its own size.
        const qsizetype size = std::max(kBlockBytes, bytes);
        m_blocks.push_back(std::make_unique<char[]>(size_t(size)));
        m_blockSizes.push_back(size);
        m_used = 0;
    }
    char* out = m_blocks[m_block].get() + m_used;
    m_used += bytes;
    return out;
}

RowTextBinder& RowTextBinder::text(int index, QStringView value) {
    // The final length is unknown before encoding, so the encoder's upper bound is reserved first.
    char* out = reserve(m_encoder.requiredSpace(value.size()));
    char* end = m_encoder.appendToBuffer(out, value);
    // A text of its own bytes, never NULL: the pointer is never null, even for "".
    check(m_statement->handle(),
          sqlite3_bind_text(m_statement->handle(), index, out, int(end - out), SQLITE_STATIC));
    // The unused tail of the reservation serves the next value.
    m_used -= (m_encoder.requiredSpace(value.size()) - (end - out));
    return *this;
}

RowTextBinder& RowTextBinder::text(int index, const std::optional<QString>& value) {
    if (!value) {
        check(m_statement->handle(), sqlite3_bind_null(m_statement->handle(), index));
        return *this;
    }
    return text(index, QStringView(*value));
}

RowTextBinder& RowTextBinder::integer(int index, int64_t value) {
    check(m_statement->handle(), sqlite3_bind_int64(m_statement->handle(), index, value));
    return *this;
}

} // namespace zelv

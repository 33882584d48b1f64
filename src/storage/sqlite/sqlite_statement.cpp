/*
 * Wraps a prepared SQLite statement: values are bound, step() walks the rows, and the column calls
 * read the current one. Failures in binding and stepping become SqliteError with the connection's
 * message and the SQL text. Bound texts are encoded into buffers of the shared handle, which
 * SQLite reads in place, so a buffer must not change while it is bound. After a step, reset() has
 * to come before the next bind, since SQLite refuses to bind a statement that was stepped and not
 * reset. release() ends a use and marks the handle free.
 */
#include "storage/sqlite/sqlite_statement.h"

#include "storage/sqlite/sqlite_error.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace zelv {

namespace {
// A cached statement keeps its text buffers; one that held a large text gives it back.
constexpr size_t kKeptTextBytes = 64 * 1024;

// Eight bytes at a time: most stored texts are short ASCII names, ids and addresses.
bool isAscii(const char* p, int n) {
    int i = 0;
    // The mask tests the top bit of all eight bytes at once, so byte order does not matter; memcpy
    // is there because p may not be aligned. For 11 bytes this loop checks 0 to 7 and the next one
    // 8 to 10.
    for (; i + 8 <= n; i += 8) {
        uint64_t bytes;
        std::memcpy(&bytes, p + i, sizeof bytes);
        if (bytes & 0x8080808080808080ull) return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}
} // namespace

namespace detail {
// Runs when the last shared_ptr to the handle goes, so a SqliteStatement that still holds it keeps
// its sqlite3_stmt valid.
SqliteStmtHandle::~SqliteStmtHandle() {
    if (stmt) sqlite3_finalize(stmt);
}
} // namespace detail

SqliteStatement::SqliteStatement(std::shared_ptr<detail::SqliteStmtHandle> handle, sqlite3* db)
    : m_handle(std::move(handle)), m_db(db) {}

SqliteStatement::~SqliteStatement() {
    release();
}

// The source is left without a handle, so its destructor's release() returns at once and the
// statement is given back a single time.
SqliteStatement::SqliteStatement(SqliteStatement&& o) noexcept
    : m_handle(std::move(o.m_handle)), m_db(o.m_db) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& o) noexcept {
    // Without this test, assigning a statement to itself would release the very handle it is about
    // to take.
    if (this != &o) {
        release();
        m_handle = std::move(o.m_handle);
        m_db = o.m_db;
    }
    return *this;
}

void SqliteStatement::release() {
    if (!m_handle) return;
    if (m_handle->stmt) {
        // The order matters: the reset ends the run, clearing the bindings drops SQLite's pointers
        // into the text buffers, and only then may a buffer be freed. inUse goes false last, when
        // the handle is ready for another use.
        sqlite3_reset(m_handle->stmt);
        sqlite3_clear_bindings(m_handle->stmt);
    }
    // Swapping with an empty string really frees the memory; clear() would keep the capacity.
    for (std::string& text : m_handle->texts)
        if (text.capacity() > kKeptTextBytes) std::string().swap(text);
    m_handle->inUse = false;
    m_handle.reset();
}

// Must follow directly on the failing call: code and message are read from the connection, where
// another SQLite call could replace them.
void SqliteStatement::check(int rc) const {
    if (rc == SQLITE_OK) return;
    const char* sql = sqlite3_sql(handle());
    throw SqliteError(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)) + u" [" +
                                                          QString::fromUtf8(sql ? sql : "") + u"]");
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    check(sqlite3_bind_null(handle(), index));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int64_t v) {
    check(sqlite3_bind_int64(handle(), index, v));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double v) {
    check(sqlite3_bind_double(handle(), index, v));
    return *this;
}

namespace {

// UTF-16 to UTF-8 at out (room for three bytes a unit); returns the end. Unpaired surrogates
// become U+FFFD, as SQLite's own conversion does.
char* encodeUtf8(char* out, QStringView v) {
    const char16_t* p = v.utf16();
    const char16_t* const end = p + v.size();
    while (p < end) {
        // ASCII goes four units at a time.
        while (end - p >= 4) {
            uint64_t units;
            std::memcpy(&units, p, sizeof units);
            // 0xFF80 keeps bits 7 to 15 of a unit, so a result other than zero means that some
            // unit is not ASCII: U+00E9 leaves 0x0080. One code point is then encoded below before
            // four units are tried again.
            if (units & 0xFF80FF80FF80FF80ull) break;
            out[0] = char(p[0]);
            out[1] = char(p[1]);
            out[2] = char(p[2]);
            out[3] = char(p[3]);
            out += 4;
            p += 4;
        }
        if (p == end) break;
        char32_t c = *p++;
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        // A high surrogate joins the low one after it: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600, written as F0 9F 98 80. The p < end test keeps a high surrogate in
        // last place from reading past the text.
        if (c >= 0xD800 && c < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

SqliteStatement& SqliteStatement::bind(int index, QStringView v) {
    std::vector<std::string>& texts = m_handle->texts;
    // Sized by the highest parameter number, so a lone ?5 gives five buffers. With no parameters
    // the list stays empty and any index goes to bindNull(), where SQLite's range error is thrown.
    if (texts.empty()) texts.resize(size_t(std::max(0, parameterCount())));
    // Out of range: SQLite's own answer.
    if (index < 1 || size_t(index) > texts.size()) return bindNull(index);
    // The buffers never move (the list is sized once), so a short text kept inline stays put.
    std::string& utf8 = texts[size_t(index - 1)];
    // A single unit needs at most three bytes, and a surrogate pair four for its two units. The
    // second resize cuts the buffer to what was written; its capacity stays for the next row.
    utf8.resize(size_t(v.size()) * 3);
    utf8.resize(size_t(encodeUtf8(utf8.data(), v) - utf8.data()));
    // The pointer is never null, even for "": a text, never NULL.
    check(sqlite3_bind_text(handle(), index, utf8.data(), int(utf8.size()), SQLITE_STATIC));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const SqliteValue& v) {
    if (v.isNull()) return bindNull(index);
    if (v.isInt()) return bind(index, v.toInt());
    if (v.isDouble()) return bind(index, v.toDouble());
    if (v.isText()) return bind(index, QStringView(v.text()));
    // Only a blob is left here. SQLITE_TRANSIENT makes SQLite copy the bytes, since v may be gone
    // before the statement runs.
    const QByteArray& b = v.blob();
    check(sqlite3_bind_blob(handle(), index, b.constData(), int(b.size()), SQLITE_TRANSIENT));
    return *this;
}

// A list longer than the parameters throws at its first surplus value; a shorter one leaves the
// other parameters as they were.
SqliteStatement& SqliteStatement::bindAll(const QList<SqliteValue>& values) {
    for (qsizetype i = 0; i < values.size(); ++i)
        bind(int(i + 1), values.at(i));
    return *this;
}

int SqliteStatement::parameterCount() const {
    return sqlite3_bind_parameter_count(handle());
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(handle());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Reset now so the statement does not keep a read transaction open after a failure.
    sqlite3_reset(handle());
    // The reset reports the step's error once more, so the connection still holds its code and
    // message here.
    const char* sql = sqlite3_sql(handle());
    throw SqliteError(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)) + u" [" +
                                                          QString::fromUtf8(sql ? sql : "") + u"]");
}

void SqliteStatement::run() {
    while (step()) {
    }
}

void SqliteStatement::reset() {
    // The result is ignored because it only repeats the error of the last step, which step() has
    // already thrown.
    sqlite3_reset(handle());
}
void SqliteStatement::clearBindings() {
    sqlite3_clear_bindings(handle());
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(handle());
}

QString SqliteStatement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(handle(), column));
}

SqliteType SqliteStatement::columnType(int column) const {
    switch (sqlite3_column_type(handle(), column)) {
    case SQLITE_INTEGER:
        return SqliteType::Integer;
    case SQLITE_FLOAT:
        return SqliteType::Real;
    case SQLITE_TEXT:
        return SqliteType::Text;
    case SQLITE_BLOB:
        return SqliteType::Blob;
    default:
        return SqliteType::Null;
    }
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(handle(), column) == SQLITE_NULL;
}
// SQLite converts where it must: NULL reads as 0 and the text "12abc" as 12. Use columnOptInt()
// where NULL and 0 differ.
int64_t SqliteStatement::columnInt(int column) const {
    return sqlite3_column_int64(handle(), column);
}
double SqliteStatement::columnDouble(int column) const {
    return sqlite3_column_double(handle(), column);
}

QString SqliteStatement::columnText(int column) const {
    // ASCII is widened from the stored bytes as they are: the same text as SQLite's own
    // conversion, without its copy. Anything else takes that conversion (it turns U+FFFE, U+FFFF
    // and broken sequences into U+FFFD, which a plain UTF-8 decoder would not).
    if (const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(handle(), column))) {
        // The length is asked for after the text, because it counts the bytes of the form the
        // value was last converted to.
        const int n = sqlite3_column_bytes(handle(), column);
        if (isAscii(utf8, n)) return QString::fromLatin1(utf8, n);
    }
    // This conversion may replace the UTF-8 form, so utf8 must not be used from here on. A NULL
    // column also gets here and gives a null QString. The length below is in bytes: 6 for three
    // units.
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(handle(), column));
    if (!p) return QString();
    const int bytes = sqlite3_column_bytes16(handle(), column);
    return QString::fromUtf16(p, bytes / 2);
}

std::string_view SqliteStatement::columnBytes(int column) const {
    if (sqlite3_column_type(handle(), column) == SQLITE_BLOB) {
        const void* p = sqlite3_column_blob(handle(), column);
        const int bytes = sqlite3_column_bytes(handle(), column);
        return p ? std::string_view(static_cast<const char*>(p), size_t(bytes)) : std::string_view();
    }
    // Numbers come this way too and are read as their decimal text.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(handle(), column));
    if (!p) return {};
    return std::string_view(p, size_t(sqlite3_column_bytes(handle(), column)));
}

std::optional<QString> SqliteStatement::columnOptText(int column) const {
    // The type is asked for before the value is read, because SQLite leaves it undefined after a
    // conversion.
    if (isNull(column)) return std::nullopt;
    return columnText(column);
}

std::optional<int64_t> SqliteStatement::columnOptInt(int column) const {
    if (isNull(column)) return std::nullopt;
    return columnInt(column);
}

std::optional<double> SqliteStatement::columnOptDouble(int column) const {
    if (isNull(column)) return std::nullopt;
    return columnDouble(column);
}

SqliteValue SqliteStatement::columnValue(int column) const {
    switch (sqlite3_column_type(handle(), column)) {
    case SQLITE_INTEGER:
        return SqliteValue(columnInt(column));
    case SQLITE_FLOAT:
        return SqliteValue(columnDouble(column));
    case SQLITE_TEXT:
        return SqliteValue(columnText(column));
    case SQLITE_BLOB: {
        // The bytes are copied, so the value outlives the row. SQLite gives a null pointer for an
        // empty blob, but the result is still a blob and not NULL.
        const void* p = sqlite3_column_blob(handle(), column);
        const int n = sqlite3_column_bytes(handle(), column);
        return SqliteValue(QByteArray(static_cast<const char*>(p), n));
    }
    default:
        return SqliteValue();
    }
}

// Names must match exactly, case included, and the first match wins where a join repeats a name.
// It scans the columns on each call, so look an index up once before looping over rows.
int SqliteStatement::columnIndex(std::string_view name) const {
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        const char* c = sqlite3_column_name(handle(), i);
        if (c && std::string_view(c) == name) return i;
    }
    return -1;
}

} // namespace zelv

// The writing half of the JSON layer: the streaming writer and the number form it shares with
// the reader's text forms.

#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zelv {

// Room for extra bytes at the end of out. Past 1 MB the buffer grows fourfold rather than
// twofold: a document of 100 MB then touches far fewer fresh pages on its way up.
static void growBuffer(std::string& out, size_t extra) {
    const size_t capacity = out.capacity();
    const size_t factor = capacity >= (size_t(1) << 20) ? 4 : 2;
    out.reserve(std::max(out.size() + extra, capacity * factor));
}

static inline void reserveFor(std::string& out, size_t extra) {
    if (out.capacity() - out.size() < extra) growBuffer(out, extra);
}

// Kept out of line so that the copy is a call of memcpy, not an inlined "rep movs" (which g++
// picks once it knows the size is small), slow for the short texts written here.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::noipa]]
#else
[[gnu::noinline]]
#endif
static void
appendBytes(std::string& out, const char* bytes, size_t n) {
    out.append(bytes, n);
}

// Bytes appended to out; the caller has reserved room, so no reallocation happens.
static inline char* extend(std::string& out, size_t n) {
    const size_t at = out.size();
    out.resize(at + n);
    return out.data() + at;
}

static const char kHex[] = "0123456789abcdef";

static void appendUnicodeEscape(std::string& out, unsigned u) {
    const char esc[6] = {'\\',         'u', kHex[(u >> 12) & 0xF], kHex[(u >> 8) & 0xF], kHex[(u >> 4) & 0xF],
                         kHex[u & 0xF]};
    out.append(esc, 6);
}

// An ASCII character that JSON text cannot hold as it is: the escape; false for any other.
static bool appendAsciiEscaped(std::string& out, unsigned c) {
    switch (c) {
    case '"':
        out.append("\\\"", 2);
        return true;
    case '\\':
        out.append("\\\\", 2);
        return true;
    case '\b':
        out.append("\\b", 2);
        return true;
    case '\f':
        out.append("\\f", 2);
        return true;
    case '\n':
        out.append("\\n", 2);
        return true;
    case '\r':
        out.append("\\r", 2);
        return true;
    case '\t':
        out.append("\\t", 2);
        return true;
    default:
        if (c < 0x20) {
            appendUnicodeEscape(out, c);
            return true;
        }
        return false;
    }
}

static inline bool plainAscii(unsigned c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Lanes of x (8 bytes, or 4 UTF-16 units) that are zero show as their top bit.
static inline uint64_t zeroLanes8(uint64_t x) {
    return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}
static inline uint64_t zeroLanes16(uint64_t x) {
    return (x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull;
}

// Four UTF-16 units (a quarter of them are enough to fail) that are not all plain ASCII: not
// ASCII; below 0x20 (adding 0x60 to a unit < 0x80 sets bit 7 exactly when it is >= 0x20); a
// quote or a backslash.
static inline bool blockNeedsCare16(uint64_t x) {
    return (x & 0xFF80FF80FF80FF80ull) || (~(x + 0x0060006000600060ull) & 0x0080008000800080ull) ||
           zeroLanes16(x ^ 0x0022002200220022ull) || zeroLanes16(x ^ 0x005C005C005C005Cull);
}

// Eight UTF-8 bytes of which one needs an escape: below 0x20 (the test is exact for bytes
// below 0x80, and bytes above never match), a quote or a backslash.
static inline bool blockNeedsCare8(uint64_t x) {
    return ((x - 0x2020202020202020ull) & ~x & 0x8080808080808080ull) ||
           zeroLanes8(x ^ 0x2222222222222222ull) || zeroLanes8(x ^ 0x5C5C5C5C5C5C5C5Cull);
}

static inline uint64_t load64(const void* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

// Length of the leading run of UTF-16 units that are plain ASCII (written as they are).
static size_t plainRun16(const char16_t* p, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        if (blockNeedsCare16(load64(p + i))) break;
    if (i + 4 > n && n >= 4 && !blockNeedsCare16(load64(p + n - 4))) return n; // the tail, overlapping
    while (i < n && plainAscii(p[i]))
        ++i;
    return i;
}

// Length of the leading run of UTF-8 bytes that need no escape (bytes of multi-byte
// sequences included).
static size_t plainRun8(const char* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (blockNeedsCare8(load64(p + i))) break;
    if (i + 8 > n && n >= 8 && !blockNeedsCare8(load64(p + n - 8))) return n; // the tail, overlapping
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c == '"' || c == '\\') break;
    }
    return i;
}

void JsonWriter::appendEscaped(std::string& out, const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const size_t n = size_t(s.size());
    reserveFor(out, 3 * n + 2); // enough unless there are escapes
    size_t i = plainRun16(p, n);
    if (i == n && n <= 254) { // the usual text: short, plain ASCII only; one append
        char buf[256];
        buf[0] = '"';
        for (size_t k = 0; k < n; ++k)
            buf[k + 1] = char(p[k]);
        buf[n + 1] = '"';
        appendBytes(out, buf, n + 2);
        return;
    }
    char* d = extend(out, i + 1);
    *d++ = '"';
    for (size_t k = 0; k < i; ++k)
        d[k] = char(p[k]);
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            appendAsciiEscaped(out, c);
        } else if (c < 0x800) {
            const char u[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
            out.append(u, 2);
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            const unsigned cp = 0x10000 + ((c - 0xD800) << 10) + (unsigned(p[i + 1]) - 0xDC00);
            ++i;
            const char u[4] = {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)),
                               char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
            out.append(u, 4);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            appendUnicodeEscape(out, c); // lone surrogate: keep it readable as JSON
        } else {
            const char u[3] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                               char(0x80 | (c & 0x3F))};
            out.append(u, 3);
        }
        ++i;
        // Then the next run of plain ASCII in one go.
        const size_t run = plainRun16(p + i, n - i);
        if (run > 0) {
            reserveFor(out, run + 1);
            char* r = extend(out, run);
            for (size_t k = 0; k < run; ++k)
                r[k] = char(p[i + k]);
            i += run;
        }
    }
    out.push_back('"');
}

void JsonWriter::appendEscaped(std::string& out, std::string_view utf8) {
    const size_t n = utf8.size();
    reserveFor(out, n + 2);
    out.push_back('"');
    while (!utf8.empty()) {
        const size_t run = plainRun8(utf8.data(), utf8.size());
        out.append(utf8.data(), run);
        if (run == utf8.size()) break;
        appendAsciiEscaped(out, static_cast<unsigned char>(utf8[run]));
        utf8.remove_prefix(run + 1);
    }
    out.push_back('"');
}

JsonWriter& JsonWriter::beginObject() {
    reserveFor(m_out, 2);
    beforeValue();
    m_out.push_back('{');
    ++m_depth;
    m_needComma = false;
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    reserveFor(m_out, 1);
    m_out.push_back('}');
    --m_depth;
    m_needComma = true;
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    reserveFor(m_out, 2);
    beforeValue();
    m_out.push_back('[');
    ++m_depth;
    m_needComma = false;
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    reserveFor(m_out, 1);
    m_out.push_back(']');
    --m_depth;
    m_needComma = true;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    const size_t n = name.size();
    reserveFor(m_out, n + 4);
    beforeValue();
    if (plainRun8(name.data(), n) == n) {
        m_out.push_back('"');
        m_out.append(name.data(), n);
        m_out.append("\":", 2);
    } else {
        appendEscaped(m_out, name);
        m_out.push_back(':');
    }
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::key(const QString& name) {
    beforeValue();
    appendEscaped(m_out, name);
    m_out.push_back(':');
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::null() {
    reserveFor(m_out, 5);
    beforeValue();
    m_out.append("null", 4);
    return *this;
}

JsonWriter& JsonWriter::value(bool b) {
    reserveFor(m_out, 6);
    beforeValue();
    if (b)
        m_out.append("true", 4);
    else
        m_out.append("false", 5);
    return *this;
}

JsonWriter& JsonWriter::value(int64_t v) {
    reserveFor(m_out, 24);
    beforeValue();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    m_out.append(buf, res.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(uint64_t v) {
    reserveFor(m_out, 24);
    beforeValue();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    m_out.append(buf, res.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(double v) {
    reserveFor(m_out, 48);
    beforeValue();
    if (!std::isfinite(v)) {
        m_out.append("null", 4);
        return *this;
    }
    appendDouble(m_out, v);
    return *this;
}

JsonWriter& JsonWriter::value(const QString& s) {
    reserveFor(m_out, 3 * size_t(s.size()) + 3);
    beforeValue();
    appendEscaped(m_out, s);
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view utf8) {
    reserveFor(m_out, utf8.size() + 3);
    beforeValue();
    appendEscaped(m_out, utf8);
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    reserveFor(m_out, json.size() + 1);
    beforeValue();
    m_out.append(json);
    return *this;
}

JsonWriter& JsonWriter::value(const QStringList& list) {
    beginArray();
    for (const QString& s : list)
        value(s);
    return endArray();
}

std::string JsonWriter::take() {
    std::string out;
    out.swap(m_out);
    m_depth = 0;
    m_needComma = false;
    m_afterKey = false;
    return out;
}

// Number text as ECMAScript writes it (fixed between 1e-7 and 1e21, else exponent),
// with ".0" on integral values so a real reads back as a real.
void JsonWriter::appendDouble(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out.append(std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity"));
        return;
    }
    if (v == 0) {
        out.append(std::signbit(v) ? "-0.0" : "0.0");
        return;
    }
    char sci[40];
    const char* sciEnd =
        std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific).ptr;
    // Shortest round-trip digits without the point, and the decimal exponent.
    char digits[24];
    int k = 0;
    const char* p = sci;
    for (; p < sciEnd && *p != 'e'; ++p)
        if (*p != '.') digits[k++] = *p;
    int exp10 = 0;
    ++p; // 'e'
    const bool negativeExp = *p == '-';
    for (++p; p < sciEnd; ++p)
        exp10 = exp10 * 10 + (*p - '0');
    if (negativeExp) exp10 = -exp10;
    const int n = exp10 + 1; // value = 0.digits * 10^n

    char buf[48];
    char* o = buf;
    if (v < 0) *o++ = '-';
    auto put = [&o](const char* from, int count) {
        std::memcpy(o, from, size_t(count));
        o += count;
    };
    if (k <= n && n <= 21) {
        put(digits, k);
        std::memset(o, '0', size_t(n - k));
        o += n - k;
        put(".0", 2);
    } else if (0 < n && n <= 21) {
        put(digits, n);
        *o++ = '.';
        put(digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        put("0.", 2);
        std::memset(o, '0', size_t(-n));
        o += -n;
        put(digits, k);
    } else {
        *o++ = digits[0];
        if (k > 1) {
            *o++ = '.';
            put(digits + 1, k - 1);
        }
        *o++ = 'e';
        const int e = n - 1;
        *o++ = e < 0 ? '-' : '+';
        o = std::to_chars(o, buf + sizeof buf, e < 0 ? -e : e).ptr;
    }
    out.append(buf, size_t(o - buf));
}

QString jsonDoubleText(double v) {
    std::string out;
    JsonWriter::appendDouble(out, v);
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace zelv

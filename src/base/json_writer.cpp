// The writing half of the JSON layer: the streaming writer and the number form it shares with
// the reader's text forms.

#include "base/json.h"
#include "base/json_bytes.h"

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

static const char kHex[] = "0123456789abcdef";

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

// The escape of an ASCII character JSON text cannot hold as it is, at out; out itself for any
// other character.
static inline char* putAsciiEscape(char* out, unsigned c) {
    switch (c) {
    case '"':
        return jsonbytes::putLiteral(out, "\\\"");
    case '\\':
        return jsonbytes::putLiteral(out, "\\\\");
    case '\b':
        return jsonbytes::putLiteral(out, "\\b");
    case '\f':
        return jsonbytes::putLiteral(out, "\\f");
    case '\n':
        return jsonbytes::putLiteral(out, "\\n");
    case '\r':
        return jsonbytes::putLiteral(out, "\\r");
    case '\t':
        return jsonbytes::putLiteral(out, "\\t");
    default:
        if (c < 0x20) {
            const char esc[6] = {'\\', 'u', '0', '0', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
            std::memcpy(out, esc, 6);
            return out + 6;
        }
        return out;
    }
}

static inline char* putUnicodeEscape(char* out, unsigned u) {
    const char esc[6] = {'\\',         'u', kHex[(u >> 12) & 0xF], kHex[(u >> 8) & 0xF], kHex[(u >> 4) & 0xF],
                         kHex[u & 0xF]};
    std::memcpy(out, esc, 6);
    return out + 6;
}

namespace jsonbytes {

char* putString(char* out, const char16_t* p, size_t n) {
    *out++ = '"';
    size_t i = 0;
    while (i < n) {
        // A run of plain ASCII in one go, then the one unit after it.
        const size_t run = plainRun16(p + i, n - i);
        for (size_t k = 0; k < run; ++k)
            out[k] = char(p[i + k]);
        out += run;
        i += run;
        if (i == n) break;
        const unsigned c = p[i];
        if (c < 0x80) {
            out = putAsciiEscape(out, c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            const unsigned cp = 0x10000 + ((c - 0xD800) << 10) + (unsigned(p[i + 1]) - 0xDC00);
            ++i;
            *out++ = char(0xF0 | (cp >> 18));
            *out++ = char(0x80 | ((cp >> 12) & 0x3F));
            *out++ = char(0x80 | ((cp >> 6) & 0x3F));
            *out++ = char(0x80 | (cp & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out = putUnicodeEscape(out, c); // lone surrogate: keep it readable as JSON
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
        ++i;
    }
    *out++ = '"';
    return out;
}

char16_t* putString16(char16_t* out, const char16_t* p, size_t n) {
    *out++ = u'"';
    size_t i = 0;
    while (i < n) {
        const size_t run = plainRun16(p + i, n - i);
        std::memcpy(out, p + i, run * sizeof(char16_t));
        out += run;
        i += run;
        if (i == n) break;
        const unsigned c = p[i];
        if (c < 0x80) {
            // The escape is ASCII: written as bytes, then widened.
            char esc[6];
            const size_t k = size_t(putAsciiEscape(esc, c) - esc);
            for (size_t j = 0; j < k; ++j)
                out[j] = char16_t(esc[j]);
            out += k;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            out[0] = char16_t(c);
            out[1] = p[i + 1];
            out += 2;
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            char esc[6];
            putUnicodeEscape(esc, c); // lone surrogate, as putString writes it
            for (size_t j = 0; j < 6; ++j)
                out[j] = char16_t(esc[j]);
            out += 6;
        } else {
            *out++ = char16_t(c);
        }
        ++i;
    }
    *out++ = u'"';
    return out;
}

char* putUtf8String(char* out, std::string_view utf8) {
    *out++ = '"';
    while (!utf8.empty()) {
        const size_t run = plainRun8(utf8.data(), utf8.size());
        std::memcpy(out, utf8.data(), run);
        out += run;
        if (run == utf8.size()) break;
        out = putAsciiEscape(out, static_cast<unsigned char>(utf8[run]));
        utf8.remove_prefix(run + 1);
    }
    *out++ = '"';
    return out;
}

char* putInt(char* out, int64_t v) {
    return std::to_chars(out, out + kIntBound, v).ptr;
}

} // namespace jsonbytes

void JsonWriter::appendEscaped(std::string& out, const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const size_t n = size_t(s.size());
    const size_t bound = jsonbytes::stringBound(n);
    if (bound <= 1024) {
        char buf[1024];
        appendBytes(out, buf, size_t(jsonbytes::putString(buf, p, n) - buf));
        return;
    }
    std::unique_ptr<char[]> buf(new char[bound]);
    out.append(buf.get(), size_t(jsonbytes::putString(buf.get(), p, n) - buf.get()));
}

void JsonWriter::appendEscaped(std::string& out, std::string_view utf8) {
    const size_t bound = jsonbytes::stringBound(utf8.size());
    if (bound <= 1024) {
        char buf[1024];
        appendBytes(out, buf, size_t(jsonbytes::putUtf8String(buf, utf8) - buf));
        return;
    }
    std::unique_ptr<char[]> buf(new char[bound]);
    out.append(buf.get(), size_t(jsonbytes::putUtf8String(buf.get(), utf8) - buf.get()));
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
static char* putFiniteDouble(char* o, double v) {
    if (v == 0) return std::signbit(v) ? jsonbytes::putLiteral(o, "-0.0") : jsonbytes::putLiteral(o, "0.0");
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
        o = std::to_chars(o, o + 8, e < 0 ? -e : e).ptr;
    }
    return o;
}

char* jsonbytes::putDouble(char* out, double v) {
    if (!std::isfinite(v)) return jsonbytes::putLiteral(out, "null");
    return putFiniteDouble(out, v);
}

void JsonWriter::appendDouble(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out.append(std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity"));
        return;
    }
    char buf[jsonbytes::kDoubleBound];
    out.append(buf, size_t(putFiniteDouble(buf, v) - buf));
}

QString jsonDoubleText(double v) {
    std::string out;
    JsonWriter::appendDouble(out, v);
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace zelv

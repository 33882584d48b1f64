#include "base/json.h"

#include "base/text.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelv {

namespace dom = simdjson::dom;

static_assert(sizeof(dom::element) == sizeof(const void*) + sizeof(uint64_t));
static_assert(std::is_trivially_copyable_v<dom::element>);

JsonValue::JsonValue(const dom::element& e) { std::memcpy(static_cast<void*>(&m_tape), &e, sizeof e); }

dom::element JsonValue::element() const {
    dom::element e;
    std::memcpy(static_cast<void*>(&e), &m_tape, sizeof e);
    return e;
}

JsonType JsonValue::type() const {
    if (isMissing()) return JsonType::Null;
    switch (element().type()) {
    case dom::element_type::ARRAY: return JsonType::Array;
    case dom::element_type::OBJECT: return JsonType::Object;
    case dom::element_type::INT64:
    case dom::element_type::UINT64: return JsonType::Int;
    case dom::element_type::DOUBLE: return JsonType::Double;
    case dom::element_type::STRING: return JsonType::String;
    case dom::element_type::BOOL: return JsonType::Bool;
    case dom::element_type::NULL_VALUE: return JsonType::Null;
    }
    return JsonType::Null;
}

bool JsonValue::isNull() const { return !isMissing() && element().type() == dom::element_type::NULL_VALUE; }

bool JsonValue::isNumber() const {
    const JsonType t = type();
    return t == JsonType::Int || t == JsonType::Double;
}

bool JsonValue::toBool() const {
    if (isMissing()) return false;
    bool b = false;
    return element().get_bool().get(b) == simdjson::SUCCESS && b;
}

double JsonValue::toDouble() const {
    if (isMissing()) return 0;
    const dom::element e = element();
    switch (e.type()) {
    case dom::element_type::INT64: return static_cast<double>(int64_t(e.get_int64().value_unsafe()));
    case dom::element_type::UINT64: return static_cast<double>(uint64_t(e.get_uint64().value_unsafe()));
    case dom::element_type::DOUBLE: return e.get_double().value_unsafe();
    default: return 0;
    }
}

static int64_t truncateToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d); // truncates toward zero
}

int64_t JsonValue::toInt() const {
    if (isMissing()) return 0;
    const dom::element e = element();
    switch (e.type()) {
    case dom::element_type::INT64: return e.get_int64().value_unsafe();
    case dom::element_type::UINT64: {
        const uint64_t u = e.get_uint64().value_unsafe();
        return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                 : int64_t(u);
    }
    case dom::element_type::DOUBLE: return truncateToInt64(e.get_double().value_unsafe());
    default: return 0;
    }
}

std::string_view JsonValue::stringView() const {
    if (isMissing()) return {};
    std::string_view sv;
    if (element().get_string().get(sv) != simdjson::SUCCESS) return {};
    return sv;
}

QString JsonValue::toString() const {
    const std::string_view sv = stringView();
    return QString::fromUtf8(sv.data(), static_cast<qsizetype>(sv.size()));
}

JsonObject JsonValue::toObject() const {
    JsonObject obj;
    if (isMissing()) return obj;
    dom::object o;
    if (element().get_object().get(o) != simdjson::SUCCESS) return obj;
    obj.m_members.reserve(o.size());
    for (auto field : o) obj.m_members.push_back({field.key, JsonValue(field.value), 0});
    obj.buildIndex();
    return obj;
}

JsonArray JsonValue::toArray() const {
    JsonArray arr;
    if (isMissing()) return arr;
    dom::array a;
    if (element().get_array().get(a) != simdjson::SUCCESS) return arr;
    arr.m_items.reserve(a.size());
    for (dom::element child : a) arr.m_items.push_back(JsonValue(child));
    return arr;
}

QString JsonValue::textForm() const {
    if (isMissing()) return QString();
    switch (type()) {
    case JsonType::String: return toString();
    case JsonType::Null: return QStringLiteral("null");
    case JsonType::Bool: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case JsonType::Double: return jsonDoubleText(toDouble());
    default: return QString::fromStdString(toJsonText());
    }
}

std::string JsonValue::toJsonText() const {
    if (isMissing()) return {};
    const dom::element e = element();
    if (e.type() == dom::element_type::DOUBLE) {
        std::string out;
        JsonWriter::appendDouble(out, e.get_double().value_unsafe());
        return out;
    }
    return simdjson::minify(e);
}

// ---- JsonObject ----

static uint32_t hashKey(std::string_view key) {
    uint32_t h = 2166136261u;
    for (unsigned char c : key) h = (h ^ c) * 16777619u;
    return h;
}

void JsonObject::buildIndex() {
    // Duplicate keys are rare: a 1024-bit filter finds candidates, an exact scan confirms.
    uint64_t filter[16] = {};
    for (size_t i = 0; i < m_members.size(); ++i) {
        Member& m = m_members[i];
        m.hash = hashKey(m.key);
        const uint32_t bit = m.hash & 1023u;
        if (filter[bit >> 6] & (uint64_t(1) << (bit & 63))) {
            for (size_t j = 0; j < i && !m_hasDuplicates; ++j)
                if (m_members[j].hash == m.hash && m_members[j].key == m.key) m_hasDuplicates = true;
        }
        filter[bit >> 6] |= uint64_t(1) << (bit & 63);
    }
}

qsizetype JsonObject::find(std::string_view key) const {
    const size_t n = m_members.size();
    if (n == 0) return -1;
    if (!m_hasDuplicates) {
        if (m_cursor < n && m_members[m_cursor].key == key) return qsizetype(m_cursor++);
        const uint32_t h = hashKey(key);
        for (size_t i = 0; i < n; ++i) {
            if (m_members[i].hash == h && m_members[i].key == key) {
                m_cursor = i + 1;
                return qsizetype(i);
            }
        }
        return -1;
    }
    const uint32_t h = hashKey(key);
    for (size_t i = n; i-- > 0;)
        if (m_members[i].hash == h && m_members[i].key == key) return qsizetype(i);
    return -1;
}

JsonValue JsonObject::value(std::string_view key) const {
    const qsizetype i = find(key);
    return i < 0 ? JsonValue() : m_members[size_t(i)].value;
}

QStringList JsonObject::keys() const {
    QStringList out;
    out.reserve(size());
    for (const auto& m : m_members) {
        const QString k = QString::fromUtf8(m.key.data(), qsizetype(m.key.size()));
        if (!out.contains(k)) out.push_back(k);
    }
    return out;
}

void JsonObject::typeError(std::string_view key, const char* expected) const {
    throw JsonFormatError(QStringLiteral("JSON member \"%1\" is not %2")
                              .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QLatin1String(expected)));
}

std::optional<QString> JsonObject::optString(std::string_view key) const {
    const JsonValue v = value(key);
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isString()) typeError(key, "a string");
    return v.toString();
}

std::optional<double> JsonObject::optDouble(std::string_view key) const {
    const JsonValue v = value(key);
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isNumber()) typeError(key, "a number");
    return v.toDouble();
}

std::optional<int64_t> JsonObject::optInt(std::string_view key) const {
    const JsonValue v = value(key);
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isNumber()) typeError(key, "a number");
    return v.toInt();
}

std::optional<bool> JsonObject::optBool(std::string_view key) const {
    const JsonValue v = value(key);
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isBool()) typeError(key, "a bool");
    return v.toBool();
}

std::optional<JsonArray> JsonObject::optArray(std::string_view key) const {
    const JsonValue v = value(key);
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isArray()) typeError(key, "an array");
    return v.toArray();
}

std::optional<JsonObject> JsonObject::optObject(std::string_view key) const {
    const JsonValue v = value(key);
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isObject()) typeError(key, "an object");
    return v.toObject();
}

QString JsonObject::requireString(std::string_view key) const {
    auto v = optString(key);
    if (!v) typeError(key, "a string");
    return *v;
}
double JsonObject::requireDouble(std::string_view key) const {
    auto v = optDouble(key);
    if (!v) typeError(key, "a number");
    return *v;
}
int64_t JsonObject::requireInt(std::string_view key) const {
    auto v = optInt(key);
    if (!v) typeError(key, "a number");
    return *v;
}
bool JsonObject::requireBool(std::string_view key) const {
    auto v = optBool(key);
    if (!v) typeError(key, "a bool");
    return *v;
}

QString JsonObject::stringOr(std::string_view key, const QString& fallback) const {
    auto v = optString(key);
    return v ? *v : fallback;
}
double JsonObject::doubleOr(std::string_view key, double fallback) const {
    auto v = optDouble(key);
    return v ? *v : fallback;
}
int64_t JsonObject::intOr(std::string_view key, int64_t fallback) const {
    auto v = optInt(key);
    return v ? *v : fallback;
}
bool JsonObject::boolOr(std::string_view key, bool fallback) const {
    auto v = optBool(key);
    return v ? *v : fallback;
}

std::optional<QString> JsonObject::readString(std::initializer_list<std::string_view> keys, bool trim,
                                              bool skipBlank) const {
    for (std::string_view k : keys) {
        const JsonValue v = value(k);
        switch (v.type()) {
        case JsonType::String: {
            QString s = trim ? text::trim(v.toString()) : v.toString();
            if (skipBlank && text::isBlank(s)) continue;
            return s;
        }
        case JsonType::Int:
        case JsonType::Double:
        case JsonType::Bool: return v.textForm();
        default: continue;
        }
    }
    return std::nullopt;
}

static std::optional<double> numberFromText(const QString& raw) {
    const QString s = text::trim(raw);
    if (s.isEmpty()) return std::nullopt;
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<int64_t> JsonObject::readInt(std::initializer_list<std::string_view> keys) const {
    for (std::string_view k : keys) {
        const JsonValue v = value(k);
        if (v.isInt() || v.isDouble()) return v.toInt();
        if (v.isString()) {
            const QString s = text::trim(v.toString());
            bool ok = false;
            const qlonglong n = s.toLongLong(&ok);
            if (ok) return n;
            if (auto d = numberFromText(s)) return truncateToInt64(*d);
        }
    }
    return std::nullopt;
}

std::optional<double> JsonObject::readDouble(std::initializer_list<std::string_view> keys) const {
    for (std::string_view k : keys) {
        const JsonValue v = value(k);
        if (v.isNumber()) return v.toDouble();
        if (v.isString())
            if (auto d = numberFromText(v.toString())) return d;
    }
    return std::nullopt;
}

std::optional<bool> JsonObject::readBool(std::initializer_list<std::string_view> keys) const {
    for (std::string_view k : keys) {
        const JsonValue v = value(k);
        if (v.isBool()) return v.toBool();
        if (v.isNumber()) return v.toDouble() != 0;
        if (v.isString()) {
            const QString s = text::trim(v.toString()).toLower();
            if (s == u"true" || s == u"1" || s == u"yes") return true;
            if (s == u"false" || s == u"0" || s == u"no") return false;
        }
    }
    return std::nullopt;
}

// ---- JsonDocument ----

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

static dom::parser& threadParser() {
    thread_local dom::parser parser;
    return parser;
}

std::optional<JsonDocument> JsonDocument::tryParse(std::string_view text, QString* error) {
    JsonDocument doc;
    doc.m_doc = std::make_unique<dom::document>();
    dom::element root;
    const auto err = threadParser()
                         .parse_into_document(*doc.m_doc, reinterpret_cast<const uint8_t*>(text.data()), text.size(), true)
                         .get(root);
    if (err != simdjson::SUCCESS) {
        if (error) *error = QStringLiteral("Invalid JSON: %1").arg(QLatin1String(simdjson::error_message(err)));
        return std::nullopt;
    }
    return doc;
}

JsonDocument JsonDocument::parse(std::string_view text) {
    QString error;
    auto doc = tryParse(text, &error);
    if (!doc) throw JsonFormatError(error);
    return std::move(*doc);
}

JsonValue JsonDocument::root() const {
    if (!m_doc) return {};
    return JsonValue(m_doc->root());
}

// ---- JsonWriter ----

void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back()) m_out.push_back(',');
        m_first.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    m_out.push_back('{');
    m_first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    m_out.push_back('}');
    m_first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    m_out.push_back('[');
    m_first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    m_out.push_back(']');
    m_first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    appendEscaped(m_out, name);
    m_out.push_back(':');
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
    beforeValue();
    m_out.append("null");
    return *this;
}

JsonWriter& JsonWriter::value(bool b) {
    beforeValue();
    m_out.append(b ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::value(int64_t v) {
    beforeValue();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    m_out.append(buf, res.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(uint64_t v) {
    beforeValue();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    m_out.append(buf, res.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(double v) {
    beforeValue();
    if (!std::isfinite(v)) {
        m_out.append("null");
        return *this;
    }
    appendDouble(m_out, v);
    return *this;
}

JsonWriter& JsonWriter::value(const QString& s) {
    beforeValue();
    appendEscaped(m_out, s);
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view utf8) {
    beforeValue();
    appendEscaped(m_out, utf8);
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    beforeValue();
    m_out.append(json);
    return *this;
}

JsonWriter& JsonWriter::value(const QStringList& list) {
    beginArray();
    for (const QString& s : list) value(s);
    return endArray();
}

std::string JsonWriter::take() {
    std::string out;
    out.swap(m_out);
    m_first.clear();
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
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, size_t(res.ptr - buf));
    bool negative = false;
    if (sci.front() == '-') {
        negative = true;
        sci.remove_prefix(1);
    }
    const size_t ePos = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < ePos; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    int exp10 = 0;
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
    const int k = int(digits.size());
    const int n = exp10 + 1; // value = 0.digits * 10^n
    if (negative) out.push_back('-');
    if (k <= n && n <= 21) {
        out.append(digits);
        out.append(size_t(n - k), '0');
        out.append(".0");
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, size_t(n));
        out.push_back('.');
        out.append(digits, size_t(n));
    } else if (-6 < n && n <= 0) {
        out.append("0.");
        out.append(size_t(-n), '0');
        out.append(digits);
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        const int e = n - 1;
        out.push_back(e < 0 ? '-' : '+');
        out.append(std::to_string(e < 0 ? -e : e));
    }
}

static const char kHex[] = "0123456789abcdef";

static void appendUnicodeEscape(std::string& out, unsigned u) {
    out.append("\\u");
    out.push_back(kHex[(u >> 12) & 0xF]);
    out.push_back(kHex[(u >> 8) & 0xF]);
    out.push_back(kHex[(u >> 4) & 0xF]);
    out.push_back(kHex[u & 0xF]);
}

static bool appendAsciiEscaped(std::string& out, unsigned c) {
    switch (c) {
    case '"': out.append("\\\""); return true;
    case '\\': out.append("\\\\"); return true;
    case '\b': out.append("\\b"); return true;
    case '\f': out.append("\\f"); return true;
    case '\n': out.append("\\n"); return true;
    case '\r': out.append("\\r"); return true;
    case '\t': out.append("\\t"); return true;
    default:
        if (c < 0x20) {
            appendUnicodeEscape(out, c);
            return true;
        }
        return false;
    }
}

static inline bool plainAscii(unsigned c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

void JsonWriter::appendEscaped(std::string& out, const QString& s) {
    out.push_back('"');
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Copy a run of plain ASCII in one go: most texts are nothing else.
        if (plainAscii(p[i])) {
            qsizetype j = i + 1;
            while (j < n && plainAscii(p[j])) ++j;
            const size_t start = out.size();
            out.resize(start + size_t(j - i));
            char* dst = out.data() + start;
            for (qsizetype k = i; k < j; ++k) *dst++ = char(p[k]);
            i = j - 1;
            continue;
        }
        const unsigned c = p[i];
        if (c < 0x80) {
            if (!appendAsciiEscaped(out, c)) out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            const unsigned cp = 0x10000 + ((c - 0xD800) << 10) + (unsigned(p[i + 1]) - 0xDC00);
            ++i;
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            appendUnicodeEscape(out, c); // lone surrogate: keep it readable as JSON
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    out.push_back('"');
}

void JsonWriter::appendEscaped(std::string& out, std::string_view utf8) {
    out.push_back('"');
    size_t run = 0;
    while (run < utf8.size() && plainAscii(static_cast<unsigned char>(utf8[run]))) ++run;
    out.append(utf8.data(), run);
    utf8.remove_prefix(run);
    for (char ch : utf8) {
        const unsigned c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || !appendAsciiEscaped(out, c)) out.push_back(ch);
    }
    out.push_back('"');
}

QString jsonDoubleText(double v) {
    std::string out;
    JsonWriter::appendDouble(out, v);
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace zelv

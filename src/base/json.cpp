/*
 * Reads JSON through simdjson and writes JSON text into a std::string. A parse fills a simdjson
 * document, and the value, object and walk types hold a pointer to it and an index on its tape, so
 * they must not outlive it. Objects list their members on first use; the typed getters look a key
 * up there and pass the value to the checks in namespace json. A parser and at most one spare
 * document are kept per thread, so that later parses reuse their buffers. The writer appends to
 * one growing buffer, and each call depends on the comma state the call before it left.
 */
#include "base/json.h"

#include "base/text.h"

#include <simdjson.h>

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelv {

namespace dom = simdjson::dom;

// The constructor and element() copy raw bytes between a dom::element and the pair m_tape and
// m_index, which works only while the element is trivially copyable and has exactly this size. A
// simdjson whose element has another size stops the build here.
static_assert(sizeof(dom::element) == sizeof(const void*) + sizeof(uint64_t));
static_assert(std::is_trivially_copyable_v<dom::element>);

JsonValue::JsonValue(const dom::element& e) {
    std::memcpy(static_cast<void*>(&m_tape), &e, sizeof e);
}

// The copy starts at m_tape and runs on into m_index, so those two fields have to stay adjacent
// and in this order: document pointer first, tape index second. Callers test isMissing() before
// they come here.
dom::element JsonValue::element() const {
    dom::element e;
    std::memcpy(static_cast<void*>(&e), &m_tape, sizeof e);
    return e;
}

// A missing value and a written null both give Null, so one switch can treat them alike; isNull()
// is true for the written null only. Whole numbers of the signed and the unsigned kind are both
// Int, while 3.0 is a Double.
JsonType JsonValue::type() const {
    if (isMissing()) return JsonType::Null;
    switch (element().type()) {
    case dom::element_type::ARRAY:
        return JsonType::Array;
    case dom::element_type::OBJECT:
        return JsonType::Object;
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
        return JsonType::Int;
    case dom::element_type::DOUBLE:
        return JsonType::Double;
    case dom::element_type::STRING:
        return JsonType::String;
    case dom::element_type::BOOL:
        return JsonType::Bool;
    case dom::element_type::NULL_VALUE:
        return JsonType::Null;
    }
    return JsonType::Null;
}

bool JsonValue::isNull() const {
    return !isMissing() && element().type() == dom::element_type::NULL_VALUE;
}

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
    case dom::element_type::INT64:
        return static_cast<double>(int64_t(e.get_int64().value_unsafe()));
    case dom::element_type::UINT64:
        return static_cast<double>(uint64_t(e.get_uint64().value_unsafe()));
    case dom::element_type::DOUBLE:
        return e.get_double().value_unsafe();
    default:
        return 0;
    }
}

// Casting a double outside the int64 range is undefined in C++, so both ends are clamped before
// the cast. The bound is 2^63, which a double holds exactly although int64 stops one below it.
// 1e19 gives the maximum, -2.9 gives -2 and NaN gives 0.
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
    case dom::element_type::INT64:
        return e.get_int64().value_unsafe();
    // simdjson uses the unsigned kind for whole numbers above the int64 maximum, so
    // 9223372036854775808 comes back as 9223372036854775807 instead of turning negative.
    case dom::element_type::UINT64: {
        const uint64_t u = e.get_uint64().value_unsafe();
        return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                 : int64_t(u);
    }
    case dom::element_type::DOUBLE:
        return truncateToInt64(e.get_double().value_unsafe());
    default:
        return 0;
    }
}

// The view points at the unescaped text in the document's string buffer and is valid only while
// that document lives; toString() makes the copy that may outlast it. A value of another type
// gives an empty view, which looks the same as an empty string.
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

// Hands over the tape position only; the members are read when they are first asked for. A value
// of any other type gives an object without members, not an error.
JsonObject JsonValue::toObject() const {
    JsonObject obj;
    if (isMissing() || element().type() != dom::element_type::OBJECT) return obj;
    obj.m_tape = m_tape;
    obj.m_index = m_index;
    return obj;
}

JsonArray JsonValue::toArray() const {
    JsonArray arr;
    if (isMissing()) return arr;
    dom::array a;
    if (element().get_array().get(a) != simdjson::SUCCESS) return arr;
    arr.m_items.reserve(a.size());
    for (dom::element child : a)
        arr.m_items.push_back(JsonValue(child));
    return arr;
}

// Steps over the elements on the tape itself, without the vector that toArray() fills. The word of
// the opening bracket holds the index one past the closing one, hence the minus one below.
// simdjson caps the element count in that word at 16,777,215, so next() stops by m_end and not by
// m_count.
JsonValue::ArrayWalk JsonValue::walkArray() const {
    ArrayWalk walk;
    if (isMissing() || element().type() != dom::element_type::ARRAY) return walk;
    const simdjson::internal::tape_ref start(static_cast<const dom::document*>(m_tape), size_t(m_index));
    walk.m_tape = m_tape;
    walk.m_pos = m_index + 1;
    walk.m_end = start.matching_brace_index() - 1; // the closing bracket
    walk.m_count = start.scope_count();
    return walk;
}

bool JsonValue::ArrayWalk::next(JsonValue& element) {
    if (m_pos >= m_end) return false;
    element.m_tape = m_tape;
    element.m_index = m_pos;
    // How far to step depends on the element: a string takes one tape word, a number takes two,
    // and a nested container is left in one jump to just behind its closing bracket.
    m_pos = simdjson::internal::tape_ref(static_cast<const dom::document*>(m_tape), size_t(m_pos))
                .after_element();
    return true;
}

// Strings come out without quotes, and a missing value gives a null QString where a written null
// gives the text "null". Whole numbers, arrays and objects take the default branch and come out as
// JSON.
QString JsonValue::textForm() const {
    if (isMissing()) return QString();
    switch (type()) {
    case JsonType::String:
        return toString();
    case JsonType::Null:
        return QStringLiteral("null");
    case JsonType::Bool:
        return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case JsonType::Double:
        return jsonDoubleText(toDouble());
    default:
        return QString::fromStdString(toJsonText());
    }
}

std::string JsonValue::toJsonText() const {
    if (isMissing()) return {};
    const dom::element e = element();
    // A double goes through the writer's own formatting, so that it reads the same here as in
    // textForm() and in written JSON: 2.0 stays "2.0". Doubles inside an array or object are
    // formatted by simdjson's minify.
    if (e.type() == dom::element_type::DOUBLE) {
        std::string out;
        JsonWriter::appendDouble(out, e.get_double().value_unsafe());
        return out;
    }
    return simdjson::minify(e);
}

// ---- JsonObject ----

static uint32_t hashKey(std::string_view key) {
    // An equal hash only suggests an equal key. build() and find() compare the key itself as well,
    // so a collision costs a comparison and never gives a wrong member.
    uint32_t h = 2166136261u;
    for (unsigned char c : key)
        h = (h ^ c) * 16777619u;
    return h;
}

JsonValue JsonObject::valueAt(const void* tape, uint64_t index) {
    JsonValue v;
    v.m_tape = tape;
    v.m_index = index;
    return v;
}

// Objects are read straight off simdjson's tape (its tape_ref, as dom::object does): a key is a
// string entry, its value follows, and after_element() steps over nested containers.
static const dom::document* tapeDocument(const void* tape) {
    return static_cast<const dom::document*>(tape);
}

// Runs once, on the first call of size(), members() or find(), and also decides m_hasDuplicates,
// by which find() chooses its way of searching. Keys are views into the document and values are
// tape positions, so no text is copied. A repeated key stays in the list as a member of its own.
void JsonObject::build() const {
    m_built = true;
    if (!m_tape) return;
    const simdjson::internal::tape_ref start(tapeDocument(m_tape), size_t(m_index));
    const size_t end = start.matching_brace_index() - 1; // the closing brace
    m_members.reserve(start.scope_count());
    // Duplicate keys are rare: a 1024-bit filter finds candidates, an exact scan confirms.
    uint64_t filter[16] = {};
    for (size_t pos = size_t(m_index) + 1; pos < end;) {
        const simdjson::internal::tape_ref keyRef(start.doc, pos);
        Member m;
        m.key = keyRef.get_string_view();
        m.value = valueAt(m_tape, pos + 1);
        m.hash = hashKey(m.key);
        pos = simdjson::internal::tape_ref(start.doc, pos + 1).after_element();
        // The low ten bits of the hash pick one of the 1024 bits: 200 is bit 8 of word 3. A clear
        // bit proves that the key has not come before; a set one may stem from another key, so the
        // scan decides. The member is added only after this test, or it would match itself.
        const uint32_t bit = m.hash & 1023u;
        if (filter[bit >> 6] & (uint64_t(1) << (bit & 63))) {
            for (size_t j = 0; j < m_members.size() && !m_hasDuplicates; ++j)
                if (m_members[j].hash == m.hash && m_members[j].key == m.key) m_hasDuplicates = true;
        }
        filter[bit >> 6] |= uint64_t(1) << (bit & 63);
        m_members.push_back(m);
    }
}

qsizetype JsonObject::size() const {
    if (!m_built) build();
    return qsizetype(m_members.size());
}

const std::vector<JsonObject::Member>& JsonObject::members() const {
    if (!m_built) build();
    return m_members;
}

// Gives keys and values straight from the tape without building the member list, and so yields a
// repeated key each time it is written. It suits one pass over all members; value() is the way to
// look up single keys.
JsonObject::MemberWalk JsonObject::walkMembers() const {
    MemberWalk walk;
    if (!m_tape) return walk;
    walk.m_tape = m_tape;
    walk.m_pos = m_index + 1;
    walk.m_end =
        simdjson::internal::tape_ref(tapeDocument(m_tape), size_t(m_index)).matching_brace_index() - 1;
    return walk;
}

bool JsonObject::MemberWalk::next(std::string_view& key, JsonValue& value) {
    if (m_pos >= m_end) return false;
    const dom::document* doc = tapeDocument(m_tape);
    key = simdjson::internal::tape_ref(doc, size_t(m_pos)).get_string_view();
    value = valueAt(m_tape, m_pos + 1);
    m_pos = simdjson::internal::tape_ref(doc, size_t(m_pos + 1)).after_element();
    return true;
}

// When a key is repeated the last one wins, so that case searches from the back: {"a":1,"a":2}
// gives 2 for a. Though const, a lookup may build the list and moves m_cursor, so one object must
// not be used from several threads at once.
qsizetype JsonObject::find(std::string_view key) const {
    if (!m_built) build();
    const size_t n = m_members.size();
    if (n == 0) return -1;
    if (!m_hasDuplicates) {
        // The cursor bets that the next key asked for follows the last one found. Reading a, b and
        // c from an object written in that order takes one comparison each and no hash. A miss
        // leaves the cursor where it was, so an absent optional member does not spoil the bet for
        // the next key.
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
    // size() builds the member list, so it has to run before the loop over m_members. A repeated
    // key is listed once, at its first place, although find() answers with its last value.
    out.reserve(size());
    for (const auto& m : m_members) {
        const QString k = QString::fromUtf8(m.key.data(), qsizetype(m.key.size()));
        if (!out.contains(k)) out.push_back(k);
    }
    return out;
}

namespace json {

// Ends in a throw, and the checks below count on that: their failing branches have no return of
// their own.
void throwTypeError(std::string_view key, const char* expected) {
    throw JsonFormatError(
        QStringLiteral("JSON member \"%1\" is not %2")
            .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QLatin1String(expected)));
}

// One type test per value: the record readers run these for every field of every row.
std::optional<QString> optString(const JsonValue& v, std::string_view key) {
    switch (v.type()) {
    case JsonType::Null:
        return std::nullopt; // missing too
    case JsonType::String:
        return v.toString();
    default:
        throwTypeError(key, "a string");
    }
}

std::optional<double> optDouble(const JsonValue& v, std::string_view key) {
    switch (v.type()) {
    case JsonType::Null:
        return std::nullopt; // missing too
    case JsonType::Int:
    case JsonType::Double:
        return v.toDouble();
    default:
        throwTypeError(key, "a number");
    }
}

// Takes any number and drops the fraction, so 3.7 gives 3. The two stricter readers differ on
// doubles: optIntToken() refuses even 3.0, while optWholeNumber() takes 3.0 and refuses 3.5.
std::optional<int64_t> optInt(const JsonValue& v, std::string_view key) {
    switch (v.type()) {
    case JsonType::Null:
        return std::nullopt; // missing too
    case JsonType::Int:
    case JsonType::Double:
        return v.toInt();
    default:
        throwTypeError(key, "a number");
    }
}

std::optional<bool> optBool(const JsonValue& v, std::string_view key) {
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isBool()) throwTypeError(key, "a bool");
    return v.toBool();
}

std::optional<JsonArray> optArray(const JsonValue& v, std::string_view key) {
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isArray()) throwTypeError(key, "an array");
    return v.toArray();
}

std::optional<JsonObject> optObject(const JsonValue& v, std::string_view key) {
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isObject()) throwTypeError(key, "an object");
    return v.toObject();
}

std::optional<int64_t> optIntToken(const JsonValue& v, std::string_view key) {
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isInt()) throwTypeError(key, "a whole number");
    return v.toInt();
}

std::optional<int64_t> optWholeNumber(const JsonValue& v, std::string_view key) {
    if (v.isMissingOrNull()) return std::nullopt;
    if (v.isInt()) return v.toInt();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Very large doubles have no fraction and pass this test as well; toInt() then clamps
        // them, so 1e19 gives the int64 maximum.
        if (std::isfinite(d) && d == std::trunc(d)) return v.toInt();
    }
    throwTypeError(key, "an integer");
}

// Text that does not parse as a date gives nullopt, just as a missing member does. Only a member
// that is neither text nor null throws.
std::optional<DateTime> optDateTime(const JsonValue& v, std::string_view key) {
    const auto text = optString(v, key);
    return text ? DateTime::parse(*text) : std::nullopt;
}

QString requireString(const JsonValue& v, std::string_view key) {
    auto s = optString(v, key);
    if (!s) throwTypeError(key, "a string");
    return std::move(*s);
}

} // namespace json

// These members pass the key along with its value so that an error can name it. An absent key
// becomes a missing JsonValue, which the checks turn into nullopt.
std::optional<QString> JsonObject::optString(std::string_view key) const {
    return json::optString(value(key), key);
}
std::optional<double> JsonObject::optDouble(std::string_view key) const {
    return json::optDouble(value(key), key);
}
std::optional<int64_t> JsonObject::optInt(std::string_view key) const {
    return json::optInt(value(key), key);
}
std::optional<bool> JsonObject::optBool(std::string_view key) const {
    return json::optBool(value(key), key);
}
std::optional<JsonArray> JsonObject::optArray(std::string_view key) const {
    return json::optArray(value(key), key);
}
std::optional<JsonObject> JsonObject::optObject(std::string_view key) const {
    return json::optObject(value(key), key);
}
std::optional<int64_t> JsonObject::optIntToken(std::string_view key) const {
    return json::optIntToken(value(key), key);
}
std::optional<int64_t> JsonObject::optWholeNumber(std::string_view key) const {
    return json::optWholeNumber(value(key), key);
}
std::optional<DateTime> JsonObject::optDateTime(std::string_view key) const {
    return json::optDateTime(value(key), key);
}

QString JsonObject::requireString(std::string_view key) const {
    return json::requireString(value(key), key);
}
// optDouble() has already thrown for a wrong type, so the test here catches a missing or null
// member and reports it with the same message. The other require functions work alike.
double JsonObject::requireDouble(std::string_view key) const {
    auto v = optDouble(key);
    if (!v) json::throwTypeError(key, "a number");
    return *v;
}
int64_t JsonObject::requireInt(std::string_view key) const {
    auto v = optInt(key);
    if (!v) json::throwTypeError(key, "a number");
    return *v;
}
bool JsonObject::requireBool(std::string_view key) const {
    auto v = optBool(key);
    if (!v) json::throwTypeError(key, "a bool");
    return *v;
}

// The fallback replaces a missing or null member only. A member of the wrong type still throws,
// because optString() checks it first; the same holds for the three functions that follow.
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

// Returns the first of the keys that holds something usable, and does not throw for an unexpected
// type. Null, arrays and objects pass the search on to the next key, as does a blank string when
// skipBlank is set. Numbers and bools end it with their text form.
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
        case JsonType::Bool:
            return v.textForm();
        default:
            continue;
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
            // Whole numbers are tried first because a double holds them exactly only up to 2^53:
            // "9007199254740993" would come back ending in 2. The second attempt takes texts such
            // as "12.7", which gives 12, and "1e3", which gives 1000.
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

// A number is true unless it is zero. Text that is none of the six words, such as "on", counts as
// no answer: the search moves on to the next key instead of returning false.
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

// The buffers of the last document a thread dropped, kept for its next parse: fresh pages for a
// tape cost more than parsing into them. One per thread and at most 16 MiB of text, so that a
// long-lived thread never pins the buffers of a large file (large files are decoded on
// threads of their own, which give theirs back when they end); a much smaller document gets
// buffers of its own so that it does not pin a large block.
namespace {

constexpr size_t kMaxSpareCapacity = size_t(16) << 20;
constexpr size_t kSmallCapacity = size_t(1) << 20;

struct SpareDocument {
    std::unique_ptr<dom::document> doc;
    ~SpareDocument();
};

thread_local SpareDocument t_spare;
thread_local bool t_spareGone = false; // trivially destructible: readable during thread exit

// The body of a destructor runs before its members are destroyed, so the flag is set while doc
// still exists. A JsonDocument dropped later during the thread's exit sees the flag and frees its
// own buffers without touching t_spare.
SpareDocument::~SpareDocument() {
    t_spareGone = true;
}

// Gives out the spare if the text fits and the block is not far too big for it. Above 1 MiB the
// text must fill at least an eighth, so a spare of 8 MiB serves texts from 1 to 8 MiB. Taking it
// leaves t_spare empty, so no two documents ever share buffers.
std::unique_ptr<dom::document> takeDocument(size_t len) {
    if (!t_spareGone && t_spare.doc) {
        const size_t capacity = t_spare.doc->capacity();
        if (capacity >= len && (capacity <= kSmallCapacity || len >= capacity / 8))
            return std::move(t_spare.doc);
    }
    return std::make_unique<dom::document>();
}

// Of the new document and the present spare the larger one is kept, and the other is freed. A
// capacity of 0 means there are no buffers worth keeping. Values read from this document must no
// longer be in use, since the next parse on the thread may overwrite its tape.
void releaseDocument(std::unique_ptr<dom::document> doc) {
    if (!doc || t_spareGone) return;
    const size_t capacity = doc->capacity();
    if (capacity == 0 || capacity > kMaxSpareCapacity) return;
    if (!t_spare.doc || t_spare.doc->capacity() <= capacity) t_spare.doc = std::move(doc);
}

} // namespace

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() {
    releaseDocument(std::move(m_doc));
}
// Only the pointer moves; the simdjson document stays at its place on the heap, so values read
// before the move remain valid.
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    // Without this test, assigning a document to itself would give its buffers to the spare and
    // leave it empty.
    if (this != &other) {
        releaseDocument(std::move(m_doc));
        m_doc = std::move(other.m_doc);
    }
    return *this;
}

// The parser keeps its index buffers from call to call, while the result goes into the document
// passed to it. Parsing another text therefore leaves earlier documents untouched.
static dom::parser& threadParser() {
    thread_local dom::parser parser;
    return parser;
}

// From this size on, the buffers of a parse are asked for in huge pages. A large document is
// mostly parsed in a thread of its own, whose buffers are all fresh: faulting in hundreds of
// megabytes of tape, strings and indexes a page at a time costs many times the parse itself.
// A few megabytes (a stored watch history) already pay it several times over.
namespace {

constexpr size_t kHugePageText = size_t(1) << 20;

void adviseHugePages(const void* start, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // Rounds inwards to whole 2 MiB pages. A 2 MiB block starting at address 1 MiB holds none:
    // begin and end both come to 2 MiB, and no request is made.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(kHuge - 1);
    // Advice only: without huge pages the parse runs as before.
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

// The sizes as simdjson allocates them for a capacity of len bytes.
void allocateLarge(dom::parser& parser, dom::document& doc, size_t len) {
    // Allocating ahead of the parse lets the advice arrive before the pages are first written, and
    // the parse then finds enough capacity. A text of 1 MiB gets a tape of about 8 MiB. A failed
    // allocation is passed over here and left for the parse to deal with.
    if (doc.capacity() < len && doc.allocate(len) == simdjson::SUCCESS) {
        adviseHugePages(doc.tape.get(), SIMDJSON_ROUNDUP_N(len + 3, 64) * sizeof(uint64_t));
        adviseHugePages(doc.string_buf.get(),
                        SIMDJSON_ROUNDUP_N(5 * len / 3 + simdjson::SIMDJSON_PADDING, 64));
    }
    // Index buffers that an earlier parse left large enough are kept as they are. Otherwise they
    // grow with the parser's depth limit unchanged.
    if (parser.capacity() < len && parser.allocate(len, parser.max_depth()) == simdjson::SUCCESS &&
        parser.implementation)
        adviseHugePages(parser.implementation->structural_indexes.get(),
                        (SIMDJSON_ROUNDUP_N(len, 64) + 2 + 7) * sizeof(uint32_t));
}

} // namespace

// The common path of every parse() and tryParse(). padded promises that SIMDJSON_PADDING bytes
// behind the text may be read; without it a copy is parsed, made below for large texts and by
// simdjson for smaller ones. On failure the destructor of doc offers the buffers to the thread's
// next parse.
std::optional<JsonDocument> JsonDocument::parseText(std::string_view text, bool padded, QString* error) {
    JsonDocument doc;
    doc.m_doc = takeDocument(text.size());
    dom::parser& parser = threadParser();
    std::unique_ptr<char[]> copy;
    if (text.size() >= kHugePageText) {
        allocateLarge(parser, *doc.m_doc, text.size());
        if (!padded) {
            // The parser reads a little past the end: its own copy would be fresh pages too.
            copy.reset(new char[text.size() + simdjson::SIMDJSON_PADDING]);
            adviseHugePages(copy.get(), text.size());
            std::memcpy(copy.get(), text.data(), text.size());
            std::memset(copy.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
            // From here on text points into copy, which is freed on return. Nothing refers to it
            // afterwards, because simdjson puts the unescaped strings into the document's own
            // buffer.
            text = std::string_view(copy.get(), text.size());
            padded = true;
        }
    }
    dom::element root;
    const auto err = parser
                         .parse_into_document(*doc.m_doc, reinterpret_cast<const uint8_t*>(text.data()),
                                              text.size(), !padded)
                         .get(root);
    if (err != simdjson::SUCCESS) {
        if (error)
            *error = QStringLiteral("Invalid JSON: %1").arg(QLatin1String(simdjson::error_message(err)));
        return std::nullopt;
    }
    return doc;
}

std::optional<JsonDocument> JsonDocument::tryParse(std::string_view text, QString* error) {
    return parseText(text, false, error);
}

// The bytes between the end and the capacity belong to the text's block: the parser may read them.
static bool hasPadding(size_t size, size_t capacity) {
    // The subtraction is unsigned and would wrap to a huge number for a capacity below the size,
    // so that case has to be ruled out first.
    return capacity >= size && capacity - size >= simdjson::SIMDJSON_PADDING;
}

// A std::string knows its capacity, so one with enough room behind its text is parsed in place.
// The overload for a string_view cannot tell and passes false.
std::optional<JsonDocument> JsonDocument::tryParse(const std::string& text, QString* error) {
    return parseText(text, hasPadding(text.size(), text.capacity()), error);
}

JsonDocument JsonDocument::parse(std::string_view text) {
    QString error;
    auto doc = parseText(text, false, &error);
    if (!doc) throw JsonFormatError(error);
    return std::move(*doc);
}

JsonDocument JsonDocument::parse(const std::string& text) {
    QString error;
    auto doc = tryParse(text, &error);
    if (!doc) throw JsonFormatError(error);
    return std::move(*doc);
}

JsonDocument JsonDocument::parse(const QByteArray& text) {
    // capacity() counts the terminating zero's place too.
    const size_t size = size_t(text.size());
    const bool padded = hasPadding(size + 1, size_t(text.capacity())); // 0 for raw data: copied
    QString error;
    auto doc = parseText(std::string_view(text.constData(), size), padded, &error);
    if (!doc) throw JsonFormatError(error);
    return std::move(*doc);
}

// A default-made or moved-from JsonDocument holds no document and gives a missing value.
JsonValue JsonDocument::root() const {
    if (!m_doc) return {};
    return JsonValue(m_doc->root());
}

// ---- JsonWriter ----

// Room for extra bytes at the end of out. Past 1 MB the buffer grows fourfold rather than
// twofold: a document of 100 MB then touches far fewer fresh pages on its way up.
static void growBuffer(std::string& out, size_t extra) {
    // A full buffer of 512 KiB goes to 1 MiB, and one of 1 MiB goes to 4 MiB. If the bytes asked
    // for need more than that, their size decides, so the request is met in one step.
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
    // resize() fills the new bytes with zeros, and the caller is expected to overwrite them all.
    // The returned pointer holds only until out grows again.
    const size_t at = out.size();
    out.resize(at + n);
    return out.data() + at;
}

static const char kHex[] = "0123456789abcdef";

static void appendUnicodeEscape(std::string& out, unsigned u) {
    // Writes four hex digits, the highest first, so 0x1F ends in 001f. The value has to fit in 16
    // bits, which holds for the control characters and lone surrogates passed in.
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
    // The subtraction can borrow from the lane above a zero lane, so a 0x01 directly above a zero
    // is marked too. The result therefore tells whether a zero lane exists but not which one it
    // is, and the callers use it only as yes or no.
    return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}
static inline uint64_t zeroLanes16(uint64_t x) {
    return (x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull;
}

// Four UTF-16 units (a quarter of them are enough to fail) that are not all plain ASCII: not
// ASCII; below 0x20 (adding 0x60 to a unit < 0x80 sets bit 7 exactly when it is >= 0x20); a
// quote or a backslash.
static inline bool blockNeedsCare16(uint64_t x) {
    // The sum matters only when the first test found each unit below 0x80, so no lane can carry
    // into its neighbour. 0x1F + 0x60 is 0x7F and leaves bit 7 clear; 0x20 + 0x60 is 0x80 and sets
    // it. Xor with a repeated quote or backslash turns a matching unit into zero for
    // zeroLanes16().
    return (x & 0xFF80FF80FF80FF80ull) || (~(x + 0x0060006000600060ull) & 0x0080008000800080ull) ||
           zeroLanes16(x ^ 0x0022002200220022ull) || zeroLanes16(x ^ 0x005C005C005C005Cull);
}

// Eight UTF-8 bytes of which one needs an escape: below 0x20 (the test is exact for bytes
// below 0x80, and bytes above never match), a quote or a backslash.
static inline bool blockNeedsCare8(uint64_t x) {
    // A borrow starts only at a byte below 0x20, so it can mark a neighbour as well but never a
    // block that holds no such byte.
    return ((x - 0x2020202020202020ull) & ~x & 0x8080808080808080ull) ||
           zeroLanes8(x ^ 0x2222222222222222ull) || zeroLanes8(x ^ 0x5C5C5C5C5C5C5C5Cull);
}

static inline uint64_t load64(const void* p) {
    uint64_t x;
    // The blocks may start at any address, so the eight bytes are copied rather than read through
    // a uint64_t pointer.
    std::memcpy(&x, p, 8);
    return x;
}

// Length of the leading run of UTF-16 units that are plain ASCII (written as they are).
static size_t plainRun16(const char16_t* p, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        if (blockNeedsCare16(load64(p + i))) break;
    // Reached with i + 4 > n only if all the full blocks were plain. With n of 6, units 0 to 3 are
    // done and this tests 2 to 5, which spares the single steps. If it fails, or a block failed
    // earlier, the loop below finds the exact place.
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

// Turns UTF-16 into quoted UTF-8 by copying runs of plain ASCII and converting the characters
// between them one at a time. Each pass of the main loop begins where plainRun16() stopped, so a
// unit below 0x80 found there needs an escape, and the result of appendAsciiEscaped() can be
// ignored.
void JsonWriter::appendEscaped(std::string& out, const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const size_t n = size_t(s.size());
    // One UTF-16 unit needs at most three bytes of UTF-8, and a surrogate pair needs four for its
    // two units; the 2 is for the quotes. An escape can take six bytes, in which case the string
    // grows later.
    reserveFor(out, 3 * n + 2); // enough unless there are escapes
    size_t i = plainRun16(p, n);
    if (i == n && n <= 254) { // the usual text: short, plain ASCII only; one append
        // 254 characters and the two quotes fill this buffer exactly, which is where the limit
        // comes from.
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
            // The upper five bits go into the first byte and the lower six into the second: 0xE9
            // becomes C3 A9.
            const char u[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
            out.append(u, 2);
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // Joins the ten payload bits of each half: D83D and DE00 give 0x10000 + 0xF400 +
            // 0x200, which is 0x1F600 and is written as F0 9F 98 80. The extra ++i skips the
            // second half.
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
            // Escapes may have used up the room reserved at the start, and extend() expects it to
            // be there. The one byte more is for the closing quote.
            reserveFor(out, run + 1);
            char* r = extend(out, run);
            for (size_t k = 0; k < run; ++k)
                r[k] = char(p[i + k]);
            i += run;
        }
    }
    out.push_back('"');
}

// Expects valid UTF-8, as bytes from 0x80 up are copied without a check. Each pass copies a run
// and then escapes the single byte that ended it.
void JsonWriter::appendEscaped(std::string& out, std::string_view utf8) {
    const size_t n = utf8.size();
    reserveFor(out, n + 2);
    out.push_back('"');
    while (!utf8.empty()) {
        const size_t run = plainRun8(utf8.data(), utf8.size());
        out.append(utf8.data(), run);
        // Here the run ended with the text, so there is no byte left at that position to escape.
        if (run == utf8.size()) break;
        appendAsciiEscaped(out, static_cast<unsigned char>(utf8[run]));
        utf8.remove_prefix(run + 1);
    }
    out.push_back('"');
}

// m_needComma is cleared after an opening bracket, since a container's first entry takes no comma,
// and set after a closing one for the entry that may follow. The end functions write their bracket
// without looking at what is open, so the caller has to pair them correctly.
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

// A name without characters to escape is copied in one piece; others take the slower path.
// m_afterKey records that a key is waiting for its value, which must follow the colon without a
// comma.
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

// The longest int64, -9223372036854775808, has 20 characters, and so has the largest uint64.
// to_chars() therefore cannot run out of room in 24, and its error code is not looked at.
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
    // JSON has no way to write infinities or NaN, so they become null here. appendDouble() by
    // itself would write them as words that a JSON parser rejects.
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

// The text goes in as it is, so it has to be one complete JSON value already.
JsonWriter& JsonWriter::raw(std::string_view json) {
    reserveFor(m_out, json.size() + 1);
    beforeValue();
    m_out.append(json);
    return *this;
}

// An empty list gives [], not null.
JsonWriter& JsonWriter::value(const QStringList& list) {
    beginArray();
    for (const QString& s : list)
        value(s);
    return endArray();
}

// The buffer goes out with the text and the state is reset, so the writer can start a new
// document, though with no capacity reserved.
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
    // Negative zero needs this branch: the v < 0 test further down is false for it, and the sign
    // would be lost.
    if (v == 0) {
        out.append(std::signbit(v) ? "-0.0" : "0.0");
        return;
    }
    char sci[40];
    // Without a precision, to_chars() writes the shortest digits that read back as the same
    // double, at most 17, so they fit in digits. 123.45 comes as "1.2345e+02", which gives the
    // digits 12345, k = 5, exp10 = 2 and n = 3.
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
    // The scientific form has a sign in front of the exponent even when it is positive, so the
    // digit loop can start one character further on.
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
    // n is the place of the decimal point in the digits. 1500 has k = 2 and n = 4, so two zeros
    // and ".0" are added. 123.45 has its point inside the digits. 0.00015 has the digits 15 and n
    // = -3, so three zeros follow "0.". 1e21 with n = 22 and 1e-7 with n = -6 fall outside and
    // become 1e+21 and 1e-7.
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
    // appendDouble() produces ASCII only, so reading the bytes as Latin-1 is exact and skips UTF-8
    // decoding.
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace zelv

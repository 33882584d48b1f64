// The reading half of the JSON layer: values, objects and documents over simdjson's tape.

#include "base/json.h"

#include "base/huge_pages.h"
#include "base/text.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelv {

namespace dom = simdjson::dom;

// JsonValue copies an element byte by byte into m_tape and the m_index behind it, so an element
// must be exactly one pointer and one 64-bit index. A simdjson with another size stops the build
// here instead of filling the two fields wrongly.
static_assert(sizeof(dom::element) == sizeof(const void*) + sizeof(uint64_t));
static_assert(std::is_trivially_copyable_v<dom::element>);

// One copy fills both m_tape and m_index, so the two fields must stay adjacent and in this order.
// The value owns nothing: it points into the document and is good only as long as that document's
// tape.
JsonValue::JsonValue(const dom::element& e) {
    std::memcpy(static_cast<void*>(&m_tape), &e, sizeof e);
}

// The reverse copy. It must not run on a missing value, which has no tape behind it; that is why
// the accessors test isMissing() first.
dom::element JsonValue::element() const {
    dom::element e;
    std::memcpy(static_cast<void*>(&e), &m_tape, sizeof e);
    return e;
}

JsonType JsonValue::type() const {
    // A missing value reports Null here, so a switch on type() treats absent and null alike. Code
    // that must tell them apart asks isMissing() or isNull().
    if (isMissing()) return JsonType::Null;
    switch (element().type()) {
    case dom::element_type::ARRAY:
        return JsonType::Array;
    case dom::element_type::OBJECT:
        return JsonType::Object;
    case dom::element_type::INT64:
    // simdjson uses UINT64 for whole numbers too large for int64_t. Both count as Int, so toInt()
    // has to clamp the upper range.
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
    // True only for a literal null in the text; a missing value gives false even though its type()
    // is Null.
    return !isMissing() && element().type() == dom::element_type::NULL_VALUE;
}

bool JsonValue::isNumber() const {
    const JsonType t = type();
    return t == JsonType::Int || t == JsonType::Double;
}

bool JsonValue::toBool() const {
    if (isMissing()) return false;
    bool b = false;
    // get_bool() fails on other types, so 1 and "true" both give false here.
    // JsonObject::readBool() is the lenient reader.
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

static int64_t truncateToInt64(double d) {
    if (std::isnan(d)) return 0;
    // The bound is 2^63, the first double past the int64_t range. Casting a double outside that
    // range is undefined behaviour, so both ends are clamped before the cast: 1e19 gives the
    // maximum, while 3.9 gives 3 and -3.9 gives -3.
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
    case dom::element_type::UINT64: {
        const uint64_t u = e.get_uint64().value_unsafe();
        // Clamped rather than wrapped: 18446744073709551615 becomes 9223372036854775807, not -1.
        return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                 : int64_t(u);
    }
    case dom::element_type::DOUBLE:
        return truncateToInt64(e.get_double().value_unsafe());
    default:
        return 0;
    }
}

// The view points into the document's string buffer and must not outlive it. A missing value, a
// value of another type and an empty string all give an empty view, so a caller that cares must
// test the type first.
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

// Copies only the tape position; the members are indexed by build() when they are first needed. A
// value that is not an object gives an object without a tape, which behaves as empty.
JsonObject JsonValue::toObject() const {
    JsonObject obj;
    if (isMissing() || element().type() != dom::element_type::OBJECT) return obj;
    obj.m_tape = m_tape;
    obj.m_index = m_index;
    return obj;
}

// Makes a vector with one JsonValue per direct child, each still pointing into the tape.
// walkArray() visits the same children without that allocation.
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

JsonValue::ArrayWalk JsonValue::walkArray() const {
    ArrayWalk walk;
    if (isMissing() || element().type() != dom::element_type::ARRAY) return walk;
    const simdjson::internal::tape_ref start(static_cast<const dom::document*>(m_tape), size_t(m_index));
    walk.m_tape = m_tape;
    walk.m_pos = m_index + 1;
    // An opening bracket's tape entry holds the index just past its closing one. For the document
    // [1,2] the bracket is at index 1, the numbers take two words each at 2 and 4, and the closing
    // bracket is at 6. The entry holds 7, so m_end is 6 and m_pos starts at 2.
    walk.m_end = start.matching_brace_index() - 1; // the closing bracket
    // simdjson caps this count at 16,777,215, so next() stops by m_end and not by the count.
    walk.m_count = start.scope_count();
    return walk;
}

// Hands out the entry at m_pos and moves to the next sibling; after_element() jumps a nested
// container in one step. At the end it returns false and leaves the caller's element as it was.
bool JsonValue::ArrayWalk::next(JsonValue& element) {
    if (m_pos >= m_end) return false;
    element.m_tape = m_tape;
    element.m_index = m_pos;
    m_pos = simdjson::internal::tape_ref(static_cast<const dom::document*>(m_tape), size_t(m_pos))
                .after_element();
    return true;
}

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
        // Whole numbers, arrays and objects land here as JSON text. An integer above the int64_t
        // range keeps its digits this way, where toInt() would clamp it.
        return QString::fromStdString(toJsonText());
    }
}

std::string JsonValue::toJsonText() const {
    if (isMissing()) return {};
    const dom::element e = element();
    // A double on its own takes the JSON writer's number form. Doubles inside an array or object
    // go through minify() with the rest of the container and take simdjson's form.
    if (e.type() == dom::element_type::DOUBLE) {
        std::string out;
        JsonWriter::appendDouble(out, e.get_double().value_unsafe());
        return out;
    }
    return simdjson::minify(e);
}

// ---- JsonObject ----

// Eight bytes a step, in fixed-width loads: readers hash every key they look up, most of them
// aliases that are absent, and a byte-serial hash was most of a look-up's cost.
static uint64_t load64(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
static uint32_t load32(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}
// The loads use the machine's byte order, so the hash is for use in memory only and must not be
// stored. Different keys can share a hash, so a match still needs the key comparison that build()
// and find() make.
static uint32_t hashKey(std::string_view key) {
    const char* p = key.data();
    const size_t n = key.size();
    // The length goes into the start value, because the short forms below read some bytes twice
    // and could otherwise see the same words for keys of different lengths.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ uint64_t(n);
    const auto mix = [&h](uint64_t w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    // A key of 11 bytes is mixed as bytes 0 to 7 and then 3 to 10, so no load reads past the end
    // of the key.
    if (n >= 8) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8)
            mix(load64(p + i));
        if (i < n) mix(load64(p + n - 8)); // the tail, overlapping what came before
    } else if (n >= 4) {
        // Two 4-byte loads cover 4 to 7 bytes: for a key of 5 they read bytes 0 to 3 and 1 to 4.
        mix((uint64_t(load32(p)) << 32) | load32(p + n - 4));
    } else if (n > 0) {
        // First, middle and last byte cover each length from 1 to 3: a 2-byte key reads indexes 0,
        // 1, 1 and a 3-byte key reads 0, 1, 2.
        mix(uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 | uint64_t(uint8_t(p[n - 1])) << 16);
    }
    h ^= h >> 29;
    return uint32_t(h) ^ uint32_t(h >> 32);
}

// The key filter's bit of a hash: its top bits after one more multiply, apart from the low bits the
// duplicate filter takes.
static uint32_t keyBit(uint32_t hash) {
    // The shift leaves 8 bits, so the result is 0 to 255: the upper two pick one of four words in
    // m_keyBits, the lower six the bit within it.
    return (hash * 0x9E3779B1u) >> 24;
}

// The index must be the start of a value entry, which in an object is the word after its key;
// nothing here checks that.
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

// Indexes the members in document order and notes whether any key repeats, which decides how
// find() searches. It runs on first use from const methods and takes no lock, so threads must not
// share an object's first use.
void JsonObject::build() const {
    // Set before the test for a tape, so that an object without one counts as built and is not
    // tried again.
    m_built = true;
    if (!m_tape) return;
    const simdjson::internal::tape_ref start(tapeDocument(m_tape), size_t(m_index));
    const size_t end = start.matching_brace_index() - 1; // the closing brace
    m_members.reserve(start.scope_count());
    // Duplicate keys are rare: in a small object a 1024-bit filter finds candidates and an exact
    // scan confirms. The filter fills up past a few hundred keys, and a scan per member would make
    // a large object (an index of 100,000 ids) quadratic: those are checked once, sorted by hash.
    constexpr size_t kScanUpTo = 512;
    uint64_t filter[16] = {};
    // A key takes one word, so its value starts at pos + 1. For {"a":1} the brace is at 1, the key
    // at 2, the number at 3 and 4 and the closing brace at 5, where the loop ends.
    for (size_t pos = size_t(m_index) + 1; pos < end;) {
        const simdjson::internal::tape_ref keyRef(start.doc, pos);
        Member m;
        m.key = keyRef.get_string_view();
        m.value = valueAt(m_tape, pos + 1);
        m.hash = hashKey(m.key);
        pos = simdjson::internal::tape_ref(start.doc, pos + 1).after_element();
        const uint32_t kb = keyBit(m.hash);
        // Set for every member whatever the object's size, because find() takes a clear bit as
        // proof that a key is absent.
        m_keyBits[kb >> 6] |= uint64_t(1) << (kb & 63);
        // The size is tested before the push, so the 512th member is still compared with those
        // before it. An object of exactly 512 is fully checked here and needs no sort.
        if (m_members.size() < kScanUpTo) {
            // The low ten bits pick one of 1024 filter bits: bit 700 is bit 60 of word 10. A set
            // bit may come from a different key, hence the scan that compares hash and key.
            const uint32_t bit = m.hash & 1023u;
            if (filter[bit >> 6] & (uint64_t(1) << (bit & 63))) {
                for (size_t j = 0; j < m_members.size() && !m_hasDuplicates; ++j)
                    if (m_members[j].hash == m.hash && m_members[j].key == m.key) m_hasDuplicates = true;
            }
            filter[bit >> 6] |= uint64_t(1) << (bit & 63);
        }
        m_members.push_back(m);
    }
    if (m_hasDuplicates || m_members.size() <= kScanUpTo) return;
    // The sort moves indexes, not members, because m_members has to keep document order for find()
    // and keys().
    std::vector<uint32_t> order(m_members.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        // Equal hashes end up side by side, which is all the pass below needs; the index breaks
        // ties so that the order is fully determined.
        return m_members[a].hash != m_members[b].hash ? m_members[a].hash < m_members[b].hash : a < b;
    });
    for (size_t i = 0; i + 1 < order.size() && !m_hasDuplicates; ++i) {
        const Member& a = m_members[order[i]];
        // Every member of an equal-hash run against the run's others.
        for (size_t j = i + 1; j < order.size() && m_members[order[j]].hash == a.hash; ++j)
            if (m_members[order[j]].key == a.key) {
                m_hasDuplicates = true;
                break;
            }
    }
}

// Repeated keys are counted each time they occur, so this can be more than the length of keys().
qsizetype JsonObject::size() const {
    if (!m_built) build();
    return qsizetype(m_members.size());
}

const std::vector<JsonObject::Member>& JsonObject::members() const {
    if (!m_built) build();
    return m_members;
}

// Walks the tape directly, with no index, hashing or duplicate check. A repeated key is therefore
// delivered each time, in document order, while find() answers with its last occurrence.
JsonObject::MemberWalk JsonObject::walkMembers() const {
    MemberWalk walk;
    if (!m_tape) return walk;
    walk.m_tape = m_tape;
    walk.m_pos = m_index + 1;
    walk.m_end =
        simdjson::internal::tape_ref(tapeDocument(m_tape), size_t(m_index)).matching_brace_index() - 1;
    return walk;
}

// Read from the opening brace without building the index. simdjson caps the number at 16,777,215,
// so use it to reserve room and not as an exact size.
qsizetype JsonObject::sizeHint() const {
    if (!m_tape) return 0;
    return qsizetype(simdjson::internal::tape_ref(tapeDocument(m_tape), size_t(m_index)).scope_count());
}

// The key is a view into the document's string buffer. At the end both outputs keep what the last
// successful call put there.
bool JsonObject::MemberWalk::next(std::string_view& key, JsonValue& value) {
    if (m_pos >= m_end) return false;
    const dom::document* doc = tapeDocument(m_tape);
    key = simdjson::internal::tape_ref(doc, size_t(m_pos)).get_string_view();
    value = valueAt(m_tape, m_pos + 1);
    m_pos = simdjson::internal::tape_ref(doc, size_t(m_pos + 1)).after_element();
    return true;
}

// Returns the member's index or -1. Without duplicates it tries the cursor, then the filter, then
// a scan; with duplicates it searches from the back so that the last one wins.
qsizetype JsonObject::find(std::string_view key) const {
    if (!m_built) build();
    const size_t n = m_members.size();
    if (n == 0) return -1;
    if (!m_hasDuplicates) {
        // Callers that read keys in document order hit here without hashing: with members a, b, c,
        // finding a leaves the cursor at 1, where b is. A key that is absent does not move the
        // cursor, so asking for one in between does not lose the place.
        if (m_cursor < n && m_members[m_cursor].key == key) return qsizetype(m_cursor++);
        const uint32_t h = hashKey(key);
        const uint32_t kb = keyBit(h);
        // A clear bit proves that no member has this key; a set bit only means the scan is worth
        // doing.
        if (!(m_keyBits[kb >> 6] & (uint64_t(1) << (kb & 63)))) return -1;
        for (size_t i = 0; i < n; ++i) {
            if (m_members[i].hash == h && m_members[i].key == key) {
                m_cursor = i + 1;
                return qsizetype(i);
            }
        }
        return -1;
    }
    // The cursor is not used here, since it could stop at an earlier copy of a repeated key.
    const uint32_t h = hashKey(key);
    const uint32_t kb = keyBit(h);
    if (!(m_keyBits[kb >> 6] & (uint64_t(1) << (kb & 63)))) return -1;
    // For {"a":1,"a":2} this finds index 1, so value("a") is 2.
    for (size_t i = n; i-- > 0;)
        if (m_members[i].hash == h && m_members[i].key == key) return qsizetype(i);
    return -1;
}

JsonValue JsonObject::value(std::string_view key) const {
    const qsizetype i = find(key);
    // An absent key gives a missing value, which is distinct from a member whose value is null.
    return i < 0 ? JsonValue() : m_members[size_t(i)].value;
}

QStringList JsonObject::keys() const {
    QStringList out;
    // size() also builds the index, so this call must stay ahead of the loop, which reads
    // m_members directly.
    out.reserve(size());
    for (const auto& m : m_members) {
        const QString k = QString::fromUtf8(m.key.data(), qsizetype(m.key.size()));
        // A repeated key is listed once, at the place of its first occurrence.
        if (!out.contains(k)) out.push_back(k);
    }
    return out;
}

namespace json {

// This has to throw every time: callers such as optString() end a branch with it and return
// nothing after it. The expected text brings its own article, as in "a string".
void throwTypeError(std::string_view key, const char* expected) {
    throw JsonFormatError(
        QStringLiteral("JSON member \"%1\" is not %2")
            .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QLatin1String(expected)));
}

// One type test per value: the record readers run these for every field of every row.
std::optional<QString> optString(const JsonValue& v, std::string_view key) {
    // Absence is not an error but a wrong type is: the number 5 throws here and does not become
    // "5". JsonObject::readString() does that conversion.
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

std::optional<int64_t> optInt(const JsonValue& v, std::string_view key) {
    switch (v.type()) {
    case JsonType::Null:
        return std::nullopt; // missing too
    case JsonType::Int:
    case JsonType::Double:
        // A fraction is accepted and cut off: 3.7 gives 3. optIntToken() and optWholeNumber() are
        // the stricter forms.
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
    // Goes by how the number is written: 3 passes, while 3.0 and 1e2 are doubles to simdjson and
    // throw.
    if (!v.isInt()) throwTypeError(key, "a whole number");
    return v.toInt();
}

std::optional<int64_t> optWholeNumber(const JsonValue& v, std::string_view key) {
    if (v.isMissingOrNull()) return std::nullopt;
    if (v.isInt()) return v.toInt();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Goes by the value instead: 3.0 passes as 3, and 3.5 falls through to the throw.
        if (std::isfinite(d) && d == std::trunc(d)) return v.toInt();
    }
    throwTypeError(key, "an integer");
}

std::optional<DateTime> optDateTime(const JsonValue& v, std::string_view key) {
    const auto text = optString(v, key);
    // The result of parse() is passed on unchanged, so an empty result does not always mean that
    // the member was absent. Only a value that is not a string throws here.
    return text ? DateTime::parse(*text) : std::nullopt;
}

QString requireString(const JsonValue& v, std::string_view key) {
    auto s = optString(v, key);
    // Reached with no text only for a missing or null value, since optString() has already thrown
    // for any other type.
    if (!s) throwTypeError(key, "a string");
    return std::move(*s);
}

} // namespace json

// The member forms look the key up once and leave the type rules to the json:: functions; the key
// is passed along only for the error message.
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

// The fallback stands in for a missing or null member only. A member of the wrong type still
// throws, here and in the other Or methods: intOr("n", 0) on {"n":"5"} is an error.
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
    // The keys are alternatives in order of preference, and the first one with a usable value
    // wins. Unlike the opt methods, the read methods move on from a wrong type instead of
    // throwing.
    for (std::string_view k : keys) {
        const JsonValue v = value(k);
        switch (v.type()) {
        case JsonType::String: {
            QString s = trim ? text::trim(v.toString()) : v.toString();
            // Without skipBlank an empty string is an answer and ends the search; with it the next
            // key gets its turn.
            if (skipBlank && text::isBlank(s)) continue;
            return s;
        }
        case JsonType::Int:
        case JsonType::Double:
        case JsonType::Bool:
            // Numbers and booleans are taken as text: 42 gives "42" and true gives "true". Null,
            // missing, arrays and objects go on to the next key.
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
            // Whole-number parsing comes first because a double would lose digits above 2^53:
            // "9007199254740993" stays exact. The double path then takes "3.7" as 3 and "1e3" as
            // 1000, and clamps text beyond the int64_t range.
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
        // Any number other than zero is true, but as text only the listed words count: the number
        // 2 gives true, while "2" leads on to the next key.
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
// A document can be destroyed after t_spare during thread exit, for instance one held in another
// thread_local. This flag keeps the functions below from touching the spare slot once it is gone.
thread_local bool t_spareGone = false; // trivially destructible: readable during thread exit

SpareDocument::~SpareDocument() {
    t_spareGone = true;
}

std::unique_ptr<dom::document> takeDocument(size_t len) {
    if (!t_spareGone && t_spare.doc) {
        const size_t capacity = t_spare.doc->capacity();
        // A spare of up to 1 MiB serves any text that fits. A larger one needs a text of at least
        // an eighth of its capacity: 8 MiB is used from 1 MiB upwards. A spare that is passed over
        // stays in the slot.
        if (capacity >= len && (capacity <= kSmallCapacity || len >= capacity / 8))
            return std::move(t_spare.doc);
    }
    // A new document has capacity 0; allocateLarge() or the parser gives it its buffers.
    return std::make_unique<dom::document>();
}

void releaseDocument(std::unique_ptr<dom::document> doc) {
    if (!doc || t_spareGone) return;
    const size_t capacity = doc->capacity();
    if (capacity == 0 || capacity > kMaxSpareCapacity) return;
    // The larger of the two is kept, and on a tie the newer. The other one is freed.
    if (!t_spare.doc || t_spare.doc->capacity() <= capacity) t_spare.doc = std::move(doc);
}

} // namespace

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() {
    // Values, objects and string views made from this document end here: its buffers may go to the
    // next parse on this thread, which overwrites them. The spare slot is that of the destroying
    // thread, whichever thread did the parsing.
    releaseDocument(std::move(m_doc));
}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    // Without this test a self-move would give away the very buffers it should keep. Otherwise the
    // old buffers are offered as the spare, and the source is left without a document, so its
    // root() is missing.
    if (this != &other) {
        releaseDocument(std::move(m_doc));
        m_doc = std::move(other.m_doc);
    }
    return *this;
}

// One parser per thread keeps its working buffers between parses and is never shared, as a
// simdjson parser serves one parse at a time. Results go into the JsonDocument's own
// dom::document, so the next parse leaves them intact.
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

// The sizes as simdjson allocates them for a capacity of len bytes.
void allocateLarge(dom::parser& parser, dom::document& doc, size_t len) {
    // Acts only when a buffer has to grow, as reused ones already have their pages. The advice
    // must come before the parser first writes to them. If the allocation fails the step is
    // skipped, and parse_into_document() meets the shortage and reports it.
    if (doc.capacity() < len && doc.allocate(len) == simdjson::SUCCESS) {
        // The tape has 8-byte words: for a text of 1,048,576 bytes, len + 3 rounds up to 1,048,640
        // words, or 8,389,120 bytes.
        adviseHugePages(doc.tape.get(), SIMDJSON_ROUNDUP_N(len + 3, 64) * sizeof(uint64_t));
        adviseHugePages(doc.string_buf.get(),
                        SIMDJSON_ROUNDUP_N(5 * len / 3 + simdjson::SIMDJSON_PADDING, 64));
    }
    if (parser.capacity() < len && parser.allocate(len, parser.max_depth()) == simdjson::SUCCESS &&
        parser.implementation)
        adviseHugePages(parser.implementation->structural_indexes.get(),
                        (SIMDJSON_ROUNDUP_N(len, 64) + 2 + 7) * sizeof(uint32_t));
}

} // namespace

// padded is the caller's promise that SIMDJSON_PADDING bytes after the text may be read. A wrong
// true lets the parser read beyond the block; a wrong false only costs a copy.
std::optional<JsonDocument> JsonDocument::parseText(std::string_view text, bool padded, QString* error) {
    JsonDocument doc;
    doc.m_doc = takeDocument(text.size());
    dom::parser& parser = threadParser();
    // Needed only until the parse ends, because simdjson stores the strings in the document's own
    // buffer. The caller's text need not outlive the call either, for the same reason.
    std::unique_ptr<char[]> copy;
    if (text.size() >= kHugePageText) {
        allocateLarge(parser, *doc.m_doc, text.size());
        if (!padded) {
            // The parser reads a little past the end: its own copy would be fresh pages too.
            copy.reset(new char[text.size() + simdjson::SIMDJSON_PADDING]);
            adviseHugePages(copy.get(), text.size());
            std::memcpy(copy.get(), text.data(), text.size());
            std::memset(copy.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
            // From here the parser reads the copy, and padded has to change with it, or simdjson
            // would copy the text a second time.
            text = std::string_view(copy.get(), text.size());
            padded = true;
        }
    }
    dom::element root;
    const auto err = parser
                         .parse_into_document(*doc.m_doc, reinterpret_cast<const uint8_t*>(text.data()),
                                              text.size(), !padded)
                         .get(root);
    // error may be null. On this path doc goes out of scope and its destructor offers the buffers
    // for the next parse.
    if (err != simdjson::SUCCESS) {
        if (error)
            *error = QStringLiteral("Invalid JSON: %1").arg(QLatin1String(simdjson::error_message(err)));
        return std::nullopt;
    }
    return doc;
}

std::optional<JsonDocument> JsonDocument::tryParse(std::string_view text, QString* error) {
    // A bare view says nothing about the bytes behind it, so it is treated as unpadded.
    return parseText(text, false, error);
}

// The bytes between the end and the capacity belong to the text's block: the parser may read them.
static bool hasPadding(size_t size, size_t capacity) {
    // The first test keeps the unsigned subtraction from wrapping to a huge number when the
    // capacity is the smaller one, as with a reported capacity of 0.
    return capacity >= size && capacity - size >= simdjson::SIMDJSON_PADDING;
}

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
    // Picks the std::string overload, which can use the string's spare capacity as padding and so
    // save the copy.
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

JsonValue JsonDocument::root() const {
    // A default-constructed or moved-from document holds nothing, and its root is a missing value,
    // so look-ups that start from it come back empty.
    if (!m_doc) return {};
    return JsonValue(m_doc->root());
}

} // namespace zelv

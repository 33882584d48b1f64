#pragma once

// Ordered JSON: simdjson reads, JsonWriter writes. Keys keep the order written and
// integers stay distinct from reals, which QJsonDocument would lose.

#include "base/date_time.h"
#include "base/zelv_error.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simdjson::dom {
class element;
class document;
} // namespace simdjson::dom

namespace zelv {

class JsonObject;
class JsonArray;

enum class JsonType { Null, Bool, Int, Double, String, Array, Object };

// A read-only view of one value inside a JsonDocument; valid while the document lives.
// A default-constructed value is "missing" (distinct from an explicit null).
class JsonValue {
public:
    JsonValue() = default;

    bool isMissing() const { return m_tape == nullptr; }
    bool isNull() const; // explicit null
    bool isMissingOrNull() const { return isMissing() || isNull(); }
    JsonType type() const; // Null for a missing value
    bool isBool() const { return type() == JsonType::Bool; }
    bool isNumber() const;
    bool isInt() const { return type() == JsonType::Int; } // integer token
    bool isDouble() const { return type() == JsonType::Double; }
    bool isString() const { return type() == JsonType::String; }
    bool isArray() const { return type() == JsonType::Array; }
    bool isObject() const { return type() == JsonType::Object; }

    bool toBool() const;                 // false unless a JSON true
    double toDouble() const;             // any number; 0 otherwise
    int64_t toInt() const;               // any number truncated toward zero (saturating); 0 otherwise
    QString toString() const;            // a string's text; empty otherwise
    std::string_view stringView() const; // UTF-8 bytes of a string; empty otherwise
    JsonObject toObject() const;         // empty unless an object
    JsonArray toArray() const;           // empty unless an array

    // One pass over an array's elements that builds no list (nothing for any other value):
    //   for (auto walk = v.walkArray(); walk.next(element);) ...
    class ArrayWalk {
    public:
        bool next(JsonValue& element);
        qsizetype sizeHint() const { return qsizetype(m_count); } // the element count, or less

    private:
        friend class JsonValue;
        const void* m_tape = nullptr;
        uint64_t m_pos = 0;
        uint64_t m_end = 0;
        uint32_t m_count = 0;
    };
    ArrayWalk walkArray() const;

    // The text form of a value: a string as it is, every other value as its JSON text
    // (null gives "null"; a missing value gives the empty text).
    QString textForm() const;
    // Compact JSON text of the value ("" for a missing value).
    std::string toJsonText() const;

private:
    friend class JsonObject;
    friend class JsonArray;
    friend class JsonDocument;
    explicit JsonValue(const simdjson::dom::element& e);
    simdjson::dom::element element() const;

    // The bytes of a simdjson::dom::element (a document pointer and a tape index), kept
    // opaque so that this header does not pull in simdjson.
    const void* m_tape = nullptr;
    uint64_t m_index = 0;
};

class JsonArray {
public:
    JsonArray() = default;
    qsizetype size() const { return static_cast<qsizetype>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    JsonValue at(qsizetype i) const { return m_items[static_cast<size_t>(i)]; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    friend class JsonValue;
    std::vector<JsonValue> m_items;
};

// Object view; for a duplicate key the later member wins. Readers look keys up in the order
// they were written, so a cursor makes the usual look-up one comparison. The member list and
// its index are built on the first look-up: an object that is only walked costs nothing.
class JsonObject {
public:
    JsonObject() = default;

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    bool contains(std::string_view key) const { return find(key) >= 0; }
    JsonValue value(std::string_view key) const; // missing when the key is absent
    JsonValue operator[](std::string_view key) const { return value(key); }

    // Members in document order (duplicates included).
    struct Member {
        std::string_view key;
        JsonValue value;
        uint32_t hash = 0; // of the key
    };
    const std::vector<Member>& members() const;
    QStringList keys() const;

    // One pass over the members in document order (duplicates included) that builds no
    // look-up index, for readers that sort every member into slots themselves:
    //   for (auto walk = obj.walkMembers(); walk.next(key, value);) ...
    class MemberWalk {
    public:
        bool next(std::string_view& key, JsonValue& value);

    private:
        friend class JsonObject;
        const void* m_tape = nullptr;
        uint64_t m_pos = 0;
        uint64_t m_end = 0;
    };
    MemberWalk walkMembers() const;
    // The member count as the document records it, or less for huge objects; builds nothing.
    qsizetype sizeHint() const;

    // Strict typed readers of the record conventions: missing or null gives nullopt,
    // a value of another type throws JsonFormatError naming the key.
    std::optional<QString> optString(std::string_view key) const;
    std::optional<double> optDouble(std::string_view key) const;
    std::optional<int64_t> optInt(std::string_view key) const; // numbers truncated toward zero
    std::optional<bool> optBool(std::string_view key) const;
    std::optional<JsonArray> optArray(std::string_view key) const;
    std::optional<JsonObject> optObject(std::string_view key) const;
    // An integer token only: a real, even a whole one, is "not a whole number".
    std::optional<int64_t> optIntToken(std::string_view key) const;
    // An integer, or a real that is whole: anything else is "not an integer".
    std::optional<int64_t> optWholeNumber(std::string_view key) const;
    // A string holding a date-time; a text that does not parse gives nullopt.
    std::optional<DateTime> optDateTime(std::string_view key) const;

    // Required forms: missing or null throws too.
    QString requireString(std::string_view key) const;
    double requireDouble(std::string_view key) const;
    int64_t requireInt(std::string_view key) const;
    bool requireBool(std::string_view key) const;

    // Defaults for missing or null; wrong types still throw.
    QString stringOr(std::string_view key, const QString& fallback) const;
    double doubleOr(std::string_view key, double fallback) const;
    int64_t intOr(std::string_view key, int64_t fallback) const;
    bool boolOr(std::string_view key, bool fallback) const;

    // Lenient readers: never throw, try the keys in order, and take the first that gives a value.
    // String: a string as it is (optionally trimmed, blanks skipped); numbers and bools in text form.
    std::optional<QString> readString(std::initializer_list<std::string_view> keys, bool trim = true,
                                      bool skipBlank = true) const;
    // Int: a number truncated, or a text holding a number ("12", " 3.7 ").
    std::optional<int64_t> readInt(std::initializer_list<std::string_view> keys) const;
    std::optional<double> readDouble(std::initializer_list<std::string_view> keys) const;
    // Bool: true, 1, "1", "true", "yes" (any case) are true; false, 0, "0", "false", "no" are false.
    std::optional<bool> readBool(std::initializer_list<std::string_view> keys) const;

private:
    friend class JsonValue;
    void build() const;
    static JsonValue valueAt(const void* tape, uint64_t index);
    qsizetype find(std::string_view key) const;

    // The object's place in its document (null for an empty object), as in JsonValue.
    const void* m_tape = nullptr;
    uint64_t m_index = 0;
    mutable std::vector<Member> m_members;
    mutable size_t m_cursor = 0;
    // One bit per member key's hash: readers try several aliases per field, and most of them
    // are absent, so a miss is told without a scan.
    mutable uint64_t m_keyBits[4] = {};
    mutable bool m_built = false;
    mutable bool m_hasDuplicates = false;
};

// The strict readers of the record conventions on a value already looked up, for readers that
// sort an object's members into slots themselves; JsonObject's readers are these. Missing or
// null gives nullopt; a value of another type throws JsonFormatError naming the key.
namespace json {

// The one message of a strict reader: JSON member "<key>" is not <expected>.
[[noreturn]] void throwTypeError(std::string_view key, const char* expected);

std::optional<QString> optString(const JsonValue& v, std::string_view key);
std::optional<double> optDouble(const JsonValue& v, std::string_view key);
std::optional<int64_t> optInt(const JsonValue& v, std::string_view key); // numbers truncated toward zero
std::optional<bool> optBool(const JsonValue& v, std::string_view key);
std::optional<JsonArray> optArray(const JsonValue& v, std::string_view key);
std::optional<JsonObject> optObject(const JsonValue& v, std::string_view key);
std::optional<int64_t> optIntToken(const JsonValue& v, std::string_view key);
std::optional<int64_t> optWholeNumber(const JsonValue& v, std::string_view key);
std::optional<DateTime> optDateTime(const JsonValue& v, std::string_view key);
QString requireString(const JsonValue& v, std::string_view key);

} // namespace json

// Owns parsed JSON; values and views refer into it.
class JsonDocument {
public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;

    // Throws JsonFormatError on malformed JSON or invalid UTF-8.
    static JsonDocument parse(std::string_view text);
    static JsonDocument parse(const char* text) { return parse(std::string_view(text)); }
    // Text with spare capacity behind it is read in place; other text is first copied.
    static JsonDocument parse(const std::string& text);
    static JsonDocument parse(const QByteArray& text);
    // Parses without throwing; an error message goes to *error when given.
    static std::optional<JsonDocument> tryParse(std::string_view text, QString* error = nullptr);
    static std::optional<JsonDocument> tryParse(const char* text, QString* error = nullptr) {
        return tryParse(std::string_view(text), error);
    }
    static std::optional<JsonDocument> tryParse(const std::string& text, QString* error = nullptr);

    JsonValue root() const;

private:
    // padded: readable bytes follow the text, as the parser reads a little past the end.
    static std::optional<JsonDocument> parseText(std::string_view text, bool padded, QString* error);

    std::unique_ptr<simdjson::dom::document> m_doc;
};

// Streaming writer: keys in the order written, integers as integers, reals in the
// shortest round-trip form with ".0" when integral, strings escaped as JSON requires.
class JsonWriter {
public:
    JsonWriter() { m_out.reserve(256); }

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    JsonWriter& key(const QString& name);
    JsonWriter& key(const char* name) { return key(std::string_view(name)); }

    JsonWriter& null();
    JsonWriter& value(bool b);
    JsonWriter& value(int v) { return value(static_cast<int64_t>(v)); }
    JsonWriter& value(int64_t v);
    JsonWriter& value(uint64_t v);
    JsonWriter& value(double v); // NaN and infinities become null
    JsonWriter& value(const QString& s);
    JsonWriter& value(std::string_view utf8);
    JsonWriter& value(const char* utf8) { return value(std::string_view(utf8)); }
    JsonWriter& raw(std::string_view json); // an already-encoded JSON value

    // Optional values: null when absent.
    JsonWriter& value(const std::optional<QString>& s) { return s ? value(*s) : null(); }
    JsonWriter& value(const std::optional<int64_t>& v) { return v ? value(*v) : null(); }
    JsonWriter& value(const std::optional<double>& v) { return v ? value(*v) : null(); }
    JsonWriter& value(const std::optional<bool>& v) { return v ? value(*v) : null(); }
    JsonWriter& value(const QStringList& list);

    // key + value in one call.
    template <typename T> JsonWriter& field(std::string_view name, const T& v) {
        key(name);
        return value(v);
    }

    const std::string& text() const { return m_out; }
    std::string take();
    QByteArray toByteArray() const { return QByteArray(m_out.data(), static_cast<qsizetype>(m_out.size())); }
    size_t size() const { return m_out.size(); }
    void clearBuffer() { m_out.clear(); } // for streamed output: drop what was already flushed

    static void appendDouble(std::string& out, double v);
    static void appendEscaped(std::string& out, const QString& s);
    static void appendEscaped(std::string& out, std::string_view utf8);

private:
    void beforeValue() {
        if (m_afterKey)
            m_afterKey = false;
        else if (m_depth > 0 && m_needComma)
            m_out.push_back(',');
        m_needComma = true;
    }
    std::string m_out;
    int m_depth = 0;          // open objects and arrays
    bool m_needComma = false; // the open scope already holds a value
    bool m_afterKey = false;
};

// Text form of a double as the writer and textForm give it ("3.0", "0.1", "1e+21").
QString jsonDoubleText(double v);

} // namespace zelv

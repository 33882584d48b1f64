/*
 * Switches a map between two states: a value inside a shared parsed document, or shared compact
 * text. A set m_encoded selects the text state, and the readers test it first. KeyedJsonMaps pairs
 * an ordered list with a hash from key to list position, and both change together in insert.
 */
#include "foundation/files/json_map.h"

#include <QStringList>

#include <stdexcept>

namespace zelv {

namespace {
// One shared text serves every default map, and its pointer identity marks the empty object. A map
// made by fromEncoded("{}") holds a different pointer, so object() throws for it until it is
// decoded.
const std::shared_ptr<const std::string>& emptyObjectText() {
    static const auto text = std::make_shared<const std::string>("{}");
    return text;
}
} // namespace

JsonMap::JsonMap() : m_encoded(emptyObjectText()) {}

JsonMap JsonMap::view(std::shared_ptr<const JsonDocument> document, JsonValue object) {
    if (!document || !object.isObject()) throw std::invalid_argument("JsonMap::view needs an object");
    JsonMap m;
    // The default constructor set the empty text, which would otherwise win over the view.
    m.m_encoded.reset();
    m.m_document = std::move(document);
    m.m_value = object;
    return m;
}

JsonMap JsonMap::parse(std::string_view json) {
    auto doc = std::make_shared<const JsonDocument>(JsonDocument::parse(json));
    const JsonValue root = doc->root();
    if (!root.isObject()) throw JsonFormatError(QStringLiteral("expected a JSON object"));
    return view(std::move(doc), root);
}

JsonMap JsonMap::fromEncoded(std::string compactObjectJson) {
    JsonMap m;
    m.m_encoded = std::make_shared<const std::string>(std::move(compactObjectJson));
    return m;
}

JsonObject JsonMap::object() const {
    if (m_encoded) {
        if (m_encoded == emptyObjectText()) return {};
        throw std::logic_error("JsonMap::object on an encoded map: use decoded()");
    }
    return m_value.toObject();
}

JsonMap JsonMap::decoded() const {
    if (!m_encoded || m_encoded == emptyObjectText()) return *this;
    return parse(*m_encoded);
}

std::string JsonMap::toJsonText() const {
    if (m_encoded) return *m_encoded;
    return m_value.toJsonText();
}

void JsonMap::appendJsonText(std::string& out) const {
    if (m_encoded)
        out += *m_encoded;
    else
        out += m_value.toJsonText();
}

void KeyedJsonMaps::insert(const QString& key, JsonMap value) {
    auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        m_entries[*it].second = std::move(value);
        return;
    }
    // The size before the append is the new entry's position. Entries are never removed, so stored
    // positions stay right: inserting a, b, a leaves a at 0 and b at 1.
    m_index.insert(key, m_entries.size());
    m_entries.append({key, std::move(value)});
}

void KeyedJsonMaps::reserve(qsizetype n) {
    m_entries.reserve(n);
    m_index.reserve(n);
}

// The pointer leads into the list, so a later insert may invalidate it.
const JsonMap* KeyedJsonMaps::find(const QString& key) const {
    auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
}

QStringList KeyedJsonMaps::keys() const {
    QStringList out;
    out.reserve(m_entries.size());
    for (const auto& e : m_entries)
        out << e.first;
    return out;
}

} // namespace zelv

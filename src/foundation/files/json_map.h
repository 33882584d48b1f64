#pragma once

// A string-keyed JSON map that can cross threads. Decoded maps are views into one immutable
// parsed document shared by std::shared_ptr<const JsonDocument>, so a 50 MB list becomes a
// list of small handles without copying a byte; maps built for writing may instead hold their
// compact JSON text. Both forms are immutable, so copies are cheap and threads may share them.

#include "base/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zelv {

class JsonMap {
public:
    // The empty object.
    JsonMap();

    // A view of an object inside a shared document (the value must be an object).
    static JsonMap view(std::shared_ptr<const JsonDocument> document, JsonValue object);
    // Parses an object; throws JsonFormatError for malformed text or a value that is no object.
    static JsonMap parse(std::string_view json);
    // Already encoded compact text of one object, as a JsonWriter wrote it (trusted, not parsed).
    static JsonMap fromEncoded(std::string compactObjectJson);

    bool isEncoded() const { return m_encoded != nullptr; }
    // The members with O(1) look-ups, valid while this map (its document) lives. Built afresh
    // on each call; keep it in a local. An encoded map has to be decoded() first.
    JsonObject object() const;
    // The view form (parses an encoded map; returns a view as it is).
    JsonMap decoded() const;

    std::string toJsonText() const;
    void appendJsonText(std::string& out) const;

    const std::shared_ptr<const JsonDocument>& document() const { return m_document; }

private:
    std::shared_ptr<const JsonDocument> m_document;
    JsonValue m_value;
    std::shared_ptr<const std::string> m_encoded;
};

} // namespace zelv

// Two shared pointers and a tape position, none pointing into the map itself: a list of
// 200,000 maps grows by reallocating its block instead of moving each map.
Q_DECLARE_TYPEINFO(zelv::JsonMap, Q_RELOCATABLE_TYPE);

namespace zelv {

// Maps by text key in first-insertion order; a later insert of a key replaces its value in place.
class KeyedJsonMaps {
public:
    void insert(const QString& key, JsonMap value);
    // Room for n entries, so that inserting them never rehashes the index in one piece.
    void reserve(qsizetype n);
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool contains(const QString& key) const { return m_index.contains(key); }
    const JsonMap* find(const QString& key) const;
    const QList<std::pair<QString, JsonMap>>& entries() const { return m_entries; }
    QStringList keys() const;

private:
    QList<std::pair<QString, JsonMap>> m_entries;
    QHash<QString, qsizetype> m_index;
};

} // namespace zelv

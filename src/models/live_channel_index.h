#pragma once

// The index of a profile's live channels: the listed channel of each quality family, the
// channels of each group, and the families with their variants. Cached in the profile's files
// and reused while its fingerprint matches the current channels.

#include "base/ordered_map.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

class LiveChannelIndex {
public:
    struct Data {
        QString fingerprint{};
        QStringList allIds{};                    // one per family plus every lone channel, in listing order
        OrderedMap<QStringList> idsByGroup{};    // trimmed group name -> listed ids
        OrderedMap<int64_t> variantCountById{};  // listed id -> size of its family (1 when alone)
        OrderedMap<QString> familyByChannelId{}; // every channel with a family -> family key
        OrderedMap<QStringList> variantIdsByFamily{}; // family key -> variant ids, best first
    };

    LiveChannelIndex() = default;
    explicit LiveChannelIndex(Data data) : m_f(std::move(data)) {}

    const Data& data() const { return m_f; }
    const QString& fingerprint() const { return m_f.fingerprint; }
    const QStringList& allIds() const { return m_f.allIds; }
    const OrderedMap<QStringList>& idsByGroup() const { return m_f.idsByGroup; }
    const OrderedMap<int64_t>& variantCountById() const { return m_f.variantCountById; }
    const OrderedMap<QString>& familyByChannelId() const { return m_f.familyByChannelId; }
    const OrderedMap<QStringList>& variantIdsByFamily() const { return m_f.variantIdsByFamily; }

    // The empty name gives every listed channel; an unknown group the empty list. Not trimmed.
    QStringList idsForGroup(const QString& group) const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Never fails: a damaged file gives a partial index.
    static LiveChannelIndex fromJson(const JsonObject& o);

private:
    Data m_f;
};

} // namespace zelv

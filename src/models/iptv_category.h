#pragma once

// One category of a source: a live channel group, a film category or a series category.

#include "models/iptv_category_kind.h"

#include <QString>

#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

class IptvCategory {
public:
    struct Fields {
        QString id = {}; // the category id at its source (an Xtream category id, an M3U group name …)
        QString name = {};
        IptvCategoryKind kind = IptvCategoryKind::live;
        std::optional<QString> parentId = {};
        std::optional<QString> sourceId = {}; // id of the owning IptvSource
        bool isAdult = false;
    };

    explicit IptvCategory(Fields fields);

    const QString& id() const { return m_f.id; }
    const QString& name() const { return m_f.name; }
    IptvCategoryKind kind() const { return m_f.kind; }
    const std::optional<QString>& parentId() const { return m_f.parentId; }
    const std::optional<QString>& sourceId() const { return m_f.sourceId; }
    bool isAdult() const { return m_f.isAdult; }

    // id, name, kind, parentId (null when absent); sourceId only when present; isAdult only when true.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Lenient: ids and names are read in text form and the adult flag under several provider
    // spellings. Throws JsonFormatError only when "kind" names no IptvCategoryKind exactly.
    static IptvCategory fromJson(const JsonObject& o);

private:
    Fields m_f;
};

} // namespace zelv

#pragma once

// The extra value of "/catalog/category": one on-demand category, optionally limited to some
// sources. Its JSON form carries the tag "__route" so that the router's codec can tell it apart
// from a media item.

#include "base/json.h"
#include "models/iptv_category.h"

#include <QSet>
#include <QString>

#include <optional>
#include <string>

namespace zelv {

class CatalogCategoryArgs {
public:
    CatalogCategoryArgs(IptvCategory category, std::optional<QSet<QString>> sourceKeys = std::nullopt);

    const IptvCategory& category() const { return m_category; }
    const std::optional<QSet<QString>>& sourceKeys() const { return m_sourceKeys; }

    // {"__route": "CatalogCategoryArgs", "category": …, "sourceKeys": [… sorted] only when set}.
    std::string toJson() const;
    // "category" (an object, else an empty one) and "sourceKeys" (any list, elements as texts).
    static CatalogCategoryArgs fromJson(const JsonObject& o);
    // fromJson of an object whose "__route" is "CatalogCategoryArgs"; none otherwise, or when the
    // category cannot be read.
    static std::optional<CatalogCategoryArgs> tryParse(const JsonValue& value);

private:
    IptvCategory m_category;
    std::optional<QSet<QString>> m_sourceKeys;
};

} // namespace zelv

/*
 * Saves the arguments of a catalogue category route as tagged JSON and restores them. The tag lets
 * tryParse() tell these arguments from other values before it hands the object to fromJson(),
 * which does not check the tag itself.
 */
#include "models/catalog_category_args.h"

#include <QStringList>

#include <algorithm>

namespace zelv {

CatalogCategoryArgs::CatalogCategoryArgs(IptvCategory category, std::optional<QSet<QString>> sourceKeys)
    : m_category(std::move(category)), m_sourceKeys(std::move(sourceKeys)) {}

std::string CatalogCategoryArgs::toJson() const {
    JsonWriter w;
    w.beginObject();
    w.field("__route", "CatalogCategoryArgs");
    w.key("category");
    m_category.writeJson(w);
    // No set and an empty set are distinct: the first omits the key, the second writes an empty
    // list, and fromJson() restores each as it was.
    if (m_sourceKeys) {
        // Sorted, so that the same arguments always give the same text.
        QStringList keys(m_sourceKeys->begin(), m_sourceKeys->end());
        std::sort(keys.begin(), keys.end());
        w.field("sourceKeys", keys);
    }
    w.endObject();
    return w.take();
}

CatalogCategoryArgs CatalogCategoryArgs::fromJson(const JsonObject& o) {
    const JsonValue category = o.value("category");
    // A missing or misshapen category is read as an empty object, leaving the defaults to
    // IptvCategory.
    IptvCategory cat = IptvCategory::fromJson(category.isObject() ? category.toObject() : JsonObject());
    std::optional<QSet<QString>> keys;
    const JsonValue list = o.value("sourceKeys");
    if (list.isArray()) {
        keys.emplace();
        for (const JsonValue& v : list.toArray())
            keys->insert(v.textForm());
    }
    return CatalogCategoryArgs(std::move(cat), std::move(keys));
}

std::optional<CatalogCategoryArgs> CatalogCategoryArgs::tryParse(const JsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const JsonObject o = value.toObject();
    const JsonValue tag = o.value("__route");
    if (!tag.isString() || tag.toString() != QLatin1String("CatalogCategoryArgs")) return std::nullopt;
    // A matching tag does not guarantee readable contents, so a standard exception here also means
    // "no arguments".
    try {
        return fromJson(o);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace zelv

#include "app/router/route_extra.h"

namespace zelv {

namespace {

std::string taggedCategoryJson(const IptvCategory& category) {
    JsonWriter w;
    w.beginObject();
    w.field("__route", "IptvCategory");
    // The category's own members follow the tag, in their order.
    const std::string body = category.toJson();
    const JsonDocument doc = JsonDocument::parse(body);
    const JsonObject object = doc.root().toObject();
    for (const auto& member : object.members()) {
        w.key(member.key);
        w.raw(member.value.toJsonText());
    }
    w.endObject();
    return w.take();
}

} // namespace

RouteExtra ZelvRouteExtraCodec::encode(const RouteExtra& value) {
    if (const auto* args = std::get_if<CatalogCategoryArgs>(&value)) return RouteExtraJson{args->toJson()};
    if (const auto* item = std::get_if<MediaItem>(&value)) return RouteExtraJson{item->toJson()};
    if (const auto* category = std::get_if<IptvCategory>(&value))
        return RouteExtraJson{taggedCategoryJson(*category)};
    return value;
}

RouteExtra ZelvRouteExtraCodec::decode(const RouteExtra& value) {
    const auto* plain = std::get_if<RouteExtraJson>(&value);
    if (!plain) return value;
    const auto doc = JsonDocument::tryParse(plain->text);
    if (!doc) return value;
    const JsonValue root = doc->root();
    if (auto args = CatalogCategoryArgs::tryParse(root)) return *args;
    if (root.isObject()) {
        const JsonObject o = root.toObject();
        const JsonValue tag = o.value("__route");
        if (tag.isString() && tag.toString() == QLatin1String("IptvCategory")) {
            try {
                return IptvCategory::fromJson(o);
            } catch (const std::exception&) {
                return value;
            }
        }
    }
    if (auto item = mediaItemFromRouteExtra(root)) return *item;
    return value;
}

std::optional<MediaItem> mediaItemOfExtra(const RouteExtra& extra) {
    if (const auto* item = std::get_if<MediaItem>(&extra)) return *item;
    if (const auto* plain = std::get_if<RouteExtraJson>(&extra)) {
        const auto doc = JsonDocument::tryParse(plain->text);
        if (doc) return mediaItemFromRouteExtra(doc->root());
    }
    return std::nullopt;
}

} // namespace zelv

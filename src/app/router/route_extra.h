#pragma once

// The extra value a route carries (its screen's arguments) and the codec that turns it into
// plain data and back when the router stores its pages.

#include "models/catalog_category_args.h"
#include "models/iptv_category.h"
#include "models/media_item.h"
#include "models/my_list_ui_prefs.h"

#include <string>
#include <variant>

namespace zelv {

// Plain data: one JSON text, as the codec writes it or as a screen handed it over.
struct RouteExtraJson {
    std::string text;
};

using RouteExtra = std::variant<std::monostate, MediaItem, IptvCategory, CatalogCategoryArgs,
                                MyListSourceFilter, RouteExtraJson>;

class ZelvRouteExtraCodec {
public:
    // Category arguments and media items as their JSON, a category as its JSON tagged
    // "__route": "IptvCategory" in front; any other value unchanged.
    static RouteExtra encode(const RouteExtra& value);
    // Category arguments first, then a tagged category, then a media item (an object with a
    // non-blank id and title); any other value unchanged.
    static RouteExtra decode(const RouteExtra& value);
};

// The media item of a route's extra: the item itself, or plain data read as one; none otherwise.
std::optional<MediaItem> mediaItemOfExtra(const RouteExtra& extra);

} // namespace zelv

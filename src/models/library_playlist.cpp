/*
 * Turns a playlist into JSON and back with the same five keys, so fromJson can read what writeJson
 * gives.
 */
#include "models/library_playlist.h"

#include "models/library_list_json.h"

namespace zelv {

using namespace library_list_json;

void LibraryPlaylist::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", m.id);
    w.field("name", m.name);
    w.field("mediaItemIds", m.mediaItemIds);
    writeDate(w, "createdAt", m.createdAt);
    writeDate(w, "updatedAt", m.updatedAt);
    w.endObject();
}

std::string LibraryPlaylist::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

// Only "id" is required: a missing name becomes the empty text. The fields are gathered first
// because the class has no setters.
LibraryPlaylist LibraryPlaylist::fromJson(const JsonObject& obj) {
    Fields f;
    f.id = obj.requireString("id");
    f.name = obj.stringOr("name", QString());
    f.mediaItemIds = readIds(obj, "mediaItemIds");
    f.createdAt = obj.optDateTime("createdAt");
    f.updatedAt = obj.optDateTime("updatedAt");
    return LibraryPlaylist(std::move(f));
}

} // namespace zelv

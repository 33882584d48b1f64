/*
 * Copies a collection with edits and converts it to and from JSON. copyWith works on a copy of the
 * fields, so the original stays as it was, and fromJson reads back the keys writeJson writes.
 */
#include "models/library_collection.h"

#include "models/library_list_json.h"

namespace zelv {

using namespace library_list_json;

LibraryCollection LibraryCollection::copyWith(const QString& name, const QStringList& mediaItemIds,
                                              const Changes& c) const {
    Fields f = m;
    // Name and ids are replaced unconditionally, so an empty list empties the collection; callers
    // pass the current values to keep them.
    f.name = name;
    f.mediaItemIds = mediaItemIds;
    // Absent means "keep", so these three can be replaced, even by an empty text, but not reset to
    // absent.
    if (c.overview) f.overview = c.overview;
    if (c.posterUrl) f.posterUrl = c.posterUrl;
    if (c.backdropUrl) f.backdropUrl = c.backdropUrl;
    return LibraryCollection(std::move(f));
}

void LibraryCollection::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", m.id);
    w.field("name", m.name);
    w.field("overview", m.overview);
    w.field("posterUrl", m.posterUrl);
    w.field("backdropUrl", m.backdropUrl);
    w.field("tmdbCollectionId", m.tmdbCollectionId);
    w.field("mediaItemIds", m.mediaItemIds);
    writeDate(w, "createdAt", m.createdAt);
    w.endObject();
}

std::string LibraryCollection::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

LibraryCollection LibraryCollection::fromJson(const JsonObject& obj) {
    Fields f;
    f.id = obj.requireString("id");
    // Unlike the id, a missing name is accepted and becomes empty.
    f.name = obj.stringOr("name", QString());
    f.overview = obj.optString("overview");
    f.posterUrl = obj.optString("posterUrl");
    f.backdropUrl = obj.optString("backdropUrl");
    f.tmdbCollectionId = obj.optInt("tmdbCollectionId");
    f.mediaItemIds = readIds(obj, "mediaItemIds");
    f.createdAt = obj.optDateTime("createdAt");
    return LibraryCollection(std::move(f));
}

} // namespace zelv

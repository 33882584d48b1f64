/*
 * Reads lists of ids and writes optional dates, the two pieces of JSON that the list records have
 * in common.
 */
#include "models/library_list_json.h"

namespace zelv::library_list_json {

QStringList readIds(const JsonObject& obj, std::string_view key) {
    QStringList ids;
    if (const auto list = obj.optArray(key)) {
        ids.reserve(list->size());
        // Ids held as numbers read as their decimal text.
        for (const JsonValue& e : *list)
            ids.append(e.textForm());
    }
    return ids;
}

// The key is written even without a date, so the member is then present as null.
void writeDate(JsonWriter& w, std::string_view key, const std::optional<DateTime>& date) {
    w.key(key);
    if (date)
        w.value(date->toIsoString());
    else
        w.null();
}

} // namespace zelv::library_list_json

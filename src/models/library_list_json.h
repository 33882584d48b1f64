#pragma once

// JSON pieces shared by the playlist and collection records.

#include "base/date_time.h"
#include "base/json.h"

#include <QStringList>

#include <optional>
#include <string_view>

namespace zelv::library_list_json {

// A list of ids, each element in its text form; absent or null gives none.
QStringList readIds(const JsonObject& obj, std::string_view key);
void writeDate(JsonWriter& w, std::string_view key, const std::optional<DateTime>& date);

} // namespace zelv::library_list_json

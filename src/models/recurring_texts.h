#pragma once

// Short texts that recur from record to record of a long list; shared by the record readers,
// not part of the public API.

#include "base/json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace zelv::recurring {

// The text of utf8 as a QString, shared with the earlier reads of the same short text on this
// thread (groups, source ids, genres, languages, codecs, header names repeat across the items
// of a list): one string per distinct text rather than one block per item, so a list of
// 100,000 items allocates and touches far less fresh memory. Long texts are built as usual.
QString text(std::string_view utf8);
// A string's text through text(); any other value's text form.
QString textForm(const JsonValue& v);
// json::optString through text().
std::optional<QString> optString(const JsonValue& v, std::string_view key);

} // namespace zelv::recurring

#pragma once

// Play headers of catalogue documents and stored records: the header object under
// "httpHeaders" (or one of its aliases), the separate user-agent field, and the rules by which
// header maps are laid over each other. Every function returns a new map.

#include "models/header_map.h"

#include <QString>

#include <optional>

namespace zelv {

class JsonObject;
class JsonWriter;

// The holder's headers laid over `inherit`: first the header object, then the user-agent
// field, which wins over both. Never fails; a value of the wrong shape contributes nothing.
HeaderMap catalogPlaybackHeadersFromJson(const JsonObject& holder, const HeaderMap& inherit = {});

// Read from JSON, a header whose name is no HTTP token, whose value holds CR, LF or NUL, or that
// is Host, Content-Length, Transfer-Encoding or Connection is dropped. The number dropped on this
// thread since the last call, which resets it (a reader logs them once per document).
int takeRefusedPlaybackHeaderCount();

// The first of "userAgent", "user-agent", "ua", "User-Agent" that holds a non-blank text, trimmed.
std::optional<QString> catalogUserAgentFieldFromJson(const JsonObject& holder);

// `overlay` and then `userAgent` laid over `base`. Entries with a blank name or value are
// skipped; any user-agent entry, whatever its case, replaces every other one and is stored
// last as "User-Agent".
HeaderMap mergePlaybackHeaders(const HeaderMap& base, const HeaderMap& overlay,
                               const std::optional<QString>& userAgent = std::nullopt);

// The first user-agent entry (any case) with a non-blank value, trimmed.
std::optional<QString> userAgentFromHttpHeaders(const HeaderMap& headers);
std::optional<QString> userAgentFromHttpHeaders(const std::optional<HeaderMap>& headers);

// The stored form: an object of texts in map order.
void writePlaybackHeaders(JsonWriter& w, const HeaderMap& headers);

} // namespace zelv

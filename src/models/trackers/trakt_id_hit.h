#pragma once

// One row of a Trakt list (watchlist, recommendations, related titles, dropped shows).

#include "base/date_time.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

class JsonObject;
class JsonValue;

struct TraktIdHit {
    QString title{}; // trimmed; empty when Trakt gave none
    bool isShow = false;
    std::optional<int64_t> year{};
    std::optional<int64_t> traktId{};
    std::optional<int64_t> tmdbId{};
    std::optional<QString> imdbId{}; // trimmed; an empty text stays
    std::optional<int64_t> tvdbId{};
    std::optional<QString> slug{};
    // When it was listed; for a dropped show, when it was hidden.
    std::optional<DateTime> listedAt{};

    // The row of one list entry read as `kind` ("movie" or "show"); none for an entry without a
    // title and without TMDB, IMDb and Trakt ids. A member of another JSON type throws
    // JsonFormatError.
    static std::optional<TraktIdHit> fromApiEntry(const JsonObject& entry, const QString& kind);
};

// A tracker id: a number's integer part, a text trimmed and parsed as an integer; anything else,
// or a text that does not parse, none.
std::optional<int64_t> trackerIdInt(const JsonValue& v);

} // namespace zelv

#pragma once

// One row of a TMDB search, list or find answer, and a list read that says whether it failed.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

struct TmdbSearchHit {
    int64_t id = 0;
    QString title{};     // never empty
    QString mediaType{}; // "tv" or "movie"
    std::optional<int64_t> year{};
    std::optional<QString> posterUrl{};
    std::optional<QString> overview{};
};

// A list answer. `failed` marks a read that may succeed when asked again (no answer, a time-out,
// a 429 or a 5xx), so a caller keeps its empty result only briefly; other empty answers stand.
struct TmdbHitList {
    QList<TmdbSearchHit> hits{};
    bool failed = false;
};

} // namespace zelv

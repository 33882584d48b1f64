#pragma once

// One hit of a metadata provider's title search, as the title detail screen lists it; the chosen
// hit's external id and type go back to the provider when the user applies the match.

#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

struct MetadataSearchHit {
    QString externalId{};
    QString title{};
    QString type{}; // the provider's kind ("movie", "tv", "anime", "show")
    std::optional<int64_t> year{};
    std::optional<QString> posterUrl{};
};

} // namespace zelv

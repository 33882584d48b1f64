#pragma once

// A TMDB collection (a film series such as a trilogy) with its parts.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

struct TmdbCollectionPart {
    int64_t tmdbId = 0;
    QString title{};
    std::optional<int64_t> year{};
};

struct TmdbCollectionInfo {
    QString name{};
    std::optional<QString> overview{};
    std::optional<QString> posterUrl{};
    std::optional<QString> backdropUrl{};
    QList<TmdbCollectionPart> parts{};
};

} // namespace zelv

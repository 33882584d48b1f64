#pragma once

// One packed row of the on-demand catalogue table `vod_items`: the columns in table order.
// Every writer of the catalogue (sync plans, Xtream and Stalker workers, the SQL writer)
// passes rows in this form, built by VodCatalogDb::packItem.

#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

struct VodCatalogRow {
    QString id{};
    QString sourceId{};
    QString kind{};
    QString origin{};
    QString title{};
    QString sortTitle{};
    QString playUrl{};
    std::optional<QString> subtitle{};
    std::optional<QString> groupName{};
    std::optional<QString> streamId{};
    std::optional<QString> thumbnailUrl{};
    std::optional<QString> posterUrl{};
    std::optional<QString> backdropUrl{};
    std::optional<int64_t> year{};
    std::optional<double> rating{};
    std::optional<double> popularity{};
    std::optional<int64_t> tmdbId{};
    std::optional<QString> imdbId{};
    std::optional<int64_t> anilistId{};
    std::optional<int64_t> tvdbId{};
    std::optional<QString> detailsId{};
    std::optional<QString> seriesId{};
    std::optional<QString> serverItemId{};
    int64_t isAdult = 0;
    // Set by the writers; absent stores the column's default 0.
    std::optional<int64_t> syncGeneration{};
    // Compact JSON object of the item fields without a column, or none.
    std::optional<QString> extrasJson{};

    bool operator==(const VodCatalogRow&) const = default;
};

} // namespace zelv

#pragma once

// How the on-demand catalogue is browsed: sort order, hiding watched titles, genre filters.

#include "base/json.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <string>

namespace zelv {

enum class CatalogBrowseSort { popular, titleAsc, yearDesc, ratingDesc };

QString toName(CatalogBrowseSort v);
std::optional<CatalogBrowseSort> catalogBrowseSortFromName(QStringView name); // exact match
QString toDiagnosticString(CatalogBrowseSort v);                              // "CatalogBrowseSort.popular"

class CatalogBrowsePrefs {
public:
    struct Fields {
        CatalogBrowseSort sort = CatalogBrowseSort::popular;
        bool hideWatched = true;
        // Sets kept in the order the genres were added; repeats are dropped.
        QStringList includeGenres{};
        QStringList excludeGenres{};
    };
    struct Changes {
        std::optional<CatalogBrowseSort> sort{};
        std::optional<bool> hideWatched{};
        std::optional<QStringList> includeGenres{};
        std::optional<QStringList> excludeGenres{};
    };

    CatalogBrowsePrefs() = default;
    explicit CatalogBrowsePrefs(Fields fields);
    // Popular, watched titles hidden, no genre filters: what nothing stored means.
    static const CatalogBrowsePrefs& defaults();

    CatalogBrowseSort sort() const { return m.sort; }
    bool hideWatched() const { return m.hideWatched; }
    const QStringList& includeGenres() const { return m.includeGenres; }
    const QStringList& excludeGenres() const { return m.excludeGenres; }
    const Fields& fields() const { return m; }

    CatalogBrowsePrefs copyWith(const Changes& changes) const;

    // In-memory key of these preferences: equal preferences give equal stamps whatever the order
    // the genres were added in. Never stored; stable only within one run.
    size_t stamp() const;
    bool hasGenreFilters() const { return !m.includeGenres.isEmpty() || !m.excludeGenres.isEmpty(); }
    // Anything other than the defaults.
    bool isCustomized() const;

    // Genre lists are written sorted by character code.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Unknown or absent sort gives popular; a genre list that is not a list gives no genres.
    // Throws JsonFormatError when "sort" is not text or "hideWatched" not a bool.
    static CatalogBrowsePrefs fromJson(const JsonObject& obj);

private:
    Fields m;
};

} // namespace zelv

/*
 * Pins down how CatalogBrowsePrefs is read, written, stamped and copied. JSON text goes in through
 * read(), which parses it and hands the root object to fromJson, while other values are built
 * straight from field lists in which an omitted field takes its default. Results are compared
 * through the getters, the exact toJson text and stamp(), so key order and genre order in the
 * output are held fixed too.
 */
#include "models/catalog_browse_prefs.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {
// The parsed document stays alive until fromJson has returned a value of its own type. Exceptions
// from fromJson pass through, which WrongTypesFail relies on.
CatalogBrowsePrefs read(const char* json) {
    const auto doc = JsonDocument::parse(json);
    return CatalogBrowsePrefs::fromJson(doc.root().toObject());
}
} // namespace

TEST(CatalogBrowsePrefs, DefaultsFromEmptyObject) {
    const auto p = read("{}");
    EXPECT_EQ(p.sort(), CatalogBrowseSort::popular);
    EXPECT_TRUE(p.hideWatched());
    EXPECT_TRUE(p.includeGenres().isEmpty());
    EXPECT_TRUE(p.excludeGenres().isEmpty());
    EXPECT_FALSE(p.isCustomized());
    EXPECT_FALSE(p.hasGenreFilters());
    EXPECT_EQ(p.stamp(), CatalogBrowsePrefs::defaults().stamp());
    EXPECT_EQ(CatalogBrowsePrefs::defaults().toJson(),
              R"({"sort":"popular","hideWatched":true,"includeGenres":[],"excludeGenres":[]})");
}

TEST(CatalogBrowsePrefs, RoundTripWritesSortedGenres) {
    const CatalogBrowsePrefs p({.sort = CatalogBrowseSort::ratingDesc,
                                .hideWatched = false,
                                .includeGenres = {u"drama"_qs, u"Comedy"_qs, u"action"_qs, u"drama"_qs},
                                .excludeGenres = {u"horror"_qs, u"Anime"_qs}});
    EXPECT_EQ(p.includeGenres(), (QStringList{u"drama"_qs, u"Comedy"_qs, u"action"_qs})); // insertion order
    const std::string json = p.toJson();
    // The repeated "drama" is written once, and the order is by character code, not by alphabet
    // without case: "Comedy" precedes "action" because 'C' is 67 and 'a' is 97.
    EXPECT_EQ(json, R"({"sort":"ratingDesc","hideWatched":false,"includeGenres":["Comedy","action","drama"],)"
                    R"("excludeGenres":["Anime","horror"]})");
    const auto back = read(json.c_str());
    EXPECT_EQ(back.sort(), CatalogBrowseSort::ratingDesc);
    EXPECT_FALSE(back.hideWatched());
    EXPECT_EQ(back.toJson(), json);
    EXPECT_EQ(back.stamp(), p.stamp());
}

TEST(CatalogBrowsePrefs, GenreListsAreReadLeniently) {
    const auto p = read(R"({"includeGenres":["  ", " Sci-Fi ", 5, "Sci-Fi", 2.5, true],
                            "excludeGenres":"Horror"})");
    // Six entries give four genres: the blank one is dropped, " Sci-Fi " is trimmed and then
    // absorbs the later "Sci-Fi", and the numbers and the boolean become their texts.
    EXPECT_EQ(p.includeGenres(), (QStringList{u"Sci-Fi"_qs, u"5"_qs, u"2.5"_qs, u"true"_qs}));
    EXPECT_TRUE(p.excludeGenres().isEmpty());
    EXPECT_TRUE(read(R"({"includeGenres":{"a":1},"excludeGenres":null})").includeGenres().isEmpty());
}

TEST(CatalogBrowsePrefs, SortNames) {
    // Names match with exact case, so "TitleAsc" is as unknown as "newest"; both fall back to
    // popular, and so does null.
    struct Case {
        const char* json;
        CatalogBrowseSort sort;
    } cases[] = {
        {R"({"sort":"titleAsc"})", CatalogBrowseSort::titleAsc},
        {R"({"sort":"yearDesc"})", CatalogBrowseSort::yearDesc},
        {R"({"sort":"ratingDesc"})", CatalogBrowseSort::ratingDesc},
        {R"({"sort":"TitleAsc"})", CatalogBrowseSort::popular},
        {R"({"sort":"newest"})", CatalogBrowseSort::popular},
        {R"({"sort":null})", CatalogBrowseSort::popular},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.json).sort(), c.sort) << c.json;
}

TEST(CatalogBrowsePrefs, WrongTypesFail) {
    // A present value of another JSON type throws instead of being converted: 0 is not taken for
    // false, nor "true" for true.
    for (const char* json : {R"({"sort":1})", R"({"hideWatched":"true"})", R"({"hideWatched":0})"})
        EXPECT_THROW(read(json), JsonFormatError) << json;
}

TEST(CatalogBrowsePrefs, StampIgnoresGenreOrderButNotContent) {
    const CatalogBrowsePrefs a({.includeGenres = {u"b"_qs, u"a"_qs}, .excludeGenres = {u"x"_qs}});
    const CatalogBrowsePrefs b({.includeGenres = {u"a"_qs, u"b"_qs, u"a"_qs}, .excludeGenres = {u"x"_qs}});
    EXPECT_EQ(a.stamp(), b.stamp());
    // Both sides list a, b, x when include and exclude are read in one run; the stamp must still
    // differ, so it has to reflect where one list ends and the other begins.
    EXPECT_NE(a.stamp(),
              CatalogBrowsePrefs({.includeGenres = {u"a"_qs}, .excludeGenres = {u"b"_qs, u"x"_qs}}).stamp());
    EXPECT_NE(a.stamp(), a.copyWith({.hideWatched = false}).stamp());
    EXPECT_NE(a.stamp(), a.copyWith({.sort = CatalogBrowseSort::yearDesc}).stamp());
    // Included and excluded genres are not interchangeable.
    EXPECT_NE(CatalogBrowsePrefs({.includeGenres = {u"a"_qs}}).stamp(),
              CatalogBrowsePrefs({.excludeGenres = {u"a"_qs}}).stamp());
}

TEST(CatalogBrowsePrefs, CustomizedAndCopyWith) {
    const auto& d = CatalogBrowsePrefs::defaults();
    EXPECT_TRUE(d.copyWith({.hideWatched = false}).isCustomized());
    EXPECT_TRUE(d.copyWith({.sort = CatalogBrowseSort::titleAsc}).isCustomized());
    const auto withGenre = d.copyWith({.excludeGenres = QStringList{u"Kids"_qs}});
    EXPECT_TRUE(withGenre.isCustomized());
    EXPECT_TRUE(withGenre.hasGenreFilters());
    // Setting a field to its default value does not count as a customization, since the values
    // decide and not the act of copying.
    EXPECT_FALSE(d.copyWith({.hideWatched = true}).isCustomized());

    const auto kept = withGenre.copyWith({.sort = CatalogBrowseSort::yearDesc});
    EXPECT_EQ(kept.sort(), CatalogBrowseSort::yearDesc);
    EXPECT_EQ(kept.excludeGenres(), QStringList{u"Kids"_qs});
    EXPECT_TRUE(kept.hideWatched());
    // A given empty list clears the genres, whereas the omitted list in the copy above kept
    // "Kids".
    EXPECT_FALSE(withGenre.copyWith({.excludeGenres = QStringList{}}).hasGenreFilters());
}

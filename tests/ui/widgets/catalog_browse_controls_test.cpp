/*
 * Checks the catalog filter controls without a window, and the rules that size the poster grid.
 * Each choice on the controls changes their current preferences and sends the whole record in one
 * signal, so the tests read the latest signal to see the result. The grid part calls static
 * functions with plain numbers.
 */
#include "ui/widgets/catalog_browse_controls.h"

#include "ui/models/poster_grid_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {
// Takes the record from the newest signal. At least one must have been received, as there is no
// last entry otherwise.
CatalogBrowsePrefs lastOf(const QSignalSpy& spy) {
    return spy.last().at(0).value<CatalogBrowsePrefs>();
}
} // namespace

TEST(CatalogBrowseControls, TheFiltersButtonReportsShapeAndColour) {
    struct Case {
        CatalogBrowsePrefs::Fields fields;
        bool customized;
        bool flagged;
    };
    // A changed sort counts as customized but does not raise the flag, while a filter does both.
    const Case cases[] = {
        {{}, false, false},
        {{.sort = CatalogBrowseSort::yearDesc}, true, false},
        {{.hideWatched = false}, true, true},
        {{.includeGenres = {u"Drama"_s}}, true, true},
    };
    for (const Case& c : cases) {
        CatalogBrowseControls controls;
        controls.setPrefs(CatalogBrowsePrefs(c.fields));
        EXPECT_EQ(controls.customized(), c.customized);
        EXPECT_EQ(controls.flagged(), c.flagged);
    }
}

// The steps share one object and build on each other, so their order matters.
TEST(CatalogBrowseControls, EveryChoiceReportsOneRecord) {
    CatalogBrowseControls controls;
    QSignalSpy spy(&controls, &CatalogBrowseControls::changed);
    const QVariantList chips = controls.sortChips();
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips[1].toMap().value(u"label"_s).toString(), u"Title A–Z"_s);
    EXPECT_TRUE(chips[0].toMap().value(u"selected"_s).toBool());

    // The selected chip still reports (the same sort).
    controls.chooseSort(0);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(lastOf(spy).sort(), CatalogBrowseSort::popular);
    controls.chooseSort(1);
    EXPECT_EQ(lastOf(spy).sort(), CatalogBrowseSort::titleAsc);

    // A hidden genre shown is no longer hidden; shown again it leaves both sets.
    controls.toggleGenre(u"Drama"_s, false);
    EXPECT_EQ(lastOf(spy).excludeGenres(), QStringList{u"Drama"_s});
    controls.toggleGenre(u"Drama"_s, true);
    EXPECT_EQ(lastOf(spy).includeGenres(), QStringList{u"Drama"_s});
    EXPECT_TRUE(lastOf(spy).excludeGenres().isEmpty());
    // The second "show" on a genre already shown takes it out again: Drama goes from excluded to
    // included to neither.
    controls.toggleGenre(u"Drama"_s, true);
    EXPECT_FALSE(lastOf(spy).hasGenreFilters());

    controls.setHideWatched(false);
    EXPECT_FALSE(lastOf(spy).hideWatched());
    // Reset goes back to the defaults, the sort chosen on the bar included.
    controls.reset();
    EXPECT_EQ(lastOf(spy).sort(), CatalogBrowseSort::popular);
    EXPECT_TRUE(lastOf(spy).hideWatched());
    // One signal per call: two sorts, three genre toggles, one watched switch and one reset.
    EXPECT_EQ(spy.size(), 7);
}

TEST(PosterGridModel, ColumnsFollowTheContentWidth) {
    // Each limit is tested on both sides: 1400 gives 8 columns and 1399 gives 7. Below 620 the
    // count stays at 3, even for a width of 0.
    const std::pair<double, int> cases[] = {{1400, 8}, {1399, 7}, {1200, 7}, {1000, 6}, {999, 5},
                                            {820, 5},  {819, 4},  {620, 4},  {619, 3},  {0, 3}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(PosterGridModel::columnsFor(width), columns) << width;
    EXPECT_DOUBLE_EQ(PosterGridModel::aspectFor(true), 0.55);
    EXPECT_DOUBLE_EQ(PosterGridModel::aspectFor(false), 1.35);
}

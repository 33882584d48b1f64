/*
 * Feeds category lists to the picker's model and reads the rows back through its roles, as a view
 * would, to check order, filtering, the marked choice and when the rows are rebuilt. Row order
 * depends on the list, the filter and the device locale together. That locale comes from a
 * process-wide source, which the fixture sets before it fills the model and clears afterwards. The
 * model's reset signal serves as the sign of a rebuild.
 */
#include "ui/widgets/iptv_category_picker.h"

#include "ingest/rules/iptv_locale_hints.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

IptvCategory cat(const QString& id, const QString& name, IptvCategoryKind kind = IptvCategoryKind::live) {
    return IptvCategory({.id = id, .name = name, .kind = kind});
}

QStringList titles(const IptvCategoryPickerModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out.append(m.data(m.index(i), IptvCategoryPickerModel::TitleRole).toString());
    return out;
}

// Collects every marked row rather than stopping at the first, so a second mark would fail the
// comparison too.
QStringList selectedTitles(const IptvCategoryPickerModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        if (m.data(m.index(i), IptvCategoryPickerModel::SelectedRole).toBool())
            out.append(m.data(m.index(i), IptvCategoryPickerModel::TitleRole).toString());
    return out;
}

// A French device, so that French groups score and come first.
class CategoryPicker : public ::testing::Test {
protected:
    // The locale source goes in before the list, because the order is worked out when the list is
    // set. The French group is second in the list given here and must still move ahead of the
    // others.
    void SetUp() override {
        IptvLocaleHints::setDeviceLocaleSource([] {
            return IptvDeviceLocale{{u"fr"_s, u"FR"_s}, std::chrono::hours(1)};
        });
        model.setCategories({cat(u"10"_s, u"Sports"_s), cat(u"11"_s, u"==== FR | CINEMA ===="_s),
                             cat(u"12"_s, u"news"_s), cat(u"13"_s, u"UK | Sports"_s),
                             cat(u"14"_s, u"Kids"_s, IptvCategoryKind::vod)});
    }
    // The source is static and would outlive this test; an empty function takes the French locale
    // away again.
    void TearDown() override { IptvLocaleHints::setDeviceLocaleSource({}); }

    IptvCategoryPickerModel model;
};

} // namespace

TEST_F(CategoryPicker, TheLocalesGroupsComeFirstThenTheRestByCleanedName) {
    // The order ignores case: "news" stands between "Kids" and "Sports", where a plain comparison
    // of character codes would put it after "UK | Sports".
    EXPECT_EQ(titles(model), (QStringList{u"All categories"_s, u"FR | CINEMA"_s, u"Kids"_s, u"news"_s,
                                          u"Sports"_s, u"UK | Sports"_s}));
    // The count leaves out the synthetic entry: six rows, five categories.
    EXPECT_EQ(model.matchCount(), 5);
    EXPECT_EQ(model.data(model.index(0), IptvCategoryPickerModel::SubtitleRole).toString(), u"ALL"_s);
    EXPECT_EQ(model.data(model.index(1), IptvCategoryPickerModel::SubtitleRole).toString(), u"LIVE"_s);
    EXPECT_EQ(model.data(model.index(2), IptvCategoryPickerModel::SubtitleRole).toString(), u"VOD"_s);
    // The synthetic entry: empty id, its own name, live, not adult.
    const std::optional<IptvCategory> all = model.categoryAt(0);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->id().isEmpty());
    EXPECT_EQ(all->name(), u"All categories"_s);
    EXPECT_EQ(all->kind(), IptvCategoryKind::live);
    EXPECT_FALSE(all->isAdult());
    // The decoration is stripped from the title, but the row still leads to the category with its
    // own id.
    EXPECT_EQ(model.categoryAt(1)->id(), u"11"_s);
    // Row 6 is one past the last row and gives an empty optional, not a category.
    EXPECT_FALSE(model.categoryAt(6));
}

TEST_F(CategoryPicker, TheFilterKeepsCategoriesByCleanedNameRawNameOrId) {
    struct Case {
        QString filter;
        QStringList titles;
        // Counts matching categories, so it can be 0 while the synthetic entry is still shown, as
        // for "categ" and "all".
        int count;
    };
    const Case cases[] = {
        {u""_s,
         {u"All categories"_s, u"FR | CINEMA"_s, u"Kids"_s, u"news"_s, u"Sports"_s, u"UK | Sports"_s},
         5},
        {u"   "_s,
         {u"All categories"_s, u"FR | CINEMA"_s, u"Kids"_s, u"news"_s, u"Sports"_s, u"UK | Sports"_s},
         5},
        {u"sports"_s, {u"Sports"_s, u"UK | Sports"_s}, 2},
        {u"uk sports"_s, {u"UK | Sports"_s}, 1}, // every word must occur
        {u"cine"_s, {u"FR | CINEMA"_s}, 1},      // a decorated name by its words
        {u"===="_s, {}, 0},                      // no words at all: nothing matches
        {u"12"_s, {u"news"_s}, 1},               // by id
        {u"categ"_s, {u"All categories"_s}, 0},  // part of the entry's text keeps it
        {u"all"_s, {u"All categories"_s}, 0},
        {u"zzz"_s, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        // All filters run on the same model, so each must replace the one before: "12" finds a row
        // right after "====" has left none.
        model.setFilterText(c.filter);
        EXPECT_EQ(titles(model), c.titles);
        EXPECT_EQ(model.matchCount(), c.count);
    }
}

TEST_F(CategoryPicker, TheCurrentChoiceIsMarked) {
    struct Case {
        QString selectedId;
        QString filter;
        QStringList marked;
        // The row among those shown, with the synthetic entry as row 0. "news" is therefore 3
        // without a filter, and -1 stands for a choice that has no row.
        int row;
    };
    const Case cases[] = {
        {u""_s, u""_s, {u"All categories"_s}, 0},
        {u"12"_s, u""_s, {u"news"_s}, 3},
        {u"12"_s, u"sports"_s, {}, -1}, // the filter hides the choice: nothing is marked
        {u"99"_s, u""_s, {}, -1},       // an id no category has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selectedId.toStdString() + " / " + c.filter.toStdString());
        // Both values are set in every pass, since the model keeps them from the case before; the
        // last case needs the "sports" filter cleared again.
        model.setFilterText(c.filter);
        model.setSelectedId(c.selectedId);
        EXPECT_EQ(selectedTitles(model), c.marked);
        EXPECT_EQ(model.selectedRow(), c.row);
    }
}

TEST(CategoryPickerEmpty, WithoutCategoriesOnlyTheAllEntryShowsAndTheCountIsZero) {
    IptvCategoryPickerModel model;
    model.setCategories({});
    EXPECT_EQ(titles(model), QStringList{u"All categories"_s});
    EXPECT_EQ(model.matchCount(), 0);
    // From QML: the list form, a missing kind read as live.
    model.setCategoriesVariant(
        {QVariantMap{{u"id"_s, u"a"_s}, {u"name"_s, u"==== Movies ===="_s}},
         QVariantMap{{u"id"_s, u"b"_s}, {u"name"_s, u"Shows"_s}, {u"kind"_s, u"series"_s}}});
    // The list form goes through the same cleaning of names, and it replaces the empty list set
    // above.
    EXPECT_EQ(titles(model), (QStringList{u"All categories"_s, u"Movies"_s, u"Shows"_s}));
    EXPECT_EQ(model.data(model.index(2), IptvCategoryPickerModel::SubtitleRole).toString(), u"SERIES"_s);
    EXPECT_EQ(model.entryAt(1).value(u"kind"_s).toString(), u"live"_s);
}

// The screens hand the list again on every library change: the same list keeps the rows (a
// reset would destroy the row under a pressed pointer), while any change of a category, and a
// new content locale, rebuild them.
TEST_F(CategoryPicker, TheSameListAgainKeepsTheRowsAndAChangeRebuildsThem) {
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Handing back the model's own list gives equal content, so no reset may follow.
    const QList<IptvCategory> held = model.categories();
    model.setCategories(held);
    EXPECT_EQ(resets, 0);

    struct Case {
        const char* what;
        IptvCategory changed;
    };
    const Case cases[] = {
        {"name", cat(u"12"_s, u"News"_s)},
        {"id", cat(u"99"_s, u"news"_s)},
        {"kind", cat(u"12"_s, u"news"_s, IptvCategoryKind::series)},
        {"adult flag", IptvCategory({.id = u"12"_s, .name = u"news"_s, .isAdult = true})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<IptvCategory> list = held;
        // Index 2 holds "news" with id 12. The name case changes one letter's case, which is
        // enough to count as a different list.
        list[2] = c.changed;
        const int before = resets;
        model.setCategories(list);
        EXPECT_EQ(resets, before + 1);
        // Restoring the list is itself a change and resets the model once more, which is why the
        // counter is read anew in each pass.
        model.setCategories(held);
    }
    const int before = resets;
    model.setCategories(held.mid(1));
    EXPECT_EQ(resets, before + 1) << "one fewer";

    // Another content locale orders the same list anew.
    model.setCategories(held);
    IptvLocaleHints::setDeviceLocaleSource([] {
        return IptvDeviceLocale{{u"en"_s, u"GB"_s}, std::chrono::hours(0)};
    });
    const int beforeLocale = resets;
    // Changing the source alone is not what is tested: the model takes up the new locale when the
    // list is handed over again, even though that list is equal to the one held.
    model.setCategories(held);
    EXPECT_EQ(resets, beforeLocale + 1);
    // Row 1 follows the synthetic entry; the British group now has the place that "FR | CINEMA"
    // had under the French locale.
    EXPECT_EQ(titles(model).value(1), u"UK | Sports"_s);
}

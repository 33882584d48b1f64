// The shared browse elements in the program's own window: the live tab's category picker (the
// locale's groups first, the filter field, the current choice, a pick narrowing the channel
// list), the source filter chip of the live tab with the filtered source's colour, and the
// colour swatches of the edit-source form storing the source's colour.

#include "app/router/zelv_router.h"
#include "ingest/rules/iptv_locale_hints.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "ui/screens/live/tv_screen_state.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::visibleItem;

namespace {

// Two channels per group, dealt round robin: four groups give indices 0 to 7, and index 5 lands in
// group 5 % 4 = 1. Picking one group must therefore leave exactly two channels. An empty group
// list gives an empty result, since the loop never reaches the modulo.
QList<MediaItem> channels(const QString& sourceId, const QStringList& groups) {
    QList<MediaItem> out;
    for (int i = 0; i < groups.size() * 2; ++i) {
        // The source id is part of the id, the title and the URL, so the channels of two sources
        // stay distinct even when their indices are the same.
        MediaItem::Data d{.id = sourceId + u':' + QString::number(i),
                          .title = u"Channel "_s + sourceId + QString::number(i),
                          .playUrl = u"http://127.0.0.1:9/"_s + sourceId + QString::number(i) + u".ts"_s,
                          .kind = MediaKind::live,
                          .origin = MediaOrigin::iptvM3u};
        // The group is stored raw, decoration included, so a test can compare the tidied label in
        // the picker with the text the channel still carries.
        d.group = groups[i % groups.size()];
        d.sourceId = sourceId;
        out.append(MediaItem(d));
    }
    return out;
}

// Null while the screen is not there yet, and also when it has no state object below it. The tests
// poll this until it is set before they keep the pointer.
TvScreenState* tabState(ScreenSession& session) {
    QQuickItem* screen = session.find(u"TvScreen"_s);
    return screen ? screen->findChild<TvScreenState*>() : nullptr;
}

// The visible items of that name, top to bottom.
QList<QQuickItem*> visibleInOrder(ScreenSession& session, const QString& name) {
    // Looks the items up afresh on each call. The pointers are good only until the interface
    // rebuilds those items.
    QList<QQuickItem*> out;
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) out.append(item);
    // Sorts by the top edge in scene coordinates, so items under different parents compare
    // correctly. Items with the same y come out in no fixed order, so a caller that has several in
    // one line must sort by x as well.
    std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return out;
}

// Returns a copy of the labels, which stays usable after the rows are rebuilt and can be polled
// while the list is still filling.
QStringList rowTexts(ScreenSession& session) {
    QStringList out;
    for (QQuickItem* row : visibleInOrder(session, u"categoryPickerRow"_s))
        out.append(row->property("text").toString());
    return out;
}

// Collects each selected row instead of stopping at the first, so a comparison with a one-item
// list also proves that no second row is checked.
QStringList checkedRows(ScreenSession& session) {
    QStringList out;
    for (QQuickItem* row : visibleInOrder(session, u"categoryPickerRow"_s))
        if (row->property("selected").toBool()) out.append(row->property("text").toString());
    return out;
}

// Compares the whole label, so "Sports" does not match "UK | Sports". Null if no visible row has
// that text.
QQuickItem* rowNamed(ScreenSession& session, const QString& text) {
    for (QQuickItem* row : visibleInOrder(session, u"categoryPickerRow"_s))
        if (row->property("text").toString() == text) return row;
    return nullptr;
}

// One run of the parameterised test. The name becomes the suffix of the test name and of the
// screenshot names, so it must be unique and made of characters GoogleTest accepts there.
struct Layout {
    const char* name;
    QString ui;
    QSize size;
};

// Fixes the device locale for the test, so the order of the categories does not depend on the
// machine that runs it.
class CategoryPickerScreen : public ::testing::TestWithParam<Layout> {
protected:
    // Runs before the test body, so the locale is already in place when the session starts and the
    // categories are sorted.
    void SetUp() override {
        // A French device: the French group sorts first.
        IptvLocaleHints::setDeviceLocaleSource([] {
            return IptvDeviceLocale{{u"fr"_s, u"FR"_s}, std::chrono::hours(1)};
        });
    }
    // The locale source is set through a static call and would outlive the fixture. Setting an
    // empty function keeps it from reaching the tests that run later.
    void TearDown() override { IptvLocaleHints::setDeviceLocaleSource({}); }
};

} // namespace

// Follows one picker from opening to reopening. The steps build on each other: the filter text
// typed in one step is still there in the next, and the last step needs the pick made before it.
TEST_P(CategoryPickerScreen, TheLiveTabPicksACategoryThroughTheFilteredList) {
    const Layout& layout = GetParam();
    ScreenSession session({.layout = layout.ui, .size = layout.size});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    lib->sources().setSources({test::sourceOf(u"a"_s, IptvSourceType::m3u)});
    // Four groups make eight channels. They are stored before the router opens the page, so the
    // tab finds them when it loads.
    test::runTask(lib->live().replaceLiveSourceInDb(
        channels(u"a"_s, {u"Sports"_s, u"==== Kids ===="_s, u"FR | Cinema"_s, u"UK | Sports"_s}), u"a"_s));
    session.router().go(u"/tv"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
    TvScreenState* tab = tabState(session);
    tab->setTabIndex(1);
    // The categories arrive some time after the tab is chosen, so they are polled. Four is the
    // number of groups, without the "All categories" row.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->scopedCategories().size() == 4; }));
    QQuickItem* screen = session.find(u"TvScreen"_s);
    // The picker item already exists while it is closed. The same pointer serves for the whole
    // test, and its visibility tells whether it is open.
    QQuickItem* picker = session.find(u"tvCategoryPicker"_s);
    ASSERT_NE(picker, nullptr);

    // Opened from the filters panel's category row.
    screen->setProperty("panel", u"filters"_s);
    session.settle();
    // The actions of the panel share one object name, so the category row is found by its text,
    // which must equal the label the tab reports. The first visible match wins.
    QQuickItem* categoryAction = nullptr;
    for (QQuickItem* a : session.findAll(u"tvPanelAction"_s))
        if (a->isVisible() && categoryAction == nullptr &&
            a->property("modelData").toString() == tab->targetLabel())
            categoryAction = a;
    ASSERT_NE(categoryAction, nullptr);
    session.click(categoryAction);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return picker->isVisible(); }));
    // Five rows: the four groups and "All categories". The picker can be visible before its rows
    // are made, hence the second wait.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return rowTexts(session).size() == 5; }));
    // "FR | Cinema" leads because of the French locale, and the others follow by name. The raw
    // "==== Kids ====" is shown, and sorted, as "Kids".
    EXPECT_EQ(rowTexts(session),
              (QStringList{u"All categories"_s, u"FR | Cinema"_s, u"Kids"_s, u"Sports"_s, u"UK | Sports"_s}));
    // The count covers categories only, so it reads 4 beside five rows.
    EXPECT_EQ(test::visibleText(session, u"categoryPickerCount"_s), u"4"_s);
    EXPECT_EQ(checkedRows(session), QStringList{u"All categories"_s});
    session.screenshot(u"category-picker-"_s + QString::fromLatin1(layout.name));

    // The filter narrows the list at once and hides "All categories".
    QQuickItem* input = visibleItem(session, u"iptvSearchInput"_s);
    ASSERT_NE(input, nullptr);
    // The keys below go to the window, not to an item, so the field needs the focus from this
    // click to receive them.
    session.click(input);
    for (QChar c : u"sport"_s)
        QTest::keyClick(session.window(), c.toLatin1());
    session.settle();
    // The typed text matches in any letter case and anywhere in the label: "sport" finds "Sports"
    // and also "UK | Sports".
    EXPECT_EQ(rowTexts(session), (QStringList{u"Sports"_s, u"UK | Sports"_s}));
    EXPECT_EQ(test::visibleText(session, u"categoryPickerCount"_s), u"2"_s);
    // The current choice is still "All categories", whose row is hidden now, so no visible row is
    // checked.
    EXPECT_TRUE(checkedRows(session).isEmpty());
    session.screenshot(u"category-picker-filtered-"_s + QString::fromLatin1(layout.name));

    // Nothing matches: the empty text.
    for (QChar c : u"zzz"_s)
        QTest::keyClick(session.window(), c.toLatin1());
    // The new keys follow the earlier ones, so the field now holds "sportzzz".
    session.settle();
    EXPECT_TRUE(rowTexts(session).isEmpty());
    EXPECT_TRUE(visibleItem(session, u"categoryPickerEmpty"_s) != nullptr);

    // The clear button brings every row back.
    ASSERT_TRUE(test::clickVisible(session, u"iptvSearchClear"_s));
    session.settle();
    EXPECT_EQ(rowTexts(session).size(), 5);

    // A pick closes the picker and narrows the channels to the group.
    QQuickItem* kids = rowNamed(session, u"Kids"_s);
    ASSERT_NE(kids, nullptr);
    // The rows are made again when the list changes: keep the id, not the row.
    const QString kidsId = kids->property("categoryId").toString();
    session.click(kids);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !picker->isVisible(); }));
    // The list is reloaded after the pick, so the conditions are polled together. Two of the eight
    // channels remain, and they keep the raw group text although the row read "Kids".
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return tab->listCurrent() && tab->liveChannels().size() == 2 &&
               tab->liveChannels().at(0).group() == u"==== Kids ===="_s;
    }));

    // Opened again, the choice is checked; Back closes it and keeps the choice.
    screen->setProperty("panel", u"category"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return picker->isVisible(); }));
    EXPECT_EQ(checkedRows(session), QStringList{u"Kids"_s});
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !picker->isVisible(); }));
    EXPECT_EQ(tab->selectedCategoryId().value_or(QString()), kidsId);
}

// Runs the same body three times. The phone run uses the desktop interface in a narrow window, and
// only the tv run switches to the other interface.
INSTANTIATE_TEST_SUITE_P(Layouts, CategoryPickerScreen,
                         ::testing::Values(Layout{"desktop", u"desktop"_s, {1280, 800}},
                                           Layout{"phone", u"desktop"_s, {412, 915}},
                                           Layout{"tv", u"tv"_s, {1920, 1080}}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             // Without this function the runs would be named by index. With it a
                             // failure names the layout, for example ".../phone".
                             return std::string(info.param.name);
                         });

// Two sources: the live tab's source chip reads "All sources" without a dot; a filter on the
// coloured source shows its name and dot in its colour.
TEST(SourceFilterChipScreen, TheLiveTabsChipTakesTheFilteredSourcesColour) {
    // Runs through three states of one chip: no filter, a filter on a coloured source, and a
    // filter on a source without a colour. The chip pointer is kept throughout, while the dot and
    // the label are looked up again for each state.
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    IptvSource red = test::sourceOf(u"a"_s, IptvSourceType::m3u, u"Red source with a long name"_s);
    // Both sources must be in place before the colours are set, since a colour is stored by source
    // id.
    lib->sources().setSources({red, test::sourceOf(u"b"_s, IptvSourceType::m3u, u"Plain"_s)});
    test::runTask(lib->sources().setSourceColor(u"a"_s, u"#1E88E5"_s));
    // Source b has no colour, so a filter on it is active while no dot is due.
    test::runTask(lib->sources().setSourceColor(u"b"_s, std::nullopt));
    test::runTask(lib->live().replaceLiveSourceInDb(channels(u"a"_s, {u"News"_s}), u"a"_s));
    test::runTask(lib->live().replaceLiveSourceInDb(channels(u"b"_s, {u"Films"_s}), u"b"_s));
    session.router().go(u"/tv"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
    TvScreenState* tab = tabState(session);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->showSourceChip(); }));
    QQuickItem* chip = session.find(u"tvSourceChip"_s);
    ASSERT_NE(chip, nullptr);
    session.settle();
    EXPECT_FALSE(chip->property("active").toBool());
    EXPECT_EQ(visibleItem(session, u"sourceFilterChipDot"_s), nullptr);

    // The filter is set on the state object directly. The picker that a user would go through is
    // only checked for opening, at the end.
    tab->pickSources({u"a"_s});
    ASSERT_TRUE(ScreenSession::waitFor([&] { return chip->property("active").toBool(); }));
    session.settle();
    EXPECT_EQ(tab->sourceChipColor(), u"#1E88E5"_s);
    QQuickItem* dot = visibleItem(session, u"sourceFilterChipDot"_s);
    ASSERT_NE(dot, nullptr);
    // The dot's QML colour is compared as a QColor, so the spelling of the hex string does not
    // matter: "#1E88E5" is 0x1E, 0x88, 0xE5.
    EXPECT_EQ(dot->property("color").value<QColor>(), QColor(0x1E, 0x88, 0xE5));
    QQuickItem* label = visibleItem(session, u"sourceFilterChipLabel"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("text").toString(), u"Red source with a long name"_s);
    EXPECT_LE(label->width(), 96.0); // cut with an ellipsis
    // The text property holds the full name even when less is drawn. Only the width and this flag
    // show that the label was cut.
    EXPECT_TRUE(label->property("truncated").toBool());
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(0x1E, 0x88, 0xE5));
    session.screenshot(u"source-filter-chip-live-desktop"_s);

    // The source without a colour: active, no dot, the label in the application accent.
    tab->pickSources({u"b"_s});
    // Waits for the text, not for the active flag: the flag is already true from source a and
    // would let the test go on too early.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return test::visibleText(session, u"sourceFilterChipLabel"_s) == u"Plain"_s; }));
    session.settle();
    EXPECT_TRUE(chip->property("active").toBool());
    EXPECT_EQ(visibleItem(session, u"sourceFilterChipDot"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"sourceFilterChipLabel"_s)->property("color").value<QColor>(),
              QColor(0xE1, 0x1D, 0x48));

    // The chip opens the source picker.
    session.click(chip);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return session.find(u"TvScreen"_s)->property("panel").toString() == u"sources"_s; }));
}

// The edit form's swatches: the source's colour selected; a palette swatch stores "#RRGGBB" at
// once, the no-colour swatch clears it.
TEST(SourceColorSwatchScreen, TheEditFormStoresThePickedColour) {
    // Starts from a stored colour, replaces it and then clears it. After each click the stored
    // source is polled first and the selected swatch second, so a swatch that only looks selected
    // does not pass.
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    lib->sources().setSources({test::sourceOf(u"a"_s, IptvSourceType::m3u, u"First"_s)});
    // The hex letters are lower case here, and the matching swatch must still come up as selected.
    test::runTask(lib->sources().setSourceColor(u"a"_s, u"#e53935"_s));
    session.router().push(u"/sources"_s);
    // The swatches are reached as a user would reach them: the menu button of the source, then its
    // edit entry, then the form.
    ASSERT_TRUE(test::waitVisible(session, u"sourceMenuButton"_s));
    ASSERT_TRUE(test::clickVisible(session, u"sourceMenuButton"_s));
    ASSERT_TRUE(test::clickVisible(session, u"sourceMenu_edit"_s));
    ASSERT_TRUE(test::waitVisible(session, u"sourceColorSwatches"_s));
    session.settle();
    // A function and not a stored list, so each use sees the swatches that exist at that moment.
    const auto swatches = [&] { return visibleInOrder(session, u"sourceColorSwatch"_s); };
    // One wrapping row: order by position along the row, then down.
    const auto ordered = [&] {
        QList<QQuickItem*> out = swatches();
        // The helper sorts by y alone, which leaves swatches of one line in no fixed order. Adding
        // x gives reading order, even when the row wraps in a narrow form.
        std::stable_sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
            const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return out;
    };
    // Index 0 is the swatch without a colour, and the ten colours follow at 1 to 10.
    ASSERT_EQ(swatches().size(), 11);
    // Gives the first selected position in reading order, or -1 if none is selected, which matches
    // no index expected below.
    const auto selectedIndex = [&] {
        const QList<QQuickItem*> all = ordered();
        for (int i = 0; i < all.size(); ++i)
            if (all[i]->property("selected").toBool()) return i;
        return -1;
    };
    EXPECT_EQ(selectedIndex(), 1);
    session.screenshot(u"source-color-swatches-desktop"_s);

    // The sixth colour (blue) is stored at once.
    session.click(ordered().at(6));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        // Reads the source again at each poll, because the click stores the colour asynchronously.
        // A missing source counts as not yet done.
        const std::optional<IptvSource> s = lib->sources().sourceById(u"a"_s);
        return s && s->color() == u"#1E88E5"_s;
    }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return selectedIndex() == 6; }));

    // No colour clears it.
    session.click(ordered().at(0));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        const std::optional<IptvSource> s = lib->sources().sourceById(u"a"_s);
        // Accepts both an absent colour and an empty one as cleared.
        return s && s->color().value_or(QString()).isEmpty();
    }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return selectedIndex() == 0; }));
    session.screenshot(u"source-color-swatches-cleared-desktop"_s);
}

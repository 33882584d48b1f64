// The live list as lines of its columns for a view of lines, and one row of it as properties for
// a row item that such a view places itself; the list's refreshes held while no view shows it.

#include "ui/models/live_channel_cell.h"
#include "ui/models/live_channel_lines.h"
#include "ui/models/live_channel_list_model.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

QList<MediaItem> channels(int from, int n) {
    QList<MediaItem> out;
    for (int i = from; i < from + n; ++i)
        out.append(MediaItem({.id = u"c"_s + QString::number(i),
                              .title = u"Channel "_s + QString::number(i),
                              .playUrl = u"http://127.0.0.1/"_s + QString::number(i),
                              .kind = MediaKind::live}));
    return out;
}

TEST(LiveChannelLines, LinesFollowTheRowsAndTheColumns) {
    const struct {
        const char* name;
        int rows;
        int columns;
        int lines;
    } cases[] = {
        {"no rows", 0, 2, 0},
        {"one column", 5, 1, 5},
        {"full lines", 6, 3, 2},
        {"a partial last line", 7, 3, 3},
        {"fewer rows than columns", 2, 4, 1},
        {"no columns counts as one", 3, 0, 3},
    };
    for (const auto& c : cases) {
        LiveChannelListModel list;
        list.setChannels(channels(0, c.rows));
        LiveChannelLines lines;
        lines.setColumns(c.columns);
        lines.setRows(&list);
        EXPECT_EQ(lines.count(), c.lines) << c.name;
        EXPECT_EQ(lines.model()->rowCount(), c.lines) << c.name;
        EXPECT_EQ(lines.rowCount(), c.rows) << c.name;
    }
}

TEST(LiveChannelLines, RowsAddedAtTheEndAddLinesAnythingElseReadsThemAgain) {
    LiveChannelListModel list;
    list.setChannels(channels(0, 5));
    LiveChannelLines lines;
    QAbstractItemModelTester tester(lines.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    lines.setColumns(2);
    lines.setRows(&list);
    ASSERT_EQ(lines.count(), 3);
    QSignalSpy inserted(lines.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(lines.model(), &QAbstractItemModel::modelReset);
    QSignalSpy counted(&lines, &LiveChannelLines::countChanged);

    // A page that fills the partial line and adds two: the lines before stay, two come.
    list.appendChannels(channels(5, 4));
    EXPECT_EQ(lines.count(), 5);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 4);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(counted.count(), 1);

    // One row that only fills the last line: no line comes, the rows held are one more.
    list.appendChannels(channels(9, 1));
    EXPECT_EQ(lines.count(), 5);
    EXPECT_EQ(lines.rowCount(), 10);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(counted.count(), 2);

    // A new list, and new columns: the lines are read again.
    list.setChannels(channels(0, 3));
    EXPECT_EQ(lines.count(), 2);
    EXPECT_EQ(reset.count(), 1);
    lines.setColumns(3);
    EXPECT_EQ(lines.count(), 1);
    EXPECT_EQ(reset.count(), 2);
    lines.setRows(nullptr);
    EXPECT_EQ(lines.count(), 0);
}

TEST(LiveChannelCell, ARowsValuesFollowItsPlaceAndTheList) {
    LiveChannelListModel list;
    list.setChannels(channels(0, 3));
    LiveChannelCell cell;
    QSignalSpy changed(&cell, &LiveChannelCell::valuesChanged);
    EXPECT_FALSE(cell.valid());
    cell.setRows(&list);
    EXPECT_FALSE(cell.valid()) << "no row yet";
    cell.setRow(1);
    EXPECT_TRUE(cell.valid());
    EXPECT_EQ(cell.title(), u"Channel 1"_s);
    EXPECT_EQ(cell.title(), list.data(list.index(1), MediaItemListModel::TitleRole).toString());
    EXPECT_EQ(cell.progress(), list.data(list.index(1), MediaItemListModel::ProgressRole).toDouble());
    EXPECT_FALSE(cell.favorite());
    const int afterPlace = int(changed.count());

    // Another row of the same list, and a page added after it (nothing it shows changes).
    cell.setRow(2);
    EXPECT_EQ(cell.title(), u"Channel 2"_s);
    EXPECT_EQ(changed.count(), afterPlace + 1);
    list.appendChannels(channels(3, 2));
    EXPECT_EQ(changed.count(), afterPlace + 1);

    // Its row in place with new values, then a shorter list: past its end it reads empty.
    list.updateRows({{channels(10, 1).first(), {}},
                     {channels(11, 1).first(), {}},
                     {channels(12, 1).first(), {}},
                     {channels(13, 1).first(), {}},
                     {channels(14, 1).first(), {}}});
    EXPECT_EQ(cell.title(), u"Channel 12"_s);
    list.setChannels(channels(0, 2));
    EXPECT_FALSE(cell.valid());
    EXPECT_EQ(cell.title(), QString());
    cell.setRow(0);
    EXPECT_EQ(cell.title(), u"Channel 0"_s);
    cell.setRows(nullptr);
    EXPECT_FALSE(cell.valid());
}

// A refresh tells the views once, on the loop's next pass; held (its page hidden) it tells them
// nothing until the rows show again, and then once however many came.
TEST(LiveChannelListModel, ARefreshWhileHeldIsToldOnceTheRowsShow) {
    LiveChannelListModel list;
    list.setChannels(channels(0, 3));
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    const auto pass = [] { QCoreApplication::processEvents(); };

    list.refreshLive();
    list.refreshLive();
    EXPECT_EQ(changed.count(), 0) << "told on the next pass, not at once";
    pass();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 2);

    const struct {
        const char* name;
        std::function<void()> whileHeld;
        int toldWhileHeld;
        int toldOnShow;
    } cases[] = {
        {"nothing came", [] {}, 0, 0},
        {"refreshes came",
         [&] {
             list.refreshLive();
             list.refreshLive();
         },
         0, 1},
        {"a refresh posted before the hold", nullptr, 0, 1},
    };
    for (const auto& c : cases) {
        changed.clear();
        if (!c.whileHeld) list.refreshLive();
        list.setHeld(true);
        EXPECT_TRUE(list.held());
        if (c.whileHeld) c.whileHeld();
        pass();
        EXPECT_EQ(changed.count(), c.toldWhileHeld) << c.name;
        list.setHeld(false);
        pass();
        EXPECT_EQ(changed.count(), c.toldWhileHeld + c.toldOnShow) << c.name;
        pass();
        EXPECT_EQ(changed.count(), c.toldWhileHeld + c.toldOnShow) << c.name << ": told once";
    }

    // A row read while held is worked out afresh, not taken from before the refresh.
    list.setHeld(true);
    list.refreshLive();
    EXPECT_EQ(list.data(list.index(1), MediaItemListModel::TitleRole).toString(), u"Channel 1"_s);
    const qint64 computed = list.factsComputed();
    list.data(list.index(2), LiveChannelListModel::NextLineRole);
    EXPECT_EQ(list.factsComputed(), computed + 1);
}

} // namespace
} // namespace zelv

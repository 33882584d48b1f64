// The live list's shelves as runs of rows, and one run of rows as a model of its own for a
// section of a sectioned view.

#include "ui/models/live_channel_list_model.h"
#include "ui/models/live_channel_row_range.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// Ids and titles count up from 0, so a title names its row and a longer list starts with the same
// channels as a shorter one.
QList<MediaItem> channels(int n) {
    QList<MediaItem> out;
    for (int i = 0; i < n; ++i)
        out.append(MediaItem({.id = u"c"_s + QString::number(i),
                              .title = u"Channel "_s + QString::number(i),
                              .playUrl = u"http://127.0.0.1/"_s + QString::number(i),
                              .kind = MediaKind::live}));
    return out;
}

// Each run is written as title@first+count, so B@2+1 is a run titled B that starts at row 2 and
// holds one row. The order is the model's own, so a wrong order fails the comparison too.
QString sectionsText(const LiveChannelListModel& model) {
    QStringList out;
    for (const QVariant& v : model.sections()) {
        const QVariantMap s = v.toMap();
        out << s.value(u"title"_s).toString() + u'@' + QString::number(s.value(u"first"_s).toInt()) + u'+' +
                   QString::number(s.value(u"count"_s).toInt());
    }
    return out.join(u", "_s);
}

// The role number is looked up by its name in the model's own roleNames(), so the same helper
// reads any model that publishes a "title" role.
QStringList titlesOf(const QAbstractItemModel& model) {
    const int role = model.roleNames().key("title");
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i, 0), role).toString();
    return out;
}

TEST(LiveChannelSections, ShelvesBecomeRunsOfRows) {
    const struct {
        const char* name;
        int rows;
        QStringList shelves;
        QString sections;
    } cases[] = {
        {"no shelves", 3, {}, {}},
        {"one shelf", 2, {u"Favorites"_s, u"Favorites"_s}, u"Favorites@0+2"_s},
        {"three shelves", 5, {u"A"_s, u"A"_s, u"B"_s, u"C"_s, u"C"_s}, u"A@0+2, B@2+1, C@3+2"_s},
        {"a title again later is a run of its own", 3, {u"A"_s, u"B"_s, u"A"_s}, u"A@0+1, B@1+1, A@2+1"_s},
        {"shelves not one per row are dropped", 3, {u"A"_s}, {}},
    };
    for (const auto& c : cases) {
        LiveChannelListModel model;
        QSignalSpy changed(&model, &LiveChannelListModel::sectionsChanged);
        model.setChannels(channels(c.rows), c.shelves);
        EXPECT_EQ(sectionsText(model), c.sections) << c.name;
        // The signal is expected once per setChannels(), also in the cases that end with no
        // sections.
        EXPECT_EQ(changed.count(), 1) << c.name;
    }
}

TEST(LiveChannelRowRange, ARunOfTheListsRowsFollowsTheList) {
    LiveChannelListModel list;
    list.setChannels(channels(6));
    LiveChannelRowRange range;
    // In Warning mode the tester logs a broken model contract as a warning and does not fail the
    // test. It watches the range through every change below.
    QAbstractItemModelTester tester(&range, QAbstractItemModelTester::FailureReportingMode::Warning);
    range.setRows(&list);
    range.setFirst(2);
    range.setRangeCount(3);
    EXPECT_EQ(titlesOf(range), (QStringList{u"Channel 2"_s, u"Channel 3"_s, u"Channel 4"_s}));
    EXPECT_EQ(range.count(), 3);
    EXPECT_EQ(range.roleNames(), list.roleNames());

    // A run past the list's end holds what there is; a new list is read again.
    QSignalSpy counted(&range, &LiveChannelRowRange::countChanged);
    // Rows 4 to 6 are asked for but the list ends at row 5, so two remain. The range keeps its
    // wish for three: with eight channels row 6 exists and comes back without another
    // setRangeCount().
    range.setFirst(4);
    EXPECT_EQ(titlesOf(range), (QStringList{u"Channel 4"_s, u"Channel 5"_s}));
    list.setChannels(channels(8));
    EXPECT_EQ(titlesOf(range), (QStringList{u"Channel 4"_s, u"Channel 5"_s, u"Channel 6"_s}));
    // The count went from 3 to 2 and back to 3, which needs at least two signals; more are
    // allowed.
    EXPECT_GE(counted.count(), 2);
    range.setRangeCount(0);
    EXPECT_EQ(range.count(), 0);
}

} // namespace
} // namespace zelv

/*
 * Checks the state behind the record dialog without showing a window: a suggestion, a length or a
 * picked end goes in, and the resulting window, labels and signals are read back. The start is not
 * set by itself but follows from end and length, and the window is held inside the archive. Time
 * comes from a clock function that the tests move by hand, which makes the limits exact.
 */
#include "ui/widgets/download/catchup_record_dialog_state.h"

#include "models/downloads/catchup_air_date.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// 20:07 is off the five-minute grid, so an end rounded down to 20:05 can be told apart from the
// time itself.
const DateTime kNow = DateTime::utc(2024, 3, 9, 20, 7);

MediaItem archive(int64_t catchupDays) {
    return MediaItem({.id = u"news"_s,
                      .title = u"News"_s,
                      .playUrl = u"http://iptv.test/live/1.ts"_s,
                      .kind = MediaKind::live,
                      .streamId = u"101"_s,
                      .catchupDays = catchupDays});
}

// Sets the local zone to UTC, because end labels and picked days and hours are local time; in
// another zone 20:05 would read differently. TearDown puts the zone back for the tests that
// follow.
class CatchupRecordDialogStateTest : public ::testing::Test {
protected:
    void SetUp() override { DateTime::setLocalZoneForTesting(QTimeZone::utc()); }
    void TearDown() override { DateTime::resetLocalZone(); }

    DateTime now = kNow;
    // The function reads the member at each call, so a test moves the dialog's time by assigning
    // now. It captures the fixture and must not be called after the test is over.
    std::function<DateTime()> clock() {
        return [this] { return now; };
    }
};

} // namespace

TEST_F(CatchupRecordDialogStateTest, OpensOnTheSuggestedLengthEndAndTitle) {
    struct Case {
        const char* name;
        int64_t catchupDays;
        std::optional<int> startMinutesBack;
        std::optional<int> length;
        std::optional<QString> title;
        int shownLength;
        QString end;
        QString estimate;
        QString info;
        QString shownTitle;
    };
    // The aired time picks the nearest length: 40 minutes lie closer to 30 than to 60, and 45,
    // halfway, goes up to 60. With 20, less than the shortest length, the suggested 90 stays. A
    // title of blanks counts as none, and blanks around a title are cut.
    const Case cases[] = {
        {"nothing suggested at 20:07", 7, std::nullopt, std::nullopt, std::nullopt, 60, u"2024-03-09 20:05"_s,
         u"Will download about 60 min"_s, u"Up to 7d catchup · max 4h per download"_s, u"News recording"_s},
        {"40 aired minutes of a 90-minute suggestion", 7, 40, 90, u"  Match  "_s, 30, u"2024-03-09 20:05"_s,
         u"Will download about 30 min"_s, u"Up to 7d catchup · max 4h per download"_s, u"Match"_s},
        {"20 aired minutes keep the 90", 7, 20, 90, u"   "_s, 90, u"2024-03-09 20:05"_s,
         u"Will download about 90 min"_s, u"Up to 7d catchup · max 4h per download"_s, u"News recording"_s},
        {"45 aired minutes snap to 60", 7, 45, 90, std::nullopt, 60, u"2024-03-09 20:05"_s,
         u"Will download about 60 min"_s, u"Up to 7d catchup · max 4h per download"_s, u"News recording"_s},
        {"a 30-day archive shows 30", 30, std::nullopt, std::nullopt, std::nullopt, 60, u"2024-03-09 20:05"_s,
         u"Will download about 60 min"_s, u"Up to 30d catchup · max 4h per download"_s, u"News recording"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DateTime> start;
        if (c.startMinutesBack) start = kNow.addSeconds(-int64_t(*c.startMinutesBack) * 60);
        CatchupRecordDialogState dialog(archive(c.catchupDays), u"News"_s, start, c.length, c.title, clock());
        EXPECT_EQ(dialog.lengthMinutes(), c.shownLength);
        EXPECT_EQ(dialog.endLabel(), c.end);
        // The start is counted back from the end, not taken from the suggestion: with 40 aired
        // minutes, 20:05 less 30 gives 19:35, not the suggested 19:27.
        EXPECT_EQ(dialog.start(), dialog.end().addSeconds(-int64_t(c.shownLength) * 60));
        EXPECT_EQ(dialog.estimate(), c.estimate);
        EXPECT_EQ(dialog.infoLine(), c.info);
        EXPECT_EQ(dialog.title(), c.shownTitle);
    }
    // The archive is held to 14 days, whatever the channel says.
    CatchupRecordDialogState deep(archive(30), u"News"_s, std::nullopt, std::nullopt, std::nullopt, clock());
    EXPECT_EQ(deep.earliestStart(), kNow.addSeconds(-14 * 86400));
}

TEST_F(CatchupRecordDialogStateTest, LengthsMoveTheStartAndPicksStayInsideTheArchive) {
    CatchupRecordDialogState dialog(archive(7), u"News"_s, std::nullopt, std::nullopt, std::nullopt, clock());
    QSignalSpy changed(&dialog, &CatchupRecordDialogState::changed);
    const DateTime earliest = kNow.addSeconds(-7 * 86400);
    ASSERT_EQ(dialog.lengths(), (QVariantList{30, 60, 90, 120, 180, 240}));

    // Only the six lengths are taken; the end stays where it is.
    const DateTime end = dialog.end();
    // 45 is not on the list, so it is dropped without a signal, whereas 45 aired minutes at
    // opening snap to 60.
    dialog.setLength(45);
    EXPECT_EQ(dialog.lengthMinutes(), 60);
    EXPECT_EQ(changed.count(), 0);
    dialog.setLength(240);
    EXPECT_EQ(dialog.end(), end);
    EXPECT_EQ(dialog.start(), end.addSeconds(-240 * 60));
    EXPECT_EQ(dialog.estimate(), u"Will download about 240 min"_s);

    struct Pick {
        const char* name;
        int length;
        int year, month, day, hour, minute;
        DateTime end;
    };
    const Pick picks[] = {
        {"inside the archive", 60, 2024, 3, 5, 12, 30, DateTime::utc(2024, 3, 5, 12, 30)},
        {"before the first allowed end", 60, 2024, 3, 1, 0, 0, earliest.addSeconds(60 * 60)},
        {"23:50 when the picking began at 20:07", 60, 2024, 3, 9, 23, 50, kNow},
        {"half an hour after the earliest start", 30, 2024, 3, 2, 20, 37, earliest.addSeconds(30 * 60)},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.name);
        // The length goes first, since the earliest end depends on it: the archive begins on 2
        // March at 20:07, so 60 minutes can't end before 21:07, nor 30 before 20:37. The last pick
        // leaves the end at 20:37, which the next step builds on.
        dialog.setLength(p.length);
        dialog.pickEnd(p.year, p.month, p.day, p.hour, p.minute);
        EXPECT_EQ(dialog.end(), p.end);
    }
    // Then the longest length: the end stays, the window starts at the earliest start and is
    // still 240 minutes, held back.
    dialog.setLength(240);
    // 240 minutes back from 20:37 would be 16:37, before the archive begins, so the window runs
    // from 20:07 to 00:07 and goes past end().
    EXPECT_EQ(dialog.end(), earliest.addSeconds(30 * 60));
    EXPECT_EQ(dialog.window().start, earliest);
    EXPECT_EQ(dialog.window().duration, Duration(std::chrono::minutes(240)));
    EXPECT_EQ(dialog.estimate(), u"Will download about 240 min"_s);
    EXPECT_EQ(dialog.infoLine(), u"Up to 7d catchup · max 4h per download (window will be clamped)"_s);

    // The picker's days run from the first allowed end's (four hours after the earliest start,
    // past midnight) to today's.
    const QVariantMap bounds = dialog.pickerBounds();
    EXPECT_EQ(bounds[u"last"_s].toMap()[u"day"_s].toInt(), 9);
    EXPECT_EQ(bounds[u"first"_s].toMap()[u"day"_s].toInt(), 3);
    // This is the end as it stands, 20:37, though 240 minutes allow none before 00:07.
    EXPECT_EQ(bounds[u"current"_s].toMap()[u"minute"_s].toInt(), 37);
    // "Now" moves on: the latest end a pick gives moves with it.
    now = kNow.addSeconds(600);
    dialog.pickEnd(2024, 3, 9, 23, 50);
    EXPECT_EQ(dialog.end(), kNow.addSeconds(600));
    // A pick that takes its time: the latest end is where the picking began.
    dialog.beginPick();
    now = kNow.addSeconds(900);
    // The clock says 20:22 by now, but beginPick kept 20:17. That value serves one pick: the
    // second pickEnd of 23:50 reads the clock again and gives 20:22.
    EXPECT_EQ(dialog.pickerBounds()[u"last"_s].toMap()[u"minute"_s].toInt(), 17);
    dialog.pickEnd(2024, 3, 9, 23, 50);
    EXPECT_EQ(dialog.end(), kNow.addSeconds(600));
    // The next pick begins afresh.
    dialog.pickEnd(2024, 3, 9, 23, 50);
    EXPECT_EQ(dialog.end(), kNow.addSeconds(900));
}

TEST_F(CatchupRecordDialogStateTest, AnswersOnce) {
    CatchupRecordDialogState dialog(archive(7), u"News"_s, std::nullopt, std::nullopt, std::nullopt, clock());
    QSignalSpy accepted(&dialog, &CatchupRecordDialogState::accepted);
    QSignalSpy closed(&dialog, &CatchupRecordDialogState::closed);
    dialog.setTitle(u"Evening"_s);
    dialog.download();
    dialog.download();
    dialog.cancel();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(dialog.title(), u"Evening"_s);

    // A second dialog, because the first has given its answer. Cancel closes it without accepting,
    // and a download after that sends nothing.
    CatchupRecordDialogState cancelled(archive(7), u"News"_s, std::nullopt, std::nullopt, std::nullopt,
                                       clock());
    QSignalSpy none(&cancelled, &CatchupRecordDialogState::accepted);
    QSignalSpy gone(&cancelled, &CatchupRecordDialogState::closed);
    cancelled.cancel();
    cancelled.download();
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(gone.count(), 1);
}

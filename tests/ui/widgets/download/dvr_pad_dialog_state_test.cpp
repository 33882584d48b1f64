/*
 * Checks the state behind a dialog that pads the download of a past or airing programme, with a
 * fixed clock passed in as a lambda. A table covers how the starting pads are limited and how the
 * estimate follows from programme length, pads and the present moment. Two more dialogs then go
 * through the pad steps, the answer with its two pads, and a cancel without one.
 */
#include "ui/widgets/download/dvr_pad_dialog_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

const DateTime kNow = DateTime::utc(2024, 3, 9, 20, 7);

EpgProgram programme(DateTime start, int minutes) {
    return EpgProgram({.channelId = u"one"_s,
                       .title = u"Evening News"_s,
                       .start = start,
                       .end = start.addSeconds(int64_t(minutes) * 60)});
}

MediaItem channel(int64_t catchupDays) {
    return MediaItem({.id = u"news"_s,
                      .title = u"News"_s,
                      .playUrl = u"http://iptv.test/live/1.ts"_s,
                      .kind = MediaKind::live,
                      .catchupDays = catchupDays});
}

} // namespace

TEST(DvrPadDialogState, PadsEstimateAndAnswer) {
    using std::chrono::minutes;
    struct Case {
        const char* name;
        DateTime start;
        int length;
        int64_t catchupDays;
        minutes before, after;
        int shownBefore, shownAfter;
        QString estimate;
    };
    // The estimate is pad, length, pad: 5 + 60 + 10 = 75 and, once -3 and 40 are limited, 0 + 60 +
    // 15 = 75. The airing programme began at 19:37, so its padded span runs from 19:32 to now,
    // 20:07, which is 35 minutes.
    const Case cases[] = {
        {"an hour long ago, the settings' 5 and 10", kNow.addSeconds(-2 * 86400), 60, 7, minutes(5),
         minutes(10), 5, 10, u"About 75 min with padding"_s},
        {"pads held to 0..15", kNow.addSeconds(-86400), 60, 7, minutes(-3), minutes(40), 0, 15,
         u"About 75 min with padding"_s},
        {"still on air: cut at now", kNow.addSeconds(-30 * 60), 60, 7, minutes(5), minutes(10), 5, 10,
         u"About 35 min with padding (clamped to archive / 4h limit)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DvrPadDialogState dialog(channel(c.catchupDays), programme(c.start, c.length), c.before, c.after,
                                 [] { return kNow; });
        EXPECT_EQ(dialog.padBefore(), c.shownBefore);
        EXPECT_EQ(dialog.padAfter(), c.shownAfter);
        EXPECT_EQ(dialog.estimate(), c.estimate);
        EXPECT_EQ(dialog.programmeTitle(), u"Evening News"_s);
    }

    DvrPadDialogState dialog(channel(7), programme(kNow.addSeconds(-86400), 60), minutes(15), minutes(0),
                             [] { return kNow; });
    QSignalSpy accepted(&dialog, &DvrPadDialogState::accepted);
    QSignalSpy closed(&dialog, &DvrPadDialogState::closed);
    dialog.setPadBefore(16);
    EXPECT_EQ(dialog.padBefore(), 15) << "no step past 15";
    dialog.setPadAfter(-1);
    EXPECT_EQ(dialog.padAfter(), 0) << "no step under 0";
    // 15 + 60 + 3 = 78: the estimate follows the changed pad.
    dialog.setPadAfter(3);
    EXPECT_EQ(dialog.estimate(), u"About 78 min with padding"_s);
    // The first answer settles the dialog, so the cancel that follows sends neither signal again.
    dialog.download();
    dialog.cancel();
    // Has to stop the test on failure, since first() needs a non-empty list.
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted.first().at(0).toInt(), 15);
    EXPECT_EQ(accepted.first().at(1).toInt(), 3);
    EXPECT_EQ(closed.size(), 1) << "answered once";

    DvrPadDialogState cancelled(channel(7), programme(kNow.addSeconds(-86400), 60), minutes(5), minutes(10),
                                [] { return kNow; });
    QSignalSpy none(&cancelled, &DvrPadDialogState::accepted);
    cancelled.cancel();
    EXPECT_EQ(none.size(), 0);
}

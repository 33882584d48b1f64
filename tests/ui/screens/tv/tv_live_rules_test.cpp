// The fixed rules of the television live overlay: the Back and arrow decisions, the browse
// panes' widths and programme rules, the info bar's badge and number, and the live playhead.

#include "ui/screens/tv/tv_live_browse_rules.h"
#include "ui/screens/tv/tv_live_info_text.h"
#include "ui/screens/tv/tv_live_keymap.h"
#include "ui/widgets/player/live_dvr_playhead.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// Each row pins one layer in the order Back peels them: an open panel outranks the chrome, and the
// chrome outranks leaving. With a panel open the chrome flag does not save the panel: {true,
// false, true} closes the overlay and leaves the chrome for the next press.
TEST(TvLiveKeymap, BackStepsThroughTheLayersBeforeLeaving) {
    struct Case {
        bool panel, steppedBack, chrome;
        TvLiveBackAction expected;
    } const cases[] = {
        {true, true, false, TvLiveBackAction::popSettingsPage},
        {true, false, true, TvLiveBackAction::closeOverlay},
        {false, false, true, TvLiveBackAction::hideChrome},
        {false, false, false, TvLiveBackAction::leaveWatch},
        // A settings page stepped back only counts while a panel is open.
        {false, true, false, TvLiveBackAction::leaveWatch},
    };
    // The expectations do not stop the loop, so a single run reports each failing row. The three
    // flags streamed after the check identify the row, for example 011 for no panel, a page
    // stepped back and chrome showing.
    for (const Case& c : cases)
        EXPECT_EQ(tvLiveBackAction(c.panel, c.steppedBack, c.chrome), c.expected)
            << c.panel << c.steppedBack << c.chrome;
}

// The flag given to tvLiveDpadAction hands Left back to the transport controls, where it moves the
// focus instead of opening a list. For the vertical keys either flag alone is enough to zap; only
// with both false does the first press just reveal the chrome.
TEST(TvLiveKeymap, ArrowsOpenTheListsUnlessTheControlsAreOpen) {
    EXPECT_EQ(tvLiveDpadAction(Qt::Key_Left, false), TvLiveDpadAction::openChannels);
    EXPECT_EQ(tvLiveDpadAction(Qt::Key_Right, false), TvLiveDpadAction::openRecents);
    EXPECT_EQ(tvLiveDpadAction(Qt::Key_Left, true), TvLiveDpadAction::transportFocus);
    EXPECT_EQ(tvLiveVerticalZapAction(false, false), TvLiveVerticalZapAction::revealChrome);
    EXPECT_EQ(tvLiveVerticalZapAction(true, false), TvLiveVerticalZapAction::zap);
    EXPECT_EQ(tvLiveVerticalZapAction(false, true), TvLiveVerticalZapAction::zap);
}

// The table fits six programmes for each archive day, held between 12 and 48: 3 days give 18, 7
// give 42 and 8 give 48, while 0 and 1 are lifted to 12 and 30 is cut to 48. Without catch-up the
// days do not count, so 5 days still give 8.
TEST(TvLiveBrowseRules, EarlierProgrammesFollowTheArchiveDays) {
    struct Case {
        int64_t days;
        bool catchup;
        int expected;
    } const cases[] = {
        {5, false, 8}, {0, true, 12}, {1, true, 12}, {2, true, 12},  {3, true, 18},
        {5, true, 30}, {7, true, 42}, {8, true, 48}, {14, true, 48}, {30, true, 48},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvLiveBrowseEpgBeforeCount(c.days, c.catchup), c.expected) << c.days << " " << c.catchup;
}

TEST(TvLiveBrowseRules, SelectingAProgrammeWatchesReplaysOrDoesNothing) {
    const DateTime now = DateTime::utc(2026, 5, 1, 20, 30);
    // Builds a programme on the same day as now from whole UTC hours, so a case reads as an hour
    // range. With now at 20:30, 20 to 21 is running, 22 to 23 is still to come and 18 to 19 is
    // over.
    const auto programme = [](int fromHour, int toHour, bool archive) {
        return EpgProgram(EpgProgram::Data{.channelId = u"c"_s,
                                           .title = u"News"_s,
                                           .start = DateTime::utc(2026, 5, 1, fromHour),
                                           .end = DateTime::utc(2026, 5, 1, toHour),
                                           .hasArchive = archive});
    };
    // Time is decided before the archive: a future programme yields none even with both archive
    // flags set. For a past one, either the programme's own flag or the channel's catch-up is
    // enough to replay it, and with neither there is nothing to play.
    struct Case {
        EpgProgram p;
        bool catchup;
        TvLiveBrowseProgramAction expected;
    } const cases[] = {
        {programme(20, 21, false), false, TvLiveBrowseProgramAction::watchLive},
        {programme(22, 23, true), true, TvLiveBrowseProgramAction::none},
        {programme(18, 19, false), false, TvLiveBrowseProgramAction::none},
        {programme(18, 19, true), false, TvLiveBrowseProgramAction::playCatchup},
        {programme(18, 19, false), true, TvLiveBrowseProgramAction::playCatchup},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvLiveBrowseProgramAction(c.catchup, now, c.p), c.expected)
            << c.p.start().toIsoString().toStdString();
    // The end is excluded: a programme ending now has ended.
    EXPECT_EQ(tvLiveBrowseProgramAction(true, DateTime::utc(2026, 5, 1, 21), programme(20, 21, false)),
              TvLiveBrowseProgramAction::playCatchup);
}

// The flag changes only the details' width. At 1920 it grows from 420 to 710, which is 290 more,
// the 280 of the sections and 10 on top. At 600 wide the sections still report 132, yet the
// channels and details alone take 220 + 322 = 542, which fits the window.
TEST(TvLiveBrowseRules, TheDetailsWidenIntoTheSectionsRoom) {
    const TvLiveBrowseLayout wide = TvLiveBrowseLayout::of({1920, 1080}, false);
    EXPECT_DOUBLE_EQ(wide.sectionsWidth, 280);
    EXPECT_DOUBLE_EQ(wide.channelsWidth, 520);
    EXPECT_DOUBLE_EQ(wide.detailsWidth, 420);
    EXPECT_DOUBLE_EQ(TvLiveBrowseLayout::of({1920, 1080}, true).detailsWidth, 710);
    const TvLiveBrowseLayout narrow = TvLiveBrowseLayout::of({600, 400}, true);
    EXPECT_DOUBLE_EQ(narrow.sectionsWidth, 132);
    EXPECT_DOUBLE_EQ(narrow.channelsWidth, 220);
    EXPECT_DOUBLE_EQ(narrow.detailsWidth, 322);
}

// The delay is cut to whole seconds: 75000 ms is 75 s, shown as 1:15, and 3725000 ms is 1 h 2 min
// 5 s, where the minutes gain a leading zero. At the edge the delay is ignored, so 90000 ms still
// reads LIVE. Off the edge even 400 ms keeps its sign and reads 0:00.
TEST(TvLiveInfoText, BadgeAndNumber) {
    struct Case {
        bool edge, playing;
        milliseconds delay;
        QString expected;
    } const cases[] = {
        {false, true, milliseconds(75000), u"−1:15"_s}, {false, true, milliseconds(3725000), u"−1:02:05"_s},
        {false, true, milliseconds(400), u"−0:00"_s},   {true, true, milliseconds(90000), u"LIVE"_s},
        {true, false, milliseconds(0), u"PAUSED"_s},
    };
    // The badge uses the typographic minus sign, while the scrub labels tested further down use
    // the ASCII hyphen. The two strings look alike but do not compare equal.
    for (const Case& c : cases)
        EXPECT_EQ(tvLiveBadgeText(c.edge, c.playing, c.delay), c.expected) << c.expected.toStdString();
    // The argument is a zero-based index: 0 is shown as 1, and -1, for no position, becomes a
    // dash.
    EXPECT_EQ(tvLiveChannelNumberText(-1), u"—"_s);
    EXPECT_EQ(tvLiveChannelNumberText(0), u"1"_s);
}

// Under one second behind, the DVR label drops the time and shows the hint, or the title after
// "DVR" when there is one. From there on the delay leads and the clock time follows in brackets.
TEST(LiveDvrPlayhead, LabelsInBothScrubModes) {
    const QString hint = u"DVR · scrub to go back"_s;
    EXPECT_EQ(formatLiveDvrScrubLabel(u"20:15"_s, milliseconds(900), hint, u"LIVE"_s, std::nullopt), hint);
    EXPECT_EQ(formatLiveDvrScrubLabel(u"20:15"_s, milliseconds(900), hint, u"LIVE"_s, u"News"_s),
              u"DVR · News"_s);
    EXPECT_EQ(formatLiveDvrScrubLabel(u"20:15"_s, milliseconds(75000), hint, u"LIVE"_s, std::nullopt),
              u"-1:15 (20:15)"_s);
    EXPECT_EQ(formatLiveDvrScrubLabel(u"20:15"_s, milliseconds(3725000), hint, u"LIVE"_s, u"News"_s),
              u"-1:02:05 · News (20:15)"_s);
    // A negative delay, a position ahead of live, is treated as live and does not print a doubled
    // sign.
    EXPECT_EQ(formatPlayheadDelay(milliseconds(-5000), u"LIVE"_s), u"LIVE"_s);
    EXPECT_EQ(formatPlayheadDelay(milliseconds(600000), u"LIVE"_s), u"-10:00"_s);
    // In programme mode the edge flag wins over the delay, so 90000 ms still reads LIVE. Without
    // the flag a delay below one second, here 500 ms, also counts as live.
    EXPECT_EQ(formatLiveProgramScrubLabel(true, u"20:15"_s, u"LIVE"_s, milliseconds(90000), u"News"_s),
              u"LIVE · News · 20:15"_s);
    EXPECT_EQ(formatLiveProgramScrubLabel(false, u"20:15"_s, u"LIVE"_s, milliseconds(90000), u"News"_s),
              u"-1:30 · News · 20:15"_s);
    EXPECT_EQ(formatLiveProgramScrubLabel(false, u"20:15"_s, u"LIVE"_s, milliseconds(500), u"News"_s),
              u"LIVE · News · 20:15"_s);
}

// The result is a fraction of the bar, 0 at its start and 1 at the live end. Fields left out of
// the braces keep their defaults, so each call names just the inputs that decide it.
TEST(LiveDvrPlayhead, WhereTheMarkerStands) {
    // A preview pins the marker to the live end, although the DVR progress says 0.2 and the edge
    // flag is off.
    EXPECT_EQ(livePlayheadProgress(
                  {.atLiveEdge = false, .canLiveDvr = true, .previewOnly = true, .liveDvrProgress = 0.2}),
              1);
    // The programme scrubber without a known elapsed part starts at 0, whereas a stream without
    // DVR and without that value stands at 1. Once the elapsed part is known, as with 0.4 below,
    // it is used as it is.
    EXPECT_EQ(livePlayheadProgress({.usesProgramScrubber = true}), 0);
    EXPECT_EQ(livePlayheadProgress({.canLiveDvr = false}), 1);
    EXPECT_DOUBLE_EQ(livePlayheadProgress({.canLiveDvr = false, .programElapsed = 0.4}), 0.4);
    // The same DVR progress of 0.3 is overridden at the live edge and counts only away from it.
    EXPECT_EQ(livePlayheadProgress({.atLiveEdge = true, .canLiveDvr = true, .liveDvrProgress = 0.3}), 1);
    EXPECT_DOUBLE_EQ(livePlayheadProgress({.atLiveEdge = false, .canLiveDvr = true, .liveDvrProgress = 0.3}),
                     0.3);
}

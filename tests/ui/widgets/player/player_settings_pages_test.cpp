// The television settings overlay's pages: the focus and label rules, and the pages over a
// playback state with nothing special open (no tracks, variants or time-shift).

#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "ui/widgets/player/player_settings_pages.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Checks the rules that choose focus, labels and boost steps for the settings overlay, then drives
// PlayerSettingsPages over a bare PlaybackProvider. Tests that change the playback directly call
// refresh or openPage before reading the rows again. Where activating a row changes boost or
// statistics, they run the event loop until the row shows it. Rows are compared through their
// keys, and leaving the overlay is observed through the closeRequested signal.
QStringList keysOf(const PlayerSettingsPages& pages) {
    QStringList keys;
    for (const auto& row : pages.rows())
        keys << row.key;
    return keys;
}

// Gathers the ticked rows. An empty list is a valid result: the boost page has no tick when the
// value lies between two steps.
QStringList checkedOf(const PlayerSettingsPages& pages) {
    QStringList keys;
    for (const auto& row : pages.rows())
        if (row.selected) keys << row.key;
    return keys;
}

// A valid index wins. Otherwise the fallback is used, held within the list: with five rows, 9
// becomes 4 and -3 becomes 0. A count of zero or less gives 0, so a caller must still check for an
// empty list before using the result.
TEST(PlayerSettingsPagesRules, AutofocusIndex) {
    struct Case {
        int count, index, fallback, expected;
    } cases[] = {
        {0, 3, 0, 0},  {-1, 0, 0, 0}, {5, 0, 0, 0},  {5, 4, 0, 4},   {5, 5, 0, 0},
        {5, -1, 0, 0}, {5, -1, 2, 2}, {5, -1, 9, 4}, {5, -1, -3, 0}, {1, -1, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playerSettingsAutofocusIndex(c.count, c.index, c.fallback), c.expected)
            << c.count << " " << c.index << " " << c.fallback;
}

TEST(PlayerSettingsPagesRules, SpeedLabelsAndFocus) {
    QStringList labels;
    // Whole speeds print without decimals and the others with two, unlike the speed picker's rows,
    // where one half reads 0.5x.
    for (double r : PlayerSettingsPages::kSpeeds)
        labels << playerSpeedLabel(r);
    EXPECT_EQ(labels, (QStringList{u"0.50x"_s, u"0.75x"_s, u"1x"_s, u"1.25x"_s, u"1.50x"_s, u"1.75x"_s,
                                   u"2x"_s, u"3x"_s}));
    // Focus wants a match within a small tolerance, not the nearest speed. 1.505 still counts as
    // 1.5x, but 2.02 is too far from 2x and falls back to index 2, the 1x row. For the same reason
    // 0.2 lands on 1x rather than on 0.5x.
    struct Case {
        double rate;
        int focus;
    } cases[] = {{1.0, 2}, {1.1, 2}, {1.5, 4}, {1.505, 4}, {3.0, 7}, {0.5, 0}, {0.2, 2}, {2.02, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(playerSpeedFocusIndex(c.rate), c.focus) << c.rate;
}

TEST(PlayerSettingsPagesRules, NearestBoostStep) {
    // Steps are 50 apart from 100 to 300, and values outside are held to the ends. A tie goes to
    // the lower step: 125 gives 100 and 175 gives 150, while 126 already gives 150.
    struct Case {
        double boost;
        int step;
    } cases[] = {{100, 100}, {180, 200}, {170, 150}, {175, 150}, {125, 100},
                 {126, 150}, {250, 250}, {300, 300}, {400, 300}, {50, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(nearestBoostStep(c.boost), c.step) << c.boost;
}

// The ids auto and no decide the label by themselves, whatever else is known. Otherwise height,
// title and bitrate are joined in that order, and the numbering callback is used when none of them
// yields text. In the full form a height falls to the class below it, so 1600 reads 1440p and 800
// reads 720p; the compact form prints the exact number.
TEST(PlayerSettingsPagesRules, VideoTrackLabels) {
    const auto number = [](const QString& id) -> QString { return u"Track "_s + id; };
    // The title is trimmed and left out when it equals the height text, so 2160p is not repeated
    // in compact form but does follow 4K in the full one. Bitrates arrive in bits per second and
    // are rounded to thousands: 2499600 becomes 2500 kbps.
    struct Case {
        QString id;
        std::optional<int> height;
        std::optional<int64_t> bitrate;
        QString title;
        bool compact;
        QString expected;
    } cases[] = {
        {u"auto"_s, 1080, 5000000, u"x"_s, true, u"Auto"_s},
        {u"no"_s, std::nullopt, std::nullopt, {}, true, u"Off"_s},
        {u"2"_s, 2160, std::nullopt, {}, false, u"4K"_s},
        {u"2"_s, 2160, std::nullopt, {}, true, u"2160p"_s},
        // Not compact, a height reads as its class.
        {u"2"_s, 2176, std::nullopt, {}, false, u"4K"_s},
        {u"2"_s, 2160, 14800000, u"2160p"_s, false, u"4K · 2160p · 14800 kbps"_s},
        {u"2"_s, 2160, 14800000, u"2160p"_s, true, u"2160p · 14800 kbps"_s},
        {u"4"_s, 1600, std::nullopt, {}, false, u"1440p"_s},
        {u"4"_s, 1088, std::nullopt, u"1080p"_s, false, u"1080p"_s},
        {u"4"_s, 1088, std::nullopt, {}, true, u"1088p"_s},
        {u"4"_s, 800, std::nullopt, {}, false, u"720p"_s},
        {u"4"_s, 480, std::nullopt, {}, false, u"480p"_s},
        {u"3"_s, 720, 2499600, u"720p"_s, true, u"720p · 2500 kbps"_s},
        {u"3"_s, 1080, std::nullopt, u" Main "_s, true, u"1080p · Main"_s},
        {u"hls:x"_s, std::nullopt, std::nullopt, u"  "_s, true, u"Track hls:x"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            playerVideoTrackLabel(u"Auto"_s, c.bitrate, c.height, c.id, u"Off"_s, c.title, number, c.compact),
            c.expected)
            << c.id.toStdString();
}

// The second argument selects the television wording. It changes the audio and scrubber titles, so
// both variants are checked for those two pages.
TEST(PlayerSettingsPagesRules, TelevisionPageTitles) {
    EXPECT_EQ(playerSettingsPageTitle(PlayerSettingsPage::root, true), u"Settings"_s);
    EXPECT_EQ(playerSettingsPageTitle(PlayerSettingsPage::audio, true), u"Audio"_s);
    EXPECT_EQ(playerSettingsPageTitle(PlayerSettingsPage::audio, false), u"Audio track"_s);
    EXPECT_EQ(playerSettingsPageTitle(PlayerSettingsPage::scrub, true), u"Live scrubber"_s);
    EXPECT_EQ(playerSettingsPageTitle(PlayerSettingsPage::scrub, false), u"Scrubber"_s);
    EXPECT_EQ(playerSettingsPageTitle(PlayerSettingsPage::msQuality, true), u"Stream quality"_s);
    EXPECT_EQ(playerSettingsPageTitle(PlayerSettingsPage::video, true), u"Adaptive quality"_s);
}

TEST(PlayerSettingsPagesTest, APlainStreamsRootFocusesVolumeBoost) {
    // Declared before the pages so that it is destroyed after them, since they are given a pointer
    // to it.
    PlaybackProvider playback;
    PlayerSettingsPages pages;
    pages.setPlayback(&playback);
    // Later tests activate root rows by position, 1 for aspect and 3 for statistics, and lean on
    // this order. Speed is missing until the host allows it, and then goes in front, which moves
    // the other rows down by one.
    EXPECT_EQ(keysOf(pages), (QStringList{u"boost"_s, u"aspect"_s, u"deinterlace"_s, u"stats"_s, u"sleep"_s,
                                          u"captions"_s}));
    EXPECT_EQ(pages.focusRow(), 0);
    EXPECT_EQ(pages.rows().at(0).value, u"Off"_s);
    EXPECT_EQ(pages.rows().at(4).value, u"Off"_s) << "no sleep timer";
    EXPECT_EQ(pages.rows().at(5).value, u"Presets, size, outline, colors"_s);
    // Speed is offered for on-demand (nothing open counts) when the host allows it.
    pages.setAllowSpeed(true);
    EXPECT_EQ(keysOf(pages).first(), u"speed"_s);
    EXPECT_EQ(pages.rows().first().value, u"1x"_s);
}

TEST(PlayerSettingsPagesTest, SleepValuesRoundMinutesUp) {
    PlaybackProvider playback;
    PlayerSettingsPages pages;
    pages.setPlayback(&playback);
    const auto sleepValue = [&] {
        for (const auto& row : pages.rows())
            if (row.key == u"sleep"_s) return row.value;
        return QString();
    };
    // Rounding up means a running timer does not read as 0m: 30 s shows 1m and 90 s shows 2m.
    playback.transport().setSleepTimer(std::chrono::seconds(30));
    pages.refresh();
    EXPECT_EQ(sleepValue(), u"1m left"_s);
    playback.transport().setSleepTimer(std::chrono::seconds(90));
    pages.refresh();
    EXPECT_EQ(sleepValue(), u"2m left"_s);
    // The page: the armed duration is checked; the first row clears and closes at once.
    playback.transport().setSleepTimer(std::chrono::minutes(30));
    pages.openPage(PlayerSettingsPage::sleep);
    EXPECT_EQ(checkedOf(pages), QStringList{u"sleep:30"_s});
    // Focus follows the ticked row, so the 30-minute choice sits at position 3.
    EXPECT_EQ(pages.focusRow(), 3);
    QSignalSpy closed(&pages, &PlayerSettingsPages::closeRequested);
    pages.activate(0);
    EXPECT_EQ(closed.size(), 1);
    // Once the timer is cleared there is no remaining time at all, which differs from a remaining
    // time of zero.
    EXPECT_FALSE(playback.transport().sleepRemaining());
    playback.transport().clearSleepTimer();
}

TEST(PlayerSettingsPagesTest, BoostPageFocusesTheNearestStepAndStaysOpen) {
    PlaybackProvider playback;
    PlayerSettingsPages pages;
    pages.setPlayback(&playback);
    // Focus goes to the nearest step, but a tick needs the exact value. At 180 the focus is on
    // 200, position 2, with nothing ticked; at 150 the focused row is ticked as well.
    struct Case {
        double boost;
        int focus;
        QStringList checked;
    } cases[] = {{180, 2, {}}, {170, 1, {}}, {150, 1, {u"boost:150"_s}}, {100, 0, {u"boost:100"_s}}};
    for (const Case& c : cases) {
        // The value is written straight into the state, so the page is opened anew to build its
        // rows from it.
        playback.state().volumeBoost = c.boost;
        pages.openPage(PlayerSettingsPage::boost);
        EXPECT_EQ(pages.focusRow(), c.focus) << c.boost;
        EXPECT_EQ(checkedOf(pages), c.checked) << c.boost;
    }
    QSignalSpy closed(&pages, &PlayerSettingsPages::closeRequested);
    pages.activate(3);
    // The new boost may reach the rows only after the event loop has run, so the test waits for
    // the tick before it checks that nothing closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checkedOf(pages) == QStringList{u"boost:250"_s}; }, 5000));
    EXPECT_EQ(closed.size(), 0) << "the boost page stays open";
    EXPECT_EQ(pages.page(), PlayerSettingsPage::boost);
    EXPECT_TRUE(pages.handleBack());
    EXPECT_EQ(pages.rows().at(0).value, u"250%"_s);
    EXPECT_EQ(pages.focusRow(), 0) << "back on the root focuses its first row";
}

TEST(PlayerSettingsPagesTest, BackOnAPageReturnsToTheRootAndOnTheRootPassesOn) {
    PlaybackProvider playback;
    PlayerSettingsPages pages;
    pages.setPlayback(&playback);
    QSignalSpy closed(&pages, &PlayerSettingsPages::closeRequested);
    // On the root handleBack returns false and emits nothing, leaving the key to the caller. The
    // back method used further down differs: on the root it asks to close.
    EXPECT_FALSE(pages.handleBack());
    EXPECT_TRUE(pages.onRoot());
    pages.activate(1); // aspect
    EXPECT_EQ(pages.page(), PlayerSettingsPage::aspect);
    EXPECT_EQ(pages.title(), u"Aspect"_s);
    EXPECT_EQ(checkedOf(pages), QStringList{u"aspect:fit"_s});
    // The close icon on a page goes back; on the root it closes.
    pages.back();
    EXPECT_TRUE(pages.onRoot());
    EXPECT_EQ(closed.size(), 0);
    pages.back();
    // Closing is just a request to the host. The object itself stays usable, as opening another
    // page right after shows.
    EXPECT_EQ(closed.size(), 1);
    // Five server qualities, data saver last.
    pages.openPage(PlayerSettingsPage::msQuality);
    const QStringList keys = keysOf(pages);
    // Stops here on a wrong count, because taking the last element of an empty list is not
    // allowed.
    ASSERT_EQ(keys.size(), 5);
    EXPECT_EQ(keys.last(), u"msQuality:dataSaver"_s);
    EXPECT_EQ(pages.rows().last().subtitle, u"~1.5 Mbps"_s);
}

TEST(PlayerSettingsPagesTest, StatisticsToggleStaysOnTheRoot) {
    PlaybackProvider playback;
    PlayerSettingsPages pages;
    pages.setPlayback(&playback);
    QSignalSpy closed(&pages, &PlayerSettingsPages::closeRequested);
    pages.activate(3);
    // The row is read afresh on each pass, as the toggle may rebuild the list while the event loop
    // runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.rows().at(3).value == u"On"_s; }, 5000));
    EXPECT_TRUE(pages.onRoot());
    EXPECT_EQ(closed.size(), 0);
}

} // namespace
} // namespace zelv::test

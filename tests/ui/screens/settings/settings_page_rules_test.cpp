// The rules of the general, appearance and playback pages that decide what a row shows.

#include "ui/screens/settings/appearance_page_view.h"
#include "ui/screens/settings/general_page_view.h"
#include "ui/screens/settings/playback_page_view.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

// Table-driven checks of static functions of the three page views, called without a window or a
// session. Each function turns a stored value into what a row shows: a segment, a number of
// minutes, a restart flag or a place in the language list. The tables go past both ends of the
// ranges, as with -3 and 40 here, and loop cases print their input on failure so that the failing
// row can be told.
TEST(SettingsPageRules, AheadCountsSelectTheirSegment) {
    // 0 clamps to 1, 40 to 10; 4 is not offered, so nothing is selected.
    const struct {
        int64_t stored;
        int segment;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, -1}, {5, 3}, {10, 4}, {40, 4}, {-3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PlaybackPageView::aheadSegmentFor(c.stored), c.segment) << c.stored;
}

TEST(SettingsPageRules, PadsShowWholeMinutesWithinTheStepper) {
    const struct {
        int64_t seconds;
        // Seconds are cut down to whole minutes, not rounded, and then held to 0 to 15: 659 s is
        // 10 min 59 s and gives 10, 1200 s is 20 min and gives 15.
        int minutes;
    } cases[] = {{0, 0}, {59, 0}, {300, 5}, {659, 10}, {900, 15}, {1200, 15}, {-60, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PlaybackPageView::padMinutesFor(c.seconds), c.minutes) << c.seconds;
}

TEST(SettingsPageRules, OnlyALayoutOtherThanTheLaunchOneNeedsARestart) {
    using P = LayoutModePreference;
    EXPECT_TRUE(AppearancePageView::restartNeeded(P::desktop, std::nullopt));
    EXPECT_FALSE(AppearancePageView::restartNeeded(P::auto_, std::nullopt)) << "none resolved counts as auto";
    EXPECT_FALSE(AppearancePageView::restartNeeded(P::tv, P::tv)) << "back to the launch value";
    // auto_ is compared as a value of its own, so it differs from a launch with desktop.
    EXPECT_TRUE(AppearancePageView::restartNeeded(P::auto_, P::desktop));
}

TEST(SettingsPageRules, ALegacyLocaleCodeTicksItsLanguage) {
    const QStringList& codes = GeneralPageView::languageCodes();
    // The expected indexes below are looked up in this list, so they follow its order; only its
    // length is fixed here.
    ASSERT_EQ(codes.size(), 19);
    const struct {
        QString locale;
        QString code;
    } cases[] = {{u"in"_s, u"id"_s},      {u"in_ID"_s, u"id"_s}, {u"pt_BR"_s, u"pt"_s},
                 {u"zh-Hant"_s, u"zh"_s}, {u"DE"_s, u"de"_s},    {u"uk_UA"_s, u"uk"_s}};
    for (const auto& c : cases)
        EXPECT_EQ(GeneralPageView::languageIndexFor(c.locale), codes.indexOf(c.code))
            << c.locale.toStdString();
    EXPECT_EQ(GeneralPageView::languageIndexFor(u""_s), -1) << "the system's language ticks no language";
    EXPECT_EQ(GeneralPageView::languageIndexFor(u"iw"_s), -1) << "Hebrew is not offered";
    EXPECT_EQ(GeneralPageView::nativeName(u"in"_s), u"Bahasa Indonesia"_s);
    // A code without a known name comes back unchanged.
    EXPECT_EQ(GeneralPageView::nativeName(u"xx"_s), u"xx"_s);
}

// What the now-playing banner shows for a programme at the playhead.

#include "models/epg_program.h"
#include "ui/widgets/player/now_playing_banner.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Checks nowPlayingBannerView by handing it a programme, a moment at the playhead and a live flag,
// then comparing the badge, texts and progress it returns. The fixture pins the local zone to
// Berlin before each test and resets it afterwards, because the times line prints local clock
// times. Guide entries come from one helper with a fixed channel and title, so the cases differ in
// times, flag and description alone.
class NowPlayingBannerTest : public ::testing::Test {
protected:
    void SetUp() override { DateTime::setLocalZoneForTesting(QTimeZone("Europe/Berlin")); }
    void TearDown() override { DateTime::resetLocalZone(); }
};

EpgProgram programme(const DateTime& start, const DateTime& end, std::optional<QString> description = {}) {
    return EpgProgram({.channelId = u"news.de"_s,
                       .title = u"News"_s,
                       .start = start,
                       .end = end,
                       .description = std::move(description)});
}

TEST_F(NowPlayingBannerTest, TimesProgressAndBadge) {
    const DateTime start = DateTime::local(2024, 3, 4, 20, 0);
    const DateTime end = DateTime::local(2024, 3, 4, 21, 0);
    struct Case {
        const char* name;
        EpgProgram programme;
        DateTime at;
        bool liveNow;
        QString badge;
        QString times;
        double progress;
    };
    // Progress is elapsed time over length, so 900 s of 3600 s gives 0.25. At 15:59 in, 44:01
    // remain and the seconds are dropped, hence 44m. Exactly at the end progress is already 0, not
    // 1, while the line still says 0m left. The day-long block has 1440 minutes to go before the
    // cap, and its end reads 20:00 again because no date is printed.
    const Case cases[] = {
        {"at the edge, a quarter in", programme(start, end), start.addSeconds(15 * 60), true, u"NOW"_s,
         u"20:00–21:00 · 45m left · Guide"_s, 0.25},
        {"behind the edge, minutes truncated", programme(start, end), start.addSeconds(15 * 60 + 59), false,
         u"DVR"_s, u"20:00–21:00 · 44m left · Guide"_s, (15 * 60 + 59) / 3600.0},
        {"at its very end", programme(start, end), end, true, u"NOW"_s, u"20:00–21:00 · 0m left · Guide"_s,
         0.0},
        {"after its end: no minutes", programme(start, end), end.addSeconds(60), false, u"DVR"_s,
         u"20:00–21:00 · Guide"_s, 0.0},
        {"a day-long block is held to 999 minutes", programme(start, start.addSeconds(24 * 3600)), start,
         true, u"NOW"_s, u"20:00–20:00 · 999m left · Guide"_s, 0.0},
    };
    for (const Case& c : cases) {
        const NowPlayingBannerView v = nowPlayingBannerView(c.programme, c.at, c.liveNow);
        EXPECT_EQ(v.badge, c.badge) << c.name;
        EXPECT_EQ(v.title, u"News"_s) << c.name;
        EXPECT_EQ(v.timesLine, c.times) << c.name;
        // A fraction such as 959/3600 has no exact double, so the comparison allows a tiny
        // difference.
        EXPECT_NEAR(v.progress, c.progress, 1e-9) << c.name;
    }
}

TEST_F(NowPlayingBannerTest, TheKeyNamesTheProgrammeAndTheDescriptionIsTrimmed) {
    const DateTime start = DateTime::utc(2024, 3, 4, 19, 0);
    const NowPlayingBannerView a =
        nowPlayingBannerView(programme(start, start.addSeconds(3600), u"  Headlines.\n"_s), start, true);
    // The channel alone would not do as a key: both programmes here run on one channel and differ
    // by their start.
    EXPECT_EQ(a.key, u"news.de|"_s + start.toIsoString());
    EXPECT_EQ(a.description, u"Headlines."_s);
    // Blank text is no description; the next programme has another key.
    const NowPlayingBannerView b = nowPlayingBannerView(
        programme(start.addSeconds(3600), start.addSeconds(7200), u"   "_s), start.addSeconds(3600), true);
    EXPECT_TRUE(b.description.isEmpty());
    EXPECT_NE(a.key, b.key);
}

} // namespace
} // namespace zelv::test

// The browse panel's guide window, rows and labels, and its on-demand meta line.

#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"
#include "ui/widgets/player_browse_panel_state.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using Row = PlayerBrowseRowsModel::Row;

class BrowsePanelTest : public ::testing::Test {
protected:
    // Headings and day labels depend on the local zone, so it is pinned for each test. The setting
    // is global and has to be reset, or later tests in the same process would inherit it.
    void SetUp() override { DateTime::setLocalZoneForTesting(QTimeZone("Europe/Berlin")); }
    void TearDown() override { DateTime::resetLocalZone(); }

    // Back-to-back half-hour programmes from `first`.
    static QList<EpgProgram> guide(const DateTime& first, int count) {
        // Programme i ends exactly where i + 1 starts, and its title carries its index, so "P48"
        // is the entry at 48.
        QList<EpgProgram> out;
        for (int i = 0; i < count; ++i)
            out.append(EpgProgram({.channelId = u"c"_s,
                                   .title = u"P%1"_s.arg(i),
                                   .start = first.addSeconds(i * 1800),
                                   .end = first.addSeconds((i + 1) * 1800)}));
        return out;
    }
};

TEST_F(BrowsePanelTest, EarlierProgrammesFollowTheArchiveDays) {
    struct Case {
        bool catchup;
        std::optional<int64_t> days;
        int earlier;
    };
    // Without catch-up the count is 8 whatever the days say. With it, the figures follow six a day
    // held between 12 and 48: 5 days give 30, 1 day would give 6 and is raised to 12, and 14 days
    // would give 84 and are cut to 48. Missing or zero days give the minimum.
    const Case cases[] = {
        {false, std::nullopt, 8},
        {false, 7, 8},
        {true, std::nullopt, 12},
        {true, 0, 12},
        {true, 1, 12},
        {true, 5, 30},
        {true, 8, 48},
        {true, 14, 48},
        {true, 30, 48},
    };
    for (const Case& c : cases)
        EXPECT_EQ(browseGuideEarlierCount(c.catchup, c.days), c.earlier)
            << c.catchup << " " << c.days.value_or(-1);
}

TEST_F(BrowsePanelTest, TheTwentyFourRowsEndFourAfterTheOneAiringNow) {
    // 48 earlier programmes, the one airing now, 4 later: 53 in all.
    const DateTime first = DateTime::local(2024, 3, 4, 0, 0);
    const QList<EpgProgram> all = guide(first, 53);
    // Ten minutes into P48. The window ends at 48 + 4 = 52 and holds 24 rows, so it starts at 29,
    // and P48 stands at 48 - 29 = 19.
    const DateTime now = all.at(48).start().addSeconds(600);
    const QList<EpgProgram> shown = browseGuideShown(all, now, 24);
    ASSERT_EQ(shown.size(), 24);
    EXPECT_EQ(shown.last().title(), u"P52"_s);
    EXPECT_EQ(shown.at(19).title(), u"P48"_s);
    EXPECT_TRUE(shown.at(19).isAiringAt(now));

    // A short guide is shown whole; an airing programme near the start keeps the start.
    EXPECT_EQ(browseGuideShown(guide(first, 13), now, 24).size(), 13);
    // P0 is airing, so a window ending four later would start at -19; it is held at 0 and still
    // filled to 24.
    const QList<EpgProgram> early = browseGuideShown(all, first.addSeconds(60), 24);
    ASSERT_EQ(early.size(), 24);
    EXPECT_EQ(early.first().title(), u"P0"_s);
    // Nothing airs (a gap after the last): the last one begun counts.
    const QList<EpgProgram> after = browseGuideShown(all, all.last().end().addSeconds(3600), 24);
    EXPECT_EQ(after.last().title(), u"P52"_s);
}

TEST_F(BrowsePanelTest, GuideRowsCarryHeadingsStatesAndIcons) {
    // 23:00 to 01:00 across midnight; now 23:40, the playhead (time-shifted) at 23:10.
    const QList<EpgProgram> programmes = guide(DateTime::local(2024, 3, 4, 23, 0), 4);
    const DateTime now = DateTime::local(2024, 3, 4, 23, 40);
    // The playhead is passed apart from the current time, so the playing row and the airing row
    // can differ. The last argument says whether there is an archive.
    const QList<Row> rows = browseGuideRows(programmes, now, DateTime::local(2024, 3, 4, 23, 10), true);
    // Four programmes and two day headings.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.at(0).kind, PlayerBrowseRowsModel::Heading);
    EXPECT_EQ(rows.at(0).title, u"Today · Mon 4 Mar"_s);
    EXPECT_EQ(rows.at(1).line, u"23:00–23:30 · Playing"_s);
    EXPECT_EQ(rows.at(1).tone, PlayerBrowseRowsModel::Playing);
    EXPECT_EQ(rows.at(1).icon, PlayerBrowseRowsModel::PlayIcon);
    // The programme ends at midnight, which is already the next day, so both dates are written
    // out. It stays under the heading of the day it starts on.
    EXPECT_EQ(rows.at(2).line, u"Mon 4 Mar 23:30 – Tue 5 Mar 00:00 · Now"_s);
    EXPECT_EQ(rows.at(2).tone, PlayerBrowseRowsModel::Airing);
    EXPECT_EQ(rows.at(2).icon, PlayerBrowseRowsModel::RestartIcon);
    EXPECT_EQ(rows.at(3).kind, PlayerBrowseRowsModel::Heading);
    EXPECT_EQ(rows.at(3).title, u"Tomorrow · Tue 5 Mar"_s);
    EXPECT_EQ(rows.at(4).line, u"00:00–00:30 · Upcoming"_s);
    EXPECT_EQ(rows.at(4).icon, PlayerBrowseRowsModel::NoIcon);
    // The source is the index in the programme list, not the row number: the two headings put
    // programme 3 in row 5.
    EXPECT_EQ(rows.at(5).source, 3);

    // At the live edge the airing row is the playing one; past rows without archive: no icon.
    const QList<Row> live = browseGuideRows(programmes, now, now, false);
    EXPECT_EQ(live.at(1).line, u"23:00–23:30 · Catchup"_s);
    EXPECT_EQ(live.at(1).icon, PlayerBrowseRowsModel::NoIcon);
    EXPECT_EQ(live.at(2).line, u"Mon 4 Mar 23:30 – Tue 5 Mar 00:00 · Playing · Live"_s);
    EXPECT_EQ(live.at(2).icon, PlayerBrowseRowsModel::LiveIcon);
}

TEST_F(BrowsePanelTest, CurrentWindowAndMetaLines) {
    const DateTime now = DateTime::local(2024, 3, 4, 20, 0);
    EXPECT_EQ(
        browseCurrentWindowLabel(DateTime::local(2024, 3, 4, 19, 0), DateTime::local(2024, 3, 4, 21, 0), now),
        u"Today · 19:00–21:00"_s);
    EXPECT_EQ(
        browseCurrentWindowLabel(DateTime::local(2024, 3, 3, 19, 0), DateTime::local(2024, 3, 3, 21, 0), now),
        u"Yesterday · 19:00–21:00"_s);
    EXPECT_EQ(
        browseCurrentWindowLabel(DateTime::local(2024, 3, 8, 19, 0), DateTime::local(2024, 3, 8, 21, 0), now),
        u"Fri 8 Mar · 19:00–21:00"_s);
    // A window that crosses midnight names both dates and drops "Today", although it starts today.
    EXPECT_EQ(
        browseCurrentWindowLabel(DateTime::local(2024, 3, 4, 23, 0), DateTime::local(2024, 3, 5, 1, 0), now),
        u"Mon 4 Mar 23:00 – Tue 5 Mar 01:00"_s);

    const MediaItem episode({.id = u"e"_s,
                             .title = u"Pilot"_s,
                             .playUrl = u"http://127.0.0.1/e"_s,
                             .kind = MediaKind::vod,
                             .seasonNumber = 1,
                             .episodeNumber = 2,
                             .resolution = u"1080p"_s});
    // Only the first three genres are kept, so "War" is left out, and season and episode are
    // padded to two digits.
    EXPECT_EQ(browseVodMetaLine(episode, 2021, {u"Drama"_s, u"Crime"_s, u"Thriller"_s, u"War"_s}, u"Panel"_s),
              u"S01E02 · 2021 · Drama · Crime · Thriller · 1080p · Panel"_s);
    const MediaItem bare({.id = u"f"_s, .title = u"Film"_s, .playUrl = u"x"_s, .kind = MediaKind::vod});
    // A source name of only a space counts as absent, so neither it nor a separator is left over.
    EXPECT_EQ(browseVodMetaLine(bare, std::nullopt, {}, u" "_s), QString());
}

} // namespace
} // namespace zelv::test

/*
 * Pins down where the mini player may appear, how large it is, what it says and where restoring it
 * leads. The first three tests call static rule functions that take all their inputs as arguments,
 * mostly through case tables, so a failure points to one rule. The last one drives a stateful host
 * through a recording frame scheduler and counts rebuilds, because there the timing matters as
 * much as the answer. Route changes go in through the setters, and the frame is then presented by
 * hand.
 */
#include "ui/screens/player/mini_player_rules.h"

#include "foundation/async/recording_frame_scheduler.h"
#include "ui/screens/player/persistent_mini_player_state.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/ui_localization.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(MiniPlayerRules, PathsAndRoom) {
    struct Case {
        const char* path;
        // The expected answer for two rules at once: hosting the dock, and insetting the page when
        // an item is visible off the television.
        bool hostsDock;
    };
    const Case cases[] = {
        {"/title", true},       {"/series", true},    {"/search", true}, {"/home", false},
        {"/player", false},     {"/tv/watch", false}, {"/cast", false},  {"/settings", false},
        {"/settings/x", false}, {"/settingsx", true}, // only the path below "/settings/" is a tab page
        {"/tv", false},         {"/catalog", false},  {"/music", false}, {"/library", false},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        // The first argument gates the whole table: with it false, even "/title" and "/search"
        // must refuse the dock.
        EXPECT_EQ(MiniPlayerRules::shouldHostDock(true, path), c.hostsDock) << c.path;
        EXPECT_FALSE(MiniPlayerRules::shouldHostDock(false, path)) << c.path;
        // Off the television the page then sits above the band; on it the card floats over it.
        EXPECT_EQ(MiniPlayerRules::shouldInflateMediaQuery(true, true, false, path), c.hostsDock) << c.path;
        EXPECT_FALSE(MiniPlayerRules::shouldInflateMediaQuery(true, true, true, path)) << c.path;
        // In picture-in-picture there is no visible item.
        EXPECT_FALSE(MiniPlayerRules::shouldInflateMediaQuery(false, true, false, path)) << c.path;
    }
    // The argument is added on top of a fixed 66, so 24 gives 66 + 24 = 90.
    EXPECT_EQ(MiniPlayerRules::bandHeight(0), 66);
    EXPECT_EQ(MiniPlayerRules::bandHeight(24), 90);

    // The large inset needs both flags; clearing either one falls back to 88.
    EXPECT_EQ(MiniPlayerRules::miniPlayerScrollBottomInset(true, true), 280);
    EXPECT_EQ(MiniPlayerRules::miniPlayerScrollBottomInset(true, false), 88);
    EXPECT_EQ(MiniPlayerRules::miniPlayerScrollBottomInset(false, true), 88);

    // These pairs fit 26 percent of the screen width held between 240 and 360: 1200 gives 312, 800
    // would give 208 and is raised to 240, 1600 would give 416 and is cut to 360.
    const std::pair<double, double> cards[] = {{800, 240}, {1200, 312}, {1600, 360}, {400, 240}, {3000, 360}};
    for (const auto& [screen, card] : cards)
        EXPECT_DOUBLE_EQ(MiniPlayerRules::tvCardWidth(screen), card) << screen;
}

TEST(MiniPlayerRules, Labels) {
    // The expected texts below, such as "Now playing" and "Radio", are English, so the cases hold
    // while this catalogue yields English.
    const AppLocalizations& l10n = uiLocalization().catalogue();
    // Season and number are optional so that a case can leave one out: the label then counts a
    // missing season as 1 and a missing episode as 0, giving S01E03 and S02E00. An episode title
    // equal to the series title, ignoring case, is left off, and without a series title in the
    // inputs the part of the subtitle before the dot serves.
    auto episode = [](std::optional<int64_t> season, std::optional<int64_t> number, QString title,
                      std::optional<QString> subtitle = std::nullopt) {
        return MediaItem({.id = u"e"_s,
                          .title = std::move(title),
                          .kind = MediaKind::vod,
                          .subtitle = std::move(subtitle),
                          .seasonNumber = season,
                          .episodeNumber = number,
                          .seriesId = u"s1"_s});
    };
    struct Case {
        const char* what;
        MediaItem item;
        MiniPlayerLabelInputs inputs;
        QString title;
        QString subtitle;
    };
    const MediaItem live({.id = u"c"_s, .title = u"News HD"_s, .kind = MediaKind::live});
    // Radio is recognised in two ways: here by the item's tag with audioOnly unset, and in the
    // last case by audioOnly on an item without tags.
    const MediaItem radio(
        {.id = u"r"_s, .title = u"Jazz"_s, .kind = MediaKind::live, .tags = QStringList{u"audio-only"_s}});
    const Case cases[] = {
        {"episode with a series",
         episode(1, 5, u"Pilot"_s),
         {.seriesTitle = u"Show"_s},
         u"Show"_s,
         u"S01E05 · Pilot"_s},
        {"episode titled as its series",
         episode(1, 5, u"SHOW"_s),
         {.seriesTitle = u"Show"_s},
         u"Show"_s,
         u"S01E05"_s},
        {"only an episode number",
         episode(std::nullopt, 3, u""_s),
         {.seriesTitle = u"Show"_s},
         u"Show"_s,
         u"S01E03"_s},
        {"only a season number",
         episode(2, std::nullopt, u""_s),
         {.seriesTitle = u"Show"_s},
         u"Show"_s,
         u"S02E00"_s},
        {"series from the subtitle",
         episode(1, 2, u"Two"_s, u"Other · S01"_s),
         {},
         u"Other"_s,
         u"S01E02 · Two"_s},
        {"live with a programme",
         live,
         {.liveTitle = u"News"_s, .programTitle = u"Evening news"_s},
         u"News"_s,
         u"Evening news"_s},
        {"live video without anything", live, {.liveTitle = u"News"_s}, u"News"_s, u"Now playing"_s},
        {"radio by its tags", radio, {.liveTitle = u"Jazz"_s}, u"Jazz"_s, u"Radio"_s},
        {"audio-only stream", live, {.liveTitle = u"News"_s, .audioOnly = true}, u"News"_s, u"Radio"_s},
    };
    for (const Case& c : cases) {
        const MiniPlayerLabels labels = MiniPlayerRules::labels(l10n, c.item, c.inputs);
        EXPECT_EQ(labels.title, c.title) << c.what;
        EXPECT_EQ(labels.subtitle, c.subtitle) << c.what;
    }
}

TEST(MiniPlayerRules, StripVideoAndRestore) {
    // An unknown duration leaves the strip empty; the live edge fills it red; DVR behind it is green.
    const MiniPlayerStrip empty = MiniPlayerRules::strip(false, false, 0, 5000, 0);
    EXPECT_EQ(empty.fraction, 0);
    // The edge flag wins over the given 0.4, so the strip is full; the next call clears that flag
    // and 0.4 comes through.
    const MiniPlayerStrip edge = MiniPlayerRules::strip(true, true, 0.4, 0, 0);
    EXPECT_EQ(edge.fraction, 1);
    EXPECT_FALSE(edge.behindLive);
    const MiniPlayerStrip behind = MiniPlayerRules::strip(false, true, 0.4, 0, 0);
    EXPECT_DOUBLE_EQ(behind.fraction, 0.4);
    EXPECT_TRUE(behind.behindLive);
    // Position over duration, 30000 / 120000 = 0.25; the next line's 150000 would give 1.25 and is
    // capped at 1.
    EXPECT_DOUBLE_EQ(MiniPlayerRules::strip(false, false, 0, 30000, 120000).fraction, 0.25);
    EXPECT_EQ(MiniPlayerRules::strip(false, false, 0, 150000, 120000).fraction, 1);

    // The one accepted combination; the four calls after it change a single argument each, so
    // every condition is shown to block by itself.
    EXPECT_TRUE(MiniPlayerRules::shouldHostVideo(false, 1, false, true));
    EXPECT_FALSE(MiniPlayerRules::shouldHostVideo(true, 1, false, true));  // casting
    EXPECT_FALSE(MiniPlayerRules::shouldHostVideo(false, 0, false, true)); // no engine yet
    EXPECT_FALSE(MiniPlayerRules::shouldHostVideo(false, 1, true, true));  // the player owns it
    EXPECT_FALSE(MiniPlayerRules::shouldHostVideo(false, 1, false, false));

    using R = MiniPlayerRestore;
    EXPECT_EQ(MiniPlayerRules::restoreTarget(false, false, false, false, false), R::nothing);
    // Casting is decided first: the same flags without it, on the next line, lead to the
    // television page. That page also needs a live item or a catch-up, so a film on the television
    // and a live item off it both open the player.
    EXPECT_EQ(MiniPlayerRules::restoreTarget(true, true, true, true, false), R::castRemote);
    EXPECT_EQ(MiniPlayerRules::restoreTarget(true, false, true, true, false), R::tvWatch);
    EXPECT_EQ(MiniPlayerRules::restoreTarget(true, false, true, false, true), R::tvWatch); // a catch-up
    EXPECT_EQ(MiniPlayerRules::restoreTarget(true, false, false, true, false), R::player);
    EXPECT_EQ(MiniPlayerRules::restoreTarget(true, false, true, false, false), R::player); // a film
}

TEST(PersistentMiniPlayerState, OneRebuildPerFrameOfRouteChanges) {
    RecordingFrameScheduler frames;
    // Installed before the host is created, so the host's frame requests land in the recorder, and
    // destroyed after it, since locals go in reverse order.
    ScopedFrameScheduler installed(frames);
    PersistentMiniPlayerState host;
    host.setDocked(true);
    host.setVisibleItem(true);
    host.setRoutePath(u"/home"_s);
    // Three setters cost one rebuild, and the first path is in force without a frame being
    // presented.
    EXPECT_EQ(host.rebuilds(), 1);
    EXPECT_FALSE(host.hostsDock());

    // The loop ends on i = 9, which is odd, so "/search" is the newest path and the one the frame
    // must apply; the nine before it are never rebuilt for.
    for (int i = 0; i < 10; ++i)
        host.setRoutePath(i % 2 ? u"/search"_s : u"/title"_s);
    EXPECT_EQ(host.rebuilds(), 1);
    EXPECT_EQ(host.path(), u"/home"_s);
    frames.presentFrame();
    EXPECT_EQ(host.rebuilds(), 2);
    EXPECT_EQ(host.path(), u"/search"_s);
    EXPECT_TRUE(host.hostsDock());
    EXPECT_TRUE(host.hostsBand());
    // The television flag acts at once, without a frame: the dock stays while the band goes. It
    // schedules no rebuild either, so the count is still 2 after the next frame.
    host.setTvShell(true);
    EXPECT_TRUE(host.hostsDock());
    EXPECT_FALSE(host.hostsBand());
    frames.presentFrame();
    EXPECT_EQ(host.rebuilds(), 2);
}

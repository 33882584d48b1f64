/*
 * Checks how the interface layout is chosen and what follows from the choice.
 * LayoutModeResolver::resolve weighs the stored preference against ZELV_UI and SteamDeck from a
 * host environment, then records the result in process-wide state, which DesktopUi and TvPlatform
 * report and on which AppCapabilities and AdaptiveLayout depend. That state outlives a single
 * test, so the fixture resets it before and after each one. The later tests on widths and grids
 * set the overrides directly, without the resolver.
 */
#include "foundation/host/adaptive_layout.h"
#include "foundation/host/app_capabilities.h"
#include "foundation/host/app_layout.h"
#include "foundation/host/desktop_ui.h"
#include "foundation/host/display_capability.h"
#include "foundation/host/layout_mode_resolver.h"
#include "foundation/host/tv_platform.h"
#include "foundation/host/zelv_host.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

using Pref = LayoutModePreference;

class LayoutFixture : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The resolve table also calls this between rows, so that no row can pass on what the previous
    // one left behind. It has no call for the installed HostEnvironment or the Google client flag;
    // tests that set those put them back themselves.
    static void reset() {
        LayoutModeResolver::resetForTesting();
        TvPlatform::resetForTesting();
        ZelvHost::overrideForTesting(std::nullopt);
    }
    // An argument without a value leaves the variable out of the map altogether, which is a
    // different case from a variable set to an empty string.
    static FixedHostEnvironment env(std::optional<QString> zelvUi, std::optional<QString> steamDeck = {}) {
        FixedHostEnvironment::Values v;
        if (zelvUi) v.variables.insert(QStringLiteral("ZELV_UI"), *zelvUi);
        if (steamDeck) v.variables.insert(QStringLiteral("SteamDeck"), *steamDeck);
        return FixedHostEnvironment(v);
    }
};

// The preference field is what the resolver reports afterwards, and it can differ from the stored
// one: ZELV_UI=tv over a stored desktop reports tv. The forced field is true only when ZELV_UI
// names a mode itself; "auto" does not count.
struct ResolveCase {
    std::optional<QString> zelvUi;
    std::optional<QString> steamDeck;
    std::optional<Pref> stored;
    Pref preference;
    LayoutMode mode;
    bool forced;
};

// ZELV_UI is matched without regard to case but not trimmed, so " tv" is ignored and the stored
// choice stands. SteamDeck counts only as exactly "1"; with "true" or " 1" detection still gives
// desktop.
const ResolveCase kResolveCases[] = {
    // Nothing set: desktop unless on a Steam Deck.
    {{}, {}, {}, Pref::auto_, LayoutMode::desktop, false},
    {{}, u"1"_s, {}, Pref::auto_, LayoutMode::tv, false},
    {{}, u"true"_s, {}, Pref::auto_, LayoutMode::desktop, false},
    {{}, u" 1"_s, {}, Pref::auto_, LayoutMode::desktop, false},
    // The stored choice when the environment says nothing usable.
    {{}, {}, Pref::tv, Pref::tv, LayoutMode::tv, false},
    {{}, u"1"_s, Pref::desktop, Pref::desktop, LayoutMode::desktop, false},
    {{}, u"1"_s, Pref::auto_, Pref::auto_, LayoutMode::tv, false},
    {u""_s, {}, Pref::tv, Pref::tv, LayoutMode::tv, false},
    {u"phone"_s, {}, Pref::tv, Pref::tv, LayoutMode::tv, false},
    {u" tv"_s, {}, Pref::desktop, Pref::desktop, LayoutMode::desktop, false},
    {u"tv "_s, {}, {}, Pref::auto_, LayoutMode::desktop, false},
    // Forced, any letter case.
    {u"tv"_s, {}, Pref::desktop, Pref::tv, LayoutMode::tv, true},
    {u"TV"_s, {}, {}, Pref::tv, LayoutMode::tv, true},
    {u"Desktop"_s, u"1"_s, Pref::tv, Pref::desktop, LayoutMode::desktop, true},
    // "auto" ignores the stored choice and detects.
    {u"auto"_s, u"1"_s, Pref::desktop, Pref::auto_, LayoutMode::tv, false},
    {u"AUTO"_s, {}, Pref::tv, Pref::auto_, LayoutMode::desktop, false},
};

} // namespace

TEST_F(LayoutFixture, ResolveTable) {
    for (const auto& c : kResolveCases) {
        reset();
        const FixedHostEnvironment host = env(c.zelvUi, c.steamDeck);
        const std::string label = "ZELV_UI=" + (c.zelvUi ? "'" + c.zelvUi->toStdString() + "'" : "unset") +
                                  " SteamDeck=" + (c.steamDeck ? c.steamDeck->toStdString() : "unset") +
                                  " stored=" + (c.stored ? toName(*c.stored).toStdString() : "none");
        // This call has to come first: it stores the mode and preference that the checks below
        // read back.
        EXPECT_EQ(LayoutModeResolver::resolve(c.stored, host), c.mode) << label;
        EXPECT_EQ(LayoutModeResolver::mode(), c.mode) << label;
        EXPECT_EQ(LayoutModeResolver::preference(), c.preference) << label;
        EXPECT_EQ(LayoutModeResolver::isEnvForced(host), c.forced) << label;
        // The applied layout is what the rest of the process reads.
        EXPECT_EQ(DesktopUi::enabled(), c.mode == LayoutMode::desktop) << label;
        EXPECT_EQ(TvPlatform::isTvShell(), c.mode == LayoutMode::tv) << label;
    }
}

TEST_F(LayoutFixture, ResolveReadsTheInstalledHost) {
    // The calls without a host argument read the installed environment, so this stands in for the
    // real process variables.
    HostEnvironment::install(std::make_shared<FixedHostEnvironment>(env(QStringLiteral("tv"))));
    EXPECT_EQ(LayoutModeResolver::resolve(std::nullopt), LayoutMode::tv);
    EXPECT_TRUE(LayoutModeResolver::isEnvForced());
    EXPECT_EQ(zelvUiEnv(), QStringLiteral("tv"));
    EXPECT_FALSE(steamDeck());
    // Takes the test host out again, as otherwise ZELV_UI=tv would remain visible to later tests.
    HostEnvironment::install(nullptr);
}

TEST_F(LayoutFixture, TelevisionLayoutSwitchesTheStatics) {
    const FixedHostEnvironment host = env(QStringLiteral("tv"));
    LayoutModeResolver::resolve(std::nullopt, host);
    EXPECT_FALSE(DesktopUi::enabled());
    // An override that is not set would fail this comparison: it has to be present and hold false.
    EXPECT_EQ(DesktopUi::enabledOverride(), false);
    EXPECT_EQ(TvPlatform::tvShellOverride(), true);
    EXPECT_TRUE(TvPlatform::isTvShell());
    // Google Cast has no host here; DLNA and AirPlay cast in every layout.
    EXPECT_FALSE(AppCapabilities::chromecast());
    EXPECT_TRUE(AppCapabilities::lanCast());
    EXPECT_TRUE(AppCapabilities::castToDevice());
    EXPECT_TRUE(AppCapabilities::torrents());
    AppCapabilities::setGoogleDriveClientConfigured(true);
    EXPECT_TRUE(AppCapabilities::googleDriveSync());
    AppCapabilities::setGoogleDriveClientConfigured(false);
    EXPECT_FALSE(AppCapabilities::googleDriveSync());
    // At 1920 wide the desktop layout would show the rail; television does without it at any of
    // the widths tried here.
    EXPECT_FALSE(AdaptiveLayout::useRail(ViewMetrics{.width = 1920, .height = 1080}));

    // The desktop layout clears both overrides again.
    LayoutModeResolver::resolve(Pref::desktop, env(std::nullopt));
    // This asks whether an override is present, not what it holds. One that was set to false would
    // fail here.
    EXPECT_FALSE(DesktopUi::enabledOverride());
    EXPECT_FALSE(TvPlatform::tvShellOverride());
    EXPECT_TRUE(DesktopUi::enabled());
    EXPECT_FALSE(AppCapabilities::chromecast());
    EXPECT_TRUE(AppCapabilities::castToDevice());
}

TEST_F(LayoutFixture, TvShellBeforeTheProbeFollowsTheHostKind) {
    EXPECT_FALSE(TvPlatform::isTvShell());
    // The resolver has not run, so there is no override and the host kind alone decides. Tizen
    // counts as a television.
    ZelvHost::overrideForTesting(ZelvHostKind::tizen);
    EXPECT_TRUE(TvPlatform::isTvShell());
    EXPECT_FALSE(AppCapabilities::torrents());
    EXPECT_FALSE(AppCapabilities::lanCast());
    EXPECT_FALSE(AppCapabilities::chromecast());
    EXPECT_FALSE(AppCapabilities::castToDevice());
    // Not an Android host: with the build's Google client the desktop override decides Google
    // Drive sync; without it there is none.
    AppCapabilities::setGoogleDriveClientConfigured(true);
    EXPECT_TRUE(AppCapabilities::googleDriveSync());
    // The Google client is still configured at this point, so the override alone turns sync off.
    DesktopUi::setEnabledOverride(false);
    EXPECT_FALSE(AppCapabilities::googleDriveSync());
    AppCapabilities::setGoogleDriveClientConfigured(false);
}

TEST(DisplayCapability, UhdNeedsBothSides) {
    // The longer side needs at least 3840 and the shorter at least 2160, whichever way the screen
    // is turned. One pixel less on either side is not enough.
    EXPECT_TRUE(DisplayCapability::supportsUhd(QSize(3840, 2160)));
    EXPECT_TRUE(DisplayCapability::supportsUhd(QSize(2160, 3840)));
    EXPECT_TRUE(DisplayCapability::supportsUhd(QSize(7680, 4320)));
    EXPECT_FALSE(DisplayCapability::supportsUhd(QSize(3840, 2159)));
    EXPECT_FALSE(DisplayCapability::supportsUhd(QSize(3839, 2160)));
    EXPECT_FALSE(DisplayCapability::supportsUhd(QSize(0, 0)));
    EXPECT_FALSE(DisplayCapability::supportsUhd(std::nullopt));
    // No GUI application in this test program: no view, so no UHD.
    EXPECT_FALSE(DisplayCapability::physicalSize());
    EXPECT_FALSE(DisplayCapability::supportsUhd());
}

TEST_F(LayoutFixture, RailAndContentWidths) {
    // Desktop interface: always the rail.
    const struct {
        double width;
        // The rail is 209 wide from a width of 1180 upwards and 77 at 1179 and below.
        double rail;
        // Width less the rail, but never negative: 50 - 77 gives 0.
        double content;
        // Columns follow the content width rather than the window width. At 1180 the wide rail
        // leaves 971 and 3 columns, while at 1179 the narrow one leaves 1102 and 4.
        int categoryColumns;
        int channelColumns;
    } cases[] = {
        {1180, 209, 971, 3, 2}, {1179, 77, 1102, 4, 3}, {900, 77, 823, 3, 2},    {2000, 209, 1791, 5, 4},
        {700, 77, 623, 2, 1},   {50, 77, 0, 2, 1},      {1709, 209, 1500, 5, 4}, {1609, 209, 1400, 5, 3},
    };
    for (const auto& c : cases) {
        const ViewMetrics v{.width = c.width, .height = 400};
        EXPECT_TRUE(AdaptiveLayout::useRail(v));
        EXPECT_EQ(AdaptiveLayout::railWidth(v), c.rail) << c.width;
        EXPECT_EQ(AdaptiveLayout::contentWidth(v), c.content) << c.width;
        EXPECT_EQ(AdaptiveLayout::liveCategoryColumns(v), c.categoryColumns) << c.width;
        EXPECT_EQ(AdaptiveLayout::liveChannelColumns(v), c.channelColumns) << c.width;
    }
    EXPECT_EQ(AdaptiveLayout::liveCategoryAspectRatio(ViewMetrics{.width = 900, .height = 400}), 4.4);
}

TEST_F(LayoutFixture, PhoneAndTelevisionMetrics) {
    DesktopUi::setEnabledOverride(false); // neither desktop nor television: a phone or tablet
    const ViewMetrics phone{.width = 390, .height = 844};
    const ViewMetrics tablet{.width = 1024, .height = 600};
    // Away from the desktop layout the rail depends on the view's size: 390 by 844 goes without
    // it, 1024 by 600 gets it.
    EXPECT_FALSE(AdaptiveLayout::useRail(phone));
    EXPECT_TRUE(AdaptiveLayout::useRail(tablet));
    EXPECT_EQ(AdaptiveLayout::contentWidth(phone), 390);
    EXPECT_EQ(AdaptiveLayout::liveChannelColumns(phone), 1);
    EXPECT_EQ(AdaptiveLayout::liveCategoryAspectRatio(phone), 2.8);
    // The flag selects the portrait tile when true and the landscape one when false, and each is
    // wider on the tablet.
    EXPECT_EQ(AdaptiveLayout::compactTileWidth(phone, true), 118);
    EXPECT_EQ(AdaptiveLayout::compactTileWidth(phone, false), 220);
    EXPECT_EQ(AdaptiveLayout::compactTileWidth(tablet, true), 148);
    EXPECT_EQ(AdaptiveLayout::compactTileWidth(tablet, false), 280);
    // 118 / (2/3) + 6 + 34 + 2; landscape 220 / (16/9) + 6 + 48 * 1.5 + 2.
    EXPECT_DOUBLE_EQ(AdaptiveLayout::compactShelfHeight(phone, true), 177 + 6 + 34 + 2);
    // Only the text part grows with the text scale, 48 * 1.5 = 72. The picture keeps its 220 /
    // (16/9) = 123.75.
    EXPECT_DOUBLE_EQ(AdaptiveLayout::compactShelfHeight(
                         ViewMetrics{.width = 390, .height = 844, .textScale = 1.5}, false, true),
                     123.75 + 6 + 72 + 2);
    const GridSpec phoneGrid = AdaptiveLayout::liveChannelGridDelegate(phone);
    EXPECT_EQ(phoneGrid.columns, 1);
    EXPECT_EQ(phoneGrid.rowHeight, 72);
    EXPECT_EQ(phoneGrid.rowSpacing, 2);
    EXPECT_EQ(phoneGrid.columnSpacing, 6);

    // The desktop override from above is still false, so from here on only the television override
    // separates these checks from the phone and tablet ones.
    TvPlatform::setTvShellOverride(true);
    const ViewMetrics tv{.width = 1920, .height = 1080};
    EXPECT_FALSE(AdaptiveLayout::useRail(tv));
    EXPECT_EQ(AdaptiveLayout::contentWidth(tv), 1920);
    EXPECT_EQ(AdaptiveLayout::liveCategoryAspectRatio(tv), 4.8);
    const GridSpec tvGrid = AdaptiveLayout::liveChannelGridDelegate(tv);
    EXPECT_EQ(tvGrid.columns, 4);
    EXPECT_EQ(tvGrid.rowSpacing, 6);
    EXPECT_EQ(tvGrid.columnSpacing, 8);
    // Half the width of the view above gives half its columns, 2 instead of 4.
    EXPECT_EQ(AdaptiveLayout::liveChannelColumns(ViewMetrics{.width = 960, .height = 540}), 2);

    EXPECT_EQ(AppLayout::pagePadding(), QMarginsF(16, 8, 16, 88));
    // The argument replaces only the bottom margin, which is 88 by default.
    EXPECT_EQ(AppLayout::pagePadding(0), QMarginsF(16, 8, 16, 0));
}

// The general, appearance and playback pages through the program's own window: a flip or a
// choice on each is stored in the profile's library at once and survives a restart; the layout
// control is locked while ZELV_UI forces the layout (as it does in these sessions).

#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "storage/stores/download_settings.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

#include <QQuickItem>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::clickVisible;
using test::snackbar;
using test::typeInto;

// One session walks through the appearance, playback and general pages, then restarts and reads
// the values back. Each step clicks an item by its object name and polls the library or the window
// until the effect is there, since a click and its result need not fall in the same turn of the
// event loop. The order matters: the flips made on the way are what the last checks expect after
// the restart, and a sheet has to be gone before the next row is used.
TEST(SettingsPages, AFlipOnEachPageIsStoredAtOnce) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();

    // Appearance: the Music tab and the cover shape; the layout is forced by ZELV_UI.
    session.router().go(u"/settings/appearance"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsAppearanceTab"_s));
    // The switch has to start off, or the wait after the click would pass without the click having
    // done anything.
    EXPECT_FALSE(library->displaySettings().showMusicTab());
    ASSERT_TRUE(clickVisible(session, u"showMusicTab"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->displaySettings().showMusicTab(); }));
    ASSERT_TRUE(clickVisible(session, u"coverOrientation_1"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return library->displaySettings().moviesCoverOrientation() == MoviesCoverOrientation::horizontal;
    }));
    EXPECT_EQ(visibleText(session, u"layoutModeCaption"_s),
              u"Forced by ZELV_UI environment or launch flag — change that to unlock this setting."_s);
    // The click itself succeeds although the control is locked; what must not happen is the change
    // of the stored value.
    ASSERT_TRUE(clickVisible(session, u"layoutMode_2"_s));
    // There is no change to wait for here, so the session settles first; a wrongly accepted choice
    // then has time to show before the value is read.
    session.settle();
    EXPECT_EQ(library->displaySettings().layoutMode(), LayoutModePreference::auto_)
        << "a forced layout stays";
    // The restart message would mean that the page had taken the click as a change of layout.
    EXPECT_NE(AppMessenger::instance().text(), u"Restart ZELV to apply the layout change."_s);
    session.screenshot(u"settings-appearance-flipped-desktop"_s);

    // Playback: a switch, a sheet and a stepper.
    session.router().go(u"/settings/playback"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsPlaybackTab"_s));
    EXPECT_EQ(visibleItem(session, u"downloadWifiOnly"_s), nullptr) << "Wi-Fi row only on television";
    ASSERT_TRUE(clickVisible(session, u"autoSkipIntro"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->skipSettings().autoSkipIntro(); }));
    // The neighbouring switch is still off, so the click wrote its own value and not both.
    EXPECT_FALSE(library->skipSettings().autoSkipCredits());
    ASSERT_TRUE(clickVisible(session, u"streamQuality"_s));
    ASSERT_TRUE(waitVisible(session, u"settingsChoiceSheet"_s));
    session.settle();
    session.screenshot(u"settings-playback-quality-sheet-desktop"_s);
    ASSERT_TRUE(clickVisible(session, u"choice_high"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return library->mediaServerStreamQuality() == MediaServerStreamQuality::high; }));
    // Each choice closes the sheet. Without this wait the next waitVisible for settingsChoiceSheet
    // could be met by the sheet that is still closing, and the click after it would go to the
    // wrong list.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"settingsChoiceSheet"_s) == nullptr; }));
    // Audio: German preferred, then "Original" keeps German for later and ticks only itself.
    ASSERT_TRUE(clickVisible(session, u"audioPreference"_s));
    ASSERT_TRUE(waitVisible(session, u"settingsChoiceSheet"_s));
    ASSERT_TRUE(clickVisible(session, u"choice_de"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return library->trackLanguageSettings().audioMode() == AudioTrackMode::preferred; }));
    EXPECT_EQ(library->trackLanguageSettings().audioLanguage(), u"de"_s);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"settingsChoiceSheet"_s) == nullptr; }));
    // The row names the language in its own spelling, so the stored code de reads Deutsch. It is
    // polled because the row may follow the stored value a little later.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return visibleItem(session, u"audioPreference"_s)->property("subtitle") == u"Prefer Deutsch"_s;
    }));
    ASSERT_TRUE(clickVisible(session, u"audioPreference"_s));
    ASSERT_TRUE(waitVisible(session, u"settingsChoiceSheet"_s));
    // The names are choice_ plus the option's code. "Original" has no code, so its name ends at
    // the underscore.
    ASSERT_TRUE(clickVisible(session, u"choice_"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return library->trackLanguageSettings().audioMode() == AudioTrackMode::original; }));
    EXPECT_EQ(library->trackLanguageSettings().audioLanguage(), u"de"_s);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"settingsChoiceSheet"_s) == nullptr; }));
    ASSERT_TRUE(clickVisible(session, u"audioPreference"_s));
    ASSERT_TRUE(waitVisible(session, u"settingsChoiceSheet"_s));
    session.settle();
    // findAll may also return ticks that are not shown, so only the visible ones are counted. The
    // stored language is still de while the mode is original: a tick decided by the language alone
    // would mark German as well and make the count 2.
    const QList<QQuickItem*> ticks = session.findAll(u"choiceTick"_s);
    EXPECT_EQ(std::count_if(ticks.begin(), ticks.end(), [](QQuickItem* t) { return t->isVisible(); }), 1);
    QTest::keyClick(session.window(), Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"settingsChoiceSheet"_s) == nullptr; }));
    EXPECT_EQ(library->trackLanguageSettings().audioMode(), AudioTrackMode::original)
        << "dismissing changes nothing";

    // No line sets the pad first, so the 4 minutes expected after one press rest on the value a
    // fresh profile starts with and on the size of the step. A change of either also changes the
    // number checked after the restart.
    ASSERT_TRUE(clickVisible(session, u"padBeforeMinus"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return library->downloads().downloadSettings().dvrPadBefore() == std::chrono::minutes(4); }));
    EXPECT_EQ(visibleText(session, u"padBeforeValue"_s), u"4 min"_s);
    session.screenshot(u"settings-playback-flipped-desktop"_s);

    // General: the interface language, back to the system's.
    session.router().go(u"/settings/general"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsGeneralTab"_s));
    ASSERT_TRUE(clickVisible(session, u"appLanguage"_s));
    ASSERT_TRUE(waitVisible(session, u"settingsChoiceSheet"_s));
    ASSERT_TRUE(clickVisible(session, u"choice_de"_s));
    // This asks the localization object itself, not the library, so it shows that the running
    // interface has switched and not just that a value was stored.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return uiLocalization().languageCode() == u"de"_s; }));
    session.settle();
    session.screenshot(u"settings-general-german-desktop"_s);
    ASSERT_TRUE(clickVisible(session, u"appLanguage"_s));
    ASSERT_TRUE(waitVisible(session, u"settingsChoiceSheet"_s));
    ASSERT_TRUE(clickVisible(session, u"choice_system"_s));
    // An empty requested locale stands for the system's language. German has to be gone by here,
    // because the texts compared below are English.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return uiLocalization().requestedLocale().isEmpty(); }));

    // This build has no update service: the version is real, and a check fails in words.
    QQuickItem* versionRow = visibleItem(session, u"versionRow"_s);
    // This has to be an ASSERT, as the next line reads a property through the pointer.
    ASSERT_NE(versionRow, nullptr);
    EXPECT_EQ(versionRow->property("title").toString(), u"Version "_s + QStringLiteral(ZELV_VERSION));
    ASSERT_TRUE(clickVisible(session, u"checkForUpdates"_s));
    EXPECT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() ==
               u"Update check failed: Updates are not available in this build"_s;
    })) << AppMessenger::instance().text().toStdString();
    // The message puts "Update check failed: " before the reason; the row shows the reason alone.
    EXPECT_EQ(visibleItem(session, u"checkForUpdates"_s)->property("subtitle").toString(),
              u"Updates are not available in this build"_s);

    // The stored values are the profile's: a new library reads them back.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    // The stored settings are read during the library's start.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        LibraryProvider* lib = session.library();
        return lib && lib->displaySettings().showMusicTab() && lib->skipSettings().autoSkipIntro();
    }));
    // The pointer from before the restart belongs to the earlier library and must not be used for
    // the checks that follow.
    library = session.library();
    EXPECT_EQ(library->displaySettings().moviesCoverOrientation(), MoviesCoverOrientation::horizontal);
    EXPECT_EQ(library->mediaServerStreamQuality(), MediaServerStreamQuality::high);
    EXPECT_EQ(library->downloads().downloadSettings().dvrPadBefore(), std::chrono::minutes(4));
}

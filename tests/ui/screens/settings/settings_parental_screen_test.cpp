// The settings hub and the parental controls through the program's own window: a PIN is set,
// the lock engaged, the hidden sources asked for behind the PIN, a source hidden from the
// library, and lock-on-resume covering the app after a return from the background.

#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "support/coro_test.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "ui/widgets/app_messenger.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::clickVisible;
using test::snackbar;
using test::typeInto;

namespace {

// A local nginx serves two small playlists, and the test adds them as the sources Kids and
// Grown-ups. The window is driven by clicks and keys while the library's own ParentalLockProvider
// is read to see what they did. The steps build on each other: the PIN set first is the one every
// later unlock needs, the source ticked in the sheet is the one missing once the lock is engaged,
// and the hidden counts at the end rest on that same tick.
class SettingsParental : public ::testing::Test {
protected:
    // GTEST_SKIP and a failed ASSERT both return from SetUp, and the test body then does not run,
    // so the body can rely on the server and both files being there.
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        nginx = std::make_unique<test::NginxServer>();
        for (const char* name : {"kids", "grown"}) {
            QFile f(nginx->root() + u"/"_s + QLatin1String(name) + u".m3u"_s);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Each list holds one channel in the group News; for "grown" it is "grown One" with
            // the address ending in /live/grown.ts. The test only lists the channels and plays
            // neither. The file is closed, and so written out, when f goes out of scope at the end
            // of each pass.
            f.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\"," + QByteArray(name) +
                    " One\nhttp://127.0.0.1:9/live/" + QByteArray(name) + ".ts\n");
        }
    }

    // Held by pointer so that the server is created only after the check that nginx is installed.
    std::unique_ptr<test::NginxServer> nginx;
};

} // namespace

TEST_F(SettingsParental, APinHidesASourceAndLockOnResumeCoversTheApp) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    // runTask returns the finished source, so both ids are known before the window is used.
    const IptvSource kids =
        test::runTask(library->sources().addM3uSource(u"Kids"_s, nginx->url(u"/kids.m3u"_s)));
    const IptvSource grown =
        test::runTask(library->sources().addM3uSource(u"Grown-ups"_s, nginx->url(u"/grown.m3u"_s)));
    // This is the provider that the library's sources use, so the clicks below show up in it. Its
    // stored state has to be loaded first, or the page could be judged before the lock knows
    // whether there is a PIN.
    ParentalLockProvider& lock = *library->sources().parentalLock;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lock.loaded(); }));

    session.router().go(u"/settings"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsScreen"_s));
    // The result is not asserted: on a timeout the comparison below fails and prints the titles
    // that were found.
    ScreenSession::waitFor([&] { return session.texts(u"settingsDestinationTitle"_s).size() == 9; });
    EXPECT_EQ(session.texts(u"settingsDestinationTitle"_s),
              (QStringList{u"General"_s, u"Appearance"_s, u"Parental controls"_s, u"Profiles"_s,
                           u"Integrations"_s, u"Playback"_s, u"Network"_s, u"Sports"_s, u"Diagnostics"_s}));
    session.screenshot(u"settings-hub-desktop"_s);

    ASSERT_TRUE(clickVisible(session, u"settingsDestination_parental"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.router().currentPath() == u"/settings/parental"_s; }));
    ASSERT_TRUE(waitVisible(session, u"parentalControlsSection"_s));
    // Without a PIN there is nothing to remove and nothing to lock, so neither row is shown.
    EXPECT_EQ(visibleItem(session, u"parentalRemovePinRow"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"parentalLockNow"_s), nullptr);
    session.screenshot(u"settings-parental-nopin-desktop"_s);

    // Without a PIN the lists answer with the set-a-PIN-first message.
    ASSERT_TRUE(clickVisible(session, u"parentalHiddenSourcesRow"_s));
    EXPECT_TRUE(ScreenSession::waitFor([&] { return snackbar() == u"Set a PIN before hiding groups"_s; }));

    // Set 1234: the editor asks for new and confirm only; a mismatch first.
    ASSERT_TRUE(clickVisible(session, u"parentalPinRow"_s));
    ASSERT_TRUE(waitVisible(session, u"pinDialog"_s));
    EXPECT_EQ(visibleItem(session, u"pinCurrentInput"_s), nullptr);
    ASSERT_TRUE(typeInto(session, u"pinNewInput"_s, u"1234"_s));
    ASSERT_TRUE(typeInto(session, u"pinConfirmInput"_s, u"1243"_s));
    ASSERT_TRUE(clickVisible(session, u"pinConfirmButton"_s));
    // The mismatch leaves the editor open with the new PIN still in its field, so only the
    // confirmation is typed again. typeInto has to replace the old text: added to it, the field
    // would hold 12431234.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"pinNewError"_s) == u"PINs do not match"_s; }));
    ASSERT_TRUE(typeInto(session, u"pinConfirmInput"_s, u"1234"_s));
    session.screenshot(u"settings-parental-pin-editor-desktop"_s);
    ASSERT_TRUE(clickVisible(session, u"pinConfirmButton"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lock.hasPin(); }, 20000));
    EXPECT_TRUE(ScreenSession::waitFor([&] { return snackbar() == u"PIN saved"_s; }));
    // Saving a PIN does not engage the lock; that takes "Lock now" below.
    EXPECT_TRUE(lock.unlocked());
    ASSERT_TRUE(waitVisible(session, u"parentalLockNow"_s));
    ASSERT_TRUE(waitVisible(session, u"parentalRemovePinRow"_s));

    // Lock now; the hidden sources ask for the PIN.
    ASSERT_TRUE(clickVisible(session, u"parentalLockNow"_s));
    // The row clicked next acts on the lock's state, so the lock has to be engaged before the
    // click for the PIN to be asked.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !lock.unlocked(); }));
    ASSERT_TRUE(clickVisible(session, u"parentalHiddenSourcesRow"_s));
    ASSERT_TRUE(waitVisible(session, u"pinDialog"_s));
    // The dialog is the one that set the PIN, now with another title; its pinNewInput field takes
    // the PIN to check.
    EXPECT_EQ(visibleText(session, u"pinDialogTitle"_s), u"Enter PIN"_s);
    ASSERT_TRUE(typeInto(session, u"pinNewInput"_s, u"9999"_s));
    ASSERT_TRUE(clickVisible(session, u"pinConfirmButton"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"pinNewError"_s) == u"Incorrect PIN"_s; }, 20000));
    session.screenshot(u"settings-parental-unlock-wrong-desktop"_s);
    // No ninth digit and no letter gets in.
    ASSERT_TRUE(typeInto(session, u"pinNewInput"_s, u"12a34567890"_s));
    // Dropping the letter from 12a34567890 leaves 1234567890, of which the first eight digits
    // stay. If the text were cut to eight characters before the letter was dropped, only 1234567
    // would be left.
    EXPECT_EQ(visibleItem(session, u"pinNewInput"_s)->property("text").toString(), u"12345678"_s);
    ASSERT_TRUE(typeInto(session, u"pinNewInput"_s, u"1234"_s));
    QTest::keyClick(session.window(), Qt::Key_Return);
    // The right PIN carries on with what was asked for: the sheet opens without a second click on
    // the row.
    ASSERT_TRUE(waitVisible(session, u"hiddenSourcesSheet"_s));
    EXPECT_TRUE(lock.unlocked());
    session.screenshot(u"settings-parental-hidden-sources-desktop"_s);

    // Tick the grown-ups' source, close the sheet, lock again: it leaves the library's lists.
    ASSERT_TRUE(clickVisible(session, u"pickerRow_"_s + grown.id()));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lock.hiddenSourceIds() == QStringList{grown.id()}; }));
    EXPECT_EQ(library->sources().parentalVisibleSources().size(), 2) << "unlocked, everything shows";
    QTest::keyClick(session.window(), Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"hiddenSourcesSheet"_s) == nullptr; }));
    EXPECT_EQ(visibleText(session, u"navRowSubtitle"_s).isEmpty(), false);
    ASSERT_TRUE(clickVisible(session, u"parentalLockNow"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !lock.unlocked(); }));
    // The same call gave two sources while unlocked. Hiding takes effect only with the lock
    // engaged, so the tick alone had not shortened the list.
    const QList<IptvSource> visible = library->sources().parentalVisibleSources();
    // The size is asserted because first() must not be called on an empty list.
    ASSERT_EQ(visible.size(), 1);
    EXPECT_EQ(visible.first().id(), kids.id());

    // Lock-on-resume: switched on, the next return from the background covers the app.
    ASSERT_TRUE(clickVisible(session, u"parentalLockOnResume"_s));
    // The lock is still engaged from the click on "Lock now", so switching this on covers the app
    // at once, before any return from the background.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lock.lockOnResume(); }));
    ASSERT_TRUE(waitVisible(session, u"inlineUnlockCard"_s)) << "engaged and lock-on-resume: covered";
    // This unlocks through the provider and not through the card, so it shows that the card
    // follows the state of the lock. It also leaves the lock open for the next step.
    test::runTask(lock.unlock(u"1234"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"inlineUnlockCard"_s) == nullptr; }));
    // The state changes are handed to the app directly, as no real window goes to the background
    // here. The lock is open at this point, so the card that appears next can only come from the
    // return.
    session.state()->onApplicationStateChanged(Qt::ApplicationHidden);
    session.state()->onApplicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitVisible(session, u"inlineUnlockCard"_s));
    EXPECT_EQ(visibleText(session, u"inlineUnlockTitle"_s), u"ZELV is locked"_s);
    session.screenshot(u"parental-unlock-overlay-desktop"_s);
    // The covered page takes no clicks.
    session.click(QPoint(40, 400));
    EXPECT_EQ(session.router().currentPath(), u"/settings/parental"_s);
    ASSERT_TRUE(typeInto(session, u"inlineUnlockPinInput"_s, u"4321"_s));
    QTest::keyClick(session.window(), Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"inlineUnlockPinError"_s) == u"Incorrect PIN"_s; }, 20000));
    EXPECT_FALSE(lock.unlocked());
    ASSERT_TRUE(typeInto(session, u"inlineUnlockPinInput"_s, u"1234"_s));
    ASSERT_TRUE(clickVisible(session, u"inlineUnlockButton"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"inlineUnlockCard"_s) == nullptr; },
                                       20000));
    EXPECT_TRUE(lock.unlocked());

    // Hidden counts count stored ids, also of a source or a group that is gone.
    auto subtitleOf = [&](const QString& row) {
        QQuickItem* item = visibleItem(session, row);
        return item ? item->property("subtitle").toString() : QString();
    };
    EXPECT_EQ(subtitleOf(u"parentalHiddenSourcesRow"_s), u"1 sources hidden when locked"_s);
    EXPECT_EQ(subtitleOf(u"parentalHiddenGroupsRow"_s), u"No groups hidden"_s);
    // The source leaves the library, but its id stays in the list of hidden ids, which is why the
    // count is still 1 below.
    test::runTask(library->sources().removeSource(grown.id()));
    // Toggling an id that is not hidden yet adds it, so the count of groups goes from none to 1,
    // although neither playlist has a group with this id.
    test::runTask(lock.toggleHiddenLiveCategory(
        IptvCategory({.id = u"gone-7"_s, .name = u"Gone"_s, .kind = IptvCategoryKind::live})));
    // The sources row is expected to keep its text, so there is no change to wait for; settling
    // gives a wrong update time to show.
    session.settle();
    struct Stale {
        QString row;
        QString subtitle;
    };
    for (const Stale& c : {Stale{u"parentalHiddenSourcesRow"_s, u"1 sources hidden when locked"_s},
                           Stale{u"parentalHiddenGroupsRow"_s, u"1 groups hidden when locked"_s}})
        EXPECT_EQ(subtitleOf(c.row), c.subtitle) << c.row.toStdString();

    // The bar's back returns to the hub.
    ASSERT_TRUE(clickVisible(session, u"settingsBack"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/settings"_s; }));
}

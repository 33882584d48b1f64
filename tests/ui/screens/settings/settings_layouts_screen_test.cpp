// The settings hub, its built pages, a PIN dialog, both lock overlays and the sources transfer's
// sheets and dialogs in the three layouts (desktop window, phone, television), saved as
// screenshots to look at.

#include "library/core/library_provider.h"
#include "library/profiles/profile_provider.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "support/coro_test.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"

#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// name and ui are separate because two layouts share one interface: desktop and phone both start
// with ui "desktop" and differ only in size. name labels the screenshots and the test case, ui and
// size are what the session is started with.
struct Layout {
    const char* name;
    QString ui;
    QSize size;
};

// Holds no state of its own. Each test builds its session from GetParam(), so the two tests below
// run once per layout, six cases in all, and none depends on another.
class SettingsLayouts : public ::testing::TestWithParam<Layout> {};

} // namespace

TEST_P(SettingsLayouts, HubPagesDialogsAndOverlays) {
    const Layout& layout = GetParam();
    // Keeps the layouts' pictures apart: the hub saves as settings-hub-desktop, settings-hub-phone
    // and settings-hub-tv.
    const QString suffix = u"-"_s + QLatin1String(layout.name);
    ScreenSession session({.layout = layout.ui, .size = layout.size});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();

    session.router().go(u"/settings"_s);
    ASSERT_TRUE(waitVisible(session, u"settingsDestination_general"_s));
    session.settle();
    // The hub fills a phone's width and stays within 960 beside the desktop rail.
    QQuickItem* list = visibleItem(session, u"settingsHubList"_s);
    ASSERT_NE(list, nullptr);
    // Of the three sizes only the phone's 412 is under 600, so there the list must be exactly 412
    // wide. The television's list gets no width check.
    if (layout.size.width() < 600) EXPECT_EQ(list->width(), layout.size.width());
    if (std::string(layout.name) == "desktop") EXPECT_LE(list->width(), 960);
    session.screenshot(u"settings-hub"_s + suffix);

    for (const QString& page : {u"general"_s, u"appearance"_s, u"playback"_s, u"parental"_s, u"network"_s,
                                u"diagnostics"_s, u"profiles"_s}) {
        session.router().go(u"/settings/"_s + page);
        ASSERT_TRUE(waitVisible(session, u"settingsPageBody"_s)) << page.toStdString();
        session.settle();
        session.screenshot(u"settings-"_s + page + suffix);
    }

    session.router().go(u"/settings/parental"_s);
    ASSERT_TRUE(waitVisible(session, u"parentalPinRow"_s));
    session.click(visibleItem(session, u"parentalPinRow"_s));
    ASSERT_TRUE(waitVisible(session, u"pinDialog"_s));
    session.settle();
    session.screenshot(u"settings-pin-editor"_s + suffix);
    // Escape leaves the editor without a PIN being entered, which the hasPin check below relies
    // on.
    QTest::keyClick(session.window(), Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"pinDialog"_s) == nullptr; }));

    ParentalLockProvider& lock = *session.library()->sources().parentalLock;
    // The lock's state arrives some time after the start, so hasPin means nothing until loaded()
    // is true.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lock.loaded(); }));
    // Each session has its own secrets: an earlier case's PIN is not here.
    EXPECT_FALSE(lock.hasPin());
    // The PIN comes first, since it is what unlocks the card again. Lock on resume matters later:
    // after the restart the card is expected without another lockSession call.
    test::runTask(lock.setPin(u"1234"_s));
    test::runTask(lock.setLockOnResume(true));
    lock.lockSession();
    ASSERT_TRUE(waitVisible(session, u"inlineUnlockCard"_s));
    session.settle();
    session.screenshot(u"parental-overlay"_s + suffix);
    // Unlocking through the provider instead of typing works the same in all three layouts, the
    // television included.
    test::runTask(lock.unlock(u"1234"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"inlineUnlockCard"_s) == nullptr; }));

    // Both locks at the next start: the profile gate first, then the parental card.
    test::runTask(session.state()->profiles().setLockPin(u"default"_s, u"1234"_s));
    // The restart has to find both PINs already stored, so both tasks are run to their end before
    // it. Neither lock nor an item pointer from before is used past this point.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_TRUE(waitVisible(session, u"profileGateCard"_s));
    session.settle();
    session.screenshot(u"profile-gate"_s + suffix);
    // The television's field takes text through its deferred keyboard, not typed keys.
    if (layout.ui == u"tv"_s) return;
    QQuickItem* pin = visibleItem(session, u"profileGatePinInput"_s);
    ASSERT_NE(pin, nullptr);
    session.click(pin);
    // Keys go to the window, not to an item, so the click above must have put the focus in the PIN
    // field first.
    for (QChar c : u"1234"_s)
        QTest::keyClick(session.window(), c.toLatin1());
    QTest::keyClick(session.window(), Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"profileGateCard"_s) == nullptr; }, 20000));
    // The parental card is looked for only once the gate is gone, which shows that passing the
    // profile's PIN does not also lift the parental lock.
    ASSERT_TRUE(waitVisible(session, u"inlineUnlockCard"_s));
    session.settle();
    session.screenshot(u"parental-overlay-after-gate"_s + suffix);
}

// The file dialog opens; the path goes to the section as the dialog's accepted handler hands it
// over.
static bool chooseTransferFile(ScreenSession& session, const QString& dialogName, const QString& path) {
    // Both pointers are set inside the polled lambda and captured by reference, so after a
    // successful wait they hold what the last poll found. A section that is not there yet counts
    // as "not ready", not as a failure.
    QObject* dialog = nullptr;
    QQuickItem* section = nullptr;
    if (!ScreenSession::waitFor([&] {
            section = visibleItem(session, u"sourcesTransferSection"_s);
            dialog = section ? section->findChild<QObject*>(dialogName) : nullptr;
            return dialog && dialog->property("visible").toBool();
        }))
        return false;
    // Every name other than sourcesExportFile is taken as the import dialog.
    const char* handler = dialogName == u"sourcesExportFile"_s ? "exportChosen" : "importChosen";
    const bool handed =
        QMetaObject::invokeMethod(section, handler, Q_ARG(QVariant, QVariant(QUrl::fromLocalFile(path))));
    // Nothing was accepted in the dialog itself, so it is still open and has to be closed by hand
    // before the next step.
    QMetaObject::invokeMethod(dialog, "close");
    return handed;
}

TEST_P(SettingsLayouts, SourcesTransferSheetsAndDialogs) {
    const Layout& layout = GetParam();
    const QString suffix = u"-"_s + QLatin1String(layout.name);
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    // A source to export: a playlist the first sync can read (one that does not answer is not
    // stored).
    test::NginxServer nginx;
    QFile list(nginx.root() + u"/list.m3u"_s);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/live/one.ts\n");
    // Closing flushes the buffered text to disk, so the server has the whole playlist when the
    // sync asks for it.
    list.close();
    // Declared before the session, like nginx, and therefore destroyed after it: the folder and
    // the server last as long as the program under test.
    QTemporaryDir files;
    const QString file = files.filePath(u"sources.json"_s);
    ScreenSession session({.layout = layout.ui, .size = layout.size});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    test::runTask(session.library()->sources().addM3uSource(u"News"_s, nginx.url(u"/list.m3u"_s)));
    ASSERT_EQ(session.library()->sources().sources().size(), 1);
    session.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(waitVisible(session, u"sourcesExport"_s));
    // The button can be visible before it is enabled, and a click on a disabled button would open
    // nothing.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"sourcesExport"_s)->isEnabled(); }));

    // A failed ASSERT in here leaves only the lambda: the case is marked failed, but the test goes
    // on with its next line.
    const auto shot = [&](const QString& item, const QString& name) {
        ASSERT_TRUE(waitVisible(session, item)) << item.toStdString();
        session.settle();
        session.settle();
        session.screenshot(name + suffix);
    };
    ASSERT_TRUE(test::clickVisible(session, u"sourcesExport"_s));
    shot(u"settingsChoiceSheet"_s, u"settings-export-secrets-sheet"_s);
    ASSERT_TRUE(test::clickVisible(session, u"choice_encrypted"_s));
    shot(u"passphraseDialog"_s, u"settings-export-passphrase"_s);
    // Escape drops this export, so the next choice starts from the export button again.
    QTest::keyClick(session.window(), Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"passphraseDialog"_s) == nullptr; }));

    ASSERT_TRUE(test::clickVisible(session, u"sourcesExport"_s));
    ASSERT_TRUE(test::clickVisible(session, u"choice_plaintext"_s));
    shot(u"plaintextWarning"_s, u"settings-export-plaintext-warning"_s);
    ASSERT_TRUE(test::clickVisible(session, u"plaintextCancel"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"plaintextWarning"_s) == nullptr; }));

    ASSERT_TRUE(test::clickVisible(session, u"sourcesExport"_s));
    // Leaving the secrets out leads straight to the file dialog, with no passphrase or warning in
    // between.
    ASSERT_TRUE(test::clickVisible(session, u"choice_omitted"_s));
    ASSERT_TRUE(chooseTransferFile(session, u"sourcesExportFile"_s, file));
    // The import below reads this same file, so the export must have reported its end first. On a
    // timeout the message shows the text the snackbar had instead.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return test::snackbar() == u"Sources exported"_s; }, 30000))
        << test::snackbar().toStdString();
    ASSERT_TRUE(test::clickVisible(session, u"sourcesImport"_s));
    ASSERT_TRUE(chooseTransferFile(session, u"sourcesImportFile"_s, file));
    // The import's mode sheet has the same object name as the export's secrets sheet. The export
    // sheet is gone by now, so the name can only match the new one.
    shot(u"settingsChoiceSheet"_s, u"settings-import-mode-sheet"_s);
    QTest::keyClick(session.window(), Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"settingsChoiceSheet"_s) == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SettingsLayouts,
                         ::testing::Values(Layout{"desktop", u"desktop"_s, {1280, 800}},
                                           Layout{"phone", u"desktop"_s, {412, 915}},
                                           Layout{"tv", u"tv"_s, {1920, 1080}}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             // GoogleTest wants these names unique and made of letters, digits or
                             // underscores. They replace the plain index, so a case ends in /phone
                             // instead of /1.
                             return std::string(info.param.name);
                         });

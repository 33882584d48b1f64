// The settings hub, its built pages, a PIN dialog, both lock overlays and the sources transfer's
// sheets and dialogs in the three layouts (desktop window, phone, television), saved as
// screenshots to look at.

#include "library/core/library_provider.h"
#include "library/profiles/profile_provider.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

struct Layout {
    const char* name;
    QString ui;
    QSize size;
};

class SettingsLayouts : public ::testing::TestWithParam<Layout> {};

} // namespace

TEST_P(SettingsLayouts, HubPagesDialogsAndOverlays) {
    const Layout& layout = GetParam();
    const QString suffix = u"-"_s + QLatin1String(layout.name);
    ScreenSession session({.layout = layout.ui, .size = layout.size});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();

    session.router().go(u"/settings"_s);
    ASSERT_TRUE(waitVisible(session, u"settingsDestination_general"_s));
    session.settle();
    // The hub fills a phone's width and stays within 960 beside the desktop rail.
    QQuickItem* list = visibleItem(session, u"settingsHubList"_s);
    ASSERT_NE(list, nullptr);
    if (layout.size.width() < 600) EXPECT_EQ(list->width(), layout.size.width());
    if (std::string(layout.name) == "desktop") EXPECT_LE(list->width(), 960);
    session.screenshot(u"settings-hub"_s + suffix);

    for (const QString& page :
         {u"general"_s, u"appearance"_s, u"playback"_s, u"parental"_s, u"network"_s, u"profiles"_s}) {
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
    QTest::keyClick(session.window(), Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"pinDialog"_s) == nullptr; }));

    ParentalLockProvider& lock = *session.library()->sources().parentalLock;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lock.loaded(); }));
    // Each session has its own secrets: an earlier case's PIN is not here.
    EXPECT_FALSE(lock.hasPin());
    test::runTask(lock.setPin(u"1234"_s));
    test::runTask(lock.setLockOnResume(true));
    lock.lockSession();
    ASSERT_TRUE(waitVisible(session, u"inlineUnlockCard"_s));
    session.settle();
    session.screenshot(u"parental-overlay"_s + suffix);
    test::runTask(lock.unlock(u"1234"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"inlineUnlockCard"_s) == nullptr; }));

    // Both locks at the next start: the profile gate first, then the parental card.
    test::runTask(session.state()->profiles().setLockPin(u"default"_s, u"1234"_s));
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_TRUE(waitVisible(session, u"profileGateCard"_s));
    session.settle();
    session.screenshot(u"profile-gate"_s + suffix);
    // The television's field takes text through its deferred keyboard, not typed keys.
    if (layout.ui == u"tv"_s) return;
    QQuickItem* pin = visibleItem(session, u"profileGatePinInput"_s);
    ASSERT_NE(pin, nullptr);
    session.click(pin);
    for (QChar c : u"1234"_s)
        QTest::keyClick(session.window(), c.toLatin1());
    QTest::keyClick(session.window(), Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"profileGateCard"_s) == nullptr; }, 20000));
    ASSERT_TRUE(waitVisible(session, u"inlineUnlockCard"_s));
    session.settle();
    session.screenshot(u"parental-overlay-after-gate"_s + suffix);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SettingsLayouts,
                         ::testing::Values(Layout{"desktop", u"desktop"_s, {1280, 800}},
                                           Layout{"phone", u"desktop"_s, {412, 915}},
                                           Layout{"tv", u"tv"_s, {1920, 1080}}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

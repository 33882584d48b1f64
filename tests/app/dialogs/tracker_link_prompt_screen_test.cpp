// The offer to set up trackers in the program's own window over its own library: a profile
// without sources is not asked; once it has a source (served by nginx) the next start asks
// "Set up trackers?" since a tracker can be set up (the program's own Serializd client signs in);
// "Not now" is kept with the profile, so the start after that is silent.

#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/log_capture.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The shown button of the window with that label, or null.
QQuickItem* buttonLabelled(QQuickItem* root, const QString& label) {
    if (!root || !root->isVisible()) return nullptr;
    if (root->property("label").toString() == label && root->property("action").isValid()) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = buttonLabelled(child, label)) return found;
    return nullptr;
}

bool logged(const test::LogCapture& log, const QString& message) {
    return log.messages(u"trackers").contains(message);
}

} // namespace

TEST(TrackerLinkPrompt, TheSetUpIsOfferedOnceAndNotNowKeepsTheNextStartSilent) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    test::NginxServer nginx;
    {
        QFile f(nginx.root() + u"/news.m3u"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/live/1.ts\n");
    }
    test::LogCapture log;
    ScreenSession session({.offersTrackerSetup = true});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    // No sources yet: nothing is asked.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return logged(log, u"no set-up offer: no sources yet"_s); }));
    EXPECT_FALSE(visibleItem(session, u"shellDialog"_s));
    test::runTask(session.library()->sources().addM3uSource(u"News"_s, nginx.url(u"/news.m3u"_s)));

    // Serializd can be signed in: the next start asks.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_TRUE(waitVisible(session, u"shellDialogTitle"_s, 20000));
    EXPECT_EQ(visibleText(session, u"shellDialogTitle"_s), u"Set up trackers?"_s);
    EXPECT_TRUE(
        visibleText(session, u"shellDialogBody"_s).startsWith(u"Connect SIMKL, Trakt, Serializd, or TMDB"_s));
    QQuickItem* notNow = buttonLabelled(session.window()->contentItem(), u"Not now"_s);
    ASSERT_TRUE(notNow);
    EXPECT_TRUE(buttonLabelled(session.window()->contentItem(), u"Configure trackers"_s));
    session.screenshot(u"tracker-setup-offer-desktop"_s);
    session.click(notNow);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !visibleItem(session, u"shellDialog"_s); }));

    log.clear();
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return logged(log, u"no set-up offer: declined before"_s); }));
    EXPECT_FALSE(visibleItem(session, u"shellDialog"_s));
    EXPECT_FALSE(log.messages(u"trackers").contains(u"offering the tracker set-up"_s));
}

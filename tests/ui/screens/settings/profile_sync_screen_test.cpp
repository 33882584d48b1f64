// Profile sync through the program's own window: one device sets up a folder target on the
// profiles page ("Save & test" says "Connected."), syncs ("Synced.", "Last synced at HH:MM")
// with the activity strip on; a new device restores the profile from the welcome
// page and gets its favourite and film. The section, the restore screen and the strip are saved
// in the three layouts.

#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/startup/startup_theme.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"

#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::clickVisible;
using test::scrollIntoView;
using test::typeInto;

namespace {

MediaItem film(const QString& id) {
    MediaItem::Data d;
    d.id = id;
    d.title = u"A Film"_s;
    d.playUrl = u"http://a.test/movie/"_s + id + u".mp4"_s;
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvM3u;
    return MediaItem(std::move(d));
}

MediaItem channel(const QString& id) {
    MediaItem::Data d;
    d.id = id;
    d.title = u"Channel "_s + id;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = u"s"_s;
    d.streamId = id;
    d.playUrl = u"http://x.test/"_s + id;
    return MediaItem(std::move(d));
}

bool waitText(ScreenSession& session, const QString& name, const std::function<bool(const QString&)>& ok) {
    return ScreenSession::waitFor([&] { return ok(visibleText(session, name)); }, 30000);
}

} // namespace

TEST(ProfileSyncScreens, OneDeviceSyncsThroughAFolderAndANewOneRestoresIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        ScreenSession a;
        ASSERT_TRUE(a.start()) << a.failure().toStdString();
        LibraryProvider* lib = a.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
        test::runTask(lib->live().pins().toggleFavoriteChannel(channel(u"ch1"_s)));
        test::runTask(lib->history().recordWatch(film(u"f1"_s), 0.5));

        a.router().go(u"/settings/profiles"_s);
        ASSERT_TRUE(clickVisible(a, u"syncBackend_folder"_s));
        ASSERT_TRUE(typeInto(a, u"syncFolderPath"_s, folder.path()));
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return visibleItem(a, u"syncFolderPath"_s)->property("text").toString() == folder.path();
        })) << a.screenshot(u"profile-sync-typing-failed"_s).toStdString()
            << visibleItem(a, u"syncFolderPath"_s)->property("text").toString().toStdString();
        ASSERT_TRUE(clickVisible(a, u"syncSaveAndTest"_s));
        ASSERT_TRUE(waitText(a, u"syncTestResult"_s, [](const QString& t) { return t == u"Connected."_s; }))
            << visibleText(a, u"syncTestResult"_s).toStdString();
        ASSERT_TRUE(clickVisible(a, u"syncActivityBar"_s));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return a.state()->profiles().syncSettings().showActivityStatusBar(); }));

        // The strip follows the sync's state: a local folder syncs within a frame or two, so
        // only what it shows is checked, never that it was caught mid-sync.
        QQuickItem* banner = a.find(u"ProfileSyncBanner"_s);
        ASSERT_NE(banner, nullptr);
        QStringList labels;
        const QMetaObject::Connection watch =
            QObject::connect(a.state()->profileSync(), &ProfileSyncView::changed, banner, [&] {
                if (!banner->property("shown").toBool()) return;
                const QString label = banner->property("label").toString();
                if (labels.isEmpty() || labels.last() != label) labels.append(label);
            });
        ASSERT_TRUE(clickVisible(a, u"syncNow"_s));
        ASSERT_TRUE(waitText(a, u"syncStatus"_s, [](const QString& t) { return t == u"Synced."_s; }))
            << visibleText(a, u"syncStatus"_s).toStdString();
        EXPECT_TRUE(visibleText(a, u"syncLastSynced"_s)
                        .contains(QRegularExpression(u"^Last synced at \\d\\d:\\d\\d$"_s)))
            << visibleText(a, u"syncLastSynced"_s).toStdString();
        // Phases a frame apart reach the strip once per frame: each label it showed is a phase's.
        const QStringList phaseLabels{u"Downloading…"_s, u"Reading device…"_s,   u"Merging…"_s,
                                      u"Uploading…"_s,   u"Applying library…"_s, u"Applying preferences…"_s,
                                      u"Syncing…"_s};
        EXPECT_FALSE(banner->property("shown").toBool());
        for (const QString& label : labels)
            EXPECT_TRUE(phaseLabels.contains(label)) << label.toStdString();
        // The labels go before the session does (its quit syncs once more).
        QObject::disconnect(watch);
        a.screenshot(u"profile-sync-section-synced-desktop"_s);
        EXPECT_TRUE(QFile::exists(folder.path() + u"/zelv/profiles/default.json"_s));
    }
    {
        test::ScreenOptions options;
        options.onboarded = false;
        ScreenSession b(options);
        ASSERT_TRUE(b.start()) << b.failure().toStdString();
        ASSERT_TRUE(clickVisible(b, u"welcomeRestore"_s));
        ASSERT_TRUE(clickVisible(b, u"restoreBackend_folder"_s));
        // The folder as the folder picker hands it over.
        QQuickItem* screen = visibleItem(b, u"SyncRestoreScreen"_s);
        ASSERT_NE(screen, nullptr);
        screen->setProperty("folderPath", folder.path());
        ASSERT_TRUE(clickVisible(b, u"restoreLookForProfiles"_s));
        ASSERT_TRUE(test::waitVisible(b, u"restoreProfile_0"_s, 20000))
            << visibleText(b, u"restoreError"_s).toStdString();
        EXPECT_EQ(visibleItem(b, u"restoreProfile_0"_s)->property("title").toString(), u"Me"_s);
        b.screenshot(u"profile-sync-restore-found-desktop"_s);
        ASSERT_TRUE(clickVisible(b, u"restoreProfile_0"_s));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                LibraryProvider* lib = b.library();
                if (!lib) return false;
                bool watched = false;
                for (const MediaItem& m : lib->history().history())
                    watched = watched || m.id() == u"f1"_s;
                return watched && lib->live().pins().favoriteChannelIds().contains(u"ch1"_s);
            },
            30000));
        EXPECT_TRUE(ScreenSession::waitFor([&] { return b.router().currentPath().startsWith(u"/home"_s); }))
            << b.router().currentPath().toStdString();
    }
}

TEST(ProfileSyncScreens, TheSectionTheRestoreScreenAndTheStripInEachLayout) {
    struct Layout {
        const char* name;
        QString ui;
        QSize size;
    };
    for (const Layout& l : {Layout{"desktop", u"desktop"_s, {1280, 800}},
                            Layout{"phone", u"desktop"_s, {412, 915}}, Layout{"tv", u"tv"_s, {1920, 1080}}}) {
        SCOPED_TRACE(l.name);
        test::ScreenOptions options;
        options.layout = l.ui;
        options.size = l.size;
        ScreenSession session(options);
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        session.router().go(u"/settings/profiles"_s);
        ASSERT_TRUE(clickVisible(session, u"syncBackend_webdav"_s));
        ASSERT_TRUE(scrollIntoView(session, u"syncSaveAndTest"_s));
        session.screenshot(u"profile-sync-section-webdav-"_s + QLatin1String(l.name));
        // The strip starts at the rail's edge on the profiles page of the desktop window.
        QQuickItem* banner = session.find(u"ProfileSyncBanner"_s);
        ASSERT_NE(banner, nullptr);
        if (l.size.width() == 1280) {
            QQuickItem* rail = session.find(u"RailNav"_s);
            ASSERT_NE(rail, nullptr);
            EXPECT_EQ(banner->property("stripX").toDouble(), rail->width() + 1);
        } else {
            EXPECT_EQ(banner->property("stripX").toDouble(), 0.0);
        }
        session.router().go(u"/restore"_s);
        ASSERT_TRUE(test::waitVisible(session, u"restoreLookForProfiles"_s));
        session.screenshot(u"profile-sync-restore-"_s + QLatin1String(l.name));
    }
}

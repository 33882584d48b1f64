// Profile sync through the program's own window: one device sets up a folder target on the
// profiles page (a folder that can't be written is refused and nothing is kept), syncs ("Synced.",
// "Last synced at HH:MM") with the activity strip on and adds a profile found on that target; a
// new device restores the profile from the welcome page and gets its favourite and film. WebDAV's
// "Save & test" keeps nothing for a server that does not answer. The section, the restore screen
// and the strip are saved in the three layouts.

#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/startup/startup_theme.h"
#include "services/profile_sync/profile_sync_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_google_drive.h"
#include "support/log_capture.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"

#include <QDesktopServices>
#include <QQuickItem>
#include <QTcpServer>
#include <QUrlQuery>

#include <future>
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

bool waitSnackbar(const QString& text) {
    return ScreenSession::waitFor([&] { return test::snackbar() == text; }, 30000);
}

// The folder as the folder picker hands it to the profiles page.
bool pickSyncFolder(ScreenSession& session, const QString& path) {
    QQuickItem* tab = visibleItem(session, u"SettingsProfilesTab"_s);
    return tab && QMetaObject::invokeMethod(tab, "syncFolderPicked", Q_ARG(QVariant, QVariant(path)));
}

bool inside(QQuickItem* item, QQuickItem* ancestor) {
    for (; item; item = item->parentItem())
        if (item == ancestor) return true;
    return false;
}

// The remote's arrows until the focus is on the named item: across on its row, else up or down.
bool focusByKeys(ScreenSession& session, const QString& name) {
    for (int i = 0; i < 60; ++i) {
        QQuickItem* target = visibleItem(session, name);
        QQuickItem* focus = session.window()->activeFocusItem();
        if (target && inside(focus, target)) return true;
        if (!target || !focus) {
            session.key(Qt::Key_Down);
        } else {
            const QPointF to = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
            const QPointF from = focus->mapToScene(QPointF(focus->width() / 2, focus->height() / 2));
            if (std::abs(to.y() - from.y()) < 24)
                session.key(to.x() > from.x() ? Qt::Key_Right : Qt::Key_Left);
            else
                session.key(to.y() > from.y() ? Qt::Key_Down : Qt::Key_Up);
        }
        session.settle();
    }
    return false;
}

const QRegularExpression kLastSynced(u"^Last synced at \\d\\d:\\d\\d$"_s);

// Takes the addresses the program hands to the system browser.
class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    BrowserCatcher() {
        QDesktopServices::setUrlHandler(u"http"_s, this, "open");
        QDesktopServices::setUrlHandler(u"https"_s, this, "open");
    }
    ~BrowserCatcher() override {
        QDesktopServices::unsetUrlHandler(u"http"_s);
        QDesktopServices::unsetUrlHandler(u"https"_s);
    }
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

// The status of a GET that the browser would make, asked from another thread while the window's
// loop (which serves the sign-in listener) keeps turning.
int browserGet(const QUrl& url) {
    std::future<int> answer = std::async(std::launch::async, [url] {
        httplib::Client client(url.host().toStdString(), url.port());
        client.set_read_timeout(30, 0);
        const httplib::Result r =
            client.Get(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString());
        return r ? r->status : -1;
    });
    ScreenSession::waitFor(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? answer.get() : -2;
}

// The consent page's redirect back to the program, with the code and a state.
QUrl redirectOf(const QUrl& consent, const QString& code, const QString& state) {
    QUrl back(QUrlQuery(consent).queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
    back.setQuery(u"code="_s + code + u"&state="_s + QString::fromLatin1(QUrl::toPercentEncoding(state)));
    return back;
}

// Drive's fake and the program's Drive settings on it, for one test.
struct DriveService {
    test::FakeGoogleDrive drive{"client-1", "secret-1"};
    DriveService() {
        ProfileSyncServiceSettings s;
        s.driveApiBase = QUrl(drive.apiBase());
        s.tokenEndpoint = QUrl(drive.tokenEndpoint());
        s.authorizeEndpoint = QUrl(drive.authorizeEndpoint());
        s.googleClientId = u"client-1"_s;
        s.googleClientSecret = u"secret-1"_s;
        ProfileSyncServiceSettings::install(s);
    }
    ~DriveService() { ProfileSyncServiceSettings::restoreDefaults(); }
};

} // namespace

// The Drive card signs in through the browser: the consent page gets this sign-in's client,
// PKCE and state; a redirect with another state gets 400 and the sign-in goes on; the right one
// connects. The sync writes the profile's document under zelv/profiles, a 401 brings one
// renewal, and the restore screen adds a profile found on Drive beside the active one.
TEST(ProfileSyncScreens, GoogleDriveSignsInSyncsAndAddsAProfileFoundThere) {
    DriveService service;
    BrowserCatcher browser;
    ScreenSession a;
    ASSERT_TRUE(a.start()) << a.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return a.library()->startup().bootstrapDeferredDone(); }));
    a.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(clickVisible(a, u"syncBackend_googleDrive"_s));
    ASSERT_TRUE(clickVisible(a, u"googleDriveSignIn"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !browser.urls.isEmpty(); }));
    const QUrl consent = browser.urls.last();
    const QUrlQuery asked(consent);
    EXPECT_EQ(consent.path(), u"/o/oauth2/v2/auth"_s);
    EXPECT_EQ(asked.queryItemValue(u"client_id"_s), u"client-1"_s);
    EXPECT_EQ(asked.queryItemValue(u"code_challenge_method"_s), u"S256"_s);
    EXPECT_EQ(asked.queryItemValue(u"code_challenge"_s).size(), 43);
    EXPECT_EQ(asked.queryItemValue(u"access_type"_s), u"offline"_s);
    const QString state = asked.queryItemValue(u"state"_s, QUrl::FullyDecoded);
    EXPECT_EQ(state.size(), 32);
    const QUrl redirect(asked.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), u"127.0.0.1"_s);

    service.drive.expectCode("code-1");
    EXPECT_EQ(browserGet(redirectOf(consent, u"code-1"_s, u"not-this-sign-in"_s)), 400);
    EXPECT_EQ(service.drive.exchanges(), 0);
    EXPECT_EQ(browserGet(redirectOf(consent, u"code-1"_s, state)), 200);
    ASSERT_TRUE(waitSnackbar(u"Google Drive connected."_s))
        << test::snackbar().toStdString() << " / " << visibleText(a, u"googleDriveMessage"_s).toStdString();
    const SyncSettings kept = a.state()->profiles().syncSettings();
    EXPECT_EQ(kept.backend(), SyncBackend::googleDrive);
    EXPECT_EQ(kept.googleRefreshToken(), u"refresh-1"_s);
    // The build's secret is never copied into a profile's settings.
    EXPECT_EQ(kept.googleClientSecret(), QString());
    EXPECT_TRUE(visibleItem(a, u"googleDriveDisconnect"_s));

    ASSERT_TRUE(clickVisible(a, u"syncNow"_s));
    ASSERT_TRUE(waitSnackbar(u"Synced."_s)) << test::snackbar().toStdString();
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return a.state()->profiles().syncStatus() != SyncStatus::running; }));
    EXPECT_TRUE(visibleText(a, u"syncStatus"_s).contains(kLastSynced))
        << visibleText(a, u"syncStatus"_s).toStdString();
    const std::optional<test::FakeGoogleDrive::File> doc = service.drive.at("zelv/profiles/default.json");
    ASSERT_TRUE(doc);
    EXPECT_NE(doc->content.find("\"profileId\":\"default\""), std::string::npos);

    // The access token runs out: one renewal, the sync goes on.
    service.drive.expireAccessToken();
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return a.state()->profiles().syncStatus() != SyncStatus::running; }));
    ASSERT_TRUE(clickVisible(a, u"syncNow"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return service.drive.refreshes() == 1 && a.state()->profiles().syncStatus() == SyncStatus::ok;
    })) << a.state()->profiles().lastSyncError().value_or(QString()).toStdString();
    EXPECT_EQ(service.drive.refreshes(), 1);
    // The renewed token is kept for the profile.
    EXPECT_NE(a.state()->profiles().syncSettings().googleAccessToken(), kept.googleAccessToken());

    // Another device's profile on the same Drive.
    QString other = QString::fromStdString(doc->content);
    other.replace(u"\"profileId\":\"default\""_s, u"\"profileId\":\"kids\""_s);
    other.replace(u"\"profileName\":\"Me\""_s, u"\"profileName\":\"Kids\""_s);
    service.drive.add({.name = "kids.json",
                       .parent = service.drive.at("zelv/profiles")->id,
                       .content = other.toStdString()});
    a.router().go(u"/restore/alongside"_s);
    ASSERT_TRUE(clickVisible(a, u"restoreBackend_googleDrive"_s));
    const qsizetype consents = browser.urls.size();
    ASSERT_TRUE(clickVisible(a, u"googleDriveSignIn"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return browser.urls.size() > consents; }));
    service.drive.expectCode("code-2");
    const QUrl second = browser.urls.last();
    EXPECT_EQ(browserGet(redirectOf(second, u"code-2"_s,
                                    QUrlQuery(second).queryItemValue(u"state"_s, QUrl::FullyDecoded))),
              200);
    ASSERT_TRUE(test::waitVisible(a, u"restoreProfile_1"_s, 20000))
        << visibleText(a, u"restoreError"_s).toStdString();
    int kidsRow = -1;
    for (int i = 0; i < 2; ++i)
        if (visibleItem(a, u"restoreProfile_"_s + QString::number(i))->property("title").toString() ==
            u"Kids"_s)
            kidsRow = i;
    ASSERT_GE(kidsRow, 0);
    ASSERT_TRUE(clickVisible(a, u"restoreProfile_"_s + QString::number(kidsRow)));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return a.state()->profiles().profiles().size() == 2; }));
    EXPECT_EQ(a.state()->profiles().activeProfileId(), u"default"_s);
    EXPECT_EQ(a.state()->profiles().syncSettingsFor(u"kids"_s).backend(), SyncBackend::googleDrive);
    EXPECT_FALSE(a.state()->profiles().syncSettingsFor(u"kids"_s).googleRefreshToken().isEmpty());
}

// A build without its Google client: the card says Drive sync is unavailable, and the sources
// summary names it.
TEST(ProfileSyncScreens, WithoutTheBuildsGoogleClientDriveIsUnavailable) {
    ProfileSyncServiceSettings::install(ProfileSyncServiceSettings{});
    test::LogCapture log;
    ScreenSession a;
    ASSERT_TRUE(a.start()) << a.failure().toStdString();
    a.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(clickVisible(a, u"syncBackend_googleDrive"_s));
    EXPECT_TRUE(visibleText(a, u"googleDriveBlurb"_s)
                    .startsWith(u"Google Drive sync isn’t available in this build."_s))
        << visibleText(a, u"googleDriveBlurb"_s).toStdString();
    EXPECT_FALSE(visibleItem(a, u"googleDriveSignIn"_s));
    EXPECT_TRUE(a.library()->unavailableServices().contains(u"googleDrive"_s));
    // The line is written once the library has started.
    QStringList summary;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        summary = log.messages(u"sources").filter(u"unavailable="_s);
        return !summary.isEmpty();
    }));
    EXPECT_TRUE(summary.last()
                    .mid(summary.last().lastIndexOf(u"unavailable=") + 12)
                    .split(u',')
                    .contains(u"googleDrive"_s))
        << summary.last().toStdString();
    a.quit();
    ProfileSyncServiceSettings::restoreDefaults();
}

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
        // The back-end is kept at once; with no folder yet neither a sync nor a search can start.
        ASSERT_TRUE(clickVisible(a, u"syncBackend_folder"_s));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return a.state()->profiles().syncSettings().backend() == SyncBackend::folder; }));
        EXPECT_EQ(visibleItem(a, u"syncChooseFolder"_s)->property("title").toString(), u"Choose folder"_s);
        EXPECT_FALSE(visibleItem(a, u"syncNow"_s)->property("enabled").toBool());
        EXPECT_FALSE(visibleItem(a, u"syncFindProfiles"_s));
        // A folder that can't be made is refused with the test's own text; nothing is kept.
        QFile blocker(folder.path() + u"/not-a-folder"_s);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppMessenger::instance().clearNow();
        ASSERT_TRUE(pickSyncFolder(a, blocker.fileName() + u"/sync"_s));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return !test::snackbar().isEmpty(); }));
        EXPECT_EQ(a.state()->profiles().syncSettings().folderPath(), QString());
        EXPECT_FALSE(a.state()->profiles().syncSettings().isConfigured());
        ASSERT_TRUE(pickSyncFolder(a, folder.path()));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return a.state()->profiles().syncSettings().folderPath() == folder.path(); }));
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return visibleItem(a, u"syncChooseFolder"_s)->property("title").toString() == folder.path();
        }));
        EXPECT_EQ(visibleText(a, u"syncStatus"_s), u"Not synced yet"_s);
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
        ASSERT_TRUE(waitSnackbar(u"Synced."_s)) << test::snackbar().toStdString();
        // The sync it brought may start another (what it applied here); the line follows the last.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return a.state()->profiles().syncStatus() != SyncStatus::running; }));
        EXPECT_TRUE(visibleText(a, u"syncStatus"_s).contains(kLastSynced))
            << visibleText(a, u"syncStatus"_s).toStdString();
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

        // Another device's profile on the same folder is found and added beside this one.
        QFile mine(folder.path() + u"/zelv/profiles/default.json"_s);
        ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
        QString other = QString::fromUtf8(mine.readAll());
        other.replace(u"\"profileId\":\"default\""_s, u"\"profileId\":\"kids\""_s);
        other.replace(u"\"profileName\":\"Me\""_s, u"\"profileName\":\"Kids\""_s);
        QFile theirs(folder.path() + u"/zelv/profiles/kids.json"_s);
        ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
        theirs.write(other.toUtf8());
        theirs.close();
        ASSERT_TRUE(clickVisible(a, u"syncFindProfiles"_s));
        ASSERT_TRUE(test::waitVisible(a, u"syncFoundProfile_0"_s)) << test::snackbar().toStdString();
        EXPECT_EQ(visibleItem(a, u"syncFoundProfile_0"_s)->property("title").toString(), u"Kids"_s);
        EXPECT_FALSE(visibleItem(a, u"syncFoundProfile_1"_s));
        a.screenshot(u"profile-sync-found-on-target-desktop"_s);
        ASSERT_TRUE(clickVisible(a, u"syncFoundProfile_0"_s));
        ASSERT_TRUE(waitSnackbar(u"Kids added — switch to it to sync."_s)) << test::snackbar().toStdString();
        EXPECT_EQ(a.state()->profiles().profiles().size(), 2);
        EXPECT_EQ(a.state()->profiles().activeProfileId(), u"default"_s);
        EXPECT_EQ(a.state()->profiles().syncSettingsFor(u"kids"_s).folderPath(), folder.path());
        // Known profiles are not offered again.
        ASSERT_TRUE(clickVisible(a, u"syncFindProfiles"_s));
        ASSERT_TRUE(waitSnackbar(u"No other profiles in this folder."_s)) << test::snackbar().toStdString();
        EXPECT_TRUE(QFile::remove(theirs.fileName()));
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

// Save & test tests first: a server that does not answer gets the test's text as a message and
// the old target stays stored; the typed fields stay as typed.
TEST(ProfileSyncScreens, SaveAndTestKeepsNothingForAServerThatDoesNotAnswer) {
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ScreenSession a;
    ASSERT_TRUE(a.start()) << a.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return a.library()->startup().bootstrapDeferredDone(); }));
    a.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(clickVisible(a, u"syncBackend_webdav"_s));
    const QString url = u"http://127.0.0.1:"_s + QString::number(closedPort) + u"/dav/"_s;
    ASSERT_TRUE(typeInto(a, u"syncWebdavUrl"_s, url));
    ASSERT_TRUE(typeInto(a, u"syncWebdavUser"_s, u"alice"_s));
    AppMessenger::instance().clearNow();
    ASSERT_TRUE(clickVisible(a, u"syncSaveAndTest"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !test::snackbar().isEmpty(); }));
    EXPECT_NE(test::snackbar(), u"Connected."_s);
    const SyncSettings kept = a.state()->profiles().syncSettings();
    EXPECT_EQ(kept.backend(), SyncBackend::webdav);
    EXPECT_EQ(kept.webdavUrl(), QString());
    EXPECT_EQ(kept.username(), QString());
    EXPECT_FALSE(visibleItem(a, u"syncNow"_s)->property("enabled").toBool());
    EXPECT_EQ(visibleItem(a, u"syncWebdavUrl"_s)->property("text").toString(), url);
}

// The restore screen on this host starts on a synced folder; WebDAV's button waits for an
// address with a scheme; an entry's age reads in whole units, truncated.
TEST(ProfileSyncScreens, TheRestoreScreensStartTheLookButtonAndAgeTexts) {
    ScreenSession a;
    ASSERT_TRUE(a.start()) << a.failure().toStdString();
    a.router().go(u"/restore"_s);
    ASSERT_TRUE(test::waitVisible(a, u"restoreLookForProfiles"_s));
    QQuickItem* screen = visibleItem(a, u"SyncRestoreScreen"_s);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->property("backend").toString(), u"folder"_s);
    EXPECT_EQ(visibleItem(a, u"restoreChooseFolder"_s)->property("title").toString(), u"Choose folder"_s);
    EXPECT_FALSE(visibleItem(a, u"restoreLookForProfiles"_s)->property("enabled").toBool());
    ASSERT_TRUE(clickVisible(a, u"restoreBackend_webdav"_s));
    const auto lookEnabled = [&] {
        a.settle();
        return visibleItem(a, u"restoreLookForProfiles"_s)->property("enabled").toBool();
    };
    EXPECT_FALSE(lookEnabled());
    ASSERT_TRUE(typeInto(a, u"restoreWebdavUrl"_s, u"cloud.example.com/dav"_s));
    EXPECT_FALSE(lookEnabled()) << "no scheme";
    ASSERT_TRUE(typeInto(a, u"restoreWebdavUrl"_s, u"  https://cloud.example.com/dav"_s));
    EXPECT_TRUE(lookEnabled());

    const double now = 1'800'000'000'000.0;
    struct Age {
        double secondsAgo;
        QString text;
    };
    for (const Age& c : {Age{0, u"just now"_s}, Age{90, u"just now"_s}, Age{120, u"2 minutes ago"_s},
                         Age{59 * 60 + 59, u"59 minutes ago"_s}, Age{3600, u"1 hours ago"_s},
                         Age{23 * 3600 + 3599, u"23 hours ago"_s}, Age{25 * 3600, u"1 days ago"_s},
                         Age{-30, u"just now"_s}}) {
        QVariant text;
        ASSERT_TRUE(QMetaObject::invokeMethod(screen, "ageText", Q_RETURN_ARG(QVariant, text),
                                              Q_ARG(QVariant, QVariant(now - c.secondsAgo * 1000)),
                                              Q_ARG(QVariant, QVariant(now))));
        EXPECT_EQ(text.toString(), c.text) << c.secondsAgo;
    }
}

// Each layout drives the section and the restore screen as its user would (the television by
// the remote's arrows and Select): a folder target, Sync now, a search that finds nothing new,
// WebDAV's form, the strip at the rail's edge, and the restore screen finding the profile.
TEST(ProfileSyncScreens, TheSectionTheRestoreScreenAndTheStripInEachLayout) {
    struct Layout {
        const char* name;
        QString ui;
        QSize size;
    };
    for (const Layout& l : {Layout{"desktop", u"desktop"_s, {1280, 800}},
                            Layout{"phone", u"desktop"_s, {412, 915}}, Layout{"tv", u"tv"_s, {1920, 1080}}}) {
        SCOPED_TRACE(l.name);
        const bool tv = l.ui == u"tv"_s;
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        test::ScreenOptions options;
        options.layout = l.ui;
        options.size = l.size;
        ScreenSession session(options);
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
        const auto press = [&](const QString& name) {
            if (!tv) return clickVisible(session, name);
            if (!scrollIntoView(session, name) || !focusByKeys(session, name)) return false;
            session.key(Qt::Key_Return);
            session.settle();
            return true;
        };
        ProfileProvider& profiles = session.state()->profiles();
        session.router().go(u"/settings/profiles"_s);
        ASSERT_TRUE(press(u"syncBackend_folder"_s));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return profiles.syncSettings().backend() == SyncBackend::folder; }));
        ASSERT_TRUE(pickSyncFolder(session, folder.path()));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return profiles.syncSettings().isConfigured(); }));
        AppMessenger::instance().clearNow();
        ASSERT_TRUE(press(u"syncNow"_s));
        ASSERT_TRUE(waitSnackbar(u"Synced."_s)) << test::snackbar().toStdString();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return profiles.syncStatus() != SyncStatus::running; }));
        EXPECT_TRUE(visibleText(session, u"syncStatus"_s).contains(kLastSynced));
        ASSERT_TRUE(press(u"syncFindProfiles"_s));
        ASSERT_TRUE(waitSnackbar(u"No other profiles in this folder."_s)) << test::snackbar().toStdString();
        session.screenshot(u"profile-sync-section-folder-"_s + QLatin1String(l.name));

        ASSERT_TRUE(press(u"syncBackend_webdav"_s));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return profiles.syncSettings().backend() == SyncBackend::webdav; }));
        ASSERT_TRUE(scrollIntoView(session, u"syncSaveAndTest"_s));
        EXPECT_FALSE(visibleItem(session, u"syncChooseFolder"_s));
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
        QQuickItem* screen = visibleItem(session, u"SyncRestoreScreen"_s);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(press(u"restoreBackend_folder"_s));
        screen->setProperty("folderPath", folder.path());
        ASSERT_TRUE(press(u"restoreLookForProfiles"_s));
        ASSERT_TRUE(test::waitVisible(session, u"restoreProfile_0"_s, 20000))
            << visibleText(session, u"restoreError"_s).toStdString();
        EXPECT_EQ(visibleText(session, u"restoreFoundHeading"_s), u"Found a profile"_s);
        EXPECT_EQ(visibleItem(session, u"restoreProfile_0"_s)->property("subtitle").toString(),
                  u"Last updated just now"_s);
        if (tv) EXPECT_TRUE(focusByKeys(session, u"restoreProfile_0"_s));
        session.screenshot(u"profile-sync-restore-found-"_s + QLatin1String(l.name));
        // Back to the connect step with what was chosen kept.
        ASSERT_TRUE(press(u"restorePickDifferent"_s));
        ASSERT_TRUE(test::waitVisible(session, u"restoreChooseFolder"_s));
        EXPECT_EQ(visibleItem(session, u"restoreChooseFolder"_s)->property("title").toString(),
                  folder.path());
    }
}

#include "profile_sync_screen_test.moc"

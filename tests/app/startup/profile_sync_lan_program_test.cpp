// Profile sync between a television's and a phone's network namespaces of the test's own: apache
// on the television's private address takes the phone's profile over plain http; the same apache
// on a public address is refused before any request leaves; and the Google sign-in listener the
// phone opens answers its own loopback only, never the peer on the wire.

#include "app/startup/library_composition.h"
#include "foundation/host/platform_directories.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_provider.h"
#include "library/profiles/profile_provider.h"
#include "library/startup/startup_theme.h"
#include "services/profile_sync/google_drive_auth.h"
#include "services/profile_sync/profile_sync_service_settings.h"
#include "services/segments/segment_services.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"
#include "support/child_test.h"
#include "support/coro_test.h"
#include "support/dav_servers.h"
#include "support/test_lan.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <httplib.h>

#include <cstdio>
#include <future>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Drives one parent test and two child tests that it starts inside the two namespaces. The parent
// adds the public address and a route to it, starts the serving child, reads both server URLs from
// its output and hands them to the phone child through environment variables. The phone child
// syncs against each URL in turn, then starts a Google sign-in and probes its listener from both
// sides. The serving child must be ready before the phone child starts, because its ports are
// known only then. Its printed access lines tell the parent afterwards what reached each server.
constexpr char kPrivateVariable[] = "ZELV_TEST_LAN_DAV";
constexpr char kPublicVariable[] = "ZELV_TEST_PUBLIC_DAV";
// Holds a whole command line, its words joined by U+001F, so that a word containing spaces
// survives the trip through the environment.
constexpr char kTvLauncherVariable[] = "ZELV_TEST_TV_LAUNCHER";
// A documentation range (TEST-NET-2): public as far as the program can tell.
constexpr char kPublicAddress[] = "198.51.100.2";

// Keeps this thread's event loop turning while it waits, so coroutines and sockets living here can
// make progress. It gives up silently after 30 seconds, so callers check the awaited result
// themselves.
void turnUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Inside the television's namespace: two apaches, the access lines printed as they come, until
// the parent ends it.
TEST(ProfileSyncLanChild, Serves) {
    // An ordinary run of the whole binary has to skip this test, since its event loop at the end
    // has nothing to stop it.
    if (!isChildTestRun())
        GTEST_SKIP() << "runs only under ProfileSyncLan.PrivateAddressSyncsPublicIsRefused";
    // Each listens on every address of the namespace (so its start is seen on the loopback); the
    // program is given the one on the private address and the other on the public one.
    ApacheDavServer lan(u"alice"_s, u"dav-secret"_s, u"0.0.0.0"_s);
    // Takes the same login as the first server, so a different outcome on the phone cannot come
    // from the credentials.
    ApacheDavServer outside(u"alice"_s, u"dav-secret"_s, u"0.0.0.0"_s);
    // READY comes last, so once the parent has seen it, both URL lines are already in the output
    // it parses.
    std::printf("PRIVATE=http://%s:%d/\nPUBLIC=http://%s:%d/\nREADY\n", TestLan::kTv, lan.port(),
                kPublicAddress, outside.port());
    // Output into a pipe is normally buffered in full, and the parent would wait in vain for READY
    // without this flush.
    std::fflush(stdout);
    // Count the lines already printed from each log, so a tick prints just the new ones: with 3
    // printed and 5 in the log, it prints indexes 3 and 4.
    qsizetype printedLan = 0, printedOutside = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QStringList a = lan.accessLog(), b = outside.accessLog();
        for (; printedLan < a.size(); ++printedLan)
            std::printf("PRIVATE-LOG %s\n", qPrintable(a[printedLan]));
        for (; printedOutside < b.size(); ++printedOutside)
            std::printf("PUBLIC-LOG %s\n", qPrintable(b[printedOutside]));
        std::fflush(stdout);
    });
    poll.start(20);
    QEventLoop loop;
    // Blocks here for the rest of the process, which also keeps alive the locals that the timer's
    // lambda captures by reference.
    loop.exec();
}

// Takes the address handed to the system browser.
class ConsentCatcher : public QObject {
    Q_OBJECT
public:
    // The handler holds for the whole process and is called by slot name, so the method must stay
    // a slot known to the meta-object system.
    ConsentCatcher() { QDesktopServices::setUrlHandler(u"http"_s, this, "open"); }
    ~ConsentCatcher() override { QDesktopServices::unsetUrlHandler(u"http"_s); }
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

// SetUp builds the profile state and library on a temporary root; TearDown takes them apart again
// and also runs after a skipped or failed SetUp.
class ProfileSyncLanPhoneChild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!isChildTestRun())
            GTEST_SKIP() << "runs only under ProfileSyncLan.PrivateAddressSyncsPublicIsRefused";
        ASSERT_TRUE(root.isValid());
        NetworkSettings settings;
        settings.dohResolvers.clear();
        NetworkSettings::install(settings);
        SegmentServiceSettings segments;
        segments.introDbBase = QUrl(u"http://127.0.0.1:9"_s);
        segments.theIntroDbBase = QUrl(u"http://127.0.0.1:9"_s);
        SegmentServiceSettings::install(segments);
        ProfileSyncServiceSettings drive;
        // All three endpoints get one loopback address. The sign-in part of the test reads just
        // the query of the authorize URL and never loads the page.
        drive.driveApiBase = drive.tokenEndpoint = drive.authorizeEndpoint = QUrl(u"http://127.0.0.1:9/"_s);
        drive.googleClientId = u"client-1"_s;
        drive.googleClientSecret = u"secret-1"_s;
        ProfileSyncServiceSettings::install(drive);
        qputenv("XDG_DATA_HOME", (root.path() + u"/data"_s).toUtf8());
        StandardPlatformDirectories::Roots roots;
        roots.documents = root.path() + u"/data/zelv"_s;
        roots.support = root.path() + u"/docs/support"_s;
        roots.cache = root.path() + u"/cache"_s;
        roots.temporary = root.path() + u"/tmp"_s;
        PlatformDirectories::install(std::make_shared<StandardPlatformDirectories>(roots));
        AppDocuments::resetForTesting();
        PreferenceStore::setInstance(nullptr);
        // Directories and stores are in place before the profile provider is created, so that it
        // starts on this test's root and keyring.
        SecretStore::setInstance(keyring);
        profiles = createStoredProfileProvider();
        // Runs before the library is composed, which needs the active profile's id.
        runTask(profiles->bootstrap());
        runTask(profiles->loadSyncSettings());
        lib = runTask(composeLibrary(profiles->activeProfileId(), std::nullopt,
                                     {.syncWorkerProgram = QStringLiteral(ZELV_PROGRAM)}));
        ASSERT_TRUE(lib);
        runTask(lib->startup().bootstrap());
        runTask(lib->startup().bootstrapDeferredFinished());
        lib->markHomeRevealSettled(u"test"_s);
    }
    void TearDown() override {
        // The library is null when SetUp skipped or stopped early. Otherwise it is disposed of
        // while the preference store, keyring and profiles are still installed, and the
        // preferences are flushed after it.
        if (lib) runTask(lib->dispose());
        lib.reset();
        if (std::shared_ptr<PreferenceStore> prefs = PreferenceStore::currentInstance())
            runTask(prefs->flush());
        PreferenceStore::setInstance(nullptr);
        SecretStore::setInstance(nullptr);
        profiles.reset();
        NetworkSettings::restoreDefaults();
        SegmentServiceSettings::restoreDefaults();
        ProfileSyncServiceSettings::restoreDefaults();
        PlatformDirectories::install(nullptr);
        AppDocuments::resetForTesting();
    }
    // The login matches the one both servers were started with, so calls differ in the URL alone.
    SyncSettings webDav(const QString& url) const {
        return SyncSettings().copyWith({.backend = SyncBackend::webdav,
                                        .webdavUrl = url,
                                        .username = u"alice"_s,
                                        .password = u"dav-secret"_s});
    }

    // Declared first and so destroyed last: the directory is removed after the library and
    // profiles that use it are gone.
    QTemporaryDir root;
    std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
    std::shared_ptr<ProfileProvider> profiles;
    std::unique_ptr<LibraryProvider> lib;
};

// Inside the phone's namespace: the program's profile state against both servers, then the
// sign-in listener as the peer sees it.
TEST_F(ProfileSyncLanPhoneChild, Syncs) {
    const QString privateUrl = qEnvironmentVariable(kPrivateVariable);
    const QString publicUrl = qEnvironmentVariable(kPublicVariable);
    ASSERT_FALSE(privateUrl.isEmpty());
    ASSERT_FALSE(publicUrl.isEmpty());

    runTask(profiles->updateSyncSettings(webDav(privateUrl)));
    EXPECT_EQ(runTask(profiles->testConnection(profiles->syncSettings())), std::nullopt);
    // Writes still pending in the library go out first, so the sync works from what is stored.
    runTask(lib->flushPendingWrites());
    runTask(profiles->syncChangingLocal(true));
    EXPECT_EQ(profiles->syncStatus(), SyncStatus::ok)
        << profiles->lastSyncError().value_or(QString()).toStdString();
    // Shows how far the run got, not that it passed: a failed EXPECT above does not stop it from
    // being printed.
    std::printf("SYNCED-PRIVATE\n");
    std::fflush(stdout);

    const QString refused =
        u"WebDAV over http is only allowed to this device or the local network. Use https."_s;
    // Tests settings that are passed in without being stored; the private server stays the
    // configured one until the next line.
    EXPECT_EQ(runTask(profiles->testConnection(webDav(publicUrl))), refused);
    runTask(profiles->updateSyncSettings(webDav(publicUrl)));
    runTask(profiles->syncChangingLocal(true));
    EXPECT_EQ(profiles->syncStatus(), SyncStatus::failed);
    EXPECT_EQ(profiles->lastSyncError(), refused);
    std::printf("REFUSED-PUBLIC\n");
    std::fflush(stdout);

    // The sign-in's listener: the loopback answers (a foreign state gets 400), the wire does not.
    ConsentCatcher browser;
    GoogleDriveAuth auth;
    bool cancelled = false;
    // The task is kept rather than awaited, so the test can probe the listener while the sign-in
    // is pending. The callback reads the flag by reference, which lets the test end the wait
    // later.
    QCoro::Task<GoogleOAuthTokens> waiting = auth.signInWithLoopbackPkce([&] { return cancelled; });
    turnUntil([&] { return !browser.urls.isEmpty(); });
    // The wait above may have timed out with nothing caught, and the lines below read the first
    // URL.
    ASSERT_EQ(browser.urls.size(), 1);
    const QUrl back(QUrlQuery(browser.urls.first()).queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
    EXPECT_EQ(back.host(), u"127.0.0.1"_s);
    // The client call blocks, so it runs on another thread while this one turns the event loop for
    // the listener. A result of -1 means no HTTP answer came.
    std::future<int> local = std::async(std::launch::async, [port = back.port()] {
        httplib::Client client("127.0.0.1", port);
        const httplib::Result r = client.Get("/?code=c&state=other");
        return r ? r->status : -1;
    });
    // Polls with a zero wait, because calling get() straight away would block this thread and
    // stall its event loop.
    turnUntil([&] { return local.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_EQ(local.get(), 400);
    // Undoes the parent's join. The launcher's words come first and curl follows as the command to
    // run in the television's namespace.
    QStringList command = qEnvironmentVariable(kTvLauncherVariable).split(u'\x1f');
    command << u"curl"_s << u"-s"_s << u"-o"_s << u"/dev/null"_s << u"-w"_s << u"%{http_code}"_s
            << u"--max-time"_s << u"10"_s
            << u"http://"_s + QString::fromLatin1(TestLan::kPhone) + u':' + QString::number(back.port()) +
                   u"/?code=c&state=other"_s;
    QProcess peer;
    // The list is passed by reference, so the process sees it without its first word, whichever
    // argument is evaluated first.
    peer.start(command.takeFirst(), command);
    ASSERT_TRUE(peer.waitForFinished(30000));
    EXPECT_EQ(peer.readAllStandardOutput(), "000") << "the peer reached the sign-in listener";
    EXPECT_NE(peer.exitCode(), 0);
    // Must be set before the task is awaited, or the sign-in would go on waiting for a valid
    // answer.
    cancelled = true;
    EXPECT_THROW(runTask(std::move(waiting)), GoogleAuthError);
}

TEST(ProfileSyncLan, PrivateAddressSyncsPublicIsRefused) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    if (!ApacheDavServer::isInstalled()) GTEST_SKIP() << "skipped: apache2 with mod_dav_fs is not installed";
    if (QStandardPaths::findExecutable(u"curl"_s).isEmpty()) GTEST_SKIP() << "skipped: needs curl";
    // Declared before both child processes, so the network outlives them when the test ends.
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    // The television also holds a public address on the wire, and the phone a route to it.
    int code = -1;
    lan.runOnTv(
        {u"ip"_s, u"addr"_s, u"add"_s, QString::fromLatin1(kPublicAddress) + u"/24"_s, u"dev"_s, u"lan0"_s},
        &code);
    ASSERT_EQ(code, 0);
    // With this route a request to the public address could really arrive, so the refusal cannot
    // be put down to an unreachable network.
    lan.runOnPhone({u"ip"_s, u"route"_s, u"add"_s, u"198.51.100.0/24"_s, u"dev"_s, u"lan0"_s}, &code);
    ASSERT_EQ(code, 0);

    ChildTest tv(u"ProfileSyncLanChild.Serves"_s, QProcessEnvironment::systemEnvironment(), lan.tvLauncher());
    ASSERT_TRUE(tv.started());
    ASSERT_TRUE(tv.waitForOutput("READY")) << tv.outputText().toStdString();
    const QString privateUrl = QRegularExpression(u"PRIVATE=(\\S+)"_s).match(tv.outputText()).captured(1);
    const QString publicUrl = QRegularExpression(u"PUBLIC=(\\S+)"_s).match(tv.outputText()).captured(1);
    // A pattern that did not match leaves an empty string, which fails here with the child's
    // output shown. The port is left out because it is known only at run time.
    ASSERT_TRUE(privateUrl.startsWith(u"http://192.168.77.1:"_s)) << tv.outputText().toStdString();
    ASSERT_TRUE(publicUrl.startsWith(u"http://198.51.100.2:"_s)) << tv.outputText().toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPrivateVariable), privateUrl);
    env.insert(QString::fromLatin1(kPublicVariable), publicUrl);
    env.insert(QString::fromLatin1(kTvLauncherVariable), lan.tvLauncher().join(u'\x1f'));
    ChildTest phone(u"ProfileSyncLanPhoneChild.Syncs"_s, env, lan.phoneLauncher());
    ASSERT_TRUE(phone.started());
    EXPECT_EQ(phone.finish(), 0) << phone.outputText().toStdString();
    // The exit code is not enough, since a skipped test also exits with 0; Google Test then
    // reports 0 tests passed, and this text is missing.
    EXPECT_TRUE(phone.outputText().contains(u"[  PASSED  ] 1 test"_s)) << phone.outputText().toStdString();

    // The private apache took the document; the public one never heard a request.
    ASSERT_TRUE(tv.waitForOutput("PRIVATE-LOG PUT")) << tv.outputText().toStdString();
    EXPECT_FALSE(tv.outputText().contains(u"PUBLIC-LOG"_s)) << tv.outputText().toStdString();
}

} // namespace
} // namespace zelv::test

#include "profile_sync_lan_program_test.moc"

// Two devices, each the program's own profile state and library on a temporary root of its
// own, sync one profile through a shared folder: what one adds appears on the other, sources
// added on both sides before they meet both stay, a film dropped from one history is gone on
// the other, and no password reaches the folder.

#include "app/startup/library_composition.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/platform_directories.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/profiles/profile_provider.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/app_services/stored_parental_lock_provider.h"
#include "services/profile_sync/profile_sync_service_settings.h"
#include "services/segments/segment_services.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"
#include "support/coro_test.h"
#include "support/dav_servers.h"
#include "support/fake_google_drive.h"
#include "support/fake_xtream_server.h"
#include "support/proxy_servers.h"
#include "support/test_servers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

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

// A playlist whose answer waits, while the gate is shut, until it opens: a source's sync held in
// flight for as long as the test needs.
class GatedPlaylist {
public:
    GatedPlaylist() {
        m_server.routes().Get("/m.m3u", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_mutex);
            ++m_asked;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            res.set_content("#EXTM3U\n#EXTINF:-1 group-title=\"News\",Mine\nhttp://a.test/live/9.ts\n",
                            "audio/x-mpegurl");
        });
        m_server.start();
    }
    ~GatedPlaylist() {
        open();
        m_server.stop();
    }
    QString url() const { return m_server.url(QStringLiteral("/m.m3u")); }
    void shut() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int asked() {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    LocalHttpServer m_server;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_asked = 0;
};

struct Device {
    QTemporaryDir root;
    std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
    std::shared_ptr<ProfileProvider> profiles;
    std::unique_ptr<LibraryProvider> lib;
};

// The newest sync in the log took the settled path: its mark comes before its end line.
bool lastSyncSettled() {
    const QStringList lines = ZelvLog::instance().recentLines();
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!lines[i].contains(u"sync: done in"_s)) continue;
        for (qsizetype j = i - 1; j >= 0 && !lines[j].contains(u"sync: done in"_s); --j)
            if (lines[j].endsWith(u"apply fast-path reason=settled"_s)) return true;
        return false;
    }
    return false;
}

class ProfileSyncProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        NetworkSettings settings;
        settings.dohResolvers.clear();
        NetworkSettings::install(settings);
        SegmentServiceSettings segments;
        segments.introDbBase = QUrl(u"http://127.0.0.1:9"_s);
        segments.theIntroDbBase = QUrl(u"http://127.0.0.1:9"_s);
        SegmentServiceSettings::install(segments);
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        nginx = std::make_unique<NginxServer>();
        for (const char* name : {"x.m3u", "y.m3u"}) {
            QFile f(nginx->root() + u'/' + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://a.test/live/1.ts\n");
        }
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
        xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1"}])");
    }

    void TearDown() override {
        close();
        NetworkSettings::restoreDefaults();
        SegmentServiceSettings::restoreDefaults();
        PlatformDirectories::install(nullptr);
        AppDocuments::resetForTesting();
        if (m_savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    // The device's program: its folders, keyring and preferences, its profile state and the
    // active profile's library, as the program starts them.
    void open(Device& d) {
        close();
        const QString root = d.root.path();
        qputenv("XDG_DATA_HOME", (root + u"/data"_s).toUtf8());
        StandardPlatformDirectories::Roots roots;
        roots.documents = root + u"/data/zelv"_s;
        roots.support = root + u"/docs/support"_s;
        roots.cache = root + u"/cache"_s;
        roots.temporary = root + u"/tmp"_s;
        PlatformDirectories::install(std::make_shared<StandardPlatformDirectories>(roots));
        AppDocuments::resetForTesting();
        PreferenceStore::setInstance(nullptr);
        SecretStore::setInstance(d.keyring);
        d.profiles = createStoredProfileProvider();
        runTask(d.profiles->bootstrap());
        runTask(d.profiles->loadSyncSettings());
        d.lib = runTask(composeLibrary(d.profiles->activeProfileId(), std::nullopt,
                                       {.syncWorkerProgram = QStringLiteral(ZELV_PROGRAM)}));
        ASSERT_TRUE(d.lib);
        // As the application state hands them over: the open library's clients.
        d.profiles->sendSyncThrough(
            syncClientsOfLibrary([&d]() -> const LibraryCore* { return d.lib.get(); }));
        runTask(d.lib->startup().bootstrap());
        runTask(d.lib->startup().bootstrapDeferredFinished());
        d.lib->markHomeRevealSettled(u"test"_s);
        m_open = &d;
    }

    void close() {
        if (!m_open) return;
        if (m_open->lib) runTask(m_open->lib->dispose());
        m_open->lib.reset();
        if (std::shared_ptr<PreferenceStore> prefs = PreferenceStore::currentInstance())
            runTask(prefs->flush());
        PreferenceStore::setInstance(nullptr);
        SecretStore::setInstance(nullptr);
        m_open->profiles.reset();
        m_open = nullptr;
    }

    // The shared target: the folder, or the WebDAV server when one runs.
    void useTarget(Device& d) {
        SyncSettings settings =
            webdav ? SyncSettings().copyWith({.backend = SyncBackend::webdav,
                                              .webdavUrl = webdav->url(),
                                              .username = u"alice"_s,
                                              .password = u"dav-secret"_s})
                   : SyncSettings().copyWith({.backend = SyncBackend::folder, .folderPath = folder.path()});
        runTask(d.profiles->updateSyncSettings(settings));
        runTask(d.profiles->updateSyncPassphraseFor(d.profiles->activeProfileId(), u"correct horse"_s));
        EXPECT_EQ(runTask(d.profiles->testConnection(d.profiles->syncSettings())), std::nullopt);
    }

    // The application state's sync: flush, sync, reload what changed.
    void syncNow(Device& d) {
        // A source's own sync saves the source list when it ends; it finishes first.
        const QDeadlineTimer deadline(60000);
        while (!d.lib->syncingSourceIds().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        runTask(d.lib->flushPendingWrites());
        const bool changed = runTask(d.profiles->syncChangingLocal(true));
        ASSERT_EQ(d.profiles->syncStatus(), SyncStatus::ok)
            << d.profiles->lastSyncError().value_or(QString()).toStdString();
        if (changed) runTask(d.lib->startup().reloadAfterSync(d.profiles->lastChangedSections()));
    }

    QStringList sourceNames(Device& d) {
        QStringList names;
        for (const IptvSource& s : d.lib->sources().sources())
            names.append(s.name());
        names.sort();
        return names;
    }
    QStringList historyIds(Device& d) {
        QStringList ids;
        for (const MediaItem& m : d.lib->history().history())
            ids.append(m.id());
        return ids;
    }
    QByteArray document() {
        QFile f(webdav ? webdav->root() + u"/zelv/profiles/default.json"_s
                       : folder.path() + u"/zelv/profiles/default.json"_s);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    std::unique_ptr<ApacheDavServer> webdav;
    std::unique_ptr<NginxServer> nginx;
    FakeXtreamServer xtream;
    Device a, b;

    void twoDevicesMeet();

private:
    Device* m_open = nullptr;
    QByteArray m_savedDataHome;
};

void ProfileSyncProgram::twoDevicesMeet() {
    open(a);
    useTarget(a);
    runTask(a.lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s, u"alice"_s,
                                             u"s3cret"_s));
    runTask(a.lib->live().pins().toggleFavoriteChannel(channel(u"ch1"_s)));
    runTask(a.lib->history().recordWatch(film(u"f1"_s), 0.5));
    syncNow(a);
    EXPECT_FALSE(document().isEmpty());
    EXPECT_FALSE(document().contains("s3cret"));

    // A new device: it holds nothing, so it takes the profile as it is.
    open(b);
    useTarget(b);
    syncNow(b);
    EXPECT_EQ(sourceNames(b), QStringList{u"Xtream"_s});
    // The password came encrypted, with the passphrase both devices have.
    ASSERT_FALSE(b.lib->sources().sources().isEmpty());
    EXPECT_EQ(b.lib->sources().sources().first().password(), u"s3cret"_s);
    EXPECT_TRUE(document().contains("\"secrets\""));
    EXPECT_TRUE(b.lib->live().pins().favoriteChannelIds().contains(u"ch1"_s));
    EXPECT_TRUE(historyIds(b).contains(u"f1"_s));

    // Each adds a source before they meet; after two syncs each both have both.
    runTask(b.lib->sources().addM3uSource(u"Y"_s, nginx->url(u"y.m3u"_s)));
    syncNow(b);
    open(a);
    runTask(a.lib->sources().addM3uSource(u"X"_s, nginx->url(u"x.m3u"_s)));
    syncNow(a);
    syncNow(a);
    EXPECT_EQ(sourceNames(a), (QStringList{u"X"_s, u"Xtream"_s, u"Y"_s}));
    // A drops the film: gone on B after its sync, and it does not come back.
    runTask(a.lib->history().removeFromHistory(u"f1"_s));
    syncNow(a);
    open(b);
    syncNow(b);
    syncNow(b);
    EXPECT_EQ(sourceNames(b), (QStringList{u"X"_s, u"Xtream"_s, u"Y"_s}));
    EXPECT_FALSE(historyIds(b).contains(u"f1"_s));
    EXPECT_TRUE(b.lib->live().pins().favoriteChannelIds().contains(u"ch1"_s));
    EXPECT_FALSE(document().contains("s3cret"));
    EXPECT_FALSE(document().contains("dav-secret"));
}

TEST_F(ProfileSyncProgram, TwoDevicesShareOneProfileThroughAFolder) {
    twoDevicesMeet();
}

// A source's own sync that ends after a profile sync stored a new row writes only its own row:
// the row the profile sync brought stays stored, and the next profile sync keeps it everywhere.
TEST_F(ProfileSyncProgram, ASourceSyncEndingAfterAProfileSyncKeepsTheRowTheProfileSyncBrought) {
    GatedPlaylist playlist;
    open(b);
    useTarget(b);
    const IptvSource mine = runTask(b.lib->sources().addM3uSource(u"Mine"_s, playlist.url()));
    syncNow(b);
    open(a);
    useTarget(a);
    syncNow(a);
    runTask(a.lib->sources().addM3uSource(u"X"_s, nginx->url(u"x.m3u"_s)));
    syncNow(a);
    ASSERT_EQ(sourceNames(a), (QStringList{u"Mine"_s, u"X"_s}));

    open(b);
    const QDeadlineTimer settle(60000);
    while (!b.lib->syncingSourceIds().isEmpty() && !settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const qint64 stampBefore = b.lib->sources().sourceById(mine.id())->lastSyncedAt()->micros();
    playlist.shut();
    const int askedBefore = playlist.asked();
    QCoro::Task<> refresh = b.lib->sync().syncSource(mine.id(), false, u"manual"_s);
    const QDeadlineTimer asked(60000);
    while (playlist.asked() == askedBefore && !asked.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_GT(playlist.asked(), askedBefore) << "the source's sync never asked for its playlist";

    // The profile sync stores X while the source's sync waits; the library has not reloaded yet.
    runTask(b.lib->flushPendingWrites());
    EXPECT_TRUE(runTask(b.profiles->syncChangingLocal(true)));
    ASSERT_EQ(b.profiles->syncStatus(), SyncStatus::ok);
    playlist.open();
    runTask(std::move(refresh));
    const QDeadlineTimer done(60000);
    while (!b.lib->syncingSourceIds().isEmpty() && !done.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // Stored: the row the profile sync brought, and the source's own row with its new stamp.
    QStringList stored;
    qint64 storedStamp = 0;
    for (const IptvSource& s : runTask(LibraryStore(b.profiles->activeProfileId()).loadSources())) {
        stored.append(s.name());
        if (s.id() == mine.id() && s.lastSyncedAt()) storedStamp = s.lastSyncedAt()->micros();
    }
    stored.sort();
    EXPECT_EQ(stored, (QStringList{u"Mine"_s, u"X"_s}));
    EXPECT_GT(storedStamp, stampBefore);
    runTask(b.lib->startup().reloadAfterSync(b.profiles->lastChangedSections()));
    EXPECT_EQ(sourceNames(b), (QStringList{u"Mine"_s, u"X"_s}));

    syncNow(b);
    EXPECT_EQ(sourceNames(b), (QStringList{u"Mine"_s, u"X"_s}));
    EXPECT_TRUE(document().contains("\"X\""));
    open(a);
    syncNow(a);
    EXPECT_EQ(sourceNames(a), (QStringList{u"Mine"_s, u"X"_s}));
}

// While the parental lock is on, the profile state itself refuses sync settings, passphrases,
// restores and adoptions; a locked profile is neither switched to nor given settings before
// its PIN is checked in this run.
TEST_F(ProfileSyncProgram, TheParentalAndProfilePinsGuardSyncChangesRestoresAndSwitches) {
    open(a);
    const SyncSettings target =
        SyncSettings().copyWith({.backend = SyncBackend::folder, .folderPath = folder.path()});
    auto parental =
        std::make_shared<StoredParentalLockProvider>(a.profiles->activeProfileId(), Clock::system());
    runTask(parental->load());
    runTask(parental->setPin(u"1234"_s));
    parental->lockSession();
    a.profiles->guardSyncChangesWith(parental);
    ASSERT_TRUE(a.profiles->syncChangesLocked());
    const RemoteProfileEntry remote{.id = u"p2"_s, .name = u"Kids"_s};
    EXPECT_THROW(runTask(a.profiles->updateSyncSettings(target)), ParentalLockClosedError);
    EXPECT_THROW(
        runTask(a.profiles->updateSyncPassphraseFor(a.profiles->activeProfileId(), u"correct horse"_s)),
        ParentalLockClosedError);
    EXPECT_THROW(runTask(a.profiles->adoptRemoteProfile(remote, target)), ParentalLockClosedError);
    EXPECT_EQ(a.profiles->syncSettings().backend(), SyncBackend::none);
    EXPECT_EQ(a.profiles->profiles().size(), 1);
    EXPECT_FALSE(runTask(parental->unlock(u"0000"_s)));
    EXPECT_THROW(runTask(a.profiles->updateSyncSettings(target)), ParentalLockClosedError);
    ASSERT_TRUE(runTask(parental->unlock(u"1234"_s)));
    runTask(a.profiles->updateSyncSettings(target));
    EXPECT_EQ(a.profiles->syncSettings().backend(), SyncBackend::folder);
    const Profile kids = runTask(a.profiles->adoptRemoteProfile(remote, target));
    runTask(a.profiles->setLockPin(kids.id(), u"4321"_s));
    a.profiles->guardSyncChangesWith(nullptr);

    // The next run: the locked profile's PIN was not checked yet.
    open(a);
    EXPECT_THROW(runTask(a.profiles->setActiveProfile(kids)), ProfileLockedError);
    EXPECT_THROW(runTask(a.profiles->adoptRemoteProfile(remote, target)), ProfileLockedError);
    EXPECT_THROW(runTask(a.profiles->setLockPin(kids.id(), u"5555"_s)), ProfileLockedError);
    EXPECT_EQ(a.profiles->activeProfileId(), Profile::kDefaultId);
    EXPECT_FALSE(runTask(a.profiles->verifyLockPin(kids.id(), u"0000"_s)));
    EXPECT_THROW(runTask(a.profiles->setActiveProfile(kids)), ProfileLockedError);
    ASSERT_TRUE(runTask(a.profiles->verifyLockPin(kids.id(), u"4321"_s)));
    runTask(a.profiles->adoptRemoteProfile(remote, target));
    runTask(a.profiles->setActiveProfile(kids));
    EXPECT_EQ(a.profiles->activeProfileId(), kids.id());
    runTask(a.profiles->setLockPin(kids.id(), u"5555"_s));
    EXPECT_TRUE(runTask(a.profiles->verifyLockPin(kids.id(), u"5555"_s)));
}

TEST_F(ProfileSyncProgram, TwoDevicesShareOneProfileThroughWebDav) {
    if (!ApacheDavServer::isInstalled()) GTEST_SKIP() << "apache2 with mod_dav_fs is not installed";
    webdav = std::make_unique<ApacheDavServer>(u"alice"_s, u"dav-secret"_s);
    twoDevicesMeet();
    // Once a sync found nothing to do, the next one asks only whether the document changed.
    syncNow(b);
    const QByteArray doc = document();
    syncNow(b);
    EXPECT_TRUE(lastSyncSettled());
    EXPECT_EQ(document(), doc);
    const QStringList log = webdav->accessLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith(u"GET "_s) && log.last().contains(u" 304 "_s))
        << log.last().toStdString();
}

// Drive and its token endpoint are reached through the profile's proxy while it covers the
// "metadata" scope, and straight once it no longer does.
TEST_F(ProfileSyncProgram, GoogleDriveGoesThroughTheProfilesMetadataProxy) {
    if (!TinyproxyServer::isInstalled()) GTEST_SKIP() << "tinyproxy is not installed";
    FakeGoogleDrive drive{"client-1", "secret-1"};
    ProfileSyncServiceSettings service;
    service.driveApiBase = QUrl(drive.apiBase());
    service.tokenEndpoint = QUrl(drive.tokenEndpoint());
    service.authorizeEndpoint = QUrl(drive.authorizeEndpoint());
    service.googleClientId = u"client-1"_s;
    service.googleClientSecret = u"secret-1"_s;
    ProfileSyncServiceSettings::install(service);
    struct Restore {
        ~Restore() { ProfileSyncServiceSettings::restoreDefaults(); }
    } restore;
    TinyproxyServer proxy;
    const QString driveHost = QUrl(drive.apiBase()).authority();
    const auto proxied = [&] { return int(proxy.log().count(driveHost)); };
    const auto route = [&](bool metadata) {
        runTask(a.lib->saveProxySettings(ProxySettings({.enabled = true,
                                                        .type = ProxyType::http,
                                                        .host = u"127.0.0.1"_s,
                                                        .port = proxy.port(),
                                                        .routeIptv = !metadata,
                                                        .routeMetadata = metadata})));
    };
    open(a);
    route(true);
    // No access token yet: the first request renews it at the token endpoint.
    runTask(a.profiles->updateSyncSettings(SyncSettings().copyWith(
        {.backend = SyncBackend::googleDrive, .googleRefreshToken = u"refresh-1"_s})));
    syncNow(a);
    ASSERT_TRUE(drive.at("zelv/profiles/default.json"));
    EXPECT_EQ(drive.refreshes(), 1);
    const QString log = proxy.log();
    EXPECT_TRUE(log.contains(u"/token"_s)) << log.toStdString();
    for (const FakeGoogleDrive::Seen& r : drive.requests())
        EXPECT_TRUE(log.contains(QString::fromStdString(r.path))) << r.method << " " << r.path;
    EXPECT_FALSE(drive.requests().empty());

    route(false);
    const int before = proxied();
    const size_t seen = drive.requests().size();
    syncNow(a);
    EXPECT_GT(drive.requests().size(), seen);
    EXPECT_EQ(proxied(), before);

    // Settled: the next sync asks Drive for the file's metadata, not its content.
    syncNow(a);
    const std::string content = drive.at("zelv/profiles/default.json")->content;
    syncNow(a);
    EXPECT_TRUE(lastSyncSettled());
    EXPECT_EQ(drive.at("zelv/profiles/default.json")->content, content);
}

} // namespace
} // namespace zelv::test

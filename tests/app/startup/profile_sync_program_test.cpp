// Two devices, each the program's own profile state and library on a temporary root of its
// own, sync one profile through a shared folder: what one adds appears on the other, sources
// added on both sides before they meet both stay, a film dropped from one history is gone on
// the other, and no password reaches the folder.

#include "app/startup/library_composition.h"
#include "foundation/host/platform_directories.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/profiles/profile_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/segments/segment_services.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"
#include "support/coro_test.h"
#include "support/dav_servers.h"
#include "support/fake_xtream_server.h"
#include "support/proxy_servers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

struct Device {
    QTemporaryDir root;
    std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
    std::shared_ptr<ProfileProvider> profiles;
    std::unique_ptr<LibraryProvider> lib;
};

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

TEST_F(ProfileSyncProgram, TwoDevicesShareOneProfileThroughWebDav) {
    if (!ApacheDavServer::isInstalled()) GTEST_SKIP() << "apache2 with mod_dav_fs is not installed";
    webdav = std::make_unique<ApacheDavServer>(u"alice"_s, u"dav-secret"_s);
    twoDevicesMeet();
}

} // namespace
} // namespace zelv::test

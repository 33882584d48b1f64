#pragma once

// The library as the program builds it, on a temporary profile, against real servers on
// 127.0.0.1: nothing of it is filled in by the test but the clock, the timers and a keyring that
// can refuse, and a notifier that records the guide reminders shown. The sync worker is the
// built program, on the same profile folders (XDG_DATA_HOME).
// The servers start empty; each test says what they serve, then calls start().

#include "app/startup/library_composition.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/host/platform_directories.h"
#include "foundation/network/network_connectivity.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/app_services/fake_notifier.h"
#include "services/media_servers/plex_service_settings.h"
#include "services/metadata/sports/sports_service_settings.h"
#include "services/metadata/tmdb/tmdb_service_settings.h"
#include "services/segments/segment_services.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"
#include "support/coro_test.h"
#include "support/fake_stalker_server.h"
#include "support/fake_xtream_server.h"
#include "support/proxy_servers.h"
#include "support/screens/tracker_hosts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zelv::test {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// The small library every kind of source serves unless a test serves its own.
inline constexpr const char* kPlaylist = "#EXTM3U\n"
                                         "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\n"
                                         "http://a.test/live/1.ts\n"
                                         "#EXTINF:-1 tvg-id=\"two\" group-title=\"News\",Two\n"
                                         "http://a.test/live/2.ts\n"
                                         "#EXTINF:-1 group-title=\"Movies\",A Film (2020)\n"
                                         "http://a.test/movie/a-film.mp4\n";

// A keyring that keeps what it is given and refuses to delete the secrets of one source, as a
// keyring item locked on its own can.
class RefusingKeyring final : public SecretStore {
public:
    QCoro::Task<SecretRead> readEntry(QString key) override { return inner.readEntry(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override {
        return inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override {
        if (!refuseFor.isEmpty() && key.endsWith(refuseFor))
            throw ZelvError(QStringLiteral("The keyring is locked"));
        return inner.remove(std::move(key));
    }
    std::optional<QString> secretEndingWith(const QString& suffix) const {
        for (const QString& key : inner.keys())
            if (key.endsWith(suffix)) return inner.peek(key);
        return std::nullopt;
    }
    MemorySecretStore inner;
    QString refuseFor;
};

class ProgramLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(m_tmp.isValid());
        const QString root = profileRoot();
        // The worker finds the profile where this process keeps it.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (root + u"/data"_s).toUtf8());
        qunsetenv("ZELV_SYNC_INPROCESS");
        StandardPlatformDirectories::Roots roots;
        roots.documents = root + u"/data/zelv"_s;
        roots.support = root + u"/docs/support"_s;
        roots.cache = root + u"/cache"_s;
        roots.temporary = root + u"/tmp"_s;
        PlatformDirectories::install(std::make_shared<StandardPlatformDirectories>(roots));
        AppDocuments::resetForTesting();
        // The preference store is the program's own file in the temporary profile.
        PreferenceStore::setInstance(nullptr);
        SecretStore::setInstance(keyring);
        UiStallWatchdog::resetForTesting(timers);
        NetworkSettings settings;
        settings.dohResolvers.clear(); // nothing leaves 127.0.0.1
        NetworkSettings::install(settings);
        SegmentServiceSettings segments; // a test that asks them points them at its own servers
        segments.introDbBase = QUrl(u"http://127.0.0.1:9"_s);
        segments.theIntroDbBase = QUrl(u"http://127.0.0.1:9"_s);
        SegmentServiceSettings::install(segments);
        PlexServiceSettings plex; // likewise Plex's own services
        plex.accountBase = plex.signInPage = plex.discoverBase = plex.cloudGuideBase =
            plex.cloudOnDemandBase = QUrl(u"http://127.0.0.1:9"_s);
        plex.webWatchOrigin = u"http://127.0.0.1:9"_s;
        PlexServiceSettings::install(plex);
        TmdbServiceSettings tmdbHosts; // likewise
        tmdbHosts.apiBase = QUrl(u"http://127.0.0.1:9"_s);
        tmdbHosts.imageBase = QUrl(u"http://127.0.0.1:9"_s);
        TmdbServiceSettings::install(tmdbHosts);
        SportsServiceSettings sportsHosts;
        sportsHosts.apiBase = QUrl(u"http://127.0.0.1:9"_s);
        SportsServiceSettings::install(sportsHosts);
        installTrackerHosts(); // likewise

        if (servesFromNginx()) {
            nginx = std::make_unique<NginxServer>(nginxConfig());
            serve();
        }

        // Due fake timers run as the loop turns; time itself moves only when the test says so.
        pump.setInterval(0);
        QObject::connect(&pump, &QTimer::timeout, [this] { timers.runDue(); });
        pump.start();
    }

    void TearDown() override {
        pump.stop();
        if (lib) runTask(lib->dispose());
        lib.reset();
        if (std::shared_ptr<PreferenceStore> prefs = PreferenceStore::currentInstance())
            runTask(prefs->flush());
        PreferenceStore::setInstance(nullptr);
        SecretStore::setInstance(nullptr);
        UiStallWatchdog::resetToDefaults();
        NetworkSettings::restoreDefaults();
        SegmentServiceSettings::restoreDefaults();
        PlexServiceSettings::restoreDefaults();
        TmdbServiceSettings::restoreDefaults();
        SportsServiceSettings::restoreDefaults();
        restoreTrackerHosts();
        PlatformDirectories::install(nullptr);
        AppDocuments::resetForTesting();
        if (m_savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    // Further directives of nginx's server block.
    virtual QString nginxConfig() const { return {}; }
    // The folder that holds the profile, its caches and its temporary files.
    virtual QString profileRoot() const { return m_tmp.path(); }
    // False for a run that serves nothing (a child process started by a test that serves).
    virtual bool servesFromNginx() const { return true; }

    // What the servers hold before the program starts: the small library by default.
    virtual void serve() {
        QFile playlist(nginx->root() + u"/list.m3u"_s);
        ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
        playlist.write(kPlaylist);
        playlist.close();
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"},
                                     {"category_id":"2","category_name":"Sport"}])");
        xtream.setVodCategories(R"([{"category_id":"10","category_name":"Films"}])");
        xtream.setSeriesCategories(R"([{"category_id":"20","category_name":"Shows"}])");
        xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1"},
                                  {"stream_id":102,"name":"News Two","category_id":"1"},
                                  {"stream_id":201,"name":"Sport One","category_id":"2"},
                                  {"stream_id":202,"name":"Sport Two","category_id":"2"}])");
        portal.setGenres(R"([{"id":"1","title":"News"},{"id":"2","title":"Sport"}])");
        portal.setChannels(R"({"data":[{"id":"10","name":"One","tv_genre_id":"1","cmd":"ffrt http://h/ch/10"},
                                       {"id":"11","name":"Two","tv_genre_id":"2","cmd":"ffrt http://h/ch/11"}]})");
    }

    // The program's start of a profile: the composition, then its start-up up to the deferred
    // stage, then the home reveal.
    void start() {
        lib = runTask(composeLibrary(u"p1"_s, std::nullopt,
                                     {.timers = &timers,
                                      .clock = &clock,
                                      .syncWorkerProgram = QStringLiteral(ZELV_PROGRAM),
                                      .supportsUhd = supportsUhd,
                                      .notifier = notifier,
                                      .connectivity = connectivity}));
        ASSERT_TRUE(lib);
        runTask(lib->startup().bootstrap());
        timers.advance(milliseconds(48));
        runTask(lib->startup().bootstrapDeferredFinished());
        lib->markHomeRevealSettled(u"test"_s);
    }

    // Turns the loop until the condition holds; the deadline only ends a run that went wrong.
    static bool spinUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // Moves the injected clock on a second at a time, turning the loop between, until the
    // condition holds or two minutes of that clock have passed.
    bool advanceUntil(const std::function<bool()>& done) {
        for (int second = 0; second < 120 && !done(); ++second) {
            timers.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }

    // An Xtream sync ends with the live fill waiting out its settle delay on the injected clock:
    // the delay passes, and the fill (the worker's job) runs to its end.
    bool settleLiveFill(const QString& id) {
        if (!spinUntil([&] {
                const std::optional<IptvSource> s = lib->sources().sourceById(id);
                return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(id);
            }))
            return false;
        timers.advance(LiveTheme::kPrefetchSettleDelay);
        return settleGuide(id);
    }

    // A sync whose source names a guide asks for a reload; its debounce passes on the injected
    // clock, then the reload (the worker's job) runs to its end.
    bool settleGuide(const QString& id) {
        return spinUntil([&] {
            if (lib->epg().reloadPending()) timers.advance(LibraryEpg::kReloadDebounce);
            return synced(id);
        });
    }

    IptvSource record(const QString& id) const { return lib->sources().sourceById(id).value(); }
    bool synced(const QString& id) const {
        const std::optional<IptvSource> s = lib->sources().sourceById(id);
        return s && s->lastSyncedAt() && !lib->isSourceSyncActivity(id);
    }
    int categoriesOf(const QString& id) const {
        int n = 0;
        for (const IptvCategory& c : lib->live().categories().list())
            n += c.sourceId() == id;
        return n;
    }

    FakeClock clock{DateTime::utc(2026, 3, 1, 12)};
    // The display the next start() composes for; none: the display's own answer.
    std::function<bool()> supportsUhd{};
    FakeTimerSource timers{clock};
    std::shared_ptr<RefusingKeyring> keyring = std::make_shared<RefusingKeyring>();
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    // The platform's connectivity the next start() composes with; none: the platform's own.
    std::shared_ptr<NetworkConnectivity> connectivity{};
    std::unique_ptr<NginxServer> nginx;
    FakeXtreamServer xtream;
    FakeStalkerServer portal;
    std::unique_ptr<LibraryProvider> lib;
    QTimer pump;

private:
    QTemporaryDir m_tmp;
    QByteArray m_savedDataHome;
};

} // namespace zelv::test

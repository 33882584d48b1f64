/*
 * Gives tests a fixture that swaps the process-wide services for private ones in SetUp and takes
 * them out again in TearDown. makeLibrary() builds a library from options(), which hands over
 * plain pointers to the fixture's clock, timers and image cache, and shares its recording writer
 * and client factory. The library must therefore be gone before the fixture is. The TMDB and
 * discovery fakes report back to the factory that made them, so tests set answers and read counts
 * there. Function bodies that need a later class stand below it and are inline because several
 * test files include them.
 */
#pragma once

// A private world for the library state object: platform folders in a temporary directory, the
// memory secret and preference stores, fake time, a frame scheduler the test drives, an image
// cache of its own, a recording write-behind and a client factory that records which HTTP
// client each client was built on.

#include "foundation/async/recording_frame_scheduler.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/host/platform_directories.h"
#include "foundation/images/zelv_image_cache.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "services/metadata/sports/sports_service_settings.h"
#include "services/metadata/tmdb/tmdb_service_settings.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"

#include "support/coro_test.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace zelv::test {

// A raw client that answers nothing and remembers whether it was closed.
class MarkerHttpClient final : public HttpClient {
public:
    explicit MarkerHttpClient(QString name) : name(std::move(name)) {}
    QCoro::Task<HttpResponse> send(HttpRequest) override;
    // Counts calls instead of setting a flag, so closing twice can be told from closing once.
    void close() override { ++closes; }
    QString name;
    int closes = 0;
};

inline QCoro::Task<HttpResponse> MarkerHttpClient::send(HttpRequest) {
    // The co_return below is never reached, but it makes this function a coroutine. The exception
    // is then kept in the task and comes out where the task is awaited, not at the call.
    throw std::runtime_error("marker client sends nothing");
    co_return HttpResponse{};
}

// Records each section write in order; a section named in `failing` fails.
class RecordingPersistence final : public LibraryPersistence {
public:
    // Of the items only their number is kept; the list itself is dropped. The other section
    // writers do the same.
    QCoro::Task<> saveCatalog(QList<MediaItem> items) override {
        return note(PersistTarget::catalog, items.size());
    }
    QCoro::Task<> saveLocalMedia(QList<MediaItem> items) override {
        return note(PersistTarget::localMedia, items.size());
    }
    QCoro::Task<> saveHistory(QList<MediaItem> items) override {
        return note(PersistTarget::history, items.size());
    }
    QCoro::Task<> saveDetailsCache(QMap<QString, MediaDetails> cache) override {
        return note(PersistTarget::detailsCache, cache.size());
    }
    QCoro::Task<> saveSegmentCache(QMap<QString, MediaSegmentBundle> cache) override {
        return note(PersistTarget::segmentCache, cache.size());
    }
    QCoro::Task<> saveHomeShelfSnapshot(HomeShelfSnapshot) override {
        // Counted before the outcome is chosen, so failed snapshot saves are in the number too.
        ++snapshots;
        return failSnapshots ? fail() : done();
    }
    QCoro::Task<> clearHomeShelfSnapshot() override {
        ++snapshotClears;
        return done();
    }

    // One section write: what was written and how many entries it had. The defaulted comparison
    // lets a test match a whole vector of writes at once.
    struct Write {
        PersistTarget target;
        qsizetype size;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
    // Looked up at each write, so a test can make a section fail and later let it succeed again.
    std::set<PersistTarget> failing;
    int snapshots = 0;
    int snapshotClears = 0;
    bool failSnapshots = false;

private:
    static QCoro::Task<> done() { co_return; }
    // As in the marker client, the unreachable co_return turns the throw into a failed task.
    static QCoro::Task<> fail() {
        throw std::runtime_error("disk full");
        co_return;
    }
    // Not a coroutine itself: the write is recorded during the call, before the result is awaited,
    // and a section set to fail is recorded as well.
    QCoro::Task<> note(PersistTarget target, qsizetype size) {
        writes.push_back({target, size});
        return failing.count(target) ? fail() : done();
    }
};

// Keeps every client it made, with the HTTP client it was given.
class RecordingClientFactory final : public ServiceClientFactory {
public:
    // Kinds without a fake come from the program's basic factory, on the HTTP client passed in.
    std::shared_ptr<ServiceClient> makeClient(ServiceClientKind kind, HttpClientPtr http) override {
        return inner.makeClient(kind, std::move(http));
    }
    std::shared_ptr<TmdbClient> makeTmdb(HttpClientPtr http) override;
    std::shared_ptr<TmdbLocalDiscovery> makeDiscovery(std::shared_ptr<TmdbClient>) override;
    std::shared_ptr<ForYouRemoteEnricher> makeForYou(std::shared_ptr<TmdbClient> tmdb,
                                                     std::shared_ptr<ServiceClient> simkl,
                                                     std::shared_ptr<ServiceClient> trakt) override {
        return inner.makeForYou(std::move(tmdb), std::move(simkl), std::move(trakt));
    }

    // What the fake TMDB client answers (or throws when unset).
    std::optional<bool> tmdbAnswer;
    int discoveryClears = 0;
    // Counts every call of the fake's validate(), also those with a blank key or a failing
    // request.
    int validations = 0;

private:
    BasicServiceClientFactory inner;
};

class FakeTmdb final : public TmdbClient {
public:
    // The client keeps a plain reference to the factory, which must outlive it.
    FakeTmdb(HttpClientPtr http, RecordingClientFactory& f) : TmdbClient(std::move(http)), m_f(f) {}
    QCoro::Task<bool> validate(TmdbCredentials credentials) override;
    // Finds nothing.
    QCoro::Task<std::optional<MediaDetails>> fetchMovie(TmdbCredentials, int64_t, QString, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<MediaDetails>> fetchTv(TmdbCredentials, int64_t, QString, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<QList<TmdbSeasonEpisode>> fetchTvSeason(TmdbCredentials, int64_t, QString, int64_t) override {
        co_return QList<TmdbSeasonEpisode>{};
    }
    QCoro::Task<std::optional<TmdbCollectionInfo>> fetchCollection(TmdbCredentials, int64_t,
                                                                   QString) override {
        co_return std::nullopt;
    }

private:
    RecordingClientFactory& m_f;
};

inline QCoro::Task<bool> FakeTmdb::validate(TmdbCredentials credentials) {
    ++m_f.validations;
    // A blank key is refused before tmdbAnswer is looked at: even with the answer set to true, a
    // key of spaces gives false.
    if (credentials.apiKey().trimmed().isEmpty()) co_return false;
    // No answer set stands for a request that fails; the awaiting caller gets the exception.
    if (!m_f.tmdbAnswer) throw std::runtime_error("network down");
    co_return *m_f.tmdbAnswer;
}

class FakeDiscovery final : public TmdbLocalDiscovery {
public:
    explicit FakeDiscovery(RecordingClientFactory& f) : m_f(f) {}
    // There is no cache here; the count shows that the library asked for the clearing.
    void clearCache() override { ++m_f.discoveryClears; }

private:
    RecordingClientFactory& m_f;
};

inline std::shared_ptr<TmdbClient> RecordingClientFactory::makeTmdb(HttpClientPtr http) {
    return std::make_shared<FakeTmdb>(std::move(http), *this);
}

inline std::shared_ptr<TmdbLocalDiscovery>
RecordingClientFactory::makeDiscovery(std::shared_ptr<TmdbClient>) {
    // The TMDB client passed in is dropped, since this fake does no lookups.
    return std::make_shared<FakeDiscovery>(*this);
}

class LibraryTestEnv : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        StandardPlatformDirectories::Roots roots;
        roots.documents = m_tmp.path() + QStringLiteral("/docs");
        roots.support = m_tmp.path() + QStringLiteral("/docs/support");
        roots.cache = m_tmp.path() + QStringLiteral("/cache");
        roots.temporary = m_tmp.path() + QStringLiteral("/tmp");
        PlatformDirectories::install(std::make_shared<StandardPlatformDirectories>(roots));
        // Process-wide state, reset after the new folders are installed and once more in TearDown,
        // so that it doesn't carry over between tests.
        AppDocuments::resetForTesting();
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        // Kept as a member besides being installed, so tests can look at the raw keys behind the
        // library's back.
        prefs = std::make_shared<MemoryPreferenceStore>();
        PreferenceStore::setInstance(prefs);
        UiStallWatchdog::resetForTesting(timers);
        HwndSyncTrace::clearAllForTesting();
        // Frames and idle work go to the recording scheduler for as long as this object lives,
        // which is until TearDown resets it.
        frames = std::make_unique<ScopedFrameScheduler>(scheduler);
        ZelvImageCache::Options imageOptions;
        imageOptions.clock = &clock;
        // The path is copied into the function because roots ends with SetUp, while the cache
        // keeps the function.
        imageOptions.supportFolder = [root = roots.support] { return root; };
        imageOptions.temporaryFolder = [root = roots.temporary] { return root; };
        images = std::make_unique<ZelvImageCache>(imageOptions);
        // A library on the program's own clients asks nothing outside 127.0.0.1.
        TmdbServiceSettings tmdb;
        tmdb.apiBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
        tmdb.imageBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
        TmdbServiceSettings::install(tmdb);
        SportsServiceSettings sports;
        sports.apiBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
        SportsServiceSettings::install(sports);
    }

    void TearDown() override {
        frames.reset();
        // SetUp gave the watchdog this fixture's timers. They are destroyed soon after, so it has
        // to let go of them here.
        UiStallWatchdog::resetToDefaults();
        PreferenceStore::setInstance(nullptr);
        SecretStore::setInstance(nullptr);
        PlatformDirectories::install(nullptr);
        AppDocuments::resetForTesting();
        TmdbServiceSettings::restoreDefaults();
        SportsServiceSettings::restoreDefaults();
    }

    QString profileFolder() const { return m_tmp.path() + QStringLiteral("/profile"); }

    // Options with fake time, the recording writer and factory, and a marker direct client.
    LibraryProviderOptions options() {
        LibraryProviderOptions o;
        o.profileFolder = profileFolder();
        o.timers = &timers;
        o.clock = &clock;
        o.imageCache = images.get();
        o.persistence = persistence;
        o.clientFactory = factory;
        // Captures the fixture, so the library may call this only while the fixture lives.
        o.createDirectClient = [this] {
            // Numbered by the clients made so far: the first is direct-0, the next direct-1. The
            // fixture keeps a share of each, so closes can still be read after the library has let
            // go of it.
            auto c = std::make_shared<MarkerHttpClient>(u"direct-" + QString::number(directClients.size()));
            directClients.push_back(c);
            return HttpClientPtr(c);
        };
        return o;
    }

    // Libraries made in one test share the profile folder, the stores, the writer and the factory,
    // so their counts add up.
    std::unique_ptr<LibraryProvider> makeLibrary(QString profileId = QStringLiteral("p1")) {
        return std::make_unique<LibraryProvider>(std::move(profileId), std::nullopt, options());
    }

    // Counts the deliveries of a notifier.
    static std::shared_ptr<int> countChanges(ChangeNotifier& n) {
        auto count = std::make_shared<int>(0);
        // The function holds its own share of the counter, so it stays valid if the test drops the
        // returned pointer. Changes from before this call aren't counted.
        QObject::connect(&n, &ChangeNotifier::changed, [count] { ++*count; });
        return count;
    }

    // The order of these members matters. timers is built on clock, so clock comes first; frames
    // and images point at scheduler and clock, so they come later and are destroyed earlier.
    FakeClock clock{DateTime::utc(2026, 3, 1, 12)};
    FakeTimerSource timers{clock};
    RecordingFrameScheduler scheduler;
    std::unique_ptr<ScopedFrameScheduler> frames;
    std::unique_ptr<ZelvImageCache> images;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<RecordingPersistence> persistence = std::make_shared<RecordingPersistence>();
    std::shared_ptr<RecordingClientFactory> factory = std::make_shared<RecordingClientFactory>();
    std::vector<std::shared_ptr<MarkerHttpClient>> directClients;

private:
    QTemporaryDir m_tmp;
};

} // namespace zelv::test

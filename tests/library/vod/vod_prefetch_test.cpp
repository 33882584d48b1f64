// The on-demand fetch through the library, against a fake Xtream server on 127.0.0.1 with the
// worker's job run in process: the rows, the total count and the record after a fetch; a job
// that brings nothing, with and without a cache; a failure that stays on its source, redacted;
// a removal during the job; and when the idle warm has work.

#include "foundation/async/promise.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_test_env.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_fixtures.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/fake_stalker_server.h"
#include "support/fake_xtream_server.h"
#include "support/log_capture.h"

#include <QDir>

#include <string>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

QCoro::Task<QString> removeSourceThenFolder(LibraryProvider* lib, QString sourceId, QString folder) {
    co_await lib->sources().removeSource(sourceId);
    co_return folder;
}

std::string portalPage(int from, int count) {
    std::string data = "[";
    for (int i = 0; i < count; ++i)
        data += (i ? "," : "") + std::string(R"({"id":")") + std::to_string(from + i) + R"(","name":"T)" +
                std::to_string(from + i) + R"(","cmd":"/media/)" + std::to_string(from + i) + R"(.mpg"})";
    return R"({"data":)" + data + "]}";
}

MediaItem filmOf(const QString& id, const QString& sourceId) {
    return itemOf(id, MediaOrigin::iptvXtream, sourceId, {}, MediaItem::Data{.kind = MediaKind::vod});
}

class VodPrefetchTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        NetworkSettings s;
        s.dohResolvers.clear(); // nothing leaves 127.0.0.1
        NetworkSettings::install(s);
        qputenv("ZELV_SYNC_INPROCESS", "1");
        xtream.setAccount("alice", "pw-s3cret-91");
        xtream.setVodCategories(R"([{"category_id":"1","category_name":"Action"},
                                    {"category_id":"2","category_name":"Drama"}])");
        xtream.setSeriesCategories(R"([{"category_id":"9","category_name":"Shows"}])");
        serveFilms(401);
        xtream.setSeries(R"([{"series_id":7,"name":"A Show","category_id":"9"}])");
    }
    void TearDown() override {
        if (lib) runTask(lib->dispose());
        lib.reset();
        qunsetenv("ZELV_SYNC_INPROCESS");
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    void serveFilms(int n) {
        std::string films = "[";
        for (int i = 0; i < n; ++i)
            films += (i ? "," : "") + std::string("{\"stream_id\":") + std::to_string(1000 + i) +
                     ",\"name\":\"Film " + std::to_string(i) + "\",\"category_id\":\"" + (i % 2 ? "1" : "2") +
                     "\",\"container_extension\":\"mp4\"}";
        xtream.setVodStreams(films + "]");
    }

    void makeLib(LibraryProviderOptions o) {
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        IptvSource::Fields f;
        f.serverUrl = xtream.baseUrl();
        f.username = u"alice"_s;
        f.password = u"pw-s3cret-91"_s;
        f.vodEnabled = true;
        source = sourceOf(u"x"_s, T::xtream, u"X"_s, f);
        lib->sources().setSources({source, sourceOf(u"s"_s, T::custom)});
        lib->sources().markSourceListLoaded();
        runTask(lib->store().saveSources(lib->sources().sources()));
    }

    // Starts the fetch, lets its pause pass, and waits for its end.
    void fetch() {
        QCoro::Task<> run = lib->vod().prefetchXtreamOnDemand(source);
        timers.advance(VodPrefetch::kPrefetchPause);
        runTask(std::move(run));
    }

    VodStore& store() { return lib->vod().store(); }
    int64_t rowsOf(const QString& id) { return runTask(lib->vodDb().idsForSource(id)).size(); }

    FakeXtreamServer xtream;
    IptvSource source = sourceOf(u"x"_s, T::xtream);
    std::unique_ptr<LibraryProvider> lib;
};

// The worker's job writes the whole catalogue; the count and the stored item count are the
// database's total (another source's rows included), the record takes the job's rows and the
// time; the fetch is quiet and ends idle. The same catalogue again is skipped.
TEST_F(VodPrefetchTest, TheWorkerJobFillsTheDatabaseAndTheCountIsATotal) {
    makeLib(options());
    runTask(
        store().takeImportedVodToSqlite({filmOf(u"s-1"_s, u"s"_s), filmOf(u"s-2"_s, u"s"_s)}, true, u"s"_s));
    lib->setCatalog({filmOf(u"old"_s, u"x"_s), itemOf(u"ch"_s, MediaOrigin::iptvXtream, u"x"_s, {},
                                                      MediaItem::Data{.kind = MediaKind::live})});
    LogCapture log;
    const int busy = lib->vod().prefetch().vodBusyRevision();
    const int revision = store().vodRevision();
    QCoro::Task<> run = lib->vod().prefetchXtreamOnDemand(source);
    EXPECT_TRUE(lib->vod().prefetch().isVodPrefetching());
    EXPECT_EQ(lib->vod().prefetch().vodCatalogLoadingReason(QSet<QString>{u"x"_s}), u"prefetch sources=1"_s);
    // A second call while the first runs returns at once.
    runTask(lib->vod().prefetchXtreamOnDemand(source));
    timers.advance(VodPrefetch::kPrefetchPause);
    runTask(std::move(run));

    EXPECT_EQ(rowsOf(u"x"_s), 402);
    EXPECT_EQ(store().vodCacheCount(), 404);
    EXPECT_EQ(runTask(lib->vodDb().cachedItemCount()), std::optional<int64_t>(404));
    const IptvSource after = *lib->sources().sourceById(u"x"_s);
    EXPECT_EQ(after.vodCount(), 402);
    EXPECT_EQ(after.lastVodSyncedAt(), clock.now());
    EXPECT_EQ(runTask(lib->store().loadSources()).at(0).vodCount(), 402);
    EXPECT_EQ(idsOf(lib->catalog()), QStringList{u"ch"_s}) << "the catalogue's titles of the source went";
    EXPECT_TRUE(store().vodDbSourceIds().contains(u"x"_s));
    EXPECT_GT(store().vodRevision(), revision);
    EXPECT_EQ(lib->vod().prefetch().vodBusyRevision(), busy + 2);
    EXPECT_FALSE(lib->vod().prefetch().isVodPrefetching());
    EXPECT_EQ(lib->quietDepth(), 0);
    EXPECT_FALSE(lib->syncStatusFor(u"x"_s));
    EXPECT_TRUE(log.messages(u"vod").contains(u"defer group-index until after guide n=402"_s));

    // The same catalogue: the job is skipped and nothing moves.
    const int revisionAfter = store().vodRevision();
    fetch();
    EXPECT_EQ(rowsOf(u"x"_s), 402);
    EXPECT_EQ(store().vodRevision(), revisionAfter);
    EXPECT_EQ(lib->quietDepth(), 0);
}

// A job that writes nothing: a source with titles keeps them and its record; one without has
// its catalogue titles removed and its count set to 0, and the total stays.
// Index work resumed after the first case's fetch may still hold its database when the folder
// is wiped: the second case must get a new file, not that one.
TEST_F(VodPrefetchTest, AJobOfNoRowsWithAndWithoutACache) {
    struct Case {
        const char* name;
        bool cached;
    };
    for (const Case& c : {Case{"without a cache", false}, Case{"with a cache", true}}) {
        SCOPED_TRACE(c.name);
        if (lib) runTask(lib->dispose());
        QDir(profileFolder()).removeRecursively(); // each case on a profile of its own
        makeLib(options());
        runTask(store().takeImportedVodToSqlite({filmOf(u"s-1"_s, u"s"_s)}, true, u"s"_s));
        if (c.cached) {
            // A first fetch fills it; the server then lists nothing.
            serveFilms(3);
            xtream.setSeries("[]");
            fetch();
            ASSERT_EQ(rowsOf(u"x"_s), 3);
        }
        lib->setCatalog({filmOf(u"old"_s, u"x"_s)});
        const IptvSource before = *lib->sources().sourceById(u"x"_s);
        const int64_t count = store().vodCacheCount();
        serveFilms(0);
        xtream.setSeries("[]");
        LogCapture log;
        fetch();
        const IptvSource after = *lib->sources().sourceById(u"x"_s);
        EXPECT_EQ(rowsOf(u"x"_s), c.cached ? 3 : 0);
        EXPECT_EQ(store().vodCacheCount(), count);
        EXPECT_EQ(store().vodDbSourceIds().contains(u"x"_s), c.cached);
        EXPECT_EQ(log.messages(u"vod").contains(u"on-demand fetch empty for x — keeping cache"_s), c.cached);
        if (c.cached) {
            EXPECT_EQ(after.vodCount(), before.vodCount());
            EXPECT_EQ(after.lastVodSyncedAt(), before.lastVodSyncedAt());
            EXPECT_EQ(lib->catalog().size(), 1);
        } else {
            EXPECT_EQ(after.vodCount(), 0);
            EXPECT_EQ(after.lastVodSyncedAt(), clock.now());
            EXPECT_TRUE(lib->catalog().isEmpty());
        }
        EXPECT_EQ(lib->quietDepth(), 0);
        serveFilms(401);
    }
}

// A failing job keeps the rows and stays on its own source as "VOD cache: …" with the account
// masked, beside another source's failure; the source's next good fetch clears it.
TEST_F(VodPrefetchTest, AFailureStaysOnItsSourceRedactedUntilItsNextSuccess) {
    makeLib(options());
    serveFilms(3);
    fetch();
    ASSERT_EQ(rowsOf(u"x"_s), 4);
    lib->sync().recordSourceSyncFailure(u"s"_s, u"Exception: other"_s);
    serveFilms(5); // a new catalogue, so the next job is not skipped
    xtream.failAction("get_vod_streams", 500);
    fetch();
    const std::optional<QString> error = lib->sync().sourceSyncError(u"x"_s);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(u"VOD cache: "_s)) << error->toStdString();
    EXPECT_FALSE(error->contains(u"pw-s3cret-91"_s)) << error->toStdString();
    EXPECT_EQ(lib->sync().sourceSyncError(u"s"_s), std::optional<QString>(u"Exception: other"_s));
    EXPECT_EQ(rowsOf(u"x"_s), 4) << "the rows stay";
    EXPECT_EQ(lib->quietDepth(), 0);
    EXPECT_FALSE(lib->vod().prefetch().isVodPrefetching());

    xtream.clearFailure("get_vod_streams");
    fetch();
    EXPECT_EQ(rowsOf(u"x"_s), 6);
    EXPECT_FALSE(lib->sync().sourceSyncError(u"x"_s));
    EXPECT_TRUE(lib->sync().sourceSyncError(u"s"_s));
}

// The source goes while the worker's job runs: what the job wrote is deleted again and no
// error is recorded.
TEST_F(VodPrefetchTest, ARemovalDuringTheJobKeepsNothing) {
    LibraryProviderOptions o = options();
    LibraryProvider* owner = nullptr;
    const QString folder = profileFolder();
    o.syncClient.engine.profileFolder = [&owner, folder](QString) {
        return removeSourceThenFolder(owner, u"x"_s, folder);
    };
    makeLib(std::move(o));
    owner = lib.get();
    LogCapture log;
    fetch();
    EXPECT_FALSE(lib->sources().sourceById(u"x"_s));
    EXPECT_EQ(rowsOf(u"x"_s), 0);
    EXPECT_FALSE(store().vodDbSourceIds().contains(u"x"_s));
    EXPECT_TRUE(log.messages(u"source").contains(u"drop rows written after removal source=x vod"_s));
    EXPECT_FALSE(lib->sync().sourceSyncError(u"x"_s));
    EXPECT_EQ(lib->quietDepth(), 0);
    EXPECT_FALSE(lib->vod().prefetch().isVodPrefetching());
}

// The warm has work while the cache is not hydrated, and then only for a source that can fetch,
// is not fetching, and has no titles or titles older than a day.
TEST_F(VodPrefetchTest, TheIdleWarmHasWorkForMissingOrDayOldCatalogues) {
    makeLib(options());
    EXPECT_TRUE(lib->vod().needsIdleVodWarm()) << "not hydrated";
    runTask(store().enableVodDb(u"test"_s));
    runTask(lib->vodDb().replaceSourceVod({filmOf(u"c-1"_s, u"c"_s)}, u"c"_s));
    struct Case {
        const char* name;
        T type;
        bool enabled;
        bool vodOn;
        bool content;
        std::optional<int> syncedHoursAgo;
        bool fetching;
        bool needed;
    };
    const Case cases[] = {
        {"xtream without titles", T::xtream, true, true, false, std::nullopt, false, true},
        {"xtream with titles, never fetched", T::xtream, true, true, true, std::nullopt, false, false},
        {"fetched 23 hours ago", T::xtream, true, true, true, 23, false, false},
        {"fetched 25 hours ago", T::xtream, true, true, true, 25, false, true},
        {"already fetching", T::xtream, true, true, false, std::nullopt, true, false},
        {"on-demand off", T::xtream, true, false, false, std::nullopt, false, false},
        {"disabled", T::stalker, false, true, false, std::nullopt, false, false},
        {"a portal without titles", T::stalker, true, true, false, std::nullopt, false, true},
        {"a playlist", T::m3u, true, true, false, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IptvSource::Fields f;
        f.enabled = c.enabled;
        f.vodEnabled = c.vodOn;
        if (c.syncedHoursAgo)
            f.lastVodSyncedAt =
                DateTime::fromMicros(clock.now().micros() - int64_t(*c.syncedHoursAgo) * 3600'000'000, true);
        lib->sources().setSources({sourceOf(u"c"_s, c.type, u"C"_s, f)});
        runTask(store().refreshVodDbSourceIds());
        if (!c.content) store().noteVodDbSource(u"c"_s, false);
        if (c.fetching) lib->vodFetchSourceIds().insert(u"c"_s);
        EXPECT_EQ(lib->vod().needsIdleVodWarm(), c.needed);
        lib->vodFetchSourceIds().remove(u"c"_s);
    }

    // Work to do: queued once under its tag; a second ask is ignored while it waits.
    lib->sources().setSources({source});
    lib->backgroundQueue().setPaused(true);
    LogCapture log;
    lib->vod().scheduleIdleVodWarm(u"defer:home-idle"_s);
    lib->vod().scheduleIdleVodWarm(u"home-idle"_s);
    EXPECT_EQ(lib->backgroundQueue().pendingTags(), QStringList{VodPrefetch::kIdleWarmTag});
    EXPECT_EQ(log.messages(u"vod"),
              QStringList{u"idle-vod-warm enqueue reason=home-idle delayMs=45000 hydrated=true queue=0"_s});
}

// The portal's catalogue comes as one plan: its rows replace the source's and the record takes
// the count; a page that fails fails the plan, and the rows and the record stay.
TEST_F(VodPrefetchTest, APortalPlanReplacesTheRowsAndAFailedPageKeepsThem) {
    FakeStalkerServer portal;
    portal.setCategories("vod", R"([{"id":"5","title":"Films"}])");
    portal.setCategories("series", R"([{"id":"6","title":"Shows"}])");
    portal.setPages("vod", "5", {portalPage(1, 3), portalPage(4, 2)});
    portal.setPages("series", "6", {portalPage(50, 2)});
    makeLib(options());
    IptvSource::Fields f;
    f.serverUrl = portal.url(u"/stalker_portal/c/"_s);
    f.username = u"00-1a-79-12-34-56"_s;
    f.password = u"SN123"_s;
    const IptvSource st = sourceOf(u"st"_s, T::stalker, u"Portal"_s, f);
    lib->sources().setSources({st});
    const auto fetchPortal = [&] {
        QCoro::Task<> run = lib->vod().prefetchStalkerOnDemand(st);
        timers.advance(VodPrefetch::kPrefetchPause);
        runTask(std::move(run));
    };
    fetchPortal();
    EXPECT_EQ(rowsOf(u"st"_s), 7);
    EXPECT_EQ(store().vodCacheCount(), 7);
    EXPECT_EQ(lib->sources().sourceById(u"st"_s)->vodCount(), 7);
    const std::optional<DateTime> fetchedAt = lib->sources().sourceById(u"st"_s)->lastVodSyncedAt();
    EXPECT_EQ(fetchedAt, clock.now());

    clock.advanceSeconds(3600);
    portal.setPages("vod", "5", {portalPage(1, 3), portalPage(4, 2), portalPage(6, 2)});
    portal.failPage("vod", "5", 2);
    fetchPortal();
    EXPECT_EQ(rowsOf(u"st"_s), 7);
    EXPECT_EQ(lib->sources().sourceById(u"st"_s)->lastVodSyncedAt(), fetchedAt);
    ASSERT_TRUE(lib->sync().sourceSyncError(u"st"_s));
    EXPECT_TRUE(lib->sync().sourceSyncError(u"st"_s)->startsWith(u"VOD cache: "_s));
    EXPECT_EQ(lib->quietDepth(), 0);
    EXPECT_FALSE(lib->vod().prefetch().isVodPrefetching());
}

} // namespace
} // namespace zelv::test

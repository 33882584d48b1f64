// The Xtream live fill through the library, against a fake Xtream server on 127.0.0.1: the
// worker's whole-catalogue job (run in process), the per-category fill when that job fails, a
// removal during the job, and a dispose while the job waits for its turn.

#include "foundation/async/promise.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "ingest/sync_worker/sync_scheduler.h"
#include "library/core/library_test_env.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"
#include "support/fake_xtream_server.h"
#include "support/log_capture.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

QCoro::Task<QString> folderNow(QString folder) {
    co_return folder;
}

QCoro::Task<QString> noFolder(QString) {
    throw ZelvError(u"no profile folder"_s);
    co_return {};
}

// Playback starts while the job runs, which then fails.
QCoro::Task<QString> playThenFail(LibraryProvider* lib) {
    lib->setPlaybackActive(true);
    throw ZelvError(u"no profile folder"_s);
    co_return {};
}

QCoro::Task<QString> removeSourceThenFolder(LibraryProvider* lib, QString sourceId, QString folder) {
    co_await lib->sources().removeSource(sourceId);
    co_return folder;
}

QCoro::Task<SyncJobResult> blockUntil(Promise<> gate) {
    co_await gate;
    co_return SyncJobResult{};
}

class LiveFill : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        NetworkSettings s;
        s.dohResolvers.clear(); // nothing leaves 127.0.0.1
        NetworkSettings::install(s);
        qputenv("ZELV_SYNC_INPROCESS", "1");
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"},
                                     {"category_id":"2","category_name":"Sport"},
                                     {"category_id":"3","category_name":"Kids"}])");
        xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1"},
                                  {"stream_id":102,"name":"News Two","category_id":"1"},
                                  {"stream_id":201,"name":"Sport One","category_id":"2"},
                                  {"stream_id":301,"name":"Kids One","category_id":"3"},
                                  {"stream_id":302,"name":"Kids Two","category_id":"3"}])");
    }
    void TearDown() override {
        if (lib) runTask(lib->dispose());
        lib.reset();
        qunsetenv("ZELV_SYNC_INPROCESS");
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    // The library on the real HTTP stack, with the source and its three live categories.
    void makeLib(LibraryProviderOptions o) {
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        IptvSource::Fields f;
        f.serverUrl = xtream.baseUrl();
        f.username = u"user"_s;
        f.password = u"pass"_s;
        source = sourceOf(u"x"_s, IptvSourceType::xtream, u"X"_s, f);
        lib->sources().setSources({source});
        runTask(lib->store().saveSources(lib->sources().sources()));
        QList<IptvCategory> cats;
        for (const auto& [id, name] : {std::pair{"1", "News"}, {"2", "Sport"}, {"3", "Kids"}}) {
            IptvCategory::Fields c;
            c.id = QString::fromLatin1(id);
            c.name = QString::fromLatin1(name);
            c.sourceId = source.id();
            cats.append(IptvCategory(c));
        }
        lib->live().categories().setList(cats);
        lib->markHomeRevealSettled(u"test"_s);
    }

    // Starts the fill, lets its settle delay pass, and waits for its end.
    void runFill() {
        QCoro::Task<> fill = lib->live().runXtreamLivePrefetch(source);
        timers.advance(LiveTheme::kPrefetchSettleDelay);
        runTask(std::move(fill));
    }

    QStringList listed() {
        LivePageQuery q;
        q.sourceId = source.id();
        q.limit = 100;
        QStringList names;
        for (const LiveListingEntry& e : runTask(lib->liveDb().pageListings(q)))
            names.append(e.item.title());
        names.sort();
        return names;
    }

    bool filled(const QString& categoryId) {
        const int generation = lib->live().liveCategoryGeneration(source.id());
        return lib->live().liveCategoryLoadedGeneration().value(
                   LiveTheme::liveCategoryKey(source.id(), categoryId), -1) == generation;
    }

    const QStringList all{u"Kids One"_s, u"Kids Two"_s, u"News One"_s, u"News Two"_s, u"Sport One"_s};
    FakeXtreamServer xtream;
    IptvSource source = sourceOf(u"x"_s, IptvSourceType::xtream);
    std::unique_ptr<LibraryProvider> lib;
};

// The worker's job writes every channel; the count lands in the record as it is now (renamed
// meanwhile), the run is quiet and pays one revision bump, and every category counts as filled.
TEST_F(LiveFill, TheWholeCatalogueJobFillsTheSource) {
    makeLib(options());
    LogCapture log;
    const int revision = lib->live().liveDbRevision();
    QCoro::Task<> fill = lib->live().runXtreamLivePrefetch(source);
    EXPECT_TRUE(lib->liveCategoryPrefetchIds().contains(source.id()));
    // An edit while the fill runs: the count must not bring the old name back.
    IptvSource::Changes rename;
    rename.name = u"Renamed"_s;
    lib->sources().setSources({source.copyWith(rename)});
    timers.advance(LiveTheme::kPrefetchSettleDelay);
    runTask(std::move(fill));

    EXPECT_EQ(listed(), all);
    EXPECT_EQ(lib->sources().sourceById(source.id())->channelCount(), 5);
    EXPECT_EQ(lib->sources().sourceById(source.id())->name(), u"Renamed"_s);
    EXPECT_EQ(runTask(lib->store().loadSources()).at(0).channelCount(), 5);
    EXPECT_TRUE(lib->live().hasLiveDb());
    EXPECT_TRUE(lib->live().liveDbSourceIds().contains(source.id()));
    EXPECT_EQ(lib->live().liveDbRevision(), revision + 1);
    EXPECT_FALSE(lib->live().livePrefetchRevisionPending());
    for (const char* id : {"1", "2", "3"})
        EXPECT_TRUE(filled(QString::fromLatin1(id))) << id;
    EXPECT_EQ(lib->quietDepth(), 0);
    EXPECT_TRUE(lib->liveCategoryPrefetchIds().isEmpty());
    EXPECT_TRUE(lib->pausedLiveCategoryPrefetchIds().isEmpty());
    EXPECT_EQ(xtream.requests("get_live_streams"), 1) << "one dump, no category request";
    EXPECT_TRUE(log.messages(u"tv").contains(
        u"live dump merge (oop) source=x channels=5 written=true skipped=false"_s))
        << log.messages(u"tv").join(u'\n').toStdString();
    EXPECT_FALSE(log.messages(u"tv").filter(u"source=x filled=3 skipped=0 cats=3 paused=false"_s).isEmpty());

    // A second run finds the same dump: unchanged, nothing bumped, the rows stay.
    runFill();
    EXPECT_EQ(lib->live().liveDbRevision(), revision + 1);
    EXPECT_EQ(listed(), all);
}

// A failing job falls back to one load per category; a restart skips what is filled; a fill
// whose loads fail too keeps the rows it had.
TEST_F(LiveFill, AFailingJobFallsBackToTheCategories) {
    LibraryProviderOptions o = options();
    o.syncClient.engine.profileFolder = noFolder;
    makeLib(std::move(o));
    LogCapture log;
    const int revision = lib->live().liveDbRevision();
    runFill();
    EXPECT_EQ(listed(), all);
    EXPECT_EQ(xtream.requests("get_live_streams"), 3) << "one request per category";
    EXPECT_EQ(lib->sources().sourceById(source.id())->channelCount(), 5);
    EXPECT_EQ(lib->live().liveDbRevision(), revision + 1) << "one bump for the whole fill";
    EXPECT_EQ(lib->quietDepth(), 0);
    EXPECT_FALSE(
        log.messages(u"tv")
            .filter(u"live dump merge failed source=x; falling back to per-group fill: no profile folder"_s)
            .isEmpty());
    EXPECT_FALSE(log.messages(u"tv").filter(u"source=x filled=3 skipped=0 cats=3 paused=false"_s).isEmpty());
    EXPECT_EQ(log.messages(u"tv").filter(u"live category upsert in "_s).size(), 3);

    // The restart in the same generation asks the server nothing.
    xtream.resetCounts();
    runFill();
    EXPECT_EQ(xtream.requests("get_live_streams"), 0);
    EXPECT_FALSE(log.messages(u"tv").filter(u"source=x filled=0 skipped=3 cats=3 paused=false"_s).isEmpty());

    // A load the user asks for that fails keeps the stored rows.
    xtream.failAction("get_live_streams", 500);
    runTask(lib->live().loadLiveCategory(lib->live().categories().list().at(0)));
    EXPECT_EQ(listed(), all);
    EXPECT_EQ(log.messages(u"live").filter(u"loadLiveCategory News failed: "_s).size(), 1);
}

// Playback that starts during the fill pauses it before the next category; the restart after
// playback fills what is left.
TEST_F(LiveFill, PlaybackPausesTheFillAndARestartFinishesIt) {
    LibraryProviderOptions o = options();
    LibraryProvider* owner = nullptr;
    bool play = true;
    o.syncClient.engine.profileFolder = [&owner, &play](QString) {
        return play ? playThenFail(owner) : noFolder({});
    };
    makeLib(std::move(o));
    owner = lib.get();
    LogCapture log;
    runFill();
    EXPECT_EQ(xtream.requests("get_live_streams"), 0);
    EXPECT_EQ(lib->pausedLiveCategoryPrefetchIds(), QStringList{u"x"_s});
    EXPECT_TRUE(lib->liveCategoryPrefetchIds().isEmpty());
    EXPECT_FALSE(log.messages(u"tv").filter(u"source=x filled=0 skipped=0 cats=3 paused=true"_s).isEmpty());
    EXPECT_EQ(lib->quietDepth(), 0);

    // After playback, with one category loaded meanwhile, the restart loads the other two.
    play = false;
    lib->setPlaybackActive(false);
    runTask(lib->live().loadLiveCategory(lib->live().categories().list().at(1), true));
    EXPECT_TRUE(filled(u"2"_s));
    xtream.resetCounts();
    runFill();
    EXPECT_EQ(xtream.requests("get_live_streams"), 2) << "the filled category is skipped";
    EXPECT_TRUE(lib->pausedLiveCategoryPrefetchIds().isEmpty());
    EXPECT_FALSE(log.messages(u"tv").filter(u"source=x filled=2 skipped=1 cats=3 paused=false"_s).isEmpty());
    EXPECT_EQ(listed(), all);
}

// The source goes while the worker's job runs: what the job wrote is deleted again, the fill
// ends without a fallback, and nothing of the source is left to resume.
TEST_F(LiveFill, ARemovalDuringTheJobUndoesItsWrite) {
    LibraryProviderOptions o = options();
    LibraryProvider* owner = nullptr;
    const QString folder = profileFolder();
    o.syncClient.engine.profileFolder = [&owner, folder](QString) {
        return removeSourceThenFolder(owner, u"x"_s, folder);
    };
    makeLib(std::move(o));
    owner = lib.get();
    LogCapture log;
    runFill();
    EXPECT_FALSE(lib->sources().sourceById(u"x"_s));
    EXPECT_EQ(runTask(lib->liveDb().countChannels(u"x"_s)), 0);
    EXPECT_FALSE(lib->live().liveDbSourceIds().contains(u"x"_s));
    EXPECT_TRUE(log.messages(u"source").contains(u"drop rows written after removal source=x live"_s));
    EXPECT_EQ(xtream.requests("get_live_streams"), 1) << "no per-category fallback";
    EXPECT_TRUE(lib->liveCategoryPrefetchIds().isEmpty());
    EXPECT_TRUE(lib->pausedLiveCategoryPrefetchIds().isEmpty());
    EXPECT_EQ(lib->quietDepth(), 0);
}

// Dispose while the fill's job waits behind another in the sync queue: the job never starts and
// the fill stops without touching the library.
TEST_F(LiveFill, DisposeCancelsTheQueuedJob) {
    LibraryProviderOptions o = options();
    int started = 0;
    o.syncClient.engine.profileFolder = [&started, folder = profileFolder()](QString) {
        ++started;
        return folderNow(folder);
    };
    Promise<> ahead;
    QCoro::Task<SyncJobResult> blocker =
        SyncScheduler::instance().enqueue([ahead] { return blockUntil(ahead); }, u"test:ahead"_s);
    makeLib(std::move(o));
    QCoro::Task<> fill = lib->live().runXtreamLivePrefetch(source);
    timers.advance(LiveTheme::kPrefetchSettleDelay);
    EXPECT_EQ(SyncScheduler::instance().depth(), 2);
    runTask(lib->dispose());
    lib.reset();
    ahead.complete();
    runTask(std::move(blocker));
    runTask(std::move(fill));
    EXPECT_EQ(started, 0);
    EXPECT_EQ(SyncScheduler::instance().depth(), 0);
    EXPECT_EQ(xtream.requests("get_live_streams"), 0);
}

// The live category rows of sources that have none: two callers at once, one fetch.
TEST_F(LiveFill, LiveCategoryRowsAreFetchedOncePerSource) {
    makeLib(options());
    lib->live().categories().setList({});
    QCoro::Task<> first = lib->live().ensureXtreamLiveCategoryRows();
    QCoro::Task<> second = lib->live().ensureXtreamLiveCategoryRows({u"x"_s});
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(xtream.requests("get_live_categories"), 1);
    ASSERT_EQ(lib->live().categories().list().size(), 3);
    EXPECT_EQ(lib->live().categories().list().at(0).sourceId(), u"x"_s);
    EXPECT_EQ(runTask(lib->store().loadCategories()).size(), 3);
    // A source that has its rows is not asked again.
    runTask(lib->live().ensureXtreamLiveCategoryRows());
    EXPECT_EQ(xtream.requests("get_live_categories"), 1);
}

// A category the user opens without rows loads as the user's work and tells the screens past
// the quiet gate; opened again in the same generation, nothing is asked.
TEST_F(LiveFill, AnOpenedEmptyCategoryLoadsOncePerGeneration) {
    makeLib(options());
    const IptvCategory news = lib->live().categories().list().at(0);
    LibraryCore::QuietScope quiet(*lib);
    const int delivered = lib->deliveredNotifications();
    runTask(lib->live().ensureLiveCategoryAvailable(news));
    EXPECT_EQ(xtream.requests("get_live_streams"), 1);
    EXPECT_EQ(listed(), (QStringList{u"News One"_s, u"News Two"_s}));
    EXPECT_TRUE(filled(u"1"_s));
    EXPECT_GT(lib->deliveredNotifications(), delivered);
    EXPECT_EQ(lib->sources().sourceById(source.id())->channelCount(), 2);
    runTask(lib->live().ensureLiveCategoryAvailable(news));
    EXPECT_EQ(xtream.requests("get_live_streams"), 1);
}

} // namespace
} // namespace zelv::test

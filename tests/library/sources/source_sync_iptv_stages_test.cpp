// The Xtream and Stalker sync stages against the fake servers of tests/support on 127.0.0.1,
// called directly with a running sync of their own.

#include "../core/library_test_env.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/live/live_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "source_fixtures.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"
#include "support/fake_stalker_server.h"
#include "support/fake_xtream_server.h"

#include <QFile>

namespace zelv::test {
namespace {

IptvCategory categoryOf(QString id, IptvCategoryKind kind, std::optional<QString> sourceId,
                        QString name = QStringLiteral("C")) {
    return IptvCategory(IptvCategory::Fields{
        .id = std::move(id), .name = std::move(name), .kind = kind, .sourceId = std::move(sourceId)});
}

// "<source>:<kind>:<id>" per category, in order.
QStringList describe(const QList<IptvCategory>& list) {
    QStringList out;
    for (const IptvCategory& c : list)
        out.append(c.sourceId().value_or(QStringLiteral("-")) + u':' + toName(c.kind()) + u':' + c.id());
    return out;
}

MediaItem liveChannel(const QString& sourceId, const QString& id) {
    MediaItem::Data d;
    d.kind = MediaKind::live;
    d.group = QStringLiteral("News");
    return itemOf(id, MediaOrigin::iptvXtream, sourceId, QStringLiteral("http://x.test/live/") + id + u".ts",
                  d);
}

class IptvStages : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        NetworkSettings s;
        s.dohResolvers.clear(); // nothing leaves 127.0.0.1
        NetworkSettings::install(s);
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"},
                                     {"category_id":"2","category_name":"Sport"}])");
        xtream.setVodCategories(R"([{"category_id":"10","category_name":"Films"}])");
        xtream.setSeriesCategories(R"([{"category_id":"20","category_name":"Shows"}])");
    }
    void TearDown() override {
        lib.reset();
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    void makeRealLibrary() {
        LibraryProviderOptions o = options();
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
        QObject::connect(&lib->live(), &LiveTheme::livePrefetchStarted,
                         [this](const QString& id, qint64 channelCount) {
                             liveFills.append({id, channelCount});
                         });
    }

    IptvSource xtreamSource(IptvSource::Fields f = {}) {
        if (!f.serverUrl) f.serverUrl = xtream.baseUrl();
        f.username = QStringLiteral("user");
        f.password = QStringLiteral("pass");
        return sourceOf(QStringLiteral("x1"), IptvSourceType::xtream, QStringLiteral("X"), std::move(f));
    }

    IptvSource stalkerSource(IptvSource::Fields f = {}) {
        f.serverUrl = stalker.url(QStringLiteral("/stalker_portal/c/"));
        f.username = QStringLiteral("00:1A:79:12:34:56");
        return sourceOf(QStringLiteral("s1"), IptvSourceType::stalker, QStringLiteral("P"), std::move(f));
    }

    std::shared_ptr<SourceSyncRun>
    runFor(const IptvSource& source, QString reason = QStringLiteral("add-xtream"), bool blockUi = false) {
        auto run = std::make_shared<SourceSyncRun>();
        run->sourceId = source.id();
        run->reason = std::move(reason);
        run->blockUi = blockUi;
        run->idleGeneration = lib->idleGeneration();
        run->working = source;
        return run;
    }

    // Installs the source and runs the Xtream stage over it.
    std::optional<SourceSyncStageResult> syncXtream(const IptvSource& source,
                                                    QString reason = QStringLiteral("add-xtream")) {
        lastRun = runFor(source, std::move(reason));
        return runTask(lib->sync().syncXtreamStage(lastRun));
    }

    QList<IptvCategory> storedCategories() { return runTask(lib->store().loadCategories()); }

    // Three channels of the source in the live database; the dump counts as fresh.
    void storeThreeChannels(const QString& sourceId) {
        runTask(lib->live().replaceLiveSourceInDb({liveChannel(sourceId, QStringLiteral("a")),
                                                   liveChannel(sourceId, QStringLiteral("b")),
                                                   liveChannel(sourceId, QStringLiteral("c"))},
                                                  sourceId));
        runTask(lib->liveDb().touchSourceLiveDumpAt(sourceId));
    }

    static QString failureOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("(no failure)");
    }

    FakeXtreamServer xtream;
    FakeStalkerServer stalker;
    std::unique_ptr<LibraryProvider> lib;
    // The background live fills the stage asked for: the source's id and channel count then.
    struct LiveFill {
        QString sourceId;
        int64_t channels = 0;
        const QString& id() const { return sourceId; }
        int64_t channelCount() const { return channels; }
    };
    QList<LiveFill> liveFills;
    std::shared_ptr<SourceSyncRun> lastRun;
};

// Other sources' categories stay in front, ownerless ones go, the source's own are replaced in
// the order live, on-demand, series; on-demand off stores the live ones only.
TEST_F(IptvStages, XtreamMergesCategoriesAndKeepsOtherSources) {
    makeRealLibrary();
    lib->live().categories().setList(
        {categoryOf(QStringLiteral("o1"), IptvCategoryKind::live, QStringLiteral("other")),
         categoryOf(QStringLiteral("stale"), IptvCategoryKind::live, QStringLiteral("x1")),
         categoryOf(QStringLiteral("loose"), IptvCategoryKind::live, std::nullopt),
         categoryOf(QStringLiteral("o2"), IptvCategoryKind::vod, QStringLiteral("other"))});
    IptvSource::Fields off;
    off.vodEnabled = false;
    const IptvSource source = xtreamSource(off);
    lib->sources().setSources({source});
    const int revision = lib->live().liveDbRevision();

    ASSERT_TRUE(syncXtream(source));
    const QStringList liveOnly = {QStringLiteral("other:live:o1"), QStringLiteral("other:vod:o2"),
                                  QStringLiteral("x1:live:1"), QStringLiteral("x1:live:2")};
    EXPECT_EQ(describe(lib->live().categories().list()), liveOnly);
    EXPECT_EQ(describe(storedCategories()), liveOnly);
    EXPECT_EQ(lib->live().liveDbRevision(), revision + 1);

    IptvSource::Changes on;
    on.vodEnabled = true;
    const IptvSource withVod = source.copyWith(on);
    lib->sources().setSources({withVod});
    ASSERT_TRUE(syncXtream(withVod));
    const QStringList all = {QStringLiteral("other:live:o1"), QStringLiteral("other:vod:o2"),
                             QStringLiteral("x1:live:1"),     QStringLiteral("x1:live:2"),
                             QStringLiteral("x1:vod:10"),     QStringLiteral("x1:series:20")};
    EXPECT_EQ(describe(lib->live().categories().list()), all);
    EXPECT_EQ(describe(storedCategories()), all);
    EXPECT_EQ(lib->live().liveDbRevision(), revision + 2);
}

// The same categories again: nothing saved (the store keeps what was put there behind the
// library's back), no revision bump, no notification after idle.
TEST_F(IptvStages, XtreamUnchangedCategoriesAreNeitherSavedNorNotified) {
    makeRealLibrary();
    const IptvSource source = xtreamSource();
    lib->sources().setSources({source});
    // Deliveries of one sync, its notification after idle included.
    auto deliveriesOfSync = [&] {
        scheduler.runIdle();
        const int before = lib->deliveredNotifications();
        EXPECT_TRUE(syncXtream(source));
        scheduler.runIdle();
        return lib->deliveredNotifications() - before;
    };
    const int changed = deliveriesOfSync();

    const QList<IptvCategory> marker = {
        categoryOf(QStringLiteral("marker"), IptvCategoryKind::live, QStringLiteral("zz"))};
    runTask(lib->store().saveCategories(marker));
    const int revision = lib->live().liveDbRevision();
    EXPECT_EQ(deliveriesOfSync(), changed - 1);
    EXPECT_EQ(describe(storedCategories()), describe(marker));
    EXPECT_EQ(lib->live().liveDbRevision(), revision);
}

// The address that answered becomes the record's server; the guide URL is the one the server
// announces, kept without the account.
TEST_F(IptvStages, XtreamStoresTheAnsweringAddress) {
    makeRealLibrary();
    struct Case {
        const char* name;
        QString server;
        std::optional<QString> alternate;
    };
    const Case cases[] = {
        {"trailing slash", xtream.baseUrl() + u"/", std::nullopt},
        {"alternate answers", QStringLiteral("http://127.0.0.1:1"), xtream.baseUrl()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IptvSource::Fields f;
        f.serverUrl = c.server;
        f.alternateServerUrl = c.alternate;
        const IptvSource source = xtreamSource(f);
        lib->sources().setSources({source});
        const std::optional<SourceSyncStageResult> result = syncXtream(source);
        ASSERT_TRUE(result);
        EXPECT_EQ(lastRun->working.serverUrl(), xtream.baseUrl());
        EXPECT_EQ(result->epgUrl, xtream.baseUrl() + u"/xmltv.php");
        EXPECT_FALSE(result->epgUrl->contains(u"pass"));
        EXPECT_TRUE(result->items.isEmpty());
        EXPECT_EQ(result->vodCount, -1);
        EXPECT_EQ(result->liveDbMs, 0);
    }
}

// The source's own guide URL wins, and a guide taken from another source keeps the record's.
TEST_F(IptvStages, XtreamGuideUrlOfTheRecordWins) {
    makeRealLibrary();
    IptvSource::Fields own;
    own.epgUrl = QStringLiteral("  http://guide.test/own.xml ");
    IptvSource source = xtreamSource(own);
    lib->sources().setSources({source});
    EXPECT_EQ(syncXtream(source)->epgUrl, QStringLiteral("http://guide.test/own.xml"));

    IptvSource::Fields borrowed;
    borrowed.epgSourceId = QStringLiteral("other");
    source = xtreamSource(borrowed);
    lib->sources().setSources({source});
    EXPECT_EQ(syncXtream(source)->epgUrl, std::nullopt);
}

// The live refresh decision: a manual sync always refreshes; otherwise only an empty store or
// a dump that is missing or older than a day. No refresh marks the live categories filled at the
// current generation; a refresh starts a new generation, forgets the filled marks and starts the
// live fill with the working copy.
TEST_F(IptvStages, XtreamLiveRefreshDecision) {
    struct Case {
        const char* name;
        const char* reason;
        bool channelsStored;
        bool dropFingerprint;
        int64_t dumpAgeHours;
        bool refresh;
    };
    const Case cases[] = {
        {"soft, fresh dump", "idle-source-sync", true, false, 0, false},
        {"manual, fresh dump", "manual", true, false, 0, true},
        {"soft, no channels", "add-xtream", false, false, 0, true},
        {"soft, dump older than a day", "swr", true, false, 25, true},
        {"soft, dump under a day", "swr", true, false, 23, false},
        {"soft, no fingerprint", "add-xtream", true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        liveFills.clear();
        makeRealLibrary();
        const IptvSource source = xtreamSource();
        lib->sources().setSources({source});
        // The live database outlives each case's library.
        runTask(lib->live().replaceLiveSourceInDb({}, source.id()));
        if (c.channelsStored) storeThreeChannels(source.id());
        if (c.dropFingerprint)
            runTask(lib->liveDb().setMeta(LiveChannelDb::sourceFpMetaKey(source.id()), {}));
        clock.advanceSeconds(c.dumpAgeHours * 3600);
        // Marks of another source are never touched.
        lib->live().liveCategoryLoadedGeneration().insert(
            LiveTheme::liveCategoryKey(QStringLiteral("x10"), QStringLiteral("1")), 7);
        lib->live().liveCategoryLoadedGeneration().insert(
            LiveTheme::liveCategoryKey(QStringLiteral("x1"), QStringLiteral("old")), 0);

        ASSERT_TRUE(syncXtream(source, QString::fromLatin1(c.reason)));
        EXPECT_EQ(lastRun->working.channelCount(), c.channelsStored ? 3 : 0);
        QHash<QString, int>& loaded = lib->live().liveCategoryLoadedGeneration();
        EXPECT_EQ(loaded.value(QStringLiteral("x10|1")), 7);
        if (c.refresh) {
            EXPECT_EQ(lib->live().liveCategoryGeneration(source.id()), 1);
            EXPECT_FALSE(loaded.contains(QStringLiteral("x1|old")));
            EXPECT_FALSE(loaded.contains(QStringLiteral("x1|1")));
            ASSERT_EQ(liveFills.size(), 1);
            EXPECT_EQ(liveFills[0].id(), source.id());
            EXPECT_EQ(liveFills[0].channelCount(), c.channelsStored ? 3 : 0);
        } else {
            EXPECT_EQ(lib->live().liveCategoryGeneration(source.id()), 0);
            EXPECT_EQ(loaded.value(QStringLiteral("x1|1"), -1), 0);
            EXPECT_EQ(loaded.value(QStringLiteral("x1|2"), -1), 0);
            EXPECT_TRUE(liveFills.isEmpty());
        }
        lib.reset();
    }
}

// A second manual sync moves the generation on again.
TEST_F(IptvStages, XtreamManualSyncsBumpTheGenerationEachTime) {
    makeRealLibrary();
    const IptvSource source = xtreamSource();
    lib->sources().setSources({source});
    storeThreeChannels(source.id());
    ASSERT_TRUE(syncXtream(source, QStringLiteral("manual")));
    ASSERT_TRUE(syncXtream(source, QStringLiteral("manual")));
    EXPECT_EQ(lib->live().liveCategoryGeneration(source.id()), 2);
    // The fill still waiting for the reveal takes the second sync in.
    EXPECT_EQ(liveFills.size(), 1);
}

// A record that already knows its count is not counted again; the pump timer of a count never
// outlives it, also when the count fails (which fails the stage, categories already saved).
TEST_F(IptvStages, XtreamChannelCountAndItsPumpTimer) {
    makeRealLibrary();
    IptvSource::Fields known;
    known.channelCount = 42;
    IptvSource source = xtreamSource(known);
    lib->sources().setSources({source});
    const int timersBefore = timers.liveTimers();
    ASSERT_TRUE(syncXtream(source));
    EXPECT_EQ(lastRun->working.channelCount(), 42);
    // The live fill the stage started waits for the reveal: stopped, its waits end too.
    lib->live().stopSourceWork(source.id());
    lib->markHomeRevealSettled(QStringLiteral("test"));
    timers.advance(LiveTheme::kPrefetchSettleDelay);
    EXPECT_EQ(timers.liveTimers(), timersBefore);
    liveFills.clear();

    // A live database that can't open: the profile folder is a file.
    lib.reset();
    ASSERT_TRUE(QDir(profileFolder()).removeRecursively());
    QFile blocker(profileFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    makeRealLibrary();
    source = xtreamSource();
    lib->sources().setSources({source});
    lastRun = runFor(source);
    EXPECT_NE(failureOf([&] { runTask(lib->sync().syncXtreamStage(lastRun)); }),
              QStringLiteral("(no failure)"));
    EXPECT_EQ(timers.liveTimers(), timersBefore);
    EXPECT_EQ(describe(lib->live().categories().list()).size(), 4);
    EXPECT_TRUE(liveFills.isEmpty());
}

// Client failures pass through with their messages, and nothing is written.
TEST_F(IptvStages, XtreamLoginFailurePassesThrough) {
    makeRealLibrary();
    xtream.setAccount("someone", "else");
    const IptvSource source = xtreamSource();
    lib->sources().setSources({source});
    lib->live().categories().setList(
        {categoryOf(QStringLiteral("keep"), IptvCategoryKind::live, QStringLiteral("x1"))});
    lastRun = runFor(source);
    EXPECT_EQ(failureOf([&] { runTask(lib->sync().syncXtreamStage(lastRun)); }),
              QStringLiteral("Xtream auth failed: Exception: Xtream credentials rejected"));
    EXPECT_EQ(describe(lib->live().categories().list()), QStringList{QStringLiteral("x1:live:keep")});
}

// Removed while the server answered: the stage ends quietly and stores nothing for it.
TEST_F(IptvStages, StagesWriteNothingForARemovedSource) {
    makeRealLibrary();
    const IptvSource x = xtreamSource();
    const IptvSource s = stalkerSource();
    stalker.setGenres(R"([{"id":"1","title":"News"}])");
    stalker.setChannels(
        R"({"data":[{"id":"10","name":"One","tv_genre_id":"1","cmd":"ffrt http://h/ch/10"}]})");
    // Neither source is in the list any more by the time the catalogue arrives.
    lib->sources().setSources({});
    lib->live().categories().setList(
        {categoryOf(QStringLiteral("o1"), IptvCategoryKind::live, QStringLiteral("other"))});
    EXPECT_FALSE(syncXtream(x).has_value());
    EXPECT_FALSE(runTask(lib->sync().syncStalkerStage(runFor(s, QStringLiteral("add-stalker")))).has_value());
    EXPECT_EQ(describe(lib->live().categories().list()), QStringList{QStringLiteral("other:live:o1")});
    EXPECT_TRUE(storedCategories().isEmpty());
    EXPECT_EQ(runTask(lib->liveDb().countChannels(s.id())), 0);
    EXPECT_TRUE(liveFills.isEmpty());
}

// Stalker: categories always saved (on-demand ones whatever the switch), channels written, the
// record's count is the number fetched, other sources' categories kept.
TEST_F(IptvStages, StalkerWritesCategoriesAndChannels) {
    makeRealLibrary();
    stalker.setGenres(R"([{"id":"1","title":"News"},{"id":"2","title":"Sport"}])");
    stalker.setChannels(R"({"data":[{"id":"10","name":"One","tv_genre_id":"1","cmd":"ffrt http://h/ch/10"},
                                    {"id":"11","name":"Two","tv_genre_id":"2","cmd":"ffrt http://h/ch/11"}]})");
    stalker.setCategories("vod", R"([{"id":"5","title":"Films"}])");
    stalker.setCategories("series", R"([{"id":"6","title":"Shows"}])");
    IptvSource::Fields f;
    f.vodEnabled = false;
    f.channelCount = 9;
    f.epgUrl = QStringLiteral("http://guide.test/p.xml");
    const IptvSource source = stalkerSource(f);
    lib->sources().setSources({source});
    lib->live().categories().setList(
        {categoryOf(QStringLiteral("o1"), IptvCategoryKind::live, QStringLiteral("other")),
         categoryOf(QStringLiteral("loose"), IptvCategoryKind::vod, std::nullopt)});

    auto run = runFor(source, QStringLiteral("add-stalker"));
    const std::optional<SourceSyncStageResult> result = runTask(lib->sync().syncStalkerStage(run));
    ASSERT_TRUE(result);
    const QStringList expected = {QStringLiteral("other:live:o1"), QStringLiteral("s1:live:1"),
                                  QStringLiteral("s1:live:2"), QStringLiteral("s1:vod:5"),
                                  QStringLiteral("s1:series:6")};
    EXPECT_EQ(describe(lib->live().categories().list()), expected);
    EXPECT_EQ(describe(storedCategories()), expected);
    EXPECT_EQ(run->working.channelCount(), 2);
    EXPECT_EQ(runTask(lib->liveDb().countChannels(source.id())), 2);
    EXPECT_TRUE(lib->live().liveDbSourceIds().contains(source.id()));
    EXPECT_EQ(result->epgUrl, QStringLiteral("http://guide.test/p.xml"));
    EXPECT_TRUE(result->items.isEmpty());
    EXPECT_EQ(result->vodCount, -1);
    EXPECT_EQ(lib->syncStatusFor(source.id()), QStringLiteral("Live 2"));

    // Nothing changed: saved all the same.
    const QList<IptvCategory> marker = {
        categoryOf(QStringLiteral("marker"), IptvCategoryKind::live, QStringLiteral("zz"))};
    runTask(lib->store().saveCategories(marker));
    ASSERT_TRUE(runTask(lib->sync().syncStalkerStage(runFor(source, QStringLiteral("add-stalker")))));
    EXPECT_EQ(describe(storedCategories()), expected);
}

// An opportunistic sync whose idle generation moved on stops before writing channels.
TEST_F(IptvStages, StalkerStopsQuietlyWhenTheShellRefusesTheYield) {
    makeRealLibrary();
    stalker.setGenres(R"([{"id":"1","title":"News"}])");
    stalker.setChannels(
        R"({"data":[{"id":"10","name":"One","tv_genre_id":"1","cmd":"ffrt http://h/ch/10"}]})");
    const IptvSource source = stalkerSource();
    lib->sources().setSources({source});
    auto run = runFor(source, QStringLiteral("idle-source-sync"));
    lib->bumpIdleGeneration();
    EXPECT_FALSE(runTask(lib->sync().syncStalkerStage(run)).has_value());
    EXPECT_EQ(runTask(lib->liveDb().countChannels(source.id())), 0);
}

// A portal failure passes through with the portal client's message.
TEST_F(IptvStages, StalkerPortalFailurePassesThrough) {
    makeRealLibrary();
    stalker.setRateLimited(true);
    const IptvSource source = stalkerSource();
    lib->sources().setSources({source});
    const QString failure = failureOf(
        [&] { runTask(lib->sync().syncStalkerStage(runFor(source, QStringLiteral("add-stalker")))); });
    EXPECT_TRUE(failure.contains(u"429")) << failure.toStdString();
    EXPECT_TRUE(lib->live().categories().list().isEmpty());
}

} // namespace
} // namespace zelv::test

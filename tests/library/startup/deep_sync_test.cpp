// Paging in the remaining titles of media servers and custom catalogues against fake clients,
// on fake time: the caps per library and in all, the ends of a library, the batches handed to
// the library, and when a source counts as deep-synced.

#include "../core/library_test_env.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/sources/blocked_vod_profile.h"
#include "library/sources/fake_catalog_client.h"
#include "library/sources/fake_media_library_server.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

namespace zelv::test {
namespace {

using T = IptvSourceType;

// The on-demand database cannot be opened in this fixture, so paged titles land in the in-memory
// catalogue, where catalogOf can count them. The tests take the fakes' request lists as the record
// of what was paged.
class DeepSync : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        ASSERT_NO_FATAL_FAILURE(useBlockedVodProfile(o, noDbDir));
        o.customCatalogs = catalogs;
        o.mediaServers.jellyfin = server;
        // The library gets the fakes through its options here. A test that wants a new fake must
        // assign `server` or `catalogs` before it calls SetUp again, or the new library talks to
        // the old one.
        lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
        // Proves that the database really refuses to open. If it opened, batches would be written
        // there and the catalogue counts in these tests would stay at 0.
        EXPECT_ANY_THROW(runTask(lib->vodDb().ensureOpen()));
        lib->markHomeRevealSettled(QStringLiteral("test"));
    }
    // Tests also call this by hand, followed by SetUp, to start over inside a loop. The library is
    // disposed before it is destroyed, and the base environment goes last.
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    // Runs the task while moving fake time to each next wait whenever the loop is idle.
    void drive(QCoro::Task<> task) {
        QEventLoop loop;
        bool done = false;
        std::exception_ptr error;
        // The lambda captures nothing and takes its state as parameters, because parameters are
        // kept in the coroutine's frame while captures would belong to the temporary closure,
        // which is gone after this statement. The pointers stay valid because drive does not
        // return before the task has ended.
        QCoro::Task<> driving = [](QCoro::Task<> t, bool* d, std::exception_ptr* e,
                                   QEventLoop* l) -> QCoro::Task<> {
            // A failure is carried out by hand, so that the loop is still told to quit and drive
            // can throw it on to the test. If it escaped here, loop.exec() would never return.
            try {
                co_await std::move(t);
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
            l->quit();
        }(std::move(task), &done, &error, &loop);
        // A timer with interval 0 fires once the event loop has handled what is pending, so fake
        // time moves only after ready work has had its turn.
        QTimer pump;
        pump.setInterval(0);
        QObject::connect(&pump, &QTimer::timeout, [this] {
            // A negative value means that nobody waits on fake time. The loop then goes on
            // turning, which lets work on another thread, such as a database write, finish and
            // report back.
            const int64_t next = timers.nextDueInMillis();
            if (next >= 0) timers.advance(std::chrono::milliseconds(next));
        });
        // A task that ended without suspending has already called quit(), which has no effect on a
        // loop that is not running yet. Entering exec() after that would hang.
        if (!done) {
            pump.start();
            loop.exec();
        }
        if (error) std::rethrow_exception(error);
    }

    void addSource(IptvSource s) {
        QList<IptvSource> list = lib->sources().sources();
        list.append(std::move(s));
        lib->sources().setSources(list);
    }

    // Returns the message of the ZelvError that ended the deep sync, or a fixed text if it
    // succeeded, so that a comparison shows either outcome. Exceptions of other types pass through
    // to the test.
    QString failureOfDeepSync(const QString& id) {
        try {
            drive(lib->startup().runDeepSyncSource(id));
        } catch (const ZelvError& e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }

    // Reads the marks back from the store, while sources().deepSyncedSourceIds() is the set in
    // memory. A source must be absent from both to count as unmarked.
    QStringList storedDeepSynced() { return runTask(lib->store().loadDeepSyncedSourceIds()); }

    // Counts the in-memory list only. Titles that went to the on-demand database do not show up
    // here.
    qsizetype catalogOf(const QString& sourceId) const {
        return std::count_if(lib->catalog().begin(), lib->catalog().end(),
                             [&](const MediaItem& m) { return m.sourceId() == sourceId; });
    }

    std::shared_ptr<FakeCatalogClient> catalogs = std::make_shared<FakeCatalogClient>();
    std::shared_ptr<FakeMediaLibraryServer> server = std::make_shared<FakeMediaLibraryServer>();
    QTemporaryDir noDbDir;
    std::unique_ptr<LibraryProvider> lib;
};

// 12,000 titles per library at most and 30,000 in all, from title 201 on.
TEST_F(DeepSync, CapsPerLibraryAndInAll) {
    // `paged` counts the titles added beyond the first 200 of each library, which the deep sync
    // leaves out. `requestsPerLibrary` counts page requests, including a last one that comes back
    // empty.
    struct Case {
        const char* name;
        std::vector<int64_t> totals;
        int64_t paged;
        std::vector<int64_t> requestsPerLibrary;
    };
    // With 1,000 titles, the pages at 200, 400, 600 and 800 are full and bring 800 titles; a fifth
    // request at 1000 finds nothing and ends the library. With three large libraries the first two
    // take 12,000 each, which leaves 6,000 of the 30,000, or 30 pages, for the third.
    const Case cases[] = {
        {"small", {1000}, 800, {5}},
        {"one large library", {20000}, 12000, {60}},
        {"three large libraries", {15000, 15000, 15000}, 30000, {60, 60, 30}},
    };
    for (const Case& c : cases) {
        server = std::make_shared<FakeMediaLibraryServer>();
        TearDown();
        SetUp();
        for (size_t i = 0; i < c.totals.size(); ++i)
            server->addLibrary(u"lib" + QString::number(i), u"Library " + QString::number(i), std::nullopt,
                               c.totals[i]);
        addSource(sourceOf(QStringLiteral("jf"), T::jellyfin));
        drive(lib->startup().runDeepSyncSource(QStringLiteral("jf")));
        EXPECT_EQ(catalogOf(QStringLiteral("jf")), c.paged) << c.name;
        std::vector<int64_t> perLibrary(c.totals.size(), 0);
        for (const auto& q : server->requests) {
            // Cuts off the "lib" prefix to get back the index, so "lib2" counts for entry 2.
            ++perLibrary[q.libraryId.mid(3).toInt()];
            EXPECT_EQ(q.limit, 200);
        }
        EXPECT_EQ(perLibrary, c.requestsPerLibrary) << c.name;
        EXPECT_EQ(server->requests.front().startIndex, 200) << c.name;
        EXPECT_EQ(storedDeepSynced(), QStringList{QStringLiteral("jf")}) << c.name;
        EXPECT_TRUE(lib->deepSyncingSourceIds().isEmpty());
        EXPECT_EQ(lib->syncStatusFor(QStringLiteral("jf")), std::nullopt);
    }
}

// Titles reach the library 600 at a time and once at the end; known ids are not added again.
TEST_F(DeepSync, TitlesArriveInBatchesOf600) {
    server->addLibrary(QStringLiteral("films"), QStringLiteral(" Films "), std::nullopt, 1450);
    // This is the first title of the first page asked for, so that page adds 199 new titles
    // instead of 200. Three pages then make 599, one short of a batch, and the fourth is needed.
    lib->setCatalog({itemOf(QStringLiteral("films-200"), MediaOrigin::jellyfin, QStringLiteral("jf"))});
    std::vector<qsizetype> seen;
    // Notes the size of the catalogue when a page is asked for, which shows what had been handed
    // over before that page arrived.
    server->onBrowse = [&](const auto&) { seen.push_back(lib->catalog().size()); };
    addSource(sourceOf(QStringLiteral("jf"), T::jellyfin));
    drive(lib->startup().runDeepSyncSource(QStringLiteral("jf")));
    // The fourth page brings the batch to 799 (one title was known): it goes in whole.
    EXPECT_EQ(seen, (std::vector<qsizetype>{1, 1, 1, 1, 800, 800, 800}));
    // The 800 from the first batch and the known title, plus the 200, 200 and 50 of the last three
    // pages, which stay below 600 and go in at the end. The short page of 50 ends the library
    // without another request.
    EXPECT_EQ(lib->catalog().size(), 1250);
    // The library's name was given with spaces around it; the group is the trimmed name.
    EXPECT_EQ(lib->catalog().last().group(), QStringLiteral("Films"));
    EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::catalog));
}

// A page with no raw count and no items ends its library, whatever the total says; a page the
// client collapsed moves on by the raw count.
TEST_F(DeepSync, EndsOfALibraryAndCollapsedPages) {
    server->addLibrary(QStringLiteral("a"), QStringLiteral("A"), std::nullopt, 5000);
    // A music library is not paged at all. The type is written with a capital and spaces to show
    // that the comparison ignores both.
    server->addLibrary(QStringLiteral("music"), QStringLiteral("Music"), QStringLiteral(" Music "), 5000);
    server->addLibrary(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("tvshows"), 600);
    // The fake's own page function is copied into the lambda before the member is replaced.
    // Calling server->pageFor from inside would call this lambda again without end.
    server->pageFor = [base = server->pageFor](const QString& library, int limit, int64_t start) {
        MediaServerPage page = base(library, limit, start);
        if (library == u"a" && start >= 400) page.items.clear(); // the server stops answering
        if (library == u"b") {
            // The raw count must be taken before the items are cut. It keeps the next start at
            // 400; counting the 50 remaining items would ask for 250 and read most of the page
            // again.
            page.rawItemCount = page.items.size();
            page.items = page.items.mid(0, 50); // episodes collapsed into their shows
        }
        return page;
    };
    addSource(sourceOf(QStringLiteral("jf"), T::jellyfin));
    drive(lib->startup().runDeepSyncSource(QStringLiteral("jf")));
    std::vector<std::pair<QString, int64_t>> asked;
    for (const auto& q : server->requests)
        asked.push_back({q.libraryId, q.startIndex});
    const std::vector<std::pair<QString, int64_t>> expected{
        {u"a"_qs, 200}, {u"a"_qs, 400}, {u"b"_qs, 200}, {u"b"_qs, 400}, {u"b"_qs, 600}};
    EXPECT_EQ(asked, expected);
    // Library "a" gives its one page of 200 before it goes silent. Library "b" gives 50 shows from
    // each of two pages, and its third page, at 600, has a raw count of 0.
    EXPECT_EQ(catalogOf(QStringLiteral("jf")), 200 + 50 + 50);
}

// A disabled source, a type that is not paged here and an unknown id each return without an error.
// None is marked, so a disabled source can still be paged once it is enabled.
TEST_F(DeepSync, SourcesThatEndWithoutBeingMarked) {
    server->addLibrary(QStringLiteral("films"), QStringLiteral("Films"), std::nullopt, 1000);
    addSource(sourceOf(QStringLiteral("off"), T::jellyfin, QStringLiteral("S"), {.enabled = false}));
    addSource(sourceOf(QStringLiteral("xt"), T::xtream));
    for (const char* id : {"off", "xt", "gone"}) {
        drive(lib->startup().runDeepSyncSource(QString::fromUtf8(id)));
        EXPECT_FALSE(lib->sources().deepSyncedSourceIds().contains(QString::fromUtf8(id))) << id;
    }
    EXPECT_TRUE(server->requests.empty());
    EXPECT_TRUE(storedDeepSynced().isEmpty());
}

// A source removed or disabled while its titles were paged is not marked, and its last batch is
// dropped.
TEST_F(DeepSync, ASourceRemovedOrDisabledWhilePagingIsNotMarked) {
    for (const bool remove : {true, false}) {
        server = std::make_shared<FakeMediaLibraryServer>();
        TearDown();
        SetUp();
        server->addLibrary(QStringLiteral("films"), QStringLiteral("Films"), std::nullopt, 5000);
        addSource(sourceOf(QStringLiteral("jf"), T::jellyfin));
        server->onBrowse = [&](const FakeMediaLibraryServer::PageRequest& q) {
            // At this request the pages at 200 and 400 have brought 400 titles, still below a
            // batch, so nothing is in the catalogue yet. The page at 600 would complete the batch,
            // but the source is gone or disabled by then.
            if (q.startIndex != 600) return;
            if (remove)
                lib->sources().setSources({});
            else
                lib->sources().setSources(
                    {sourceOf(QStringLiteral("jf"), T::jellyfin, QStringLiteral("S"), {.enabled = false})});
        };
        drive(lib->startup().runDeepSyncSource(QStringLiteral("jf")));
        // The requests are those at 200, 400 and 600. The change is noticed before a fourth page
        // is asked for.
        EXPECT_EQ(server->requests.size(), 3u) << remove;
        EXPECT_FALSE(lib->sources().deepSyncedSourceIds().contains(u"jf"_qs)) << remove;
        EXPECT_TRUE(storedDeepSynced().isEmpty()) << remove;
        EXPECT_EQ(catalogOf(QStringLiteral("jf")), 0) << remove;
        EXPECT_TRUE(lib->deepSyncingSourceIds().isEmpty()) << remove;
    }
}

// With the on-demand database a batch is written on the database's thread while the next pages
// are asked for; the deep sync ends only once its writes did, also when a later page fails.
class DeepSyncIntoTheDatabase : public DeepSync {
protected:
    // Skips DeepSync::SetUp on purpose and calls the base environment directly, because the former
    // would block the database. Here it must open, and a failure to do so throws.
    void SetUp() override {
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        o.customCatalogs = catalogs;
        o.mediaServers.jellyfin = server;
        lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
        runTask(lib->vodDb().ensureOpen());
        lib->markHomeRevealSettled(QStringLiteral("test"));
    }
};

TEST_F(DeepSyncIntoTheDatabase, EveryBatchIsStoredWhenTheDeepSyncEnds) {
    // The failing run first: the next, on the same profile, pages the rest past what it stored.
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "a later page fails" : "all pages");
        server = std::make_shared<FakeMediaLibraryServer>();
        TearDown();
        SetUp();
        server->addLibrary(QStringLiteral("films"), QStringLiteral("Films"), std::nullopt, 1450);
        // The page after the first batch (pages one to three, 600 titles) is asked for while
        // that batch may still be written.
        if (failing)
            server->onBrowse = [&](const FakeMediaLibraryServer::PageRequest& q) {
                // The failure is switched on only when the page at 800 is asked for, so the pages
                // at 200, 400 and 600 succeed and fill exactly one batch.
                if (q.startIndex == 800)
                    server->failingLibraries.insert(QStringLiteral("films"),
                                                    QStringLiteral("Jellyfin library page failed (500)"));
            };
        addSource(sourceOf(QStringLiteral("jf"), T::jellyfin));
        if (failing)
            EXPECT_EQ(failureOfDeepSync(QStringLiteral("jf")),
                      QStringLiteral("Jellyfin library page failed (500)"));
        else
            drive(lib->startup().runDeepSyncSource(QStringLiteral("jf")));
        // The failed run keeps its complete batch of 600. After the full run the database holds
        // the 1,450 titles less the first 200.
        EXPECT_EQ(runTask(lib->vodDb().countItems()), failing ? 600 : 1250);
        // Stored titles alone do not mark a source. After a failure it stays unmarked, so a later
        // run pages it again.
        EXPECT_EQ(lib->sources().deepSyncedSourceIds().contains(u"jf"_qs), !failing);
        EXPECT_TRUE(lib->deepSyncingSourceIds().isEmpty());
        EXPECT_EQ(catalogOf(QStringLiteral("jf")), 0) << "the titles went to the database, not the list";
    }
}

TEST_F(DeepSync, ASecondCallWhileOneRunsReturnsAtOnce) {
    server->addLibrary(QStringLiteral("films"), QStringLiteral("Films"), std::nullopt, 400);
    addSource(sourceOf(QStringLiteral("jf"), T::jellyfin));
    bool nested = false;
    server->onBrowse = [&](const auto&) {
        // The hook fires for each page request, so without this flag the second page would make
        // another nested call.
        if (nested) return;
        nested = true;
        EXPECT_TRUE(lib->deepSyncingSourceIds().contains(u"jf"_qs));
        runTask(lib->startup().runDeepSyncSource(QStringLiteral("jf"))); // no wait, no page
    };
    drive(lib->startup().runDeepSyncSource(QStringLiteral("jf")));
    // The outer run asks at 200 and, since that page was full, at 400. More requests would mean
    // that the nested call paged too.
    EXPECT_EQ(server->requests.size(), 2u);
    EXPECT_EQ(storedDeepSynced(), QStringList{QStringLiteral("jf")});
}

TEST_F(DeepSync, AFailedPageEndsTheDeepSyncUnmarkedAndCleansUp) {
    server->addLibrary(QStringLiteral("films"), QStringLiteral("Films"), std::nullopt, 1000);
    server->failingLibraries.insert(QStringLiteral("films"), QStringLiteral("Jellyfin browse failed (500)"));
    addSource(sourceOf(QStringLiteral("jf"), T::jellyfin));
    EXPECT_EQ(failureOfDeepSync(QStringLiteral("jf")), QStringLiteral("Jellyfin browse failed (500)"));
    // After a failure nothing may be left behind: a mark would stop further attempts, and an id
    // still listed as deep-syncing would make the next call return at once.
    EXPECT_FALSE(lib->sources().deepSyncedSourceIds().contains(u"jf"_qs));
    EXPECT_TRUE(lib->deepSyncingSourceIds().isEmpty());
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("jf")), std::nullopt);
}

// A catalogue is paged from page 2 while pages are full, up to 30,000 titles (150 pages).
TEST_F(DeepSync, CatalogueCapAndShortLastPage) {
    struct Case {
        const char* name;
        int lastFullPage; // pages after it hold 10 titles
        int pages;
        qsizetype titles;
    };
    // In the first case full pages never run out, so the cap ends the run: 150 pages of 200
    // titles. In the second, pages 2 to 4 bring 600 titles and page 5, with 10, is short and ends
    // it at 610.
    const Case cases[] = {
        {"always full", 1000, 150, 30000},
        {"short page ends", 4, 4, 610},
    };
    for (const Case& c : cases) {
        catalogs = std::make_shared<FakeCatalogClient>();
        TearDown();
        SetUp();
        catalogs->pageFor = [&](int page) {
            CustomCatalogPage out;
            const int count = page <= c.lastFullPage ? 200 : 10;
            for (int i = 0; i < count; ++i)
                out.items.append(itemOf(u"p" + QString::number(page) + u'-' + QString::number(i),
                                        MediaOrigin::customCatalog, QStringLiteral("c1")));
            // One page also carries details for a title, which must reach the details cache along
            // with the titles.
            if (page == 2)
                out.details.insert(QStringLiteral("p2-0"), MediaDetails({.id = QStringLiteral("p2-0"),
                                                                         .title = QStringLiteral("T")}));
            return out;
        };
        addSource(sourceOf(QStringLiteral("c1"), T::custom, QStringLiteral("Cat"),
                           {.playlistUrl = QStringLiteral("https://cat.example.test/c.json"),
                            .password = QStringLiteral("tok")}));
        drive(lib->startup().runDeepSyncSource(QStringLiteral("c1")));
        // An assertion that stops the test, because front() and back() below are undefined on an
        // empty list.
        ASSERT_EQ(int(catalogs->browses.size()), c.pages) << c.name;
        EXPECT_EQ(catalogs->browses.front().page, 2);
        // Paging begins at page 2, so 150 pages end with page 151.
        EXPECT_EQ(catalogs->browses.back().page, c.pages + 1);
        EXPECT_EQ(catalogs->browses.front().limit, 200);
        EXPECT_EQ(catalogs->browses.front().headers.value(u"Authorization"), QStringLiteral("Bearer tok"));
        EXPECT_EQ(catalogOf(QStringLiteral("c1")), c.titles) << c.name;
        EXPECT_TRUE(lib->details().cache().detailsCache().contains(u"p2-0"_qs));
        EXPECT_EQ(storedDeepSynced(), QStringList{QStringLiteral("c1")});
    }
}

// Packaged and local catalogues were read whole: nothing to page, and they count as done.
TEST_F(DeepSync, PackagedAndLocalCataloguesAreNotPaged) {
    addSource(sourceOf(QStringLiteral("demo"), T::custom, QStringLiteral("Demo"),
                       {.playlistUrl = QStringLiteral("asset://demo/catalog.json")}));
    addSource(sourceOf(QStringLiteral("file"), T::custom, QStringLiteral("File"),
                       {.playlistUrl = QStringLiteral("/media/films/catalog.json")}));
    drive(lib->startup().runDeepSyncSource(QStringLiteral("demo")));
    drive(lib->startup().runDeepSyncSource(QStringLiteral("file")));
    EXPECT_TRUE(catalogs->browses.empty());
    // Unlike a disabled source, these are marked although nothing was asked for, so the pending
    // pass does not come back to them.
    EXPECT_EQ(storedDeepSynced(), (QStringList{QStringLiteral("demo"), QStringLiteral("file")}));
}

// The pending pass pages each source not yet done; it steps back while a sync runs and tries
// again 12 s later.
TEST_F(DeepSync, PendingPassDefersWhileASyncRuns) {
    server->addLibrary(QStringLiteral("films"), QStringLiteral("Films"), std::nullopt, 300);
    addSource(sourceOf(QStringLiteral("jf"), T::jellyfin));
    addSource(sourceOf(QStringLiteral("m3u"), T::m3u));
    EXPECT_TRUE(lib->startup().hasPendingDeepSync());

    // A sync of any source holds the pass back, here one of the playlist and not of the server
    // that has titles waiting.
    lib->syncingSourceIds().insert(QStringLiteral("m3u"));
    drive(lib->startup().deepSyncPendingSources());
    EXPECT_TRUE(server->requests.empty());
    EXPECT_TRUE(lib->startup().deepSyncRetryArmed());

    lib->syncingSourceIds().clear();
    // The pass is called directly instead of waiting for the retry. The library has 300 titles, so
    // the one request at 200 brings a short page of 100 and is the last.
    drive(lib->startup().deepSyncPendingSources());
    EXPECT_EQ(server->requests.size(), 1u);
    // The playlist source was never marked, yet nothing is pending: a type that cannot be paged
    // does not count.
    EXPECT_FALSE(lib->startup().hasPendingDeepSync());

    LogCapture log;
    drive(lib->startup().deepSyncPendingSources());
    EXPECT_EQ(log.messages(u"sync"), QStringList{QStringLiteral("deep-sync-pending skip (none pending)")});
}

} // namespace
} // namespace zelv::test

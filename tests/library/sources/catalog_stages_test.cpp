// The custom catalogue and media-server stages of the source sync, called directly with a run:
// what the working copy takes from a catalogue, where the titles go, the seeding of a query
// catalogue, and the media-server libraries, groups and live outcome.

#include "../core/library_test_env.h"
#include "blocked_vod_profile.h"
#include "fake_media_library_server.h"
#include "l10n/app_localizations.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/sources/fake_catalog_client.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "source_fixtures.h"
#include "storage/vod/vod_catalog_db.h"

#include <QFile>
#include <QTemporaryDir>

namespace zelv::test {
namespace {

using T = IptvSourceType;

// Runs single sync stages against a real LibraryProvider whose catalogue client and media servers
// are fakes. A test fills the fakes, builds a run with runFor, calls a stage, then reads the
// result, the run's working copy, the status text and the calls the fakes recorded.
class CatalogStages : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        // An ASSERT inside the helper returns from the helper alone. The wrapper makes SetUp stop
        // as well, so no library is built on a profile that isn't blocked.
        ASSERT_NO_FATAL_FAILURE(useBlockedVodProfile(o, noDbDir));
        // The fixture and the options hold the same fake through shared pointers, so a test can
        // change its answers after the library is built and still read what was recorded.
        o.customCatalogs = catalogs;
        o.mediaServers.jellyfin = jellyfin;
        o.mediaServers.emby = emby;
        // A fixed version, so the fetch test can compare the appVersion that reaches the client
        // with 2.4.0.
        o.packageVersion = [] { return PackageVersionInfo{QStringLiteral("2.4.0"), {}}; };
        lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
        // Checks that the block really works. If the database opened, the tests that expect a
        // vodCount of -1 and the titles among the result's items would rest on a false premise.
        EXPECT_ANY_THROW(runTask(lib->vodDb().ensureOpen()));
        // Stores one entry per request for a profile sync. The naming test counts the entries and
        // doesn't look at the urgent flag.
        lib->onSyncableChange = [this](bool urgent) { syncableChanges.push_back(urgent); };
        // A fixed catalogue locale keeps the machine's own out of the tests; the browse test
        // expects this de in its request.
        lib->vod().locale().catalogLocaleResolver = [] {
            return std::optional<QString>(QStringLiteral("de"));
        };
        lib->markHomeRevealSettled(QStringLiteral("test"));
    }
    void TearDown() override {
        // The provider has to go here and not with the fixture's members: its callback writes to
        // syncableChanges, which is declared after lib and so would be destroyed before it.
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    // The location travels in playlistUrl, replacing one given in extra. Tests pass a web address,
    // an asset address, a file path or just blanks.
    static IptvSource catalogSource(QString id, QString name, QString location,
                                    IptvSource::Fields extra = {}) {
        extra.playlistUrl = std::move(location);
        return sourceOf(std::move(id), T::custom, std::move(name), std::move(extra));
    }

    // Registers the source beside those already there, so a test can prepare two runs. Nothing
    // checks for a repeated id, so each call in a test needs its own.
    std::shared_ptr<SourceSyncRun> runFor(const IptvSource& source, bool blockUi = false) {
        QList<IptvSource> list = lib->sources().sources();
        list.append(source);
        lib->sources().setSources(list);
        auto run = std::make_shared<SourceSyncRun>();
        run->sourceId = source.id();
        run->blockUi = blockUi;
        // The stage changes this copy, and tests read names and catalogue facts from it rather
        // than from the registered source.
        run->working = source;
        return run;
    }

    // A stage that yields no result is recorded as a failure, and the default result lets the test
    // go on. A stage that throws passes its error through, so the failure tests call runTask
    // within failureOf instead.
    SourceSyncStageResult customStage(const std::shared_ptr<SourceSyncRun>& run) {
        std::optional<SourceSyncStageResult> r = runTask(lib->sync().syncCustomCatalogStage(run));
        EXPECT_TRUE(r.has_value());
        return r.value_or(SourceSyncStageResult{});
    }

    SourceSyncStageResult mediaStage(const std::shared_ptr<SourceSyncRun>& run) {
        std::optional<SourceSyncStageResult> r = runTask(lib->sync().syncMediaServerStage(run));
        EXPECT_TRUE(r.has_value());
        return r.value_or(SourceSyncStageResult{});
    }

    // Turns a ZelvError into its message so that it can be compared as text. Other exception types
    // pass through and fail the test.
    template <typename F> static QString failureOf(F&& run) {
        try {
            run();
        } catch (const ZelvError& e) {
            return e.message();
        }
        // Returned when nothing was thrown, so the comparison fails with a readable text instead
        // of an empty one.
        return QStringLiteral("(no failure)");
    }

    // The source id is c1 whatever source the run is for; the demo test uses these entries under
    // another id.
    static MediaItem entry(QString id, MediaKind kind, std::optional<QString> group = std::nullopt) {
        return itemOf(std::move(id), MediaOrigin::customCatalog, QStringLiteral("c1"), {},
                      {.kind = kind, .group = std::move(group)});
    }

    std::shared_ptr<FakeCatalogClient> catalogs = std::make_shared<FakeCatalogClient>();
    std::shared_ptr<FakeMediaLibraryServer> jellyfin = std::make_shared<FakeMediaLibraryServer>();
    std::shared_ptr<FakeMediaLibraryServer> emby = std::make_shared<FakeMediaLibraryServer>();
    QTemporaryDir noDbDir;
    std::unique_ptr<LibraryProvider> lib;
    std::vector<bool> syncableChanges;
};

TEST_F(CatalogStages, ACatalogueWithoutLocationFails) {
    // The location is two blanks, not an empty string, so this also pins that blanks count as no
    // location.
    auto run =
        runFor(catalogSource(QStringLiteral("c1"), QStringLiteral("Custom catalog"), QStringLiteral("  ")));
    EXPECT_EQ(failureOf([&] { runTask(lib->sync().syncCustomCatalogStage(run)); }),
              QStringLiteral("Custom catalog URL is missing"));
    // The check has to come before the request: a missing location must not reach the client.
    EXPECT_TRUE(catalogs->fetches.empty());
}

// Only a source still named by default (or the demo source) takes the catalogue's name, and a
// rename asks for a profile sync.
TEST_F(CatalogStages, NamesFromTheCatalogue) {
    struct Case {
        const char* id;
        const char* name;
        std::optional<QString> documentName;
        const char* expected;
    };
    // A default name gives way to the document's, a chosen one stays, and the demo source is
    // renamed even so. With a blank name and no document name the host of the address is used. In
    // the last case the new name equals the old one, so nothing changes.
    const Case cases[] = {
        {"c1", "Custom catalog", QStringLiteral("Movies"), "Movies"},
        {"c2", "My films", QStringLiteral("Movies"), "My films"},
        {"demo-open-movies", "Renamed by me", QStringLiteral("Movies"), "Movies"},
        {"c3", "  ", std::nullopt, "cat.example.test"},
        {"c4", "Custom catalog", QStringLiteral("Custom catalog"), "Custom catalog"},
    };
    for (const Case& c : cases) {
        // All cases share one library and one fake, so the recorded requests and the previous
        // answer are cleared to keep one case out of the next.
        syncableChanges.clear();
        catalogs->result = {};
        catalogs->result.name = c.documentName;
        auto run = runFor(catalogSource(QString::fromUtf8(c.id), QString::fromUtf8(c.name),
                                        QStringLiteral("https://cat.example.test/c.json")));
        customStage(run);
        EXPECT_EQ(run->working.name(), QString::fromUtf8(c.expected)) << c.id;
        // One request is expected when the name changed and none when it stayed: c1 turns into
        // Movies and counts 1, c4 keeps its text and counts 0.
        EXPECT_EQ(syncableChanges.size(), run->working.name() != QString::fromUtf8(c.name) ? 1u : 0u) << c.id;
    }
}

TEST_F(CatalogStages, AFetchedCatalogueSetsTheRecordsCatalogueFacts) {
    catalogs->result.version = 1;
    catalogs->result.capabilities = {QStringLiteral("search")};
    // Far more than the single entry below, so the recorded count must be the one the catalogue
    // states and not the number of entries received.
    catalogs->result.itemCount = 900;
    catalogs->result.vastUrl = QStringLiteral(" https://ads.example.test/vast.xml ");
    // A relative guide address is resolved against the catalogue's own: lists/c.json with
    // guide/epg.xml becomes lists/guide/epg.xml.
    catalogs->result.epgUrl = QStringLiteral("guide/epg.xml");
    catalogs->result.entries = {entry(QStringLiteral("a"), MediaKind::vod)};
    // The source's password serves as the access token. Its blanks must be trimmed, or the header
    // would not equal Bearer tok.
    auto run = runFor(catalogSource(QStringLiteral("c1"), QStringLiteral("Films"),
                                    QStringLiteral("https://cat.example.test/lists/c.json"),
                                    {.password = QStringLiteral(" tok ")}));
    const SourceSyncStageResult r = customStage(run);

    ASSERT_EQ(catalogs->fetches.size(), 1u);
    const FakeCatalogClient::Fetch& f = catalogs->fetches[0];
    EXPECT_EQ(f.location, QStringLiteral("https://cat.example.test/lists/c.json"));
    EXPECT_EQ(f.headers.value(u"Authorization"), QStringLiteral("Bearer tok"));
    EXPECT_EQ(f.appVersion, QStringLiteral("2.4.0"));
    EXPECT_EQ(catalogs->profile.appVersion, QStringLiteral("2.4.0")); // set on the client first
    // The phase stays at the last step reached; a failed fetch leaves custom-fetch here instead.
    EXPECT_EQ(run->phase, QStringLiteral("custom-apply"));
    EXPECT_EQ(run->working.catalogCapabilities(), QStringList{QStringLiteral("search")});
    EXPECT_EQ(run->working.catalogItemCount(), 900);
    EXPECT_EQ(run->working.vastUrl(), QStringLiteral("https://ads.example.test/vast.xml"));
    EXPECT_EQ(r.epgUrl, QStringLiteral("https://cat.example.test/lists/guide/epg.xml"));
}

TEST_F(CatalogStages, AGuideSourceAndABlankVastUrlKeepTheRecordsOwn) {
    catalogs->result.epgUrl = QStringLiteral("https://other.example.test/epg.xml");
    catalogs->result.vastUrl = QStringLiteral("  ");
    // The record names a guide source, x1, beside its own guide address. That makes the address
    // win over the one in the document.
    auto run = runFor(catalogSource(QStringLiteral("c1"), QStringLiteral("Films"),
                                    QStringLiteral("https://cat.example.test/c.json"),
                                    {.epgUrl = QStringLiteral("https://mine.example.test/epg.xml"),
                                     .epgSourceId = QStringLiteral("x1"),
                                     .vastUrl = QStringLiteral("https://ads.example.test/old.xml")}));
    const SourceSyncStageResult r = customStage(run);
    EXPECT_EQ(r.epgUrl, QStringLiteral("https://mine.example.test/epg.xml"));
    // A vastUrl of blanks counts as not given, so it must not wipe the stored one.
    EXPECT_EQ(run->working.vastUrl(), QStringLiteral("https://ads.example.test/old.xml"));
}

// Without a plan, untitled groups of films and series take the catalogue's name; details and
// skip segments go to their caches, written behind.
TEST_F(CatalogStages, EntriesWithoutAPlanAreGroupedAndTheirDetailsAndSegmentsCached) {
    catalogs->result.name = QStringLiteral("Open cinema");
    // Written out in full because entry has no way to pass segments.
    MediaItem::Data withSegments{.id = QStringLiteral("s1"),
                                 .title = QStringLiteral("S1"),
                                 .playUrl = QStringLiteral("http://x.test/s1"),
                                 .kind = MediaKind::vod,
                                 .origin = MediaOrigin::customCatalog,
                                 .sourceId = QStringLiteral("c1")};
    withSegments.segments = {MediaSegment({.type = MediaSegmentType::intro, .start = Duration(0)})};
    // The second entry's group is a single blank, which counts as untitled just like the missing
    // group of the first.
    catalogs->result.entries = {entry(QStringLiteral("a"), MediaKind::vod),
                                entry(QStringLiteral("b"), MediaKind::series, QStringLiteral(" ")),
                                entry(QStringLiteral("c"), MediaKind::vod, QStringLiteral("Kept")),
                                entry(QStringLiteral("l"), MediaKind::live), MediaItem(withSegments)};
    // The map key and the id inside the details differ on purpose: the details must be found under
    // both a and a-details.
    catalogs->result.details.insert(
        QStringLiteral("a"), MediaDetails({.id = QStringLiteral("a-details"), .title = QStringLiteral("A")}));
    auto run = runFor(catalogSource(QStringLiteral("c1"), QStringLiteral("Films"),
                                    QStringLiteral("https://cat.example.test/c.json")));
    const SourceSyncStageResult r = customStage(run);

    ASSERT_EQ(r.items.size(), 5);
    EXPECT_EQ(r.items[0].group(), QStringLiteral("Open cinema"));
    EXPECT_EQ(r.items[1].group(), QStringLiteral("Open cinema"));
    EXPECT_EQ(r.items[2].group(), QStringLiteral("Kept"));
    EXPECT_EQ(r.items[3].group(), std::nullopt); // live channels keep theirs
    EXPECT_EQ(r.vodCount, -1);                   // the on-demand database is off
    EXPECT_TRUE(lib->details().cache().detailsCache().contains(u"a"_qs));
    EXPECT_TRUE(lib->details().cache().detailsCache().contains(u"a-details"_qs));
    // The segment cache key is the item id with a catalog: prefix, so a lookup by the bare s1
    // would miss.
    ASSERT_TRUE(lib->segmentCache().contains(u"catalog:s1"_qs));
    EXPECT_EQ(lib->segmentCache().value(QStringLiteral("catalog:s1")).segments().size(), 1);
    // The stage marks both caches as dirty and leaves the writing for later, so the test looks at
    // the pending targets and not at files.
    const QList<PersistTarget> dirty = lib->dirtyPersistTargets();
    EXPECT_TRUE(dirty.contains(PersistTarget::detailsCache));
    EXPECT_TRUE(dirty.contains(PersistTarget::segmentCache));
    // The status counts all five entries, the live channel included.
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("c1")), lib->uiL10n().nItems(5));
}

TEST_F(CatalogStages, APackedPlanIsAppliedAndCountsTheTitles) {
    // The plan stands for titles already packed into rows. It is kept in a shared pointer, so a
    // change the stage made to it would show up here.
    auto plan = std::make_shared<VodIngestPlan>();
    for (const char* id : {"a", "b", "c"}) {
        VodCatalogRow row;
        row.id = QString::fromUtf8(id);
        plan->rows.append(row);
    }
    catalogs->result.vodPlan = plan;
    catalogs->result.entries = {entry(QStringLiteral("l"), MediaKind::live)};
    auto run = runFor(catalogSource(QStringLiteral("c1"), QStringLiteral("Films"),
                                    QStringLiteral("https://cat.example.test/c.json")));
    const SourceSyncStageResult r = customStage(run);
    // The count comes from the plan's three rows. The titles aren't repeated in items, which holds
    // just the live channel.
    EXPECT_EQ(r.vodCount, 3);
    EXPECT_EQ(r.items.size(), 1);
    EXPECT_EQ(plan->rows[0].groupName, std::nullopt); // stamped on a copy, not the parser's plan
}

// A query catalogue without titles seeds the library from its first browse page; an empty page
// says to search, and a failed browse keeps what the source showed before.
TEST_F(CatalogStages, AQueryCatalogueSeedsFromBrowse) {
    // Version 2 without entries is what makes the stage browse here. The tests with a packaged and
    // a local catalogue set the same version and must not browse.
    catalogs->result.version = 2;
    catalogs->result.itemCount = 500;
    auto run = runFor(catalogSource(QStringLiteral("c1"), QStringLiteral("Films"),
                                    QStringLiteral("https://cat.example.test/c.json"),
                                    {.password = QStringLiteral("tok")}));
    // The fake gives the same page whatever number is asked for, so the page number is checked on
    // the recorded request below.
    catalogs->pageFor = [](int) {
        CustomCatalogPage page;
        page.items = {entry(QStringLiteral("p1"), MediaKind::vod),
                      entry(QStringLiteral("p2"), MediaKind::vod)};
        page.details.insert(QStringLiteral("p1"),
                            MediaDetails({.id = QStringLiteral("p1"), .title = u"P"_qs}));
        return page;
    };
    // The same run goes through the stage three times in this test, with a full page, an empty
    // page and a failed browse, so r is replaced each time.
    SourceSyncStageResult r = customStage(run);
    ASSERT_EQ(catalogs->browses.size(), 1u);
    const FakeCatalogClient::Browse& b = catalogs->browses[0];
    // Seeding takes one page of at most 120 titles, however many the catalogue states; here it
    // states 500. The browse carries the same kind of token header as the fetch.
    EXPECT_EQ(b.limit, 120);
    EXPECT_EQ(b.page, 1);
    EXPECT_EQ(b.locale, QStringLiteral("de"));
    EXPECT_EQ(b.headers.value(u"Authorization"), QStringLiteral("Bearer tok"));
    EXPECT_EQ(r.items.size(), 2);
    // Details that come with a browse page reach the cache just like those of a full catalogue.
    EXPECT_TRUE(lib->details().cache().detailsCache().contains(u"p1"_qs));
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("c1")), lib->uiL10n().sourceSyncSeededFromBrowse(u"2"_qs));

    catalogs->pageFor = [](int) { return CustomCatalogPage{}; };
    r = customStage(run);
    EXPECT_TRUE(r.items.isEmpty());
    // No titles came, so the 2 in this text is the catalogue's version and 500 its stated item
    // count.
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("c1")),
              lib->uiL10n().sourceSyncQueryCatalogSearchToLoad(u"2"_qs, u"500"_qs));

    // Two stored items from two sources: the fallback must return c1's old and leave out the one
    // that belongs to c9.
    lib->setCatalog({entry(QStringLiteral("old"), MediaKind::vod),
                     itemOf(QStringLiteral("other"), MediaOrigin::customCatalog, QStringLiteral("c9"))});
    // Without a stated count the status uses the word for a remote catalogue in place of a number.
    catalogs->result.itemCount.reset();
    // A failed browse must not throw out of the stage, unlike a failed fetch: customStage returns
    // normally and the earlier title comes back.
    catalogs->browseError = QStringLiteral("Catalog browse failed (502)");
    r = customStage(run);
    ASSERT_EQ(r.items.size(), 1);
    EXPECT_EQ(r.items[0].id(), QStringLiteral("old"));
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("c1")),
              lib->uiL10n().sourceSyncQueryCatalog(u"2"_qs, lib->uiL10n().sourceSyncRemote()));
}

// The asset address sends the text to the client's parser with no request. The run still ends in
// the same phase as a fetched catalogue.
TEST_F(CatalogStages, TheDemoCatalogueIsLoadedFromItsPackageAndNeverBrowsed) {
    catalogs->result.version = 2; // even a query document is never browsed from a package
    catalogs->result.entries = {entry(QStringLiteral("a"), MediaKind::vod)};
    auto run = runFor(catalogSource(QStringLiteral("demo-open-movies"), QStringLiteral("Demo"),
                                    QStringLiteral("asset://demo/catalog.json")));
    const SourceSyncStageResult r = customStage(run);
    EXPECT_EQ(run->phase, QStringLiteral("custom-apply"));
    // Packaged text and local bytes are recorded in separate lists, which shows which way the
    // document took.
    ASSERT_EQ(catalogs->parsedTexts.size(), 1u);
    EXPECT_TRUE(catalogs->fetches.empty());
    EXPECT_TRUE(catalogs->browses.empty());
    EXPECT_EQ(r.items.size(), 1);
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("demo-open-movies")),
              lib->uiL10n().sourceSyncDemoItems(u"1"_qs));
}

// A local file is parsed off the loop from its bytes, never fetched and never browsed, even when
// it declares a query catalogue.
TEST_F(CatalogStages, ALocalCatalogueIsReadFromItsFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("films.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The fake answers with its prepared result, not with this content: the file has no items, yet
    // one entry comes back. The file just has to exist and be readable.
    file.write("{\"version\":2,\"items\":[]}");
    // Closing flushes the buffered text, so the stage finds the whole file when it opens the path
    // itself.
    file.close();
    catalogs->result.version = 2;
    catalogs->result.entries = {entry(QStringLiteral("a"), MediaKind::vod)};
    auto run = runFor(catalogSource(QStringLiteral("c1"), QStringLiteral("Films"), path));
    const SourceSyncStageResult r = customStage(run);
    EXPECT_EQ(catalogs->parsedBodies.size(), 1u);
    EXPECT_TRUE(catalogs->fetches.empty());
    EXPECT_TRUE(catalogs->browses.empty());
    EXPECT_EQ(r.items.size(), 1);
    EXPECT_EQ(r.items[0].group(), QStringLiteral("Films")); // the source's name when the catalogue has none
}

TEST_F(CatalogStages, AFailedFetchFailsTheStageAndTouchesNoCache) {
    // The client's message must reach the caller unchanged, so the same text is expected below.
    catalogs->fetchError = QStringLiteral("Catalog auth failed (401) — check the access token");
    auto run = runFor(catalogSource(QStringLiteral("c1"), QStringLiteral("Films"),
                                    QStringLiteral("https://cat.example.test/c.json")));
    EXPECT_EQ(failureOf([&] { runTask(lib->sync().syncCustomCatalogStage(run)); }),
              QStringLiteral("Catalog auth failed (401) — check the access token"));
    // The phase shows where the run stopped: it never got to custom-apply.
    EXPECT_EQ(run->phase, QStringLiteral("custom-fetch"));
    // Nothing is waiting to be written, so a failed fetch can't replace stored details or
    // segments.
    EXPECT_TRUE(lib->dirtyPersistTargets().isEmpty());
}

// ---- media servers ----

TEST_F(CatalogStages, FirstPagesOfTheVideoLibrariesThenLiveTv) {
    // The first library has no collection type and still counts as video, and its name carries
    // blanks that must be trimmed for the group. The second library's type is Music with blanks
    // and a capital, and must still be recognised as music.
    jellyfin->addLibrary(QStringLiteral("films"), QStringLiteral(" Kids "), std::nullopt, 3);
    jellyfin->addLibrary(QStringLiteral("music"), QStringLiteral("Music"), QStringLiteral(" Music "), 50);
    jellyfin->addLibrary(QStringLiteral("shows"), QStringLiteral("Shows"), QStringLiteral("tvshows"), 0);
    // The capture copies the fake's own page function before it is replaced. Calling
    // jellyfin->pageFor inside the lambda would call the lambda itself without end.
    jellyfin->pageFor = [base = jellyfin->pageFor](const QString& library, int limit, int64_t start) {
        MediaServerPage page = base(library, limit, start);
        if (library == u"shows") {
            // The shows library was added with no titles, so its page is filled here with one
            // episode that already has a group.
            page.totalCount = 1;
            page.items = {itemOf(QStringLiteral("ep"), MediaOrigin::jellyfin, QStringLiteral("jf"), {},
                                 {.group = QStringLiteral("The Show"), .episodeNumber = 2})};
        }
        return page;
    };
    jellyfin->live = {itemOf(QStringLiteral("ch"), MediaOrigin::jellyfin, QStringLiteral("jf"), {},
                             {.kind = MediaKind::live, .group = QStringLiteral("Live TV")})};
    jellyfin->recordings = {itemOf(QStringLiteral("rec"), MediaOrigin::jellyfin, QStringLiteral("jf"), {},
                                   {.group = QStringLiteral("DVR Recordings")})};
    auto run = runFor(sourceOf(QStringLiteral("jf"), T::jellyfin));
    const SourceSyncStageResult r = mediaStage(run);

    ASSERT_EQ(jellyfin->requests.size(), 2u); // music is no video library
    for (const auto& q : jellyfin->requests) {
        EXPECT_NE(q.libraryId, QStringLiteral("music"));
        // The stage asks for one page of 200 from the start of each video library; further pages
        // are not its task.
        EXPECT_EQ(q.limit, 200);
        EXPECT_EQ(q.startIndex, 0);
    }
    QStringList ids, groups;
    for (const MediaItem& m : r.items) {
        ids.append(m.id());
        // A missing group appears as a dash, so the two lists keep the same length and a gap is
        // easy to spot.
        groups.append(m.group().value_or(QStringLiteral("-")));
    }
    // The order is fixed: library pages in the order of the libraries, then the live channels,
    // then the recordings.
    EXPECT_EQ(ids, (QStringList{u"films-0"_qs, u"films-1"_qs, u"films-2"_qs, u"ep"_qs, u"ch"_qs, u"rec"_qs}));
    // The films had no group and take the trimmed library name, while the episode, the channel and
    // the recording keep the groups they came with.
    EXPECT_EQ(groups, (QStringList{u"Kids"_qs, u"Kids"_qs, u"Kids"_qs, u"The Show"_qs, u"Live TV"_qs,
                                   u"DVR Recordings"_qs}));
    EXPECT_EQ(r.mediaServerLiveFetchOk, true);
    EXPECT_EQ(r.vodCount, -1);
    // Recordings count as titles: three films, one episode and one recording make 5, and the
    // channel is the 1.
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("jf")),
              lib->uiL10n().sourceSyncTitlesAndLive(u"5"_qs, u"1"_qs));
}

TEST_F(CatalogStages, AServerWithoutVideoLibrariesStillFetchesLiveTv) {
    jellyfin->addLibrary(QStringLiteral("music"), QStringLiteral("Music"), QStringLiteral("music"), 10);
    jellyfin->addLibrary(QStringLiteral("photos"), QStringLiteral("Photos"), QStringLiteral("photos"), 10);
    jellyfin->live = {itemOf(QStringLiteral("ch"), MediaOrigin::jellyfin, QStringLiteral("jf"), {},
                             {.kind = MediaKind::live})};
    const SourceSyncStageResult r = mediaStage(runFor(sourceOf(QStringLiteral("jf"), T::jellyfin)));
    // With no video library there is nothing to page through, and the stage must go on to live TV
    // instead of stopping here.
    EXPECT_TRUE(jellyfin->requests.empty());
    ASSERT_EQ(r.items.size(), 1);
    EXPECT_EQ(r.mediaServerLiveFetchOk, true);
    // Zero titles is a valid outcome and gets the usual status text, not an error.
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("jf")),
              lib->uiL10n().sourceSyncTitlesAndLive(u"0"_qs, u"1"_qs));
}

// A failed live part is no failure of the sync: what came before it stays, and the status says
// the stored channels were kept.
TEST_F(CatalogStages, AFailedLiveFetchIsReportedInTheResult) {
    jellyfin->addLibrary(QStringLiteral("films"), QStringLiteral("Films"), QStringLiteral("movies"), 2);
    jellyfin->live = {itemOf(QStringLiteral("ch"), MediaOrigin::jellyfin, QStringLiteral("jf"), {},
                             {.kind = MediaKind::live})};
    // The channels load and the recordings fail. Either failure makes the live outcome false,
    // though the channel already fetched stays in the result.
    jellyfin->recordingsError = QStringLiteral("recordings down");
    const SourceSyncStageResult r = mediaStage(runFor(sourceOf(QStringLiteral("jf"), T::jellyfin)));
    // Two films and the channel make 3 items, while the status below counts just the 2 films as
    // titles.
    EXPECT_EQ(r.items.size(), 3);
    EXPECT_EQ(r.mediaServerLiveFetchOk, false);
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("jf")), lib->uiL10n().sourceSyncTitlesLiveFailed(u"2"_qs));
}

// A channel list that fails still leaves the recordings to be asked for: they stay in the
// catalogue while the stored channels are kept.
TEST_F(CatalogStages, AFailedChannelListStillBringsTheRecordings) {
    jellyfin->addLibrary(QStringLiteral("films"), QStringLiteral("Films"), QStringLiteral("movies"), 2);
    // The reverse of the test before: here the channels fail and the recordings are available.
    jellyfin->liveError = QStringLiteral("Jellyfin Live TV channels failed (500)");
    jellyfin->recordings = {itemOf(QStringLiteral("rec"), MediaOrigin::jellyfin, QStringLiteral("jf"))};
    const SourceSyncStageResult r = mediaStage(runFor(sourceOf(QStringLiteral("jf"), T::jellyfin)));
    QStringList ids;
    for (const MediaItem& m : r.items)
        ids << m.id();
    // The count of 3 alone wouldn't tell which items came, so the recording is looked for by id,
    // and the ids are printed if it is absent.
    EXPECT_TRUE(ids.contains(QStringLiteral("rec"))) << ids.join(u", ").toStdString();
    EXPECT_EQ(r.items.size(), 3);
    EXPECT_EQ(r.mediaServerLiveFetchOk, false);
}

TEST_F(CatalogStages, AFailedFirstPageFailsTheSyncInsteadOfLookingEmpty) {
    jellyfin->addLibrary(QStringLiteral("films"), QStringLiteral("Films"), QStringLiteral("movies"), 2);
    jellyfin->addLibrary(QStringLiteral("kids"), QStringLiteral("Kids"), std::nullopt, 2);
    // One of two libraries fails. The films that did load don't save the stage, because a partial
    // result would look as if the Kids library had no titles.
    jellyfin->failingLibraries.insert(QStringLiteral("kids"), QStringLiteral("HTTP 500"));
    auto run = runFor(sourceOf(QStringLiteral("jf"), T::jellyfin));
    // The message names the library and adds the server's own error in brackets.
    EXPECT_EQ(failureOf([&] { runTask(lib->sync().syncMediaServerStage(run)); }),
              QStringLiteral("Could not load the library Kids (HTTP 500)"));
    EXPECT_EQ(jellyfin->requests.size(), 2u); // both pages were asked for and awaited
}

// Two servers syncing at once each get their own live outcome.
TEST_F(CatalogStages, ConcurrentStagesKeepTheirOwnLiveOutcome) {
    // The gate holds the Jellyfin live fetch until it is completed, so that stage is still waiting
    // while the Emby stage runs from start to end.
    jellyfin->liveGate = Promise<>();
    emby->liveError = QStringLiteral("live down");
    auto jellyfinRun = runFor(sourceOf(QStringLiteral("jf"), T::jellyfin));
    auto embyRun = runFor(sourceOf(QStringLiteral("em"), T::emby));
    std::optional<SourceSyncStageResult> first;
    // The lambda captures nothing and takes what it needs as parameters, which live in the
    // coroutine frame. Captures would be gone once this statement ends, while the task is still
    // suspended. The library and first are passed as pointers and must outlive the task.
    QCoro::Task<> pending = [](LibraryProvider* l, std::shared_ptr<SourceSyncRun> run,
                               std::optional<SourceSyncStageResult>* out) -> QCoro::Task<> {
        *out = co_await l->sync().syncMediaServerStage(std::move(run));
    }(lib.get(), jellyfinRun, &first);
    // Runs to its end while the first stage is parked at the gate, so its failed live fetch falls
    // in the middle of the other sync.
    const SourceSyncStageResult second = mediaStage(embyRun);
    EXPECT_EQ(second.mediaServerLiveFetchOk, false);
    // The gate must open before the pending task is awaited, or runTask would wait for a fetch
    // that can't finish.
    jellyfin->liveGate->complete();
    runTask(std::move(pending));
    // Stops the test if the task wrote no result, since the next line reads through the optional.
    ASSERT_TRUE(first);
    // An outcome kept in one place for both stages could show Emby's false here; the result must
    // carry Jellyfin's own true.
    EXPECT_EQ(first->mediaServerLiveFetchOk, true);
}

} // namespace
} // namespace zelv::test

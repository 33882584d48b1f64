// The remote half of a search: which catalogues are asked and how, their cached titles matched
// word by word in the one search folding, a catalogue's own search page merged into the library
// under its own ids only, its failures and silence falling back to the cached titles, then the
// media servers, each id once, and a newer search stopping an older one at its next check.

#include "foundation/async/promise.h"
#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_test_env.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/search/library_search.h"
#include "library/search/remote_search.h"
#include "library/sources/fake_catalog_client.h"
#include "library/sources/fake_media_library_server.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;
using Options = RemoteSearch::CatalogSearchOptions;

// The cases run searches on a library whose catalogue client and media servers are fakes shared
// with the fixture: a case sets their answers, searches, then reads both the hits and what the
// fakes were asked. Side effects are read from the library's catalogue and details, the recorded
// writes, the change counter and the log. A gate on a fake holds its answer back, which together
// with the fake clock produces time-outs and overlapping searches. A catalogue that advertises
// search is asked through the client; for the others the titles already in the library are
// matched.
IptvSource catalogue(const QString& id, const QString& root, bool enabled = true, QStringList caps = {}) {
    // The password differs from catalogue to catalogue, so a test can tell from the Authorization
    // header whose token was sent.
    return sourceOf(id, T::custom, u"Cat "_s + id,
                    {.playlistUrl = root,
                     .password = u"tok-"_s + id,
                     .catalogCapabilities = std::move(caps),
                     .enabled = enabled});
}

// The kind defaults to a film; cases pass live to plant a channel that must stay out of the film
// results.
MediaItem titled(const QString& id, const QString& title, const QString& sourceId,
                 MediaKind kind = MediaKind::vod) {
    MediaItem::Data d = itemOf(id, MediaOrigin::customCatalog, sourceId).data();
    d.title = title;
    d.kind = kind;
    return MediaItem(std::move(d));
}

// The title merely repeats the id. The plot is what tells two records with the same id apart, and
// so shows which of them survived a merge.
MediaDetails detailsOf(const QString& id, const QString& plot, std::optional<QString> itemId = std::nullopt) {
    MediaDetails::Data d;
    d.id = id;
    d.title = id;
    d.plot = plot;
    d.mediaItemId = std::move(itemId);
    return MediaDetails(std::move(d));
}

// Keeps the order given, because the order of the hits is part of what is checked.
QStringList idsOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.id());
    return out;
}

// The log is shared by the whole process, so the number includes lines of earlier tests. Callers
// take it before and after and compare the difference.
int loggedCount(const QString& text) {
    int n = 0;
    for (const QString& line : ZelvLog::instance().recentLines())
        if (line.contains(text)) ++n;
    return n;
}

class RemoteSearchTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        // The fakes have to go into the options before the library is built, as it takes the
        // options over when constructed.
        LibraryProviderOptions o = options();
        o.customCatalogs = catalogs;
        o.mediaServers.jellyfin = jellyfin;
        o.mediaServers.plex = plex;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        // Two catalogues that can be searched, then three that must be passed over: one switched
        // off, one bundled as an asset and one that is a path on disk.
        setSources({catalogue(u"a"_s, u"https://cat.test/a"_s), catalogue(u"b"_s, u"https://cat.test/b"_s),
                    catalogue(u"off"_s, u"https://cat.test/off"_s, false),
                    catalogue(u"asset"_s, u"asset://catalogs/demo.json"_s),
                    catalogue(u"file"_s, u"/home/u/catalog.json"_s)});
        // The three sources to be passed over hold the same title, so asking one of them by
        // mistake adds an id to the hits. The live channel a3 does the same for a missing check of
        // the kind.
        lib->setCatalog({titled(u"a1"_s, u"Amélie"_s, u"a"_s), titled(u"a2"_s, u"Брат"_s, u"a"_s),
                         titled(u"a3"_s, u"Amélie Live"_s, u"a"_s, MediaKind::live),
                         titled(u"b1"_s, u"Le Fabuleux Destin d'Amélie Poulain"_s, u"b"_s),
                         titled(u"off1"_s, u"Amélie"_s, u"off"_s), titled(u"as1"_s, u"Amélie"_s, u"asset"_s),
                         titled(u"f1"_s, u"Amélie"_s, u"file"_s)});
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    // Replaces the source list but leaves the catalogue alone. After a case has swapped the
    // sources, the titles stored in SetUp can still be found.
    void setSources(QList<IptvSource> sources) {
        lib->sources().setSources(std::move(sources));
        lib->sources().markSourceListLoaded();
    }
    RemoteSearch& remote() { return lib->search().remote(); }
    // Counts all catalogue writes since the test began, so a case that searches several times has
    // to compare differences.
    int catalogSaves() const {
        return int(std::count_if(persistence->writes.begin(), persistence->writes.end(),
                                 [](const auto& w) { return w.target == PersistTarget::catalog; }));
    }
    // Runs a task on the fake clock: due timers fire until it ends.
    template <typename R> R runOnFakeTime(QCoro::Task<R> task, std::chrono::milliseconds step) {
        // Moves the clock in small steps so that a timer set by one continuation can fire in a
        // later step. It gives up after 100 steps: with steps of 1000 ms that is 100 s of fake
        // time, after which the expectation fails and an empty result is returned.
        std::optional<R> out;
        std::exception_ptr error;
        bool done = false;
        // The lambda captures nothing and gets everything as parameters. The lambda object dies at
        // the end of this statement, so captures would dangle in a coroutine that is still
        // suspended, while parameters live on in its frame.
        [](QCoro::Task<R> t, std::optional<R>& o, std::exception_ptr& e, bool& d) -> QCoro::Task<> {
            try {
                o = co_await std::move(t);
            } catch (...) {
                // Kept here and thrown again from the plain function below, so a failing task
                // fails the test instead of vanishing in a wrapper that nobody awaits. The done
                // flag is set on both ways out, or the loop would run its full 100 steps.
                e = std::current_exception();
            }
            d = true;
        }(std::move(task), out, error, done);
        for (int i = 0; i < 100 && !done; ++i)
            timers.advance(step);
        EXPECT_TRUE(done);
        if (error) std::rethrow_exception(error);
        return out.value_or(R{});
    }

    // The library gets a shared pointer to each fake, so a case can change answers and read
    // requests after the library has been built.
    std::shared_ptr<FakeCatalogClient> catalogs = std::make_shared<FakeCatalogClient>();
    std::shared_ptr<FakeMediaLibraryServer> jellyfin = std::make_shared<FakeMediaLibraryServer>();
    std::shared_ptr<FakeMediaLibraryServer> plex = std::make_shared<FakeMediaLibraryServer>();
    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(RemoteSearchTest, CachedTitlesMatchWordByWordInTheSearchFolding) {
    // Words may stand apart and in another order than in the title, but each must be found:
    // "destin amelie" matches b1, "amelie matrix" does not. Case and accents don't matter. A query
    // with no letters counts as blank, and a limit of 0 returns nothing. The live a3 never shows
    // up, although its title matches.
    const struct {
        const char* query;
        QString source;
        int limit;
        QStringList want;
    } cases[] = {
        {"amelie", u"a"_s, 10, {u"a1"_s}},
        {"AMÉLIE", u"a"_s, 10, {u"a1"_s}},
        {"брат", u"a"_s, 10, {u"a2"_s}},
        {"destin amelie", u"b"_s, 10, {u"b1"_s}},
        {"amelie matrix", u"b"_s, 10, {}},
        {"  ", u"a"_s, 10, {}},
        {"!!", u"a"_s, 10, {}},
        {"amelie", u"a"_s, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            idsOf(remote().searchCachedCustomCatalogTitles(c.limit, QString::fromUtf8(c.query), c.source)),
            c.want)
            << c.query;
}

TEST_F(RemoteSearchTest, OnlyEnabledRemoteCataloguesAreAskedEachInTurn) {
    // The location decides: an https address qualifies, while an asset, a file URL and a blank one
    // do not.
    EXPECT_TRUE(RemoteSearch::isSearchableCatalog(catalogue(u"x"_s, u"https://h/x"_s)));
    EXPECT_FALSE(RemoteSearch::isSearchableCatalog(catalogue(u"x"_s, u"asset://catalogs/x.json"_s)));
    EXPECT_FALSE(RemoteSearch::isSearchableCatalog(catalogue(u"x"_s, u"file:///home/u/x.json"_s)));
    EXPECT_FALSE(RemoteSearch::isSearchableCatalog(catalogue(u"x"_s, u" "_s)));
    // Capabilities are compared without regard to case or surrounding spaces.
    EXPECT_TRUE(RemoteSearch::advertisesSearch(catalogue(u"x"_s, u"https://h/x"_s, true, {u" Search "_s})));
    EXPECT_FALSE(RemoteSearch::advertisesSearch(catalogue(u"x"_s, u"https://h/x"_s, true, {u"browse"_s})));

    // Each partial carries all hits so far, not just the new ones: first a1, then a1 and b1. A
    // receiver can replace its list instead of adding to it.
    QList<QStringList> partials;
    const QList<MediaItem> hits = runTask(remote().searchRemoteCatalogs(
        u"amelie"_s, 40, {.onPartial = [&](QList<MediaItem> so) { partials.append(idsOf(so)); }}));
    EXPECT_EQ(idsOf(hits), (QStringList{u"a1"_s, u"b1"_s}));
    EXPECT_EQ(partials, (QList<QStringList>{{u"a1"_s}, {u"a1"_s, u"b1"_s}}));
    // Without the search capability no catalogue is asked, and the cached titles change nothing.
    EXPECT_TRUE(catalogs->searches.empty());
    EXPECT_EQ(catalogSaves(), 0);
    // One catalogue by its id; a blank query asks nothing.
    EXPECT_EQ(idsOf(runTask(remote().searchRemoteCatalogs(u"amelie"_s, 40, {.sourceId = u"b"_s}))),
              QStringList{u"b1"_s});
    EXPECT_TRUE(runTask(remote().searchRemoteCatalogs(u" "_s, 40, {})).isEmpty());
    // A search that is no longer current stops before its next catalogue.
    int asked = 0;
    // The callback says yes once and no from then on, so the hits of the first catalogue are kept
    // and the second is not reached.
    const QList<MediaItem> stale =
        runTask(remote().searchRemoteCatalogs(u"amelie"_s, 40, {.isCurrent = [&] { return ++asked <= 1; }}));
    EXPECT_EQ(idsOf(stale), QStringList{u"a1"_s});
}

TEST_F(RemoteSearchTest, ASearchPageIsMergedUnderItsOwnIdsAndSaved) {
    // The spaces around the address must be gone when the client is asked, as the check of the
    // location below shows. Source "b" lacks the capability and contributes its cached title.
    setSources({catalogue(u"a"_s, u" https://cat.test/a "_s, true, {u"search"_s}),
                catalogue(u"b"_s, u"https://cat.test/b"_s)});
    // A record a provider made and one made for another item are never replaced.
    lib->details().cache().setDetailsCache(
        DetailsMap{{u"tmdb-movie-7"_s, detailsOf(u"tmdb-movie-7"_s, u"provider's"_s)},
                   {u"other"_s, detailsOf(u"other"_s, u"other's"_s, u"other"_s)}});
    // Two entries share the id p1 but belong to different sources, so a merge that looked at the
    // id alone would remove the wrong one as well.
    lib->setCatalog({titled(u"p1"_s, u"Old Amélie"_s, u"a"_s), titled(u"p1"_s, u"Amélie"_s, u"b"_s),
                     titled(u"keep"_s, u"Keep"_s, u"a"_s), titled(u"b1"_s, u"Destin d'Amélie"_s, u"b"_s)});
    catalogs->searchFor = [](const FakeCatalogClient::Search&) {
        CustomCatalogPage page;
        page.items = {titled(u"p1"_s, u"New Amélie"_s, u"a"_s),
                      titled(u"p2"_s, u"Amélie Show"_s, u"a"_s, MediaKind::series)};
        // Only p1 is the id of an item on this page. Of the other three records, two would
        // overwrite one already held and the third would add one for an unknown item.
        page.details = {{u"p1"_s, detailsOf(u"p1"_s, u"page plot"_s, u"p1"_s)},
                        {u"tmdb-movie-7"_s, detailsOf(u"tmdb-movie-7"_s, u"page over provider"_s)},
                        {u"other"_s, detailsOf(u"other"_s, u"page over other"_s)},
                        {u"stranger"_s, detailsOf(u"stranger"_s, u"not on the page"_s)}};
        return page;
    };
    // Started after the sources and the catalogue have been set, so their changes don't count.
    const auto notified = countChanges(*lib);
    QList<QStringList> partials;
    const QList<MediaItem> hits = runTask(remote().searchRemoteCatalogs(
        u" amelie "_s, 16, {.onPartial = [&](QList<MediaItem> so) { partials.append(idsOf(so)); }}));

    // One request in all: "b" was not asked. The assertion is fatal because the next line takes
    // the first element.
    ASSERT_EQ(catalogs->searches.size(), 1u);
    const FakeCatalogClient::Search& asked = catalogs->searches[0];
    EXPECT_EQ(asked.location, u"https://cat.test/a"_s);
    EXPECT_EQ(asked.query, u"amelie"_s);
    EXPECT_EQ(asked.limit, 16);
    EXPECT_EQ(asked.sourceId, u"a"_s);
    EXPECT_EQ(asked.headers.value(u"Authorization"_s), u"Bearer tok-a"_s);
    // The page's hits, then the other catalogue's cached title.
    EXPECT_EQ(idsOf(hits), (QStringList{u"p1"_s, u"p2"_s, u"b1"_s}));
    EXPECT_EQ(partials, (QList<QStringList>{{u"p1"_s, u"p2"_s}, {u"p1"_s, u"p2"_s, u"b1"_s}}));

    // The source's old copy is replaced; the same id of another source stays.
    QStringList catalog;
    // Source and title are joined, since the id can't tell the two p1 entries apart.
    for (const MediaItem& m : lib->catalog())
        catalog.append(m.sourceId().value_or(QString()) + u':' + m.title());
    // The entries that stay keep their order and the page's items are appended. The replaced entry
    // doesn't hand its old place at the front to the new one.
    EXPECT_EQ(catalog, (QStringList{u"b:Amélie"_s, u"a:Keep"_s, u"b:Destin d'Amélie"_s, u"a:New Amélie"_s,
                                    u"a:Amélie Show"_s}));
    // A series goes into the on-demand cache as well, not just a film; the next case shows that a
    // channel does not.
    EXPECT_TRUE(lib->vod().vodStreamCache().contains(u"p2"_s));

    const DetailsMap& details = lib->details().cache().detailsCache();
    EXPECT_EQ(details.value(u"p1"_s).plot(), u"page plot"_s);
    EXPECT_EQ(details.value(u"tmdb-movie-7"_s).plot(), u"provider's"_s);
    EXPECT_EQ(details.value(u"other"_s).plot(), u"other's"_s);
    EXPECT_FALSE(details.contains(u"stranger"_s));

    // The page brought two items and a details record, yet it costs one write and one
    // notification.
    EXPECT_EQ(catalogSaves(), 1);
    EXPECT_EQ(*notified, 1);
}

TEST_F(RemoteSearchTest, OnDemandCacheAndVariantOptions) {
    setSources({catalogue(u"a"_s, u"https://cat.test/a"_s, true, {u"search"_s})});
    // One film and one channel, so each row can check that the cache takes the first and leaves
    // out the second.
    catalogs->searchFor = [](const FakeCatalogClient::Search&) {
        CustomCatalogPage page;
        page.items = {titled(u"p1"_s, u"Amélie"_s, u"a"_s),
                      titled(u"ch"_s, u"Amélie TV"_s, u"a"_s, MediaKind::live)};
        return page;
    };
    // The variant index is rebuilt only in the row where touchVod and invalidateVariants are both
    // set; either one alone leaves its revision as it was. The film is expected in the cache in
    // all three rows, so switching touchVod off doesn't keep it out.
    const struct {
        const char* name;
        bool touchVod, invalidateVariants, persist, notify;
        bool variantsDropped;
        int saves, notifications;
    } cases[] = {
        {"defaults", true, true, true, true, true, 1, 1},
        {"no variant rebuild", true, false, true, true, false, 1, 1},
        {"no cache touch, no save, no notification", false, true, false, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so a film found afterwards was put there by that row's search.
        // This comes before the revision is read, so a change caused by the emptying isn't taken
        // for one of the search.
        lib->vod().setVodStreamCache({});
        const int revision = lib->vod().families().vodVariantIndexRevision();
        const int saves = catalogSaves();
        const auto notified = countChanges(*lib);
        runTask(remote().searchRemoteCatalogs(u"amelie"_s, 40,
                                              {.invalidateVariants = c.invalidateVariants,
                                               .notify = c.notify,
                                               .persist = c.persist,
                                               .touchVod = c.touchVod}));
        EXPECT_TRUE(lib->vod().vodStreamCache().contains(u"p1"_s)) << c.name;
        EXPECT_FALSE(lib->vod().vodStreamCache().contains(u"ch"_s)) << c.name;
        EXPECT_EQ(lib->vod().families().vodVariantIndexRevision() != revision, c.variantsDropped) << c.name;
        EXPECT_EQ(catalogSaves() - saves, c.saves) << c.name;
        EXPECT_EQ(*notified, c.notifications) << c.name;
        // With persist off nothing is written, but the catalogue is marked as changed, so the new
        // items still wait for a save.
        if (!c.persist) EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::catalog)) << c.name;
    }
}

TEST_F(RemoteSearchTest, FailuresAndSilenceFallBackToTheCachedTitles) {
    setSources({catalogue(u"a"_s, u"https://cat.test/a"_s, true, {u"search"_s})});
    const QString noSearch = u"Custom catalog has no /search (Cat a); using local titles"_s;
    const QString failed = u"Custom catalog search failed (Cat a)"_s;
    // Baselines for the differences below, because earlier tests may have logged the same texts.
    const int noSearchBefore = loggedCount(noSearch);
    const int failedBefore = loggedCount(failed);

    // 404: warned once for the provider's life, the cached titles every time.
    catalogs->searchFor = [](const FakeCatalogClient::Search&) -> CustomCatalogPage {
        throw CatalogSearchUnsupportedException();
    };
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(idsOf(runTask(remote().searchRemoteCatalogs(u"amelie"_s, 40, {}))), QStringList{u"a1"_s});
    // Two searches and one warning: the source id is remembered after the first, as the next line
    // checks, and suppresses the second.
    EXPECT_EQ(loggedCount(noSearch) - noSearchBefore, 1);
    EXPECT_TRUE(remote().warnedCatalogSearch404().contains(u"a"_s));

    // Any other failure warns every time.
    catalogs->searchFor = [](const FakeCatalogClient::Search&) -> CustomCatalogPage {
        throw CatalogHttpError(500, u"Catalog search failed (500)"_s);
    };
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(idsOf(runTask(remote().searchRemoteCatalogs(u"amelie"_s, 40, {}))), QStringList{u"a1"_s});
    EXPECT_EQ(loggedCount(failed) - failedBefore, 2);

    // A catalogue silent for 8 s: the cached titles, and a later answer is ignored.
    catalogs->searchFor = [](const FakeCatalogClient::Search&) {
        CustomCatalogPage page;
        page.items = {titled(u"late"_s, u"Late Amélie"_s, u"a"_s)};
        return page;
    };
    Promise<> gate;
    catalogs->searchGate = gate;
    // In steps of one second the limit is reached at the eighth, long before the helper gives up.
    const QList<MediaItem> hits =
        runOnFakeTime(remote().searchRemoteCatalogs(u"amelie"_s, 40, {}), std::chrono::milliseconds(1000));
    EXPECT_EQ(idsOf(hits), QStringList{u"a1"_s});
    // Silence is logged with the same text as a failed request: two from the loop above and one
    // from the time-out make three.
    EXPECT_EQ(loggedCount(failed) - failedBefore, 3);
    catalogs->searchGate.reset();
    // Lets go the request that was given up, so its page arrives after the search has ended. It
    // must not be merged into the catalogue any more.
    gate.complete();
    EXPECT_FALSE(idsOf(lib->catalog()).contains(u"late"_s));
}

TEST_F(RemoteSearchTest, ASupersededCatalogueSearchKeepsItsHitsButSavesAndNotifiesNothing) {
    setSources({catalogue(u"a"_s, u"https://cat.test/a"_s, true, {u"search"_s})});
    catalogs->searchFor = [](const FakeCatalogClient::Search&) {
        CustomCatalogPage page;
        page.items = {titled(u"p1"_s, u"Amélie"_s, u"a"_s)};
        return page;
    };
    // The callback reads this variable by reference, so the test can make a running search stale
    // from outside.
    bool current = true;
    Promise<> gate;
    catalogs->searchGate = gate;
    int partials = 0;
    std::optional<QList<MediaItem>> hits;
    // Starts the search without waiting for it: the coroutine runs at once as far as the gate. The
    // locals it refers to outlive it, since the gate is completed before the test ends.
    [](RemoteSearch& r, bool& cur, int& parts, std::optional<QList<MediaItem>>& out) -> QCoro::Task<> {
        out = co_await r.searchRemoteCatalogs(
            u"amelie"_s, 40,
            {.isCurrent = [&cur] { return cur; }, .onPartial = [&parts](QList<MediaItem>) { ++parts; }});
    }(remote(), current, partials, hits);
    const auto notified = countChanges(*lib);
    // Set before the gate opens, so the answer reaches a search that is already stale. The other
    // way round it would be merged and saved as usual.
    current = false;
    catalogs->searchGate.reset();
    gate.complete();
    // Completing the gate has run the search to its end within that call, so the result is there
    // without an event loop.
    ASSERT_TRUE(hits);
    EXPECT_EQ(partials, 0);
    EXPECT_EQ(catalogSaves(), 0);
    EXPECT_EQ(*notified, 0);
}

TEST_F(RemoteSearchTest, SourcesAreAskedCataloguesFirstThenMediaServersEachIdOnce) {
    // The Xtream source is no target for a remote search, which is why the line checked below
    // counts two servers.
    setSources({catalogue(u"a"_s, u"https://cat.test/a"_s), sourceOf(u"jf"_s, T::jellyfin, u"Jelly"_s),
                sourceOf(u"px"_s, T::plex, u"Plex"_s), sourceOf(u"x"_s, T::xtream, u"Xtream"_s)});
    jellyfin->sourceId = u"jf"_s;
    // Repeats are planted on purpose: a1 is also a cached title of the catalogue, and j1 comes
    // from both servers. Five raw hits shrink to three, each at the place where its id first
    // turned up.
    jellyfin->searchHits.insert(u"amelie"_s, {itemOf(u"a1"_s, MediaOrigin::jellyfin, u"jf"_s),
                                              itemOf(u"j1"_s, MediaOrigin::jellyfin, u"jf"_s)});
    plex->searchHits.insert(u"amelie"_s, {itemOf(u"j1"_s, MediaOrigin::plex, u"px"_s),
                                          itemOf(u"x1"_s, MediaOrigin::plex, u"px"_s)});
    EXPECT_TRUE(remote().hasRemoteSearchTargets());

    QList<QStringList> partials;
    const QList<MediaItem> hits = runTask(remote().searchRemoteSources(
        u" amelie "_s, [&](QList<MediaItem> so) { partials.append(idsOf(so)); }, std::nullopt));
    EXPECT_EQ(idsOf(hits), (QStringList{u"a1"_s, u"j1"_s, u"x1"_s}));
    ASSERT_EQ(jellyfin->requests.size(), 1u);
    EXPECT_EQ(jellyfin->requests[0].searchText, u"amelie"_s);
    EXPECT_EQ(jellyfin->requests[0].limit, 40);
    EXPECT_TRUE(jellyfin->requests[0].libraryId.isEmpty());
    EXPECT_FALSE(partials.isEmpty());
    // How many partials there are is left open. What counts is that the last equals the result and
    // that none is empty.
    EXPECT_EQ(partials.back(), (QStringList{u"a1"_s, u"j1"_s, u"x1"_s}));
    for (const QStringList& p : partials)
        EXPECT_FALSE(p.isEmpty());
    EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::catalog));
    // The length is that of the trimmed text, 6 and not 8, and the time is 0 because nothing moves
    // the fake clock. The three hits split into one from the catalogue and two from the servers.
    EXPECT_TRUE(remote().lastRemoteSearchLine().startsWith(
        u"remote in 0ms qLen=6 n=3 catalog=1 mediaServer=2 servers=2"_s))
        << remote().lastRemoteSearchLine().toStdString();

    // A Plex source by its id: no catalogue, that server only, and the line says so.
    const int generation = remote().remoteSearchGeneration();
    catalogs->searchFor = [](const FakeCatalogClient::Search&) -> CustomCatalogPage {
        throw std::logic_error("asked");
    };
    // Now j1 is Plex's own copy, as Jellyfin is not asked, and a1 is missing because the catalogue
    // is left out.
    EXPECT_EQ(idsOf(runTask(remote().searchRemoteSources(u"amelie"_s, {}, u"px"_s))),
              (QStringList{u"j1"_s, u"x1"_s}));
    // Still the one request of the first search.
    EXPECT_EQ(jellyfin->requests.size(), 1u);
    EXPECT_TRUE(remote().lastRemoteSearchLine().endsWith(u"servers=1 source=1"_s))
        << remote().lastRemoteSearchLine().toStdString();
    EXPECT_EQ(remote().remoteSearchGeneration(), generation + 1);
    // A blank query asks nothing and does not supersede the running search.
    EXPECT_TRUE(runTask(remote().searchRemoteSources(u"  "_s, {}, std::nullopt)).isEmpty());
    EXPECT_EQ(remote().remoteSearchGeneration(), generation + 1);
    // An unknown source id browses nothing.
    EXPECT_TRUE(runTask(remote().browseMediaServer(u"amelie"_s, u"nope"_s)).items.isEmpty());

    // Neither counts as a target: the Xtream source by its type, the catalogue because its address
    // is blank.
    setSources({sourceOf(u"x"_s, T::xtream, u"Xtream"_s), catalogue(u"c"_s, u" "_s)});
    EXPECT_FALSE(remote().hasRemoteSearchTargets());
}

TEST_F(RemoteSearchTest, ASilentServerIsSkippedAndASupersededSearchStopsAfterItsServer) {
    setSources({sourceOf(u"jf"_s, T::jellyfin, u"Jelly"_s), sourceOf(u"px"_s, T::plex, u"Plex"_s)});
    plex->searchHits.insert(u"heat"_s, {itemOf(u"x1"_s, MediaOrigin::plex, u"px"_s)});
    jellyfin->searchHits.insert(u"heat"_s, {itemOf(u"j1"_s, MediaOrigin::jellyfin, u"jf"_s)});
    Promise<> gate;
    // Holds back every Jellyfin answer until the gate is taken off the fake or completed.
    jellyfin->searchGate = gate;
    // Jellyfin keeps silent past 8 s: Plex is asked and answers.
    const QList<MediaItem> hits = runOnFakeTime(remote().searchRemoteSources(u"heat"_s, {}, std::nullopt),
                                                std::chrono::milliseconds(1000));
    EXPECT_EQ(idsOf(hits), QStringList{u"x1"_s});
    EXPECT_EQ(plex->requests.size(), 1u);
    // All of the 8000 ms went into waiting for Jellyfin; Plex answered without the clock moving.
    EXPECT_TRUE(remote().lastRemoteSearchLine().startsWith(u"remote in 8000ms qLen=4 n=1 "_s))
        << remote().lastRemoteSearchLine().toStdString();

    // A second text typed while Jellyfin is asked: the first stops after it, publishing nothing.
    int firstPartials = 0;
    std::optional<QList<MediaItem>> first;
    // Runs at once up to the gate that is still in place, and then stays suspended inside the
    // Jellyfin request.
    [](RemoteSearch& r, int& parts, std::optional<QList<MediaItem>>& out) -> QCoro::Task<> {
        out = co_await r.searchRemoteSources(
            u"heat"_s, [&parts](QList<MediaItem>) { ++parts; }, std::nullopt);
    }(remote(), firstPartials, first);
    // The first request was the one that timed out and this is the second, so the search is
    // waiting at Jellyfin when the next one starts.
    ASSERT_EQ(jellyfin->requests.size(), 2u);
    // Taken off the fake so that the next search gets its answer at once, while the first goes on
    // waiting for the gate itself.
    jellyfin->searchGate.reset();
    // The text is the same as before: it is the newer call that supersedes, not a different query.
    const QList<MediaItem> second = runTask(remote().searchRemoteSources(u"heat"_s, {}, std::nullopt));
    EXPECT_EQ(idsOf(second), (QStringList{u"j1"_s, u"x1"_s}));
    // Opened only after the second search has finished, so the first wakes up as the older of the
    // two and has to notice it.
    gate.complete();
    ASSERT_TRUE(first);
    EXPECT_EQ(firstPartials, 0);
    // One request comes from the search that timed out on Jellyfin and one from the second search.
    // A third would come from the superseded one.
    EXPECT_EQ(plex->requests.size(), 2u) << "the superseded search asks no further server";
    // The line belongs to the first search, which ended last although it started earlier.
    EXPECT_TRUE(remote().lastRemoteSearchLine().endsWith(u" superseded=1"_s))
        << remote().lastRemoteSearchLine().toStdString();
}

TEST_F(RemoteSearchTest, SearchEditionsComeFromTheSearchFamiliesFirst) {
    const MediaItem hit = titled(u"m1"_s, u"The Matrix"_s, u"a"_s);
    const MediaItem other = titled(u"m2"_s, u"The Matrix"_s, u"b"_s);
    // The fixture's catalogue has no m2, so that id can come only from the families passed in.
    EXPECT_EQ(idsOf(remote().vodVariantsForSearch(hit, {{u"m1"_s, {hit, other}}})),
              (QStringList{u"m1"_s, u"m2"_s}));
    // An empty or missing entry falls back to the catalogue's own variants.
    EXPECT_EQ(idsOf(remote().vodVariantsForSearch(hit, {{u"m1"_s, {}}})),
              idsOf(lib->vod().families().vodVariantsFor(hit)));
}

} // namespace
} // namespace zelv::test

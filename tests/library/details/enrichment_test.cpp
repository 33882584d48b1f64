// The metadata enrichment of the library with the providers served by FakeMetadataProvider:
// the chosen provider and the manual match (off, TMDB, Simkl, Trakt; available or not), the
// TMDB supplement and its request order, the Xtream per-title info against a fake server on
// 127.0.0.1, episode art per provider with its per-key sharing and the retry of passing
// failures after 60 s on the fake clock, and the TMDB collections.

#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_test_env.h"
#include "library/details/details_cache.h"
#include "library/details/enrichment.h"
#include "library/details/library_details.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "services/metadata/fake_metadata_provider.h"
#include "services/metadata/metadata_enricher.h"
#include "storage/stores/library_store.h"
#include "support/fake_xtream_server.h"

#include <QDir>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using P = MetadataProviderId;

// Runs a LibraryProvider's Enrichment against a scripted metadata fake and a loopback Xtream
// server, and judges the outcome by three traces: the calls the fake recorded, the details cache
// and the server's request counts. A test scripts answers by id, picks a provider and TMDB key
// through choose(), then drives the coroutine to its end with runTask. State carries over between
// the steps of a test, so calls and the details cache are cleared where a step counts afresh,
// while other steps rely on answers kept earlier. The small builders give values whose text tells
// which service or season they came from.
MediaDetails detailsOf(const QString& id, MediaDetails::Data d = {}) {
    d.id = id;
    if (d.title.isEmpty()) d.title = u"T"_s;
    return MediaDetails(std::move(d));
}

CastMember actor(const QString& name) {
    return CastMember({.name = name, .character = u"Hero"_s});
}

class EnrichmentTest : public LibraryTestEnv {
protected:
    // The account, the network settings and the factory are in place before the provider is
    // constructed, and the source list follows last, because it is set on the provider itself.
    void SetUp() override {
        LibraryTestEnv::SetUp();
        // A failed ASSERT returns from SetUp at once and leaves lib null. GoogleTest still runs
        // TearDown then, which is why TearDown tests lib before disposing it.
        ASSERT_TRUE(QDir().mkpath(profileFolder()));
        NetworkSettings s;
        s.dohResolvers.clear(); // nothing leaves 127.0.0.1
        NetworkSettings::install(s);
        xtream.setAccount("alice", "pw-1");
        LibraryProviderOptions o = options();
        // The factory comes from the same fake that the tests hold, so answers and failures
        // scripted after SetUp still reach the provider.
        o.clientFactory = meta->factory();
        // The Xtream tests make real HTTP requests through this client, while metadata requests
        // end in the fake. That is why the two are counted in different places.
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        IptvSource::Fields f;
        f.serverUrl = xtream.baseUrl();
        f.username = u"alice"_s;
        f.password = u"pw-1"_s;
        // Source x logs in with the account given to the fake server above, so the two pairs of
        // name and password must stay equal. Source m has no server and serves items that must not
        // cause Xtream requests.
        lib->sources().setSources({sourceOf(u"x"_s, IptvSourceType::xtream, u"X"_s, f),
                                   sourceOf(u"m"_s, IptvSourceType::m3u, u"M"_s)});
        lib->sources().markSourceListLoaded();
    }
    // dispose() is a coroutine and has to finish before the provider is destroyed. The network
    // settings are installed through a static call and outlive the fixture, so they are put back
    // for the tests that follow.
    void TearDown() override {
        if (lib) runTask(lib->dispose());
        lib.reset();
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    // Applies provider and key together. A key from an earlier choose() does not survive a later
    // call that leaves it out, so a step that needs TMDB must name the key again.
    void choose(P provider, const QString& tmdbKey = {}) {
        lib->applyStoredMetadataSettings(MetadataSettings({.provider = provider}));
        lib->applyStoredTmdbCredentials(TmdbCredentials(tmdbKey));
    }
    // Writes the credentials straight into the section state. The episode art tests need this
    // before they ask for Trakt or Simkl art; the search and match test runs without it.
    void configureTrakt() {
        lib->startup().sectionState().trackers.trakt = TraktCredentials({.clientId = u"client"_s});
    }
    // A build without a SIMKL client id of its own needs the user's.
    void configureSimkl() {
        lib->startup().sectionState().trackers.simkl = SimklCredentials({.clientId = u"client"_s});
    }

    Enrichment& enrichment() { return lib->details().enrichment(); }
    // Tests contains() first because value() on a missing key would hand back a default record
    // that looks like a hit. The key is the map's key, for example tmdb-movie-603.
    std::optional<MediaDetails> cached(const QString& key) const {
        const auto& map = lib->details().cache().detailsCache();
        return map.contains(key) ? std::optional<MediaDetails>(map.value(key)) : std::nullopt;
    }

    FakeXtreamServer xtream;
    // Declared before lib: members are destroyed in reverse order, so the provider goes before the
    // fake and the server it talks to.
    std::shared_ptr<FakeMetadataProvider> meta = std::make_shared<FakeMetadataProvider>();
    std::unique_ptr<LibraryProvider> lib;
};

// ---- the chosen provider ----

// The settings' provider picks the enricher; an unavailable or absent one offers no match
// action, searches nothing (no request) and applies nothing.
TEST_F(EnrichmentTest, TheChosenProviderDecidesSearchAndMatch) {
    const MediaItem item = itemOf(u"f1"_s, MediaOrigin::iptvM3u, u"m"_s);
    // One hit answers whichever service is asked. The two records share the external id 77 but
    // differ in their own id, so the key found in the cache tells which service supplied the
    // match.
    meta->hits = {MetadataSearchHit{.externalId = u"77"_s, .title = u"Hit"_s, .type = u"movie"_s}};
    meta->simklEnrich.insert(u"77"_s, detailsOf(u"simkl-movie-77"_s, {.simklId = u"77"_s}));
    meta->tmdbEnrich.insert(u"77"_s, detailsOf(u"tmdb-movie-77"_s, {.tmdbId = 77}));
    const struct {
        P provider;
        // Goes into the fake's Simkl switch, so it makes a difference in the two Simkl rows; the
        // other rows leave it true.
        bool available;
        QString service; // "" when none is asked
        QString cachedKey;
    } cases[] = {
        {P::off, true, u""_s, u""_s},        {P::simkl, true, u"simkl"_s, u"simkl-movie-77"_s},
        {P::simkl, false, u""_s, u""_s},     {P::tmdb, true, u"tmdb"_s, u"tmdb-movie-77"_s},
        {P::trakt, true, u"trakt"_s, u""_s}, // Trakt knows no such id
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QString(toName(c.provider) + (c.available ? u" available"_s : u" unavailable"_s)).toStdString());
        // Calls and cached records of the previous row would otherwise satisfy or spoil the checks
        // of this one, so both are emptied before the provider changes.
        meta->calls.clear();
        meta->simklAvailable = c.available;
        lib->details().cache().setDetailsCache(DetailsMap{});
        choose(c.provider);
        const bool expectAvailable = !c.service.isEmpty();
        EXPECT_EQ(enrichment().isMetadataEnricherAvailable(), expectAvailable);
        // An unavailable Simkl still has an enricher object, and null is returned for off alone. A
        // null check therefore does not replace isMetadataEnricherAvailable().
        EXPECT_EQ(enrichment().activeEnricher() != nullptr, c.provider != P::off);
        const QList<MetadataSearchHit> hits = runTask(enrichment().searchMetadata(u"Hit"_s));
        EXPECT_EQ(hits.size(), expectAvailable ? 1 : 0);
        // Applied in the unavailable rows too, to show that the match itself refuses and does not
        // depend on the caller hiding the action.
        runTask(enrichment().applyMetadataMatch(item, u"77"_s, u"movie"_s));
        if (!expectAvailable) {
            EXPECT_TRUE(meta->calls.isEmpty()) << meta->calls.join(u", ").toStdString();
            EXPECT_TRUE(lib->details().cache().detailsCache().isEmpty());
            continue;
        }
        // The whole list is compared, so an extra request or a different order fails. For Simkl it
        // reads simkl.search:Hit, then simkl.enrich:f1:77:movie, that is item id, external id and
        // type.
        EXPECT_EQ(meta->calls,
                  (QStringList{c.service + u".search:Hit"_s, c.service + u".enrich:f1:77:movie"_s}));
        // Trakt is asked like the others but has no record for 77, so both calls are made and the
        // cache stays empty.
        if (c.cachedKey.isEmpty())
            EXPECT_TRUE(lib->details().cache().detailsCache().isEmpty());
        else
            EXPECT_TRUE(cached(c.cachedKey));
    }
    meta->simklAvailable = true;
}

// Loading a title's details lays the chosen provider's record over the source's own: the
// provider's texts win, the source's item link stays; an origin it should not enrich, a record
// it does not know, or its failure leaves the source's record.
TEST_F(EnrichmentTest, LoadingLaysTheProvidersRecordOverTheSourcesOwn) {
    choose(P::simkl);
    // Loading has no external id chosen by a user, so the fake's answer is keyed by the item id
    // f1, where the manual match above was keyed by 77.
    meta->simklEnrich.insert(
        u"f1"_s, detailsOf(u"simkl-movie-9"_s,
                           {.title = u"Provider Title"_s, .simklId = u"9"_s, .plot = u"Provider plot."_s}));
    const MediaItem own = itemOf(u"f1"_s, MediaOrigin::iptvM3u, u"m"_s, {}, {.plot = u"Own plot."_s});
    const std::optional<MediaDetails> laid = runTask(lib->details().cache().loadMediaDetails(own));
    ASSERT_TRUE(laid);
    EXPECT_EQ(laid->plot(), u"Provider plot."_s);
    EXPECT_EQ(laid->title(), u"Provider Title"_s);
    EXPECT_EQ(laid->mediaItemId(), u"f1"_s) << "the source's record keeps its item";
    EXPECT_EQ(meta->count(u"simkl.enrich:f1"_s), 1);
    // The provider's record is cached under its own id, not under the item id it was asked for.
    EXPECT_TRUE(cached(u"simkl-movie-9"_s));

    const struct {
        const char* name;
        MediaItem item;
        // Run just before the row's load, so the failure is in place for that row's request and
        // the rows before it are not affected.
        std::function<void()> script;
        bool asked;
    } cases[] = {
        {"a local file is never sent",
         itemOf(u"f2"_s, MediaOrigin::localFile, std::nullopt, {}, {.plot = u"Own plot."_s}), [] {}, false},
        {"the provider knows nothing",
         itemOf(u"f3"_s, MediaOrigin::iptvM3u, u"m"_s, {}, {.plot = u"Own plot."_s}), [] {}, true},
        {"the provider fails", itemOf(u"f4"_s, MediaOrigin::iptvM3u, u"m"_s, {}, {.plot = u"Own plot."_s}),
         [this] { meta->failures.insert(u"simkl.enrich:f4"_s, [] { throw SocketException(u"refused"_s); }); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        meta->calls.clear();
        const std::optional<MediaDetails> got = runTask(lib->details().cache().loadMediaDetails(c.item));
        ASSERT_TRUE(got);
        // The three rows end in the same record by different ways, so the plot alone proves
        // little. The request count below separates a title that was not sent from one that was
        // sent in vain.
        EXPECT_EQ(got->plot(), u"Own plot."_s);
        // Given just the prefix, count() takes in enrich calls for whatever item, so a request
        // under an unexpected id would show as well.
        EXPECT_EQ(meta->count(u"simkl.enrich:"_s), c.asked ? 1 : 0);
    }
}

// A failing provider search or match reaches the caller.
TEST_F(EnrichmentTest, ProviderFailuresReachTheMatchAction) {
    choose(P::simkl);
    // Failures are keyed by the full text of a call, so exactly this search and the match of f1 to
    // 9 as tv throw.
    meta->failures.insert(u"simkl.search:x"_s, [] { throw SocketException(u"refused"_s); });
    meta->failures.insert(u"simkl.enrich:f1:9:tv"_s, [] { throw SocketException(u"refused"_s); });
    // Loading details swallows the same kind of failure and falls back to the source's record. A
    // search or match was asked for by the user, so here the error must come through, catchable as
    // NetworkError.
    EXPECT_THROW(runTask(enrichment().searchMetadata(u"x"_s)), NetworkError);
    EXPECT_THROW(runTask(enrichment().applyMetadataMatch(itemOf(u"f1"_s, MediaOrigin::iptvM3u, u"m"_s),
                                                         u"9"_s, u"tv"_s)),
                 NetworkError);
}

// ---- the TMDB supplement ----

TEST_F(EnrichmentTest, TheTmdbSupplementAsksOnlyForWhatIsMissingInTheRightOrder) {
    // Id 5 exists as a film alone and id 6 as a series alone. A request of the wrong kind finds
    // nothing, which makes the second request of the order visible.
    meta->tmdbMovies.insert(
        5, detailsOf(u"tmdb-movie-5"_s, {.tmdbId = 5, .cast = {actor(u"Film actor"_s)}, .collectionId = 40}));
    meta->tmdbTv.insert(6, detailsOf(u"tmdb-tv-6"_s, {.tmdbId = 6, .cast = {actor(u"Show actor"_s)}}));
    const MediaItem film = itemOf(u"f"_s, MediaOrigin::iptvM3u, u"m"_s);
    const MediaItem show = itemOf(u"s"_s, MediaOrigin::iptvM3u, u"m"_s, {}, {.kind = MediaKind::series});
    // Has cast, trailer and collection, so nothing is left to ask for although a TMDB id and a key
    // are present.
    const MediaDetails full = detailsOf(
        u"simkl-movie-1"_s, {.tmdbId = 5, .cast = {actor(u"A"_s)}, .trailerKey = u"yt"_s, .collectionId = 1});
    const struct {
        const char* name;
        P provider;
        // A key made of one space counts as no key, as the second row shows.
        QString key;
        MediaItem item;
        MediaDetails details;
        // The expected requests in order. The record id trakt-show-2 points to a series, so id 5
        // is tried as tmdb.tv:5 first and found as tmdb.movie:5. Record x gives no such hint and
        // the item is a film, so id 6 is tried as a film first and found as a series.
        QStringList calls;
        QString firstCast; // "" when the cast stays empty
    } cases[] = {
        {"provider is TMDB", P::tmdb, u"k"_s, film, detailsOf(u"x"_s, {.tmdbId = 5}), {}, u""_s},
        {"no key", P::simkl, u" "_s, film, detailsOf(u"x"_s, {.tmdbId = 5}), {}, u""_s},
        {"nothing missing", P::simkl, u"k"_s, film, full, {}, u"A"_s},
        {"no TMDB id", P::simkl, u"k"_s, film, detailsOf(u"x"_s), {}, u""_s},
        {"film first",
         P::simkl,
         u"k"_s,
         film,
         detailsOf(u"simkl-movie-1"_s, {.tmdbId = 5}),
         {u"tmdb.movie:5"_s},
         u"Film actor"_s},
        {"series first, then the film",
         P::trakt,
         u"k"_s,
         film,
         detailsOf(u"trakt-show-2"_s, {.tmdbId = 5}),
         {u"tmdb.tv:5"_s, u"tmdb.movie:5"_s},
         u"Film actor"_s},
        {"a series item",
         P::off,
         u"k"_s,
         show,
         detailsOf(u"s"_s, {.tmdbId = 6}),
         {u"tmdb.tv:6"_s},
         u"Show actor"_s},
        {"film then series",
         P::simkl,
         u"k"_s,
         film,
         detailsOf(u"x"_s, {.tmdbId = 6}),
         {u"tmdb.movie:6"_s, u"tmdb.tv:6"_s},
         u"Show actor"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        meta->calls.clear();
        choose(c.provider, c.key);
        const MediaDetails out = runTask(enrichment().supplementWithTmdb(c.item, c.details));
        EXPECT_EQ(meta->calls, c.calls);
        // The supplement adds fields but keeps the record's identity: simkl-movie-1 stays
        // simkl-movie-1 after taking its cast from TMDB.
        EXPECT_EQ(out.id(), c.details.id());
        // A null QString equals an empty one, so rows that expect no cast can use an empty
        // literal.
        EXPECT_EQ(out.cast().isEmpty() ? QString() : out.cast()[0].name(), c.firstCast);
    }
    // A failing request leaves the details as they came.
    choose(P::simkl, u"k"_s);
    // The film table still holds a cast for id 5, so the empty cast below comes from the failure,
    // and runTask returning at all shows that the exception is absorbed.
    meta->failures.insert(u"tmdb.movie:5"_s, [] { throw SocketException(u"refused"_s); });
    const MediaDetails bare = detailsOf(u"x"_s, {.tmdbId = 5});
    EXPECT_TRUE(runTask(enrichment().supplementWithTmdb(film, bare)).cast().isEmpty());
}

// ---- the Xtream per-title info ----

TEST_F(EnrichmentTest, AnXtreamTitleIsCompletedFromItsInfoAndItsDetailsCached) {
    // The answer has the TMDB id as text and the cast as one comma-separated string. The checks
    // below expect the number 603 and two cast entries.
    xtream.setList("get_vod_info", R"({"info":{"tmdb_id":"603","plot":"A hacker learns.","genre":"Action",
        "movie_image":"http://img.test/603.jpg","youtube_trailer":"yt603","cast":"Keanu, Carrie"},
        "movie_data":{"stream_id":11}})");
    const MediaItem film =
        itemOf(u"x-11"_s, MediaOrigin::iptvXtream, u"x"_s, {}, {.kind = MediaKind::vod, .streamId = u"11"_s});
    // Sibling discovery is switched off so that the request count below covers this film and
    // nothing else.
    const MediaItem done = runTask(enrichment().enrichVodItem(film, {.discoverSiblings = false}));
    EXPECT_EQ(done.plot(), u"A hacker learns."_s);
    EXPECT_EQ(done.tmdbId(), 603);
    // The film was not put into the stream cache beforehand, so finding it there shows that
    // enrichVodItem stores its result as well as returning it.
    EXPECT_EQ(lib->vod().store().vodStreamCache().value(u"x-11"_s).tmdbId(), 603);
    // The cache key is built from the kind and the new id: a film with id 603 becomes
    // tmdb-movie-603. The record points back to the title through mediaItemId.
    const std::optional<MediaDetails> record = cached(u"tmdb-movie-603"_s);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->mediaItemId(), u"x-11"_s);
    EXPECT_EQ(record->trailerKey(), u"yt603"_s);
    EXPECT_EQ(record->cast().size(), 2);
    EXPECT_EQ(xtream.requests("get_vod_info"), 1);

    // Info without a TMDB id still completes the title, but caches no record.
    lib->details().cache().setDetailsCache(DetailsMap{});
    xtream.setList("get_vod_info", R"({"info":{"plot":"Only a plot."}})");
    const MediaItem plain = runTask(enrichment().enrichVodItem(
        itemOf(u"x-12"_s, MediaOrigin::iptvXtream, u"x"_s, {}, {.streamId = u"12"_s})));
    EXPECT_EQ(plain.plot(), u"Only a plot."_s);
    EXPECT_TRUE(lib->details().cache().detailsCache().isEmpty());

    // Not an Xtream source, no source, or a failing server: the title comes back as it was.
    xtream.resetCounts();
    // Both items claim the Xtream origin, yet one belongs to the M3U source m and the other to a
    // source that is not in the list. The source's own type decides, not the item's origin.
    const MediaItem other = itemOf(u"m-1"_s, MediaOrigin::iptvXtream, u"m"_s, {}, {.streamId = u"1"_s});
    const MediaItem gone = itemOf(u"g-1"_s, MediaOrigin::iptvXtream, u"gone"_s, {}, {.streamId = u"1"_s});
    EXPECT_EQ(runTask(enrichment().enrichVodItem(other)).plot(), std::nullopt);
    EXPECT_EQ(runTask(enrichment().enrichVodItem(gone)).plot(), std::nullopt);
    // Zero requests means both were turned away before the network, not after a failed answer.
    EXPECT_EQ(xtream.totalRequests(), 0);
    xtream.failAction("get_vod_info", 500);
    // The film passed in is still the bare one, since the first step completed a copy. A plot here
    // would mean that the failure was covered by something other than the item as given.
    EXPECT_EQ(runTask(enrichment().enrichVodItem(film)).plot(), std::nullopt);
}

// A completion that finds new ids walks the same source's films of that year that lack a TMDB
// id; a completion that changes no id walks nothing.
TEST_F(EnrichmentTest, NewIdsWalkTheLikelySiblingsOnce) {
    // The server gives the same answer for whatever stream is asked, so the request count and the
    // items that end up with 604 tell which films were walked.
    xtream.setList("get_vod_info", R"({"info":{"tmdb_id":"604","plot":"Neo returns."}})");
    // Siblings are found by title and year, so the title has to be set by hand. Items are changed
    // by copying their data, editing the copy and building a new item.
    auto film = [](const QString& id, const QString& title, const QString& stream) {
        MediaItem item =
            itemOf(id, MediaOrigin::iptvXtream, u"x"_s, {}, {.kind = MediaKind::vod, .streamId = stream});
        MediaItem::Data d = item.data();
        d.title = title;
        return MediaItem(std::move(d));
    };
    const MediaItem main = film(u"x-11"_s, u"The Matrix Reloaded (2003)"_s, u"11"_s);
    QHash<QString, MediaItem> cache;
    // x-12 is the same film behind a language prefix, while x-13 shares the year but not the
    // title. Both lack a TMDB id, so the title alone keeps x-13 out.
    for (const MediaItem& m : {main, film(u"x-12"_s, u"FR: The Matrix Reloaded (2003)"_s, u"12"_s),
                               film(u"x-13"_s, u"Another Picture (2003)"_s, u"13"_s)})
        cache.insert(m.id(), m);
    lib->vod().store().setVodStreamCache(cache);

    // Waiting for the siblings lets the walk finish before the counts are read.
    const MediaItem done = runTask(enrichment().enrichVodItem(main, {.awaitSiblings = true}));
    EXPECT_EQ(done.tmdbId(), 604);
    // One request for x-11, which brings 604, and one for its sibling x-12. A third would mean
    // that x-13 was asked too.
    EXPECT_EQ(xtream.requests("get_vod_info"), 2);
    EXPECT_EQ(lib->vod().store().vodStreamCache().value(u"x-12"_s).tmdbId(), 604);
    EXPECT_EQ(lib->vod().store().vodStreamCache().value(u"x-13"_s).tmdbId(), std::nullopt);

    // The item already carries 604, so the completion brings no new id. It costs its own request,
    // 2 + 1 = 3, and starts no walk.
    runTask(enrichment().enrichVodItem(done, {.awaitSiblings = true}));
    EXPECT_EQ(xtream.requests("get_vod_info"), 3);
}

// ---- episode art ----

SeriesEpisode bareEpisode(int64_t season, int64_t n) {
    // Ids read season, x, number, such as e2x1. The title is the generic label and there is no
    // picture, so later sources may replace the one and add the other.
    return SeriesEpisode({.id = u"e"_s + QString::number(season) + u'x' + QString::number(n),
                          .episodeNumber = n,
                          .seasonNumber = season,
                          .title = u"Episode "_s + QString::number(n)});
}

// Builds a fresh value on every call, so titles filled in by one step cannot show up in the next.
SeriesInfo twoSeasons() {
    QList<SeriesSeason> seasons;
    for (int64_t s : {1, 2})
        seasons.append(SeriesSeason({.seasonNumber = s,
                                     .name = u"Season "_s + QString::number(s),
                                     .episodes = {bareEpisode(s, 1), bareEpisode(s, 2)}}));
    return SeriesInfo({.seriesId = u"42"_s, .name = u"Show"_s, .seasons = seasons});
}

// Covers episode 1 alone and puts the season into the name, so art laid on the wrong season would
// be noticed.
QList<TmdbSeasonEpisode> tmdbRows(int64_t season) {
    return {{.episodeNumber = 1,
             .seasonNumber = season,
             .name = u"Named "_s + QString::number(season),
             .stillUrl = u"http://tmdb.test/s.jpg"_s}};
}

// Takes a position in the list, not a season number: index 0 is season 1 here. The season must
// exist and have an episode, since nothing is checked.
QString firstTitle(const SeriesInfo& info, int seasonIndex) {
    return info.seasons()[seasonIndex].episodes()[0].title();
}

// The steps build on one another and must keep their order: the last one counts on TMDB's season 1
// having been fetched and kept by the second.
TEST_F(EnrichmentTest, EpisodeArtComesFromTheProviderThenTmdb) {
    const MediaItem series = itemOf(u"x-s42"_s, MediaOrigin::iptvXtream, u"x"_s, {},
                                    {.kind = MediaKind::series, .traktId = u"tr9"_s, .tmdbId = 900});
    meta->tmdbSeasons.insert(u"900|1"_s, tmdbRows(1));
    meta->tmdbSeasons.insert(u"900|2"_s, tmdbRows(2));
    // Trakt supplies a title without a picture, which leaves a gap for TMDB to fill in the same
    // episode.
    meta->traktArt.insert(u"tr9|1"_s, {{.episodeNumber = 1, .seasonNumber = 1, .title = u"Trakt title"_s}});

    // No key, provider off: nothing asked, the info as it came.
    choose(P::off);
    EXPECT_EQ(firstTitle(runTask(enrichment().enrichSeriesEpisodeArt(series, twoSeasons(), std::nullopt)), 0),
              u"Episode 1"_s);
    EXPECT_TRUE(meta->calls.isEmpty());

    // Provider TMDB with a key: TMDB only, one request per season however often asked.
    choose(P::tmdb, u"k"_s);
    for (int round = 0; round < 2; ++round) {
        const SeriesInfo out =
            runTask(enrichment().enrichSeriesEpisodeArt(series, twoSeasons(), std::nullopt));
        EXPECT_EQ(firstTitle(out, 0), u"Named 1"_s);
        EXPECT_EQ(firstTitle(out, 1), u"Named 2"_s);
    }
    // Two rounds over two seasons would be four requests; the second round is answered from what
    // the first one kept.
    EXPECT_EQ(meta->calls, (QStringList{u"tmdb.season:900|1"_s, u"tmdb.season:900|2"_s}));

    // Trakt first, TMDB fills only what is still generic; the season limits both.
    meta->calls.clear();
    // Emptying the fake's call list does not touch what the enrichment has kept, so TMDB's seasons
    // remain known while the count starts anew.
    configureTrakt();
    choose(P::trakt, u"k"_s);
    // The limit is season number 1. Season 2 keeps its generic title even though TMDB's names for
    // it are already at hand.
    const SeriesInfo limited = runTask(enrichment().enrichSeriesEpisodeArt(series, twoSeasons(), 1));
    EXPECT_EQ(firstTitle(limited, 0), u"Trakt title"_s);
    // Title and picture are filled separately: the title is Trakt's and no longer generic, while
    // the missing still comes from TMDB.
    EXPECT_EQ(limited.seasons()[0].episodes()[0].thumbnailUrl(), u"http://tmdb.test/s.jpg"_s);
    EXPECT_EQ(firstTitle(limited, 1), u"Episode 1"_s);
    EXPECT_EQ(meta->calls, (QStringList{u"trakt.art:tr9|1"_s})); // TMDB's season 1 is kept
}

TEST_F(EnrichmentTest, SimklArtIsAskedByTheKindTheDetailsName) {
    configureSimkl();
    choose(P::simkl);
    const MediaItem known = itemOf(u"a1"_s, MediaOrigin::iptvM3u, u"m"_s, {}, {.kind = MediaKind::series});
    // The item carries no Simkl id of its own. Both the id 55 and the kind anime are read from the
    // record id simkl-anime-55 cached for it.
    lib->details().cache().setDetailsCache(
        {{u"a1"_s, detailsOf(u"simkl-anime-55"_s, {.mediaItemId = u"a1"_s})}});
    runTask(enrichment().enrichSeriesEpisodeArt(known, twoSeasons(), std::nullopt));
    // No art is scripted for 55, yet no second kind is tried: a kind named by the details is
    // final.
    EXPECT_EQ(meta->calls, (QStringList{u"simkl.art:55|anime"_s}));

    // No hint: guessed as a series, then asked once more as anime.
    meta->calls.clear();
    const MediaItem guessed =
        itemOf(u"b1"_s, MediaOrigin::iptvM3u, u"m"_s, {}, {.kind = MediaKind::series, .simklId = u"66"_s});
    // The answer exists under anime alone, so the first guess as tv comes back empty and leads to
    // the second request.
    meta->simklArt.insert(u"66|anime"_s, {{.episodeNumber = 2, .seasonNumber = 2, .title = u"From Simkl"_s}});
    const SeriesInfo out = runTask(enrichment().enrichSeriesEpisodeArt(guessed, twoSeasons(), std::nullopt));
    EXPECT_EQ(meta->calls, (QStringList{u"simkl.art:66|tv"_s, u"simkl.art:66|anime"_s}));
    EXPECT_EQ(out.seasons()[1].episodes()[1].title(), u"From Simkl"_s);
}

// A network failure is kept as an empty answer for 60 s, then asked again; a refused (empty)
// answer and a failure of another kind are kept for good. A fetch in flight is shared.
TEST_F(EnrichmentTest, PassingArtFailuresAreAskedAgainAfterAMinute) {
    choose(P::tmdb, u"k"_s);
    // Three ways to end up empty: id 1 fails on the network, id 3 fails in another way, and id 2
    // is left unscripted so that it simply has no rows.
    meta->failures.insert(u"tmdb.season:1|1"_s, [] { throw SocketException(u"reset"_s); });
    meta->failures.insert(u"tmdb.season:3|1"_s, [] { throw std::runtime_error("bad answer"); });
    const struct {
        int64_t id;
        int askedAfterMinute; // requests in all after the minute
    } cases[] = {{1, 2}, {2, 1}, {3, 1}};
    // For id 1 the failure is kept at 59 s and the count stays 1; one second later it is asked
    // again, the count becomes 2 and one row arrives. The clock runs on between rows, as each row
    // measures from its own first request.
    for (const auto& c : cases) {
        const QString key = u"tmdb.season:"_s + QString::number(c.id) + u"|1"_s;
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(runTask(enrichment().tmdbSeasonStills(c.id, 1)).isEmpty());
        clock.advanceSeconds(59);
        EXPECT_TRUE(runTask(enrichment().tmdbSeasonStills(c.id, 1)).isEmpty());
        EXPECT_EQ(meta->count(key), 1);
        clock.advanceSeconds(1);
        // The failure is lifted and rows are scripted for all three ids, so an answer that is
        // still empty must be the kept one.
        meta->failures.remove(key);
        meta->tmdbSeasons.insert(QString::number(c.id) + u"|1"_s, tmdbRows(1));
        const QList<TmdbSeasonEpisode> later = runTask(enrichment().tmdbSeasonStills(c.id, 1));
        EXPECT_EQ(meta->count(key), c.askedAfterMinute);
        EXPECT_EQ(later.size(), c.askedAfterMinute == 2 ? 1 : 0);
    }

    // Two callers while the fetch runs: one request, both answered.
    meta->calls.clear();
    meta->tmdbSeasons.insert(u"8|1"_s, tmdbRows(1));
    // Makes the fake wait before it answers, so the second caller arrives while the first request
    // is still open.
    meta->hold.emplace();
    std::optional<QList<TmdbSeasonEpisode>> first, second;
    // Captures nothing: the task and the output pointer are parameters and live in the coroutine's
    // own frame. The two optionals must outlive the tasks, which runTask below makes sure of.
    auto collect = [](QCoro::Task<QList<TmdbSeasonEpisode>> t,
                      std::optional<QList<TmdbSeasonEpisode>>* out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    };
    // QCoro tasks start when called, so both lookups are under way here without having been
    // awaited.
    QCoro::Task<> a = collect(enrichment().tmdbSeasonStills(8, 1), &first);
    QCoro::Task<> b = collect(enrichment().tmdbSeasonStills(8, 1), &second);
    EXPECT_FALSE(first);
    meta->hold->complete();
    meta->hold.reset();
    runTask(std::move(a));
    runTask(std::move(b));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 1);
    EXPECT_EQ(second->size(), 1);
    // The two callers are served by one request, and each of them gets the row.
    EXPECT_EQ(meta->calls, (QStringList{u"tmdb.season:8|1"_s}));
}

// The key has the form provider, kind, id. With the prefix simkl-, the key "simkl-anime- 7 " gives
// 7 after trimming. An unknown kind such as person, an empty id, a foreign prefix or no key at all
// gives nothing.
TEST_F(EnrichmentTest, IdFromDetailsKey) {
    const struct {
        std::optional<QString> id;
        QString prefix;
        std::optional<QString> want;
    } cases[] = {
        {u"trakt-show-12"_s, u"trakt-"_s, u"12"_s},       {u"simkl-anime- 7 "_s, u"simkl-"_s, u"7"_s},
        {u"trakt-show-"_s, u"trakt-"_s, std::nullopt},    {u"simkl-tv-3"_s, u"trakt-"_s, std::nullopt},
        {u"trakt-person-3"_s, u"trakt-"_s, std::nullopt}, {std::nullopt, u"trakt-"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Enrichment::idFromDetailsKey(c.id, c.prefix), c.want)
            << c.id.value_or(u"(none)"_s).toStdString();
}

// ---- collections ----

TEST_F(EnrichmentTest, ATmdbCollectionGathersTheLocalFilmsOfItsParts) {
    // Without a key: the given name and item only.
    choose(P::simkl);
    // No key means no look-up of parts, yet the collection is still created, with the caller's
    // name and item and without an overview.
    runTask(enrichment().ensureTmdbCollection(10, u"Trilogy"_s, u"given"_s));
    QList<LibraryCollection> collections = lib->startup().sectionState().collections;
    ASSERT_EQ(collections.size(), 1);
    EXPECT_EQ(collections[0].name(), u"Trilogy"_s);
    EXPECT_EQ(collections[0].mediaItemIds(), (QStringList{u"given"_s}));
    EXPECT_EQ(collections[0].overview(), std::nullopt);
    EXPECT_EQ(collections[0].tmdbCollectionId(), 10);

    // With a key: the parts the library has, in the parts' order, behind the given item.
    choose(P::simkl, u"k"_s);
    // The parts are deliberately out of year order, 3, 1, 2, 4, so that the member list shows
    // whose order is followed.
    meta->collections.insert(
        10, TmdbCollectionInfo{.name = u"The Trilogy"_s,
                               .overview = u"Three films."_s,
                               .parts = {{.tmdbId = 3, .title = u"Part Three"_s, .year = 2003},
                                         {.tmdbId = 1, .title = u"Part One"_s, .year = 1999},
                                         {.tmdbId = 2, .title = u"Part Two"_s, .year = 2001},
                                         {.tmdbId = 4, .title = u"Part Four"_s, .year = 2021}}});
    // Part two appears as a series and as an episode with a season number. Both carry the right
    // TMDB id, but neither is a film, so the part stays unmatched.
    lib->setCatalog({
        itemOf(u"one"_s, MediaOrigin::iptvM3u, u"m"_s, {}, {.tmdbId = 1}),
        itemOf(u"two-series"_s, MediaOrigin::iptvM3u, u"m"_s, {}, {.kind = MediaKind::series, .tmdbId = 2}),
        itemOf(u"two-episode"_s, MediaOrigin::iptvM3u, u"m"_s, {}, {.tmdbId = 2, .seasonNumber = 1}),
        itemOf(u"three"_s, MediaOrigin::iptvM3u, u"m"_s, {}, {.year = 2003}),
        // Part four only in a disabled source: matched neither by id nor by title.
        itemOf(u"Part Four"_s, MediaOrigin::iptvM3u, u"off"_s, {}, {.tmdbId = 4, .year = 2021}),
    });
    // Appends to the existing list, because setSources replaces it and source m must stay enabled
    // for the other matches.
    QList<IptvSource> sources = lib->sources().sources();
    sources.append(sourceOf(u"off"_s, IptvSourceType::m3u, u"Off"_s, IptvSource::Fields{.enabled = false}));
    lib->sources().setSources(sources);
    {
        // Matched by title and year: "three" has no TMDB id.
        MediaItem::Data d = lib->catalog()[3].data();
        // The film three now matches part three by title and the year 2003. The catalog is edited
        // as a copy and set again as a whole.
        d.title = u"Part Three"_s;
        QList<MediaItem> catalog = lib->catalog();
        catalog[3] = MediaItem(d);
        lib->setCatalog(catalog);
    }
    // Counting starts after the catalog and the sources were set, so the single change expected
    // below belongs to the collection.
    const auto changes = countChanges(*lib);
    runTask(enrichment().ensureTmdbCollection(10, u"Trilogy"_s, u"given"_s));
    collections = lib->startup().sectionState().collections;
    ASSERT_EQ(collections.size(), 1);
    EXPECT_EQ(collections[0].name(), u"The Trilogy"_s);
    EXPECT_EQ(collections[0].overview(), u"Three films."_s);
    // The given item leads, part 3 brings three and part 1 brings one. Collection 10 from the
    // first step is updated in place, not added a second time.
    EXPECT_EQ(collections[0].mediaItemIds(), (QStringList{u"given"_s, u"three"_s, u"one"_s}));
    EXPECT_EQ(*changes, 1);
    EXPECT_EQ(runTask(lib->store().loadCollections()).size(), 1);

    // Again with the same answer: nothing saved, nobody told.
    runTask(enrichment().ensureTmdbCollection(10, u"Trilogy"_s, u"given"_s));
    EXPECT_EQ(*changes, 1);

    // Another item first; earlier members stay.
    runTask(enrichment().ensureTmdbCollection(10, u"Trilogy"_s, u"other"_s));
    // The new item goes to the front and the earlier four-part result moves behind it unchanged,
    // without duplicates.
    EXPECT_EQ(lib->startup().sectionState().collections[0].mediaItemIds(),
              (QStringList{u"other"_s, u"given"_s, u"three"_s, u"one"_s}));
}

} // namespace
} // namespace zelv::test

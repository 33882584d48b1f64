// Episode items per source kind and their play variants, the credentials of Xtream episodes
// (only the series' own source, only its own hosts), the custom-catalogue resolve shared per
// episode, the season loading, the bulk page and the prefetch with their quiet gate.

#include "library/core/library_test_env.h"
#include "library/details/details_cache.h"
#include "library/details/episode_navigation.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "storage/stores/library_store.h"

#include "foundation/async/promise.h"
#include "foundation/async/shared_task.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

// Answers item and episode requests from what the test set, optionally held until released,
// and records every request.
class EpisodeCatalogClient final : public CustomCatalogClient {
public:
    // One recorded fetchEpisodes call. The address, headers and language-like arguments are
    // dropped, so tests can only check which item was asked and with which query.
    struct Request {
        QString itemId;
        CatalogEpisodesQuery query;
    };

    // This override and the parse, browse and search ones below return empty results and record
    // nothing. A test that reached them by mistake would see an empty catalogue, not an error.
    QCoro::Task<CustomCatalogParseResult> fetchRoot(QString, std::optional<QString>, HttpHeaders,
                                                    CatalogClientProfile, QString) override {
        co_return CustomCatalogParseResult{};
    }
    CustomCatalogParseResult parse(QString, std::optional<QString>, CatalogClientProfile, QString) override {
        return {};
    }
    QCoro::Task<CustomCatalogParseResult> parseCatalogBodyInIsolate(QByteArray, std::optional<QString>,
                                                                    CatalogClientProfile, QString) override {
        co_return CustomCatalogParseResult{};
    }
    QCoro::Task<CustomCatalogPage> browse(QString, HttpHeaders, int, std::optional<QString>, QString,
                                          int) override {
        co_return CustomCatalogPage{};
    }
    QCoro::Task<CustomCatalogPage> search(QString, HttpHeaders, int, std::optional<QString>, QString,
                                          QString) override {
        co_return CustomCatalogPage{};
    }

    // The id is recorded before the wait, so a test can see a request that is still held. The
    // error and the items are read after the wait, so what a test sets while the request is held
    // still counts. An id without an entry gives nullopt, which is "no answer" and not a failure.
    QCoro::Task<std::optional<CustomCatalogItemResult>> fetchItem(QString, HttpHeaders, QString itemId,
                                                                  std::optional<QString>, QString) override {
        itemRequests.append(itemId);
        ++running;
        maxRunning = std::max(maxRunning, running);
        // Every held request awaits the same promise, so a single complete() lets them all go on.
        if (hold) co_await hold->future();
        // Lowered before the throw below, so a failing request does not leave the count raised.
        --running;
        if (itemError) throw ZelvError(*itemError);
        if (!items.contains(itemId)) co_return std::nullopt;
        co_return items.value(itemId);
    }
    // Returns the same seasons whatever item, season or page is asked for. The query is only
    // recorded, so a test has to fill the seasons to suit the request it expects. These calls do
    // not count towards running.
    QCoro::Task<QList<SeriesSeasonDetails>> fetchEpisodes(QString, HttpHeaders, QString itemId,
                                                          std::optional<QString>,
                                                          CatalogEpisodesQuery query) override {
        episodeRequests.append({itemId, query});
        if (hold) co_await hold->future();
        if (episodesError) throw ZelvError(*episodesError);
        co_return seasons;
    }

    // Answers for fetchItem by item id.
    QMap<QString, CustomCatalogItemResult> items;
    QList<SeriesSeasonDetails> seasons;
    // When set, fetchItem throws it for every id, even one that has an entry in items.
    std::optional<QString> itemError;
    std::optional<QString> episodesError;
    // Null means requests are answered without waiting. It has to be set before the call that is
    // to be held, because it is looked at once per request.
    std::shared_ptr<Promise<>> hold;
    // Ids in the order of the calls with repeats kept, so its size is the number of requests made.
    QStringList itemRequests;
    QList<Request> episodeRequests;
    int running = 0;
    // The highest value running has reached. It does not fall by itself, so a test that measures a
    // later phase sets it back to 0 first.
    int maxRunning = 0;
};

// Takes the season before the episode number. The fixed mkv extension shows up again in the Xtream
// addresses the tests expect, and the fixed plot lets them check which source kinds pass a plot on
// to the item.
SeriesEpisode episodeOf(QString id, int64_t season, int64_t number, std::optional<QString> playUrl = {},
                        QList<EpisodePlayVariant> variants = {}) {
    return SeriesEpisode({.id = std::move(id),
                          .episodeNumber = number,
                          .seasonNumber = season,
                          .title = u"Episode title"_s,
                          .containerExtension = u"mkv"_s,
                          .plot = u"An episode plot"_s,
                          .playUrl = std::move(playUrl),
                          .playVariants = std::move(variants)});
}

// Builds the series shell the episodes hang on. Its default stream id 42 comes back in the tests
// as the episode item's series id, in the preference key and as the item id of catalogue requests.
MediaItem seriesOf(QString id, MediaOrigin origin, QString sourceId, MediaItem::Data extra = {}) {
    extra.kind = MediaKind::series;
    // A stream id given by the caller is kept, which is how a second series of the same source
    // gets its own identity, such as 77.
    extra.streamId = extra.streamId ? extra.streamId : std::optional<QString>(u"42"_s);
    MediaItem item = itemOf(std::move(id), origin, std::move(sourceId), u" "_s, std::move(extra));
    // Title and address are written onto the data of the built item, so they replace whatever
    // itemOf put there. The series itself ends with an empty address, and a playable one can only
    // come from the episode.
    MediaItem::Data d = item.data();
    d.title = u"The Show"_s;
    d.playUrl = QString();
    return MediaItem(std::move(d));
}

// An empty label becomes "Version".
EpisodePlayVariant variantOf(QString id, QString url, QStringList audio = {}, QString label = {}) {
    return EpisodePlayVariant({.id = std::move(id),
                               .label = label.isEmpty() ? u"Version"_s : std::move(label),
                               .playUrl = std::move(url),
                               .audioLanguages = std::move(audio)});
}

// Id, address, origin and source overwrite what the caller put in extra. The title is kept only
// when it is not empty, so passing an empty title still gives "From the catalogue".
MediaItem catalogItemOf(QString id, QString url, MediaItem::Data extra = {}) {
    extra.id = std::move(id);
    extra.title = extra.title.isEmpty() ? u"From the catalogue"_s : extra.title;
    extra.playUrl = std::move(url);
    extra.origin = MediaOrigin::customCatalog;
    extra.sourceId = u"cat"_s;
    return MediaItem(std::move(extra));
}

// The first item doubles as the main item of the result, so the list must hold at least one.
CustomCatalogItemResult resultOf(QList<MediaItem> items) {
    CustomCatalogItemResult r;
    // Has to come before the move in the next statement, which empties the list.
    r.item = items.first();
    r.items = std::move(items);
    return r;
}

// Gives each test a provider with two Xtream sources, which differ in host and account, and one
// source of each other kind used here. The catalogue client is the stub above, so custom catalogue
// requests can be scripted and counted.
class EpisodePlaybackTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        // The stub goes into the options before the provider is built from them. The fixture keeps
        // its own pointer to the same object, so a test can change the answers afterwards.
        o.customCatalogs = catalogs;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        // Source ids are what the series in the tests refer to. No source has the id "gone", which
        // the case of a vanished source relies on.
        lib->sources().setSources({
            sourceOf(
                u"xa"_s, T::xtream, u"A"_s,
                {.serverUrl = u"http://a.example:8080"_s, .username = u"alice"_s, .password = u"p/w#1"_s}),
            sourceOf(u"xb"_s, T::xtream, u"B"_s,
                     {.serverUrl = u"http://b.example"_s, .username = u"bob"_s, .password = u"bobpw"_s}),
            sourceOf(u"st"_s, T::stalker),
            sourceOf(u"jf"_s, T::jellyfin),
            sourceOf(u"cat"_s, T::custom, u"C"_s, {.playlistUrl = u"http://cat.example/catalog.json"_s}),
            sourceOf(u"m3"_s, T::m3u),
        });
    }
    void TearDown() override {
        // Disposal is a task and has to run to its end while the provider still exists. The base
        // environment is torn down last, after the provider is destroyed.
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    EpisodePlayback& episodes() { return lib->details().episodes(); }

    // Puts details into the cache as if they had been loaded. The map is copied, changed and set
    // back, so entries under other keys stay and one under the same key is replaced. The key has
    // to be the one the series is looked up by, such as its details id.
    void cacheSeriesDetails(const QString& key, QList<SeriesSeasonDetails> seasons) {
        QMap<QString, MediaDetails> cache = lib->details().cache().detailsCache();
        cache.insert(key, MediaDetails({.id = key, .title = u"The Show"_s, .seasons = std::move(seasons)}));
        lib->details().cache().setDetailsCache(std::move(cache));
    }

    static SeriesSeasonDetails seasonOf(int64_t n, QList<SeriesEpisodeDetails> rows) {
        return SeriesSeasonDetails(
            {.seasonNumber = n, .name = u"Season "_s + QString::number(n), .episodes = rows});
    }
    // Leaving out the address gives a row that is listed but has no stream yet, which is the state
    // the resolve tests start from.
    static SeriesEpisodeDetails rowOf(QString id, int64_t season, int64_t number,
                                      std::optional<QString> url = {}, QString title = u"Row"_s) {
        return SeriesEpisodeDetails({.id = std::move(id),
                                     .episodeNumber = number,
                                     .seasonNumber = season,
                                     .title = std::move(title),
                                     .playUrl = std::move(url)});
    }

    // Created with the fixture object, and so new for each test. Answers and recorded requests do
    // not carry over from one test to the next.
    std::shared_ptr<EpisodeCatalogClient> catalogs = std::make_shared<EpisodeCatalogClient>();
    std::unique_ptr<LibraryProvider> lib;
};

// ---- items per source kind ----

TEST_F(EpisodePlaybackTest, EpisodeItemPerSourceKind) {
    // One source kind and the item expected from it. When id is empty no item is expected, and the
    // fields after it are not compared.
    struct Case {
        const char* name;
        MediaOrigin origin;
        QString sourceId;
        std::optional<QString> episodeUrl;
        std::optional<QString> id; // none: no item
        QString playUrl;
        MediaOrigin itemOrigin;
        bool hasPlot;
        QString subtitle;
    };
    const QList<Case> cases{
        {"xtream", MediaOrigin::iptvXtream, u"xa"_s, std::nullopt, u"xtream-ep-xa-901"_s,
         u"http://a.example:8080/series/901.mkv"_s, MediaOrigin::iptvXtream, false, u"The Show · S02E03"_s},
        {"stalker",
         MediaOrigin::iptvStalker,
         u"st"_s,
         u" "_s,
         std::nullopt,
         {},
         MediaOrigin::iptvStalker,
         false,
         {}},
        {"custom unresolved", MediaOrigin::customCatalog, u"cat"_s, std::nullopt, u"901"_s, QString(),
         MediaOrigin::customCatalog, true, u"The Show · S02E03"_s},
        {"generic url", MediaOrigin::iptvM3u, u"m3"_s, u" http://m3.example/e.mp4 "_s, u"901"_s,
         u"http://m3.example/e.mp4"_s, MediaOrigin::iptvM3u, false, u"The Show · S02E03 · Default"_s},
        {"m3u without url",
         MediaOrigin::iptvM3u,
         u"m3"_s,
         std::nullopt,
         std::nullopt,
         {},
         MediaOrigin::iptvM3u,
         false,
         {}},
        {"source gone",
         MediaOrigin::iptvXtream,
         u"gone"_s,
         std::nullopt,
         std::nullopt,
         {},
         MediaOrigin::iptvXtream,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaItem series = seriesOf(u"s-"_s + c.sourceId, c.origin, c.sourceId);
        const std::optional<MediaItem> item =
            episodes().episodeMediaItem(episodeOf(u"901"_s, 2, 3, c.episodeUrl), series);
        ASSERT_EQ(item.has_value(), c.id.has_value());
        // Nothing more to compare when no item was expected. The assertion above has already made
        // sure that this agrees with the case.
        if (!item) continue;
        EXPECT_EQ(item->id(), *c.id);
        EXPECT_EQ(item->playUrl(), c.playUrl);
        EXPECT_EQ(item->origin(), c.itemOrigin);
        EXPECT_EQ(item->plot().has_value(), c.hasPlot);
        EXPECT_EQ(item->subtitle().value_or(QString()), c.subtitle);
        // The series id is the stream id of the series shell, not its item id.
        EXPECT_EQ(item->seriesId(), u"42"_s);
        EXPECT_EQ(item->seasonNumber(), 2);
        EXPECT_EQ(item->episodeNumber(), 3);
    }
}

TEST_F(EpisodePlaybackTest, StalkerEpisodeCarriesItsPortalCommand) {
    // The portal command is trimmed and otherwise handed on as it is. It stays a path such as
    // /media/7.mpg and is not joined with a server address here.
    const MediaItem series = seriesOf(u"s"_s, MediaOrigin::iptvStalker, u"st"_s);
    const std::optional<MediaItem> item =
        episodes().episodeMediaItem(episodeOf(u"7"_s, 1, 1, u" /media/7.mpg "_s), series);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->playUrl(), u"/media/7.mpg"_s);
    EXPECT_EQ(item->origin(), MediaOrigin::iptvStalker);
    // An empty command gives nothing.
    EXPECT_FALSE(episodes().episodeMediaItem(episodeOf(u"7"_s, 1, 1, u""_s), series));
}

TEST_F(EpisodePlaybackTest, MediaServerEpisodesOfferTheTranscodingQualities) {
    const MediaItem series = seriesOf(u"s"_s, MediaOrigin::jellyfin, u"jf"_s, {.serverItemId = u"srv-s"_s});
    // The blanks around the id are there to be trimmed: both the item id and the server item id
    // below contain plain e1.
    const SeriesEpisode episode = episodeOf(u" e1 "_s, 1, 4);
    const QList<EpisodePlayVariant> variants = episodes().episodePlayVariants(episode, series);
    QStringList ids;
    for (const EpisodePlayVariant& v : variants)
        ids.append(v.id() + u'=' + v.label());
    // The order matters as well as the content, since variants.at(3) further down relies on "low"
    // being the fourth entry.
    EXPECT_EQ(ids, (QStringList{u"msq-original=Original"_s, u"msq-high=High (1080p)"_s,
                                u"msq-medium=Medium (720p)"_s, u"msq-low=Low (480p)"_s,
                                u"msq-dataSaver=Data saver (360p)"_s}));
    EXPECT_EQ(episodes().preferredEpisodeVariant(episode, series)->id(), u"msq-original"_s);
    // The stored quality alone moves the preference from original to medium. Neither the episode
    // nor its variants change.
    lib->applyStoredMediaServerStreamQuality(MediaServerStreamQuality::medium);
    EXPECT_EQ(episodes().preferredEpisodeVariant(episode, series)->id(), u"msq-medium"_s);

    // A variant passed explicitly wins over the stored quality, which is still medium at this
    // point.
    const std::optional<MediaItem> low = episodes().episodeMediaItem(episode, series, variants.at(3));
    ASSERT_TRUE(low);
    EXPECT_EQ(low->id(), u"jf-jf-e1"_s);
    EXPECT_EQ(low->resolution(), u"low"_s);
    EXPECT_TRUE(low->subtitle()->endsWith(u"Low (480p)"_s));
    EXPECT_EQ(low->serverItemId(), u"e1"_s);
    // For a media server the series id is the server item id of the series, not the stream id 42
    // that the shell also carries.
    EXPECT_EQ(low->seriesId(), u"srv-s"_s);
    EXPECT_TRUE(low->plot());
    EXPECT_TRUE(EpisodePlayback::episodeItemIsPlayable(low));
    // A blank server id gives nothing.
    EXPECT_FALSE(episodes().episodeMediaItem(episodeOf(u"  "_s, 1, 4), series));
}

TEST_F(EpisodePlaybackTest, PreferredVariantAndTheStoredChoice) {
    const MediaItem series = seriesOf(u"s"_s, MediaOrigin::iptvM3u, u"m3"_s);
    // The first variant is the German one, yet v2 is expected, so the audio language weighs more
    // than the position. The two English ones tie and let the order decide.
    const SeriesEpisode episode = episodeOf(u"e"_s, 1, 2, std::nullopt,
                                            {variantOf(u"v1"_s, u"http://x/1"_s, {u"de"_s}),
                                             variantOf(u"v2"_s, u"http://x/2"_s, {u"en"_s}),
                                             variantOf(u"v3"_s, u"http://x/3"_s, {u"en"_s})});
    // The key is made of the series' stream id, the season and the episode number. The episode's
    // own id "e" is not part of it.
    EXPECT_EQ(EpisodePlayback::episodeVariantPreferenceKey(episode, series), u"ep:42:s1:e2"_s);
    // Equal scores: the earlier one wins.
    EXPECT_EQ(episodes().preferredEpisodeVariant(episode, series)->id(), u"v2"_s);
    // A stored choice that no longer exists is ignored.
    lib->startup().sectionState().preferredVodVariants.insert(u"ep:42:s1:e2"_s, u"gone"_s);
    EXPECT_EQ(episodes().preferredEpisodeVariant(episode, series)->id(), u"v2"_s);

    // The counter is attached only now, so that the single change expected below is the one made
    // by setting the preference.
    const auto changes = countChanges(*lib);
    // The variant passed in is a new object without audio languages. Its id is what gets stored
    // and is later matched against the episode's own variants.
    runTask(episodes().setPreferredEpisodeVariant(episode, series, variantOf(u"v3"_s, u"http://x/3"_s)));
    EXPECT_EQ(episodes().preferredEpisodeVariant(episode, series)->id(), u"v3"_s);
    EXPECT_EQ(*changes, 1);
    // Read back from the store, which shows that the choice was saved and does not just live in
    // the section state.
    EXPECT_EQ(runTask(lib->store().loadPreferredVodVariants()).value(u"ep:42:s1:e2"_s), u"v3"_s);
    // Without an explicit variant the item is built from the preferred one, so the stored choice
    // decides what plays.
    EXPECT_EQ(episodes().episodeMediaItem(episode, series)->playUrl(), u"http://x/3"_s);
}

TEST_F(EpisodePlaybackTest, AnXtreamVariantWithoutUrlBuildsTheXtreamAddress) {
    const MediaItem series = seriesOf(u"s"_s, MediaOrigin::iptvXtream, u"xa"_s);
    // The episode has an address on another host. The empty variant address must not fall back to
    // it: the result comes from the series' own source and the episode id 55.
    const SeriesEpisode episode = episodeOf(u"55"_s, 1, 1, u"http://elsewhere/e.mkv"_s);
    const std::optional<MediaItem> item =
        episodes().episodeMediaItem(episode, series, variantOf(u"v"_s, QString()));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->playUrl(), u"http://a.example:8080/series/55.mkv"_s);
}

TEST_F(EpisodePlaybackTest, HeaderLayersEndWithOneUserAgent) {
    // The series headers form the lower layer and the variant's headers go on top. Names are
    // matched without regard to case, so "user-agent" replaces the value of "User-Agent" and does
    // not end up beside it. The Referer has no counterpart in the variant and stays.
    const MediaItem series =
        seriesOf(u"s"_s, MediaOrigin::iptvM3u, u"m3"_s,
                 {.httpHeaders = {{u"User-Agent"_s, u"shell"_s}, {u"Referer"_s, u"r"_s}}});
    EpisodePlayVariant::Data v = variantOf(u"v"_s, u"http://x/v"_s).data();
    // The entry with the blank name has to be dropped; it does not appear in the expected map.
    v.httpHeaders = {{u"user-agent"_s, u"variant"_s}, {u" "_s, u"blank"_s}};
    const std::optional<MediaItem> item =
        episodes().episodeMediaItem(episodeOf(u"e"_s, 1, 1), series, EpisodePlayVariant(std::move(v)));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->httpHeaders(), (HeaderMap{{u"Referer"_s, u"r"_s}, {u"User-Agent"_s, u"variant"_s}}));
}

// The generic item takes the languages, torrent and headers of the first catalogue item with
// the episode's id, and follows the catalogue when it is replaced.
TEST_F(EpisodePlaybackTest, TheGenericItemTakesTheFirstCatalogueMatch) {
    const MediaItem series =
        seriesOf(u"s-m3"_s, MediaOrigin::iptvM3u, u"m3"_s,
                 {.audioLanguages = {u"en"_s}, .httpHeaders = {{u"Referer"_s, u"shell"_s}}});
    const SeriesEpisode episode = episodeOf(u"901"_s, 2, 3, u"http://m3.example/e.mp4"_s);
    MediaItem::Data first;
    first.audioLanguages = {u"fr"_s};
    first.torrentFile = u"first.torrent"_s;
    first.httpHeaders = {{u"Referer"_s, u"first"_s}};
    MediaItem::Data second;
    second.audioLanguages = {u"de"_s};
    second.httpHeaders = {{u"Referer"_s, u"second"_s}};
    // Placed first in the catalogue and with a different id, so that taking simply the first item
    // without comparing ids would fail the test.
    const MediaItem other = catalogItemOf(u"900"_s, u"http://x/900"_s);
    lib->setCatalog({other, catalogItemOf(u"901"_s, u"http://x/1"_s, first),
                     catalogItemOf(u"901"_s, u"http://x/2"_s, second)});
    std::optional<MediaItem> item = episodes().episodeMediaItem(episode, series);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->audioLanguages(), QStringList{u"fr"_s});
    EXPECT_EQ(item->torrentFile(), u"first.torrent"_s);
    EXPECT_EQ(item->httpHeaders(), (HeaderMap{{u"Referer"_s, u"first"_s}}));
    EXPECT_EQ(item->playUrl(), u"http://m3.example/e.mp4"_s);

    // Without the match the shell's languages and headers stand.
    lib->setCatalog({other});
    // The same call with the same arguments has to give a different answer now. A match remembered
    // from the earlier catalogue would still show "fr" and the torrent.
    item = episodes().episodeMediaItem(episode, series);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->audioLanguages(), QStringList{u"en"_s});
    EXPECT_FALSE(item->torrentFile());
    EXPECT_EQ(item->httpHeaders(), (HeaderMap{{u"Referer"_s, u"shell"_s}}));
}

// ---- credentials ----

TEST_F(EpisodePlaybackTest, XtreamCredentialsGoOnlyToTheSeriesOwnSourceAndHosts) {
    // The item itself carries an address without an account, and resolveXtreamStreamUrl adds the
    // account later. For source A, /series/901.mkv becomes /series/alice/p%2Fw%231/901.mkv, where
    // %2F is the slash, %23 the hash and the final 1 the last character of the password.
    const SeriesEpisode episode = episodeOf(u"901"_s, 2, 3);
    const MediaItem fromA =
        *episodes().episodeMediaItem(episode, seriesOf(u"sa"_s, MediaOrigin::iptvXtream, u"xa"_s));
    const MediaItem fromB =
        *episodes().episodeMediaItem(episode, seriesOf(u"sb"_s, MediaOrigin::iptvXtream, u"xb"_s));
    // Items can be stored and shown, so neither user name may appear in the address at this stage.
    for (const MediaItem& item : {fromA, fromB}) {
        EXPECT_FALSE(item.playUrl().contains(u"alice"_s)) << item.playUrl().toStdString();
        EXPECT_FALSE(item.playUrl().contains(u"bob"_s)) << item.playUrl().toStdString();
    }
    // The password's "/" and "#" are path segments, not separators.
    EXPECT_EQ(lib->sources().resolveXtreamStreamUrl(fromA),
              u"http://a.example:8080/series/alice/p%2Fw%231/901.mkv"_s);
    EXPECT_EQ(lib->sources().resolveXtreamStreamUrl(fromB), u"http://b.example/series/bob/bobpw/901.mkv"_s);
    // Same series and episode id, but B's item pointing at A's host: neither account goes out.
    const MediaItem crossed = fromB.copyWith({.playUrl = fromA.playUrl()});
    // The address comes back unchanged: the item's source is B, and the host is not one of B's.
    EXPECT_EQ(lib->sources().resolveXtreamStreamUrl(crossed), fromA.playUrl());
}

// ---- resolved view ----

TEST_F(EpisodePlaybackTest, ResolvedViewComesFromTheSeriesCachedDetails) {
    // The details id is the key under which the next line caches the seasons, and it is how the
    // resolved view finds them.
    const MediaItem series = seriesOf(u"s"_s, MediaOrigin::iptvM3u, u"m3"_s, {.detailsId = u"d-s"_s});
    cacheSeriesDetails(u"d-s"_s, {seasonOf(1, {rowOf(u"e1"_s, 1, 1, u"http://cached/e1"_s)})});
    EXPECT_EQ(episodes().resolvedEpisodeFor(episodeOf(u"e1"_s, 1, 1), series).playUrl(),
              u"http://cached/e1"_s);
    // An episode that is not among the cached rows comes back without an address, even though its
    // season is cached.
    EXPECT_EQ(episodes().resolvedEpisodeFor(episodeOf(u"e2"_s, 1, 2), series).playUrl(), std::nullopt);
    // The item is built from the resolved view. The episode passed in has no address, and an M3U
    // episode without one would otherwise give no item at all.
    EXPECT_EQ(episodes().episodeMediaItem(episodeOf(u"e1"_s, 1, 1), series)->playUrl(),
              u"http://cached/e1"_s);

    // A history item finds its variants through the series id.
    const MediaItem history = itemOf(u"e1"_s, MediaOrigin::iptvM3u, u"m3"_s, u"http://cached/e1"_s,
                                     {.seasonNumber = 1, .episodeNumber = 1, .seriesId = u"d-s"_s});
    // The history item carries only ids and numbers of its series. Its series id equals the
    // details key, and the variant is made from the address of the cached row.
    const QList<EpisodePlayVariant> variants = episodes().playVariantsForEpisodeItem(history);
    ASSERT_EQ(variants.size(), 1);
    EXPECT_EQ(variants.first().label(), u"Default"_s);
    EXPECT_TRUE(episodes().playVariantsForEpisodeItem(history.copyWith({.seriesId = u" "_s})).isEmpty());
}

// ---- custom catalogue resolve ----

class CatalogEpisodeTest : public EpisodePlaybackTest {
protected:
    // The two ids serve different ends: the stream id 42 is sent to the catalogue, while d-cs is
    // the key of the cached details.
    MediaItem series = seriesOf(u"cs"_s, MediaOrigin::customCatalog, u"cat"_s, {.detailsId = u"d-cs"_s});
};

TEST_F(CatalogEpisodeTest, ConcurrentResolvesShareOneRequest) {
    catalogs->items.insert(u"e1"_s, resultOf({catalogItemOf(u"e1"_s, u"http://cat/e1.mp4"_s)}));
    // Has to be set before the first resolve starts. Otherwise that one could be finished before
    // the second begins, and there would be nothing to share.
    catalogs->hold = std::make_shared<Promise<>>();
    // Both tasks are started before either is awaited. By the check below the first has run up to
    // the held request, and the second joins it.
    SharedTask<SeriesEpisode> first(episodes().resolveEpisodePlayback(episodeOf(u"e1"_s, 1, 1), series));
    SharedTask<SeriesEpisode> second(episodes().resolveEpisodePlayback(episodeOf(u"e1"_s, 1, 1), series));
    EXPECT_TRUE(episodes().episodeResolveInFlight(u"cat|ep|e1"_s));
    catalogs->hold->complete();
    const SeriesEpisode a = runTask(first.future());
    const SeriesEpisode b = runTask(second.future());
    // Two callers, one entry: the second call did not reach the client.
    EXPECT_EQ(catalogs->itemRequests, QStringList{u"e1"_s});
    EXPECT_EQ(a.playUrl(), u"http://cat/e1.mp4"_s);
    EXPECT_EQ(b.playUrl(), a.playUrl());
    // The in-flight entry has to go once the request ends, or later calls would wait on a task
    // that is already over.
    EXPECT_FALSE(episodes().episodeResolveInFlight(u"cat|ep|e1"_s));
    // The match's title replaces the episode's; one variant labelled "Default".
    EXPECT_EQ(a.title(), u"From the catalogue"_s);
    ASSERT_EQ(a.playVariants().size(), 1);
    EXPECT_EQ(a.playVariants().first().label(), u"Default"_s);
    // Resolved once: a later call answers from the cache, and the series is warm.
    runTask(episodes().resolveEpisodePlayback(episodeOf(u"e1"_s, 1, 1), series));
    EXPECT_EQ(catalogs->itemRequests.size(), 1);
    EXPECT_TRUE(episodes().isCustomCatalogSeriesWarm(series));
    // Two concurrent callers and one later call add up to a single step of the revision, because
    // only one result was stored.
    EXPECT_EQ(episodes().episodeResolveRevision(), 1);
    // The playable item joins the catalogue, saved through the write-behind.
    ASSERT_EQ(lib->catalog().size(), 1);
    EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::catalog));
}

TEST_F(CatalogEpisodeTest, VariantsFromTheFetchedItems) {
    const SeriesEpisode episode = episodeOf(u"e"_s, 1, 1);
    // The first entry of items also serves as the main item of the result, so its id decides
    // whether the result is about the episode itself.
    struct Case {
        const char* name;
        QList<MediaItem> items;
        QStringList labels;
    };
    // Labels are trimmed, so " 720p " gives "720p" and " VF " gives "VF". Of the four items in the
    // longest case the last has a blank address and is dropped, and the third has neither subtitle
    // nor resolution and gets the default. Two items with the same address make one variant.
    const QList<Case> cases{
        {"the episode itself, with resolution",
         {catalogItemOf(u"e"_s, u"http://u"_s, {.resolution = u" 720p "_s})},
         {u"720p"_s}},
        {"the episode itself, blank url", {catalogItemOf(u"e"_s, u" "_s)}, {}},
        {"one other item", {catalogItemOf(u"x"_s, u"http://u"_s)}, {u"Version"_s}},
        {"several, labelled by subtitle, resolution, default",
         {catalogItemOf(u"a"_s, u"http://a"_s, {.subtitle = u" VF "_s}),
          catalogItemOf(u"b"_s, u"http://b"_s, {.resolution = u"4K"_s}), catalogItemOf(u"c"_s, u"http://c"_s),
          catalogItemOf(u"d"_s, u" "_s)},
         {u"VF"_s, u"4K"_s, u"Version"_s}},
        {"same stream merged",
         {catalogItemOf(u"a"_s, u"http://a"_s), catalogItemOf(u"b"_s, u"http://a"_s)},
         {u"Version"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList labels;
        for (const EpisodePlayVariant& v :
             EpisodePlayback::variantsFromCatalogItemResult(resultOf(c.items), episode))
            labels.append(v.label());
        EXPECT_EQ(labels, c.labels);
    }
}

TEST_F(CatalogEpisodeTest, FailuresAreNotRememberedAndTheSecondItemCanGiveTheUrl) {
    // The error must not reach the caller: the resolve ends normally with the episode as it was,
    // still without an address.
    catalogs->itemError = u"catalogue down"_s;
    const SeriesEpisode episode = episodeOf(u"e1"_s, 1, 1);
    EXPECT_EQ(runTask(episodes().resolveEpisodePlayback(episode, series)).playUrl(), std::nullopt);
    EXPECT_FALSE(episodes().episodeResolveInFlight(u"cat|ep|e1"_s));
    // No answer: the episode comes back unchanged and nothing is cached.
    catalogs->itemError.reset();
    // The stub has no entry for e1 yet, so this is the "no answer" case. It sends a second
    // request, which shows that the failure before it was not kept.
    EXPECT_EQ(runTask(episodes().resolveEpisodePlayback(episode, series)).playUrl(), std::nullopt);
    // The fetched item has no URL of its own; its second item does.
    CustomCatalogItemResult r =
        resultOf({catalogItemOf(u"e1"_s, u" "_s), catalogItemOf(u"e1-hd"_s, u"http://hd"_s)});
    catalogs->items.insert(u"e1"_s, r);
    EXPECT_EQ(runTask(episodes().resolveEpisodePlayback(episode, series)).playUrl(), u"http://hd"_s);
    // One request each for the failure, the missing answer and the success.
    EXPECT_EQ(catalogs->itemRequests.size(), 3);
    // A non-catalogue series never asks.
    runTask(episodes().resolveEpisodePlayback(episode, seriesOf(u"m"_s, MediaOrigin::iptvM3u, u"m3"_s)));
    EXPECT_EQ(catalogs->itemRequests.size(), 3);
}

TEST_F(CatalogEpisodeTest, ResolvedEpisodesMergeIntoTheSeriesDetails) {
    // Both rows start without an address, so that a merge into the wrong row would show.
    cacheSeriesDetails(u"d-cs"_s, {seasonOf(1, {rowOf(u"e1"_s, 1, 1), rowOf(u"e2"_s, 1, 2)})});
    catalogs->items.insert(u"e2"_s, resultOf({catalogItemOf(u"e2"_s, u"http://cat/e2"_s, {.title = u""_s})}));
    runTask(episodes().resolveEpisodePlayback(episodeOf(u"e2"_s, 1, 2), series));
    const MediaDetails merged = lib->details().cache().detailsCache().value(u"d-cs"_s);
    // Index 1 is the row of e2, the episode that was resolved. Its neighbour e1 is checked next
    // and has to stay without an address.
    EXPECT_EQ(merged.seasons().first().episodes().at(1).playUrl(), u"http://cat/e2"_s);
    EXPECT_EQ(merged.seasons().first().episodes().at(0).playUrl(), std::nullopt);
    // The two resolved entries of one id from different sources: the first added wins.
    EXPECT_EQ(episodes().resolvedEpisodeCached(u"e2"_s)->playUrl(), u"http://cat/e2"_s);
}

TEST_F(CatalogEpisodeTest, SeasonLoadingFetchesOnlyMissingSeasons) {
    // Seasons 1 and 4 leave a gap, so that a newly loaded season simply added at the end would be
    // in the wrong place.
    cacheSeriesDetails(u"d-cs"_s, {seasonOf(1, {rowOf(u"a"_s, 1, 1)}), seasonOf(4, {rowOf(u"d"_s, 4, 1)})});
    // Season 1 is cached: no request.
    const std::optional<SeriesInfo> cached = runTask(episodes().ensureSeasonEpisodes(1, series));
    ASSERT_TRUE(cached);
    EXPECT_TRUE(catalogs->episodeRequests.isEmpty());
    // Season 3 lands between 1 and 4.
    catalogs->seasons = {seasonOf(3, {rowOf(u"c"_s, 3, 1)})};
    // The result holds the cached seasons together with the fetched one, not just the season that
    // was asked for.
    const std::optional<SeriesInfo> loaded = runTask(episodes().ensureSeasonEpisodes(3, series));
    ASSERT_TRUE(loaded);
    QList<int64_t> numbers;
    for (const SeriesSeason& s : loaded->seasons())
        numbers.append(s.seasonNumber());
    EXPECT_EQ(numbers, (QList<int64_t>{1, 3, 4}));
    ASSERT_EQ(catalogs->episodeRequests.size(), 1);
    // The catalogue is asked with the series' stream id and not with its details id.
    EXPECT_EQ(catalogs->episodeRequests.first().itemId, u"42"_s);
    EXPECT_EQ(catalogs->episodeRequests.first().query.season, 3);
    // Season loading asks for a plain, complete listing: no resolving and no page limit. The bulk
    // page sets both.
    EXPECT_FALSE(catalogs->episodeRequests.first().query.resolve);
    EXPECT_FALSE(catalogs->episodeRequests.first().query.limit);
}

TEST_F(CatalogEpisodeTest, NoPlayableEditionGivesTheUnplayableItem) {
    // A copy taken before the call. It does not follow later changes to the section state, so the
    // comparison at the end is a real one.
    const QMap<QString, QString> before = lib->startup().sectionState().preferredVodVariants;
    const std::optional<MediaItem> item =
        runTask(episodes().ensureEpisodePlayable(episodeOf(u"e9"_s, 1, 9), series));
    ASSERT_TRUE(item);
    // An item is still returned, but it has no usable address. The caller therefore has to test
    // episodeItemIsPlayable and not just whether there is an item.
    EXPECT_FALSE(EpisodePlayback::episodeItemIsPlayable(item));
    EXPECT_EQ(lib->startup().sectionState().preferredVodVariants, before);
}

TEST_F(CatalogEpisodeTest, TheLastEpisodeOfSeasonOneLeadsIntoSeasonTwoOnceItIsLoaded) {
    // Navigation is handed only the episode item, so the series is placed in the catalogue under
    // the stream id that the item carries as its series id.
    lib->setCatalog({series});
    cacheSeriesDetails(u"d-cs"_s, {seasonOf(1, {rowOf(u"a"_s, 1, 1, u"http://cat/a.mp4"_s),
                                                rowOf(u"b"_s, 1, 2, u"http://cat/b.mp4"_s)})});
    // The answer the stub gives once season 2 is asked for. It is not in the cache at this point.
    catalogs->seasons = {seasonOf(
        2, {rowOf(u"c"_s, 2, 1, u"http://cat/c.mp4"_s), rowOf(u"d"_s, 2, 2, u"http://cat/d.mp4"_s)})};
    EpisodeNavigation& nav = lib->details().navigation();
    const std::optional<MediaItem> last =
        episodes().episodeMediaItem(episodeOf(u"b"_s, 1, 2, u"http://cat/b.mp4"_s), series);
    ASSERT_TRUE(last);
    // Episode b is the last row of the cached season, so there is no successor to be found without
    // a request. The step loads season 2 and takes its first row.
    const std::optional<MediaItem> next = runTask(nav.nextEpisodeItem(*last));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id(), u"c"_s);
    EXPECT_EQ(next->seasonNumber(), 2);
    EXPECT_EQ(next->playUrl(), u"http://cat/c.mp4"_s);
    ASSERT_EQ(catalogs->episodeRequests.size(), 1);
    EXPECT_EQ(catalogs->episodeRequests.first().itemId, u"42"_s);
    EXPECT_EQ(catalogs->episodeRequests.first().query.season, 2);
    // Season 2 is held now: it leads on within itself and back into season 1 without a request.
    const std::optional<MediaItem> after = runTask(nav.nextEpisodeItem(*next));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->id(), u"d"_s);
    // Going back from the first episode of season 2 leads to the last episode of season 1, not to
    // its first.
    const std::optional<MediaItem> back = runTask(nav.previousEpisodeItem(*next));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id(), u"b"_s);
    EXPECT_EQ(catalogs->episodeRequests.size(), 1);
    // Season loading finds the season that navigation fetched, so both work on the same cached
    // details.
    EXPECT_EQ(runTask(episodes().ensureSeasonEpisodes(2, series)).has_value(), true);
    EXPECT_EQ(catalogs->episodeRequests.size(), 1);
}

TEST_F(CatalogEpisodeTest, ALanguageSwitchTakesTheVariantListingItElseAMultiOne) {
    lib->setCatalog({series});
    // The id is also the label and part of the address. That lets the loop below rebuild the
    // expected address from the stored variant id alone.
    const auto variant = [](QString id, QStringList audio, QStringList subtitles) {
        return EpisodePlayVariant({.id = id,
                                   .label = id,
                                   .playUrl = u"http://cat/e1-"_s + id + u".mp4"_s,
                                   .audioLanguages = std::move(audio),
                                   .subtitleLanguages = std::move(subtitles)});
    };
    // " Multi " and " FR " are written with blanks and capitals on purpose, because the variants'
    // own languages have to be normalised as well as the requested one.
    const QList<EpisodePlayVariant> variants{
        variant(u"en"_s, {u"en"_s}, {}), variant(u"multi"_s, {u" Multi "_s}, {}),
        variant(u"fr"_s, {u" FR "_s}, {u"fr"_s}), variant(u"de"_s, {u"de"_s}, {})};
    SeriesEpisodeDetails row({.id = u"e1"_s,
                              .episodeNumber = 1,
                              .seasonNumber = 1,
                              .title = u"Pilot"_s,
                              .playVariants = variants});
    cacheSeriesDetails(u"d-cs"_s, {seasonOf(1, {row})});
    // The same season is cached again under the stream id, since episode items carry 42 as their
    // series id and not d-cs.
    cacheSeriesDetails(u"42"_s, {seasonOf(1, {row})});
    const SeriesEpisode pilot = episodeOf(u"e1"_s, 1, 1, std::nullopt, variants);
    // The English variant is the one playing, and each case below starts from this same item.
    const std::optional<MediaItem> playing = episodes().episodeMediaItem(pilot, series, variants[0]);
    ASSERT_TRUE(playing);
    ASSERT_EQ(playing->playUrl(), u"http://cat/e1-en.mp4"_s);

    // A variant that lists the language is taken first, and the multi one only when no variant
    // lists it. English is listed, but only by the variant already playing, so the answer is
    // nothing and not multi. The multi variant has no subtitle languages, so it does not help a
    // subtitle request for "it".
    const struct {
        const char* name;
        bool audio;
        QString language;
        QString playUrl; // empty: nothing to switch to
    } cases[] = {
        {"spaces and capitals", true, u"  Fr "_s, u"http://cat/e1-fr.mp4"_s},
        {"a listed language comes before multi", true, u"de"_s, u"http://cat/e1-de.mp4"_s},
        {"unlisted: the multi variant", true, u"it"_s, u"http://cat/e1-multi.mp4"_s},
        {"only the playing variant has it, no other edition", true, u"en"_s, QString()},
        {"subtitles are their own list", false, u"fr"_s, u"http://cat/e1-fr.mp4"_s},
        {"no subtitles and no multi among them", false, u"it"_s, QString()},
        {"blank", true, u"  "_s, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because an earlier successful switch has already left a stored
        // choice behind.
        const QMap<QString, QString> before = lib->startup().sectionState().preferredVodVariants;
        const std::optional<MediaItem> got =
            runTask(lib->details().navigation().switchToLanguageEdition(c.audio, *playing, c.language));
        EXPECT_EQ(got ? got->playUrl() : QString(), c.playUrl);
        if (!got) {
            // When there is nothing to switch to, the earlier choice has to survive untouched.
            EXPECT_EQ(lib->startup().sectionState().preferredVodVariants, before);
            continue;
        }
        EXPECT_EQ(got->id(), u"e1"_s);
        // The choice is remembered for this episode.
        const QString key = EpisodePlayback::episodeVariantPreferenceKey(pilot, series);
        EXPECT_EQ(u"http://cat/e1-"_s + lib->startup().sectionState().preferredVodVariants.value(key) +
                      u".mp4"_s,
                  c.playUrl);
    }
}

// ---- bulk resolve and prefetch ----

TEST_F(CatalogEpisodeTest, BulkPageSizeAndOffsetAreClamped) {
    struct Case {
        int pageSize;
        int offset;
        int limit;
        int sentOffset;
    };
    // Page sizes are kept between 1 and 24 and negative offsets become 0. So 50 is sent as 24, 0
    // as 1, and the offset -3 as 0, while 10 and the offset 5 go through unchanged.
    for (const Case& c : {Case{50, 0, 24, 0}, Case{0, 5, 1, 5}, Case{10, -3, 10, 0}}) {
        SCOPED_TRACE(c.pageSize);
        catalogs->episodeRequests.clear();
        // The count is 0 because the stub holds no seasons. Only the query that was sent matters
        // here.
        EXPECT_EQ(runTask(episodes().bulkResolveSeasonEpisodes(c.pageSize, 1, series, c.offset)), 0);
        ASSERT_EQ(catalogs->episodeRequests.size(), 1);
        const CatalogEpisodesQuery& q = catalogs->episodeRequests.first().query;
        EXPECT_TRUE(q.resolve);
        EXPECT_EQ(q.limit, c.limit);
        EXPECT_EQ(q.offset, c.sentOffset);
    }
    // Not a catalogue series: nothing asked.
    catalogs->episodeRequests.clear();
    EXPECT_EQ(
        runTask(episodes().bulkResolveSeasonEpisodes(10, 1, seriesOf(u"m"_s, MediaOrigin::iptvM3u, u"m3"_s))),
        0);
    EXPECT_TRUE(catalogs->episodeRequests.isEmpty());
}

TEST_F(CatalogEpisodeTest, BulkStoresEpisodesWithStreamsUnderOneGateAndOneRequest) {
    // The first row has a blank title, the second no address and the third both. Two of the three
    // can be stored.
    catalogs->seasons = {seasonOf(1, {rowOf(u"e1"_s, 1, 1, u"http://cat/e1"_s, u" "_s), rowOf(u"e2"_s, 1, 2),
                                      rowOf(u"e3"_s, 1, 3, u"http://cat/e3"_s)})};
    catalogs->hold = std::make_shared<Promise<>>();
    const auto changes = countChanges(*lib);
    // The two calls ask for different offsets, yet the second joins the request of the first for
    // the same season. It reports the same two episodes and sends nothing for offset 20.
    SharedTask<int> first(episodes().bulkResolveSeasonEpisodes(10, 1, series, 0));
    SharedTask<int> second(episodes().bulkResolveSeasonEpisodes(10, 1, series, 20));
    catalogs->hold->complete();
    EXPECT_EQ(runTask(first.future()), 2);
    EXPECT_EQ(runTask(second.future()), 2);
    EXPECT_EQ(catalogs->episodeRequests.size(), 1);
    EXPECT_EQ(lib->quietDepth(), 0);
    // Two calls and two stored episodes still end in one notification, because changes are held
    // back until the quiet gate opens again.
    EXPECT_EQ(*changes, 1);
    // A blank title without a cached counterpart: "Episode <n>"; no stream: not stored.
    EXPECT_EQ(episodes().customCatalogEpisodeCached(u"cat|ep|e1"_s)->title(), u"Episode 1"_s);
    EXPECT_FALSE(episodes().customCatalogEpisodeCached(u"cat|ep|e2"_s));
    EXPECT_TRUE(episodes().isCustomCatalogSeriesWarm(series));
}

TEST_F(CatalogEpisodeTest, PrefetchUsesOneWorkerWhenColdAndUpToThreeWhenWarm) {
    QList<SeriesEpisode> five;
    for (int i = 1; i <= 5; ++i) {
        const QString id = u"e"_s + QString::number(i);
        five.append(episodeOf(id, 1, i));
        // Each episode has an answer ready, so the number of requests shows what the prefetch
        // chose to ask and not what the catalogue could give.
        catalogs->items.insert(id, resultOf({catalogItemOf(id, u"http://cat/"_s + id)}));
    }
    EXPECT_FALSE(episodes().isCustomCatalogSeriesWarm(series));
    // Five episodes and four workers are offered, but a cold series gets a single request, for the
    // first episode. Its success is what makes the series warm.
    runTask(episodes().prefetchEpisodePlayback(five, series, 4));
    EXPECT_EQ(catalogs->itemRequests, QStringList{u"e1"_s});

    // Warm now; two pending of the rest (repeats skipped) with a wish for ten workers: two run.
    EXPECT_TRUE(episodes().isCustomCatalogSeriesWarm(series));
    catalogs->hold = std::make_shared<Promise<>>();
    // Cleared so that the cold run does not count towards the measurement below.
    catalogs->maxRunning = 0;
    const auto changes = countChanges(*lib);
    // Of the four entries e1 is already resolved and e2 appears twice, which leaves e2 and e3. The
    // number of workers is also bounded by what is pending, so a wish for ten gives two.
    SharedTask<> prefetch(
        episodes().prefetchEpisodePlayback({five.at(1), five.at(2), five.at(1), five.at(0)}, series, 10));
    // Read while the promise is still open, so both workers are seen waiting at the same time.
    EXPECT_EQ(catalogs->running, 2);
    // The gate is closed for as long as the prefetch runs, not just at the moment a result is
    // stored.
    EXPECT_GT(lib->quietDepth(), 0);
    catalogs->hold->complete();
    runTask(prefetch.future());
    EXPECT_EQ(catalogs->maxRunning, 2);
    // One request from the cold run and two from the warm one. Neither e1 nor e2 is asked again,
    // and e4 and e5 were not part of the second call.
    EXPECT_EQ(catalogs->itemRequests, (QStringList{u"e1"_s, u"e2"_s, u"e3"_s}));
    EXPECT_EQ(lib->quietDepth(), 0);
    EXPECT_EQ(*changes, 1);
}

TEST_F(CatalogEpisodeTest, OverlappingPrefetchesEndWithTheGateOpenAndOneNotification) {
    // Another series of the same source, so the two prefetches have no episode in common and no
    // request to share.
    const MediaItem other = seriesOf(u"other"_s, MediaOrigin::customCatalog, u"cat"_s, {.streamId = u"77"_s});
    catalogs->items.insert(u"e1"_s, resultOf({catalogItemOf(u"e1"_s, u"http://cat/e1"_s)}));
    catalogs->items.insert(u"o1"_s, resultOf({catalogItemOf(u"o1"_s, u"http://cat/o1"_s)}));
    catalogs->hold = std::make_shared<Promise<>>();
    const auto changes = countChanges(*lib);
    SharedTask<> first(episodes().prefetchEpisodePlayback({episodeOf(u"e1"_s, 1, 1)}, series));
    SharedTask<> second(episodes().prefetchEpisodePlayback({episodeOf(u"o1"_s, 1, 1)}, other));
    // The depth counts one for each running prefetch. A plain flag would open the gate as soon as
    // the first of them ended, while the other was still storing results.
    EXPECT_EQ(lib->quietDepth(), 2);
    catalogs->hold->complete();
    runTask(first.future());
    runTask(second.future());
    EXPECT_EQ(lib->quietDepth(), 0);
    // The depth goes from 2 over 1 to 0, and the held-back changes are announced once at the end.
    EXPECT_EQ(*changes, 1);
    // The notifications are merged but the revision is not: it grows by one for each of the two
    // stored episodes.
    EXPECT_EQ(episodes().episodeResolveRevision(), 2);
}

TEST_F(CatalogEpisodeTest, AFailedOrEmptyBulkPageStoresNothing) {
    catalogs->episodesError = u"catalogue down"_s;
    // The thrown error ends as a count of 0, so the caller cannot tell a failed page from an empty
    // one.
    EXPECT_EQ(runTask(episodes().bulkResolveSeasonEpisodes(5, 2, series)), 0);
    catalogs->episodesError.reset();
    EXPECT_EQ(runTask(episodes().bulkResolveSeasonEpisodes(5, 3, series)), 0);
    // The gate has to open again after a failure too. A depth left above 0 would go on holding
    // back notifications.
    EXPECT_EQ(lib->quietDepth(), 0);
    EXPECT_FALSE(episodes().isCustomCatalogSeriesWarm(series));
    // The failed page was not remembered: the same season is asked again.
    catalogs->seasons = {seasonOf(2, {rowOf(u"f1"_s, 2, 1, u"http://cat/f1"_s)})};
    EXPECT_EQ(runTask(episodes().bulkResolveSeasonEpisodes(5, 2, series)), 1);
    // The failed page of season 2, the empty page of season 3 and the repeated page of season 2.
    EXPECT_EQ(catalogs->episodeRequests.size(), 3);
}

TEST_F(CatalogEpisodeTest, WarmthFromAnyPlayableEpisodeOfTheSameSource) {
    // A series that is not from a custom catalogue counts as warm from the start, with nothing
    // resolved.
    EXPECT_TRUE(episodes().isCustomCatalogSeriesWarm(seriesOf(u"m"_s, MediaOrigin::iptvM3u, u"m3"_s)));
    catalogs->items.insert(u"o1"_s, resultOf({catalogItemOf(u"o1"_s, u"http://cat/o1"_s)}));
    const MediaItem other = seriesOf(u"other"_s, MediaOrigin::customCatalog, u"cat"_s, {.streamId = u"77"_s});
    runTask(episodes().resolveEpisodePlayback(episodeOf(u"o1"_s, 1, 1), other));
    // Nothing of this series itself was resolved. The playable episode of the other series is
    // enough, because both belong to the source "cat".
    EXPECT_TRUE(episodes().isCustomCatalogSeriesWarm(series));
}

} // namespace
} // namespace zelv::test

// The metadata enrichment as the program builds it, over a TMDB of ours on 127.0.0.1 installed
// as the service's address: with TMDB chosen and a key set the match action is offered, a search
// lists TMDB's rows, a picked row gives the film's TMDB details, a film without a match id is
// found by its cleaned title, a series gains TMDB's episode stills, and a key TMDB refuses fails
// the key test.

#include "app/startup/program_library.h"
#include "library/details/details_cache.h"
#include "library/details/enrichment.h"
#include "library/details/library_details.h"
#include "support/fake_json_server.h"
#include "support/log_capture.h"
#include "support/tmdb_fixtures.h"

namespace zelv::test {
namespace {

class ProgramEnrichment : public ProgramLibrary {
protected:
    void serve() override {
        ProgramLibrary::serve();
        xtream.setList("get_vod_info", R"({"info":{"plot":"A hacker learns.","genre":"Action"},
            "movie_data":{"stream_id":11}})");
        tmdb::serve(tmdbServer, "good-key");
        TmdbServiceSettings hosts;
        hosts.apiBase = QUrl(tmdbServer.baseUrl());
        hosts.imageBase = QUrl(u"https://img.test"_s);
        TmdbServiceSettings::install(hosts);
    }
    FakeJsonServer tmdbServer;
};

TEST_F(ProgramEnrichment, TmdbDetailsReachTheLibrary) {
    start();
    const IptvSource x = runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s,
                                                                u"alice"_s, u"s3cret"_s, SourceAddOptions{}));
    ASSERT_TRUE(settleLiveFill(x.id()));
    lib->applyStoredMetadataSettings(MetadataSettings({.provider = MetadataProviderId::tmdb}));
    runTask(lib->saveTmdbCredentials(TmdbCredentials(u"wrong"_s)));
    EXPECT_FALSE(runTask(lib->testTmdb()));
    runTask(lib->saveTmdbCredentials(TmdbCredentials(u" good-key "_s)));
    EXPECT_TRUE(runTask(lib->testTmdb()));
    Enrichment& enrichment = lib->details().enrichment();

    EXPECT_TRUE(enrichment.isMetadataEnricherAvailable());
    const QList<MetadataSearchHit> rows = runTask(enrichment.searchMetadata(u"The Matrix"_s));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].externalId, u"603"_s);

    MediaItem::Data d{.id = u"film-11"_s,
                      .title = u"EN | The.Matrix.1999.1080p.BluRay"_s,
                      .playUrl = xtream.baseUrl() + u"/movie/alice/s3cret/11.mp4"_s,
                      .origin = MediaOrigin::iptvXtream};
    d.streamId = u"11"_s;
    d.sourceId = x.id();
    const MediaItem film(d);
    runTask(enrichment.applyMetadataMatch(film, rows[0].externalId, rows[0].type));
    ASSERT_TRUE(lib->details().cache().detailsCache().contains(u"tmdb-movie-603"_s));
    const MediaDetails matched = lib->details().cache().detailsCache().value(u"tmdb-movie-603"_s);
    EXPECT_EQ(matched.plot(), u"A hacker learns what the world really is."_s);
    EXPECT_EQ(matched.trailerKey(), u"vKQi3bBA1y8"_s);
    ASSERT_FALSE(matched.cast().isEmpty());
    EXPECT_EQ(matched.cast()[0].name(), u"Lana Wachowski"_s);
    EXPECT_EQ(matched.cast()[0].order(), -20);

    // A title without ids is found by its cleaned title.
    MediaItem::Data other{.id = u"film-12"_s,
                          .title = u"EN | The.Matrix.1999.1080p.BluRay"_s,
                          .playUrl = u"http://127.0.0.1:9/12.mp4"_s,
                          .origin = MediaOrigin::iptvM3u};
    tmdbServer.clearRequests();
    const std::optional<MediaDetails> found =
        runTask(lib->details().cache().loadMediaDetails(MediaItem(other)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->tmdbId(), 603);
    EXPECT_GE(tmdbServer.count("/3/search/"), 1);

    // A series gains TMDB's episode stills and texts.
    const SeriesInfo info(
        {.seriesId = u"42"_s,
         .name = u"Game of Thrones"_s,
         .seasons = {SeriesSeason(
             {.seasonNumber = 1,
              .name = u"Season 1"_s,
              .episodes = {SeriesEpisode(
                  {.id = u"e1"_s, .episodeNumber = 1, .seasonNumber = 1, .title = u"Episode 1"_s})}})}});
    MediaItem::Data s{.id = u"series-42"_s, .title = u"Game of Thrones"_s, .kind = MediaKind::series};
    s.tmdbId = 1399;
    const SeriesInfo art = runTask(enrichment.enrichSeriesEpisodeArt(MediaItem(s), info, std::nullopt));
    EXPECT_EQ(art.seasons()[0].episodes()[0].thumbnailUrl(), u"https://img.test/t/p/w300/e1.jpg"_s);
    EXPECT_EQ(tmdbServer.count("/3/tv/1399/season/1"), 1);

    // Every request carried the key as its first parameter.
    for (const FakeJsonServer::SeenRequest& r : tmdbServer.requests())
        EXPECT_EQ(r.query.rfind("api_key=good-key", 0), 0u) << r.path;
}

} // namespace
} // namespace zelv::test

// The metadata enrichment as the program builds it, no provider client in this build: with TMDB
// chosen and a key set there is no match action, a search answers nothing, a film's details
// come from its Xtream server's info, series art only from the source, a collection holds the
// given title only, and the sources summary line names the metadata stand-in.

#include "app/startup/program_library.h"
#include "library/details/details_cache.h"
#include "library/details/enrichment.h"
#include "library/details/library_details.h"
#include "support/log_capture.h"

namespace zelv::test {
namespace {

class ProgramEnrichment : public ProgramLibrary {
protected:
    void serve() override {
        ProgramLibrary::serve();
        xtream.setList("get_vod_info", R"({"info":{"tmdb_id":"603","plot":"A hacker learns.",
            "genre":"Action","movie_image":"http://img.test/603.jpg"},"movie_data":{"stream_id":11}})");
    }
};

TEST_F(ProgramEnrichment, WithoutProviderClientsDetailsComeFromTheSource) {
    start();
    const IptvSource x = runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s,
                                                                u"alice"_s, u"s3cret"_s, SourceAddOptions{}));
    ASSERT_TRUE(settleLiveFill(x.id()));
    lib->applyStoredMetadataSettings(MetadataSettings({.provider = MetadataProviderId::tmdb}));
    lib->applyStoredTmdbCredentials(TmdbCredentials(u"a-key"_s));
    Enrichment& enrichment = lib->details().enrichment();

    EXPECT_FALSE(enrichment.isMetadataEnricherAvailable());
    EXPECT_TRUE(runTask(enrichment.searchMetadata(u"The Matrix"_s)).isEmpty());

    MediaItem::Data d{.id = u"film-11"_s,
                      .title = u"The Matrix (1999)"_s,
                      .playUrl = xtream.baseUrl() + u"/movie/alice/s3cret/11.mp4"_s,
                      .origin = MediaOrigin::iptvXtream};
    d.streamId = u"11"_s;
    d.sourceId = x.id();
    const MediaItem film(d);
    runTask(enrichment.applyMetadataMatch(film, u"603"_s, u"movie"_s));
    EXPECT_TRUE(lib->details().cache().detailsCache().isEmpty()) << "no provider, no match";

    const MediaItem done = runTask(enrichment.enrichVodItem(film));
    EXPECT_EQ(done.plot(), u"A hacker learns."_s);
    EXPECT_EQ(done.tmdbId(), 603);
    ASSERT_TRUE(lib->details().cache().detailsCache().contains(u"tmdb-movie-603"_s));
    EXPECT_EQ(lib->details().cache().detailsCache().value(u"tmdb-movie-603"_s).plot(), u"A hacker learns."_s);
    EXPECT_EQ(xtream.requests("get_vod_info"), 1);

    // Series art stays the source's; a collection holds the given title only.
    const SeriesInfo info(
        {.seriesId = u"42"_s,
         .name = u"Show"_s,
         .seasons = {SeriesSeason(
             {.seasonNumber = 1,
              .name = u"Season 1"_s,
              .episodes = {SeriesEpisode(
                  {.id = u"e1"_s, .episodeNumber = 1, .seasonNumber = 1, .title = u"Episode 1"_s})}})}});
    MediaItem::Data s{.id = u"series-42"_s, .title = u"Show"_s, .kind = MediaKind::series};
    s.tmdbId = 42;
    const SeriesInfo art = runTask(enrichment.enrichSeriesEpisodeArt(MediaItem(s), info, std::nullopt));
    EXPECT_EQ(art.seasons()[0].episodes()[0].title(), u"Episode 1"_s);
    EXPECT_EQ(art.seasons()[0].episodes()[0].thumbnailUrl(), std::nullopt);
    runTask(enrichment.ensureTmdbCollection(2344, u"The Matrix Collection"_s, film.id()));
    const QList<LibraryCollection> collections = lib->startup().sectionState().collections;
    ASSERT_EQ(collections.size(), 1);
    EXPECT_EQ(collections[0].mediaItemIds(), (QStringList{film.id()}));
    EXPECT_EQ(collections[0].name(), u"The Matrix Collection"_s);

    LogCapture log;
    lib->logSourcesFeatureSummary(u"bootstrap"_s);
    const QStringList lines = log.messages(u"sources");
    ASSERT_EQ(lines.size(), 1);
    const QString field = lines[0].mid(lines[0].lastIndexOf(u"unavailable=") + 12);
    EXPECT_TRUE(field.split(u',').contains(u"metadata"_s)) << lines[0].toStdString();
}

} // namespace
} // namespace zelv::test

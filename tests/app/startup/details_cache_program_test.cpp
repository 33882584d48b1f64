// The details cache through the program's library: an Xtream film whose server info names a TMDB
// id is cached under that id; after dispose (which awaits the write) a new start of the same
// profile answers it from the stored cache without asking the server. The summary line names
// the segment services the build lacks.

#include "app/startup/program_library.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "support/log_capture.h"

namespace zelv::test {
namespace {

class ProgramDetailsCache : public ProgramLibrary {
protected:
    void serve() override {
        ProgramLibrary::serve();
        xtream.setVodInfo("501", R"({"info":{"tmdb_id":"603","plot":"A hacker learns the truth.",
                                             "genre":"Action, Science Fiction","releasedate":"1999-03-31",
                                             "youtube_trailer":"vKQi3bBA1y8","cast":"Keanu Reeves, Carrie-Anne Moss"},
                                     "movie_data":{"stream_id":501}})");
    }

    MediaItem film(const QString& sourceId) const {
        return MediaItem({.id = u"xtream-vod-501"_s,
                          .title = u"The Matrix (1999)"_s,
                          .playUrl = xtream.baseUrl() + u"/movie/501.mkv"_s,
                          .kind = MediaKind::vod,
                          .origin = MediaOrigin::iptvXtream,
                          .streamId = u"501"_s,
                          .sourceId = sourceId});
    }
};

TEST_F(ProgramDetailsCache, AFilmsServerInfoIsCachedUnderItsTmdbIdAndStoredAcrossStarts) {
    LogCapture log;
    start();
    const QStringList summary = log.messages(u"sources").filter(u"summary"_s);
    ASSERT_FALSE(summary.isEmpty());
    // The segment and metadata services are built; only the missing clients are named.
    const QString field = summary.last().mid(summary.last().lastIndexOf(u"unavailable=") + 12);
    EXPECT_FALSE(field.split(u',').contains(u"segments"_s)) << summary.last().toStdString();
    EXPECT_FALSE(field.split(u',').contains(u"metadata"_s)) << summary.last().toStdString();

    const IptvSource x = runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s,
                                                                u"alice"_s, u"s3cret"_s, {}));
    ASSERT_TRUE(settleLiveFill(x.id()));
    const std::optional<MediaDetails> got = runTask(lib->details().cache().loadMediaDetails(film(x.id())));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id(), u"tmdb-movie-603"_s);
    EXPECT_EQ(got->plot(), u"A hacker learns the truth."_s);
    EXPECT_EQ(got->genres(), (QStringList{u"Action"_s, u"Science Fiction"_s}));
    EXPECT_EQ(got->cast().size(), 2);
    EXPECT_EQ(xtream.requests("get_vod_info"), 1);
    EXPECT_TRUE(lib->details().cache().detailsCache().contains(u"tmdb-movie-603"_s));

    // Dispose awaits the write; the next start of the profile reads it back.
    runTask(lib->dispose());
    lib.reset();
    start();
    const MediaItem completed = film(x.id()).copyWith({.detailsId = u"tmdb-movie-603"_s, .tmdbId = 603});
    const std::optional<MediaDetails> cached = lib->details().cache().detailsFor(completed);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->plot(), u"A hacker learns the truth."_s);
    EXPECT_EQ(cached->trailerKey(), u"vKQi3bBA1y8"_s);
    // A title that now has its TMDB id and plot is answered by the cache alone.
    const MediaItem withPlot = completed.copyWith({.plot = u"A hacker learns the truth."_s});
    EXPECT_EQ(runTask(lib->details().cache().loadMediaDetails(withPlot))->id(), u"tmdb-movie-603"_s);
    EXPECT_EQ(xtream.requests("get_vod_info"), 1);
}

} // namespace
} // namespace zelv::test

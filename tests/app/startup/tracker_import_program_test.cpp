// A series' tracker status through the program's library: a SIMKL sync left a status (watching,
// 3 of 6, next S02E01 halfway) and a guessed next episode numbered in season 1. Loading the
// series' seasons from its Xtream server marks the first season watched on the loaded series,
// puts S02E01 in the history and on Continue Watching, and drops the guess that names no real
// episode. Everything stays across a new composition; a second load writes nothing.

#include "app/startup/program_library.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/history/history_theme.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "models/tracker_status_entry.h"
#include "services/metadata/local_recommender.h"
#include "storage/stores/library_store.h"
#include "support/log_capture.h"

#include <string>

namespace zelv::test {
namespace {

// Two seasons of three episodes; episode ids are <season><episode> after the series id.
std::string seriesInfo42() {
    std::string episodes;
    for (int s = 1; s <= 2; ++s) {
        episodes += (s > 1 ? "," : "") + std::string("\"") + std::to_string(s) + "\":[";
        for (int e = 1; e <= 3; ++e)
            episodes += (e > 1 ? "," : "") + std::string(R"({"id":"42)") + std::to_string(s) +
                        std::to_string(e) + R"(","episode_num":)" + std::to_string(e) + R"(,"title":"S)" +
                        std::to_string(s) + "E" + std::to_string(e) + R"(","container_extension":"mkv"})";
        episodes += "]";
    }
    return R"({"info":{"name":"Forty-Two","plot":"A show"},"episodes":{)" + episodes + "}}";
}

class ProgramTrackerImport : public ProgramLibrary {
protected:
    void serve() override {
        ProgramLibrary::serve();
        xtream.setSeriesCategories(R"([{"category_id":"20","category_name":"Shows"}])");
        xtream.setSeries(R"([{"series_id":42,"name":"Forty-Two","category_id":"20"}])");
        xtream.setSeriesInfo("42", seriesInfo42());
        xtream.setVodCategories(R"([{"category_id":"30","category_name":"Films"}])");
        xtream.setVodStreams(R"([{"stream_id":43,"name":"Forty-Three","category_id":"30"}])");
    }

    MediaItem series42(const QString& sourceId) const {
        MediaItem::Data d;
        d.id = u"series-42"_s;
        d.title = u"Forty-Two"_s;
        d.kind = MediaKind::series;
        d.origin = MediaOrigin::iptvXtream;
        d.sourceId = sourceId;
        d.streamId = u"42"_s;
        d.seriesId = u"42"_s;
        d.tmdbId = 1399;
        return MediaItem(std::move(d));
    }

    const MediaItem* inHistory(const QString& id) const {
        for (const MediaItem& m : lib->history().history())
            if (m.id() == id) return &m;
        return nullptr;
    }
};

TEST_F(ProgramTrackerImport, SeriesLoadAppliesItsStatus) {
    {
        LibraryStore store(u"p1"_s);
        runTask(store.saveTrackerStatuses(
            {TrackerStatusEntry(u"simkl"_s, TrackerStatusKind::watching, u"Forty-Two"_s,
                                {.tmdbId = 1399,
                                 .progress = 0.5,
                                 .seasonNumber = 2,
                                 .episodeNumber = 1,
                                 .watchedEpisodes = 3,
                                 .totalEpisodes = 6,
                                 .updatedAt = DateTime::utc(2026, 2, 20)})}));
        MediaItem::Data guess;
        guess.id = u"tracker-ep:42:s1e5"_s;
        guess.title = u"Forty-Two · S01E05"_s;
        guess.seasonNumber = 1;
        guess.episodeNumber = 5;
        guess.seriesId = u"42"_s;
        guess.lastWatchedAt = DateTime::utc(2026, 2, 19);
        guess.tags = {u"continue-up-next"_s, u"tracker-guess"_s};
        runTask(store.saveHistory({MediaItem(std::move(guess))}));
    }
    start();
    ASSERT_TRUE(lib->startup().bootstrapDeferredDone());
    SourceAddOptions add;
    add.epgEnabled = false;
    const IptvSource a = runTask(
        lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"A"_s, u"alice"_s, u"s3cret"_s, add));
    ASSERT_TRUE(settleLiveFill(a.id()));
    const MediaItem series = series42(a.id());
    ASSERT_TRUE(inHistory(u"tracker-ep:42:s1e5"_s));

    const auto checkApplied = [&] {
        const MediaItem* next = inHistory(u"4221"_s);
        ASSERT_TRUE(next);
        EXPECT_DOUBLE_EQ(next->progress(), 0.5);
        EXPECT_EQ(next->seriesId(), u"42");
        EXPECT_FALSE(inHistory(u"tracker-ep:42:s1e5"_s));
        // The watched marks are the loaded series', not the history's.
        for (const QString& id : {u"4211"_s, u"4212"_s, u"4213"_s}) {
            EXPECT_TRUE(lib->history().isTrackerWatchedEpisode(series, id)) << id.toStdString();
            EXPECT_FALSE(inHistory(id)) << id.toStdString();
        }
        EXPECT_FALSE(lib->history().isTrackerWatchedEpisode(series, u"4221"_s));
        EXPECT_EQ(lib->history().history().size(), 1);
        const QList<MediaItem>& shelf = lib->history().continueWatching();
        ASSERT_EQ(shelf.size(), 1);
        EXPECT_EQ(shelf.first().seasonNumber(), 2);
        EXPECT_EQ(shelf.first().episodeNumber(), 1);
    };
    {
        LogCapture log;
        const SeriesInfo info = runTask(lib->details().series().loadSeriesInfo(series));
        ASSERT_EQ(info.seasons().size(), 2);
        const QStringList lines = log.messages(u"tracker");
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith(u"merge source=simkl entries=1 changed=true"))
            << lines.first().toStdString();
        checkApplied();
    }

    // The write-behind reaches the store by the awaited dispose; a new composition reads it.
    runTask(lib->dispose());
    lib.reset();
    start();
    ASSERT_TRUE(lib->startup().bootstrapDeferredDone());
    {
        LogCapture log;
        const SeriesInfo info = runTask(lib->details().series().loadSeriesInfo(series));
        ASSERT_EQ(info.seasons().size(), 2);
        EXPECT_EQ(log.messages(u"tracker"), QStringList{u"merge source=simkl entries=1 changed=false"_s});
        checkApplied();
    }
    const QList<MediaItem> stored = runTask(LibraryStore(u"p1"_s).loadHistory());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id(), u"4221");
}

// The user finished S01E01 here, which queued S01E02 next; then watched S01E02 and S01E03 on
// the phone, so SIMKL says 3 of 6 without naming the next one. Loading the series moves the
// next episode on to S02E01: Continue Watching and the series' resume choice drop the stale
// S01E02. A finished show stays out of the recommendations though the history holds none of it.
TEST_F(ProgramTrackerImport, EpisodesWatchedElsewhereMoveTheNextOneOn) {
    {
        LibraryStore store(u"p1"_s);
        runTask(store.saveTrackerStatuses(
            {TrackerStatusEntry(u"simkl"_s, TrackerStatusKind::watching, u"Forty-Two"_s,
                                {.tmdbId = 1399,
                                 .watchedEpisodes = 3,
                                 .totalEpisodes = 6,
                                 .updatedAt = DateTime::utc(2026, 2, 10)})}));
        const auto episode = [](const QString& id, int64_t e, double progress, DateTime at,
                                QStringList tags) {
            MediaItem::Data d;
            d.id = id;
            d.title = u"S1E"_s + QString::number(e);
            d.kind = MediaKind::vod;
            d.seasonNumber = 1;
            d.episodeNumber = e;
            d.seriesId = u"42"_s;
            d.progress = progress;
            d.lastWatchedAt = at;
            d.tags = std::move(tags);
            return MediaItem(std::move(d));
        };
        runTask(
            store.saveHistory({episode(u"4212"_s, 2, 0, DateTime::utc(2026, 2, 15), {u"continue-up-next"_s}),
                               episode(u"4211"_s, 1, 1.0, DateTime::utc(2026, 2, 14), {})}));
    }
    start();
    ASSERT_TRUE(lib->startup().bootstrapDeferredDone());
    SourceAddOptions add;
    add.epgEnabled = false;
    const IptvSource a = runTask(
        lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"A"_s, u"alice"_s, u"s3cret"_s, add));
    ASSERT_TRUE(settleLiveFill(a.id()));
    const MediaItem series = series42(a.id());
    const auto shelfEpisode = [&] {
        const QList<MediaItem>& shelf = lib->history().continueWatching();
        return shelf.size() == 1 ? QStringLiteral("S%1E%2")
                                       .arg(shelf.first().seasonNumber().value_or(0))
                                       .arg(shelf.first().episodeNumber().value_or(0))
                                 : QString::number(shelf.size()) + u" cards"_s;
    };
    ASSERT_EQ(shelfEpisode(), u"S1E2");

    const SeriesInfo info = runTask(lib->details().series().loadSeriesInfo(series));
    ASSERT_EQ(info.seasons().size(), 2);
    EXPECT_EQ(shelfEpisode(), u"S2E1");
    const std::optional<MediaItem> resume = lib->history().resumeEpisodeForSeries(series);
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->id(), u"4221");
    // The stale entry is not played here: the history keeps it, only the choice skips it.
    EXPECT_TRUE(inHistory(u"4212"_s));
    EXPECT_TRUE(lib->history().trackerFinishedKeys().isEmpty());

    // In My List the show is a candidate of the recommendations while it is being watched.
    runTask(lib->history().toggleWatchlist(series));
    const auto recommended = [&] {
        QStringList keys;
        for (const MediaItem& m : lib->home().recommendations().recommendations())
            keys << LocalRecommender::tasteIdentityKey(m);
        return keys;
    };
    ASSERT_TRUE(recommended().contains(LocalRecommender::tasteIdentityKey(series)))
        << recommended().join(u',').toStdString();

    // The show finished on the tracker: every episode marked, none in the history.
    lib->startup().sectionState().trackers.statuses = {
        TrackerStatusEntry(u"simkl"_s, TrackerStatusKind::completed, u"Forty-Two"_s,
                           {.tmdbId = 1399, .watchedEpisodes = 6, .totalEpisodes = 6})};
    runTask(lib->details().series().loadSeriesInfo(series));
    EXPECT_EQ(lib->history().trackerFinishedKeys(),
              QSet<QString>{LocalRecommender::tasteIdentityKey(series)});
    EXPECT_EQ(shelfEpisode(), u"0 cards");
    EXPECT_FALSE(recommended().contains(LocalRecommender::tasteIdentityKey(series)))
        << recommended().join(u',').toStdString();
}

} // namespace
} // namespace zelv::test

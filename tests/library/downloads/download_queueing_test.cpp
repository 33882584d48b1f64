// Queueing downloads over a recording manager: the episodes after the one watched (the ahead
// count clamped, once per episode, none after the last), a failed episode queued again and a
// live one not, and the new episodes of My List series after a sync (a baseline first, the
// known ids kept whatever the settings, only the new ones queued). The known ids are written
// only once the deferred start-up has loaded them.

#include "library/core/library_test_env.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/downloads/library_downloads.h"
#include "library/history/history_theme.h"
#include "library/startup/startup_theme.h"
#include "services/downloads/download_manager.h"
#include "storage/stores/library_store.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Keeps what it is asked to queue as queued tasks; every item is eligible.
class RecordingManager final : public DownloadManager {
public:
    bool available() const override { return true; }
    void setHttpClient(HttpClientPtr) override {}
    void onNetworkChanged() override {}
    void setUnmeteredNetworkTest(std::function<bool()>) override {}
    void setTorrentService(std::shared_ptr<TorrentStreamService>) override {}
    void setListener(const void*, std::function<void()>) override {}
    void removeListener(const void*) override {}
    bool isEligible(const MediaItem&, const QString&) const override { return true; }
    QCoro::Task<DownloadTask> enqueue(MediaItem item, QString address) override {
        queued.append(item.id());
        DownloadTask task{.id = u"t"_s + QString::number(m_tasks.size()), .item = item, .remoteUrl = address};
        m_tasks.prepend(task);
        co_return task;
    }
    QList<DownloadTask> tasks() const override { return m_tasks; }
    void setStatus(const QString& itemId, DownloadStatus status) {
        for (DownloadTask& t : m_tasks)
            if (t.item.id() == itemId) t.status = status;
    }
    QStringList queued;

private:
    QList<DownloadTask> m_tasks;
};

class DownloadQueueing : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        startLibrary();
    }
    // A new library (and manager) on the profile, started up to the end of its deferred stage.
    void startLibrary() {
        if (lib) runTask(lib->dispose());
        manager = std::make_shared<RecordingManager>();
        LibraryProviderOptions o = options();
        o.downloads = manager;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        runTask(lib->startup().bootstrap());
        timers.advance(std::chrono::milliseconds(48));
        runTask(lib->startup().bootstrapDeferredFinished());
        showSeasons({{1, 3}, {2, 2}});
    }
    void TearDown() override {
        if (lib) runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    // The series "show" of source "src" with these seasons (number, episode count).
    void showSeasons(const QList<std::pair<int, int>>& shape) {
        QList<SeriesSeasonDetails> seasons;
        for (const auto& [number, count] : shape) {
            QList<SeriesEpisodeDetails> rows;
            for (int e = 1; e <= count; ++e)
                rows.append(
                    SeriesEpisodeDetails({.id = u"s%1e%2"_s.arg(number).arg(e),
                                          .episodeNumber = e,
                                          .seasonNumber = number,
                                          .title = u"Chapter %1"_s.arg(e),
                                          .playUrl = u"http://media.test/s%1e%2.mkv"_s.arg(number).arg(e)}));
            seasons.append(
                SeriesSeasonDetails({.seasonNumber = number, .name = u"Season"_s, .episodes = rows}));
        }
        shell = MediaItem({.id = u"show"_s,
                           .title = u"The Show"_s,
                           .playUrl = QString(),
                           .kind = MediaKind::series,
                           .origin = MediaOrigin::url,
                           .streamId = u"show"_s,
                           .sourceId = u"src"_s});
        lib->setCatalog({shell});
        lib->details().cache().setDetailsCache(DetailsMap{
            {u"show"_s, MediaDetails({.id = u"show"_s, .title = u"The Show"_s, .seasons = seasons})}});
    }
    MediaItem watching(int season, int number) {
        MediaItem::Data d{.id = u"s%1e%2"_s.arg(season).arg(number),
                          .title = u"Chapter"_s,
                          .playUrl = u"http://media.test/x.mkv"_s,
                          .kind = MediaKind::vod,
                          .origin = MediaOrigin::url};
        d.seasonNumber = season;
        d.episodeNumber = number;
        d.seriesId = u"show"_s;
        return MediaItem(d);
    }
    void settings(bool ahead, int64_t count, bool newOnUpdate = false) {
        DownloadSettings::Fields f;
        f.downloadAheadWhileWatching = ahead;
        f.downloadAheadCount = count;
        f.downloadNewOnUpdate = newOnUpdate;
        lib->startup().sectionState().downloadSettings = DownloadSettings(f);
    }
    LibraryDownloads& downloads() { return lib->downloads(); }
    // A new library (and manager) on the profile, its deferred stage not yet run.
    void startLibraryBeforeDeferred() {
        if (lib) runTask(lib->dispose());
        manager = std::make_shared<RecordingManager>();
        LibraryProviderOptions o = options();
        o.downloads = manager;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        runTask(lib->startup().bootstrap());
    }

    std::shared_ptr<RecordingManager> manager = std::make_shared<RecordingManager>();
    std::unique_ptr<LibraryProvider> lib;
    MediaItem shell;
};

TEST_F(DownloadQueueing, DownloadAheadTakesTheClampedCountOncePerEpisode) {
    struct Case {
        const char* name;
        bool on;
        int64_t count;
        int season, episode;
        QStringList queued;
    };
    const Case cases[] = {
        {"off", false, 2, 1, 1, {}},
        {"two, into the next season", true, 2, 1, 3, {u"s2e1"_s, u"s2e2"_s}},
        {"0 counts as 1", true, 0, 1, 1, {u"s1e2"_s}},
        {"25 counts as 10: the rest of the series",
         true,
         25,
         1,
         1,
         {u"s1e2"_s, u"s1e3"_s, u"s2e1"_s, u"s2e2"_s}},
        {"the last episode has none after it", true, 2, 2, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startLibrary();
        settings(c.on, c.count);
        const MediaItem item = watching(c.season, c.episode);
        EXPECT_EQ(runTask(downloads().enqueueDownloadAhead(item)), c.queued.size());
        EXPECT_EQ(manager->queued, c.queued);
        // Once per episode: the second ask does nothing.
        EXPECT_EQ(runTask(downloads().enqueueDownloadAhead(item)), 0);
        EXPECT_EQ(manager->queued, c.queued);
    }
}

TEST_F(DownloadQueueing, OnlyEpisodesWithoutALiveTaskAreQueued) {
    const SeriesInfo info = runTask(lib->details().series().loadSeriesInfo(shell));
    EXPECT_EQ(runTask(downloads().enqueueDownloadRemainingInSeason(shell, info, 1, 2)), 2);
    EXPECT_EQ(manager->queued, (QStringList{u"s1e2"_s, u"s1e3"_s}));
    manager->setStatus(u"s1e2"_s, DownloadStatus::failed);
    manager->setStatus(u"s1e3"_s, DownloadStatus::completed);
    // The failed one again; the finished one and the new ones of season 2.
    EXPECT_EQ(runTask(downloads().enqueueDownloadEntireSeries(shell, info)), 4);
    EXPECT_EQ(manager->queued,
              (QStringList{u"s1e2"_s, u"s1e3"_s, u"s1e1"_s, u"s1e2"_s, u"s2e1"_s, u"s2e2"_s}));
    EXPECT_EQ(runTask(downloads().enqueueDownloadEntireSeries(shell, info)), 0);
}

TEST_F(DownloadQueueing, NewEpisodesOfMyListSeriesAfterABaseline) {
    runTask(lib->history().toggleWatchlist(shell));
    settings(false, 2, true);
    // The first look records the episodes and queues nothing.
    EXPECT_EQ(runTask(downloads().refreshWatchlistSeriesDownloads(u"src"_s)), 0);
    EXPECT_EQ(lib->startup().sectionState().knownEpisodeIds.value(u"show"_s).size(), 5);
    EXPECT_EQ(runTask(lib->store().loadKnownEpisodeIds()).value(u"show"_s).size(), 5);
    // Another source's sync leaves the series alone.
    showSeasons({{1, 3}, {2, 3}});
    EXPECT_EQ(runTask(downloads().refreshWatchlistSeriesDownloads(u"other"_s)), 0);
    EXPECT_EQ(runTask(downloads().refreshWatchlistSeriesDownloads(u"src"_s)), 1);
    EXPECT_EQ(manager->queued, QStringList{u"s2e3"_s});
    // Off: nothing is queued, but the ids are still recorded.
    settings(false, 2, false);
    showSeasons({{1, 3}, {2, 4}});
    EXPECT_EQ(runTask(downloads().refreshWatchlistSeriesDownloads(u"src"_s)), 0);
    EXPECT_EQ(manager->queued, QStringList{u"s2e3"_s});
    EXPECT_TRUE(lib->startup().sectionState().knownEpisodeIds.value(u"show"_s).contains(u"s2e4"_s));
}

// A sync that ends before the deferred start-up has loaded the known ids waits for them: taken
// for a first look, the stored baseline would be replaced and the new episode never queued.
TEST_F(DownloadQueueing, ASyncBeforeTheDeferredLoadWaitsForTheStoredIds) {
    runTask(lib->history().toggleWatchlist(shell));
    DownloadSettings::Fields f;
    f.downloadNewOnUpdate = true;
    runTask(downloads().saveDownloadSettings(DownloadSettings(f)));
    EXPECT_EQ(runTask(downloads().refreshWatchlistSeriesDownloads(u"src"_s)), 0);
    ASSERT_EQ(runTask(lib->store().loadKnownEpisodeIds()).value(u"show"_s).size(), 5);

    startLibraryBeforeDeferred();
    showSeasons({{1, 3}, {2, 3}});
    QCoro::Task<int> refresh = downloads().refreshWatchlistSeriesDownloads(u"src"_s);
    EXPECT_FALSE(refresh.isReady());
    EXPECT_TRUE(manager->queued.isEmpty());
    timers.advance(std::chrono::milliseconds(48));
    runTask(lib->startup().bootstrapDeferredFinished());
    showSeasons({{1, 3}, {2, 3}});
    EXPECT_EQ(runTask(std::move(refresh)), 1);
    EXPECT_EQ(manager->queued, QStringList{u"s2e3"_s});
    EXPECT_EQ(runTask(lib->store().loadKnownEpisodeIds()).value(u"show"_s).size(), 6);
}

} // namespace
} // namespace zelv::test

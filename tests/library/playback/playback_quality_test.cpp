// Switching to another stream of the same title on the scripted engine: a media server's quality
// (the pick becomes the profile's default), the edition reopened at the same relative place,
// and the retune count that keeps the session loading.

#include "library/playback/playback_quality.h"

#include "library/playback/playback_test_env.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Builds a film as a media server delivers it. The id also serves as the server's item id and the
// file name, and the resolution text carries the stream quality, so "medium" is read back as that
// quality.
MediaItem serverFilm(const QString& id, std::optional<QString> resolution) {
    MediaItem::Data d = makeItem(id, u"http://127.0.0.1:1/"_s + id + u".mkv"_s).data();
    d.origin = MediaOrigin::jellyfin;
    d.serverItemId = id;
    d.resolution = std::move(resolution);
    return MediaItem(d);
}

class PlaybackQualityTest : public PlaybackTestEnv {
protected:
    // A new object for each call. Whatever must last between calls, such as the retune count, is
    // kept in the provider's state.
    PlaybackQuality quality() { return PlaybackQuality(*playback); }
    // Settings are saved after the next frame.
    void finish(QCoro::Task<> task) {
        auto run = start(std::move(task));
        // Each round presents a frame, runs idle work and moves time by 20 ms. The limit of 50
        // rounds, one second of fake time, turns a task that hangs into a failure instead of an
        // endless loop.
        for (int i = 0; i < 50 && !run->done; ++i) {
            scheduler.presentFrame();
            scheduler.runIdle();
            advance(20ms);
        }
        ASSERT_TRUE(run->done);
        // A task that throws is also marked done, so without this a failed task would look like a
        // success.
        if (run->error) std::rethrow_exception(run->error);
    }
    QStringList opened() {
        QStringList urls;
        for (const QString& line : engines->last()->calls())
            if (line.startsWith(u"open "_s)) urls << line;
        return urls;
    }
};

TEST_F(PlaybackQualityTest, ALowerServerQualityReopensTheItemAndBecomesTheDefault) {
    runTask(playback->open(serverFilm(u"m"_s, u"medium"_s), true));
    EXPECT_TRUE(quality().canPickMediaServerQuality());
    EXPECT_EQ(playback->mediaServerStreamQuality(), MediaServerStreamQuality::medium);
    EXPECT_EQ(quality().nextLowerMediaServerQuality(), MediaServerStreamQuality::low);
    engines->last()->reportDuration(100s);
    engines->last()->reportPosition(40s);
    settle();
    const int epoch = playback->openEpoch();
    finish(playback->tryLowerMediaServerQuality());
    // Only growth is checked, since it proves the reopen without fixing how many epochs a retune
    // uses.
    EXPECT_GT(playback->openEpoch(), epoch);
    EXPECT_EQ(playback->item()->resolution(), u"low"_s);
    EXPECT_EQ(library->mediaServerStreamQuality(), MediaServerStreamQuality::low);
    EXPECT_EQ(playback->state().qualityRetuneDepth, 0);
    EXPECT_FALSE(playback->isLoading());

    // At the lowest quality nothing is offered and nothing happens.
    runTask(playback->open(serverFilm(u"d"_s, u"dataSaver"_s), true));
    // An empty result stands for "no lower step". The attempt below must then leave the epoch
    // alone, because a reopen would interrupt the film for nothing.
    EXPECT_FALSE(quality().nextLowerMediaServerQuality());
    const int before = playback->openEpoch();
    finish(quality().tryLowerMediaServerQuality());
    EXPECT_EQ(playback->openEpoch(), before);

    // A playlist item with a server id and no address of its own counts as a server stream; a
    // plain film does not.
    MediaItem::Data m3u = makeItem(u"p"_s, QString()).data();
    m3u.serverItemId = u"42"_s;
    EXPECT_TRUE(PlaybackProvider::isMediaServerPlayback(MediaItem(m3u)));
    runTask(playback->open(makeItem(u"f"_s, u"http://127.0.0.1:1/f.mp4"_s), true));
    EXPECT_FALSE(quality().canPickMediaServerQuality());
}

TEST_F(PlaybackQualityTest, AnEditionOpensAtTheSameRelativePlace) {
    // The film lasts 100 s, so the position in seconds is also the percentage. 50 s gives 0.5, 99
    // s would give 0.99 but is held at 0.94, and 2.5 s would give 0.025 but is raised to 0.03. One
    // second is too early to count, so the edition keeps its own 0.25.
    const struct {
        const char* name;
        std::chrono::milliseconds at;
        double want;
    } cases[] = {
        {"one second in: the edition's own progress", 1s, 0.25},
        {"halfway", 50s, 0.5},
        {"near the end: held inside the resume window", 99s, 0.94},
        {"just past the start: held at 3 %", 2500ms, 0.03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round ended on the other edition, so each one opens the first film again.
        runTask(playback->open(makeItem(u"hd"_s, u"http://127.0.0.1:1/hd.mp4"_s), true));
        engines->last()->reportDuration(100s);
        engines->last()->reportPosition(c.at);
        // Lets the reported duration and position reach the provider before the switch reads them.
        settle();
        const MediaItem edition =
            makeItem(u"uhd"_s, u"http://127.0.0.1:1/uhd.mp4"_s).copyWith({.progress = 0.25});
        runTask(quality().openEditionKeepingPosition(edition));
        ASSERT_TRUE(playback->item());
        EXPECT_EQ(playback->itemId(), u"uhd"_s);
        EXPECT_NEAR(playback->item()->progress(), c.want, 1e-9);
    }
}

TEST_F(PlaybackQualityTest, EpisodesAndChannelsHaveNoEditionsAndRetunesAreCounted) {
    MediaItem::Data ep = makeItem(u"e"_s, u"http://127.0.0.1:1/e.mp4"_s).data();
    // Season, episode and series id make this an episode, which has no editions to offer even
    // though it is a film-like item with its own address.
    ep.seasonNumber = 1;
    ep.episodeNumber = 2;
    ep.seriesId = u"s"_s;
    runTask(playback->open(MediaItem(ep), true));
    EXPECT_TRUE(quality().editionQualitySiblings().isEmpty());
    runTask(playback->open(makeItem(u"l"_s, u"http://127.0.0.1:1/l.ts"_s, MediaKind::live), true));
    EXPECT_TRUE(quality().editionQualitySiblings().isEmpty());
    // With no item at all the answer is an empty list too, so callers need no check of their own.
    runTask(playback->stop());
    EXPECT_TRUE(quality().editionQualitySiblings().isEmpty());

    // Two retunes at once: loading until the last one ends.
    Promise<> first;
    Promise<> second;
    // The promise is a parameter and not a capture: a coroutine copies its parameters into its
    // frame, while captures would vanish with the temporary lambda at the end of this statement.
    // The copy shares its state with the original, so completing first below resumes the task.
    auto a = start(quality().runQualityRetune([](Promise<> p) -> QCoro::Task<> { co_await p; }(first)));
    auto b = start(quality().runQualityRetune([](Promise<> p) -> QCoro::Task<> { co_await p; }(second)));
    EXPECT_EQ(playback->state().qualityRetuneDepth, 2);
    EXPECT_TRUE(playback->isLoading());
    // The count goes from 2 to 1, so the session still loads. A plain flag would have been cleared
    // here while the second retune was running.
    first.complete();
    settle();
    EXPECT_TRUE(a->done);
    EXPECT_TRUE(playback->isLoading());
    second.complete();
    settle();
    EXPECT_TRUE(b->done);
    EXPECT_FALSE(playback->isLoading());
}

} // namespace
} // namespace zelv::test

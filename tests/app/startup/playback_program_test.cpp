// Playback through the program's library and player engine: a playlist of a channel and films
// served by nginx, synced, then played in libmpv with no picture output. Files are made by
// ffmpeg in the test's folder; the session's waits run on the injected clock, moved in small
// steps while libmpv works in real time.

#include "app/startup/program_library.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/playback/player_errors.h"
#include "library/live/live_pages.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_provider.h"
#include "storage/vod/vod_catalog_db.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace zelv::test {
namespace {

bool ffmpegInstalled() {
    return !QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty();
}

// Twenty seconds of a test picture and tone, in the container the file name asks for.
bool makeMedia(const QString& path, const QStringList& codecs, bool video = true) {
    QDir().mkpath(QFileInfo(path).path());
    QStringList args{u"-v"_s, u"error"_s, u"-y"_s};
    if (video) args << u"-f"_s << u"lavfi"_s << u"-i"_s << u"testsrc=duration=20:size=160x120:rate=10"_s;
    args << u"-f"_s << u"lavfi"_s << u"-i"_s << u"sine=duration=20"_s << codecs << path;
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

class ProgramPlayback : public ProgramLibrary {
protected:
    void SetUp() override {
        if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
        ProgramLibrary::SetUp();
    }
    void TearDown() override {
        if (playback) {
            playback->dispose();
            spinUntil([&] { return engineGone(); });
        }
        playback.reset();
        ProgramLibrary::TearDown();
    }

    void serve() override {
        const QString root = nginx->root();
        ASSERT_TRUE(
            makeMedia(root + u"/movie/film.mp4"_s, {u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s,
                                                    u"-c:a"_s, u"aac"_s, u"-movflags"_s, u"+faststart"_s}));
        ASSERT_TRUE(makeMedia(root + u"/live/1.ts"_s,
                              {u"-c:v"_s, u"mpeg2video"_s, u"-c:a"_s, u"mp2"_s, u"-f"_s, u"mpegts"_s}));
        ASSERT_TRUE(makeMedia(root + u"/audio/song.aac"_s, {u"-c:a"_s, u"aac"_s}, false));
        ASSERT_TRUE(makeMedia(root + u"/audio/song.mp3"_s, {u"-c:a"_s, u"libmp3lame"_s}, false));
        QFile page(root + u"/movie/page.mp4"_s);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<!DOCTYPE html><html><head><title>Not here</title></head><body><p>This is a web page, "
                   "not a film.</p></body></html>\n");
        page.close();
        QFile list(root + u"/list.m3u"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(("#EXTM3U\n"
                    "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\n" +
                    nginx->url(u"live/1.ts"_s).toUtf8() +
                    "\n"
                    "#EXTINF:-1 tvg-id=\"nine\" group-title=\"News\",Nine\n" +
                    nginx->url(u"live/u/secret/9.ts"_s).toUtf8() +
                    "\n"
                    "#EXTINF:-1 group-title=\"Movies\",A Film (2020)\n" +
                    nginx->url(u"movie/film.mp4"_s).toUtf8() +
                    "\n"
                    "#EXTINF:-1 group-title=\"Movies\",A Page (2021)\n" +
                    nginx->url(u"movie/page.mp4"_s).toUtf8() + "\n"));
        list.close();
    }

    // Adds and syncs the playlist, then builds the playback state as the program does.
    void startPlayback() {
        start();
        const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
        ASSERT_TRUE(spinUntil([&] { return synced(m3u.id()); }));
        playback = composePlayback(*lib);
        ASSERT_TRUE(playback);
    }

    MediaItem channelNamed(const QString& title) {
        for (const MediaItem& c : runTask(lib->live().pages().pageLiveChannels({.limit = 50})))
            if (c.title() == title) return c;
        ADD_FAILURE() << "no channel " << title.toStdString();
        return MediaItem();
    }
    MediaItem filmNamed(const QString& title) {
        for (const MediaItem& f : runTask(lib->vodDb().pageItems({})))
            if (f.title().startsWith(title)) return f;
        ADD_FAILURE() << "no film " << title.toStdString();
        return MediaItem();
    }

    // Runs a session operation to its end: the injected clock moves 40 ms at a time while the
    // loop turns, so the session's polls see libmpv's progress.
    void run(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
            }
            *flag = true;
        }(std::move(task), done);
        ASSERT_TRUE(stepUntil([&] { return *done; }));
    }
    bool stepUntil(const std::function<bool()>& cond) {
        const QDeadlineTimer deadline(60000);
        while (!cond() && !deadline.hasExpired()) {
            timers.advance(milliseconds(40));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return cond();
    }
    bool engineGone() const { return playback && !playback->state().player; }

    std::unique_ptr<PlaybackProvider> playback;
};

TEST_F(ProgramPlayback, AChannelPlaysAndTicksAndStopReleasesTheEngine) {
    startPlayback();
    run(playback->open(channelNamed(u"One"_s), true));
    ASSERT_FALSE(playback->error()) << playback->error()->toStdString();
    ASSERT_TRUE(stepUntil([&] { return playback->playing(); }));
    EXPECT_TRUE(playback->isExpanded());
    EXPECT_TRUE(playback->liveChannel());
    const auto first = playback->position();
    ASSERT_TRUE(stepUntil([&] { return playback->position() > first + milliseconds(500); }));
    EXPECT_FALSE(playback->isLoading());

    run(playback->stop());
    EXPECT_FALSE(playback->hasCurrentItem());
    EXPECT_FALSE(playback->state().player);
    EXPECT_EQ(playback->position(), milliseconds(0));
    EXPECT_FALSE(lib->playbackActive());
}

TEST_F(ProgramPlayback, AnEngineMadeAheadPlaysTheFirstFilmAndGivesWayToOtherOptions) {
    startPlayback();
    const MediaItem film = filmNamed(u"A Film"_s);
    ASSERT_TRUE(playback->prewarmEngine());
    const PlayerEngine* made = playback->state().player.get();
    ASSERT_NE(made, nullptr);
    const int revision = playback->engineRevision();
    EXPECT_FALSE(playback->prewarmEngine()) << "one engine at a time";
    ASSERT_TRUE(stepUntil([&] { return !playback->engine().engineSetupPending(); }));

    // The first open plays in the engine made ahead.
    run(playback->open(film, true));
    ASSERT_FALSE(playback->error()) << playback->error()->toStdString();
    ASSERT_TRUE(stepUntil([&] { return playback->playing() && playback->position() > milliseconds(0); }));
    EXPECT_EQ(playback->state().player.get(), made);
    EXPECT_EQ(playback->engineRevision(), revision);
    // Nothing is made ahead while a session runs.
    EXPECT_FALSE(playback->prewarmEngine());
    run(playback->stop());
    EXPECT_FALSE(playback->state().player);

    // Made ahead, then the decoder setting changes: the open makes an engine with the new one.
    ASSERT_TRUE(playback->prewarmEngine());
    runTask(lib->saveSoftwareVideoDecoder(true));
    const int before = playback->engineRevision();
    run(playback->open(film, true));
    ASSERT_FALSE(playback->error()) << playback->error()->toStdString();
    EXPECT_GT(playback->engineRevision(), before);
    EXPECT_FALSE(playback->engine().enginePrewarmed());
    EXPECT_TRUE(stepUntil([&] { return playback->playing() && playback->position() > milliseconds(0); }));
}

TEST_F(ProgramPlayback, AFilmHalfWatchedStartsHalfway) {
    startPlayback();
    const MediaItem film = filmNamed(u"A Film"_s);
    run(playback->open(film.copyWith({.progress = 0.5}), true));
    ASSERT_FALSE(playback->error()) << playback->error()->toStdString();
    ASSERT_TRUE(stepUntil([&] { return playback->playing(); }));
    // Twenty seconds long: the start lies at ten.
    EXPECT_GE(playback->position(), milliseconds(9000));
    EXPECT_LT(playback->position(), milliseconds(15000));
    EXPECT_EQ(playback->item()->duration().has_value(), true);
}

TEST_F(ProgramPlayback, AudioFilesPlay) {
    startPlayback();
    for (const QString& path : {u"audio/song.aac"_s, u"audio/song.mp3"_s}) {
        MediaItem::Data d;
        d.id = path;
        d.title = path;
        d.playUrl = nginx->url(path);
        d.kind = MediaKind::network;
        run(playback->open(MediaItem(d), true));
        ASSERT_FALSE(playback->error()) << path.toStdString() << ": " << playback->error()->toStdString();
        EXPECT_TRUE(stepUntil([&] {
            return playback->playing() && playback->position() > milliseconds(200);
        })) << path.toStdString();
    }
}

TEST_F(ProgramPlayback, AMissingStreamFailsFatallyWithoutItsSecretAndPlaysOnRetryOnceThere) {
    startPlayback();
    run(playback->open(channelNamed(u"Nine"_s), true));
    // The open's own wait or the error path after it, whichever the engine's report reaches first;
    // the end of the file ("loading failed") may come before the stream's own failure.
    ASSERT_TRUE(stepUntil([&] { return playback->error() && isFatalStreamOpenFailure(*playback->error()); }))
        << playback->error().value_or(QString()).toStdString();
    const QString shown = *playback->error();
    EXPECT_FALSE(shown.contains(u"secret"_s)) << shown.toStdString();
    EXPECT_TRUE(isFatalStreamOpenFailure(shown)) << shown.toStdString();
    EXPECT_FALSE(playback->opening());
    for (const QString& line : ZelvLog::instance().recentLines())
        EXPECT_FALSE(line.contains(u"/u/secret/"_s)) << line.toStdString();

    // The file appears; the retry plays it.
    ASSERT_TRUE(QDir().mkpath(nginx->root() + u"/live/u/secret"_s));
    ASSERT_TRUE(QFile::copy(nginx->root() + u"/live/1.ts"_s, nginx->root() + u"/live/u/secret/9.ts"_s));
    run(playback->retry());
    EXPECT_TRUE(stepUntil([&] { return playback->playing(); }));
    EXPECT_FALSE(playback->error()) << playback->error().value_or(QString()).toStdString();
}

TEST_F(ProgramPlayback, AWebPageNamedLikeAFilmShowsAnError) {
    startPlayback();
    run(playback->open(filmNamed(u"A Page"_s), true));
    ASSERT_TRUE(stepUntil([&] { return playback->error().has_value(); }));
    EXPECT_EQ(playback->position(), milliseconds(0));
    EXPECT_FALSE(playback->isLoading());
    EXPECT_FALSE(playback->error()->isEmpty());
}

} // namespace
} // namespace zelv::test

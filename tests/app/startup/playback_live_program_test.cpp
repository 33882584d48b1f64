// Live playback through the program's library and player engine: a playlist whose "Alpha"
// family holds a live HLS stream that ffmpeg writes while the test runs and a dead copy, plus a
// transport stream served at its real rate; and an Xtream server behind nginx whose channel
// replays from an archive that ffmpeg made. libmpv plays with no picture output; the session's
// waits run on the injected clock, moved in small steps while libmpv works in real time.

#include "app/startup/program_library.h"
#include "library/guide/library_catchup.h"
#include "library/history/history_theme.h"
#include "library/live/live_families.h"
#include "library/live/live_pages.h"
#include "library/playback/hls_quality_session.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "storage/live/live_channel_db.h"
#include "support/media_clip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

namespace zelv::test {
namespace {

// Looks ffmpeg up on the PATH, where QProcess also finds a program started by its bare name. SetUp
// asks this first, so a machine without the tool skips these tests instead of failing them.
bool ffmpegInstalled() {
    return !QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty();
}

// A test picture and tone, as an MPEG transport stream.
bool makeTs(const QString& path, int seconds) {
    // The parent folder is made first because ffmpeg does not create missing directories for its
    // output.
    QDir().mkpath(QFileInfo(path).path());
    const QString d = QString::number(seconds);
    QProcess ffmpeg;
    // Both generated inputs carry a duration, so the encode ends by itself, and -y overwrites
    // without a prompt nobody could answer. 200k of video and 64k of audio come to 264 kbit/s,
    // about 33 kB a second before container overhead. That stays under the 48k a second of the
    // /slow/ location in serve(), so raising the bitrates could starve playback of beta.ts.
    ffmpeg.start(u"ffmpeg"_s, {u"-v"_s,
                               u"error"_s,
                               u"-y"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"testsrc=duration="_s + d + u":size=160x120:rate=10"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"sine=duration="_s + d,
                               u"-c:v"_s,
                               u"mpeg2video"_s,
                               u"-b:v"_s,
                               u"200k"_s,
                               u"-c:a"_s,
                               u"mp2"_s,
                               u"-b:a"_s,
                               u"64k"_s,
                               u"-f"_s,
                               u"mpegts"_s,
                               path});
    // waitForFinished gives false when ffmpeg could not start or ran past a minute, so the exit
    // code is read only for a process that ended.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// Counts the #EXTINF tags, one for each media segment of an HLS playlist. A file that cannot be
// opened counts as zero, so startHlsWriter can poll before ffmpeg has written its first playlist.
int segmentsIn(const QString& playlist) {
    QFile file(playlist);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return int(file.readAll().count("#EXTINF"));
}

// Tests that need the live stream call startHlsWriter before startPlayback, and nothing is opened
// until the provider has been composed over the running library. Session operations then go
// through run, runBool or stepUntil, which keep both the event loop and the injected clock moving.
class ProgramLivePlayback : public ProgramLibrary {
protected:
    // The skip returns before the base fixture is set up, yet GoogleTest still calls TearDown.
    // There the null playback and the writer that never ran are passed over by their checks.
    void SetUp() override {
        if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
        ProgramLibrary::SetUp();
    }
    void TearDown() override {
        if (playback) {
            // Letting go of the engine takes turns of the event loop, so the provider is kept
            // until its state holds no player. It is composed over the library and therefore has
            // to go before the base fixture takes the library down.
            playback->dispose();
            spinUntil([&] { return !playback->state().player; });
        }
        playback.reset();
        // The writer's inputs have no duration, so it would never end by itself. Waiting after the
        // kill means the process is gone before the base fixture is torn down.
        if (hlsWriter.state() != QProcess::NotRunning) {
            hlsWriter.kill();
            hlsWriter.waitForFinished(5000);
        }
        ProgramLibrary::TearDown();
    }

    void serve() override {
        // The Xtream API goes to the fake server; the archive's path form is one file, its HLS
        // and query forms are missing.
        nginx = std::make_unique<NginxServer>(
            u"    location = /player_api.php { proxy_pass "_s + xtream.baseUrl() +
            u"; }\n"
            "    location ~ ^/timeshift/.*\\.ts$ { rewrite ^ /archive.ts break; }\n"
            "    location /streaming/ { return 404; }\n"
            "    location /slow/ { limit_rate_after 64k; limit_rate 48k; }\n"_s);
        // The server with the extra locations is in place before this call, and the root and
        // addresses used below are taken from it. Read earlier, they would belong to whatever
        // server the member held before.
        ProgramLibrary::serve();
        const QString root = nginx->root();
        ASSERT_TRUE(makeTs(root + u"/slow/beta.ts"_s, 90));
        ASSERT_TRUE(makeTs(root + u"/archive.ts"_s, 30));
        QFile list(root + u"/list.m3u"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        // The two Alpha entries share a tvg-id and differ in their quality word, which makes them
        // copies of one family. Nothing is created under missing/, so the SD copy has no file
        // behind it, while the HD address gets its playlist only once startHlsWriter has run.
        list.write(("#EXTM3U\n"
                    "#EXTINF:-1 tvg-id=\"alpha\" group-title=\"TV\",Alpha HD\n" +
                    nginx->url(u"hls/alpha.m3u8"_s).toUtf8() +
                    "\n"
                    "#EXTINF:-1 tvg-id=\"alpha\" group-title=\"TV\",Alpha SD\n" +
                    nginx->url(u"missing/alpha-sd.ts"_s).toUtf8() +
                    "\n"
                    "#EXTINF:-1 tvg-id=\"beta\" group-title=\"TV\",Beta\n" +
                    nginx->url(u"slow/beta.ts"_s).toUtf8() + "\n"));
        // Closing flushes the buffered bytes, so nginx serves the whole playlist.
        list.close();
        xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1",
                                   "tv_archive":1,"tv_archive_duration":3}])");
    }

    // ffmpeg writes a sliding two-second-segment window in real time until the test ends.
    void startHlsWriter() {
        const QString dir = nginx->root() + u"/hls"_s;
        QDir().mkpath(dir);
        // At ten frames a second, -g 20 puts a keyframe every two seconds, matching -hls_time 2,
        // since segments are cut at keyframes. Forty segments keep about 80 seconds in the window,
        // and older files are deleted. omit_endlist keeps the end tag out, so a player goes on
        // treating the playlist as live. Change the frame rate, -g and -hls_time together.
        hlsWriter.start(u"ffmpeg"_s, {u"-v"_s,
                                      u"error"_s,
                                      u"-re"_s,
                                      u"-f"_s,
                                      u"lavfi"_s,
                                      u"-i"_s,
                                      u"testsrc=size=160x120:rate=10"_s,
                                      u"-f"_s,
                                      u"lavfi"_s,
                                      u"-i"_s,
                                      u"sine"_s,
                                      u"-c:v"_s,
                                      u"libx264"_s,
                                      u"-preset"_s,
                                      u"ultrafast"_s,
                                      u"-g"_s,
                                      u"20"_s,
                                      u"-c:a"_s,
                                      u"aac"_s,
                                      u"-f"_s,
                                      u"hls"_s,
                                      u"-hls_time"_s,
                                      u"2"_s,
                                      u"-hls_list_size"_s,
                                      u"40"_s,
                                      u"-hls_flags"_s,
                                      u"delete_segments+omit_endlist"_s,
                                      dir + u"/alpha.m3u8"_s});
        // Started only means that the process runs. Because -re paces the input, three two-second
        // segments take about six seconds to appear, and the poll below waits for them.
        ASSERT_TRUE(hlsWriter.waitForStarted(10000));
        // libmpv joins three segments from the end.
        ASSERT_TRUE(spinUntil([&] { return segmentsIn(dir + u"/alpha.m3u8"_s) >= 3; }));
    }

    void startPlayback() {
        start();
        playback = composePlayback(*lib);
        ASSERT_TRUE(playback);
    }

    // Looks among the first 50 listings only. Without a match it reads the page again to name the
    // titles that were there, records a failure and returns an empty item, so the calling test
    // carries on.
    MediaItem channelNamed(const QString& title) {
        for (const MediaItem& c : runTask(lib->live().pages().pageLiveChannels({.limit = 50})))
            if (c.title() == title) return c;
        QStringList titles;
        for (const MediaItem& c : runTask(lib->live().pages().pageLiveChannels({.limit = 50})))
            titles << c.title();
        ADD_FAILURE() << "no channel " << title.toStdString() << " in " << titles.join(u", "_s).toStdString();
        return MediaItem();
    }

    // Wraps the task in a coroutine that raises a flag at its end, then steps the clock until the
    // flag is up. The task and the flag are parameters, not captures, so they live in the
    // coroutine's frame after the temporary lambda is gone. The shared flag also stays valid if
    // the task ends after the wait gave up. Exceptions are swallowed, so callers check the
    // playback's error or state themselves.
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
    // Works like run, but the optional tells "not finished yet" from a false result. A thrown
    // exception counts as false, and a timeout records a failure and returns false.
    bool runBool(QCoro::Task<bool> task) {
        auto result = std::make_shared<std::optional<bool>>();
        [](QCoro::Task<bool> t, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            try {
                *out = co_await std::move(t);
            } catch (...) {
                *out = false;
            }
        }(std::move(task), result);
        EXPECT_TRUE(stepUntil([&] { return result->has_value(); }));
        return result->value_or(false);
    }
    // The injected clock follows real time here: live streams arrive at their own rate.
    bool stepUntil(const std::function<bool()>& cond) {
        // The limit of one minute is real time, not the injected clock's.
        const QDeadlineTimer deadline(60000);
        QElapsedTimer real;
        real.start();
        int64_t moved = 0;
        while (!cond() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const int64_t now = real.elapsed();
            // moved is the total already given to the injected clock. With 12 ms elapsed and 5
            // moved, it advances 7. If no new millisecond has passed, it still advances 1, so the
            // clock never stands still and may run slightly ahead of real time.
            timers.advance(milliseconds(std::max<int64_t>(now - moved, 1)));
            moved = std::max(now, moved + 1);
        }
        // Asked once more, so a condition met on the last turn before the deadline still counts.
        return cond();
    }
    // Playing, with the position moving.
    bool playsOn() {
        // Two waits are needed, because a stream stuck on its first frames can report a position
        // above zero. From a sample of 1200 ms, the second wait passes only beyond 1500 ms.
        if (!stepUntil([&] { return playback->playing() && playback->position() > milliseconds(0); }))
            return false;
        const milliseconds first = playback->position();
        return stepUntil([&] { return playback->position() > first + milliseconds(300); });
    }

    QProcess hlsWriter;
    std::unique_ptr<PlaybackProvider> playback;
};

TEST_F(ProgramLivePlayback, ADeadCopyFallsBackToTheLiveHlsAndZappingReachesPlayingEachTime) {
    startHlsWriter();
    startPlayback();
    const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(m3u.id()); }));
    // The listing shows the family once; its copies come from the family.
    const QList<MediaItem> alpha =
        runTask(lib->live().families().qualityVariantsForAsync(channelNamed(u"Alpha"_s)));
    std::optional<MediaItem> hd;
    std::optional<MediaItem> sd;
    for (const MediaItem& c : alpha) {
        if (c.title() == u"Alpha HD"_s) hd = c;
        if (c.title() == u"Alpha SD"_s) sd = c;
    }
    // Both copies must be present before they are dereferenced below; on failure the family's size
    // is printed.
    ASSERT_TRUE(hd && sd) << alpha.size();
    const MediaItem beta = channelNamed(u"Beta"_s);

    // The user's pick for this run is the dead copy.
    runTask(lib->live().families().setSessionLiveQuality(*sd));
    run(playback->open(*sd, true));
    ASSERT_FALSE(playback->error()) << playback->errorText().toStdString();
    // The item's id shows which copy ended up playing: the SD one was opened, and the session now
    // holds the HD one.
    EXPECT_EQ(playback->itemId(), hd->id());
    EXPECT_FALSE(playback->opening());
    // The family now resolves the dead copy to the working one, even though the session's pick
    // still named the dead one.
    EXPECT_EQ(lib->live().families().resolveLiveChannel(*sd).id(), hd->id());
    ASSERT_TRUE(playsOn());
    EXPECT_TRUE(playback->liveChannel());

    playback->dvr().setLiveZapList({*hd, beta});
    // Zap numbers count from one, so 2 is Beta and 1 is Alpha HD. Alpha HD is already playing, so
    // starting with 2 makes both zaps a real change of channel.
    for (const auto& [number, id] : {std::pair{2, beta.id()}, std::pair{1, hd->id()}}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(runBool(playback->dvr().zapLiveByNumber(number)));
        EXPECT_EQ(playback->itemId(), id);
        EXPECT_FALSE(playback->error()) << playback->errorText().toStdString();
        EXPECT_TRUE(playsOn());
    }
}

TEST_F(ProgramLivePlayback, ACatchupItemPlaysItsClipFromTheArchive) {
    startPlayback();
    // The account's address is nginx, not the fake server, so the archive requests meet the
    // locations set in serve() and land in the access log read at the end.
    const IptvSource x = runTask(lib->sources().addXtreamSource(nginx->url(QString()), std::nullopt,
                                                                u"Xtream"_s, u"alice"_s, u"s3cret"_s));
    ASSERT_TRUE(settleLiveFill(x.id()));
    LivePageQuery q;
    q.sourceId = x.id();
    q.limit = 10;
    const QList<LiveListingEntry> page = runTask(lib->liveDb().pageListings(q));
    ASSERT_FALSE(page.isEmpty());
    const MediaItem news = page.first().item;
    ASSERT_EQ(news.catchupDays(), 3);

    // Two hours back on the injected clock lies well inside the three days of archive the channel
    // reports.
    const DateTime start = clock.now().addSeconds(-2 * 3600);
    const std::optional<MediaItem> item =
        lib->epg().catchup().liveDvrItem(news, start, news.title() + u" (DVR)"_s);
    ASSERT_TRUE(item);
    run(playback->open(*item, true));
    ASSERT_FALSE(playback->error()) << playback->errorText().toStdString() << "\n"
                                    << nginx->accessLog().join(u'\n').toStdString();
    // The clip's id joins the stream id 101 and the start in milliseconds, so the same channel at
    // another start is another item.
    EXPECT_EQ(playback->itemId(), u"dvr-101-"_s + QString::number(start.millis()));
    EXPECT_EQ(playback->state().timeshiftStart, start);
    ASSERT_TRUE(playback->item());
    EXPECT_TRUE(playback->item()->playUrl().endsWith(u"/101.ts"_s))
        << playback->item()->playUrl().toStdString();
    ASSERT_TRUE(playsOn());
    // The place the history keeps for the clip.
    const std::optional<PlaybackDvr::DvrProgress> record = playback->dvr().dvrProgressRecord();
    ASSERT_TRUE(record);
    EXPECT_GT(record->value, 0.0);
    // ... and the history has it.
    run(playback->dvr().persistDvrProgress());
    bool recorded = false;
    for (const MediaItem& entry : lib->history().history())
        recorded = recorded || entry.id() == record->item.id();
    EXPECT_TRUE(recorded) << record->item.id().toStdString();
    // The archive was asked for in its path form after the missing ones.
    bool archived = false;
    // Looking for ".ts 20" accepts a 200 or a 206 after the address, while a path-form request
    // answered with 404 does not count.
    for (const QString& line : nginx->accessLog())
        archived = archived || (line.contains(u"/timeshift/alice/s3cret/"_s) && line.contains(u".ts 20"_s));
    EXPECT_TRUE(archived) << nginx->accessLog().join(u'\n').toStdString();
}

TEST_F(ProgramLivePlayback, LockingTheLowerMuxedVariantSwitchesInPlace) {
    ASSERT_TRUE(makeMuxedHlsMaster(nginx->root() + u"/vod/muxed"_s));
    startPlayback();
    // This item is built by hand and belongs to no source, so the test needs no playlist or sync.
    MediaItem::Data d;
    d.id = u"muxed"_s;
    d.title = u"Muxed"_s;
    d.playUrl = nginx->url(u"vod/muxed/master.m3u8"_s);
    d.kind = MediaKind::network;
    run(playback->open(MediaItem(d), true));
    ASSERT_FALSE(playback->error()) << playback->errorText().toStdString();
    ASSERT_TRUE(playsOn());
    HlsQualitySession& hls = playback->hls();
    EXPECT_TRUE(playback->state().hlsAbr);
    const QList<VideoTrackOption> offered = hls.selectableVideoTracks();
    // Exactly two variants must be on offer, and the one at index 1 must be the 120-line picture,
    // since that entry is the one locked below.
    ASSERT_EQ(offered.size(), 2);
    ASSERT_EQ(offered.at(1).height, 120);
    run(hls.setVideoTrack(offered.at(1).id));
    EXPECT_EQ(hls.selectedVideoTrackId(), offered.at(1).id);
    // In place: the engine still plays the master, now showing the lower variant.
    EXPECT_EQ(playback->currentPlayUrl(), d.playUrl);
    // Verified by the height of the video track the engine now shows.
    const auto shownHeight = [&] {
        // Reads mpv's own track list and takes the demuxed height of the selected video track.
        // With no such track the result is 0, which never equals 120, so the wait goes on.
        for (const QVariant& entry : playback->state().player->property(u"track-list"_s).toList()) {
            const QVariantMap track = entry.toMap();
            if (track.value(u"type"_s) == u"video"_s && track.value(u"selected"_s).toBool())
                return track.value(u"demux-h"_s).toInt();
        }
        return 0;
    };
    EXPECT_TRUE(stepUntil([&] { return shownHeight() == 120; })) << shownHeight();
    // Sampled only after the lower variant is showing, so the further 300 ms prove that playback
    // carries on past the switch.
    const milliseconds at = playback->position();
    EXPECT_TRUE(stepUntil([&] { return playback->position() > at + milliseconds(300); }))
        << at.count() << " " << playback->position().count() << " buffering=" << playback->buffering();
}

} // namespace
} // namespace zelv::test

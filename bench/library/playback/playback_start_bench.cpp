// Playback start through the session beside a plain libmpv client of the same addresses, in the
// same program, against nginx on 127.0.0.1 serving files that ffmpeg made. Both draw their
// pictures offscreen with libmpv's software renderer and play no sound; a start ends at the
// file's first picture drawn (for the session, once it also says it plays):
// - a film opened to its first frame with a new engine and with one made ahead, and a seek
//   inside it;
// - zapping between two live transport streams served at their real rate (p50 and p95), and
//   from one to a live HLS channel that ffmpeg writes meanwhile, with the loop's lateness under
//   the 5 ms loop probe (its longest gap less processor waits, beside an idle loop) through the
//   zaps;
// - an on-demand HLS master started, the session's manifest probe included;
// - the track preference pass over a file of 10 audio and 10 subtitle tracks (target ≤ 1 ms);
// - a catch-up clip of an Xtream channel (the fake Xtream server behind nginx, synced by the
//   built program as the sync worker) opened on its first archive address.
// Limits: the ratio of the medians to the plain client ≤ 1.2; a cold engine adds ≤ 80 ms; zap
// ≤ 1.0 s p50 and ≤ 2 s p95; live HLS zap ≤ 1.5 s p50; HLS start ≤ 1.0 s p50; the clip ≤ 2 s
// p50; loop ≤ 16 ms.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "library/core/library_provider.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/playback/engine/mpv_core.h"
#include "library/playback/engine/mpv_player_engine.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_tracks.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/app_documents.h"
#include "support/fake_xtream_server.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace zelv;
using namespace zelv::bench;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kRuns = 9;

bool ffmpeg(const QStringList& args, const QString& dir = {}) {
    QProcess p;
    if (!dir.isEmpty()) p.setWorkingDirectory(dir);
    p.start(u"ffmpeg"_s, QStringList{u"-v"_s, u"error"_s, u"-y"_s} + args);
    return p.waitForFinished(180000) && p.exitCode() == 0;
}

QStringList pattern(int seconds) {
    return {u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=duration=%1:size=320x240:rate=25"_s.arg(seconds),
            u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=duration=%1"_s.arg(seconds)};
}

bool makeFiles(const QString& root, const QString& archiveBase) {
    QDir().mkpath(root + u"/live"_s);
    QDir().mkpath(root + u"/hls"_s);
    QDir().mkpath(root + u"/archive"_s);
    // The catch-up archive: HLS whose segments name their own folder, whatever address the
    // playlist was asked for under.
    if (!ffmpeg(pattern(30) + QStringList{u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-g"_s,
                                          u"25"_s, u"-c:a"_s, u"aac"_s, u"-f"_s, u"hls"_s, u"-hls_time"_s,
                                          u"2"_s, u"-hls_playlist_type"_s, u"vod"_s, u"-hls_base_url"_s,
                                          archiveBase, root + u"/archive/index.m3u8"_s}))
        return false;
    if (!ffmpeg(pattern(60) + QStringList{u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-g"_s,
                                          u"25"_s, u"-c:a"_s, u"aac"_s, u"-movflags"_s, u"+faststart"_s,
                                          root + u"/film.mp4"_s}))
        return false;
    for (const QString& name : {u"a"_s, u"b"_s})
        if (!ffmpeg(pattern(120) + QStringList{u"-c:v"_s, u"mpeg2video"_s, u"-g"_s, u"12"_s, u"-c:a"_s,
                                               u"mp2"_s, u"-f"_s, u"mpegts"_s,
                                               root + u"/live/"_s + name + u".ts"_s}))
            return false;
    if (!ffmpeg(pattern(30) + QStringList{u"-map"_s,
                                          u"0:v"_s,
                                          u"-map"_s,
                                          u"1:a"_s,
                                          u"-c:v"_s,
                                          u"libx264"_s,
                                          u"-preset"_s,
                                          u"ultrafast"_s,
                                          u"-g"_s,
                                          u"25"_s,
                                          u"-c:a"_s,
                                          u"aac"_s,
                                          u"-f"_s,
                                          u"hls"_s,
                                          u"-hls_time"_s,
                                          u"2"_s,
                                          u"-hls_playlist_type"_s,
                                          u"vod"_s,
                                          u"-master_pl_name"_s,
                                          u"master.m3u8"_s,
                                          u"-hls_segment_filename"_s,
                                          u"v%v/seg%d.ts"_s,
                                          u"v%v/index.m3u8"_s},
                root + u"/hls"_s))
        return false;
    // Ten audio tracks and ten subtitle tracks, each in another language.
    static const char* langs[] = {"eng", "fra", "deu", "spa", "ita", "por", "nld", "swe", "pol", "tur"};
    QFile srt(root + u"/s.srt"_s);
    if (!srt.open(QIODevice::WriteOnly)) return false;
    srt.write("1\n00:00:00,000 --> 00:00:30,000\nText\n\n");
    srt.close();
    QStringList args = pattern(30);
    for (int i = 0; i < 10; ++i)
        args << u"-i"_s << root + u"/s.srt"_s;
    args << u"-map"_s << u"0:v"_s;
    for (int i = 0; i < 10; ++i)
        args << u"-map"_s << u"1:a"_s;
    for (int i = 0; i < 10; ++i)
        args << u"-map"_s << QString::number(2 + i) + u":s"_s;
    args << u"-c:v"_s << u"libx264"_s << u"-preset"_s << u"ultrafast"_s << u"-c:a"_s << u"aac"_s << u"-c:s"_s
         << u"srt"_s;
    for (int i = 0; i < 10; ++i)
        args << u"-metadata:s:a:%1"_s.arg(i) << u"language="_s + QLatin1String(langs[i])
             << u"-metadata:s:s:%1"_s.arg(i) << u"language="_s + QLatin1String(langs[i]);
    args << root + u"/tracks.mkv"_s;
    return ffmpeg(args);
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

using Instant = std::chrono::steady_clock::time_point;

double msBetween(Instant from, Instant to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A core's pictures drawn into memory by a thread of their own, as the video surface's renderer
// draws them: the offscreen picture of both clients. Made once the core has started; gone
// before the core goes, as libmpv requires.
class SoftwareFrames {
public:
    explicit SoftwareFrames(mpv_handle* handle) : m_pixels(std::size_t(kWidth) * kHeight * 4) {
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_context, handle, params) < 0) {
            m_context = nullptr;
            return;
        }
        mpv_render_context_set_update_callback(
            m_context,
            [](void* data) {
                auto* self = static_cast<SoftwareFrames*>(data);
                std::lock_guard lock(self->m_mutex);
                self->m_update = true;
                self->m_wake.notify_one();
            },
            this);
        m_thread = std::thread([this] { draw(); });
    }
    ~SoftwareFrames() {
        if (!m_context) return;
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
            m_wake.notify_one();
        }
        m_thread.join();
        mpv_render_context_free(m_context);
    }
    SoftwareFrames(const SoftwareFrames&) = delete;
    SoftwareFrames& operator=(const SoftwareFrames&) = delete;

    bool ready() const { return m_context != nullptr; }
    // The first picture drawn at or after the moment.
    std::optional<Instant> firstFrameFrom(Instant from) const {
        std::lock_guard lock(m_mutex);
        const auto it = std::lower_bound(m_frames.begin(), m_frames.end(), from);
        if (it == m_frames.end()) return std::nullopt;
        return *it;
    }

private:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void draw() {
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_update || m_quit; });
                if (m_quit) return;
                m_update = false;
            }
            if (!(mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME)) continue;
            int size[] = {kWidth, kHeight};
            std::size_t stride = std::size_t(kWidth) * 4;
            mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                         {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("0bgr")},
                                         {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                         {MPV_RENDER_PARAM_SW_POINTER, m_pixels.data()},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            if (mpv_render_context_render(m_context, params) < 0) continue;
            const Instant at = std::chrono::steady_clock::now();
            std::lock_guard lock(m_mutex);
            m_frames.push_back(at);
        }
    }

    mpv_render_context* m_context = nullptr;
    std::vector<unsigned char> m_pixels;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_update = false;
    bool m_quit = false;
    std::vector<Instant> m_frames;
    std::thread m_thread;
};

// ---- the plain client: loadfile, then the first picture of the file ----

struct PlainMpv {
    mpv_handle* h = mpv_create();
    std::unique_ptr<SoftwareFrames> frames;
    PlainMpv() {
        mpv_set_option_string(h, "vo", "libmpv");
        mpv_set_option_string(h, "ao", "null");
        mpv_set_option_string(h, "config", "no");
        mpv_initialize(h);
        frames = std::make_unique<SoftwareFrames>(h);
    }
    ~PlainMpv() {
        frames.reset();
        mpv_terminate_destroy(h);
    }
    // Milliseconds until the first picture of the file the command loads (drawn after the file
    // is loaded, so none of the file before counts); negative on failure.
    double run(std::vector<const char*> command) {
        command.push_back(nullptr);
        const Instant start = std::chrono::steady_clock::now();
        if (!frames->ready() || mpv_command(h, command.data()) < 0) return -1;
        std::optional<Instant> loaded;
        for (;;) {
            mpv_event* e = mpv_wait_event(h, 0.002);
            if (e->event_id == MPV_EVENT_FILE_LOADED) loaded = std::chrono::steady_clock::now();
            if (e->event_id == MPV_EVENT_END_FILE) {
                auto* end = static_cast<mpv_event_end_file*>(e->data);
                if (end->reason == MPV_END_FILE_REASON_ERROR) return -1;
            }
            if (loaded)
                if (const std::optional<Instant> frame = frames->firstFrameFrom(*loaded))
                    return msBetween(start, *frame);
            if (msSince(start) > 10000) return -1;
        }
    }
    double load(const QString& url) {
        const QByteArray u = url.toUtf8();
        return run({"loadfile", u.constData(), "replace"});
    }
    // Milliseconds until the clock passes the target by 100 ms after a seek to it.
    double seek(int seconds) {
        const QByteArray to = QByteArray::number(seconds);
        const auto start = std::chrono::steady_clock::now();
        const char* command[] = {"seek", to.constData(), "absolute", nullptr};
        if (mpv_command(h, command) < 0) return -1;
        for (;;) {
            double pos = 0;
            if (mpv_get_property(h, "time-pos", MPV_FORMAT_DOUBLE, &pos) >= 0 && pos >= seconds + 0.1)
                return msSince(start);
            mpv_wait_event(h, 0.002);
            if (msSince(start) > 10000) return -1;
        }
    }
};

// A new client for each file, as the session makes a new engine after a stop.
double coldLoad(const QString& url) {
    const auto start = std::chrono::steady_clock::now();
    PlainMpv fresh;
    if (fresh.load(url) < 0) return -1;
    return msSince(start);
}

// The session's pictures, taken as the program's video surface takes them: each new engine gets
// a software render context, and its video output once that exists.
class SessionFrames : public QObject {
public:
    explicit SessionFrames(PlaybackProvider& playback) : m_playback(playback) {
        connect(&playback, &PlaybackProvider::sessionChanged, this, &SessionFrames::follow);
        follow();
    }
    ~SessionFrames() override { m_frames.reset(); }

    // The next file's first picture is the one looked for.
    void arm() { m_loadedAt.reset(); }
    std::optional<Instant> firstFrame() const {
        if (!m_loadedAt || !m_frames) return std::nullopt;
        return m_frames->firstFrameFrom(*m_loadedAt);
    }

private:
    void follow() {
        if (m_playback.engineRevision() == m_revision) return;
        m_revision = m_playback.engineRevision();
        disconnect(m_loadedLink);
        // The render context goes before the core may.
        m_frames.reset();
        m_core.reset();
        auto* engine = qobject_cast<MpvPlayerEngine*>(m_playback.engine().engineOrNull());
        if (!engine) return;
        m_core = engine->core();
        m_frames = std::make_unique<SoftwareFrames>(m_core->handle());
        m_loadedLink = connect(engine, &PlayerEngine::fileLoaded, this,
                               [this] { m_loadedAt = std::chrono::steady_clock::now(); });
        [](QPointer<MpvPlayerEngine> engine) -> QCoro::Task<> {
            try {
                co_await engine->attachVideoOutput();
            } catch (const std::exception& e) {
                std::printf("the video output failed: %s\n", e.what());
            }
        }(engine);
    }

    PlaybackProvider& m_playback;
    int m_revision = -1;
    std::shared_ptr<MpvCore> m_core;
    std::unique_ptr<SoftwareFrames> m_frames;
    QMetaObject::Connection m_loadedLink;
    std::optional<Instant> m_loadedAt;
};

MediaItem itemOf(const QString& id, const QString& url, MediaKind kind) {
    return MediaItem({.id = id, .title = id, .playUrl = url, .kind = kind});
}

void line(const char* name, const Runs& ours, const Runs& plain, double limit = 0) {
    std::printf("%-34s ours p50 %7.1f ms p95 %7.1f | plain p50 %7.1f ms | ratio %.2f (limit 1.2)%s\n", name,
                ours.median(), ours.p95(), plain.median(), ours.median() / std::max(1e-9, plain.median()),
                limit > 0 ? (ours.median() <= limit ? " target met" : " target MISSED") : "");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty() || !zelv::test::NginxServer::isInstalled()) {
        std::printf("ffmpeg or nginx is not installed\n");
        return 1;
    }
    // The sync worker is the built program, in a process of its own.
    LibraryBenchEnv env({.workerProgram = QStringLiteral(ZELV_PROGRAM_PATH)});
    zelv::test::FakeXtreamServer xtream;
    xtream.setAccount("alice", "s3cret");
    xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
    xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1",
                               "tv_archive":1,"tv_archive_duration":3}])");
    // The live streams come at their real rate, as a channel's would; the Xtream API goes to the
    // fake server, and every archive playlist address to the one archive.
    zelv::test::NginxServer nginx(
        u"    location /live/ { limit_rate_after 256k; limit_rate 160k; }\n"
        "    location = /player_api.php { proxy_pass "_s +
        xtream.baseUrl() +
        u"; }\n"
        "    location ~ ^/timeshift/.*\\.m3u8$ { rewrite ^ /archive/index.m3u8 break; }\n"_s);
    if (!makeFiles(nginx.root(), nginx.url(u"archive/"_s))) {
        std::printf("ffmpeg could not make the files\n");
        return 1;
    }
    LibraryProviderOptions options;
    options.imageCache = env.images();
    options.profileFolder = runOnLoop(AppDocuments::profileDirectory(u"p1"_s));
    options.syncClient.program = env.workerProgram();
    LibraryProvider library(u"p1"_s, std::nullopt, options);
    library.sources().markSourceListLoaded();
    library.markHomeRevealSettled(u"bench"_s);
    PlaybackProvider playback(&library, std::make_shared<MpvPlayerEngineFactory>());
    PlainMpv plain;

    SessionFrames frames(playback);
    const auto enginePosition = [&] {
        const PlayerEngine* engine = playback.state().player.get();
        return engine ? engine->position() : -1ms;
    };
    // The session says it plays: the engine plays and the open has ended.
    const auto sessionPlays = [&] {
        const PlayerEngine* engine = playback.state().player.get();
        return engine && engine->playing() && !playback.opening();
    };
    // Until the file's first picture is drawn and the session says it plays, whichever is later.
    const auto timeOpen = [&](const MediaItem& item) {
        frames.arm();
        const Instant start = std::chrono::steady_clock::now();
        runOnLoop(playback.open(item, true));
        std::optional<Instant> plays;
        const bool done = !playback.error() && waitFor(
                                                   [&] {
                                                       if (!plays && sessionPlays())
                                                           plays = std::chrono::steady_clock::now();
                                                       return plays && frames.firstFrame();
                                                   },
                                                   10000);
        if (!done) return -1.0;
        return msBetween(start, std::max(*plays, *frames.firstFrame()));
    };

    // Film: open to the first frame, then a seek.
    const QString film = nginx.url(u"/film.mp4"_s);
    Runs filmOurs, filmPlain, seekOurs, seekPlain, filmWarm, filmPlainWarm;
    for (int i = 0; i < kRuns; ++i) {
        // The engine made ahead while idle, as the program does once the shell has settled.
        runOnLoop(playback.stop());
        playback.prewarmEngine();
        waitFor([&] { return playback.state().player && !playback.engine().engineSetupPending(); }, 5000);
        filmWarm.values.push_back(timeOpen(itemOf(u"film-warm-%1"_s.arg(i), film, MediaKind::vod)));
        filmPlainWarm.values.push_back(plain.load(film));
        runOnLoop(playback.stop());
        filmOurs.values.push_back(timeOpen(itemOf(u"film-%1"_s.arg(i), film, MediaKind::vod)));
        // Seekable once the engine knows the length.
        waitFor([&] { return playback.duration() > 0ms; }, 5000);
        const auto start = std::chrono::steady_clock::now();
        const std::chrono::milliseconds target(20000 + 1000 * i);
        try {
            runOnLoop(playback.transport().seekTo(target));
            waitFor([&] { return enginePosition() >= target + 100ms; }, 10000);
            seekOurs.values.push_back(msSince(start));
        } catch (const std::exception& e) {
            std::printf("seek failed: %s\n", e.what());
            seekOurs.values.push_back(-1);
        }
        filmPlain.values.push_back(coldLoad(film));
        plain.load(film);
        seekPlain.values.push_back(plain.seek(20 + i));
    }

    // Live zapping between two transport streams.
    const QString a = nginx.url(u"/live/a.ts"_s);
    const QString b = nginx.url(u"/live/b.ts"_s);
    Runs zapOurs, zapPlain;
    // The loop under the probe while the session zaps (the plain client's own blocking
    // waits are left out).
    LoopProbe zapProbe;
    LatenessRuns zapLoop;
    for (int i = 0; i < kRuns * 2; ++i) {
        const bool first = i % 2 == 0;
        zapProbe.start();
        zapOurs.values.push_back(timeOpen(itemOf(first ? u"a"_s : u"b"_s, first ? a : b, MediaKind::live)));
        zapProbe.stop();
        zapLoop.add(zapProbe.lateness());
        zapPlain.values.push_back(plain.load(first ? a : b));
    }

    // Zapping from the TS channel to a live HLS channel that ffmpeg writes in real time.
    const QString livePlaylist = nginx.root() + u"/livehls/index.m3u8"_s;
    std::unique_ptr<QProcess> writer =
        zelv::test::startLiveHlsWriter(livePlaylist, u"testsrc=size=320x240:rate=10"_s);
    Runs hlsZapOurs, hlsZapPlain;
    if (writer && waitFor([&] { return zelv::test::hlsSegmentsIn(livePlaylist) >= 4; }, 30000)) {
        const QString live = nginx.url(u"/livehls/index.m3u8"_s);
        for (int i = 0; i < kRuns; ++i) {
            timeOpen(itemOf(u"a"_s, a, MediaKind::live));
            hlsZapOurs.values.push_back(timeOpen(itemOf(u"hls-live"_s, live, MediaKind::live)));
            plain.load(a);
            hlsZapPlain.values.push_back(plain.load(live));
        }
    }
    if (writer) {
        writer->kill();
        writer->waitForFinished(5000);
    }

    // On-demand HLS, the manifest probe included.
    const QString master = nginx.url(u"/hls/master.m3u8"_s);
    Runs hlsOurs, hlsPlain;
    for (int i = 0; i < kRuns; ++i) {
        runOnLoop(playback.stop());
        hlsOurs.values.push_back(timeOpen(itemOf(u"hls-%1"_s.arg(i), master, MediaKind::vod)));
        hlsPlain.values.push_back(coldLoad(master));
    }

    // A catch-up clip of the Xtream channel, opened on its first archive address.
    Runs dvrOurs, dvrPlain;
    QString firstCandidate, played;
    runOnLoop(playback.stop());
    const QString xtreamId = runOnLoop([](LibraryProvider& lib, QString server) -> QCoro::Task<QString> {
        const IptvSource added = co_await lib.sources().addXtreamSource(server, std::nullopt, u"Xtream"_s,
                                                                        u"alice"_s, u"s3cret"_s);
        co_return added.id();
    }(library, nginx.url(QString())));
    std::optional<MediaItem> news;
    waitFor(
        [&] {
            const std::optional<IptvSource> synced = library.sources().sourceById(xtreamId);
            if (!synced || !synced->lastSyncedAt() || library.syncingSourceIds().contains(xtreamId))
                return false;
            LivePageQuery q;
            q.sourceId = xtreamId;
            q.limit = 10;
            const QList<LiveListingEntry> page = runOnLoop(library.liveDb().pageListings(q));
            if (!page.isEmpty()) news = page.first().item;
            return news.has_value();
        },
        60000);
    if (news) {
        for (int i = 0; i < kRuns; ++i) {
            runOnLoop(playback.stop());
            const DateTime start = Clock::system().now().addSeconds(-2 * 3600 - 600 * i);
            const std::optional<MediaItem> clip =
                library.epg().catchup().liveDvrItem(*news, start, u"News One (DVR)"_s);
            if (!clip) break;
            const QStringList candidates =
                library.epg().catchup().timeshiftUrlsFor(*news, *clip->duration(), start);
            dvrOurs.values.push_back(timeOpen(*clip));
            if (candidates.isEmpty() || !playback.item()) break;
            firstCandidate = candidates.first();
            played = playback.item()->playUrl();
            dvrPlain.values.push_back(coldLoad(played));
        }
    }

    // The preference pass over twenty tracks, once they are known (nothing to switch).
    runOnLoop(playback.stop());
    timeOpen(itemOf(u"tracks"_s, nginx.url(u"/tracks.mkv"_s), MediaKind::vod));
    waitFor([&] { return playback.tracks().selectableSubtitleTracks().size() >= 10; }, 10000);
    runOnLoop(playback.tracks().maybeApplyLanguagePreferences(true));
    Runs pass;
    for (int i = 0; i < 200; ++i) {
        const auto start = std::chrono::steady_clock::now();
        runOnLoop(playback.tracks().maybeApplyLanguagePreferences(true));
        pass.values.push_back(msSince(start));
    }
    runOnLoop(playback.stop());
    playback.dispose();

    for (const Runs* r : {&filmOurs, &filmWarm, &zapOurs, &hlsOurs, &hlsZapOurs, &dvrOurs})
        for (double v : r->values)
            if (v < 0) {
                std::printf("a run failed to start\n");
                return 1;
            }
    std::printf(
        "nginx on 127.0.0.1, libmpv drawing offscreen in software, no sound, %d runs (zap %d); to the\n"
        "first picture; the cold film and HLS starts\n"
        "make a new engine on both sides (the session makes one after a stop); the film made ahead\n"
        "and the zaps reuse one\n",
        kRuns, kRuns * 2);
    line("film open, cold engine", filmOurs, filmPlain);
    line("film open, engine made ahead", filmWarm, filmPlainWarm);
    const double coldCost = filmOurs.median() - filmWarm.median();
    std::printf("%-34s %.1f ms (limit 80): %s\n", "cold engine adds (p50 difference)", coldCost,
                coldCost <= 80 ? "met" : "MISSED");
    line("seek inside the film", seekOurs, seekPlain);
    line("zap, live TS (target p50 1000)", zapOurs, zapPlain, 1000);
    std::printf("%-34s p95 %.1f ms (target 2000): %s\n", "zap, live TS", zapOurs.p95(),
                zapOurs.p95() <= 2000 ? "met" : "MISSED");
    if (hlsZapOurs.values.empty())
        std::printf("%-34s not measured: the live HLS writer did not start\n", "zap, live HLS");
    else
        line("zap, live HLS (target p50 1500)", hlsZapOurs, hlsZapPlain, 1500);
    printLateness("loop during the zaps", zapLoop);
    line("on-demand HLS start (target 1000)", hlsOurs, hlsPlain, 1000);
    std::printf("%-34s p50 %.3f ms p95 %.3f ms (target 1 ms): %s\n", "preference pass, 20 tracks",
                pass.median(), pass.p95(), pass.median() <= 1.0 ? "met" : "MISSED");
    if (dvrOurs.values.size() < std::size_t(kRuns) || dvrPlain.values.size() < std::size_t(kRuns))
        std::printf("%-34s not measured: the Xtream channel or its clip did not open\n", "catch-up clip");
    else if (played != firstCandidate)
        std::printf("%-34s not on its first candidate: played %s\n", "catch-up clip",
                    qPrintable(played.section(u'/', -1)));
    else
        line("catch-up clip, 1st address (target p50 2000)", dvrOurs, dvrPlain, 2000);
    return 0;
}

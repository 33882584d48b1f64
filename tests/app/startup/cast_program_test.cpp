// Casting through the program's library and player between two network namespaces: the app's
// (192.168.77.1) plays a film from nginx on its own loopback; a renderer on the other side
// (192.168.77.2) answers the search. The film reaches the renderer only through the LAN proxy,
// which serves that renderer alone; pause, a seek to 60 s and stop reach it; the proxy closes.
// An AirPlay receiver there is found the way a real one is, through an Avahi daemon in each
// namespace, and is given an HLS stream from the middle through the proxy.

#include "app/startup/program_library.h"
#include "library/playback/playback_cast.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "services/cast/cast_hls_proxy.h"
#include "services/cast/lan_cast_service.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/child_test.h"
#include "support/fake_dlna_renderer.h"
#include "support/fake_ssdp_responder.h"
#include "support/lan_avahi.h"
#include "support/test_lan.h"
#include "support/test_servers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <mutex>
#include <sstream>
#include <thread>

namespace zelv::test {
namespace {

constexpr int kRendererPort = 49152;
// The friendly name (its start) of the real renderer a child casts to.
constexpr char kRendererVariable[] = "ZELV_CAST_RENDERER";

bool ffmpegInstalled() {
    return !QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty();
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

// The renderer's side: an AV transport that fetches what it is given, and its SSDP answer.
TEST(CastRendererChild, Serves) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under CastProgram.*";
    FakeDlnaRenderer tv(TestLan::kPhone, "Living Room TV", "uuid:living-room", kRendererPort);
    ASSERT_EQ(tv.port(), kRendererPort);
    tv.fetchOnLoad(true);
    tv.onAction([&tv](const std::string& name) {
        say("ACTION " + name + " state=" + tv.state() + " pos=" + tv.position() +
            " fetch=" + std::to_string(tv.lastFetchStatus()));
    });
    FakeSsdpResponder ssdp;
    ASSERT_TRUE(ssdp.start(
        u"lan0"_s, {FakeSsdpResponder::answer(tv.descriptionUrl(), u"uuid:living-room::urn:schemas-upnp-org:"
                                                                   u"device:MediaRenderer:1"_s)}));
    say("READY");
    // The parent ends it.
    QEventLoop loop;
    loop.exec();
}

class CastProgramChild : public ProgramLibrary {
protected:
    void SetUp() override {
        if (!isChildTestRun()) GTEST_SKIP() << "runs only under CastProgram.*";
        ProgramLibrary::SetUp();
    }
    void TearDown() override {
        if (playback) {
            playback->dispose();
            spinUntil([&] { return !playback->state().player; });
        }
        playback.reset();
        ProgramLibrary::TearDown();
    }
    void serve() override {
        const QString root = nginx->root();
        QDir().mkpath(root + u"/movie"_s);
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s,
                     {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"testsrc=duration=90:size=160x120:rate=10"_s, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
                      u"ultrafast"_s, u"-movflags"_s, u"+faststart"_s, root + u"/movie/film.mp4"_s});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        QFile list(root + u"/list.m3u"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",A Film (2020)\n" +
                   nginx->url(u"movie/film.mp4"_s).toUtf8() + "\n");
    }
    bool stepUntil(const std::function<bool()>& cond) {
        const QDeadlineTimer deadline(60000);
        while (!cond() && !deadline.hasExpired()) {
            timers.advance(milliseconds(40));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return cond();
    }
    template <typename T> T run(QCoro::Task<T> task) {
        auto out = std::make_shared<std::optional<T>>();
        [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
            o->emplace(co_await std::move(t));
        }(std::move(task), out);
        EXPECT_TRUE(stepUntil([&] { return out->has_value(); }));
        return out->value_or(T{});
    }
    void run(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        // A failure ends the wait with its message.
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            *flag = true;
        }(std::move(task), done);
        EXPECT_TRUE(stepUntil([&] { return *done; }));
    }
    // A program run in the background while the loop turns (the proxy serves on this loop).
    QByteArray exec(const QStringList& command) {
        QProcess p;
        p.start(command.first(), command.mid(1));
        EXPECT_TRUE(spinUntil([&] { return p.state() == QProcess::NotRunning; }));
        return p.readAllStandardOutput();
    }
    QByteArray statusFrom(const QStringList& launcher, const QStringList& curlArgs) {
        return exec(launcher +
                    QStringList{u"curl"_s, u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{http_code}"_s,
                                u"--max-time"_s, u"20"_s} +
                    curlArgs);
    }

    // The playlist's one film, synced and playing here.
    void playTheFilm() {
        start();
        const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
        ASSERT_TRUE(spinUntil([&] { return synced(m3u.id()); }));
        playback = composePlayback(*lib);
        ASSERT_TRUE(playback);
        const QList<MediaItem> films = runTask(lib->vodDb().pageItems({}));
        ASSERT_EQ(films.size(), 1);
        run(playback->open(films.first(), true));
        ASSERT_TRUE(stepUntil([&] { return playback->playing(); }));
    }

    std::unique_ptr<PlaybackProvider> playback;
};

// The app's side, the program's own composition.
TEST_F(CastProgramChild, Casts) {
    ASSERT_NO_FATAL_FAILURE(playTheFilm());

    CastService& cast = lib->castService();
    ASSERT_TRUE(cast.available());
    cast.startDiscovery();
    ASSERT_TRUE(stepUntil([&] { return !cast.devices().isEmpty(); }));
    const CastTarget tv = cast.devices().first();
    say("DEVICE " + tv.name.toStdString() + " " + tv.id.toStdString());
    cast.stopDiscovery();

    run(playback->casting().castCurrent(tv));
    ASSERT_TRUE(cast.castingActive()) << cast.lastError().value_or(u"-"_s).toStdString();
    EXPECT_EQ(run(cast.waitForPlaybackOrError(false)), std::nullopt);
    EXPECT_TRUE(cast.receiverPlaying());
    say("CASTING to " + cast.deviceName().value_or(u"-"_s).toStdString());

    // What the renderer was given: a proxy URL on the LAN address, naming no target.
    const QByteArray uri = exec({u"curl"_s, u"-s"_s, u"--max-time"_s, u"20"_s,
                                 u"http://192.168.77.2:%1/current-uri"_s.arg(kRendererPort)});
    say("URI " + uri.toStdString());
    EXPECT_TRUE(QRegularExpression(u"^http://192\\.168\\.77\\.1:\\d+/u/[A-Za-z0-9_-]{22}/v\\.mp4$"_s)
                    .match(QString::fromUtf8(uri))
                    .hasMatch())
        << uri.toStdString();
    const QString origin = QString::fromUtf8(uri).section(u'/', 0, 2);
    const QStringList phone = qEnvironmentVariable("ZELV_PHONE_LAUNCHER").split(u'\x1f');
    // Another host of the LAN may not fetch it; the receiver gets 404 for what was never published.
    EXPECT_EQ(statusFrom(phone, {u"--interface"_s, u"192.168.77.4"_s, QString::fromUtf8(uri)}), "403");
    EXPECT_EQ(statusFrom(phone, {origin + u"/u/AAAAAAAAAAAAAAAAAAAAAA/v.mp4"_s}), "404");
    const QString loopbackB64 =
        QString::fromLatin1(nginx->url(u"movie/film.mp4"_s).toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    EXPECT_EQ(statusFrom(phone, {origin + u"/u/"_s + loopbackB64 + u"/v.mp4"_s}), "404");
    // A peer of another subnet on the same wire gets no connection at all.
    EXPECT_EQ(statusFrom(phone, {u"--interface"_s, u"192.168.78.2"_s, QString::fromUtf8(uri)}), "000");

    run(cast.playOrPause());
    EXPECT_FALSE(cast.receiverPlaying());
    run(cast.seek(std::chrono::seconds(60)));
    EXPECT_EQ(cast.receiverPosition(), std::chrono::seconds(60));
    run(cast.stop());
    EXPECT_FALSE(cast.castingActive());
    auto* lan = dynamic_cast<LanCastService*>(&cast);
    ASSERT_TRUE(lan);
    EXPECT_FALSE(lan->proxy().running());
    EXPECT_EQ(statusFrom(phone, {QString::fromUtf8(uri)}), "000");
    say("DONE");
}

// The AirPlay receiver's side: its control port; after /play it fetches the playlist it was
// given and the playlist's first segment, as a television starts to, and only then reports
// that it plays.
TEST(AirPlayReceiverChild, Serves) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under CastProgram.*";
    std::mutex mutex;
    double rate = 0;
    std::thread fetcher;
    LocalHttpServer receiver;
    const auto record = [&](const httplib::Request& req, httplib::Response&) {
        std::string line = "REQ " + req.path;
        for (const auto& [k, v] : req.params)
            line += "?" + k + "=" + v;
        std::lock_guard lock(mutex);
        if (req.path == "/rate") rate = req.get_param_value("value") == "0.000000" ? 0 : 1;
        if (req.path == "/stop") rate = 0;
        say(line);
    };
    for (const char* path : {"/rate", "/scrub", "/stop"})
        receiver.routes().Post(path, record);
    receiver.routes().Post("/play", [&](const httplib::Request& req, httplib::Response&) {
        std::string body = req.body;
        for (char& c : body)
            if (c == '\n') c = '|';
        say("PLAY " + body);
        const std::string marker = "Content-Location: ";
        const size_t at = req.body.find(marker);
        if (at == std::string::npos) return;
        const std::string url =
            req.body.substr(at + marker.size(), req.body.find('\n', at) - at - marker.size());
        if (fetcher.joinable()) fetcher.join();
        fetcher = std::thread([&, url] {
            const size_t pathAt = url.find('/', url.find("://") + 3);
            httplib::Client client(url.substr(0, pathAt));
            client.set_connection_timeout(20);
            client.set_read_timeout(20);
            const httplib::Result list = client.Get(url.substr(pathAt));
            int segment = 0;
            std::string first;
            if (list && list->status == 200) {
                std::istringstream lines(list->body);
                for (std::string l; std::getline(lines, l);)
                    if (!l.empty() && l[0] != '#' && l != "\r") {
                        first = l;
                        break;
                    }
                // The rewritten playlist names absolute proxy addresses.
                if (first.rfind(url.substr(0, pathAt), 0) == 0) {
                    const httplib::Result seg = client.Get(first.substr(pathAt));
                    segment = seg ? seg->status : 0;
                    say("SEGMENT bytes=" + std::to_string(seg ? seg->body.size() : 0));
                }
            }
            say("FETCH playlist=" + std::to_string(list ? list->status : 0) +
                " segment=" + std::to_string(segment) + " first=" + first);
            std::lock_guard lock(mutex);
            rate = 1;
        });
    });
    receiver.routes().Get("/playback-info", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex);
        res.set_content(
            "<plist><dict><key>duration</key><real>7200</real><key>position</key><real>1800</real>"
            "<key>rate</key><real>" +
                std::to_string(rate) + "</real><key>readyToPlay</key><true/></dict></plist>",
            "text/x-apple-plist+xml");
    });
    receiver.start(TestLan::kPhone);
    say("READY port=" + std::to_string(receiver.port()) + ".");
    QEventLoop loop;
    loop.exec();
}

// The app's side: a two-hour HLS stream on nginx, paused at half an hour, cast to the receiver
// its Avahi daemon finds.
class AirPlayProgramChild : public CastProgramChild {
protected:
    void serve() override {
        const QString root = nginx->root() + u"/hls"_s;
        QDir().mkpath(root);
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, {u"-v"_s,
                                   u"error"_s,
                                   u"-y"_s,
                                   u"-f"_s,
                                   u"lavfi"_s,
                                   u"-i"_s,
                                   u"testsrc=duration=7200:size=96x64:rate=1"_s,
                                   u"-f"_s,
                                   u"lavfi"_s,
                                   u"-i"_s,
                                   u"anullsrc=r=8000:cl=mono"_s,
                                   u"-t"_s,
                                   u"7200"_s,
                                   u"-c:a"_s,
                                   u"aac"_s,
                                   u"-b:a"_s,
                                   u"8k"_s,
                                   u"-c:v"_s,
                                   u"libx264"_s,
                                   u"-preset"_s,
                                   u"ultrafast"_s,
                                   u"-g"_s,
                                   u"10"_s,
                                   u"-f"_s,
                                   u"hls"_s,
                                   u"-hls_time"_s,
                                   u"60"_s,
                                   u"-hls_playlist_type"_s,
                                   u"vod"_s,
                                   u"-hls_segment_filename"_s,
                                   root + u"/s%03d.ts"_s,
                                   root + u"/film.m3u8"_s});
        ASSERT_TRUE(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
    }
};

TEST_F(AirPlayProgramChild, Casts) {
    start();
    playback = composePlayback(*lib);
    ASSERT_TRUE(playback);
    ASSERT_TRUE(stepUntil([&] { return !playback->engine().engineSetupPending(); }));
    // Opened where it was left, a quarter of the way in, and paused there.
    run(playback->open(MediaItem({.id = u"two-hours"_s,
                                  .title = u"Two Hours"_s,
                                  .playUrl = nginx->url(u"hls/film.m3u8"_s),
                                  .kind = MediaKind::vod,
                                  .progress = 0.25}),
                       true));
    ASSERT_TRUE(stepUntil([&] {
        return playback->playing() && playback->position() >= std::chrono::minutes(30);
    })) << playback->position().count();
    run(playback->transport().togglePlayPause());
    ASSERT_TRUE(stepUntil([&] { return !playback->playing(); }));
    say("AT " + std::to_string(playback->position().count()) + " of " +
        std::to_string(playback->duration().count()));

    CastService& cast = lib->castService();
    cast.startDiscovery();
    ASSERT_TRUE(stepUntil([&] {
        for (const CastTarget& t : cast.devices())
            if (t.protocol == CastProtocol::airplay) return true;
        return false;
    }));
    CastTarget box;
    for (const CastTarget& t : cast.devices())
        if (t.protocol == CastProtocol::airplay) box = t;
    say("DEVICE " + box.name.toStdString() + " " + box.id.toStdString());
    cast.stopDiscovery();

    run(playback->casting().castCurrent(box));
    ASSERT_TRUE(cast.castingActive()) << cast.lastError().value_or(u"-"_s).toStdString();
    EXPECT_EQ(run(cast.waitForPlaybackOrError(false)), std::nullopt);
    EXPECT_TRUE(cast.receiverPlaying());
    say("CASTING to " + cast.deviceName().value_or(u"-"_s).toStdString());
    run(cast.playOrPause());
    EXPECT_FALSE(cast.receiverPlaying());
    run(cast.seek(std::chrono::seconds(60)));
    run(cast.stop());
    EXPECT_FALSE(cast.castingActive());
    auto* lan = dynamic_cast<LanCastService*>(&cast);
    ASSERT_TRUE(lan);
    EXPECT_FALSE(lan->proxy().running());
    say("DONE");
}

TEST(CastProgram, CastsAnHlsStreamToAnAirPlayReceiverFoundByAvahi) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    if (const auto why = LanAvahi::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    if (!NginxServer::isInstalled() || !ffmpegInstalled()) GTEST_SKIP() << "skipped: needs nginx and ffmpeg";
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    // One address for the receiver, as a television has; Avahi would publish every address.
    int code = 0;
    lan.runOnPhone({u"ip"_s, u"addr"_s, u"del"_s, QString::fromLatin1(TestLan::kOtherSubnet) + u"/24"_s,
                    u"dev"_s, u"lan0"_s},
                   &code);
    ASSERT_EQ(code, 0);
    LanAvahi tvMdns(lan.tvLauncher(), u"zelv-app"_s);
    ASSERT_TRUE(tvMdns.error().isEmpty()) << tvMdns.error().toStdString();
    LanAvahi boxMdns(lan.phoneLauncher(), u"bedroom"_s);
    ASSERT_TRUE(boxMdns.error().isEmpty()) << boxMdns.error().toStdString();
    ChildTest receiver(u"AirPlayReceiverChild.Serves"_s, QProcessEnvironment::systemEnvironment(),
                       lan.phoneLauncher());
    ASSERT_TRUE(receiver.started());
    ASSERT_TRUE(receiver.waitForOutput("READY")) << receiver.outputText().toStdString();
    const QString port =
        QRegularExpression(u"READY port=(\\d+)\\."_s).match(receiver.outputText()).captured(1);
    ASSERT_FALSE(port.isEmpty());
    ASSERT_TRUE(boxMdns.publish(u"Bedroom TV"_s, u"_airplay._tcp"_s, port.toInt(), {u"model=AppleTV3,2"_s}))
        << boxMdns.log().toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, tvMdns.busAddress());
    ChildTest app(u"AirPlayProgramChild.Casts"_s, env, lan.tvLauncher());
    ASSERT_TRUE(app.started());
    app.waitForOutput("DONE");
    EXPECT_EQ(app.finish(), 0) << app.outputText().toStdString();
    const QString out = app.outputText();
    EXPECT_TRUE(out.contains(u"DEVICE Bedroom TV 192.168.77.2:"_s + port)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"CASTING to Bedroom TV"_s));
    receiver.waitForOutput("REQ /stop");
    const QString seen = receiver.outputText();
    // The stream went by the proxy on the LAN address, from a quarter of the way in; the
    // receiver read the rewritten playlist and a segment through the proxy too.
    EXPECT_TRUE(
        QRegularExpression(u"PLAY Content-Location: http://192\\.168\\.77\\.1:\\d+/u/[A-Za-z0-9_-]{22}/"
                           u"playlist\\.m3u8\\|Start-Position: 0\\.250\\d\\|"_s)
            .match(seen)
            .hasMatch())
        << seen.toStdString();
    EXPECT_TRUE(
        QRegularExpression(u"FETCH playlist=200 segment=200 first=http://192\\.168\\.77\\.1:\\d+/u/"_s)
            .match(seen)
            .hasMatch())
        << seen.toStdString();
    EXPECT_FALSE(seen.contains(u"SEGMENT bytes=0"_s));
    EXPECT_TRUE(seen.contains(u"REQ /rate?value=0.000000"_s));
    EXPECT_TRUE(seen.contains(u"REQ /scrub?position=60.000000"_s));
    EXPECT_TRUE(seen.contains(u"REQ /stop"_s));
}

// The app's side against a real DLNA renderer, the one the parent names, playing into
// GStreamer's fake sinks at the film's own pace:
// the film plays there through the proxy, the pause, a seek to a minute and the stop reach it.
TEST_F(CastProgramChild, CastsToARealRenderer) {
    const QString name = qEnvironmentVariable(kRendererVariable);
    ASSERT_NO_FATAL_FAILURE(playTheFilm());

    CastService& cast = lib->castService();
    cast.startDiscovery();
    const auto kitchen = [&]() -> std::optional<CastTarget> {
        for (const CastTarget& t : cast.devices())
            if (t.name.startsWith(name)) return t;
        return std::nullopt;
    };
    ASSERT_TRUE(stepUntil([&] { return kitchen().has_value(); })) << [&] {
        std::string names;
        for (const CastTarget& t : cast.devices())
            names += t.name.toStdString() + "; ";
        return names;
    }();
    const CastTarget tv = *kitchen();
    say("DEVICE " + tv.name.toStdString() + " " + tv.id.toStdString());
    auto* lan = dynamic_cast<LanCastService*>(&cast);
    ASSERT_TRUE(lan);
    if (const std::optional<DlnaRenderer> renderer = lan->dlna().renderer(tv.id))
        say("CONTROL " + renderer->controlUrl.toString().toStdString());
    cast.stopDiscovery();

    const qsizetype servedBefore = nginx->accessLog().size();
    run(playback->casting().castCurrent(tv));
    ASSERT_TRUE(cast.castingActive()) << cast.lastError().value_or(u"-"_s).toStdString();
    // Playing only once the renderer's own transport says so (a buffering one ends the wait
    // as well: Rygel reports TRANSITIONING first).
    EXPECT_EQ(run(cast.waitForPlaybackOrError(false)), std::nullopt);
    say(std::string("STARTED playing=") + (cast.receiverPlaying() ? "1" : "0") +
        " buffering=" + (cast.receiverBuffering() ? "1" : "0"));
    ASSERT_TRUE(stepUntil([&] { return cast.receiverPlaying(); }));
    say("CASTING to " + cast.deviceName().value_or(u"-"_s).toStdString());
    // Its polled position moves on as GStreamer plays.
    ASSERT_TRUE(stepUntil([&] { return cast.receiverPosition() >= std::chrono::seconds(1); }));
    say("POLLED " + std::to_string(cast.receiverPosition().count()));

    // Rygel answers Pause before its transport has paused, and reports no position while a
    // seek is under way: both are read from its later polls.
    run(cast.playOrPause());
    ASSERT_TRUE(stepUntil([&] { return !cast.receiverPlaying(); }));
    run(cast.seek(std::chrono::seconds(60)));
    say("SEEK answered at " + std::to_string(cast.receiverPosition().count()));
    EXPECT_TRUE(stepUntil([&] { return cast.receiverPosition() == std::chrono::seconds(60); }))
        << cast.receiverPosition().count();
    EXPECT_FALSE(cast.receiverPlaying());
    run(cast.stop());
    EXPECT_FALSE(cast.castingActive());
    EXPECT_FALSE(lan->proxy().running());
    // What nginx served from then on went to the proxy alone, under its own user agent.
    int relayed = 0, heads = 0;
    for (const QString& line : nginx->accessLog().mid(servedBefore)) {
        if (!line.contains(u"/movie/film.mp4"_s)) continue;
        EXPECT_TRUE(line.contains(u'"' + kCastProxyUserAgent + u'"')) << line.toStdString();
        ++relayed;
        if (line.startsWith(u"HEAD "_s)) ++heads;
    }
    EXPECT_GT(relayed, 0);
    say("NGINX served the film " + std::to_string(relayed) +
        " times, to the proxy, heads=" + std::to_string(heads));
    say("DONE");
}

TEST(CastProgram, CastsAFilmToGmediarenderThroughTheProxy) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    if (!NginxServer::isInstalled() || !ffmpegInstalled()) GTEST_SKIP() << "skipped: needs nginx and ffmpeg";
    if (QStandardPaths::findExecutable(u"gmediarender"_s).isEmpty())
        GTEST_SKIP() << "skipped: needs gmediarender";
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    QProcess renderer;
    renderer.setProcessChannelMode(QProcess::MergedChannels);
    renderer.start(lan.phoneLauncher().first(),
                   lan.phoneLauncher().mid(1) +
                       QStringList{u"gmediarender"_s, u"-I"_s, u"lan0"_s, u"-p"_s, u"49494"_s, u"-u"_s,
                                   u"8f2c0d4e-5b1a-4c3e-9d7f-1a2b3c4d5e6f"_s, u"-f"_s, u"Kitchen TV"_s,
                                   u"--gstout-videopipe=fakesink sync=true"_s,
                                   u"--gstout-audiopipe=fakesink sync=true"_s, u"--logfile"_s, u"stdout"_s});
    QByteArray log;
    const QDeadlineTimer ready(30000);
    while (!log.contains("Ready for rendering") && !ready.hasExpired() &&
           renderer.state() != QProcess::NotRunning) {
        renderer.waitForReadyRead(100);
        log += renderer.readAll();
    }
    ASSERT_TRUE(log.contains("Ready for rendering")) << log.toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRendererVariable), u"Kitchen TV"_s);
    ChildTest app(u"CastProgramChild.CastsToARealRenderer"_s, env, lan.tvLauncher());
    ASSERT_TRUE(app.started());
    app.waitForOutput("DONE");
    EXPECT_EQ(app.finish(), 0) << app.outputText().toStdString();
    const QString out = app.outputText();
    EXPECT_TRUE(out.contains(u"DEVICE Kitchen TV uuid:8f2c0d4e-5b1a-4c3e-9d7f-1a2b3c4d5e6f"_s))
        << out.toStdString();
    EXPECT_TRUE(out.contains(u"CASTING to Kitchen TV"_s));
    renderer.waitForReadyRead(1000);
    log += renderer.readAll();
    renderer.terminate();
    renderer.waitForFinished(5000);
    log += renderer.readAll();
    // What the renderer itself reports: the proxy's address on the LAN, then its own transport
    // states and the minute it moved to (gmediarender writes its durations with one hour digit,
    // "0:01:30", which the polling reads as well).
    const QString seen = QString::fromUtf8(log);
    EXPECT_TRUE(
        QRegularExpression(u"AVTransportURI: http://192\\.168\\.77\\.1:\\d+/u/[A-Za-z0-9_-]{22}/v\\.mp4"_s)
            .match(seen)
            .hasMatch())
        << seen.toStdString();
    for (const QString& line : {u"TransportState: PLAYING"_s, u"CurrentTrackDuration: 0:01:30"_s,
                                u"TransportState: PAUSED_PLAYBACK"_s, u"RelativeTimePosition: 00:01:00"_s,
                                u"TransportState: STOPPED"_s})
        EXPECT_TRUE(seen.contains(line)) << line.toStdString();
    EXPECT_TRUE(out.contains(u"POLLED "_s));
}

namespace {

// Rygel's settings for the receivers' namespace: its playbin renderer alone, on lan0, playing
// into GStreamer's fake sinks at the film's own pace.
constexpr char kRygelConfig[] = R"([general]
ipv6=false
enable-transcoding=false
interface=lan0
port=49500
allow-upload=false
allow-deletion=false
acl-fallback-policy=true
log-level=*:4,RygelRenderer:5,RygelRendererGst:5
[Tracker]
enabled=false
[Tracker3]
enabled=false
[MediaExport]
enabled=false
[LMS]
enabled=false
[MPRIS]
enabled=false
[External]
enabled=false
[GstLaunch]
enabled=false
[Ruih]
enabled=false
[Playbin]
enabled=true
title=Dining Room TV
audio-sink=fakesink sync=true
video-sink=fakesink sync=true
)";

} // namespace

// The second real renderer. Rygel answers on every address of lan0, the phone's second subnet
// too, and checks the URI it is given with a HEAD of its own before it takes it (UPnP 716
// when that fails); the cast reaches it only at its address on the app's subnet.
TEST(CastProgram, CastsAFilmToRygelThroughTheProxy) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    if (!NginxServer::isInstalled() || !ffmpegInstalled()) GTEST_SKIP() << "skipped: needs nginx and ffmpeg";
    if (QStandardPaths::findExecutable(u"rygel"_s).isEmpty()) GTEST_SKIP() << "skipped: needs rygel";
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(home.filePath(u".config"_s)));
    QFile config(home.filePath(u".config/rygel.conf"_s));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(kRygelConfig);
    config.close();
    QProcessEnvironment rygelEnv = QProcessEnvironment::systemEnvironment();
    rygelEnv.insert(u"HOME"_s, home.path());
    rygelEnv.remove(u"XDG_CONFIG_HOME"_s);
    rygelEnv.remove(u"XDG_CACHE_HOME"_s);
    rygelEnv.remove(u"XDG_DATA_HOME"_s);
    rygelEnv.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    // Its renderer's own lines: the URI taken, the transport's states, the seeks.
    rygelEnv.insert(u"G_MESSAGES_DEBUG"_s, u"RygelRenderer RygelRendererGst"_s);
    QProcess renderer;
    renderer.setProcessEnvironment(rygelEnv);
    renderer.setProcessChannelMode(QProcess::MergedChannels);
    renderer.start(lan.phoneLauncher().first(),
                   lan.phoneLauncher().mid(1) + QStringList{u"stdbuf"_s, u"-oL"_s, u"rygel"_s});
    QByteArray log;
    const QDeadlineTimer ready(60000);
    while (!log.contains("New plugin \xe2\x80\x9cPlaybin\xe2\x80\x9d available") && !ready.hasExpired() &&
           renderer.state() != QProcess::NotRunning) {
        renderer.waitForReadyRead(100);
        log += renderer.readAll();
    }
    ASSERT_TRUE(log.contains("Playbin\xe2\x80\x9d available")) << log.toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRendererVariable), u"Dining Room TV"_s);
    ChildTest app(u"CastProgramChild.CastsToARealRenderer"_s, env, lan.tvLauncher());
    ASSERT_TRUE(app.started());
    app.waitForOutput("DONE");
    EXPECT_EQ(app.finish(), 0) << app.outputText().toStdString();
    const QString out = app.outputText();
    EXPECT_TRUE(out.contains(u"DEVICE Dining Room TV uuid:"_s)) << out.toStdString();
    // Found at its address on the app's subnet, not at the phone's second one.
    EXPECT_TRUE(out.contains(u"CONTROL http://192.168.77.2:49500/"_s)) << out.toStdString();
    // It checked the film with a HEAD of its own, which the proxy relayed.
    EXPECT_TRUE(QRegularExpression(u"to the proxy, heads=[1-9]"_s).match(out).hasMatch())
        << out.toStdString();
    EXPECT_TRUE(out.contains(u"CASTING to Dining Room TV"_s));
    EXPECT_TRUE(out.contains(u"POLLED "_s));
    renderer.waitForReadyRead(1000);
    log += renderer.readAll();
    renderer.terminate();
    renderer.waitForFinished(5000);
    log += renderer.readAll();
    const QString seen = QString::fromUtf8(log);
    EXPECT_TRUE(
        QRegularExpression(u"URI set to http://192\\.168\\.77\\.1:\\d+/u/[A-Za-z0-9_-]{22}/v\\.mp4\\."_s)
            .match(seen)
            .hasMatch())
        << seen.toStdString();
    for (const QString& line : {u"TransportState = PLAYING"_s, u"TransportState = PAUSED_PLAYBACK"_s,
                                u"Seeking to 60 sec"_s, u"TransportState = STOPPED"_s})
        EXPECT_TRUE(seen.contains(line)) << line.toStdString() << "\n" << seen.toStdString();
    // Its seek over the proxy's ranges works: GStreamer reports no failed seek.
    EXPECT_FALSE(seen.contains(u"does not support seeking"_s)) << seen.toStdString();
}

TEST(CastProgram, CastsAFilmToARendererOnTheLan) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    if (!NginxServer::isInstalled() || !ffmpegInstalled()) GTEST_SKIP() << "skipped: needs nginx and ffmpeg";
    if (QStandardPaths::findExecutable(u"curl"_s).isEmpty()) GTEST_SKIP() << "skipped: needs curl";
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    // A third host of the LAN, beside the renderer.
    int code = 0;
    lan.runOnPhone({u"ip"_s, u"addr"_s, u"add"_s, u"192.168.77.4/24"_s, u"dev"_s, u"lan0"_s}, &code);
    ASSERT_EQ(code, 0);
    ChildTest renderer(u"CastRendererChild.Serves"_s, QProcessEnvironment::systemEnvironment(),
                       lan.phoneLauncher());
    ASSERT_TRUE(renderer.started());
    ASSERT_TRUE(renderer.waitForOutput("READY")) << renderer.outputText().toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ZELV_PHONE_LAUNCHER"_s, lan.phoneLauncher().join(u'\x1f'));
    ChildTest app(u"CastProgramChild.Casts"_s, env, lan.tvLauncher());
    ASSERT_TRUE(app.started());
    app.waitForOutput("DONE");
    EXPECT_EQ(app.finish(), 0) << app.outputText().toStdString();
    const QString out = app.outputText();
    EXPECT_TRUE(out.contains(u"DEVICE Living Room TV uuid:living-room"_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"CASTING to Living Room TV"_s));
    renderer.waitForOutput("ACTION Stop");
    const QString seen = renderer.outputText();
    // The renderer fetched the film through the proxy (a range of it), played, paused, moved
    // to a minute and stopped.
    EXPECT_TRUE(seen.contains(u"ACTION SetAVTransportURI state=STOPPED"_s)) << seen.toStdString();
    EXPECT_TRUE(seen.contains(u"ACTION Play state=PLAYING"_s));
    EXPECT_TRUE(seen.contains(u" fetch=206"_s));
    EXPECT_TRUE(seen.contains(u"ACTION Pause state=PAUSED_PLAYBACK"_s));
    EXPECT_TRUE(seen.contains(u"ACTION Seek state=PAUSED_PLAYBACK pos=00:01:00"_s));
    EXPECT_TRUE(seen.contains(u"ACTION Stop state=STOPPED"_s));
}

} // namespace zelv::test

// Casting through the program's library and player between two network namespaces: the app's
// (192.168.77.1) plays a film from nginx on its own loopback; a renderer on the other side
// (192.168.77.2) answers the search. The film reaches the renderer only through the LAN proxy,
// which serves that renderer alone; pause, a seek to 60 s and stop reach it; the proxy closes.

#include "app/startup/program_library.h"
#include "library/playback/playback_cast.h"
#include "library/playback/playback_provider.h"
#include "services/cast/lan_cast_service.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/child_test.h"
#include "support/fake_dlna_renderer.h"
#include "support/fake_ssdp_responder.h"
#include "support/test_lan.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>

namespace zelv::test {
namespace {

constexpr int kRendererPort = 49152;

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
                      u"testsrc=duration=20:size=160x120:rate=10"_s, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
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
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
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

    std::unique_ptr<PlaybackProvider> playback;
};

// The app's side, the program's own composition.
TEST_F(CastProgramChild, Casts) {
    start();
    const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(m3u.id()); }));
    playback = composePlayback(*lib);
    ASSERT_TRUE(playback);
    const QList<MediaItem> films = runTask(lib->vodDb().pageItems({}));
    ASSERT_EQ(films.size(), 1);
    run(playback->open(films.first(), true));
    ASSERT_TRUE(stepUntil([&] { return playback->playing(); }));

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

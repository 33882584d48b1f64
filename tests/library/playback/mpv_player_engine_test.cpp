// The libmpv engine on real files that ffmpeg makes and nginx serves on 127.0.0.1, with no
// video surface (vo=null) and no sound card: the embedded defaults, the per-file settings that
// never leak into the next file, the engine's own error texts (redacted), the caption fonts
// folder of libmpv 0.35 and deinterlacing that follows the frames.

#include "library/playback/engine/mpv_core.h"
#include "library/playback/engine/mpv_player_engine.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <mpv/client.h>

#include <gtest/gtest.h>

#include <functional>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// Runs the loop until the condition holds; the cap is for a hung engine, not a timing condition.
bool waitUntil(const std::function<bool()>& done, int capMs = 20000) {
    QDeadlineTimer deadline(capMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

QString readProperty(MpvPlayerEngine& engine, const char* name) {
    char* value = mpv_get_property_string(engine.core()->handle(), name);
    const QString out = value ? QString::fromUtf8(value) : u"<unavailable>"_s;
    mpv_free(value);
    return out;
}

bool makeMedia(const QString& path, const QStringList& videoArgs = {}, int seconds = 2) {
    QStringList args{u"-hide_banner"_s, u"-loglevel"_s,
                     u"error"_s,        u"-y"_s,
                     u"-f"_s,           u"lavfi"_s,
                     u"-i"_s,           u"testsrc=duration=%1:size=160x120:rate=25"_s.arg(seconds),
                     u"-f"_s,           u"lavfi"_s,
                     u"-i"_s,           u"sine=frequency=440:duration=%1"_s.arg(seconds)};
    args += videoArgs.isEmpty() ? QStringList{u"-c:v"_s,      u"libx264"_s,  u"-preset"_s,
                                              u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s}
                                : videoArgs;
    args += {u"-c:a"_s, u"aac"_s, path};
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 && QFileInfo(path).size() > 0;
}

class MpvPlayerEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { EXPECT_TRUE(MpvCore::waitForDestructions(std::chrono::seconds(20))); }

    QString media(const QString& name, const QStringList& videoArgs = {}) {
        const QString path = m_dir.filePath(name);
        if (!QFileInfo::exists(path)) EXPECT_TRUE(makeMedia(path, videoArgs)) << name.toStdString();
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(MpvPlayerEngineTest, EmbeddedDefaultsReadNoUserState) {
    MpvPlayerEngine engine({});
    const std::pair<const char*, const char*> expected[] = {
        {"options/ytdl", "no"},
        {"options/load-scripts", "no"},
        {"options/resume-playback", "no"},
        {"options/load-stats-overlay", "no"},
        {"options/load-osd-console", "no"},
        {"options/load-auto-profiles", "no"},
        {"options/config", "no"},
        {"options/audio-fallback-to-null", "yes"},
        {"options/keep-open", "yes"},
        {"options/vo", "null"},
        {"options/vid", "no"},
        {"pause", "yes"},
        {"idle", "yes"},
        {"demuxer-max-bytes", "33554432"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(readProperty(engine, name), QString::fromLatin1(value)) << name;
    EXPECT_FALSE(engine.hasVideoOutput());
}

TEST_F(MpvPlayerEngineTest, PlaysAFileToItsEndWithTicksFromItsStart) {
    const QString file = media(u"clip.mkv"_s);
    MpvPlayerEngine engine({});
    QList<milliseconds> ticks;
    bool loaded = false, reachedEnd = false;
    QObject::connect(&engine, &PlayerEngine::positionChanged, [&](milliseconds p) { ticks.append(p); });
    QObject::connect(&engine, &PlayerEngine::fileLoaded, [&] { loaded = true; });
    QObject::connect(&engine, &PlayerEngine::completedReached, [&] { reachedEnd = true; });

    runTask(engine.open({.url = file, .start = milliseconds(1000)}));
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    runTask(engine.setProperty(u"pause"_s, u"no"_s));
    ASSERT_TRUE(waitUntil([&] { return reachedEnd; }));
    EXPECT_TRUE(engine.completed());
    EXPECT_NEAR(static_cast<double>(engine.duration().count()), 2000.0, 100.0);
    ASSERT_FALSE(ticks.isEmpty());
    EXPECT_GE(ticks.first(), milliseconds(900)) << "the file started at its start position";
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
    EXPECT_DOUBLE_EQ(engine.rate(), 1.0);
}

// The next file opened in the place of one that played knows no position until its own clock
// runs: a session reading the position the moment it loads (to resume it, or to tell a start)
// would otherwise take the last one of the file before.
TEST_F(MpvPlayerEngineTest, TheNextFileHoldsNoPositionOfTheOneBefore) {
    const QString first = media(u"clip.mkv"_s);
    const QString next = media(u"clip.ts"_s, {u"-c:v"_s, u"mpeg2video"_s});
    MpvPlayerEngine engine({});
    int loads = 0;
    std::optional<milliseconds> atLoad;
    QObject::connect(&engine, &PlayerEngine::fileLoaded, [&] {
        ++loads;
        atLoad = engine.position();
    });
    runTask(engine.open({.url = first}));
    runTask(engine.setProperty(u"pause"_s, u"no"_s));
    ASSERT_TRUE(waitUntil([&] { return loads == 1 && engine.position() > milliseconds(500); }));

    runTask(engine.open({.url = next}));
    ASSERT_TRUE(waitUntil([&] { return loads == 2; }));
    EXPECT_EQ(atLoad, milliseconds(0));
    ASSERT_TRUE(waitUntil([&] { return engine.position() > milliseconds(200); }));
}

// A file of picture alone (no picture output here) with English and French audio in files of
// their own, as an HLS master's renditions come: added before the engine's first pick, the
// file's languages choose French and it plays; without them it has nothing to play.
TEST_F(MpvPlayerEngineTest, TracksHandedOverWithAFileArePickedByItsLanguages) {
    const auto make = [&](const QString& name, QStringList args) {
        const QString path = m_dir.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, QStringList{u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s} + args +
                                      QStringList{path});
        EXPECT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << name.toStdString();
        return path;
    };
    const QString picture =
        make(u"picture.mkv"_s, {u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=duration=4:size=160x120:rate=25"_s,
                                u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s});
    const QString english = make(
        u"en.mka"_s, {u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=4"_s, u"-c:a"_s, u"aac"_s});
    const QString french = make(
        u"fr.mka"_s, {u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=660:duration=4"_s, u"-c:a"_s, u"aac"_s});
    MpvPlayerEngine engine({});
    engine.setNextFileTracks({.audio = {{english, u"English"_s, u"en"_s}, {french, u"French"_s, u"fr"_s}}});
    runTask(engine.open({.url = picture, .audioLanguages = {u"fr"_s, u"fra"_s}}));
    runTask(engine.setProperty(u"pause"_s, u"no"_s));
    ASSERT_TRUE(waitUntil([&] { return engine.position() >= milliseconds(500); })) << "the file never played";
    QString selected;
    int audio = 0;
    for (const QVariant& entry : engine.property(u"track-list"_s).toList()) {
        const QVariantMap t = entry.toMap();
        if (t.value(u"type"_s) != u"audio"_s) continue;
        ++audio;
        if (t.value(u"selected"_s).toBool()) selected = t.value(u"external-filename"_s).toString();
    }
    EXPECT_EQ(audio, 2);
    EXPECT_EQ(selected, french);

    // The tracks went with that file only: the next has nothing of its own to play.
    std::optional<QString> ended;
    QObject::connect(&engine, &PlayerEngine::fileEnded, [&](const QString& error) { ended = error; });
    runTask(engine.open({.url = picture}));
    runTask(engine.setProperty(u"pause"_s, u"no"_s));
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
    EXPECT_FALSE(ended->isEmpty());
}

TEST(MpvPlayerEngine, LanguagesGoInTheFormsFilesTagTracksWith) {
    struct Case {
        QStringList codes;
        QString list;
    };
    const Case cases[] = {
        {{u"fr"_s}, u"fr,fra,fre"_s},
        {{u"en"_s, u"fr"_s}, u"en,eng,fr,fra,fre"_s},
        {{u"de"_s}, u"de,deu,ger"_s},
        {{u"zh"_s}, u"zh,zho,chi"_s},
        // Already in a form of its own, or named twice: once each, in the order asked.
        {{u"fra"_s}, u"fra"_s},
        {{u"fr"_s, u"fra"_s}, u"fr,fra,fre"_s},
        // No language Qt knows: as it is.
        {{u"xx"_s}, u"xx"_s},
        {{}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MpvPlayerEngine::languageList(c.codes), c.list) << c.codes.join(u',').toStdString();
}

// A film whose tracks are tagged as files tag them (ISO 639-2), English audio and French
// subtitles by default: the two-letter languages of the request choose the French audio and
// the English subtitles as the film starts, so nothing has to switch them while it plays.
TEST_F(MpvPlayerEngineTest, TheRequestsLanguagesPickTracksTaggedInThreeLetters) {
    const QString film = m_dir.filePath(u"tagged.mkv"_s);
    ASSERT_TRUE(makeTaggedClip(film, {.seconds = 3,
                                      .rate = 25,
                                      .audio = {{u"eng"_s, true}, {u"fra"_s}},
                                      .subtitles = {{u"fra"_s, true, "Text"}, {u"eng"_s, false, "Text"}}}));

    MpvPlayerEngine engine({});
    bool loaded = false;
    QObject::connect(&engine, &PlayerEngine::fileLoaded, [&] { loaded = true; });
    runTask(engine.open({.url = film, .audioLanguages = {u"fr"_s}, .subtitleLanguages = {u"en"_s}}));
    runTask(engine.setProperty(u"pause"_s, u"no"_s));
    ASSERT_TRUE(waitUntil([&] { return loaded && engine.position() > milliseconds(200); }));
    QMap<QString, QString> selected;
    for (const QVariant& entry : engine.property(u"track-list"_s).toList()) {
        const QVariantMap t = entry.toMap();
        if (t.value(u"selected"_s).toBool())
            selected.insert(t.value(u"type"_s).toString(), t.value(u"lang"_s).toString());
    }
    EXPECT_EQ(selected.value(u"audio"_s), u"fra"_s);
    EXPECT_EQ(selected.value(u"sub"_s), u"eng"_s);
}

TEST_F(MpvPlayerEngineTest, EachFileSendsItsOwnUserAgentAndHeaders) {
    if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    NginxServer nginx;
    for (const QString& name : {u"a.mkv"_s, u"b.mkv"_s, u"c.mkv"_s})
        ASSERT_TRUE(QFile::copy(media(u"clip.mkv"_s), QDir(nginx.root()).filePath(name)));
    MpvPlayerEngine engine({});
    int loaded = 0;
    QObject::connect(&engine, &PlayerEngine::fileLoaded, [&] { ++loaded; });
    const auto served = [&](const QString& path) {
        for (const QString& line : nginx.accessLog())
            if (line.startsWith(u"GET /"_s + path)) return true;
        return false;
    };

    runTask(engine.open(
        {.url = nginx.url(u"a.mkv"_s), .headers = {{u"X-Zelv"_s, u"one"_s}}, .userAgent = u"UA-One"_s}));
    ASSERT_TRUE(waitUntil([&] { return loaded == 1; }));
    runTask(engine.open({.url = nginx.url(u"b.mkv"_s), .userAgent = u"UA-Two"_s}));
    ASSERT_TRUE(waitUntil([&] { return loaded == 2; }));
    runTask(engine.open({.url = nginx.url(u"c.mkv"_s)}));
    ASSERT_TRUE(waitUntil([&] { return loaded == 3; }));
    runTask(engine.command({u"stop"_s}));
    ASSERT_TRUE(waitUntil([&] { return served(u"c.mkv"_s); }));

    const QStringList log = nginx.accessLog();
    for (const QString& line : log) {
        if (line.contains(u"/a.mkv"_s)) EXPECT_TRUE(line.contains(u"\"UA-One\""_s)) << line.toStdString();
        if (line.contains(u"/b.mkv"_s)) EXPECT_TRUE(line.contains(u"\"UA-Two\""_s)) << line.toStdString();
        if (line.contains(u"/c.mkv"_s)) {
            EXPECT_FALSE(line.contains(u"UA-One"_s) || line.contains(u"UA-Two"_s))
                << "a file's user agent leaked into the next: " << line.toStdString();
        }
    }
    EXPECT_TRUE(served(u"a.mkv"_s) && served(u"b.mkv"_s)) << log.join(u'\n').toStdString();
}

// The per-file settings go together at load time; one the engine refuses (an RTSP transport
// it does not know) leaves the others in force.
TEST_F(MpvPlayerEngineTest, ARefusedFileSettingLeavesTheOthersInForce) {
    if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    NginxServer nginx;
    ASSERT_TRUE(QFile::copy(media(u"clip.mkv"_s), QDir(nginx.root()).filePath(u"a.mkv"_s)));
    MpvPlayerEngine engine({});
    runTask(engine.open({.url = nginx.url(u"a.mkv"_s),
                         .start = milliseconds(1000),
                         .headers = {{u"X-Zelv"_s, u"kept"_s}},
                         .userAgent = u"UA-Kept"_s,
                         .rtspTransport = u"pigeon"_s}));
    runTask(engine.setProperty(u"pause"_s, u"no"_s));
    ASSERT_TRUE(waitUntil([&] { return engine.position() > milliseconds(0); }));
    EXPECT_GE(engine.position(), milliseconds(900)) << "the start applied";
    bool served = false;
    for (const QString& line : nginx.accessLog())
        if (line.contains(u"/a.mkv"_s)) {
            served = true;
            EXPECT_TRUE(line.contains(u"\"UA-Kept\""_s)) << line.toStdString();
        }
    EXPECT_TRUE(served);
}

// Streams served over HTTP, each opened in the place of the one before, play without a single
// error-level message from any module (read through a client of its own on the same core,
// which sees what the engine's filter drops): a setting the engine cannot honour shows up here.
// The first comes slowly, as a channel at its real rate, so it is still being read when the
// next replaces it: the engine cuts such a read at once, and that must stay silent too (an
// error there would fail the next file). The audio drivers tried before the one that opens
// report their own failures, as they do on any host without those sound servers: left out.
TEST_F(MpvPlayerEngineTest, CleanOpensLogNoErrorFromAnyModule) {
    if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    // Half a minute a little faster than it plays: read for most of that time, never short.
    NginxServer nginx(u"    location /slow/ { limit_rate_after 16k; limit_rate 64k; }\n"_s);
    ASSERT_TRUE(QFile::copy(media(u"clip.mkv"_s), QDir(nginx.root()).filePath(u"a.mkv"_s)));
    ASSERT_TRUE(QFile::copy(media(u"clip.ts"_s, {u"-c:v"_s, u"mpeg2video"_s}),
                            QDir(nginx.root()).filePath(u"b.ts"_s)));
    ASSERT_TRUE(QDir(nginx.root()).mkpath(u"slow"_s));
    const QString channel = m_dir.filePath(u"channel.ts"_s);
    ASSERT_TRUE(makeMedia(channel, {u"-c:v"_s, u"mpeg2video"_s}, 30));
    ASSERT_TRUE(QFile::copy(channel, QDir(nginx.root()).filePath(u"slow/b.ts"_s)));
    QTemporaryDir cache;
    MpvPlayerEngine engine({.cacheDir = cache.path()});
    QStringList reported;
    QObject::connect(&engine, &PlayerEngine::errorReported, [&](const QString& e) { reported.append(e); });
    mpv_handle* watch = mpv_create_client(engine.core()->handle(), "watch");
    ASSERT_NE(watch, nullptr);
    const auto cleanup = qScopeGuard([watch] { mpv_destroy(watch); });
    ASSERT_GE(mpv_request_log_messages(watch, "error"), 0);

    int loads = 0;
    QObject::connect(&engine, &PlayerEngine::fileLoaded, [&] { ++loads; });
    for (const QString& path : {u"slow/b.ts"_s, u"a.mkv"_s, u"b.ts"_s}) {
        const int before = loads;
        runTask(engine.open({.url = nginx.url(path)}));
        runTask(engine.setProperty(u"pause"_s, u"no"_s));
        // This file's own clock, not the one of the file before.
        ASSERT_TRUE(waitUntil([&] { return loads > before && engine.position() > milliseconds(200); }))
            << path.toStdString();
    }
    QStringList errors;
    for (const mpv_event* e = mpv_wait_event(watch, 0); e->event_id != MPV_EVENT_NONE;
         e = mpv_wait_event(watch, 0))
        if (e->event_id == MPV_EVENT_LOG_MESSAGE) {
            const auto* m = static_cast<const mpv_event_log_message*>(e->data);
            if (QByteArray(m->prefix).startsWith("ao/")) continue;
            errors.append(QString::fromUtf8(m->prefix) + u": "_s + QString::fromUtf8(m->text).trimmed());
        }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u" | ").toStdString();
    EXPECT_TRUE(reported.isEmpty()) << reported.join(u" | ").toStdString();
}

TEST_F(MpvPlayerEngineTest, FailedLoadsReportTheEngineTextRedacted) {
    if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    NginxServer nginx;
    QFile page(QDir(nginx.root()).filePath(u"page.mp4"_s));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!doctype html><html><body>not a film</body></html>\n");
    page.close();

    struct Case {
        QString path;
        QString endError;
    };
    const Case cases[] = {
        {u"page.mp4"_s, u"unrecognized file format"_s},
        {u"live/u/secret/9.ts"_s, u"loading failed"_s},
    };
    for (const Case& c : cases) {
        MpvPlayerEngine engine({});
        QStringList errors;
        std::optional<QString> ended;
        QObject::connect(&engine, &PlayerEngine::errorReported, [&](const QString& e) { errors.append(e); });
        QObject::connect(&engine, &PlayerEngine::fileEnded, [&](const QString& e) { ended = e; });
        runTask(engine.open({.url = nginx.url(c.path)}));
        ASSERT_TRUE(waitUntil([&] { return ended.has_value(); })) << c.path.toStdString();
        EXPECT_EQ(*ended, c.endError) << c.path.toStdString();
        EXPECT_TRUE(errors.contains(c.endError)) << errors.join(u" | ").toStdString();
        for (const QString& e : std::as_const(errors))
            EXPECT_FALSE(e.contains(u"secret"_s)) << e.toStdString();
    }
}

TEST_F(MpvPlayerEngineTest, OnlyTheModulesThatMatterReportErrors) {
    struct Case {
        QString module;
        QString text;
        bool reported;
    };
    const Case cases[] = {
        {u"file"_s, u"Cannot open file"_s, true},
        {u"stream"_s, u"Failed to open http://127.0.0.1/x.ts."_s, true},
        {u"vd"_s, u"Could not open codec."_s, true},
        {u"ad"_s, u"Error decoding audio."_s, true},
        {u"cplayer"_s, u"Failed to recognize file format."_s, true},
        {u"ffmpeg"_s, u"tcp: Connection to tcp://127.0.0.1:1 failed"_s, true},
        {u"ffmpeg"_s, u"Cannot load libcuda.so.1"_s, false},
        {u"ffmpeg/demuxer"_s, u"tcp: anything"_s, false},
        {u"ao/pulse"_s, u"pa_context_connect() failed"_s, false},
        {u"files"_s, u"near miss"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MpvPlayerEngine::isReportedLogMessage(c.module, c.text), c.reported)
            << c.module.toStdString() << ": " << c.text.toStdString();
}

TEST_F(MpvPlayerEngineTest, HeadersWithLineBreaksAreRefusedBeforeLoading) {
    MpvPlayerEngine engine({});
    const MediaRequest bad[] = {
        {.url = u"http://127.0.0.1:9/a.ts"_s, .headers = {{u"X-A"_s, u"1\r\nHost: evil"_s}}},
        {.url = u"http://127.0.0.1:9/a.ts"_s, .headers = {{u"X-\nA"_s, u"1"_s}}},
        {.url = u"http://127.0.0.1:9/a.ts"_s, .userAgent = u"ua"_s + QChar(0)},
    };
    for (const MediaRequest& request : bad)
        EXPECT_THROW(runTask(engine.open(request)), PlayerEngineError);
    EXPECT_EQ(readProperty(engine, "path"), u"<unavailable>"_s) << "nothing was loaded";
}

TEST_F(MpvPlayerEngineTest, CaptionFontsComeFromAPrivateConfigFolder) {
    QTemporaryDir cache, fonts, otherFonts;
    QFile(fonts.filePath(u"Face.ttf"_s)).open(QIODevice::WriteOnly);
    MpvPlayerEngine engine({.fontsDir = fonts.path(), .cacheDir = cache.path()});
    const QString configDir = QDir(cache.path()).filePath(u"mpv"_s);
    EXPECT_EQ(readProperty(engine, "options/config"), u"yes"_s);
    EXPECT_EQ(readProperty(engine, "options/config-dir"), configDir);
    EXPECT_EQ(QDir(configDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{u"fonts"_s})
        << "only the fonts link lives there";
    EXPECT_EQ(QFileInfo(QDir(configDir).filePath(u"fonts"_s)).symLinkTarget(), fonts.path());

    runTask(engine.setProperty(u"fonts-dir"_s, otherFonts.path()));
    EXPECT_EQ(QFileInfo(QDir(configDir).filePath(u"fonts"_s)).symLinkTarget(), otherFonts.path());
    EXPECT_THROW(runTask(engine.setProperty(u"fonts-dir"_s, m_dir.filePath(u"missing"_s))),
                 PlayerEngineError);
    // The other caption properties still apply.
    runTask(engine.setProperty(u"sub-font-size"_s, u"44"_s));
    EXPECT_EQ(readProperty(engine, "sub-font-size"), u"44.000000"_s);

    // A fonts folder that cannot be linked still gives an engine.
    MpvPlayerEngine broken({.fontsDir = m_dir.filePath(u"missing"_s), .cacheDir = cache.path()});
    runTask(broken.setProperty(u"sub-font-size"_s, u"40"_s));
    EXPECT_EQ(readProperty(broken, "sub-font-size"), u"40.000000"_s);
}

TEST_F(MpvPlayerEngineTest, AutoDeinterlaceFollowsAFileThatTurnsInterlacedHalfway) {
    // Two seconds of progressive pictures, then two interlaced, in one transport stream.
    const QString progressive = m_dir.filePath(u"p.ts"_s);
    const QString interlaced = m_dir.filePath(u"i.ts"_s);
    ASSERT_TRUE(makeMedia(progressive, {u"-c:v"_s, u"mpeg2video"_s}));
    ASSERT_TRUE(makeMedia(interlaced, {u"-vf"_s, u"tinterlace=interleave_top"_s, u"-c:v"_s, u"mpeg2video"_s,
                                       u"-flags"_s, u"+ilme+ildct"_s, u"-top"_s, u"1"_s}));
    const QString joined = m_dir.filePath(u"turns.ts"_s);
    QFile out(joined);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    for (const QString& part : {progressive, interlaced}) {
        QFile in(part);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        out.write(in.readAll());
    }
    out.close();
    MpvPlayerEngine engine({});
    runTask(engine.setProperty(u"deinterlace"_s, u"auto"_s));
    runTask(engine.setProperty(u"vid"_s, u"auto"_s));
    runTask(engine.open({.url = joined}));
    runTask(engine.setProperty(u"pause"_s, u"no"_s));
    ASSERT_TRUE(waitUntil([&] { return engine.property(u"video-frame-info/interlaced"_s).isValid(); }));
    EXPECT_EQ(readProperty(engine, "deinterlace"), u"no"_s) << "the first half is progressive";
    EXPECT_TRUE(waitUntil([&] { return readProperty(engine, "deinterlace") == u"yes"_s; }))
        << "reads " << readProperty(engine, "deinterlace").toStdString();
}

TEST_F(MpvPlayerEngineTest, AutoDeinterlaceFollowsTheFrames) {
    struct Case {
        QString name;
        QStringList videoArgs;
        QString expected;
    };
    const Case cases[] = {
        {u"progressive.mkv"_s, {}, u"no"_s},
        {u"interlaced.mkv"_s,
         {u"-vf"_s, u"tinterlace=interleave_top"_s, u"-c:v"_s, u"mpeg2video"_s, u"-flags"_s, u"+ilme+ildct"_s,
          u"-top"_s, u"1"_s},
         u"yes"_s},
    };
    for (const Case& c : cases) {
        const QString file = media(c.name, c.videoArgs);
        MpvPlayerEngine engine({});
        runTask(engine.setProperty(u"deinterlace"_s, u"auto"_s));
        EXPECT_EQ(readProperty(engine, "deinterlace"), u"no"_s) << "nothing decoded yet";
        // Frames are decoded once a surface shows them; the null output stands in for it here.
        runTask(engine.setProperty(u"vid"_s, u"auto"_s));
        runTask(engine.open({.url = file}));
        runTask(engine.setProperty(u"pause"_s, u"no"_s));
        ASSERT_TRUE(waitUntil([&] { return engine.property(u"video-frame-info/interlaced"_s).isValid(); }))
            << c.name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return readProperty(engine, "deinterlace") == c.expected; }))
            << c.name.toStdString() << " reads " << readProperty(engine, "deinterlace").toStdString();
        runTask(engine.setProperty(u"deinterlace"_s, u"no"_s));
        EXPECT_EQ(readProperty(engine, "deinterlace"), u"no"_s) << "a fixed choice ends auto";
    }
}

TEST(MpvPlayerEngine, ANewEnginesAudioOutputsFollowTheLastOneOpened) {
    using std::chrono::minutes;
    using std::chrono::seconds;
    const struct {
        const char* lastOpened;
        milliseconds age;
        const char* outputs;
    } cases[] = {
        {"", milliseconds(0), ""},                  // nothing opened yet: libmpv probes them all
        {"pipewire", milliseconds(0), "pipewire,"}, // that driver first, the others after it
        {"alsa", minutes(30), "alsa,"},             // a device's driver is kept however old
        {"null", seconds(59), "null"},              // no device a moment ago: none is probed
        {"null", minutes(1), ""},                   // later the devices are probed again
    };
    for (const auto& c : cases)
        EXPECT_EQ(MpvPlayerEngine::audioOutputsAfter(QString::fromLatin1(c.lastOpened), c.age),
                  QString::fromLatin1(c.outputs))
            << c.lastOpened << " " << c.age.count();
}

// The second engine of the process starts from the output the first one opened (the null
// output on a host without sound) and plays with it.
TEST_F(MpvPlayerEngineTest, ANewEngineStartsWithTheAudioOutputTheLastOneOpened) {
    const QString file = media(u"clip.mkv"_s);
    QString opened;
    {
        MpvPlayerEngine first({});
        runTask(first.open({.url = file}));
        runTask(first.setProperty(u"pause"_s, u"no"_s));
        ASSERT_TRUE(waitUntil([&] { return first.position() > milliseconds(200); }));
        opened = readProperty(first, "current-ao");
        ASSERT_FALSE(opened.isEmpty());
        ASSERT_TRUE(waitUntil([&] { return MpvPlayerEngine::lastAudioOutput() == opened; }));
    }
    MpvPlayerEngine second({});
    const QString outputs = readProperty(second, "options/ao");
    if (opened == u"null"_s)
        EXPECT_EQ(outputs, u"null"_s);
    else
        EXPECT_TRUE(outputs.startsWith(opened)) << outputs.toStdString();
    runTask(second.open({.url = file}));
    runTask(second.setProperty(u"pause"_s, u"no"_s));
    ASSERT_TRUE(waitUntil([&] { return second.position() > milliseconds(200); }));
    EXPECT_EQ(readProperty(second, "current-ao"), opened);
}

TEST_F(MpvPlayerEngineTest, ReleasingDestroysTheCoreOffTheLoop) {
    auto engine = std::make_unique<MpvPlayerEngine>(PlayerEngineOptions{});
    std::weak_ptr<MpvCore> core = engine->core();
    engine.reset();
    EXPECT_TRUE(core.expired());
    EXPECT_TRUE(MpvCore::waitForDestructions(std::chrono::seconds(20)));
    EXPECT_EQ(MpvCore::pendingDestructions(), 0);
}

} // namespace
} // namespace zelv::test

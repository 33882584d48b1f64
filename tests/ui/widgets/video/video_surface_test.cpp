// The video surface on a real X server (Xvfb, Mesa's software OpenGL): it makes the libmpv
// render context, the engine then sends it pictures, and a grabbed frame of ffmpeg's test
// pattern is not blank. The parent test starts the child under xvfb-run; the frame is saved
// beside the other test artefacts for a look by hand.

#include "library/playback/engine/mpv_core.h"
#include "library/playback/engine/mpv_player_engine.h"
#include "support/child_test.h"
#include "support/coro_test.h"
#include "ui/widgets/video/video_surface.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQuickWindow>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

bool waitUntil(const std::function<bool()>& done) {
    // A cap for a hung engine or server, not a timing condition.
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

TEST(VideoSurfaceTest, PlaysTheTestPatternAndKeepsAPinnedFramebufferUnderXvfb) {
    const QString xvfbRun = QStandardPaths::findExecutable(u"xvfb-run"_s);
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    for (const QString& name : {u"VideoSurfaceChild.RendersFrames"_s,
                                u"VideoSurfaceChild.APinnedFramebufferKeepsItsSizeAndAspect"_s}) {
        SCOPED_TRACE(name.toStdString());
        ChildTest child(name, env, {xvfbRun, u"-a"_s, u"-s"_s, u"-screen 0 640x480x24"_s});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.finish(), 0) << child.outputText().toStdString();
        EXPECT_TRUE(child.output().contains("[  PASSED  ] 1 test")) << child.outputText().toStdString();
    }
}

// A window with a surface of itemSize showing ffmpeg's test pattern of videoSize, paused after
// a second of playing; pin is the surface's output pin (invalid: none).
struct SurfaceScene {
    QTemporaryDir dir;
    // Counted from the render thread; declared before the window, which stops that thread.
    std::atomic<int> swaps{0};
    std::unique_ptr<QQuickWindow> window;
    VideoSurface* surface = nullptr;
    std::unique_ptr<MpvPlayerEngine> engine;

    void play(QSize itemSize, QSize videoSize, QSize pin) {
        const QString file = dir.filePath(u"testsrc.mkv"_s);
        QProcess ffmpeg;
        ffmpeg.start(
            u"ffmpeg"_s,
            {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
             u"testsrc=duration=3:size=%1x%2:rate=25"_s.arg(videoSize.width()).arg(videoSize.height()),
             u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s, file});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

        VideoSurface::requireOpenGL();
        window = std::make_unique<QQuickWindow>();
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++swaps; });
        window->resize(itemSize);
        surface = new VideoSurface(window->contentItem());
        surface->setSize(QSizeF(itemSize));
        surface->setOutputPin(pin);
        window->show();
        engine = std::make_unique<MpvPlayerEngine>(PlayerEngineOptions{.softwareDecoding = true});
        EXPECT_FALSE(engine->hasVideoOutput());
        surface->showEngine(engine.get(), 1);
        ASSERT_TRUE(waitUntil([&] { return surface->rendering(); })) << "no render context";
        EXPECT_TRUE(engine->hasVideoOutput());

        runTask(engine->open({.url = file}));
        runTask(engine->setProperty(u"pause"_s, u"no"_s));
        ASSERT_TRUE(waitUntil([&] { return engine->position() >= std::chrono::milliseconds(1000); }));
        runTask(engine->setProperty(u"pause"_s, u"yes"_s));
        // Two more frames of the loop, so the paused picture is on screen.
        for (int i = 0; i < 2; ++i) {
            const int before = swaps;
            window->update();
            ASSERT_TRUE(waitUntil([&] { return swaps > before; }));
        }
    }

    QImage grab(const QString& name) const {
        const QImage frame = window->grabWindow();
        const QString artifacts =
            qEnvironmentVariable("ZELV_TEST_ARTIFACTS", QStringLiteral(ZELV_UI_DEFAULT_ARTIFACTS));
        QDir().mkpath(artifacts);
        frame.save(artifacts + u'/' + name);
        return frame;
    }

    // The surface and its render context go before the core may.
    void release() {
        delete surface;
        surface = nullptr;
        window.reset();
        engine.reset();
        EXPECT_TRUE(MpvCore::waitForDestructions(std::chrono::seconds(20)));
    }
};

// The distinct colours of a band of rows, sampled.
int coloursIn(const QImage& frame, int top, int bottom) {
    QSet<QRgb> colours;
    for (int y = top; y < bottom; y += 4)
        for (int x = 0; x < frame.width(); x += 4)
            colours.insert(frame.pixel(x, y));
    return int(colours.size());
}

TEST(VideoSurfaceChild, RendersFrames) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs in a child process";
    SurfaceScene scene;
    ASSERT_NO_FATAL_FAILURE(scene.play(QSize(320, 240), QSize(320, 240), QSize()));
    const QImage frame = scene.grab(u"video-surface-frame.png"_s);
    ASSERT_FALSE(frame.isNull());
    // The pattern has a dozen colour bars and a gradient; a black or flat frame has one or two.
    EXPECT_GT(coloursIn(frame, 0, frame.height()), 12) << "the frame is blank";
    EXPECT_EQ(scene.surface->framebufferSize(), QSize(320, 240)) << "unpinned: the item's own size";
    scene.release();
}

// A 16:9 output pin in a 4:3 item: the framebuffer keeps the pin's size and is drawn at its own
// aspect, with black bars above and below, not stretched over the item.
TEST(VideoSurfaceChild, APinnedFramebufferKeepsItsSizeAndAspect) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs in a child process";
    SurfaceScene scene;
    ASSERT_NO_FATAL_FAILURE(scene.play(QSize(320, 240), QSize(320, 180), QSize(160, 90)));
    const QImage frame = scene.grab(u"video-surface-pinned-frame.png"_s);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(scene.surface->framebufferSize(), QSize(160, 90));
    // 320 × 180 centred in 320 × 240: 30 rows of black above and below.
    EXPECT_LE(coloursIn(frame, 0, 26), 1) << "the picture covers the bar above";
    EXPECT_LE(coloursIn(frame, 216, 240), 1) << "the picture covers the bar below";
    EXPECT_GT(coloursIn(frame, 34, 206), 12) << "the picture is blank";
    // Resizing the item keeps the pinned framebuffer.
    scene.surface->setSize(QSizeF(240, 240));
    for (int i = 0; i < 2; ++i) {
        const int before = scene.swaps;
        scene.window->update();
        ASSERT_TRUE(waitUntil([&] { return scene.swaps > before; }));
    }
    EXPECT_EQ(scene.surface->framebufferSize(), QSize(160, 90));
    scene.release();
}

} // namespace
} // namespace zelv::test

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

TEST(VideoSurfaceTest, PlaysTheTestPatternUnderXvfb) {
    const QString xvfbRun = QStandardPaths::findExecutable(u"xvfb-run"_s);
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    ChildTest child(u"VideoSurfaceChild.RendersFrames"_s, env,
                    {xvfbRun, u"-a"_s, u"-s"_s, u"-screen 0 640x480x24"_s});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.finish(), 0) << child.outputText().toStdString();
    EXPECT_TRUE(child.output().contains("[  PASSED  ] 1 test")) << child.outputText().toStdString();
}

TEST(VideoSurfaceChild, RendersFrames) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs in a child process";
    QTemporaryDir dir;
    const QString file = dir.filePath(u"testsrc.mkv"_s);
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                               u"testsrc=duration=3:size=320x240:rate=25"_s, u"-c:v"_s, u"libx264"_s,
                               u"-preset"_s, u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s, file});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

    VideoSurface::requireOpenGL();
    // Counted from the render thread; declared before the window, which stops that thread.
    std::atomic<int> swaps{0};
    auto window = std::make_unique<QQuickWindow>();
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&swaps] { ++swaps; });
    window->resize(320, 240);
    auto* surface = new VideoSurface(window->contentItem());
    surface->setSize(QSizeF(320, 240));
    window->show();
    auto engine = std::make_unique<MpvPlayerEngine>(PlayerEngineOptions{.softwareDecoding = true});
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
    const QImage frame = window->grabWindow();
    ASSERT_FALSE(frame.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4)
            colours.insert(frame.pixel(x, y));
    // The pattern has a dozen colour bars and a gradient; a black or flat frame has one or two.
    EXPECT_GT(colours.size(), 12) << "the frame is blank";
    const QString artifacts =
        qEnvironmentVariable("ZELV_TEST_ARTIFACTS", QStringLiteral(ZELV_UI_DEFAULT_ARTIFACTS));
    QDir().mkpath(artifacts);
    frame.save(artifacts + u"/video-surface-frame.png"_s);

    // The surface and its render context go before the core may.
    delete surface;
    window.reset();
    engine.reset();
    EXPECT_TRUE(MpvCore::waitForDestructions(std::chrono::seconds(20)));
}

} // namespace
} // namespace zelv::test

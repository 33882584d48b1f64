// Picture-in-picture in the program's window on X11 (Xvfb): a playing film shrinks the window
// to the 400 × 225 mini player, frameless and on top, at the bottom right; expanding gives the
// window back its size and place. The television layout offers none.

#include "library/playback/pip_service.h"
#include "library/playback/playback_provider.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"

#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The smallest item the player can open: an id, a title, the address to play and the on-demand
// kind.
MediaItem filmAt(const QString& url) {
    MediaItem::Data d;
    d.id = u"film"_s;
    d.title = u"Film"_s;
    d.playUrl = url;
    d.kind = MediaKind::vod;
    return MediaItem(d);
}

TEST(MiniPlayerScreen, AFilmShrinksTheWindowToTheMiniPlayerAndBack) {
    // A skip returns from the test at once, so no server or session is started on a machine that
    // lacks either tool.
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    test::NginxServer nginx;
    ASSERT_TRUE(test::makeTestClip(nginx.root() + u"/film.mp4"_s, 20, {320, 180}));

    // Declared after the server and so destroyed before it: the address being played stays served
    // until the session is gone.
    ScreenSession session({.size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    QQuickWindow* window = session.window();
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(playback->pipService().supported());
    // Size and place are taken before the film opens, because expanding must bring back exactly
    // these values.
    const QSize before = window->size();
    const QPoint place = window->position();

    test::runTask(playback->open(filmAt(nginx.url(u"film.mp4"_s)), true));
    // Without a video surface the engine decodes no picture, so the aspect is 16:9 either way.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing(); }, 30000));
    // Asked only once the film plays.
    ASSERT_TRUE(playback->canEnterPip());
    ASSERT_TRUE(test::runTask(playback->enterPip()));
    EXPECT_TRUE(playback->isInPip());
    // On X11 the window manager applies a new size or place in its own time, so both are waited
    // for rather than read once.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return window->size() == QSize(400, 225); }));
    EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(ScreenSession::waitFor([&] {
        // QRect::right() and bottom() name the last pixel inside, hence the + 1 to reach the edge.
        // The window keeps 24 pixels from both edges: an available area of 1920 × 1080 at the
        // origin puts it at 1496, 831.
        return window->position() == QPoint(area.right() + 1 - 400 - 24, area.bottom() + 1 - 225 - 24);
    })) << window->position().x()
        << "," << window->position().y();
    session.settle();
    session.screenshot(u"mini-player-window"_s);

    test::runTask(playback->expand());
    EXPECT_FALSE(playback->isInPip());
    // The size comes first and ends the test if it never returns; the place is then checked by
    // itself.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return window->size() == before; }));
    EXPECT_TRUE(ScreenSession::waitFor([&] { return window->position() == place; }));
    EXPECT_FALSE(window->flags() & Qt::WindowStaysOnTopHint);
    test::runTask(playback->stop());
}

TEST(MiniPlayerScreen, TheTelevisionLayoutHasNone) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    PlaybackProvider* playback = session.state()->playback();
    // No film is open, and the first test finds support at the same stage, so the difference comes
    // from the layout.
    EXPECT_FALSE(playback->pipService().supported());
    EXPECT_FALSE(test::runTask(playback->enterPip()));
}

} // namespace

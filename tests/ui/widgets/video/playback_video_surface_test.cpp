// The session's video plane: where the picture stands for each aspect mode and frame size, and
// one view per playback state that moves between the hosts that show it.

#include "library/playback/playback_provider.h"
#include "ui/widgets/video/playback_video_surface.h"
#include "ui/widgets/video/video_aspect_layout.h"
#include "ui/widgets/video/video_surface.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace zelv::test {
namespace {

struct AspectCase {
    const char* name;
    VideoAspectMode mode;
    QSizeF view;
    int frameWidth;
    int frameHeight;
    QRectF expected;
};

TEST(VideoAspectLayoutTest, PlacesThePictureByModeAndFrame) {
    const QSizeF wide(1600, 900);
    const AspectCase cases[] = {
        // A 4:3 picture in a 16:9 view.
        {"fit bars left and right", VideoAspectMode::fit, wide, 640, 480, QRectF(200, 0, 1200, 900)},
        {"fill stretches", VideoAspectMode::fill, wide, 640, 480, QRectF(0, 0, 1600, 900)},
        {"zoom crops top and bottom", VideoAspectMode::zoom, wide, 640, 480, QRectF(0, -150, 1600, 1200)},
        {"16:9 fills the view", VideoAspectMode::ratio16x9, wide, 640, 480, QRectF(0, 0, 1600, 900)},
        {"4:3 on a 16:9 picture", VideoAspectMode::ratio4x3, wide, 1920, 1080, QRectF(200, 0, 1200, 900)},
        // A portrait window: a 16:9 picture across its width.
        {"portrait", VideoAspectMode::fit, QSizeF(1080, 1920), 1920, 1080, QRectF(0, 656.25, 1080, 607.5)},
        {"unknown frame is 16:9", VideoAspectMode::fit, QSizeF(1080, 1920), 0, 0,
         QRectF(0, 656.25, 1080, 607.5)},
        {"one side unknown is 16:9", VideoAspectMode::fit, wide, 640, 0, QRectF(0, 0, 1600, 900)},
        {"audio only is square", VideoAspectMode::fit, wide, 1, 1, QRectF(350, 0, 900, 900)},
        {"a view without size is filled", VideoAspectMode::zoom, QSizeF(0, 900), 640, 480,
         QRectF(0, 0, 0, 900)},
    };
    for (const AspectCase& c : cases)
        EXPECT_EQ(VideoAspectLayout::destinationRect(c.mode, c.view, c.frameWidth, c.frameHeight), c.expected)
            << c.name;
}

class PlaybackVideoSurfaceTest : public ::testing::Test {
protected:
    PlaybackVideoSurface* host(QQuickItem* parent, QSizeF size) {
        auto* h = new PlaybackVideoSurface(parent ? parent : window.contentItem());
        h->setSize(size);
        h->setPlayback(&playback);
        return h;
    }

    QQuickWindow window;
    // No engine factory: the session opens nothing, the view shows black. It goes first, with
    // its view.
    PlaybackProvider playback;
};

TEST_F(PlaybackVideoSurfaceTest, DockingKeepsTheSameVideoItem) {
    PlaybackVideoSurface* full = host(nullptr, QSizeF(1280, 720));
    VideoSurface* view = PlaybackVideoSurface::forSession(&playback);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(full->showingVideo());
    EXPECT_EQ(view->parentItem(), full);
    EXPECT_EQ(view->size(), QSizeF(1280, 720));

    // The mini player's thumbnail asks for it: the same view moves there, cropped.
    auto* bar = new QQuickItem(window.contentItem());
    PlaybackVideoSurface* thumb = host(bar, QSizeF(160, 90));
    thumb->setAspectLock(int(VideoAspectMode::zoom));
    thumb->setCover(true);
    EXPECT_TRUE(thumb->showingVideo());
    EXPECT_FALSE(full->showingVideo());
    EXPECT_EQ(thumb->videoItem(), view);
    EXPECT_EQ(view->parentItem(), thumb);
    EXPECT_EQ(view->size(), QSizeF(160, 90));

    // Hidden, the thumbnail gives it back to the host before it.
    bar->setVisible(false);
    EXPECT_TRUE(full->showingVideo());
    EXPECT_EQ(view->parentItem(), full);

    // The full player leaves the scene as a loader drops its page: the view stays in the
    // window (its render context with it) and goes to the thumbnail once that shows again.
    auto* page = new QQuickItem(window.contentItem());
    full->setParentItem(page);
    EXPECT_TRUE(full->showingVideo());
    page->setParentItem(nullptr);
    EXPECT_FALSE(full->showingVideo());
    EXPECT_EQ(view->window(), &window);
    EXPECT_FALSE(view->isVisible());
    bar->setVisible(true);
    EXPECT_TRUE(thumb->showingVideo());
    EXPECT_EQ(view->parentItem(), thumb);
    EXPECT_TRUE(view->isVisible());

    // A host deleted while showing hands it on before it goes.
    delete page;
    delete thumb;
    EXPECT_EQ(view->window(), &window);
    EXPECT_EQ(PlaybackVideoSurface::forSession(&playback), view);
}

TEST_F(PlaybackVideoSurfaceTest, AHostThatDoesNotAskLeavesTheViewWhereItIs) {
    PlaybackVideoSurface* full = host(nullptr, QSizeF(1280, 720));
    PlaybackVideoSurface* mini = host(nullptr, QSizeF(160, 90));
    EXPECT_TRUE(mini->showingVideo());
    // The mini player stops hosting while the full player holds the plane.
    mini->setHostsVideo(false);
    EXPECT_TRUE(full->showingVideo());
    EXPECT_EQ(mini->videoItem(), nullptr);
}

TEST_F(PlaybackVideoSurfaceTest, TheSessionsAspectModeAndAPortraitWindowPlaceThePicture) {
    PlaybackVideoSurface* full = host(nullptr, QSizeF(1080, 1920));
    VideoSurface* view = full->videoItem();
    ASSERT_NE(view, nullptr);
    EXPECT_DOUBLE_EQ(view->height(), 607.5);
    EXPECT_DOUBLE_EQ(view->y(), 656.25);
    // The session's mode moves the picture without a new view.
    playback.state().videoAspectMode = VideoAspectMode::fill;
    Q_EMIT playback.sessionChanged();
    EXPECT_EQ(full->videoRect(), QRectF(0, 0, 1080, 1920));
    EXPECT_EQ(full->videoItem(), view);
    // A lock wins over the session's mode.
    full->setAspectLock(int(VideoAspectMode::ratio4x3));
    EXPECT_EQ(full->videoRect(), QRectF(0, 555, 1080, 810));
}

TEST_F(PlaybackVideoSurfaceTest, EachPlaybackStateHasItsOwnView) {
    PlaybackProvider other;
    VideoSurface* first = PlaybackVideoSurface::forSession(&playback);
    VideoSurface* second = PlaybackVideoSurface::forSession(&other);
    EXPECT_NE(first, second);
    EXPECT_EQ(PlaybackVideoSurface::forSession(nullptr), nullptr);
}

} // namespace
} // namespace zelv::test

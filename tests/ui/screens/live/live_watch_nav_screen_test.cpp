/*
 * Runs openLivePlayback to completion inside a started interface session and checks where the
 * router ends up. Each test fills a MediaNavContext from the session's library, playback state and
 * router, plus a token from a local Liveness, and does so only once start() has succeeded. The
 * item comes from channel(), and the result is read back from the router's current path. The
 * desktop test also unpacks the media item from the top route's extra, so it proves that the right
 * channel travelled with the push.
 */
#include "app/router/route_extra.h"
#include "app/router/zelv_router.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "ui/screens/live/live_watch_nav.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

MediaItem channel(MediaKind kind = MediaKind::live) {
    return MediaItem(
        {.id = u"ch"_s, .title = u"News"_s, .playUrl = u"http://127.0.0.1:9/news.ts"_s, .kind = kind});
}

} // namespace

TEST(LiveWatchNavScreen, TheDesktopPushesThePlayerWithTheChannel) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    Liveness view;
    const MediaNavContext ctx{.library = session.library(),
                              .playback = session.state()->playback(),
                              .router = &session.router(),
                              .view = view.token()};
    // A channel of no family: nothing to ask, it plays as it is.
    test::runTask(openLivePlayback(ctx, channel()));
    ASSERT_EQ(session.router().currentPath(), u"/player"_s);
    const auto played = mediaItemOfExtra(session.router().top().extra);
    ASSERT_TRUE(played.has_value());
    EXPECT_EQ(played->title(), u"News"_s);
}

TEST(LiveWatchNavScreen, ACatchUpItemOnTheTelevisionGoesToThePlayer) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    Liveness view;
    const MediaNavContext ctx{.library = session.library(),
                              .playback = session.state()->playback(),
                              .router = &session.router(),
                              .view = view.token()};
    // The catchup kind replaces the helper's default of live; id, title and address stay those of
    // the desktop test.
    test::runTask(openLivePlayback(ctx, channel(MediaKind::catchup)));
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);
}

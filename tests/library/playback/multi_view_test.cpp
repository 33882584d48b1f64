// Multi-view's state: leaving it counts a generation, focuses the main pane and gives the main
// engine its volume back; binding follows the playback state of the current profile.

#include "library/playback/multi_view.h"

#include "library/playback/playback_engine.h"
#include "library/playback/playback_test_env.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

class MultiViewTest : public PlaybackTestEnv {};

TEST_F(MultiViewTest, LeavingGivesTheMainEngineItsVolumeBack) {
    PlaybackMultiView view;
    const auto notified = countChanges(view);
    view.attachPlayback(playback.get());
    EXPECT_EQ(view.playback(), playback.get());
    install(makeItem(u"one"_s, u"http://cdn.test/one.ts"_s, MediaKind::live));
    runTask(playback->engine().openMedia({.url = u"http://cdn.test/one.ts"_s}));
    ASSERT_TRUE(engines->last());
    playback->state().engineSilenced = true;
    engines->last()->takeCalls();

    runTask(view.exitAsync());
    settle();
    EXPECT_FALSE(view.isOn());
    EXPECT_EQ(view.focusedPane(), MultiViewPane::primary);
    EXPECT_EQ(view.generation(), 1);
    EXPECT_FALSE(playback->state().engineSilenced);
    EXPECT_TRUE(engines->last()->calls().join(u'\n').contains(u"volume"_s))
        << engines->last()->calls().join(u'\n').toStdString();
    EXPECT_GE(*notified, 1);

    // The same state again is no new binding; a new profile's state replaces it.
    view.attachPlayback(playback.get());
    PlaybackProvider other(library.get(), engines);
    view.attachPlayback(&other);
    EXPECT_EQ(view.playback(), &other);
    runTask(view.exitAsync());
    EXPECT_EQ(view.generation(), 2);
    other.dispose();
    view.dispose();
}

} // namespace
} // namespace zelv::test

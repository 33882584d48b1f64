// Picture-in-picture: the desktop layout's mini window entered at the video's aspect and left by
// expand and stop; nothing in the television layout; the host channel's calls and call-backs
// where a host has one.

#include "library/playback/pip_service.h"

#include "foundation/host/host_environment.h"
#include "library/playback/desktop_window_port.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_test_env.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Desktop window double that needs no real window. The service under test drives it through the
// port, and the tests read back the sizes asked for, the number of exits and the current form.
class FakeDesktopWindow final : public DesktopWindowPort {
public:
    QCoro::Task<> setCinemaFullscreen(bool) override { co_return; }
    QCoro::Task<bool> enterMiniPlayer(double w, double h) override {
        // Recorded before the answer, so a refused request counts in the list too.
        entered.append({w, h});
        // A refusal also leaves the mini flag false, so the flag and the returned answer agree.
        mini = accept;
        co_return accept;
    }
    QCoro::Task<> exitMiniPlayer() override {
        // Counts calls even when the window is not mini, so an exact count in a test also rules
        // out surplus exits.
        ++exits;
        mini = false;
        co_return;
    }
    bool miniPlayerActive() const override { return mini; }

    QList<std::pair<double, double>> entered;
    int exits = 0;
    bool mini = false;
    bool accept = true;
};

// A host that answers "zelv/pip": records calls and answers "enter" with its flag.
class ScriptedPipChannel final : public PipHostChannel {
public:
    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override {
        // One entry is the method, a space and compact JSON; a call to enter without arguments
        // reads "enter {}".
        calls->append(
            method + u' ' +
            QString::fromUtf8(
                QJsonDocument(QJsonObject::fromVariantMap(arguments)).toJson(QJsonDocument::Compact)));
        co_return method == u"enter" ? QVariant(*enterAnswer) : QVariant();
    }
    // Replaces the function inside the shared holder, not the holder itself, so a test that copied
    // the pointer earlier sees the new handler.
    void setHandler(std::function<void(const QString&, const QVariant&)> h) override {
        *handler = std::move(h);
    }

    // Shared pointers because the channel is moved into the service; a test keeps its access by
    // copying one beforehand.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<bool> enterAnswer = std::make_shared<bool>(true);
    std::shared_ptr<std::function<void(const QString&, const QVariant&)>> handler =
        std::make_shared<std::function<void(const QString&, const QVariant&)>>();
};

class PipServiceTest : public PlaybackTestEnv {
protected:
    // The service gets the address of the fixture's window, so what playback asks for can be read
    // from that member.
    void useDesktop() { playback->setPipService(std::make_unique<PipService>(&window, true)); }
    // The item is installed before the engine opens its address. The returned pointer is the
    // factory's latest engine and may be null, so check it before use.
    FakePlayerEngine* openWithEngine(const MediaItem& item) {
        install(item);
        runTask(playback->engine().openMedia({.url = item.playUrl()}));
        return engines->last();
    }
    FakeDesktopWindow window;
};

TEST_F(PipServiceTest, TheDesktopLayoutShrinksToTheMiniWindowAtTheVideosAspect) {
    useDesktop();
    EXPECT_FALSE(playback->canEnterPip()) << "nothing open";
    FakePlayerEngine* engine = openWithEngine(makeItem(u"a"_s, u"http://h/a.mp4"_s));
    ASSERT_TRUE(engine);
    // The size must be reported before entering; without one the aspect falls back to 16:9. It
    // reaches the window as 1440 by 1080, not reduced to 4:3.
    engine->reportSize(1440, 1080);
    ASSERT_TRUE(playback->canEnterPip());
    EXPECT_TRUE(runTask(playback->enterPip()));
    ASSERT_EQ(window.entered.size(), 1);
    EXPECT_EQ(window.entered[0], std::make_pair(1440.0, 1080.0));
    EXPECT_TRUE(playback->isInPip());
    EXPECT_FALSE(playback->canEnterPip()) << "already in the mini window";

    runTask(playback->expand());
    EXPECT_EQ(window.exits, 1);
    EXPECT_FALSE(playback->isInPip());

    // Entered again so that stop has a mini window to leave, which takes the exit count from 1 to
    // 2.
    EXPECT_TRUE(runTask(playback->enterPip()));
    runTask(playback->stop());
    settle();
    EXPECT_EQ(window.exits, 2);
    EXPECT_FALSE(playback->isInPip());

    // A window that can't take the form leaves the session as it was.
    window.accept = false;
    openWithEngine(makeItem(u"b"_s, u"http://h/b.mp4"_s));
    EXPECT_FALSE(runTask(playback->enterPip()));
    EXPECT_FALSE(playback->isInPip());
}

TEST_F(PipServiceTest, AspectsForAudioAndForAVideoOfUnknownSize) {
    useDesktop();
    MediaItem::Data radio = makeItem(u"r"_s, u"http://h/r.mp3"_s).data();
    radio.tags = {u"audio-only"_s};
    install(MediaItem(radio));
    EXPECT_EQ(playback->pipAspect(), std::make_pair(1, 1));
    // No engine is opened for this item, so no size is ever reported.
    install(makeItem(u"v"_s, u"http://h/v.mp4"_s));
    EXPECT_EQ(playback->pipAspect(), std::make_pair(16, 9));
    EXPECT_TRUE(runTask(playback->enterPip()));
    EXPECT_EQ(window.entered.last(), std::make_pair(16.0, 9.0));
}

TEST_F(PipServiceTest, TheTelevisionLayoutHasNone) {
    // The window is the same as in the desktop tests and only the flag differs, so the empty list
    // below is due to the layout.
    playback->setPipService(std::make_unique<PipService>(&window, false));
    install(makeItem(u"a"_s, u"http://h/a.mp4"_s));
    EXPECT_FALSE(playback->pipService().supported());
    EXPECT_FALSE(playback->canEnterPip());
    EXPECT_FALSE(runTask(playback->enterPip()));
    EXPECT_TRUE(window.entered.isEmpty());
    EXPECT_EQ(playback->pipService().backgroundSettleDelay(), 400ms);
}

TEST_F(PipServiceTest, AHostsChannelIsToldAndTellsBack) {
    // Outside the desktop layout, with a window service that does not count: the host's own.
    PipService service(nullptr, false, std::make_unique<ScriptedPipChannel>());
    EXPECT_FALSE(service.supported()) << "the probe finds no host picture-in-picture here";

    // The channel of this host answers nothing: every call ends as missing, and enter is false.
    PipService bare;
    EXPECT_FALSE(runTask(bare.enter(16, 9, true)));
    EXPECT_EQ(bare.backgroundSettleDelay(), 400ms);
    bool threw = false;
    try {
        // The channel's exception must come out through runTask; a normal return leaves the flag
        // false and fails the check below.
        runTask(UnavailablePipHostChannel().invoke(u"enter"_s, {}));
    } catch (const HostChannelUnavailable&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
}

TEST_F(PipServiceTest, HostActionsToggleOnlyWhenTheyChangeSomething) {
    auto channel = std::make_unique<ScriptedPipChannel>();
    // Copied before the channel is moved away, as the pointer to it is empty afterwards.
    auto handler = channel->handler;
    playback->setPipService(std::make_unique<PipService>(&window, true, std::move(channel)));
    FakePlayerEngine* engine = openWithEngine(makeItem(u"a"_s, u"http://h/a.mp4"_s));
    runTask(playback->engine().enginePlay());
    ASSERT_TRUE(engine->playing());
    engine->takeCalls();
    (*handler)(u"onPipAction"_s, u"play"_s);
    settle();
    EXPECT_TRUE(engine->playing()) << "play while playing does nothing";
    (*handler)(u"onPipAction"_s, u"pause"_s);
    settle();
    EXPECT_FALSE(engine->playing());
    (*handler)(u"onPipAction"_s, u"skip"_s);
    settle();
    // Checked while paused, so an unknown action treated as a toggle would show up as playing.
    EXPECT_FALSE(engine->playing());

    // Host reports change the active flag once; nothing after dispose.
    const auto notified = countChanges(playback->pipService());
    (*handler)(u"onPipChanged"_s, true);
    (*handler)(u"onPipChanged"_s, true);
    settle();
    EXPECT_TRUE(playback->isInPip());
    EXPECT_EQ(*notified, 1);
    playback->pipService().dispose();
    // Calling an empty std::function throws, so the handler is called only if one is still set
    // after dispose.
    if (*handler) (*handler)(u"onPipChanged"_s, false);
    // The flag was true before dispose, so a late false that got through would be visible here.
    EXPECT_TRUE(playback->isInPip());
}

} // namespace
} // namespace zelv::test

/*
 * Follows actions from an input source through GamepadService to its handlers. FakeInput stands in
 * for the controller: start() hands it two callbacks, and the tests call these to play button
 * presses and connection changes. Handlers are asked from the newest to the oldest until one
 * returns true, and delivery depends on the service having been started and not stopped since.
 */
#include "app/input/gamepad_service.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

struct FakeInput : GamepadInputSource {
    std::function<void(GamepadAction)> onAction;
    std::function<void(bool)> onConnection;
    int starts = 0;
    int stops = 0;
    void start(std::function<void(GamepadAction)> a, std::function<void(bool)> c) override {
        ++starts;
        onAction = std::move(a);
        onConnection = std::move(c);
    }
    // Dropping the callbacks means a press played after stop() would throw std::bad_function_call,
    // so a test has to start the service again before it uses them.
    void stop() override {
        ++stops;
        onAction = nullptr;
        onConnection = nullptr;
    }
};

} // namespace

TEST(GamepadService, WithoutAnInputSourceStartsStopsAndDeliversNothing) {
    GamepadService service;
    QList<int> seen;
    service.addHandler([&](int a) {
        seen << a;
        return true;
    });
    service.start();
    service.start();
    service.stop();
    service.dispose();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_FALSE(service.connected());
}

TEST(GamepadService, HandlersNewestFirstUntilOneUsesTheAction) {
    auto input = std::make_unique<FakeInput>();
    // The service takes ownership of the source, so the plain pointer is kept for the test and is
    // good for as long as the service holds the source.
    FakeInput* raw = input.get();
    GamepadService service(std::move(input));
    QStringList order;
    const int navigator = service.addHandler([&](int a) {
        order << QStringLiteral("navigator:%1").arg(a);
        return true;
    });
    const int player = service.addHandler([&](int a) {
        order << QStringLiteral("player:%1").arg(a);
        return a == static_cast<int>(GamepadAction::mute); // the player uses only mute here
    });
    service.start();
    service.start(); // once is enough
    EXPECT_EQ(raw->starts, 1);
    // mute (6) is used by the player, the newer handler, so the navigator is not asked. back (5)
    // is declined by the player and goes on to the navigator, which gives the three entries below.
    raw->onAction(GamepadAction::mute);
    raw->onAction(GamepadAction::back);
    EXPECT_EQ(order, (QStringList{u"player:6"_s, u"player:5"_s, u"navigator:5"_s}));

    // Removal, including of an id never handed out.
    service.removeHandler(player);
    service.removeHandler(999);
    EXPECT_EQ(service.handlerCount(), 1);
    order.clear();
    raw->onAction(GamepadAction::exit);
    EXPECT_EQ(order, (QStringList{u"navigator:13"_s}));
    service.removeHandler(navigator);
    EXPECT_FALSE(service.deliver(GamepadAction::up));
}

TEST(GamepadService, ConnectionChangesAndStopResetTheState) {
    auto input = std::make_unique<FakeInput>();
    FakeInput* raw = input.get();
    GamepadService service(std::move(input));
    int changes = 0;
    QObject::connect(&service, &GamepadSource::connectionChanged, [&] { ++changes; });
    service.start();
    raw->onConnection(true);
    raw->onConnection(true);
    EXPECT_TRUE(service.connected());
    EXPECT_EQ(changes, 1);
    // State is put into the decoder by hand, as if left were being held, so that stop() has
    // something to clear.
    service.decoder().held.insert(GamepadAction::left);
    service.decoder().pressedAt.insert(GamepadAction::left, std::chrono::milliseconds(5));
    service.stop();
    EXPECT_EQ(raw->stops, 1);
    EXPECT_TRUE(service.decoder().isEmpty());
    // Nothing is delivered once stopped, and a new start listens again.
    int used = 0;
    service.addHandler([&](int) { return ++used > 0; });
    EXPECT_FALSE(service.deliver(GamepadAction::up));
    service.start();
    EXPECT_EQ(raw->starts, 2);
    raw->onAction(GamepadAction::up);
    EXPECT_EQ(used, 1);
    // The controller going away is told too.
    raw->onConnection(false);
    EXPECT_EQ(changes, 2);
    service.dispose();
    // dispose() is final: this start does not reach the source, whose count stays at two.
    service.start();
    EXPECT_EQ(raw->starts, 2);
}

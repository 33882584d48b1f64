// The pacer of a window's scene changes, driven by the window's own render signals: a change
// runs at once while no frame is in flight, else once that frame is swapped, each key once with
// its latest change; a key that is gone runs nothing. The window's update requests (where the
// render loop syncs) wait for the swap the same way, several as one.

#include "ui/widgets/video/render_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace zelv::test {
namespace {

TEST(RenderPacer, HoldsChangesWhileAFrameIsInFlightAndReleasesEachKeyOnceAfterItsSwap) {
    QQuickWindow window;
    RenderPacer* pacer = RenderPacer::of(&window);
    ASSERT_NE(pacer, nullptr);
    EXPECT_EQ(RenderPacer::of(&window), pacer) << "one pacer per window";
    EXPECT_EQ(RenderPacer::of(nullptr), nullptr);

    QObject labels, stats;
    auto gone = std::make_unique<QObject>();
    QStringList ran;

    pacer->whenIdle(&labels, [&] { ran << QStringLiteral("labels 1"); });
    EXPECT_EQ(ran, QStringList{QStringLiteral("labels 1")}) << "no frame in flight: at once";

    Q_EMIT window.beforeRendering();
    EXPECT_TRUE(pacer->frameInFlight());
    pacer->whenIdle(&labels, [&] { ran << QStringLiteral("labels 2"); });
    pacer->whenIdle(&stats, [&] { ran << QStringLiteral("stats"); });
    pacer->whenIdle(&labels, [&] { ran << QStringLiteral("labels 3"); });
    pacer->whenIdle(gone.get(), [&] { ran << QStringLiteral("gone"); });
    gone.reset();
    EXPECT_EQ(ran.size(), 1) << "held while the frame is drawn";
    EXPECT_EQ(pacer->heldCount(), 3);

    Q_EMIT window.frameSwapped();
    EXPECT_FALSE(pacer->frameInFlight());
    QCoreApplication::processEvents();
    EXPECT_EQ(ran,
              (QStringList{QStringLiteral("labels 1"), QStringLiteral("labels 3"), QStringLiteral("stats")}));
    EXPECT_EQ(pacer->heldCount(), 0);

    // A change asked for from a released one (a tick during the release) is not lost.
    Q_EMIT window.beforeRendering();
    pacer->whenIdle(&labels, [&] {
        ran << QStringLiteral("labels 4");
        pacer->whenIdle(&stats, [&] { ran << QStringLiteral("stats 2"); });
    });
    Q_EMIT window.frameSwapped();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.mid(3), (QStringList{QStringLiteral("labels 4"), QStringLiteral("stats 2")}));
}

// Counts the update requests that get past the pacer (filters installed later run first).
class UpdateRequests : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) ++count;
        return false;
    }
};

TEST(RenderPacer, TheWindowsUpdateRequestsWaitForTheSwapOfTheFrameInFlight) {
    QQuickWindow window;
    UpdateRequests reached;
    window.installEventFilter(&reached);
    RenderPacer* pacer = RenderPacer::of(&window);
    const auto request = [&] {
        QEvent event(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window, &event);
    };

    request();
    EXPECT_EQ(reached.count, 1) << "no frame in flight: the sync may run";
    EXPECT_FALSE(pacer->updateHeld());

    Q_EMIT window.beforeRendering();
    request();
    request();
    EXPECT_EQ(reached.count, 1) << "held while the frame is drawn and swapped";
    EXPECT_TRUE(pacer->updateHeld());

    // After the swap the changes held go first, then one request carries them all.
    QStringList order;
    pacer->whenIdle(&window, [&] { order << QStringLiteral("change") << QString::number(reached.count); });
    Q_EMIT window.frameSwapped();
    QCoreApplication::processEvents();
    EXPECT_EQ(reached.count, 2);
    EXPECT_EQ(order, (QStringList{QStringLiteral("change"), QStringLiteral("1")}));
    EXPECT_FALSE(pacer->updateHeld());

    // A frame that nobody asked to sync during sends nothing after its swap.
    Q_EMIT window.beforeRendering();
    Q_EMIT window.frameSwapped();
    QCoreApplication::processEvents();
    EXPECT_EQ(reached.count, 2) << "nothing was held, nothing is sent";
}

} // namespace
} // namespace zelv::test

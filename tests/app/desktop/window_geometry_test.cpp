/*
 * Checks how the window's place and size are turned into stored text, read back, saved after
 * changes and restored as maximised. A fake window stands in for the window manager, and a fake
 * clock with its timers replaces real waiting, so delays are exact to the millisecond. The
 * listener tests send events to the listener and read the text it left in an in-memory store.
 */
#include "app/desktop/window_geometry.h"
#include "storage/stores/preference_store.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Plays the window manager: a test sets what it reports and reads back how often it was called.
// maximize() only counts and leaves the state alone, so a test decides when, if ever, the request
// takes effect.
struct FakeWindow : WindowManagerPort {
    bool maximized = false;
    QRectF rect{120, 80, 1280, 720};
    // After maximize(), the window manager says yes from this check on (never when 0).
    int maximizedFromCheck = 0;
    // Mutable because isMaximized() is const yet has to count. Checks made before maximize() are
    // not counted.
    mutable int checks = 0;
    int maximizeCalls = 0;
    int nudges = 0;
    bool isMaximized() const override {
        if (maximizeCalls > 0) ++checks;
        return maximized || (maximizedFromCheck > 0 && checks >= maximizedFromCheck);
    }
    QRectF bounds() const override { return rect; }
    void maximize() override { ++maximizeCalls; }
    void nudgeView() override { ++nudges; }
};

class WindowGeometryListenerTest : public ::testing::Test {
protected:
    // Looks the store up through prefs at each call, so a test that replaces prefs reads from the
    // new store.
    std::optional<QString> stored() const { return prefs->getString(WindowGeometry::kKey); }

    FakeClock clock;
    FakeTimerSource timers{clock};
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
    FakeWindow window;
    // Declared last because it is built from the window, store and timers above; it is also
    // destroyed before them.
    WindowGeometryListener listener{window, prefs, timers};
};

} // namespace

TEST(WindowGeometry, ParsesTheStoredText) {
    struct Case {
        const char* text;
        bool restores;
        std::optional<QPointF> position;
        double width;
        bool maximized;
    };
    const Case cases[] = {
        {"100.0,50.0,1280.0,720.0,0", true, QPointF(100, 50), 1280, false},
        {"100.0,50.0,800.0,720.0,0", false, {}, 0, false},     // narrower than the minimum
        {"100.0,50.0,1280.0,599.0,0", false, {}, 0, false},    // lower than the minimum
        {"100.0,50.0,20001.0,720.0,0", false, {}, 0, false},   // too wide
        {"-2500.0,50.0,1280.0,720.0,1", true, {}, 1280, true}, // the position alone is dropped
        {"100.0,20000.0,1280.0,720.0,0", true, {}, 1280, false},
        {"100,50,1280,720", false, {}, 0, false}, // four fields
        {"a,50,1280,720,0", false, {}, 0, false},
        {"nan,50,1280,720,0", false, {}, 0, false},
        {"100,50,1280,720,true", true, QPointF(100, 50), 1280, false}, // only "1" is maximized
        {"", false, {}, 0, false},
    };
    for (const Case& c : cases) {
        // A size out of range rejects the whole text, while a position out of range is dropped and
        // the size and maximised flag survive.
        const auto g = WindowGeometry::parse(QString::fromLatin1(c.text));
        ASSERT_EQ(g.has_value(), c.restores) << c.text;
        // Rejected text has no fields to compare.
        if (!g) continue;
        EXPECT_EQ(g->position, c.position) << c.text;
        EXPECT_EQ(g->width, c.width) << c.text;
        EXPECT_EQ(g->maximized, c.maximized) << c.text;
    }
    // Each number is written with one decimal and a point, and the last field is 1 or 0 for
    // maximised.
    EXPECT_EQ(WindowGeometry::format(QRectF(120, 80, 1280, 720), false), u"120.0,80.0,1280.0,720.0,0"_s);
    EXPECT_EQ(WindowGeometry::format(QRectF(-5.5, 0, 959.6, 600), true), u"-5.5,0.0,959.6,600.0,1"_s);
}

TEST_F(WindowGeometryListenerTest, ABurstOfResizesSavesOnce600MsAfterTheLast) {
    listener.onResized();
    timers.advance(std::chrono::milliseconds(400));
    window.rect = QRectF(120, 80, 1300, 740);
    // The second resize restarts the delay: at 400 ms it moves the save from 600 to 1000 ms.
    // Nothing is stored at 999 ms, and the text written at 1000 ms has the later bounds.
    listener.onResized();
    timers.advance(std::chrono::milliseconds(599));
    EXPECT_FALSE(stored().has_value());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(stored(), u"120.0,80.0,1300.0,740.0,0"_s);
}

TEST_F(WindowGeometryListenerTest, MaximizeKeepsTheNormalBounds) {
    listener.onMoved();
    timers.advance(WindowGeometry::kSaveDelay);
    EXPECT_EQ(stored(), u"120.0,80.0,1280.0,720.0,0"_s);
    window.maximized = true;
    window.rect = QRectF(0, 0, 2560, 1440);
    // No time passes before the check, so this save is immediate. Only the last field turns to 1;
    // the 2560 × 1440 bounds must not replace the normal ones, or leaving the maximised state
    // later would have no size to return to.
    listener.onMaximize();
    EXPECT_EQ(stored(), u"120.0,80.0,1280.0,720.0,1"_s);
    window.maximized = false;
    window.rect = QRectF(130, 90, 1280, 720);
    listener.onUnmaximize();
    EXPECT_EQ(stored(), u"130.0,90.0,1280.0,720.0,0"_s);
}

TEST_F(WindowGeometryListenerTest, SizesJustUnderTheMinimum) {
    struct Case {
        double width;
        double height;
        bool saved;
    };
    // The limits act on whole pixels: 959.6 counts as 960 and is saved, while 959.4 counts as 959
    // and 599.4 as 599, both too small.
    const Case cases[] = {{959.6, 600, true}, {959.4, 600, false}, {1280, 599.4, false}};
    for (const Case& c : cases) {
        // A new store for each case, so that text saved by an earlier one cannot pass for this
        // one's.
        prefs = std::make_shared<MemoryPreferenceStore>();
        WindowGeometryListener fresh(window, prefs, timers);
        window.rect = QRectF(0, 0, c.width, c.height);
        fresh.save();
        EXPECT_EQ(stored().has_value(), c.saved) << c.width << "x" << c.height;
    }
}

TEST_F(WindowGeometryListenerTest, MaximizedWithNothingStoredStoresTheBoundsAsMaximized) {
    // With no earlier normal bounds to keep, the current ones are stored.
    window.maximized = true;
    listener.onMaximize();
    EXPECT_EQ(stored(), u"120.0,80.0,1280.0,720.0,1"_s);
}

TEST(WindowGeometry, RestoringMaximizedPollsTheWindowManager) {
    struct Case {
        const char* name;
        bool alreadyMaximized;
        int maximizedFromCheck;
        int maximizeCalls;
        int checks;
        std::chrono::milliseconds waited;
    };
    // Checks are 16 ms apart. Success on the third check has two waits behind it, 32 ms; giving up
    // after 40 checks has 40 waits, 640 ms.
    const Case cases[] = {
        {"already maximized", true, 0, 0, 0, std::chrono::milliseconds(0)},
        {"at once", false, 1, 1, 1, std::chrono::milliseconds(0)},
        {"on the third check", false, 3, 1, 3, std::chrono::milliseconds(32)},
        {"never: 40 checks", false, 0, 1, 40, std::chrono::milliseconds(640)},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        FakeTimerSource timers{clock};
        FakeWindow window;
        window.maximized = c.alreadyMaximized;
        window.maximizedFromCheck = c.maximizedFromCheck;
        // Stays empty until the coroutine finishes, which is how the test knows that the polling
        // ended.
        std::optional<int> checks;
        TaskScope scope;
        // The lambda takes pointers instead of capturing: a coroutine keeps copies of its
        // parameters, but captures would die with the temporary lambda while it is suspended.
        scope.start([](FakeWindow* w, TimerSource* t, std::optional<int>* out) -> QCoro::Task<> {
            *out = co_await restoreMaximized(*w, *t);
        }(&window, &timers, &checks));
        const int64_t before = timers.nowMillis();
        timers.runAll();
        ASSERT_TRUE(checks.has_value()) << c.name;
        EXPECT_EQ(*checks, c.checks) << c.name;
        EXPECT_EQ(window.maximizeCalls, c.maximizeCalls) << c.name;
        EXPECT_EQ(timers.nowMillis() - before, c.waited.count()) << c.name;
        // The view is nudged once in every case, even when the window was already maximised or
        // never becomes so.
        EXPECT_EQ(window.nudges, 1) << c.name;
    }
}

TEST_F(WindowGeometryListenerTest, StateChangesNudgeTheView) {
    listener.onMaximize();
    listener.onUnmaximize();
    listener.onRestore();
    listener.onMinimize();
    listener.onFocus();
    listener.onBlur();
    // Six events make three nudges in all, so not every event may cause one.
    EXPECT_EQ(window.nudges, 3);
}

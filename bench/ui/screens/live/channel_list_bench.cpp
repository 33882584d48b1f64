// The live tab over a live database of 100,000 playlist channels in 500 groups (ZELV_BENCH_ROWS
// when set), offscreen with the software renderer. The All list is scrolled one row (72 px) per
// frame while its pages of 80 load: p50/p95/p99/max frame ms beside the same window showing an
// empty scene (target p99 <= 16 ms), with the ratio of the two p99s; the rows the tab pages per
// second when load-more is asked as soon as the last page landed; and the loop's lateness under
// the 5 ms loop probe (its longest gap less processor waits, beside an idle loop) while the list
// scrolls at 60 frames a second, the software renderer's frames included (<= 16 ms), with what
// each frame costs on the loop there (the scroll step; the window's sync and render, which the
// basic render loop of the offscreen platform runs on the loop), the objects deleted later and
// the kinds of loop event that took longer than 8 ms in that run.
//
// With --tv the tab is the television's, and beside the list scrolled as the pointer scrolls it,
// the remote moves the focus down the rows, one Down a frame, each move revealing the row: the
// same frame figures, and the loop's lateness while a key comes every 16 ms.
//
// Usage: bench_channel_list [--tv] [frames]   (offscreen unless QT_QPA_PLATFORM names a platform)

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_library_open.h"
#include "bench_loop_probe.h"
#include "ingest/m3u/m3u_ingest.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "ui/models/live_channel_list_model.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/theme/app_fonts.h"
#include "ui/ui_engine.h"
#include "ui/widgets/tv/tv_shell_focus.h"
#include "ui/widgets/ui_environment.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <QMetaEnum>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kChannels = 100000;
constexpr int kGroups = 500;
constexpr int kRowPx = 72;
const QString kSource = QStringLiteral("big");

const char* kTabScene = R"(
import QtQuick
import Zelv.Ui
Window {
    id: win
    width: 1280
    height: 800
    visible: true
    required property LibraryProvider library
    TvScreen { anchors.fill: parent; library: win.library }
}
)";

const char* kEmptyScene = R"(
import QtQuick
Window {
    width: 1280
    height: 800
    visible: true
    color: "#0B0C0F"
    property alias list: flick
    Flickable { id: flick; anchors.fill: parent; contentHeight: 100000000 }
}
)";

QByteArray playlist(int channels) {
    QByteArray out("#EXTM3U\n");
    out.reserve(qsizetype(channels) * 120);
    for (int i = 0; i < channels; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "#EXTINF:-1 tvg-id=\"ch" + n + ".tv\" tvg-chno=\"" + QByteArray::number(i + 1) +
               "\" group-title=\"Group " + QByteArray::number(i % kGroups) + "\",Channel " + n +
               "\nhttp://127.0.0.1:9/live/" + n + ".ts\n";
    }
    return out;
}

IptvSource playlistSource() {
    IptvSource::Fields f;
    f.id = kSource;
    f.type = IptvSourceType::m3u;
    f.name = QStringLiteral("Big");
    f.playlistUrl = QStringLiteral("http://127.0.0.1:9/big.m3u");
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

// A loop event longer than this is named in the report: a slice the loop can't answer within.
constexpr double kSlowEventMs = 8;

// Times the outermost dispatch of every event on the loop while recording, by receiver class
// and event type.
class TimedApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    struct Slow {
        int count = 0;
        double worstMs = 0;
    };
    bool recording = false;
    std::map<std::string, Slow> slow;
    // Objects deleted later while recording: the rows a grid let go of, among others.
    int deferredDeletes = 0;

    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth > 0 || !recording || QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        // Named before the dispatch: the receiver may be gone after it.
        const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(int(event->type()));
        std::string key = std::string(receiver->metaObject()->className()) + " " +
                          (type ? std::string(type) : std::to_string(int(event->type())));
        if (event->type() == QEvent::DeferredDelete) ++deferredDeletes;
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool done = QGuiApplication::notify(receiver, event);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        --m_depth;
        if (ms > kSlowEventMs) {
            Slow& s = slow[key];
            ++s.count;
            s.worstMs = std::max(s.worstMs, ms);
        }
        return done;
    }

private:
    int m_depth = 0;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void printFrames(const char* what, const std::vector<double>& ms) {
    std::printf("  %-28s p50 %6.2f  p95 %6.2f  p99 %6.2f  max %6.2f ms\n", what, percentile(ms, 0.50),
                percentile(ms, 0.95), percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()));
}

// The events due, as one turn of the loop hands them out. processEvents() called outside a
// running loop leaves what deleteLater() posted for later; a running loop deletes it every
// turn, so the rows a list let go of are deleted here too and their cost counts where it falls.
void runDueEvents(int maxMs = 0) {
    if (maxMs > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs);
    else
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Spins the loop until done holds or the deadline passes.
bool spinUntil(const std::function<bool()>& done, int capMs = 60000) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (msSince(start) > capMs) return false;
        runDueEvents(5);
    }
    return true;
}

struct Scene {
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QQuickItem* list = nullptr;
    TvScreenState* state = nullptr;
};

Scene makeScene(QQmlEngine& engine, const char* qml, LibraryProvider* lib, const char* name) {
    Scene s;
    QQmlComponent component(&engine);
    component.setData(qml,
                      QUrl(QStringLiteral("qrc:/bench/") + QLatin1String(name) + QStringLiteral(".qml")));
    QVariantMap props;
    if (lib) props.insert(QStringLiteral("library"), QVariant::fromValue(lib));
    s.root.reset(component.createWithInitialProperties(props));
    if (!s.root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return s;
    }
    s.window = qobject_cast<QQuickWindow*>(s.root.get());
    if (lib) {
        s.state = s.root->findChild<TvScreenState*>();
        s.list = s.root->findChild<QQuickItem*>(QStringLiteral("tvChannelList"));
    } else {
        s.list = s.root->property("list").value<QQuickItem*>();
    }
    s.window->grabWindow();
    return s;
}

// One frame: one row further (not past the rows held: the list waits there for its next page),
// the events due, and the window rendered. renderMs, when given, gets the rendering's share.
double frame(Scene& s, std::vector<double>* renderMs = nullptr) {
    QElapsedTimer timer;
    timer.start();
    const double y = s.list->property("contentY").toDouble();
    const double end = std::max(0.0, s.list->property("contentHeight").toDouble() - s.list->height());
    s.list->setProperty("contentY", std::min(y + kRowPx, std::max(y, end)));
    runDueEvents();
    const qint64 rendering = timer.nsecsElapsed();
    s.window->grabWindow();
    const qint64 all = timer.nsecsElapsed();
    if (renderMs) renderMs->push_back(double(all - rendering) / 1e6);
    return double(all) / 1e6;
}

// One remote key, pressed and released, at the window.
void sendKey(QQuickWindow* window, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}

// One frame of the remote: Down at the focused row, the events due, the window rendered.
double focusFrame(Scene& s) {
    QElapsedTimer timer;
    timer.start();
    sendKey(s.window, Qt::Key_Down);
    runDueEvents();
    s.window->grabWindow();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    TimedApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    registerAppFonts();
    bool tv = false;
    int frames = 1200;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--tv") == 0)
            tv = true;
        else
            frames = std::max(50, atoi(argv[i]));
    }
    if (tv) UiEnvironment::instance().setLayout(UiEnvironment::Layout::Tv);
    const int channels = benchRows(kChannels);

    LibraryBenchEnv env(false);
    auto lib = openBenchLibrary(env, {playlistSource()});
    lib->markHomeRevealSettled(QStringLiteral("bench"));
    M3uIngestResult parsed = runOnLoop(ingestM3uBytesInIsolate(playlist(channels), kSource));
    runOnLoop(lib->live().replaceLiveSourceFromPacked(
        std::make_shared<LiveIngestPlan>(std::move(parsed.live)), kSource));
    if (!lib->live().hasLiveDb()) {
        std::fprintf(stderr, "the live database did not open\n");
        return 1;
    }
    std::printf(
        "channel_list: the live tab over %s channels in %d groups (live database), 1280x800, software "
        "renderer\n",
        countLabel(channels).c_str(), kGroups);

    QQmlEngine engine;
    prepareUiEngine(&engine);

    // The empty scene first, the same number of frames.
    std::vector<double> emptyMs;
    {
        Scene empty = makeScene(engine, kEmptyScene, nullptr, "empty");
        if (!empty.root) return 1;
        for (int i = 0; i < frames; ++i)
            emptyMs.push_back(frame(empty));
    }

    Scene tab = makeScene(engine, kTabScene, lib.get(), "tab");
    if (!tab.root || !tab.state || !tab.list) {
        std::fprintf(stderr, "the live tab did not build\n");
        return 1;
    }
    TvScreenState* state = tab.state;
    state->chooseChip(QStringLiteral("All"));
    if (!spinUntil(
            [&] { return state->listCurrent() && state->liveChannels().size() >= TvScreenState::kPage; })) {
        std::fprintf(stderr, "the All list did not load\n");
        return 1;
    }
    tab.window->grabWindow();

    // One row per frame while the pages load.
    std::vector<double> tabMs;
    std::vector<double> renderMs;
    tabMs.reserve(size_t(frames));
    int waited = 0;
    const int startRows = int(state->liveChannels().size());
    const auto scrollStart = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        const double before = tab.list->property("contentY").toDouble();
        tabMs.push_back(frame(tab, &renderMs));
        if (tab.list->property("contentY").toDouble() <= before) ++waited;
    }
    const double scrollSeconds = msSince(scrollStart) / 1000.0;
    const int scrolledRows = int(state->liveChannels().size());
    std::printf("%d frames, one row (%d px) per frame, from %d rows held to %d\n", frames, kRowPx, startRows,
                scrolledRows);
    printFrames("live tab", tabMs);
    printFrames("  of which rendering", renderMs);
    printFrames("empty scene", emptyMs);
    const double p99 = percentile(tabMs, 0.99);
    const auto ratio = [&](double p) {
        return percentile(tabMs, p) / std::max(1e-6, percentile(emptyMs, p));
    };
    std::printf("  live tab / empty scene: p50 %.2f, p95 %.2f, p99 %.2f; target p99 <= 16 ms: %s\n",
                ratio(0.50), ratio(0.95), ratio(0.99), p99 <= 16 ? "met" : "MISSED");
    std::printf(
        "  frames held at the end of the rows for the next page: %d; rows paged while scrolling %.0f/s\n",
        waited, double(scrolledRows - startRows) / std::max(1e-6, scrollSeconds));

    // Paging alone: load-more as soon as the last page landed, the window still shown.
    {
        const int from = int(state->liveChannels().size());
        const int pages = 50;
        const auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < pages && !state->liveExhausted(); ++p) {
            const int held = int(state->liveChannels().size());
            state->loadMore();
            if (!spinUntil(
                    [&] { return int(state->liveChannels().size()) > held || state->liveExhausted(); }))
                break;
        }
        const double seconds = msSince(start) / 1000.0;
        const int rows = int(state->liveChannels().size()) - from;
        std::printf("paging: %d rows in %.0f ms, %.0f rows/s (%d pages of %d)\n", rows, seconds * 1000,
                    double(rows) / std::max(1e-6, seconds), rows / TvScreenState::kPage,
                    TvScreenState::kPage);
    }

    // The loop under the probe while a timer scrolls one row every 16 ms and the window
    // renders as the platform asks.
    {
        tab.list->setProperty("contentY", 0.0);
        runDueEvents();
        // What each frame costs where it runs: the scroll step (the grid moves and makes the rows
        // it scrolls to) and the window's sync and render, on the loop with the basic render loop.
        std::vector<double> stepMs;
        std::vector<double> syncRenderMs;
        bool renderOnLoop = true;
        QElapsedTimer syncClock;
        const QMetaObject::Connection syncStart = QObject::connect(
            tab.window, &QQuickWindow::beforeSynchronizing, tab.window,
            [&] {
                renderOnLoop = QThread::currentThread() == app.thread();
                syncClock.start();
            },
            Qt::DirectConnection);
        const QMetaObject::Connection renderEnd = QObject::connect(
            tab.window, &QQuickWindow::afterRendering, tab.window,
            [&] {
                if (app.recording && syncClock.isValid())
                    syncRenderMs.push_back(double(syncClock.nsecsElapsed()) / 1e6);
            },
            Qt::DirectConnection);
        LoopProbe probe;
        app.recording = true;
        QTimer scroll;
        scroll.setTimerType(Qt::PreciseTimer);
        int ticks = 0;
        QEventLoop loop;
        QObject::connect(&scroll, &QTimer::timeout, [&] {
            QElapsedTimer step;
            step.start();
            const double y = tab.list->property("contentY").toDouble();
            const double end =
                std::max(0.0, tab.list->property("contentHeight").toDouble() - tab.list->height());
            tab.list->setProperty("contentY", std::min(y + kRowPx, std::max(y, end)));
            tab.window->requestUpdate();
            stepMs.push_back(double(step.nsecsElapsed()) / 1e6);
            if (++ticks >= frames) loop.quit();
        });
        scroll.start(16);
        loop.exec();
        scroll.stop();
        probe.stop();
        app.recording = false;
        QObject::disconnect(syncStart);
        QObject::disconnect(renderEnd);
        std::printf("scrolling %d rows at 60 frames a second (%d rows held at the end)\n", ticks,
                    int(state->liveChannels().size()));
        printLateness("live tab scrolling and paging", probe.lateness());
        printFrames("scroll step", stepMs);
        if (!syncRenderMs.empty())
            printFrames(renderOnLoop ? "sync and render, on the loop" : "sync and render, render thread",
                        syncRenderMs);
        std::printf("  objects deleted later while scrolling (the rows the grid let go of): %d\n",
                    app.deferredDeletes);
        int slow = 0;
        for (const auto& [key, s] : app.slow)
            slow += s.count;
        std::printf("  loop events over %.0f ms: %d\n", kSlowEventMs, slow);
        for (const auto& [key, s] : app.slow)
            std::printf("    %-52s %d, at most %.2f ms\n", key.c_str(), s.count, s.worstMs);
    }

    if (tv) {
        // From the first row, one Down a frame, then one every 16 ms under the probe.
        tab.list->setProperty("contentY", 0.0);
        runDueEvents();
        tab.window->grabWindow();
        QQuickItem* row = nullptr;
        for (QQuickItem* stop : FocusNavigator::focusStops(tab.list))
            if (!row || FocusNavigator::sceneRect(stop).top() < FocusNavigator::sceneRect(row).top())
                row = stop;
        if (!row) {
            std::fprintf(stderr, "no row takes the focus\n");
            return 1;
        }
        row->forceActiveFocus(Qt::TabFocusReason);
        runDueEvents();
        std::vector<double> focusMs;
        int moved = 0;
        QQuickItem* before = tab.window->activeFocusItem();
        for (int i = 0; i < frames; ++i) {
            focusMs.push_back(focusFrame(tab));
            if (tab.window->activeFocusItem() != before) ++moved;
            before = tab.window->activeFocusItem();
        }
        std::printf("%d focus moves by the remote down the rows (%d moved the focus), list at %.0f px\n",
                    frames, moved, tab.list->property("contentY").toDouble());
        printFrames("focus moves", focusMs);
        printFrames("scrolled by the pointer", tabMs);
        const double focusP99 = percentile(focusMs, 0.99);
        std::printf("  limit: focus moves p99 %.2f ms <= 16 ms: %s (scrolled by the pointer p99 %.2f ms)\n",
                    focusP99, focusP99 <= 16 ? "met" : "MISSED", p99);

        LoopProbe probe;
        QTimer keys;
        keys.setTimerType(Qt::PreciseTimer);
        int ticks = 0;
        QEventLoop loop;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            sendKey(tab.window, Qt::Key_Down);
            tab.window->requestUpdate();
            if (++ticks >= frames) loop.quit();
        });
        keys.start(16);
        loop.exec();
        keys.stop();
        probe.stop();
        std::printf("focus moves at 60 a second: %d\n", ticks);
        printLateness("live tab focus moves", probe.lateness());
    }

    tab.root.reset();
    runOnLoop(lib->dispose());
    return 0;
}

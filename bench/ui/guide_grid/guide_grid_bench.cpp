// The programme guide grid of the live tab over 500 playlist channels with 24 hours of
// 30-minute programmes each in the guide database (loaded from a local XMLTV file), in the
// software renderer. One step per frame, three kinds: a row down, an hour right, and (with the
// grid in its television mode) a focus move by the arrow keys. Each kind prints p50/p95/p99/max
// frame ms beside an empty scene's frame in the same program (target p99 <= 16 ms); then the
// loop's lateness under the 5 ms loop probe (its longest gap less processor waits, beside an
// idle loop) while the rows scroll at 60 frames a second and the grid's prefetch runs, the
// software renderer's frames included (limit 16 ms).
//
// Usage: bench_guide_grid [frames]   (offscreen unless QT_QPA_PLATFORM names a platform)

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_library_open.h"
#include "bench_loop_probe.h"
#include "ingest/m3u/m3u_ingest.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/theme/app_fonts.h"
#include "ui/ui_engine.h"
#include "ui/widgets/guide_grid_controller.h"
#include "ui/widgets/guide_grid_item.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// The tab scene imports Zelv.Ui, which a statically linked plugin provides only through this
// import.
Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kChannels = 500;
constexpr int kSlots = 48; // 24 hours of 30 minutes
// The source's id, given to the ingest and to the replacement as well; all three have to agree for
// the channels to belong to the source.
const QString kSource = QStringLiteral("guide");

// library is a required property, so the scene can only be created with it as an initial property;
// setting it afterwards would be too late.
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

// Gives the floor for the frame times: the same window size, and a step that moves a view with
// nothing in it. The content is tall enough to go on scrolling: 600 steps of 44 pixels need only
// 26,400.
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

// The tvg-id, "ch7.example" for channel 7, is the channel id that guide() writes, and this match
// is what ties programmes to channels. The 500 channels spread over 20 groups of 25.
QByteArray playlist() {
    QByteArray out("#EXTM3U\n");
    for (int i = 0; i < kChannels; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "#EXTINF:-1 tvg-id=\"ch" + n +
               ".example\" catchup=\"default\" catchup-days=\"1\" group-title=\"Group " +
               QByteArray::number(i % 20) + "\",Channel " + n + "\nhttp://127.0.0.1:9/live/" + n + ".ts\n";
    }
    return out;
}

// From 12 hours before now's half hour to 12 hours after it.
QByteArray guide() {
    // Cuts the time down to the half hour, with seconds at 0: at 14:47 UTC it gives 14:30, so the
    // guide runs from 02:30 to 02:30 the next day and the present falls in its middle. UTC is
    // needed because stamp writes a fixed +0000.
    QDateTime start = QDateTime::currentDateTimeUtc();
    start.setTime(QTime(start.time().hour(), start.time().minute() >= 30 ? 30 : 0));
    start = start.addSecs(-12 * 3600);
    const auto stamp = [](const QDateTime& t) {
        return t.toString(QStringLiteral("yyyyMMddHHmmss +0000")).toUtf8();
    };
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    out.reserve(kChannels * kSlots * 200);
    for (int c = 0; c < kChannels; ++c)
        out += "<channel id=\"ch" + QByteArray::number(c) + ".example\"><display-name>Channel " +
               QByteArray::number(c) + "</display-name></channel>\n";
    for (int c = 0; c < kChannels; ++c)
        for (int s = 0; s < kSlots; ++s)
            out += "<programme start=\"" + stamp(start.addSecs(s * 1800)) + "\" stop=\"" +
                   stamp(start.addSecs((s + 1) * 1800)) + "\" channel=\"ch" + QByteArray::number(c) +
                   ".example\"><title>Programme " + QByteArray::number(s) + " on " + QByteArray::number(c) +
                   "</title><desc>Episode " + QByteArray::number(s) + ".</desc></programme>\n";
    out += "</tv>\n";
    return out;
}

IptvSource playlistSource(const QString& guidePath) {
    IptvSource::Fields f;
    f.id = kSource;
    f.type = IptvSourceType::m3u;
    f.name = QStringLiteral("Guide");
    f.playlistUrl = QStringLiteral("http://127.0.0.1:9/guide.m3u");
    f.epgUrl = guidePath;
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

// Each frame's events (the step and what it set off) and its rendering, apart.
struct FrameSplit {
    // Entries at one index belong to the same frame, in milliseconds, and add up to that frame's
    // whole time.
    std::vector<double> events;
    std::vector<double> render;
};

// Nearest rank: for 600 frames p = 0.99 gives 593.01, so v[593], with six frames ranked above it.
// The list must not be empty, as size() - 1 would wrap around.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// The verdict is only printed and leaves the exit code alone. The percentiles of events and of
// rendering come from separately sorted lists, so the two need not add up to the percentile of the
// whole frame. rebuilds and tiles are counts over the whole run, and tiles is divided by the
// number of frames.
void printFrames(const char* what, const std::vector<double>& ms, const std::vector<double>& empty,
                 const FrameSplit& split, int rebuilds, int tiles) {
    const double p99 = percentile(ms, 0.99);
    std::printf(
        "  %-26s p50 %6.2f  p95 %6.2f  p99 %6.2f  max %6.2f ms | empty scene p99 %5.2f ms | limit p99 "
        "16 ms: %s\n",
        what, percentile(ms, 0.50), percentile(ms, 0.95), p99, *std::max_element(ms.begin(), ms.end()),
        percentile(empty, 0.99), p99 <= 16 ? "met" : "MISSED");
    std::printf("  %-26s events p50 %6.2f p99 %6.2f | rendering p50 %6.2f p99 %6.2f ms | %d rebuilds | %.2f "
                "row tiles "
                "drawn a frame\n",
                "", percentile(split.events, 0.5), percentile(split.events, 0.99),
                percentile(split.render, 0.5), percentile(split.render, 0.99), rebuilds,
                double(tiles) / double(ms.size()));
}

// Runs the event loop until done holds, or gives up with false after capMs. done is asked before
// the first round, so a condition that is already true returns at once.
bool spinUntil(const std::function<bool()>& done, int capMs = 120000) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (msSince(start) > capMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// One frame: the step, the events due, and the window rendered.
double frame(QQuickWindow* window, const std::function<void()>& step, FrameSplit* split = nullptr) {
    QElapsedTimer timer;
    timer.start();
    step();
    // Handles what is due by now; work that finishes later, such as a database read, falls into a
    // later frame's events. grabWindow renders before it returns, so the second reading holds the
    // full rendering.
    QCoreApplication::processEvents();
    const double events = double(timer.nsecsElapsed()) / 1e6;
    window->grabWindow();
    const double all = double(timer.nsecsElapsed()) / 1e6;
    if (split) {
        split->events.push_back(events);
        split->render.push_back(all - events);
    }
    return all;
}

// sendEvent delivers at once, so the key has been handled when press returns; the focus step in
// main compares the focused cell straight away.
void press(QQuickWindow* window, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &up);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The graphics interface has to be chosen before the first window is created.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The guide loads in this process: the bench is no sync worker.
    qputenv("ZELV_SYNC_INPROCESS", "1");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    registerAppFonts();
    const int frames = argc > 1 ? std::max(50, atoi(argv[1])) : 600;

    QTemporaryDir files;
    const QString guidePath = files.path() + QStringLiteral("/guide.xml");
    {
        // The block closes the file, and so flushes it, before the guide load reads it.
        QFile f(guidePath);
        if (!f.open(QIODevice::WriteOnly) || f.write(guide()) < 0) {
            std::fprintf(stderr, "the guide file could not be written\n");
            return 1;
        }
    }
    LibraryBenchEnv env(false);
    auto lib = openBenchLibrary(env, {playlistSource(guidePath)});
    lib->markHomeRevealSettled(QStringLiteral("bench"));
    M3uIngestResult parsed = runOnLoop(ingestM3uBytesInIsolate(playlist(), kSource));
    // runOnLoop returns when its task is done, so the channels are in before the guide loads and
    // the check below sees the result of both.
    runOnLoop(lib->live().replaceLiveSourceFromPacked(
        std::make_shared<LiveIngestPlan>(std::move(parsed.live)), kSource));
    runOnLoop(lib->epg().reloadMergedXmltvEpgNow(QStringLiteral("bench")));
    if (!lib->live().hasLiveDb() || !lib->epg().useEpgDb()) {
        std::fprintf(stderr, "the live or the guide database did not open (guide %lld programmes)\n",
                     (long long)lib->epg().epgDbProgramCount());
        return 1;
    }
    std::printf(
        "guide_grid: the live tab's guide grid over %d channels, %lld programmes in the guide database, "
        "1280x800, software renderer, %d frames a kind\n",
        kChannels, (long long)lib->epg().epgDbProgramCount(), frames);

    QQmlEngine engine;
    prepareUiEngine(&engine);

    std::vector<double> emptyMs;
    {
        // The empty scene's window is destroyed at the end of the block, so it does not live on
        // beside the tab's.
        QQmlComponent component(&engine);
        component.setData(kEmptyScene, QUrl(QStringLiteral("qrc:/bench/empty.qml")));
        std::unique_ptr<QObject> root(component.create());
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        if (!window) return 1;
        auto* list = root->property("list").value<QQuickItem*>();
        for (int i = 0; i < frames; ++i)
            emptyMs.push_back(frame(
                window, [&] { list->setProperty("contentY", list->property("contentY").toDouble() + 44); }));
    }

    QQmlComponent component(&engine);
    component.setData(kTabScene, QUrl(QStringLiteral("qrc:/bench/tab.qml")));
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{QStringLiteral("library"), QVariant::fromValue(lib.get())}}));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    auto* state = root ? root->findChild<TvScreenState*>() : nullptr;
    if (!window || !state) {
        std::fprintf(stderr, "the live tab did not build: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    state->chooseChip(QStringLiteral("All"));
    // The list loads while the event loop runs. Waiting for it to be current and filled keeps the
    // grid from being opened over an earlier or empty list.
    if (!spinUntil([&] { return state->listCurrent() && !state->liveChannels().isEmpty(); })) {
        std::fprintf(stderr, "the All list did not load\n");
        return 1;
    }
    state->setTabIndex(2);
    QQuickItem* channels = nullptr;
    QQuickItem* timeline = nullptr;
    GuideGridItem* cells = nullptr;
    // The grid's items need not exist as soon as the tab is switched, so each round looks them up
    // again by name. The pointers of the last round are used from here on; they stay valid only
    // while root lives.
    if (!spinUntil([&] {
            channels = root->findChild<QQuickItem*>(QStringLiteral("epgGuideChannels"));
            timeline = root->findChild<QQuickItem*>(QStringLiteral("epgGuideTimeline"));
            cells = root->findChild<GuideGridItem*>(QStringLiteral("epgGuideCells"));
            return channels && timeline && cells && cells->isVisible() && cells->controller();
        })) {
        std::fprintf(stderr, "the guide grid did not show\n");
        return 1;
    }
    GuideGridController* controller = cells->controller();
    // The first rows' programmes read from the database.
    spinUntil([&] { return !cells->drawnTitles().isEmpty(); }, 30000);
    window->grabWindow();

    const auto maxOf = [](QQuickItem* flick, const char* content, double extent) {
        return std::max(0.0, flick->property(content).toDouble() - extent);
    };

    // A row down per frame (the rows follow through the coupling), pages appended at the end.
    std::vector<double> rowMs;
    FrameSplit rowSplit;
    // The two counters run on across the three kinds of step, so they are read before and after
    // each kind and only the difference is printed.
    int revision = controller->revision();
    int tiles = cells->rowTilesDrawn();
    for (int i = 0; i < frames; ++i)
        rowMs.push_back(frame(
            window,
            [&] {
                // The end is worked out anew each time because contentHeight grows as pages are
                // added. A step that would pass it goes back to 0, so the frames do not stand
                // still at the bottom.
                const double y = channels->property("contentY").toDouble();
                const double end = maxOf(channels, "contentHeight", channels->height());
                channels->setProperty("contentY",
                                      y + controller->rowHeight() > end ? 0.0 : y + controller->rowHeight());
            },
            &rowSplit));
    const int rowRebuilds = controller->revision() - revision;
    const int rowTiles = cells->rowTilesDrawn() - tiles;
    revision = controller->revision();
    tiles = cells->rowTilesDrawn();
    // An hour right per frame, back to the start at the end.
    std::vector<double> hourMs;
    FrameSplit hourSplit;
    for (int i = 0; i < frames; ++i)
        hourMs.push_back(frame(
            window,
            [&] {
                // 144 pixels count as one hour, so a change in the timeline's scale has to be
                // followed here.
                const double x = timeline->property("contentX").toDouble();
                const double end = maxOf(timeline, "contentWidth", timeline->width());
                timeline->setProperty("contentX", x + 144 > end ? 0.0 : x + 144);
            },
            &hourSplit));
    const int hourRebuilds = controller->revision() - revision;
    const int hourTiles = cells->rowTilesDrawn() - tiles;
    // The television mode: a focus move per frame (right along a row, down at its end).
    QQuickItem* grid = root->findChild<QQuickItem*>(QStringLiteral("epgGuideGrid"));
    // The mode switch is given an event pass to settle before the focus is set. The cells need the
    // active focus because the window passes key events to the item that has it.
    grid->setProperty("tvShell", true);
    QCoreApplication::processEvents();
    controller->focusChannelRow(0);
    cells->forceActiveFocus();
    QCoreApplication::processEvents();
    std::vector<double> focusMs;
    FrameSplit focusSplit;
    revision = controller->revision();
    tiles = cells->rowTilesDrawn();
    int moves = 0;
    for (int i = 0; i < frames; ++i)
        focusMs.push_back(frame(
            window,
            [&] {
                const int before = controller->focusCell();
                press(window, Qt::Key_Right);
                // An unchanged cell after a press to the right means the row's end. The walk back
                // stops at cell 0 or after 2 * 48 = 96 moves, so it ends even if the focus stops
                // moving.
                if (controller->focusCell() == before) {
                    press(window, Qt::Key_Down);
                    for (int k = 0; k < 2 * kSlots && controller->focusCell() > 0; ++k)
                        controller->moveFocus(2); // back to the row's first box, off the clock
                }
                ++moves;
            },
            &focusSplit));
    const int focusRebuilds = controller->revision() - revision;
    const int focusTiles = cells->rowTilesDrawn() - tiles;
    // The timeline's view drawn afresh (what each frame cost before the tiles), into an image of
    // its size at the current offsets.
    std::vector<double> paintMs;
    {
        QImage image(cells->size().toSize(), QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 100; ++i) {
            QElapsedTimer timer;
            timer.start();
            image.fill(Qt::transparent);
            QPainter painter(&image);
            cells->paint(&painter);
            paintMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("steps: %d rows down, %d hours right, %d focus moves (focus on row %d)\n", frames, frames,
                moves, controller->focusRow());
    std::printf("rows held at the end: %d\n", controller->count());
    printFrames("a row down", rowMs, emptyMs, rowSplit, rowRebuilds, rowTiles);
    printFrames("an hour right", hourMs, emptyMs, hourSplit, hourRebuilds, hourTiles);
    printFrames("a television focus move", focusMs, emptyMs, focusSplit, focusRebuilds, focusTiles);
    std::printf("  the timeline's view drawn afresh, no tiles: p50 %.2f  p95 %.2f ms (%dx%d)\n",
                percentile(paintMs, 0.5), percentile(paintMs, 0.95), int(cells->width()),
                int(cells->height()));
    grid->setProperty("tvShell", false);

    // The loop under the probe: a row every 16 ms, the prefetch asking as it goes.
    {
        channels->setProperty("contentY", 0.0);
        QCoreApplication::processEvents();
        // Created after the jump to the top has been handled, so that work stays out of the
        // lateness.
        LoopProbe probe;
        QTimer scroll;
        scroll.setTimerType(Qt::PreciseTimer);
        int ticks = 0;
        QEventLoop loop;
        QObject::connect(&scroll, &QTimer::timeout, [&] {
            const double y = channels->property("contentY").toDouble();
            const double end = maxOf(channels, "contentHeight", channels->height());
            channels->setProperty("contentY", std::min(end, y + controller->rowHeight()));
            // Asks for a frame through the event loop, where grabWindow would render on the spot,
            // so the rendering is part of what the probe sees.
            window->requestUpdate();
            // Pauses of 100 ms every 40 rows: the prefetch runs 80 ms after each stop.
            if (++ticks % 40 == 0)
                scroll.start(100);
            else if (scroll.interval() != 16)
                scroll.start(16);
            if (ticks >= frames) loop.quit();
        });
        scroll.start(16);
        loop.exec();
        scroll.stop();
        probe.stop();
        std::printf("scrolling %d rows at 60 frames a second with a pause every 40 (%d keys asked)\n", ticks,
                    int(controller->requestedGuideKeys().size()));
        printLateness("guide grid scrolling and prefetching", probe.lateness());
    }

    // The scene was given a plain pointer to the library, so it has to be gone before dispose
    // runs. controller and the item pointers end with it.
    root.reset();
    runOnLoop(lib->dispose());
    return 0;
}

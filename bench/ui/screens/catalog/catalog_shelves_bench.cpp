// The catalogue tab over 30,000 titles in 1,500 categories of the catalogue database
// (ZELV_BENCH_ROWS when set), its shelves scrolled one step per frame in the software renderer:
// the frame times (p50, p95, p99, max; target p99 <= 16 ms) beside the same window with an
// empty scene, with the ratio; the warm jobs each pass started (at most 3); and the loop's
// lateness under the 5 ms loop probe (its longest gap less processor waits, beside an idle loop)
// while the tab opens and its shelves fill, while they scroll and once the last step is done,
// the software renderer's frames included (<= 16 ms).
//
// The tab opens as in the program, after the first screen (home) has drawn with the theme's fonts
// and the shared widgets; with --first it is the first screen of the program, and its opening
// also pays for loading those. A frame renders as the window's own update request renders it,
// so the figures hold no copy of the window's image that only a bench would make.
//
// With --tv the tab is the television's, and beside its shelves scrolled as the pointer scrolls
// them, the remote moves the focus over their posters, one key a frame (Right along a shelf, Down
// to the next every eighth), each move revealing the poster: the same frame figures and loop
// lateness for the focus moves.
//
// Usage: bench_catalog_shelves [--first] [--tv] [steps]   (offscreen unless QT_QPA_PLATFORM names
// a platform)

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_library_open.h"
#include "bench_loop_probe.h"
#include "library/core/library_provider.h"
#include "library/vod/vod_browse.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/vod/vod_catalog_db.h"
#include "ui/models/catalog_shelves_model.h"
#include "ui/screens/catalog/catalog_screen_state.h"
#include "ui/theme/app_fonts.h"
#include "ui/widgets/tv/tv_shell_focus.h"
#include "ui/widgets/ui_environment.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

namespace zelv {
namespace {

constexpr int kCategories = 1500;

const char* kCatalogScene = R"(
import QtQuick
import Zelv.Ui
Window {
    width: 1280
    height: 800
    visible: true
    color: AppTheme.background
    required property LibraryProvider lib
    property alias screen: screen
    CatalogScreen {
        id: screen
        anchors.fill: parent
        library: lib
    }
}
)";

// The program's first screen.
const char* kHomeScene = R"(
import QtQuick
import Zelv.Ui
Window {
    width: 1280
    height: 800
    visible: true
    color: AppTheme.background
    required property LibraryProvider lib
    HomeScreen {
        anchors.fill: parent
        library: lib
    }
}
)";

const char* kEmptyScene = R"(
import QtQuick
Window {
    width: 1280
    height: 800
    visible: true
    color: "#0B0C0F"
    property alias flick: flick
    Flickable { id: flick; anchors.fill: parent; contentHeight: 10000000 }
}
)";

MediaItem titleOf(int i, int total) {
    MediaItem::Data d;
    d.id = QStringLiteral("a-") + QString::number(i);
    d.title = QStringLiteral("Film %1 %2").arg((i * 7919) % total).arg(i % 97);
    d.kind = i % 10 == 9 ? MediaKind::series : MediaKind::vod;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = QStringLiteral("a");
    d.group = QStringLiteral("Category %1").arg(1 + i % kCategories, 4, 10, QChar(u'0'));
    d.playUrl = QStringLiteral("http://127.0.0.1:9/movie/") + d.id + QStringLiteral(".mp4");
    d.year = 1950 + i % 70;
    return MediaItem(std::move(d));
}

IptvSource m3uSource() {
    IptvSource::Fields f;
    f.id = QStringLiteral("a");
    f.type = IptvSourceType::m3u;
    f.name = QStringLiteral("Bench");
    f.playlistUrl = QStringLiteral("http://127.0.0.1:9/list.m3u");
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

struct Frames {
    std::vector<double> ms;
    // The frame's two parts: the step and its events, then the rendering.
    std::vector<double> eventsMs, renderMs;
    // The rendering's parts: the items' polish (where a list makes the delegates it shows), the
    // scene graph's sync, the painting with the image's copy.
    std::vector<double> polishMs, syncMs, paintMs;
    // The loop thread's processor time per frame: what a loaded machine's waits leave out.
    std::vector<double> cpuMs;
};

// One frame, rendered as the platform's update request has the window render it: polish, sync,
// paint and the flush (grabWindow would also copy the window's 4 MB image on the loop).
void renderFrame(QQuickWindow* window) {
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window, &request);
}

// A scene of the bench from its text, given the library when it takes one; null (its errors
// printed) when it does not build.
std::unique_ptr<QObject> makeScene(QQmlEngine& engine, const char* qml, const char* name,
                                   LibraryProvider* lib) {
    QQmlComponent component(&engine);
    component.setData(qml,
                      QUrl(QStringLiteral("qrc:/bench/") + QLatin1String(name) + QStringLiteral(".qml")));
    std::unique_ptr<QObject> root(
        lib ? component.createWithInitialProperties({{QStringLiteral("lib"), QVariant::fromValue(lib)}})
            : component.create());
    if (!root) std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return root;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One step a frame: the step posted (as the input it stands for arrives), the events run, the
// frame rendered.
Frames frameSteps(QQuickWindow* window, int steps, const std::function<void(int)>& step,
                  const std::function<void()>& afterFrame) {
    Frames frames;
    frames.ms.reserve(size_t(steps));
    QElapsedTimer timer;
    double synced = 0, rendering = 0;
    const auto marks = {
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [&] { synced = double(timer.nsecsElapsed()) / 1e6; }, Qt::DirectConnection),
        QObject::connect(
            window, &QQuickWindow::beforeRendering, window,
            [&] { rendering = double(timer.nsecsElapsed()) / 1e6; }, Qt::DirectConnection),
    };
    renderFrame(window);
    for (int i = 0; i < steps; ++i) {
        timer.start();
        const double cpu = threadCpuMs();
        QMetaObject::invokeMethod(
            window, [&step, i] { step(i); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        const double events = double(timer.nsecsElapsed()) / 1e6;
        synced = rendering = events;
        renderFrame(window);
        frames.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        frames.eventsMs.push_back(events);
        frames.renderMs.push_back(frames.ms.back() - events);
        frames.polishMs.push_back(std::max(0.0, synced - events));
        frames.syncMs.push_back(std::max(0.0, rendering - synced));
        frames.paintMs.push_back(frames.ms.back() - std::max(events, rendering));
        frames.cpuMs.push_back(threadCpuMs() - cpu);
        if (afterFrame) afterFrame();
    }
    for (const QMetaObject::Connection& c : marks)
        QObject::disconnect(c);
    return frames;
}

// A third of a shelf a frame, moved from an event as a wheel or a flick moves it: what the view
// lets go of is deleted on the next turns, as in the running application (moved from outside any
// event, it would wait for the next exec() and land after the last step).
Frames scroll(QQuickWindow* window, QQuickItem* view, int steps, const std::function<void()>& afterFrame) {
    return frameSteps(
        window, steps,
        [view](int) { view->setProperty("contentY", view->property("contentY").toDouble() + 115); },
        afterFrame);
}

// One remote key, pressed and released, at the window.
void sendKey(QQuickWindow* window, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}

void print(const char* what, const Frames& f) {
    std::printf("  %-12s frame ms: p50 %.2f  p95 %.2f  p99 %.2f  max %.2f\n", what, percentile(f.ms, 0.50),
                percentile(f.ms, 0.95), percentile(f.ms, 0.99), *std::max_element(f.ms.begin(), f.ms.end()));
    std::printf("  %-12s   events p50 %.2f  p99 %.2f, rendering p50 %.2f  p99 %.2f\n", "",
                percentile(f.eventsMs, 0.50), percentile(f.eventsMs, 0.99), percentile(f.renderMs, 0.50),
                percentile(f.renderMs, 0.99));
    std::printf(
        "  %-12s   rendering: polish p50 %.2f  p99 %.2f, sync p50 %.2f  p99 %.2f, paint p50 %.2f  p99 %.2f\n",
        "", percentile(f.polishMs, 0.50), percentile(f.polishMs, 0.99), percentile(f.syncMs, 0.50),
        percentile(f.syncMs, 0.99), percentile(f.paintMs, 0.50), percentile(f.paintMs, 0.99));
    double cpuTotal = 0;
    for (double ms : f.cpuMs)
        cpuTotal += ms;
    std::printf("  %-12s   loop thread processor ms per frame: p50 %.2f  p99 %.2f  mean %.2f\n", "",
                percentile(f.cpuMs, 0.50), percentile(f.cpuMs, 0.99), cpuTotal / double(f.cpuMs.size()));
}

} // namespace
} // namespace zelv

int main(int argc, char** argv) {
    using namespace zelv;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A frame renders once, where the bench renders it: the platform's update request would
    // otherwise render the window a second time from a timer inside the frame's events (whenever
    // the frame before took longer than its 5 ms).
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "3600000");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    registerAppFonts();
    bool first = false;
    bool tv = false;
    int steps = 400;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--first") == 0)
            first = true;
        else if (qstrcmp(argv[i], "--tv") == 0)
            tv = true;
        else
            steps = std::max(10, atoi(argv[i]));
    }
    const int total = bench::benchRows(30000);

    bench::LibraryBenchEnv env(false);
    auto lib = bench::openBenchLibrary(env, {m3uSource()});
    lib->markHomeRevealSettled(QStringLiteral("bench"));
    {
        QList<VodCatalogRow> rows;
        rows.reserve(total);
        for (int i = 0; i < total; ++i)
            rows.append(VodCatalogDb::packItem(titleOf(i, total)));
        bench::runOnLoop(lib->vodDb().replaceSourceVodPacked(rows, QStringLiteral("a")));
    }
    bench::runOnLoop(lib->vod().store().enableVodDb(QStringLiteral("bench")));
    bench::runOnLoop(lib->vod().store().ensureVodDiskHydrated());
    bench::runOnLoop(lib->vod().store().refreshVodDbGroupCache());
    const int categories = int(lib->vod().browse().vodCategories().size());
    std::printf("catalog_shelves: %s titles in %s film categories\n", bench::countLabel(total).c_str(),
                bench::countLabel(categories).c_str());

    if (tv) UiEnvironment::instance().setLayout(UiEnvironment::Layout::Tv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    // The program's first screen, drawn for a while and closed: what it loaded (the theme, its
    // fonts, the shared widgets) the tab finds loaded, as in the program.
    if (!first) {
        std::unique_ptr<QObject> root = makeScene(engine, kHomeScene, "home", lib.get());
        if (!root) return 1;
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        engine.setIncubationController(window->incubationController());
        const auto shown = std::chrono::steady_clock::now();
        while (bench::msSince(shown) < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            renderFrame(window);
        }
        engine.setIncubationController(nullptr);
    }

    // The empty scene first, in the same program.
    Frames empty;
    {
        std::unique_ptr<QObject> root = makeScene(engine, kEmptyScene, "empty", nullptr);
        if (!root) return 1;
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        empty = scroll(window, root->property("flick").value<QQuickItem*>(), steps, {});
    }

    // Compiled before the probe starts: only the screen's creation is the opening's.
    QQmlComponent component(&engine);
    component.setData(kCatalogScene, QUrl(QStringLiteral("qrc:/bench/catalog.qml")));
    bench::LoopProbe probe;
    const auto opened = std::chrono::steady_clock::now();
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{QStringLiteral("lib"), QVariant::fromValue(lib.get())}}));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    // As the application's engine does for its window: the window drives the incubation of what
    // the lists make ahead, in slices between frames (a plain engine has no controller, so those
    // delegates would be finished only when they come into view).
    engine.setIncubationController(window->incubationController());
    auto* screen = root->property("screen").value<QQuickItem*>();
    auto* state = screen->property("state").value<CatalogScreenState*>();
    auto* shelves = screen->findChild<QQuickItem*>(QStringLiteral("catalogShelves"));
    if (!state || !shelves) {
        std::fprintf(stderr, "no catalogue screen\n");
        return 1;
    }
    // The first shelves filled.
    const auto filled = [&] {
        if (state->pageState() != u"content" || state->shelves()->count() == 0) return false;
        MediaItemListModel* first = state->shelves()->itemsAt(0);
        return first && first->count() > 0;
    };
    while (!filled() && bench::msSince(opened) < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        renderFrame(window);
    }
    const double firstMs = bench::msSince(opened);
    probe.stop();
    const bench::Lateness openLateness = probe.lateness();
    std::printf("  first shelves filled after %.1f ms (%s)\n", firstMs,
                first ? "the program's first screen" : "after the home screen");

    int maxJobs = 0;
    const int passesBefore = state->warmPasses();
    const int buildsBefore = state->pageBuilds();
    probe.start();
    const Frames tiles = scroll(window, shelves, steps,
                                [&] { maxJobs = std::max(maxJobs, state->warmJobsStartedInLastPass()); });
    probe.stop();
    const bench::Lateness scrollLateness = probe.lateness();
    // What the last steps started settles before the count (its own lateness apart).
    probe.start();
    bench::runLoopFor(200);
    probe.stop();
    const bench::Lateness settleLateness = probe.lateness();
    maxJobs = std::max(maxJobs, state->warmJobsStartedInLastPass());

    std::printf("catalog_shelves: %d scroll steps over %d shelves, software renderer, %d page builds\n",
                steps, state->shelves()->count(), state->pageBuilds() - buildsBefore);
    print("shelves", tiles);
    print("empty scene", empty);
    const double p99 = percentile(tiles.ms, 0.99);
    std::printf("  p99 shelves / empty %.2f\n", p99 / std::max(0.01, percentile(empty.ms, 0.99)));
    std::printf("  limit: shelves p99 %.2f ms <= 16 ms: %s\n", p99, p99 <= 16 ? "ok" : "over");
    std::printf("  warm passes %d, most jobs one pass started %d (limit %d): %s\n",
                state->warmPasses() - passesBefore, maxJobs, CatalogScreenState::kWarmJobsPerPass,
                maxJobs <= CatalogScreenState::kWarmJobsPerPass ? "ok" : "over");
    bench::printLateness("opening and filling the first shelves", openLateness);
    bench::printLateness("scrolling the shelves", scrollLateness);
    bench::printLateness("after the last step", settleLateness);

    if (tv) {
        // Back at the top, the focus on the first poster; then one remote key a frame.
        shelves->setProperty("contentY", 0.0);
        bench::runLoopFor(200);
        renderFrame(window);
        QQuickItem* poster = nullptr;
        for (QQuickItem* stop : FocusNavigator::focusStops(shelves))
            if (!poster || FocusNavigator::sceneRect(stop).top() < FocusNavigator::sceneRect(poster).top())
                poster = stop;
        if (!poster) {
            std::fprintf(stderr, "no poster takes the focus\n");
            return 1;
        }
        poster->forceActiveFocus(Qt::TabFocusReason);
        bench::runLoopFor(200);
        QQuickItem* before = window->activeFocusItem();
        int moved = 0;
        probe.start();
        const Frames focus = frameSteps(
            window, steps, [&](int i) { sendKey(window, i % 8 == 7 ? Qt::Key_Down : Qt::Key_Right); },
            [&] {
                QQuickItem* now = window->activeFocusItem();
                if (now != before) ++moved;
                before = now;
            });
        probe.stop();
        const bench::Lateness focusLateness = probe.lateness();
        std::printf("catalog_shelves: %d focus moves by the remote over the posters (%d moved the focus), "
                    "shelves at %.0f px\n",
                    steps, moved, shelves->property("contentY").toDouble());
        print("focus moves", focus);
        print("scrolled", tiles);
        const double focusP99 = percentile(focus.ms, 0.99);
        std::printf("  limit: focus moves p99 %.2f ms <= 16 ms: %s (scrolled by the pointer p99 %.2f ms)\n",
                    focusP99, focusP99 <= 16 ? "ok" : "over", p99);
        bench::printLateness("focus moves over the posters", focusLateness);
        bench::printLateness("scrolled by the pointer", scrollLateness);
    }

    root.reset();
    bench::runOnLoop(lib->dispose());
    return 0;
}

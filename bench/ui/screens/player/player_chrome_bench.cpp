// A 1280×720 film made by ffmpeg, playing in a real X window (under xvfb-run, software GL):
// the frame intervals with the full player (chrome, browse panel and statistics shown) beside
// the same film on the bare video surface in the same program (limit: the p95 ratio 1.2); what
// each position tick re-evaluates (only the seek bar and the time labels: the controls' session
// notifications and the panel's builds per tick, limit 0); and the event loop's lateness under
// the 5 ms loop probe (its longest gap less processor waits, beside an idle loop) with either
// scene (limit 16 ms).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "library/core/library_provider.h"
#include "library/playback/engine/mpv_player_engine.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "ui/screens/player/gesture_player_controls_state.h"
#include "ui/theme/app_fonts.h"
#include "ui/widgets/player/stream_stats_overlay_state.h"
#include "ui/widgets/player_browse_panel_state.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

using namespace zelv;
using namespace zelv::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kSeconds = 6;
// A loop event that takes longer than this is named in the report.
constexpr double kSlowEventMs = 6;

// Times every event the loop hands out (the outermost dispatch only) and names the slow ones.
// For the window's update request (where the threaded render loop polishes and syncs) it also
// notes how long the loop waited until the render thread took up the sync: the render thread
// finishes the frame it is drawing first.
class TimedApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    struct Slow {
        int count = 0;
        double worstMs = 0;
    };
    struct Report {
        std::map<std::string, Slow> slow; // by receiver class and event type
        int updateRequests = 0;
        double worstSyncWaitMs = 0;
        int syncWaitsOverLimit = 0;
        // The render thread's pass per frame, from the end of its sync (the video's render call
        // included).
        std::vector<double> renderMs;
        // From the end of its rendering until the frame was swapped.
        std::vector<double> swapMs;
    };

    void watch(QQuickWindow* window) {
        m_window = window;
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [this] {
                const qint64 asked = m_updateStartNs.exchange(-1);
                if (asked >= 0) m_lastSyncWaitNs.store(m_clock.nsecsElapsed() - asked);
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [this] { m_renderStartNs.store(m_clock.nsecsElapsed()); }, Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::afterRendering, window,
            [this] {
                const qint64 started = m_renderStartNs.exchange(-1);
                m_swapStartNs.store(m_clock.nsecsElapsed());
                if (started < 0 || !m_recording) return;
                std::lock_guard lock(m_renderMutex);
                m_renderMs.push_back(double(m_clock.nsecsElapsed() - started) / 1e6);
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                const qint64 started = m_swapStartNs.exchange(-1);
                if (started < 0 || !m_recording) return;
                std::lock_guard lock(m_renderMutex);
                m_swapMs.push_back(double(m_clock.nsecsElapsed() - started) / 1e6);
            },
            Qt::DirectConnection);
    }
    void startReport() {
        {
            std::lock_guard lock(m_renderMutex);
            m_renderMs.clear();
            m_swapMs.clear();
        }
        m_report = {};
        m_recording = true;
    }
    Report endReport() {
        m_recording = false;
        m_window = nullptr;
        std::lock_guard lock(m_renderMutex);
        m_report.renderMs = std::move(m_renderMs);
        m_report.swapMs = std::move(m_swapMs);
        m_renderMs.clear();
        m_swapMs.clear();
        return m_report;
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth > 0 || !m_recording || QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        // Under xcb the update request comes inside the platform window's update timer.
        const bool update = receiver == m_window &&
                            (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Timer);
        ++m_depth;
        const qint64 start = m_clock.nsecsElapsed();
        if (update) {
            m_lastSyncWaitNs.store(-1);
            m_updateStartNs.store(start);
        }
        const bool done = QGuiApplication::notify(receiver, event);
        const double ms = double(m_clock.nsecsElapsed() - start) / 1e6;
        --m_depth;
        if (update) {
            m_updateStartNs.store(-1);
            ++m_report.updateRequests;
            const qint64 wait = m_lastSyncWaitNs.load();
            if (wait >= 0) {
                const double waitMs = double(wait) / 1e6;
                m_report.worstSyncWaitMs = std::max(m_report.worstSyncWaitMs, waitMs);
                if (waitMs > kSlowEventMs) ++m_report.syncWaitsOverLimit;
            }
        }
        if (ms > kSlowEventMs) {
            const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(int(event->type()));
            const std::string key = std::string(receiver->metaObject()->className()) + " " +
                                    (type ? type : std::to_string(int(event->type())).c_str());
            Slow& s = m_report.slow[key];
            ++s.count;
            s.worstMs = std::max(s.worstMs, ms);
        }
        return done;
    }

private:
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    QQuickWindow* m_window = nullptr;
    std::atomic<bool> m_recording = false;
    int m_depth = 0;
    std::atomic<qint64> m_renderStartNs{-1};
    std::atomic<qint64> m_swapStartNs{-1};
    std::mutex m_renderMutex;
    std::vector<double> m_renderMs;
    std::vector<double> m_swapMs;
    std::atomic<qint64> m_updateStartNs{-1};
    std::atomic<qint64> m_lastSyncWaitNs{-1};
    Report m_report;
};
constexpr int kFilmSeconds = 40;
constexpr const char* kUnderXvfb = "ZELV_BENCH_XVFB";

const char* kBare = R"(
import QtQuick
import Zelv.Ui
Window {
    id: win
    width: 1280
    height: 720
    visible: true
    color: "black"
    required property PlaybackProvider playback
    PlaybackVideoSurface { anchors.fill: parent; playback: win.playback; hostsVideo: true }
}
)";

const char* kPlayer = R"(
import QtQuick
import Zelv.Ui
Window {
    id: win
    width: 1280
    height: 720
    visible: true
    color: "black"
    required property PlaybackProvider playback
    required property LibraryProvider library
    Loader {
        anchors.fill: parent
        source: "qrc:/qt/qml/Zelv/Ui/screens/player/PlayerScreen.qml"
        onLoaded: { item.library = win.library; item.playback = win.playback }
    }
}
)";

struct Figures {
    std::vector<double> frames; // ms between swaps
    Lateness lateness{};
    int ticks = 0;
    int controlsSessionNotes = 0;
    int panelBuilds = 0;
    int statsRefreshes = 0;
    TimedApplication::Report events;
    bool ok = false;
};

double pct(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void waitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        waitMs(10);
    }
    return true;
}

Figures run(LibraryProvider& library, const QString& film, bool chrome) {
    Figures f;
    PlaybackProvider playback(&library, std::make_shared<MpvPlayerEngineFactory>());
    struct Disposal {
        PlaybackProvider& p;
        ~Disposal() {
            runOnLoop(p.stop());
            p.dispose();
        }
    } disposal{playback};
    const MediaItem item(
        {.id = u"bench-film"_s, .title = u"Bench film"_s, .playUrl = film, .kind = MediaKind::vod});
    runOnLoop(playback.open(item, true));
    if (chrome) runOnLoop(playback.transport().setShowStreamStats(true));
    QQmlEngine engine;
    // The interface module's pages are found in the resources, as in the program.
    engine.addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(&engine);
    component.setData(chrome ? kPlayer : kBare, QUrl(u"qrc:/bench/player.qml"_s));
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return f;
    }
    QVariantMap props{{u"playback"_s, QVariant::fromValue(&playback)}};
    if (chrome) props.insert(u"library"_s, QVariant::fromValue(&library));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(props));
    // The scene goes before the playback it shows.
    struct SceneGone {
        std::unique_ptr<QObject>& r;
        ~SceneGone() { r.reset(); }
    } sceneGone{root};
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return f;
    }
    if (!waitFor([&] { return playback.playing() && playback.position() > std::chrono::milliseconds(500); },
                 30000)) {
        std::fprintf(stderr, "the film did not play\n");
        return f;
    }
    auto* controls = root->findChild<GesturePlayerControlsState*>();
    auto* panel = root->findChild<PlayerBrowsePanelState*>();
    auto* stats = root->findChild<StreamStatsOverlayState*>();
    if (controls) controls->wakeChrome();
    waitMs(500);
    const int panelBefore = panel ? panel->builds() : 0;
    const int statsBefore = stats ? stats->refreshCount() : 0;
    // Counted within the run only: the stop at the end is a real change of the session.
    QList<QMetaObject::Connection> counters;
    counters << QObject::connect(&playback, &PlaybackProvider::positionChanged, [&f] { ++f.ticks; });
    if (controls)
        counters << QObject::connect(controls, &GesturePlayerControlsState::sessionChanged,
                                     [&f] { ++f.controlsSessionNotes; });
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0) f.frames.push_back(double(now - last) / 1e6);
        last = now;
    });
    // Keeps the chrome up for the whole run, as a moving pointer would.
    QTimer wake;
    wake.setInterval(100);
    QObject::connect(&wake, &QTimer::timeout, [controls] {
        if (controls) controls->wakeChrome();
    });
    wake.start();
    auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
    app->watch(window);
    app->startReport();
    LoopProbe probe;
    waitMs(kSeconds * 1000);
    probe.stop();
    f.events = app->endReport();
    wake.stop();
    for (const QMetaObject::Connection& c : std::as_const(counters))
        QObject::disconnect(c);
    f.lateness = probe.lateness();
    f.panelBuilds = panel ? panel->builds() - panelBefore : 0;
    f.statsRefreshes = stats ? stats->refreshCount() - statsBefore : 0;
    f.ok = true;
    return f;
}

void reexecUnderXvfb(int argc, char** argv) {
    const QString xvfbRun = QStandardPaths::findExecutable(u"xvfb-run"_s);
    if (xvfbRun.isEmpty()) return;
    const QByteArray program = QFile::encodeName(xvfbRun);
    std::vector<char*> args;
    args.push_back(const_cast<char*>(program.constData()));
    static char auto_[] = "-a";
    static char server[] = "-s";
    static char screen[] = "-screen 0 1920x1080x24 -nolisten tcp";
    args.push_back(auto_);
    args.push_back(server);
    args.push_back(screen);
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::setenv(kUnderXvfb, "1", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::execv(program.constData(), args.data());
}

void printFrames(const char* name, const std::vector<double>& v) {
    std::printf("%-36s frames %zu: p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms\n", name, v.size(),
                pct(v, 0.5), pct(v, 0.95), pct(v, 0.99),
                v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
}

// What made the loop late: each kind of event over kSlowEventMs, and how long the window's
// update requests waited for the render thread to take up their sync.
void printEvents(const char* name, const TimedApplication::Report& r) {
    int slow = 0;
    for (const auto& [key, s] : r.slow)
        slow += s.count;
    std::printf("  %s: %d loop events over %.0f ms; the window's updates %d, from each until the render "
                "thread took up its sync at most %.2f ms (%d over %.0f ms)\n",
                name, slow, kSlowEventMs, r.updateRequests, r.worstSyncWaitMs, r.syncWaitsOverLimit,
                kSlowEventMs);
    for (const auto& [key, s] : r.slow)
        std::printf("    %-44s %d, at most %.2f ms\n", key.c_str(), s.count, s.worstMs);
    std::printf("    the render thread's pass per frame: p50 %.2f ms, max %.2f ms (%zu frames)\n",
                pct(r.renderMs, 0.5),
                r.renderMs.empty() ? 0.0 : *std::max_element(r.renderMs.begin(), r.renderMs.end()),
                r.renderMs.size());
    std::printf("    the swap per frame: p50 %.2f ms, max %.2f ms\n", pct(r.swapMs, 0.5),
                r.swapMs.empty() ? 0.0 : *std::max_element(r.swapMs.begin(), r.swapMs.end()));
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(kUnderXvfb)) reexecUnderXvfb(argc, argv);
    TimedApplication app(argc, argv);
    registerAppFonts();
    if (!zelv::test::hasFfmpeg()) {
        std::printf("ffmpeg is not installed\n");
        return 1;
    }
    if (!zelv::test::NginxServer::isInstalled()) {
        std::printf("nginx is not installed\n");
        return 1;
    }
    LibraryBenchEnv env(false);
    // Served on 127.0.0.1, as a stream of a source would be.
    zelv::test::NginxServer nginx;
    if (!zelv::test::makeTestClip(nginx.root() + u"/film.mp4"_s, kFilmSeconds, {1280, 720})) {
        std::printf("ffmpeg could not make the film\n");
        return 1;
    }
    const QString film = nginx.url(u"/film.mp4"_s);
    LibraryProviderOptions options;
    options.imageCache = env.images();
    options.profileFolder = env.path() + u"/profile"_s;
    LibraryProvider library(u"p1"_s, std::nullopt, options);
    library.markHomeRevealSettled(u"bench"_s);

    std::printf("film: 1280x720, %d s runs on %s\n", kSeconds, qPrintable(QGuiApplication::platformName()));
    const Figures bare = run(library, film, false);
    const Figures shown = run(library, film, true);
    if (!bare.ok || !shown.ok) return 1;
    printFrames("bare video surface", bare.frames);
    printFrames("full player (chrome, panel, stats)", shown.frames);
    const double ratio = pct(shown.frames, 0.95) / std::max(1e-9, pct(bare.frames, 0.95));
    std::printf("  ratio of the p95 frame intervals %.3f (limit 1.2): %s\n", ratio,
                ratio <= 1.2 ? "met" : "NOT met");
    std::printf(
        "position ticks %d; per tick: controls session notifications %.3f, panel builds %.3f (limit 0); "
        "statistics readings %d in %d s (1 per second)\n",
        shown.ticks, double(shown.controlsSessionNotes) / std::max(1, shown.ticks),
        double(shown.panelBuilds) / std::max(1, shown.ticks), shown.statsRefreshes, kSeconds);
    printLateness("bare video surface", bare.lateness);
    printLateness("full player", shown.lateness);
    printEvents("bare video surface", bare.events);
    printEvents("full player", shown.events);
    runOnLoop(library.dispose());
    return 0;
}

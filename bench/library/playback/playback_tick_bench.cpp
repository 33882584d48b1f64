// The position tick of a playing film (onPositionTick: the position, the 5 s progress rule, the
// end check and the throttled notification), per event at the engine's 60 events a second,
// beside a plain read of an observed property (target: the tick under 0.1 ms). Then the event
// loop's lateness under the 5 ms loop probe (its longest gap less processor waits, beside an
// idle loop; limit 16 ms) while the engine's events arrive on a 100 ms heartbeat, six at a time.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_progress.h"
#include "library/playback/playback_provider.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <cstdio>

using namespace zelv;
using namespace zelv::bench;
using namespace std::chrono_literals;

namespace {

constexpr int kTicks = 60 * 60; // a minute of events
constexpr int kRuns = 7;
constexpr int kHeartbeatMs = 100;
constexpr int kEventsPerBeat = 6;
constexpr int kLoopSeconds = 3;

MediaItem film() {
    MediaItem::Data d;
    d.id = QStringLiteral("film");
    d.title = QStringLiteral("Film");
    d.playUrl = QStringLiteral("http://127.0.0.1/film.mp4");
    d.kind = MediaKind::vod;
    d.duration = Duration(2h);
    return MediaItem(d);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LibraryBenchEnv env(false);
    RecordingFrameScheduler scheduler;
    ScopedFrameScheduler scope(scheduler);
    LibraryProviderOptions o;
    o.profileFolder = env.path() + QStringLiteral("/profile");
    o.imageCache = env.images();
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, std::move(o));
    PlaybackProvider playback(&lib);
    playback.state().item = film();
    int notifications = 0;
    QObject::connect(&playback, &PlaybackProvider::positionChanged, [&notifications] { ++notifications; });
    PlaybackProgress& progress = playback.progress();

    // What a getter of the engine's observed cache costs.
    QHash<QString, QVariant> observed;
    observed.insert(QStringLiteral("time-pos"), 12.5);
    observed.insert(QStringLiteral("duration"), 7200.0);
    double sink = 0;
    int64_t at = 0;
    const auto micro = [](const Runs& r) {
        Runs out;
        for (double v : r.values)
            out.values.push_back(v * 1000.0 / kTicks);
        return out;
    };
    const Runs limit = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kTicks; ++i)
            sink += observed.value(QStringLiteral("time-pos")).toDouble();
    });
    const Runs ticks = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kTicks; ++i) {
            at += 16;
            progress.onPositionTick(std::chrono::milliseconds(60000 + at % 3600000), 2h);
        }
    });
    std::printf("onPositionTick at 60 events a second, in microseconds per event (target <= 100 µs)\n");
    printRuns("plain property read (limit)", micro(limit), "µs");
    printRuns("onPositionTick", micro(ticks), "µs");
    std::printf("  tick / read %.1f, tick median %s the target (sink %.0f)\n",
                ticks.median() / limit.median(), micro(ticks).median() <= 100.0 ? "meets" : "MISSES", sink);

    // The loop while events arrive on the heartbeat.
    LoopProbe probe;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        for (int i = 0; i < kEventsPerBeat; ++i) {
            at += 16;
            progress.onPositionTick(std::chrono::milliseconds(60000 + at % 3600000), 2h);
        }
    });
    notifications = 0;
    probe.start();
    heartbeat.start(kHeartbeatMs);
    runLoopFor(kLoopSeconds * 1000);
    heartbeat.stop();
    probe.stop();
    std::printf("engine events on a %d ms heartbeat, %d at a time, for %d s (%d position notifications)\n",
                kHeartbeatMs, kEventsPerBeat, kLoopSeconds, notifications);
    printLateness("ticks on the heartbeat", probe.lateness());

    playback.dispose();
    runOnLoop(lib.dispose());
    return 0;
}

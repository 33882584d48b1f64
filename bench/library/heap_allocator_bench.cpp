// The workloads that show the process heap, for the allocator this build runs on
// (ZELV_ALLOCATOR); scripts/bench-allocators runs it for each choice in one sitting and prints
// them side by side. Each workload runs in a process of its own, so that its peak and resident
// sizes are its own:
//   rebuild-quiet, rebuild-loaded  the live index of 100,000 channels rebuilt five times, the
//       one it replaces freed on a worker, with the loop's worst lateness by the 5 ms probe
//       (limit 16 ms), on a quiet machine and with every other processor kept busy
//   variant-threads  the on-demand variant index of 200,000 films built on one thread, then four
//       at once on four threads: the speed-up of four (ideal 4)
//   ingest-100k, ingest-400k  a generated playlist ingested to its plans on a worker, on a fresh
//       heap: its time and the process's peak resident size
//   sync-100k  a 100,000-entry playlist (70,000 channels, 30,000 films) added and synced from
//       nginx on 127.0.0.1: its time and the resident size after it (limit 400 MiB)
// Without an argument every workload runs, one child process each. Lines "[table] name = value"
// are the figures the table is made of.

#include "base/process_heap.h"
#include "bench_busy_processors.h"
#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_live_index_rebuild.h"
#include "bench_loop_probe.h"
#include "bench_m3u_playlist.h"
#include "bench_source_add_sync.h"
#include "bench_vod_films.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "ingest/m3u/m3u_ingest.h"
#include "library/core/library_provider.h"
#include "library/vod/vod_families.h"
#include "support/proxy_servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kChannels = 100000;
constexpr int kRebuilds = 5;
constexpr int kSettleMs = 300; // the replaced index's free, still under the probe
constexpr int kFilms = 200000;
constexpr int kVariantRuns = 3;
constexpr int kThreads = 4;

void figure(const char* name, double value) {
    std::printf("[table] %s = %.2f\n", name, value);
}

double residentMiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

int rebuild(bool loaded) {
    LibraryBenchEnv env(false);
    LibraryProviderOptions o;
    o.profileFolder = env.path() + QStringLiteral("/profile");
    QDir().mkpath(o.profileFolder);
    o.imageCache = env.images();
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, std::move(o));
    // The first index, so that every timed rebuild has one to free.
    (void)rebuildLiveIndexRuns(lib, kChannels, 1, 0, kSettleMs);
    std::optional<BusyProcessors> busy;
    if (loaded) busy.emplace();
    const LiveIndexRebuilds runs = rebuildLiveIndexRuns(lib, kChannels, kRebuilds, 100, kSettleMs);
    busy.reset();
    std::printf("live index of %s channels rebuilt, the one it replaces freed on a worker (%s)\n",
                countLabel(kChannels).c_str(), loaded ? "every other processor busy" : "quiet");
    printRuns("rebuild, end to end", runs.whole);
    printRuns("worker build", runs.build);
    printLateness(loaded ? "rebuild and free, loaded" : "rebuild and free, quiet", runs.lateness);
    const char* late = loaded ? "rebuild+free loaded: loop lateness, worst ms"
                              : "rebuild+free quiet: loop lateness, worst ms";
    const char* own = loaded ? "rebuild+free loaded: lateness less cpu waits, ms"
                             : "rebuild+free quiet: lateness less cpu waits, ms";
    figure(late, runs.lateness.worst.max());
    figure(own, runs.lateness.own.max());
    figure(loaded ? "rebuild+free loaded: rebuild median ms" : "rebuild+free quiet: rebuild median ms",
           runs.whole.median());
    runOnLoop(lib.dispose());
    return runs.applied ? 0 : 1;
}

int variantThreads() {
    const QList<MediaItem> items = filmsOf(kFilms, QStringLiteral("A"));
    QHash<QString, MediaItem> cache;
    cache.reserve(kFilms);
    for (const MediaItem& m : items)
        cache.insert(m.id(), m);
    // Each build's index is freed on the thread that made it.
    const auto build = [&cache] {
        const VodFamilies::IndexBuild b = VodFamilies::computeIndex(cache, {}, {});
        benchmark::DoNotOptimize(b.maps.get());
    };
    build(); // a warm heap for both
    const Runs one = timeRuns(kVariantRuns, [&](int) { build(); });
    const Runs four = timeRuns(kVariantRuns, [&](int) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(build);
        for (std::thread& t : threads)
            t.join();
    });
    const double speedUp = kThreads * one.median() / four.median();
    std::printf("variant index of %s films (VodFamilies::computeIndex)\n", countLabel(kFilms).c_str());
    printRuns("one build, one thread", one);
    printRuns("four builds, four threads", four);
    std::printf("  speed-up of four threads %.2f (ideal %d; below 1 is slower than one thread)\n", speedUp,
                kThreads);
    figure("variant index: 1 thread, ms", one.median());
    figure("variant index: 4 builds on 4 threads, ms", four.median());
    figure("variant index: speed-up on 4 threads (ideal 4)", speedUp);
    return 0;
}

int ingest(int entries) {
    const double startPeak = peakRssKiB() / 1024.0;
    QByteArray bytes = benchM3uPlaylist(entries);
    const double mb = double(bytes.size()) / 1e6;
    const auto start = std::chrono::steady_clock::now();
    const M3uIngestResult result =
        runOnLoop(ingestM3uBytesInIsolate(std::move(bytes), QStringLiteral("bench")));
    const double ms = msSince(start);
    const double peak = peakRssKiB() / 1024.0;
    std::printf(
        "m3u ingest of %s entries (%.1f MB) on a worker, on a fresh heap: %.0f ms, %.0f MB/s; %lld live, "
        "%lld vod\n",
        countLabel(entries).c_str(), mb, ms, mb / (ms / 1e3), static_cast<long long>(result.liveCount()),
        static_cast<long long>(result.vodCount()));
    std::printf("  peak RSS %.0f MiB (%.0f MiB at the start)\n", peak, startPeak);
    const std::string label = "ingest " + countLabel(entries) + ": ";
    figure((label + "ms").c_str(), ms);
    figure((label + "peak RSS MiB").c_str(), peak);
    return 0;
}

int sync() {
    if (!zelv::test::NginxServer::isInstalled()) {
        std::printf("nginx is not installed\n");
        return 1;
    }
    LibraryBenchEnv env(false);
    NetworkSettings settings;
    settings.dohResolvers.clear(); // only the local server is ever asked
    NetworkSettings::install(settings);
    LibraryProviderOptions options;
    options.imageCache = env.images();
    options.createDirectClient = [] { return createDnsFallbackHttpClient(); };
    options.profileFolder = env.path() + QStringLiteral("/sync");
    zelv::test::NginxServer nginx;
    {
        QFile file(nginx.root() + QStringLiteral("/big.m3u"));
        if (!file.open(QIODevice::WriteOnly) || file.write(benchSyncPlaylist()) < 0) return 1;
    }
    double resident = 0;
    const SourceAddSync run = addAndSyncM3uSource(options, nginx.url(QStringLiteral("big.m3u")),
                                                  [&](LibraryProvider&) { resident = residentMiB(); });
    std::printf("add and sync of %d channels + %d films: %.0f ms, live=%lld vod=%lld error=%s\n",
                kSyncPlaylistLive, kSyncPlaylistFilms, run.ms, static_cast<long long>(run.live),
                static_cast<long long>(run.vod), run.error.isEmpty() ? "none" : qPrintable(run.error));
    std::printf("  resident after the sync %.0f MiB (limit 400 MiB), peak %.0f MiB\n", resident,
                peakRssKiB() / 1024.0);
    printLateness("add and sync", run.lateness);
    figure("sync 100,000: add and sync, ms", run.ms);
    figure("sync 100,000: resident after, MiB (limit 400)", resident);
    figure("sync 100,000: peak RSS MiB", peakRssKiB() / 1024.0);
    NetworkSettings::restoreDefaults();
    return run.error.isEmpty() && run.live > 0 ? 0 : 1;
}

struct Workload {
    const char* name;
    std::function<int()> run;
};

const std::vector<Workload>& workloads() {
    static const std::vector<Workload> all = {
        {"rebuild-quiet", [] { return rebuild(false); }},
        {"rebuild-loaded", [] { return rebuild(true); }},
        {"variant-threads", variantThreads},
        {"ingest-100k", [] { return ingest(100000); }},
        {"ingest-400k", [] { return ingest(400000); }},
        {"sync-100k", sync},
    };
    return all;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && std::strcmp(argv[1], "--list") == 0) {
        for (const Workload& w : workloads())
            std::printf("%s\n", w.name);
        return 0;
    }
    QCoreApplication app(argc, argv);
    const std::string running = runningHeapText();
    if (runningHeap().allocator != configuredHeapAllocator()) {
        std::printf("runs on %s, but the build chose %s\n", running.c_str(),
                    heapAllocatorName(configuredHeapAllocator()));
        return 1;
    }
    if (argc > 1) {
        for (const Workload& w : workloads())
            if (std::strcmp(argv[1], w.name) == 0) {
                std::printf("== %s on %s\n", w.name, running.c_str());
                return w.run();
            }
        std::printf("no workload %s (--list names them)\n", argv[1]);
        return 2;
    }
    // Each workload in a process of its own.
    int failed = 0;
    for (const Workload& w : workloads()) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(w.name)});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::printf("%s failed\n", w.name);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

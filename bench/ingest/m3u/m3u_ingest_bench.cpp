// A generated 100,000-entry playlist (live channels with the usual attributes, one entry in
// five a film) ingested to its live and on-demand plans: through the worker, the bytes moved to
// it as a caller does, under the loop probe, and the same computation on this thread. The
// worker ingest runs first, so the process's peak RSS is that of the ingest (the playlist's own
// bytes included); being the only run on a fresh heap, it is printed on its own. Then the two
// alternate (each round in another order, so neither always follows the other), with the same
// computation on a fresh thread of its own beside them, and their medians are compared; then
// both again with the process held on one processor. Figures, each beside
// its limit with the ratio: bytes to packed plans (MB/s of one core, floor 150), the worker path beside one
// thread (<= 1.10), with the kernel's share of each (page faults, system time, switches), peak RSS beside 2.5
// x the playlist + 100 MiB, and the loop's lateness.
//
// Then a provider-shaped playlist (see benchProviderPlaylist) at 100,000 and 400,000 entries
// (ZELV_BENCH_INGEST_SIZES: the sizes, comma-separated), each on one thread: bytes to packed
// plans beside the parse alone and a plain memchr line scan of the same bytes, in MB/s of one
// core's processor time (best of the runs), the heap the result holds, and the growth of time
// and memory from the first size to each other one (limit 4.2 x for 4 x the entries).

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "bench_m3u_playlist.h"
#include "ingest/m3u/m3u_ingest.h"
#include "ingest/m3u/m3u_parser.h"

#include <QCoreApplication>

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kEntries = 100000;
constexpr int kRuns = 7; // of each path
constexpr double kPlansFloorMbPerSecond = 150;
constexpr double kWorkerRatio = 1.10;

double ms(const timeval& t) {
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

// What the process (every thread, those ended included) has cost so far.
struct Usage {
    double cpuMs = 0, systemMs = 0, minorFaults = 0, switches = 0;

    static Usage now() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return {ms(u.ru_utime) + ms(u.ru_stime), ms(u.ru_stime), double(u.ru_minflt), double(u.ru_nvcsw)};
    }
};

qsizetype threadCount() {
    std::error_code error;
    qsizetype n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++n;
    return n;
}

// The worker is let go once it has sent its end marker: its last steps (its state freed, its
// stack given back) still belong to its run, so its usage is read once it has ended.
void awaitThreadsBackTo(qsizetype count) {
    for (int i = 0; i < 20000 && threadCount() > count; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// One path's figures, a value per run.
struct PathRuns {
    Runs wall, cpu, system, faults, switches;

    // The run's result is freed after its figures are taken.
    template <typename F> M3uIngestResult measure(F run, qsizetype threads) {
        const Usage u0 = Usage::now();
        const auto start = std::chrono::steady_clock::now();
        M3uIngestResult result = run();
        wall.values.push_back(msSince(start));
        awaitThreadsBackTo(threads);
        const Usage u1 = Usage::now();
        cpu.values.push_back(u1.cpuMs - u0.cpuMs);
        system.values.push_back(u1.systemMs - u0.systemMs);
        faults.values.push_back(u1.minorFaults - u0.minorFaults);
        switches.values.push_back(u1.switches - u0.switches);
        return result;
    }
};

double peakRssMb() {
    return peakRssKiB() * 1024.0 / 1e6;
}

// Bytes the allocator has handed out and not yet taken back.
double heapInUseMb() {
    return heapBytesInUse() / 1e6;
}

// This thread's processor time, in ms.
double threadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The best of kRuns of run's processor time on this thread; done runs after each, untimed.
template <typename F, typename Done> double bestThreadMs(F&& run, Done&& done) {
    double best = 1e12;
    for (int r = 0; r < kRuns; ++r) {
        const double t0 = threadMs();
        run();
        best = std::min(best, threadMs() - t0);
        done();
    }
    return best;
}

// Every line found and its first byte looked at, nothing more.
double lineScanMs(const QByteArray& bytes) {
    size_t sink = 0;
    const double t = bestThreadMs(
        [&] {
            const char* p = bytes.constData();
            const char* const end = p + bytes.size();
            size_t lines = 0, directives = 0;
            while (p < end) {
                const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
                directives += *p == '#';
                ++lines;
                p = nl ? nl + 1 : end;
            }
            sink += lines + directives;
        },
        [] {});
    asm volatile("" : : "r"(sink) : "memory");
    return t;
}

struct SizeFigures {
    int entries = 0;
    double mb = 0, scanMs = 0, parseMs = 0, ingestMs = 0, resultMb = 0;
};

SizeFigures sizeFigures(int entries) {
    SizeFigures f;
    f.entries = entries;
    const QByteArray bytes = benchProviderPlaylist(entries);
    f.mb = double(bytes.size()) / 1e6;
    f.scanMs = lineScanMs(bytes);
    f.parseMs = bestThreadMs(
        [&] {
            qsizetype n = 0;
            M3uParser::forEachRawEntry(bytes, QStringLiteral("bench"),
                                       [&n](M3uEntry&& e) { n += !e.id.isEmpty(); });
            asm volatile("" : : "r"(n) : "memory");
        },
        [] {});
    std::optional<M3uIngestResult> result;
    f.ingestMs = bestThreadMs(
        [&] {
            const double before = heapInUseMb();
            result = ingestM3uBytesSync(bytes, QStringLiteral("bench"));
            f.resultMb = heapInUseMb() - before;
        },
        [&] { result.reset(); });
    return f;
}

std::vector<int> ingestSizes() {
    std::vector<int> out;
    const QByteArray text = qgetenv("ZELV_BENCH_INGEST_SIZES");
    for (const QByteArray& piece : (text.isEmpty() ? QByteArray("100000,400000") : text).split(','))
        if (const int n = piece.trimmed().toInt(); n > 0) out.push_back(n);
    return out;
}

void printSizeSweep() {
    std::vector<SizeFigures> all;
    for (const int entries : ingestSizes()) {
        const SizeFigures f = sizeFigures(entries);
        all.push_back(f);
        std::printf("provider-shaped playlist, %s entries, %.1f MB, one thread, best of %d:\n",
                    countLabel(entries).c_str(), f.mb, kRuns);
        std::printf("  limit: plain memchr line scan  %8.0f MB/s  %8.1f ms\n", f.mb / (f.scanMs / 1e3),
                    f.scanMs);
        std::printf("  the parse alone                %8.0f MB/s  %8.1f ms  parse / line scan %.1f\n",
                    f.mb / (f.parseMs / 1e3), f.parseMs, f.parseMs / f.scanMs);
        const double rate = f.mb / (f.ingestMs / 1e3);
        std::printf(
            "  bytes to packed plans          %8.0f MB/s  %8.1f ms  ingest / parse %.2f, ingest / line scan "
            "%.1f | floor %.0f MB/s: rate / floor %.2f %s\n",
            rate, f.ingestMs, f.ingestMs / f.parseMs, f.ingestMs / f.scanMs, kPlansFloorMbPerSecond,
            rate / kPlansFloorMbPerSecond, rate >= kPlansFloorMbPerSecond ? "(met)" : "(NOT met)");
        std::printf("  the result holds %.0f MB of heap\n", f.resultMb);
    }
    for (size_t i = 1; i < all.size(); ++i) {
        const double size = double(all[i].entries) / double(all[0].entries);
        std::printf("growth %s -> %s entries (x %.1f): time x %.2f, result heap x %.2f (limit x %.1f)\n",
                    countLabel(all[0].entries).c_str(), countLabel(all[i].entries).c_str(), size,
                    all[i].ingestMs / all[0].ingestMs, all[i].resultMb / all[0].resultMb, 4.2 * size / 4);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double startPeak = peakRssMb();
    QByteArray bytes = benchM3uPlaylist(kEntries);
    const double mb = double(bytes.size()) / 1e6;
    const double generatedPeak = peakRssMb();
    std::printf("m3u ingest, %d entries, %.1f MB; peak RSS %.0f MB at the start, %.0f MB after generating\n",
                kEntries, mb, startPeak, generatedPeak);

    // First the worker ingest, for the peak RSS: the bytes moved in as the source sync does, the
    // loop kept running under the probe.
    PathRuns first, worker, oneThread;
    LoopProbe probe;
    qsizetype live = 0, vod = 0;
    double heldHeap = 0;
    const qsizetype threads = threadCount();
    {
        probe.start();
        const M3uIngestResult result = first.measure(
            [&] { return runOnLoop(ingestM3uBytesInIsolate(std::move(bytes), QStringLiteral("bench"))); },
            threads);
        probe.stop();
        live = result.liveCount();
        vod = result.vodCount();
        heldHeap = heapInUseMb();
    }
    const double ingestPeak = peakRssMb();
    const Lateness late = probe.lateness();
    const double resultHeap = heldHeap - heapInUseMb();
    bytes = benchM3uPlaylist(kEntries);

    // Then both, alternating, each from its own share of the bytes. Processor time counts every
    // thread of the process: on a shared machine a worker's wall time also holds its waits for
    // a processor. Each result is freed on this thread before the next run, as a caller would.
    auto same = [&](const M3uIngestResult& r, const char* path) {
        if (r.liveCount() != live || r.vodCount() != vod) std::printf("  %s differs!\n", path);
    };
    auto runOneThread = [&](PathRuns& into) {
        same(into.measure([&] { return ingestM3uBytesSync(bytes, QStringLiteral("bench")); }, threads),
             "one thread");
    };
    auto runWorker = [&](PathRuns& into) {
        QByteArray share = bytes;
        same(
            into.measure(
                [&] { return runOnLoop(ingestM3uBytesInIsolate(std::move(share), QStringLiteral("bench"))); },
                threads),
            "worker");
    };
    // Not a limit: the same computation on a thread of its own, started and joined. Beside ours,
    // it shows how much of a difference comes from running on another processor than the one
    // that freed the last result (its caches, its free pages) rather than from the worker path.
    auto runFreshThread = [&](PathRuns& into) {
        QByteArray share = bytes;
        same(into.measure(
                 [&] {
                     M3uIngestResult out;
                     std::thread t(
                         [&] { out = ingestM3uBytesSync(std::move(share), QStringLiteral("bench")); });
                     t.join();
                     return out;
                 },
                 threads),
             "fresh thread");
    };
    // Each round in another order, so that no path always follows the same one.
    PathRuns freshThread;
    for (int r = 0; r < kRuns; ++r) {
        for (int k = 0; k < 3; ++k) {
            switch ((r + k) % 3) {
            case 0:
                runOneThread(oneThread);
                break;
            case 1:
                runWorker(worker);
                break;
            default:
                runFreshThread(freshThread);
                break;
            }
        }
    }
    // Not a limit either: both paths again with the process held on the processor this thread
    // is on (threads started from here inherit it), so that neither gains from where it runs. The
    // worker then costs only what its path adds.
    PathRuns pinnedWorker, pinnedOneThread;
    cpu_set_t allowed;
    const bool pinned = sched_getaffinity(0, sizeof allowed, &allowed) == 0 && [] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    }();
    if (pinned) {
        for (int r = 0; r < kRuns; ++r) {
            if (r % 2 == 0) {
                runOneThread(pinnedOneThread);
                runWorker(pinnedWorker);
            } else {
                runWorker(pinnedWorker);
                runOneThread(pinnedOneThread);
            }
        }
        sched_setaffinity(0, sizeof allowed, &allowed);
    }

    std::printf("  rows: %lld live, %lld vod; the result holds %.0f MB of heap\n",
                static_cast<long long>(live), static_cast<long long>(vod), resultHeap);
    const double rate = mb / (oneThread.cpu.min() / 1e3);
    std::printf("bytes to packed plans, one thread (%zu runs; the rate from the best)\n",
                oneThread.cpu.values.size());
    printRuns("processor time", oneThread.cpu);
    std::printf("  %.0f MB/s | floor %.0f MB/s: rate / floor %.2f %s\n", rate, kPlansFloorMbPerSecond,
                rate / kPlansFloorMbPerSecond, rate >= kPlansFloorMbPerSecond ? "(met)" : "(NOT met)");
    printBeside("worker path beside one thread, processor time", worker.cpu, "limit: one thread",
                oneThread.cpu, kWorkerRatio);
    printBeside("worker path beside one thread, wall time", worker.wall, "limit: one thread", oneThread.wall,
                kWorkerRatio);
    // The best runs: what the work costs when the machine's other programs leave it alone.
    std::printf("  best runs: processor time ours / limit %.2f, wall time %.2f (target <= %.2f)\n",
                worker.cpu.min() / oneThread.cpu.min(), worker.wall.min() / oneThread.wall.min(),
                kWorkerRatio);
    // Where a difference lies: the kernel's share of each path (fresh pages, waits), medians. Our
    // waits include this program's own for the worker's end.
    std::printf(
        "  kernel, median of ours | one thread: system time %.1f | %.1f ms, minor faults %.0f | %.0f, "
        "waits %.0f | %.0f\n",
        worker.system.median(), oneThread.system.median(), worker.faults.median(), oneThread.faults.median(),
        worker.switches.median(), oneThread.switches.median());
    std::printf(
        "  not a limit, the same computation on a fresh thread: processor time median %.0f ms (ours / it "
        "%.2f), system time %.1f ms\n",
        freshThread.cpu.median(), worker.cpu.median() / freshThread.cpu.median(),
        freshThread.system.median());
    if (pinned)
        std::printf(
            "  not a limit, both on one processor: processor time median ours %.0f | one thread %.0f ms "
            "(ours / it %.2f)\n",
            pinnedWorker.cpu.median(), pinnedOneThread.cpu.median(),
            pinnedWorker.cpu.median() / pinnedOneThread.cpu.median());
    std::printf(
        "  the first worker ingest, on a fresh heap (not in the figures above): processor time %.0f ms, "
        "wall %.0f ms, system time %.1f ms, minor faults %.0f\n",
        first.cpu.values[0], first.wall.values[0], first.system.values[0], first.faults.values[0]);
    const double rssLimit = 2.5 * mb + 100 * 1.048576;
    std::printf(
        "peak RSS of the ingest: %.0f MB | limit 2.5 x %.1f MB + 100 MiB = %.0f MB: ours / limit %.2f\n",
        ingestPeak, mb, rssLimit, ingestPeak / rssLimit);
    printLateness("the worker ingest", late);
    std::printf("\n");
    printSizeSweep();
    return 0;
}

// A generated 100,000-entry playlist (live channels with the usual attributes, one entry in
// five a film) ingested to its live and on-demand plans: through the worker, the bytes moved to
// it as a caller does, under the loop probe, and the same computation on this thread. The
// worker ingest runs first, so the process's peak RSS is that of the ingest (the playlist's own
// bytes included). Then the two alternate, and their medians are compared. Figures, each beside
// its limit with the ratio: bytes to packed plans (MB/s of one core, floor 150), the worker path
// beside one thread (<= 1.10), peak RSS beside 2.5 x the playlist + 100 MiB, and the loop's
// lateness.

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "ingest/m3u/m3u_ingest.h"

#include <QCoreApplication>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kEntries = 100000;
constexpr int kRuns = 5;
constexpr double kPlansFloorMbPerSecond = 150;
constexpr double kWorkerRatio = 1.10;

QByteArray makePlaylist() {
    QByteArray out;
    out.reserve(kEntries * 240);
    out += "#EXTM3U url-tvg=\"http://epg.example.com/guide.xml.gz\"\n";
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray g = QByteArray::number(i / 700);
        if (i % 5 == 4) {
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"FR - Film " + n +
                   "\" tvg-logo=\"http://img.example/p/" + n + ".jpg\" group-title=\"VOD | Films " + g +
                   "\",FR - Film " + n + " (2019)\nhttp://tv.example:8080/movie/u123/p456/" + n + ".mkv\n";
        } else {
            out += "#EXTINF:-1 tvg-id=\"channel" + n + ".fr\" tvg-name=\"FR: Chaîne " + n +
                   "\" tvg-logo=\"http://logo.example/c/" + n + ".png\" group-title=\"FR | Infos " + g +
                   "\" catchup-days=\"7\",FR: Chaîne " + n + " HD\nhttp://tv.example:8080/live/u123/p456/" +
                   n + ".ts\n";
        }
    }
    return out;
}

// Processor time of every thread of the process.
double processSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakRssMb() {
    return peakRssKiB() * 1024.0 / 1e6;
}

// Bytes the allocator has handed out and not yet taken back.
double heapInUseMb() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double startPeak = peakRssMb();
    QByteArray bytes = makePlaylist();
    const double mb = double(bytes.size()) / 1e6;
    const double generatedPeak = peakRssMb();
    std::printf("m3u ingest, %d entries, %.1f MB; peak RSS %.0f MB at the start, %.0f MB after generating\n",
                kEntries, mb, startPeak, generatedPeak);

    // First the worker ingest, for the peak RSS: the bytes moved in as the source sync does, the
    // loop kept running under the probe.
    Runs worker, oneThread, workerCpu, oneThreadCpu;
    LoopProbe probe;
    qsizetype live = 0, vod = 0;
    double heldHeap = 0;
    {
        probe.start();
        const double cpu0 = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        M3uIngestResult result =
            runOnLoop(ingestM3uBytesInIsolate(std::move(bytes), QStringLiteral("bench")));
        worker.values.push_back(msSince(start));
        workerCpu.values.push_back((processSeconds() - cpu0) * 1e3);
        probe.stop();
        live = result.liveCount();
        vod = result.vodCount();
        heldHeap = heapInUseMb();
    }
    const double ingestPeak = peakRssMb();
    const Lateness late = probe.lateness();
    const double resultHeap = heldHeap - heapInUseMb();
    bytes = makePlaylist();

    // Then both, alternating, each from its own share of the bytes. Processor time counts every
    // thread of the process: on a shared machine a worker's wall time also holds its waits for
    // a processor.
    for (int r = 0; r < kRuns; ++r) {
        {
            const double cpu0 = processSeconds();
            const auto start = std::chrono::steady_clock::now();
            const M3uIngestResult sync = ingestM3uBytesSync(bytes, QStringLiteral("bench"));
            oneThread.values.push_back(msSince(start));
            oneThreadCpu.values.push_back((processSeconds() - cpu0) * 1e3);
            if (sync.liveCount() != live || sync.vodCount() != vod) std::printf("  one thread differs!\n");
        }
        {
            QByteArray share = bytes;
            const double cpu0 = processSeconds();
            const auto start = std::chrono::steady_clock::now();
            const M3uIngestResult result =
                runOnLoop(ingestM3uBytesInIsolate(std::move(share), QStringLiteral("bench")));
            worker.values.push_back(msSince(start));
            workerCpu.values.push_back((processSeconds() - cpu0) * 1e3);
        }
    }

    std::printf("  rows: %lld live, %lld vod; the result holds %.0f MB of heap\n",
                static_cast<long long>(live), static_cast<long long>(vod), resultHeap);
    const double rate = mb / (oneThreadCpu.min() / 1e3);
    std::printf("bytes to packed plans, one thread (%zu runs; the rate from the best)\n",
                oneThreadCpu.values.size());
    printRuns("processor time", oneThreadCpu);
    std::printf("  %.0f MB/s | floor %.0f MB/s: rate / floor %.2f %s\n", rate, kPlansFloorMbPerSecond,
                rate / kPlansFloorMbPerSecond, rate >= kPlansFloorMbPerSecond ? "(met)" : "(NOT met)");
    printBeside("worker path beside one thread, processor time", workerCpu, "limit: one thread", oneThreadCpu,
                kWorkerRatio);
    printBeside("worker path beside one thread, wall time", worker, "limit: one thread", oneThread,
                kWorkerRatio);
    // The best runs: what the work costs when the machine's other programs leave it alone.
    std::printf("  best runs: processor time ours / limit %.2f, wall time %.2f (target <= %.2f)\n",
                workerCpu.min() / oneThreadCpu.min(), worker.min() / oneThread.min(), kWorkerRatio);
    const double rssLimit = 2.5 * mb + 100 * 1.048576;
    std::printf(
        "peak RSS of the ingest: %.0f MB | limit 2.5 x %.1f MB + 100 MiB = %.0f MB: ours / limit %.2f\n",
        ingestPeak, mb, rssLimit, ingestPeak / rssLimit);
    printLateness("the worker ingest", late);
    return 0;
}

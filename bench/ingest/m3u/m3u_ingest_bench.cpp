// A generated 200,000-entry playlist of about 40 MB (live channels with the usual attributes,
// one entry in five a film) ingested to its live and on-demand plans through the worker, the
// bytes moved to it as a caller does, under the loop probe. Ingest first, so
// the process's peak RSS is that of the ingest (the playlist's own bytes included). Beside it
// a plain line scan of the same bytes, and the machine's cost of filling fresh memory as large
// as the result (every page of the plans is new). Prints times, processor time and page
// faults, peak RSS, the result's own heap, the loop's lateness, and the worker path beside the
// same work on one thread with "ours / limit".

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "ingest/m3u/m3u_ingest.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace zelv;

namespace {

constexpr int kEntries = 200000;
constexpr double kRssFactor = 4.0;

QByteArray makePlaylist() {
    QByteArray out;
    out.reserve(kEntries * 210);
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

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Resident now, from /proc/self/statm.
double rssMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Bytes the allocator has handed out and not yet taken back.
double heapInUseMb() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1e6;
}

struct Usage {
    double userMs = 0, systemMs = 0;
    long minorFaults = 0;
};
Usage usage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Usage{double(u.ru_utime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec) / 1e3,
                 double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3, u.ru_minflt};
}

double peakRssMb() {
    return bench::peakRssKiB() * 1024.0 / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QByteArray bytes = makePlaylist();
    const double mb = double(bytes.size()) / 1e6;
    const double generatedPeak = peakRssMb();
    std::printf("m3u ingest, %d entries, %.1f MB; peak RSS after generating %.0f MB\n", kEntries, mb,
                generatedPeak);

    // Ours: the worker ingest, the loop kept running.
    M3uIngestResult result;
    double ingestMs = 0;
    Usage before, after;
    bench::LoopProbe hb;
    {
        hb.start();
        QElapsedTimer t;
        before = usage();
        t.start();
        result = bench::runOnLoop(ingestM3uBytesInIsolate(std::move(bytes), QStringLiteral("bench-source")));
        ingestMs = ms(t);
        after = usage();
        hb.stop();
    }
    const double ingestPeak = peakRssMb();
    const double heldRss = rssMb();
    const double heldHeap = heapInUseMb();
    const qsizetype live = result.liveCount();
    const qsizetype vod = result.vodCount();
    result = M3uIngestResult();
    const double freedRss = rssMb();
    const double freedHeap = heapInUseMb();

    // The bytes went to the worker: made again for the rest.
    bytes = makePlaylist();
    // Baseline: find every line and look at its first byte, nothing more.
    double scanMs = 1e9;
    size_t lines = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        const char* p = bytes.constData();
        const char* const end = p + bytes.size();
        size_t n = 0, directives = 0;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (*p == '#') ++directives;
            ++n;
            p = nl ? nl + 1 : end;
        }
        // Keeps the scan before the clock is read.
        asm volatile("" : : "r"(n), "r"(directives) : "memory");
        scanMs = std::min(scanMs, ms(t));
        lines = n + directives % 2;
    }
    // Baseline of the machine: fresh memory as large as the result, touched once (what the
    // ingest pays for every page it fills).
    const size_t resultBytes = size_t((heldHeap - freedHeap) * 1e6);
    double touchMs = 0;
    {
        QElapsedTimer t;
        t.start();
        char* fresh = static_cast<char*>(std::malloc(resultBytes));
        for (size_t i = 0; i < resultBytes; i += 4096)
            fresh[i] = 1;
        asm volatile("" : : "r"(fresh) : "memory");
        touchMs = ms(t);
        std::free(fresh);
    }
    // For comparison: the same computation on this thread, no worker and no loop.
    QElapsedTimer t;
    t.start();
    const M3uIngestResult sync = ingestM3uBytesSync(bytes, QStringLiteral("bench-source"));
    const double syncMs = ms(t);

    const double rssLimit = kRssFactor * mb;
    std::printf("  plain line scan (baseline): %7.1f ms (%zu lines); peak RSS with the bytes %.0f MB\n",
                scanMs, lines, generatedPeak);
    std::printf("  ingest through the worker:  %7.1f ms (%lld live, %lld vod)\n", ingestMs,
                static_cast<long long>(live), static_cast<long long>(vod));
    std::printf("  processor time:             %7.0f ms user, %.0f ms system, %ld page faults\n",
                after.userMs - before.userMs, after.systemMs - before.systemMs,
                after.minorFaults - before.minorFaults);
    std::printf("  fresh memory of the result's size, touched once (baseline): %.0f ms\n", touchMs);
    std::printf("  same on one thread (limit): %7.1f ms (%lld live, %lld vod); worker / one thread %.2f "
                "(target <= 1.10)\n",
                syncMs, static_cast<long long>(sync.liveCount()), static_cast<long long>(sync.vodCount()),
                ingestMs / syncMs);
    std::printf("  peak RSS during the ingest: %7.0f MB / %.0f MB (4 x file) = %.2f\n", ingestPeak, rssLimit,
                ingestPeak / rssLimit);
    std::printf("  the result itself:          %7.0f MB of heap (resident %.0f MB with it, %.0f MB after)\n",
                heldHeap - freedHeap, heldRss, freedRss);
    bench::printLateness("the worker ingest", hb.lateness());
    return 0;
}

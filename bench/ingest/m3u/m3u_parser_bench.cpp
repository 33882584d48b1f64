// The M3U parser on two generated playlists: the bench playlist (200,000 entries, about 40 MB,
// one entry in five a film) and 100,000 live channels with the usual attributes (tvg-id,
// tvg-name, tvg-logo, group-title, catchup). Each beside a plain line scan of the same bytes
// in the same program and the floor of 300 MB/s. Figures: MB/s of one core's processor time,
// best of several runs, with "ours / limit" of the times.

#include "bench_m3u_playlist.h"
#include "ingest/m3u/m3u_parser.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

using namespace zelv;

namespace {

constexpr int kRuns = 9;
constexpr double kFloorMbPerSecond = 300;

// Live channels as providers list them: the usual attributes, a catch-up window, groups of a
// few hundred, names and guide ids that repeat across qualities.
QByteArray usualPlaylist(int entries) {
    QByteArray out;
    out.reserve(qsizetype(entries) * 300);
    out += "#EXTM3U url-tvg=\"http://epg.example.com/guide.xml.gz\"\n";
    static const char* const kQualities[] = {" HD", " FHD", " SD", ""};
    for (int i = 0; i < entries; ++i) {
        const QByteArray n = QByteArray::number(i / 2);
        const QByteArray g = QByteArray::number(i / 300);
        const QByteArray name = "UK: Channel " + n + kQualities[i % 4];
        out += "#EXTINF:-1 tvg-id=\"channel" + n + ".uk\" tvg-name=\"" + name +
               "\" tvg-logo=\"http://logos.example.net/picons/" + n +
               ".png\" group-title=\"UK | Entertainment " + g +
               "\" catchup=\"default\" catchup-days=\"7\" catchup-source=\"?utc={utc}&lutc={lutc}\"," + name +
               "\nhttp://line.example.net:8080/live/user123/pass456/" + QByteArray::number(100000 + i) +
               ".ts\n";
    }
    return out;
}

// This thread's processor time: on a busy machine wall time also counts the turns of other
// programs, and the figure is about one core's work.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

template <typename F, typename Done> double bestSeconds(F&& run, Done&& done) {
    double best = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        const double t0 = threadSeconds();
        run();
        best = std::min(best, threadSeconds() - t0);
        done();
    }
    return best;
}

// Find every line and look at its first byte, nothing more.
double lineScanSeconds(const QByteArray& playlist) {
    size_t sink = 0;
    const double s = bestSeconds(
        [&] {
            const char* p = playlist.constData();
            const char* const end = p + playlist.size();
            size_t lines = 0, directives = 0;
            while (p < end) {
                const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
                if (*p == '#') ++directives;
                ++lines;
                p = nl ? nl + 1 : end;
            }
            sink += lines + directives;
        },
        [] {});
    asm volatile("" : : "r"(sink) : "memory");
    return s;
}

void printFigure(const char* label, double mb, double s, double scan) {
    const double rate = mb / s;
    std::printf(
        "  %-28s %8.0f MB/s  %7.1f ms  ours / line scan %.2f | floor %.0f MB/s: rate / floor %.2f %s\n",
        label, rate, s * 1e3, s / scan, kFloorMbPerSecond, rate / kFloorMbPerSecond,
        rate >= kFloorMbPerSecond ? "(met)" : "(NOT met)");
}

void benchPlaylistFigures(const char* name, const QByteArray& playlist, int entries) {
    const double mb = double(playlist.size()) / 1e6;
    const double scan = lineScanSeconds(playlist);

    // Entry by entry, as the ingest consumes them: nothing is kept.
    qsizetype streamed = 0;
    const double each = bestSeconds(
        [&] {
            streamed = 0;
            M3uParser::forEachRawEntry(playlist, QStringLiteral("bench-source"),
                                       [&streamed](M3uEntry&& e) { streamed += !e.id.isEmpty(); });
        },
        [] {});
    // Results are freed outside the timed part.
    qsizetype items = 0;
    std::optional<M3uParseResult> result;
    const double parse = bestSeconds(
        [&] {
            result = M3uParser::parseBytes(playlist, QStringLiteral("bench-source"));
            items = result->items.size();
        },
        [&] { result.reset(); });

    std::printf("m3u parse, %s: %d entries, %.1f MB\n", name, entries, mb);
    std::printf("  limit: plain line scan:      %8.0f MB/s  %7.1f ms\n", mb / scan, scan * 1e3);
    printFigure("entries (as the ingest):", mb, each, scan);
    std::printf("    (%lld entries)\n", static_cast<long long>(streamed));
    printFigure("items, all kept:", mb, parse, scan);
    std::printf("    (%lld items)\n", static_cast<long long>(items));
}

} // namespace

int main() {
    benchPlaylistFigures("bench playlist", bench::benchM3uPlaylist(200000), 200000);
    benchPlaylistFigures("usual attributes", usualPlaylist(100000), 100000);
    return 0;
}

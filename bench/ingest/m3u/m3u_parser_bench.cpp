// The M3U parser on a generated 200,000-entry playlist of about 40 MB (live channels with the
// usual attributes, one entry in five a film), beside a plain line scan of the same bytes in
// the same program (the limit). Figures: MB/s of one core's processor time, best of several
// runs, with "ours / limit" of the times.

#include "ingest/m3u/m3u_parser.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

using namespace zelv;

namespace {

constexpr int kEntries = 200000;
constexpr int kRuns = 5;

QByteArray makePlaylist() {
    QByteArray out;
    out.reserve(kEntries * 210);
    out += "#EXTM3U url-tvg=\"http://epg.example.com/guide.xml.gz\" "
           "x-tvg-url=\"http://epg.example.com/g2.xml\"\n";
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Entries of one group follow each other, as providers write them.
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

} // namespace

int main() {
    const QByteArray playlist = makePlaylist();
    const double mb = double(playlist.size()) / 1e6;

    // Baseline: find every line and look at its first byte, nothing more.
    size_t sink = 0;
    const double scan = bestSeconds(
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

    // Results are freed outside the timed part.
    qsizetype items = 0;
    std::optional<M3uParseResult> result;
    const double parse = bestSeconds(
        [&] {
            result = M3uParser::parseBytes(playlist, QStringLiteral("bench-source"));
            items = result->items.size();
        },
        [&] { result.reset(); });

    // The floor below the parser: building the same number of items from ready texts.
    std::optional<QList<MediaItem>> built;
    const QString a = QStringLiteral("http://tv.example:8080/live/u123/p456/1.ts");
    const double floor = bestSeconds(
        [&] {
            built.emplace();
            built->reserve(kEntries);
            for (int i = 0; i < kEntries; ++i) {
                built->append(MediaItem({.id = QString::number(i),
                                         .title = QString::number(i),
                                         .playUrl = QString::number(i),
                                         .kind = MediaKind::live,
                                         .origin = MediaOrigin::iptvM3u,
                                         .subtitle = a,
                                         .thumbnailUrl = QString::number(i),
                                         .group = a,
                                         .channelId = QString::number(i),
                                         .channelName = QString::number(i)}));
            }
        },
        [&] { built.reset(); });
    // Entry by entry, as a packer consumes them: the items are not kept.
    qsizetype streamed = 0;
    const double each = bestSeconds(
        [&] {
            streamed = 0;
            M3uParser::forEachEntry(playlist, QStringLiteral("bench-source"),
                                    [&streamed](MediaItem item) { streamed += !item.id().isEmpty(); });
        },
        [] {});

    std::printf("m3u parse, %d entries, %.1f MB (%lld items, %zu):\n", kEntries, mb,
                static_cast<long long>(items), sink % 10);
    std::printf("  limit: plain line scan:     %8.0f MB/s  %7.1f ms\n", mb / scan, scan * 1e3);
    std::printf("  parse:                      %8.0f MB/s  %7.1f ms  ours / limit %.2f\n", mb / parse,
                parse * 1e3, parse / scan);
    std::printf("  building the items alone:   %7.1f ms (a floor, not a limit)\n", floor * 1e3);
    std::printf("  entry by entry (not kept):  %8.0f MB/s  %7.1f ms  ours / limit %.2f (%lld items)\n",
                mb / each, each * 1e3, each / scan, static_cast<long long>(streamed));
    return 0;
}

// A media playlist of 1,000 segments rewritten onto proxy addresses, beside splitting its lines
// alone (the least any rewrite does), and against its absolute budget of 2 ms.

#include "services/cast/cast_hls_proxy.h"

#include "bench_figures.h"

#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdio>

using namespace zelv;
using namespace zelv::bench;

int main() {
    constexpr int kSegments = 1000;
    constexpr int kRuns = 31;
    QString playlist = QStringLiteral("#EXTM3U\r\n#EXT-X-VERSION:3\r\n#EXT-X-TARGETDURATION:6\r\n"
                                      "#EXT-X-KEY:METHOD=AES-128,URI=\"keys/k1.bin\"\r\n");
    for (int i = 0; i < kSegments; ++i)
        playlist += QStringLiteral("#EXTINF:6.000,\r\nseg_%1.ts?token=abcdef0123456789\r\n").arg(i);
    playlist += QStringLiteral("#EXT-X-ENDLIST\r\n");
    const QUrl base(QStringLiteral("http://cdn.example/hls/720/index.m3u8"));
    // The proxy's own mapping: its address, an id and the container's name.
    const auto map = [](const QUrl& u) {
        return QString(QStringLiteral("http://192.168.1.2:40000/u/AAAAAAAAAAAAAAAAAAAAAA/") + u.fileName());
    };

    Runs ours, limit;
    qsizetype sink = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        sink += rewriteHlsPlaylist(playlist, base, map).size();
        ours.values.push_back(msSince(start));
        start = std::chrono::steady_clock::now();
        QString normalised = playlist;
        normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        sink += normalised.split(u'\n').size();
        limit.values.push_back(msSince(start));
    }
    std::printf("playlist rewrite, 1,000 segments (%d runs)\n", kRuns);
    printRuns("ours", ours);
    printRuns("splitting its lines", limit);
    std::printf("  ours: median %.2f ms (target <= 2.00 ms)\n", ours.median());
    return sink > 0 ? 0 : 1;
}

// The 1 MB gzip bomb (a gigabyte of blanks after "<tv>") decoded with the guide's limits: the
// inflation must stop at its cap while the process holds little more than the cap. Run first
// in a fresh process, so the peak resident size is the bomb's. Prints the sizes, the time, the
// peak RSS before and after and "peak / cap" (at most 1.25).

#include "bench_figures.h"
#include "ingest/xmltv/epg_parser.h"

#include <QElapsedTimer>

#include <zlib.h>

#include <cstdio>

using namespace zelv;

namespace {

// deflated in slices, so making the bomb never holds its inflated size
QByteArray makeBomb(int64_t inflatedBytes) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray slice(1 << 16, ' ');
    QByteArray out;
    char buffer[1 << 16];
    auto pump = [&](const char* data, size_t size, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        zs.avail_in = uInt(size);
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            deflate(&zs, flush);
            out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0);
    };
    pump("<tv>", 4, Z_NO_FLUSH);
    for (int64_t done = 0; done < inflatedBytes; done += slice.size())
        pump(slice.constData(), size_t(slice.size()), Z_NO_FLUSH);
    pump(nullptr, 0, Z_FINISH);
    deflateEnd(&zs);
    return out;
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double before = bench::peakRssKiB() / 1024.0;
    const QByteArray bomb = makeBomb(int64_t(1) << 30);
    const EpgParseLimits limits;
    const double cap = double(limits.maxInflatedBytes) / double(1 << 20);
    QElapsedTimer t;
    t.start();
    bool stopped = false;
    try {
        decodeEpgResponseBody(bomb, std::nullopt, std::nullopt, limits);
    } catch (const EpgTooLargeError&) {
        stopped = true;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const double peak = bench::peakRssKiB() / 1024.0;
    std::printf("gzip bomb: %.2f MB of gzip inflating to 1024 MiB; cap %.0f MiB; %s after %.0f ms\n",
                double(bomb.size()) / 1e6, cap, stopped ? "stopped" : "NOT STOPPED", ms);
    std::printf("  peak RSS before %.0f MiB, after %.0f MiB; peak / cap %.2f (limit 1.25)\n", before, peak,
                peak / cap);
    return stopped && peak <= 1.25 * cap ? 0 : 1;
}

// LogRedactor::scrub over typical log lines: ns per line.
#include "foundation/diagnostics/log_redactor.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace zelv;

namespace {

// Every benchmark here runs the same body: it fills a redactor with a given number of secrets,
// then scrubs one sample line per iteration, going round a fixed list. The figure is thus an
// average over mixed lines, some with credentials in URLs, JSON or headers and some with nothing
// of the kind. The three cases differ only in how many secrets are registered before timing
// starts.
const QStringList& typicalLines() {
    static const QStringList lines = {
        QStringLiteral("2025-03-01T18:04:05.123456Z I/sync: source 3 finished in 1840 ms (12840 channels)"),
        QStringLiteral("2025-03-01T18:04:05.123Z I/net: GET "
                       "http://provider.example:8080/live/jdoe/s3cr3t/184467.ts 200"),
        QStringLiteral(
            "2025-03-01T18:04:05.124Z W/net: GET http://provider.example:8080/player_api.php?username=jdoe"
            "&password=s3cr3t&action=get_live_streams failed | timeout after 30 s"),
        QStringLiteral("2025-03-01T18:04:05.125Z I/jank: frame 48 ms build=30 raster=18 route=/live"),
        QStringLiteral("2025-03-01T18:04:05.126Z E/plex: request failed | "
                       "{\"X-Plex-Token\":\"abcdef123\",\"status\":401}"),
        QStringLiteral(
            "2025-03-01T18:04:05.127Z I/hitch: summary 5s janks=2 worst=70ms notifies=14 tags=epg,db "
            "stalls=- route=/home"),
        QStringLiteral(
            "2025-03-01T18:04:05.128Z W/trakt: refresh failed | Authorization: Bearer eyJhbGciOi.J9.abc"),
        QStringLiteral("2025-03-01T18:04:05.129Z I/desktop: resize 1280x720"),
    };
    return lines;
}

// Registration stays outside the timed loop. The numbered secrets occur in none of the sample
// lines, so they add only searching, while s3cr3t does occur in two of them. It comes on top of
// the count: 10 registers 11 values, and 0 registers none.
void scrubLines(benchmark::State& state, int secrets) {
    LogRedactor redactor;
    for (int i = 0; i < secrets; ++i)
        redactor.registerSecret(QStringLiteral("secret-value-%1-xyz").arg(i));
    if (secrets > 0) redactor.registerSecret(QStringLiteral("s3cr3t"));
    const QStringList& lines = typicalLines();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(redactor.scrub(lines[i]));
        // Wraps after the last line, so the index stays valid for whatever iteration count the
        // library picks.
        if (++i == lines.size()) i = 0;
    }
    // "Time" is the cost of one line.
    state.SetItemsProcessed(state.iterations());
}

void BM_ScrubNoSecrets(benchmark::State& state) {
    scrubLines(state, 0);
}
void BM_ScrubTenSecrets(benchmark::State& state) {
    scrubLines(state, 10);
}
void BM_ScrubThousandSecrets(benchmark::State& state) {
    scrubLines(state, 1000);
}

} // namespace

BENCHMARK(BM_ScrubNoSecrets);
BENCHMARK(BM_ScrubTenSecrets);
BENCHMARK(BM_ScrubThousandSecrets);
BENCHMARK_MAIN();

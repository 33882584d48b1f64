// A 40-variant HLS master with audio and subtitle renditions: parsed into a plan beside a plain
// split of the same text into trimmed lines (what any reader of it costs at least).

#include "models/playback/hls_master.h"

#include <benchmark/benchmark.h>

using namespace zelv;

namespace {

QString master() {
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:6\n");
    for (int a = 0; a < 4; ++a)
        text += QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",LANGUAGE=\"l%1\",NAME=\"Audio %1\","
                               "DEFAULT=%2,URI=\"audio/%1/index.m3u8\"\n")
                    .arg(a)
                    .arg(a == 0 ? QStringLiteral("YES") : QStringLiteral("NO"));
    text += QStringLiteral("#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"sub\",LANGUAGE=\"en\",NAME=\"English\","
                           "URI=\"subs/en.vtt\"\n");
    for (int v = 0; v < 40; ++v)
        text += QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=%1,AVERAGE-BANDWIDTH=%2,RESOLUTION=%3x%4,"
                               "CODECS=\"avc1.640028,mp4a.40.2\",FRAME-RATE=25.000,AUDIO=\"aud\","
                               "SUBTITLES=\"sub\"\nvideo/%5/index.m3u8?token=abcdef\n")
                    .arg(200000 + v * 150000)
                    .arg(180000 + v * 140000)
                    .arg(320 + v * 40)
                    .arg(180 + v * 22)
                    .arg(v);
    return text;
}

const QUrl kBase(QStringLiteral("https://cdn.example.com/live/channel/master.m3u8?session=1"));

void BM_ParseAndPlan(benchmark::State& state) {
    const QString text = master();
    for (auto _ : state) {
        const auto parsed = HlsMaster::parseMasterPlaylist(text, kBase);
        auto plan = HlsMaster::planFromMaster(*parsed, kBase.toString(), std::nullopt);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_ParseAndPlan);

// The floor: the same text split into trimmed, non-empty lines.
void BM_PlainLineSplit(benchmark::State& state) {
    const QString text = master();
    for (auto _ : state) {
        QStringList lines;
        for (const QString& line : text.split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty()) lines << trimmed;
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_PlainLineSplit);

} // namespace

BENCHMARK_MAIN();

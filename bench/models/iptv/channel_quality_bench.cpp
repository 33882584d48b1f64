// Channel-name rules on a 100,000-channel catalogue: the base title and the family key of every
// channel, as each sync and index build computes them. Figures: names per second on one core
// (target: above 1,000,000 over the whole catalogue). The "Hot" run repeats the first 1,000
// channels, so it shows the rules' own cost without fetching the items from memory; RankFor
// shows what one pass over the catalogue's titles costs.

#include "models/iptv/channel_quality.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include <cstdio>
#include <random>

using namespace zelv;

namespace {

constexpr int kNames = 100000;

// Provider habits: country prefixes, channel numbers, bracketed tags, quality suffixes, and
// names in several scripts.
QList<MediaItem> makeChannels() {
    static const char16_t* const prefixes[] = {u"",         u"",     u"FR: ",    u"UK | ",
                                               u"EN-US - ", u"DE| ", u"[FHD] ",  u"101 - ",
                                               u"AR | ",    u"RU: ", u"PT-BR: ", u"|ES| "};
    static const char16_t* const names[] = {
        u"TF1",
        u"BBC One",
        u"Das Erste",
        u"Sky Sports Premier League",
        u"CNN International",
        u"beIN Sports 1",
        u"T\u00e9l\u00e9 Qu\u00e9bec",
        u"\u041f\u0435\u0440\u0432\u044b\u0439 \u043a\u0430\u043d\u0430\u043b",
        u"\u0627\u0644\u062c\u0632\u064a\u0631\u0629",
        u"Canal+ Sport",
        u"RTL Television",
        u"France 3 R\u00e9gions",
        u"ESPN: Live",
        u"Discovery Channel",
        u"National Geographic Wild",
        u"Rai 1"};
    static const char16_t* const suffixes[] = {u"",       u" HD",          u" FHD",    u" 4K",
                                               u" SD",    u" HEVC",        u" UHD",    u" Full HD",
                                               u" H.265", u" (Backup HD)", u" [720p]", u" HD |"};
    // Every row of a source carries the same (shared) source id text.
    const QString sources[] = {QStringLiteral("3f1c2a9e-8b7d-4c55-9e21-100000"),
                               QStringLiteral("3f1c2a9e-8b7d-4c55-9e21-100001"),
                               QStringLiteral("3f1c2a9e-8b7d-4c55-9e21-100002")};
    std::mt19937 rng(7);
    QList<MediaItem> out;
    out.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
        const QString title = QString::fromUtf16(prefixes[rng() % std::size(prefixes)]) +
                              QString::fromUtf16(names[rng() % std::size(names)]) +
                              (i % 5 == 0 ? u' ' + QString::number(i % 40) : QString()) +
                              QString::fromUtf16(suffixes[rng() % std::size(suffixes)]);
        MediaItem::Data d;
        d.id = QStringLiteral("xtream-live-src-") + QString::number(i);
        d.title = title;
        d.kind = MediaKind::live;
        d.origin = MediaOrigin::iptvXtream;
        d.sourceId = sources[i % 3];
        d.streamId = QString::number(10000 + i);
        d.epgChannelId = QStringLiteral("channel") + QString::number(i % 5000) + QStringLiteral(".fr");
        out.append(MediaItem(std::move(d)));
    }
    return out;
}

const QList<MediaItem>& channels() {
    static const QList<MediaItem> list = makeChannels();
    return list;
}

void BM_BaseTitleAndPreferenceKey(benchmark::State& state) {
    const QList<MediaItem>& list = channels();
    for (auto _ : state) {
        for (const MediaItem& item : list) {
            QString base = ChannelQuality::baseTitle(item.title());
            std::optional<QString> key = ChannelQuality::preferenceKey(item);
            benchmark::DoNotOptimize(base);
            benchmark::DoNotOptimize(key);
        }
    }
    state.SetItemsProcessed(state.iterations() * list.size());
    state.counters["names/s"] =
        benchmark::Counter(double(state.iterations() * list.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BaseTitleAndPreferenceKey)->Unit(benchmark::kMillisecond);

// The same work on the first 1,000 channels only (cache-resident): the rules' own cost.
void BM_BaseTitleAndPreferenceKeyHot(benchmark::State& state) {
    const QList<MediaItem> list = channels().mid(0, 1000);
    for (auto _ : state) {
        for (const MediaItem& item : list) {
            QString base = ChannelQuality::baseTitle(item.title());
            std::optional<QString> key = ChannelQuality::preferenceKey(item);
            benchmark::DoNotOptimize(base);
            benchmark::DoNotOptimize(key);
        }
    }
    state.counters["names/s"] =
        benchmark::Counter(double(state.iterations() * list.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BaseTitleAndPreferenceKeyHot);

void BM_RankFor(benchmark::State& state) {
    const QList<MediaItem>& list = channels();
    for (auto _ : state) {
        int sum = 0;
        for (const MediaItem& item : list)
            sum += ChannelQuality::rankFor(item);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["names/s"] =
        benchmark::Counter(double(state.iterations() * list.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RankFor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

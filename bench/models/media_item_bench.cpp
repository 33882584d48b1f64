// Encode and decode of 100,000 full-form media items (the stored lists and catalogue caches),
// plus the compact sync form. Figures: items per second on one core.

#include "models/media_item.h"

#include "bench_figures.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace zelv;

namespace {

constexpr int kItems = 100000;

// A mix as a catalogue holds it: Xtream films, M3U live channels and media-server episodes.
MediaItem makeItem(int i) {
    const QString n = QString::number(i);
    MediaItem::Data d;
    d.title = (i % 7 == 0 ? QStringLiteral("Amélie – Le fabuleux destin ")
                          : QStringLiteral("The Long Title of Film ")) +
              n;
    d.group = QStringLiteral("Group ") + QString::number(i % 40);
    d.sourceId = QStringLiteral("3f1c2a9e-8b7d-4c55-9e21-") + QString::number(100000 + i % 3);
    d.thumbnailUrl = QStringLiteral("http://img.example.com/thumbs/") + n + QStringLiteral(".jpg");
    d.progress = (i % 10) / 10.0;
    d.audioLanguages = {QStringLiteral("en"), QStringLiteral("fr")};
    d.updatedAt = DateTime::utc(2024, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60, i % 1000);
    switch (i % 3) {
    case 0:
        d.id = QStringLiteral("xtream-vod-src-") + n;
        d.kind = MediaKind::vod;
        d.origin = MediaOrigin::iptvXtream;
        d.playUrl = QStringLiteral("http://provider.example.com:8080/movie/") + n + QStringLiteral(".mkv");
        d.streamId = n;
        d.posterUrl =
            QStringLiteral("https://image.tmdb.org/t/p/w500/abcdefghijklmnop") + n + QStringLiteral(".jpg");
        d.backdropUrl =
            QStringLiteral("https://image.tmdb.org/t/p/w1280/qrstuvwxyz") + n + QStringLiteral(".jpg");
        d.duration = millisToDuration(5400000 + i);
        d.tmdbId = 100000 + i;
        d.imdbId = QStringLiteral("tt") + QString::number(1000000 + i);
        d.plot =
            QStringLiteral("A young woman decides to change the lives of those around her for the better, "
                           "while struggling with her own isolation, in a story told with warmth and wit.");
        d.genres = {QStringLiteral("Comedy"), QStringLiteral("Romance"), QStringLiteral("Drama")};
        d.rating = 7.9;
        d.popularity = 45.25;
        d.year = 2001;
        d.contentRating = QStringLiteral("PG-13");
        d.releaseDate = QStringLiteral("2001-04-25");
        d.resolution = QStringLiteral("1080p");
        d.videoCodec = QStringLiteral("h264");
        d.audioCodec = QStringLiteral("aac");
        break;
    case 1:
        d.id = QStringLiteral("m3u-live-") + n;
        d.kind = MediaKind::live;
        d.origin = MediaOrigin::iptvM3u;
        d.playUrl = QStringLiteral("http://stream.example.net/hls/channel") + n +
                    QStringLiteral("/index.m3u8?token=abc");
        d.channelId = QStringLiteral("ch") + n;
        d.channelName = QStringLiteral("Channel ") + n;
        d.epgChannelId = QStringLiteral("channel") + n + QStringLiteral(".example");
        d.catchupDays = 7;
        d.httpHeaders = {{QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0")},
                         {QStringLiteral("Referer"), QStringLiteral("http://stream.example.net/")}};
        d.tags = {QStringLiteral("hd")};
        break;
    default:
        d.id = QStringLiteral("jellyfin-") + n;
        d.kind = MediaKind::vod;
        d.origin = MediaOrigin::jellyfin;
        d.playUrl =
            QStringLiteral("https://media.home.lan/Videos/") + n + QStringLiteral("/stream?static=true");
        d.serverItemId = QStringLiteral("9f8e7d6c5b4a39281706f5e4d3c2b1a0") + n;
        d.seriesId = QStringLiteral("series-") + QString::number(i / 30);
        d.seasonNumber = 1 + (i / 10) % 5;
        d.episodeNumber = 1 + i % 10;
        d.subtitle = QStringLiteral("S01 E") + n;
        d.duration = millisToDuration(2700000);
        d.subtitles = {ExternalSubtitle(
            {.url = QStringLiteral("https://media.home.lan/Subs/") + n + QStringLiteral(".srt"),
             .language = QStringLiteral("en"),
             .label = QStringLiteral("English"),
             .format = QStringLiteral("srt")})};
        d.segments = {MediaSegment({.type = MediaSegmentType::intro,
                                    .start = millisToDuration(30000),
                                    .end = millisToDuration(95000),
                                    .source = QStringLiteral("jellyfin")}),
                      MediaSegment({.type = MediaSegmentType::credits,
                                    .start = millisToDuration(2600000),
                                    .source = QStringLiteral("jellyfin")})};
        d.lastWatchedAt = DateTime::utc(2024, 6, 1, 20, 15, 0);
        break;
    }
    return MediaItem(std::move(d));
}

const std::vector<MediaItem>& items() {
    static const std::vector<MediaItem> all = [] {
        std::vector<MediaItem> v;
        v.reserve(kItems);
        for (int i = 0; i < kItems; ++i)
            v.push_back(makeItem(i));
        return v;
    }();
    return all;
}

// The whole list as one document in memory.
std::string encodeAll(bool sync) {
    JsonWriter w;
    w.beginArray();
    for (const MediaItem& item : items()) {
        if (sync)
            item.writeSyncJson(w);
        else
            item.writeJson(w);
    }
    w.endArray();
    return w.take();
}

// As the file workers write: the buffer is handed on every 1,000 items.
size_t encodeStreamed(bool sync) {
    JsonWriter w;
    size_t bytes = 0;
    w.beginArray();
    int pending = 0;
    for (const MediaItem& item : items()) {
        if (sync)
            item.writeSyncJson(w);
        else
            item.writeJson(w);
        if (++pending == 1000) {
            bytes += w.size();
            benchmark::DoNotOptimize(w.text().data());
            w.clearBuffer();
            pending = 0;
        }
    }
    w.endArray();
    return bytes + w.size();
}

// Parse of the document and reading of every item; freeing the result is not timed.
void decodeAll(benchmark::State& state, const std::string& text) {
    auto* out = new std::vector<MediaItem>();
    {
        const JsonDocument doc = JsonDocument::parse(text);
        const JsonArray arr = doc.root().toArray();
        out->reserve(size_t(arr.size()));
        for (const JsonValue& v : arr)
            out->push_back(MediaItem::fromJson(v.toObject()));
    }
    benchmark::DoNotOptimize(out->data());
    state.PauseTiming();
    delete out;
    state.ResumeTiming();
}

void BM_EncodeFull(benchmark::State& state) {
    items();
    size_t bytes = 0;
    for (auto _ : state)
        bytes = encodeStreamed(false);
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeFull)->Unit(benchmark::kMillisecond);

// One growing buffer of ~130 MB: adds the cost of its reallocations and page faults.
void BM_EncodeFullOneDocument(benchmark::State& state) {
    items();
    for (auto _ : state) {
        const std::string text = encodeAll(false);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_EncodeFullOneDocument)->Unit(benchmark::kMillisecond);

// The first decode of the process, timed once: besides the work it pays for fresh pages (the
// heap for the items, the parser's buffers and the document's, ~0.65 GB in all).
struct FirstDecode {
    double ms = 0;
    double pageFaults = 0;
};

FirstDecode firstDecode(const std::string& text) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    std::vector<MediaItem> items;
    {
        const JsonDocument doc = JsonDocument::parse(text);
        const JsonArray arr = doc.root().toArray();
        items.reserve(size_t(arr.size()));
        for (const JsonValue& v : arr)
            items.push_back(MediaItem::fromJson(v.toObject()));
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    benchmark::DoNotOptimize(items.data());
    return {ms, double(after.ru_minflt - before.ru_minflt)}; // freeing the items is not timed
}

// Steady state: the first decode runs before the timed ones (this Google Benchmark has no
// warm-up of its own) and shows as first_decode_ms and first_decode_page_faults.
void BM_DecodeFull(benchmark::State& state) {
    const std::string text = encodeAll(false);
    static const FirstDecode first = firstDecode(text);
    for (auto _ : state)
        decodeAll(state, text);
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["first_decode_ms"] = first.ms;
    state.counters["first_decode_page_faults"] = first.pageFaults;
}
BENCHMARK(BM_DecodeFull)->Unit(benchmark::kMillisecond);

// The record reader alone, over an already parsed document.
void BM_DecodeFullReaderOnly(benchmark::State& state) {
    const std::string text = encodeAll(false);
    const JsonDocument doc = JsonDocument::parse(text);
    const JsonArray arr = doc.root().toArray();
    for (auto _ : state) {
        auto* out = new std::vector<MediaItem>();
        out->reserve(size_t(arr.size()));
        for (const JsonValue& v : arr)
            out->push_back(MediaItem::fromJson(v.toObject()));
        benchmark::DoNotOptimize(out->data());
        state.PauseTiming();
        delete out;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DecodeFullReaderOnly)->Unit(benchmark::kMillisecond);

// The document parse alone, for the split of BM_DecodeFull.
void BM_DecodeFullParseOnly(benchmark::State& state) {
    const std::string text = encodeAll(false);
    for (auto _ : state) {
        const JsonDocument doc = JsonDocument::parse(text);
        benchmark::DoNotOptimize(doc.root().toArray().size());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DecodeFullParseOnly)->Unit(benchmark::kMillisecond);

void BM_EncodeSync(benchmark::State& state) {
    items();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeStreamed(true));
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_EncodeSync)->Unit(benchmark::kMillisecond);

void BM_DecodeSync(benchmark::State& state) {
    const std::string text = encodeAll(true);
    for (auto _ : state)
        decodeAll(state, text);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DecodeSync)->Unit(benchmark::kMillisecond);

// The decode of the whole list as a worker does it: a fresh thread, so nothing of an earlier
// parse is at hand. The split: the parse, then the items read from it.
struct ListDecode {
    std::vector<MediaItem> items;
    double parseMs = 0;
    double itemsMs = 0;
    double heapMB = 0; // heap the items took
};

ListDecode decodeList(const std::string& text, bool measureHeap = false) {
    ListDecode out;
    const auto start = std::chrono::steady_clock::now();
    const JsonDocument doc = JsonDocument::parse(text);
    const JsonArray arr = doc.root().toArray();
    out.parseMs = bench::msSince(start);
    const double heapBefore = measureHeap ? bench::heapBytesInUse() : 0;
    const auto itemsStart = std::chrono::steady_clock::now();
    out.items.reserve(size_t(arr.size()));
    for (const JsonValue& v : arr)
        out.items.push_back(MediaItem::fromJson(v.toObject()));
    out.itemsMs = bench::msSince(itemsStart);
    if (measureHeap) out.heapMB = (bench::heapBytesInUse() - heapBefore) / 1e6;
    return out;
}

// The floor that no reader of fresh items goes below here: writing to as many bytes of never
// used memory in a fresh thread (one write per page: the cost is the kernel's).
double freshMemoryMs(double megabytes) {
    double ms = 0;
    std::thread worker([&] {
        const size_t bytes = size_t(megabytes * 1e6);
        const auto start = std::chrono::steady_clock::now();
        char* block = static_cast<char*>(std::malloc(bytes));
        for (size_t i = 0; i < bytes; i += 4096)
            block[i] = 1;
        benchmark::DoNotOptimize(block);
        ms = bench::msSince(start);
        std::free(block);
    });
    worker.join();
    return ms;
}

// What the hardware does at best: simdjson's reused parser over the same document, with every
// string copied into a QString and every number read, as the items hold them.
size_t copyFields(simdjson::dom::element e) {
    size_t n = 0;
    switch (e.type()) {
    case simdjson::dom::element_type::OBJECT:
        for (auto field : simdjson::dom::object(e))
            n += copyFields(field.value);
        return n;
    case simdjson::dom::element_type::ARRAY:
        for (auto child : simdjson::dom::array(e))
            n += copyFields(child);
        return n;
    case simdjson::dom::element_type::STRING: {
        const std::string_view sv = e.get_string().value_unsafe();
        const QString copy = QString::fromUtf8(sv.data(), qsizetype(sv.size()));
        benchmark::DoNotOptimize(copy.constData());
        return 1;
    }
    case simdjson::dom::element_type::DOUBLE:
        benchmark::DoNotOptimize(e.get_double().value_unsafe());
        return 1;
    default:
        benchmark::DoNotOptimize(e.get_int64().value_unsafe());
        return 1;
    }
}

struct DecodeRuns {
    bench::Runs total, parse, items;
};

// Runs of the decode, each in a thread of its own. Whether the pages that the items of the
// run before gave back are still at hand depends on the allocator: when it trims its heap as
// a thread ends they are not, and the run pays the kernel for every page again. So each figure
// comes both ways: with the heap handed back to the system before each run (fresh pages, as a
// first decode pays them), and with the heap kept (what the reader itself costs).
DecodeRuns decodeRuns(const std::string& text, int runs, bool keepHeap) {
    mallopt(M_TRIM_THRESHOLD, keepHeap ? INT_MAX : 128 * 1024);
    DecodeRuns out;
    for (int run = keepHeap ? -1 : 0; run < runs; ++run) { // kept heap: one run to fill it first
        if (!keepHeap) malloc_trim(0);
        std::thread worker([&] {
            const auto start = std::chrono::steady_clock::now();
            const ListDecode decoded = decodeList(text);
            const double ms = bench::msSince(start);
            if (decoded.items.size() != size_t(kItems)) std::abort();
            if (run < 0) return;
            out.total.values.push_back(ms);
            out.parse.values.push_back(decoded.parseMs);
            out.items.values.push_back(decoded.itemsMs);
            // freeing the items is not timed
        });
        worker.join();
    }
    mallopt(M_TRIM_THRESHOLD, 128 << 20); // back to the process heap's own setting
    return out;
}

// Items per second of the fresh-thread decode beside the reused simdjson parser.
void printDecodeBesideLimit() {
    const std::string text = encodeAll(false);
    constexpr int kRuns = 5;
    const DecodeRuns fresh = decodeRuns(text, kRuns, false);
    const DecodeRuns kept = decodeRuns(text, kRuns, true);
    simdjson::dom::parser parser;
    (void)parser.parse(text).value_unsafe(); // sized for the document before the timed runs
    const bench::Runs limit = bench::timeRuns(kRuns, [&](int) {
        const simdjson::dom::element root = parser.parse(text).value_unsafe();
        benchmark::DoNotOptimize(copyFields(root));
    });
    // The heap the items take, from one more (untimed) decode: the count walks every arena.
    double heapMB = 0;
    std::thread([&] { heapMB = decodeList(text, true).heapMB; }).join();
    malloc_trim(0);
    bench::Runs pages;
    for (int run = 0; run < kRuns; ++run)
        pages.values.push_back(freshMemoryMs(heapMB));

    std::printf("decode of 100,000 full items (%.0f MB) in a fresh thread, fresh pages:\n",
                double(text.size()) / 1e6);
    bench::printBeside("  time", fresh.total, "limit: reused simdjson + QString", limit, 2.0);
    bench::printRuns("of which the parse", fresh.parse);
    bench::printRuns("of which the items", fresh.items);
    std::printf("  the items take %.0f MB of heap; writing to that much fresh memory in a fresh thread:\n",
                heapMB);
    bench::printRuns("fresh pages alone", pages);
    std::printf("  ours %.0f items/s (target >= 200000), limit %.0f items/s\n",
                kItems / (fresh.total.median() / 1000.0), kItems / (limit.median() / 1000.0));
    std::printf("the same with the heap of the run before kept:\n");
    bench::printBeside("  time", kept.total, "limit: reused simdjson + QString", limit, 2.0);
    bench::printRuns("of which the parse", kept.parse);
    bench::printRuns("of which the items", kept.items);
    std::printf("  ours %.0f items/s (target >= 200000)\n", kItems / (kept.total.median() / 1000.0));
}

} // namespace

int main(int argc, char** argv) {
    printDecodeBesideLimit();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

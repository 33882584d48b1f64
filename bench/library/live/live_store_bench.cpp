// The live channel index over 100,000 in-memory channels (a third of them in families of three):
// the rows packed on a worker with the build (target <= 40 ms; the loop packs none), the build
// (target <= 150 ms, and <= 1.2 times the builder on one thread), the index applied to the
// families (target <= 40 ms), the stored file read back (target <= 100 ms, beside simdjson on
// the same file), and the cached channel list (target <= 2 µs a read, beside one QHash lookup).
// The loop's lateness is probed while the index is built, applied and loaded.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_live_channels.h"
#include "bench_live_index_rebuild.h"
#include "bench_loop_probe.h"
#include "ingest/plans/live_channel_index_worker.h"
#include "library/core/library_provider.h"
#include "library/live/live_families.h"
#include "library/live/live_store.h"
#include "library/live/live_theme.h"
#include "storage/stores/profile_snapshot_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <vector>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kChannels = 100000;
constexpr int kReads = 200000;
constexpr int kRuns = 5;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LibraryBenchEnv env(false);
    LibraryProviderOptions o;
    o.profileFolder = env.path() + QStringLiteral("/profile");
    QDir().mkpath(o.profileFolder);
    o.imageCache = env.images();
    const QString folder = o.profileFolder;
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, std::move(o));
    LiveStore& store = lib.live().store();
    LiveFamilies& families = lib.live().families();

    // The fingerprint's hash of every row, once per list, on a worker.
    Runs hash;
    for (int run = 0; run < kRuns; ++run) {
        lib.setCatalog(benchLiveChannels({.count = kChannels, .renameMiddle = run + 1, .guideIds = true}));
        const auto start = std::chrono::steady_clock::now();
        (void)runOnLoop(store.currentLiveIndexFingerprint());
        hash.values.push_back(msSince(start));
    }

    // The whole rebuild, each run over a new list; its phases as the store timed them.
    const LiveIndexRebuilds rebuilds = rebuildLiveIndexRuns(lib, kChannels, kRuns, 100);
    if (!rebuilds.applied) {
        std::printf("the index was not applied\n");
        return 1;
    }
    const Runs &pack = rebuilds.pack, &build = rebuilds.build, &apply = rebuilds.apply,
               &whole = rebuilds.whole;
    const LatenessRuns& buildLate = rebuilds.lateness;
    std::printf("live index of %s channels (%d runs)\n", countLabel(kChannels).c_str(), kRuns);
    printRuns("fingerprint hash (worker)", hash);
    printRuns("rebuild, end to end", whole);
    printRuns("packing on the worker (<= 40 ms)", pack);
    printRuns("worker build (target <= 150 ms)", build);
    printRuns("apply to the families (<= 40 ms)", apply);
    printLateness("rebuild", buildLate);

    // The worker's build beside the builder on one thread over the same rows.
    QList<LiveIndexRow> rows;
    rows.reserve(kChannels);
    for (const MediaItem& item : store.liveChannels())
        rows.append(liveIndexRowOfItem(item));
    const QString fingerprint = store.liveIndexFingerprint();
    const Runs isolate = timeRuns(kRuns, [&](int) {
        benchmark::DoNotOptimize(
            runOnLoop(buildLiveChannelIndexInIsolate({}, fingerprint, rows)).allIds().size());
    });
    const Runs oneThread = timeRuns(kRuns, [&](int) {
        benchmark::DoNotOptimize(buildLiveChannelIndex(rows, {}, fingerprint).allIds().size());
    });
    printBeside("index build on a worker", isolate, "buildLiveChannelIndex, one thread", oneThread, 1.2);

    // Applying a built index to the families, alone.
    const LiveChannelIndex index = *store.liveIndex();
    LatenessRuns applyLate;
    const Runs applyAlone = timeRuns(kRuns, [&](int) {
        LoopProbe probe;
        benchmark::DoNotOptimize(runOnLoop(families.applyFamilyIndex(index)));
        probe.stop();
        applyLate.add(probe.lateness());
    });
    printRuns("applyFamilyIndex (<= 40 ms)", applyAlone);
    printLateness("apply", applyLate);

    // The stored file read back beside simdjson over the same bytes.
    LiveChannelIndexFile file([folder] { return folder; });
    runOnLoop(file.save(index));
    const QString path = QDir(folder).filePath(LiveChannelIndexFile::kFileName);
    LatenessRuns loadLate;
    // The program keeps a loaded index, and frees the one it replaces on a worker: the indexes
    // read back are freed after the timed runs.
    std::vector<std::optional<LiveChannelIndex>> loaded;
    const Runs load = timeRuns(kRuns, [&](int) {
        LoopProbe probe;
        loaded.push_back(runOnLoop(file.load()));
        probe.stop();
        loadLate.add(probe.lateness());
        if (!loaded.back() || loaded.back()->allIds().size() != index.allIds().size()) std::abort();
    });
    loaded.clear();
    simdjson::dom::parser parser;
    const Runs raw = timeRuns(kRuns, [&](int) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) std::abort();
        const QByteArray bytes = f.readAll();
        simdjson::dom::element doc;
        if (parser.parse(bytes.constData(), size_t(bytes.size())).get(doc)) std::abort();
        benchmark::DoNotOptimize(doc.type());
    });
    std::printf("stored index of %.1f MiB\n", double(QFileInfo(path).size()) / (1024.0 * 1024.0));
    std::printf("index file load (%d runs, target <= 100 ms)\n", kRuns);
    printRuns("ours", load);
    printRuns("simdjson parse of the file (limit)", raw);
    std::printf("  ours / limit %.2f\n", load.median() / raw.median());
    printLateness("load", loadLate);

    // The cached channel list beside one QHash lookup.
    const QList<MediaItem>& list = store.liveChannels();
    QHash<QString, int> lookup;
    lookup.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i)
        lookup.insert(list.at(i).id(), i);
    qint64 sink = 0;
    const Runs limit = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kReads; ++i)
            sink += lookup.value(list.at((i * 7919) % kChannels).id());
    });
    const Runs cached = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kReads; ++i)
            sink += store.liveChannels().size();
    });
    const auto micro = [](const Runs& r) {
        Runs out;
        for (double v : r.values)
            out.values.push_back(v * 1000.0 / kReads);
        return out;
    };
    std::printf("cached liveChannels, in microseconds per read (target <= 2 µs)\n");
    printRuns("QHash lookup (limit)", micro(limit), "µs");
    printRuns("liveChannels", micro(cached), "µs");
    std::printf("  ratio to the limit %.2f (sink %lld)\n", cached.median() / limit.median(),
                static_cast<long long>(sink));
    runOnLoop(lib.dispose());
    return 0;
}

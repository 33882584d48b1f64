// The on-demand families over 200,000 films in memory (a third of the titles in two or three
// editions): the variant index (its worker's share beside VodVariantIndex::buildPacked on one
// thread, ≤ 1 s, its digest pinned; the loop's share, ≤ 250 ms; the loop's lateness, ≤ 16 ms),
// the merge of a 50,000-title plan into that index (≤ 30 ms), vodVariantsFor per tile beside one
// QHash lookup (≤ 20 µs), and the build of 60 tiles (collapse and per-tile counts, ≤ 1 ms).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "bench_vod_films.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "foundation/async/zelv_compute.h"
#include "ingest/plans/vod_ingest_plan.h"
#include "ingest/plans/vod_variant_index.h"
#include "library/core/library_provider.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>

#include <cstdio>
#include <vector>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kItems = 200000;
constexpr int kPlanItems = 50000;
constexpr int kLookups = 20000;
constexpr int kRuns = 3;

// The families and aliases of the worker's maps as sorted lines, hashed.
QByteArray digestOf(const VodFamilies::VariantMaps& maps) {
    QStringList lines;
    lines.reserve(maps.families.size() + maps.canonical.size());
    for (auto it = maps.families.cbegin(); it != maps.families.cend(); ++it)
        lines.append(it.key() + u'=' + it->join(u','));
    for (auto it = maps.canonical.cbegin(); it != maps.canonical.cend(); ++it)
        lines.append(it.key() + u'>' + *it);
    lines.sort();
    return QCryptographicHash::hash(lines.join(u'\n').toUtf8(), QCryptographicHash::Sha1).toHex();
}

constexpr const char* kIndexDigest = "e66124a7b991057132ea3a10fd3f567e8c71b459";

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LibraryBenchEnv env(false);
    RecordingFrameScheduler scheduler;
    ScopedFrameScheduler scope(scheduler);
    LibraryProviderOptions o;
    o.profileFolder = env.path() + QStringLiteral("/profile");
    o.imageCache = env.images();
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, std::move(o));
    lib.markHomeRevealSettled(QStringLiteral("bench"));
    VodFamilies& families = lib.vod().families();

    const QList<MediaItem> items = filmsOf(kItems, QStringLiteral("A"));
    QHash<QString, MediaItem> cache;
    cache.reserve(kItems);
    for (const MediaItem& m : items)
        cache.insert(m.id(), m);
    lib.vod().setVodStreamCache(cache);
    QList<VodVariantRow> rows;
    rows.reserve(kItems);
    for (const MediaItem& m : items)
        rows.append(VodVariantIndex::packRow(m));

    std::printf("variant index of %d items\n", kItems);
    const Runs packed = timeRuns(kRuns, [&](int) { (void)VodVariantIndex::buildPacked(rows); });
    // The worker's whole share: the pool of the snapshot, its rows and their clustering.
    // Its result is freed after the runs: the program keeps the index and frees the one it
    // replaces on another worker.
    std::vector<VodFamilies::IndexBuild> kept;
    const Runs isolate = timeRuns(kRuns, [&](int) {
        kept.push_back(runOnLoop(zelvCompute([c = cache] { return VodFamilies::computeIndex(c, {}, {}); })));
    });
    // A faster build must give the index the builds before it gave.
    const QByteArray digest = digestOf(*kept.back().maps);
    std::printf("  index digest %s (%s)\n", digest.constData(),
                digest == kIndexDigest ? "as pinned" : "NOT AS PINNED");
    kept.clear();
    Runs sliced;
    Runs loopShare;
    LatenessRuns lateness;
    for (int run = 0; run < kRuns; ++run) {
        LoopProbe probe;
        const auto start = std::chrono::steady_clock::now();
        families.invalidateVodVariantIndex(); // starts the build
        families.scheduleVodVariantIndexBuild(true);
        // The loop sleeps between events, as the program's does, rather than spin beside the worker.
        while (families.vodVariantIndexBuilding())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        probe.stop();
        const double ms = msSince(start);
        sliced.values.push_back(ms);
        loopShare.values.push_back(double(families.lastVodVariantIndexLoopMicros()) / 1000.0);
        lateness.add(probe.lateness());
        if (!families.vodVariantIndexCurrent()) std::printf("  run %d: the index is not current\n", run);
    }
    printRuns("buildPacked, one thread (limit)", packed);
    printRuns("worker (pool, rows, clustering)", isolate);
    std::printf("  worker / buildPacked %.2f; worker %.0f ms (target <= 1000 ms)\n",
                isolate.median() / packed.median(), isolate.median());
    printRuns("sliced build, in all", sliced);
    printRuns("loop share (its own segments)", loopShare);
    std::printf("  loop share %.0f ms (target <= 250 ms), %d yields\n", loopShare.median(),
                int(scheduler.yields().size()));
    printLateness("sliced build", lateness);
    scheduler.clear();

    // A plan of 50,000 new titles merged into the index of 200,000.
    const QList<MediaItem> planItems = filmsOf(kPlanItems, QStringLiteral("P"));
    const VodIngestPlan plan = buildVodIngestPlan(planItems);
    Runs merge;
    Runs mergeLimit;
    for (int run = 0; run < kRuns; ++run) {
        const auto copyStart = std::chrono::steady_clock::now();
        QHash<QString, QStringList> copy;
        for (const auto& [key, ids] : plan.families)
            copy.insert(key, ids);
        mergeLimit.values.push_back(msSince(copyStart));
        const auto start = std::chrono::steady_clock::now();
        families.mergePackedVodVariantIndex(plan);
        merge.values.push_back(msSince(start));
    }
    std::printf("plan merge of %d items into %d\n", kPlanItems, kItems);
    printRuns("the plan's families into a new hash", mergeLimit);
    printRuns("merge", merge);
    std::printf("  merge %.1f ms (target <= 30 ms), %.1f x the copy\n", merge.median(),
                merge.median() / mergeLimit.median());

    // Per tile: the variants of a title, beside one hash lookup.
    for (int i = 0; i < kItems; i += 101)
        (void)families.vodVariantsFor(items.at(i));
    qint64 sink = 0;
    const Runs lookup = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kLookups; ++i)
            sink += cache.value(items.at((i * 7919) % kItems).id()).title().size();
    });
    const Runs variants = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kLookups; ++i)
            sink += families.vodVariantsFor(items.at((i * 7919) % kItems)).size();
    });
    const auto micro = [](const Runs& r) {
        Runs out;
        for (double v : r.values)
            out.values.push_back(v * 1000.0 / kLookups);
        return out;
    };
    std::printf("per-tile lookups, in microseconds per call (target <= 20 µs)\n");
    printRuns("QHash lookup (limit)", micro(lookup), "µs");
    printRuns("vodVariantsFor", micro(variants), "µs");
    std::printf("  ratio to the limit %.1f (sink %lld)\n", variants.median() / lookup.median(),
                static_cast<long long>(sink));

    // A page of 60 tiles: the collapse and each tile's counts.
    const Runs tiles = timeRuns(10, [&](int run) {
        const QList<MediaItem> page = families.collapseVodVariants(items.mid(run * 900, 60));
        for (const MediaItem& m : page)
            sink += families.vodVariantCountFor(m) + families.vodFamilySourceCount(m);
    });
    printRuns("60-tile build (target <= 1 ms)", tiles);

    runOnLoop(lib.dispose());
    return 0;
}

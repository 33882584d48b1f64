// The group index's hot paths, each beside its limit measured in the same program: the home
// screen's group buckets over 8,000 on-demand titles (limit 10 ms; also the first buckets of a
// fresh library, before any per-title answer is kept); the hydrate of a
// 100,000-title side file into memory (its read, parse and merge) beside the side file's own
// chunked parse of the same bytes (ours / parse <= 1.5); and the loop's lateness during that hydrate, the
// in-memory group index build over the same titles and the catalogue database's first open (limit 16 ms).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"

#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/app_documents.h"
#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_stream_cache_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

using namespace zelv;

constexpr int kBucketItems = 8000;
constexpr double kBucketLimitMs = 10;

IptvSource benchSource() {
    IptvSource::Fields f;
    f.id = QStringLiteral("b");
    f.type = IptvSourceType::custom;
    f.name = QStringLiteral("Bench");
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

// Films and series in 160 groups (a fifth of the names generic or language-tagged), titles with
// the usual decorations.
QList<MediaItem> titles(int n) {
    static const char* const kPrefix[] = {"", "FR | ", "EN: ", "DE - ", ""};
    QList<MediaItem> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        MediaItem::Data d;
        d.id = QStringLiteral("t%1").arg(i);
        d.title = QString::fromLatin1(kPrefix[i % 5]) +
                  QStringLiteral("Title %1 (20%2)").arg(i / 2).arg(i % 24, 2, 10, QLatin1Char('0'));
        d.kind = i % 9 == 0 ? MediaKind::series : MediaKind::vod;
        d.origin = MediaOrigin::customCatalog;
        d.sourceId = QStringLiteral("b");
        const int g = i % 160;
        d.group = g % 40 == 0 ? QStringLiteral("Movies")
                              : (g % 3 == 0 ? QStringLiteral("[FR] Group %1").arg(g)
                                            : QStringLiteral("Group %1").arg(g));
        d.playUrl = QStringLiteral("http://bench.test/movie/%1.mp4").arg(i);
        if (i % 4 == 0) d.audioLanguages = QStringList{QStringLiteral("fr")};
        out.append(MediaItem(std::move(d)));
    }
    return out;
}

std::unique_ptr<LibraryProvider> makeLibrary(const QString& folder) {
    LibraryProviderOptions o;
    o.profileFolder = folder;
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("bench"), std::nullopt, std::move(o));
    lib->sources().setSources({benchSource()});
    lib->markHomeRevealSettled(QStringLiteral("bench"));
    lib->vod().locale().preferredContentLangsResolver = [] { return QStringList{QStringLiteral("fr")}; };
    return lib;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LibraryBenchEnv env(false);

    // ---- the group buckets ----
    {
        const QString folder = env.path() + QStringLiteral("/buckets");
        QDir().mkpath(folder);
        auto lib = makeLibrary(folder);
        lib->sources().markSourceListLoaded();
        QHash<QString, MediaItem> cache;
        for (const MediaItem& item : titles(kBucketItems))
            cache.insert(item.id(), item);
        lib->vod().setVodStreamCache(cache);
        VodGroupIndex& groups = lib->vod().groups();
        // Before the index exists (the first 8,000 cached titles are walked), then over the index.
        const bench::Runs cold = bench::timeRuns(20, [&](int) {
            groups.dropHomeCaches();
            groups.onVodCacheTouched();
            (void)groups.catalogGroupBuckets();
        });
        // The build the first walk started ends before the measured one starts afresh.
        if (groups.vodGroupIndexBuilding()) bench::runOnLoop(groups.vodGroupIndexBuild()->future());
        bench::LoopProbe probe;
        lib->vod().store().touchVodCache();
        groups.scheduleVodGroupIndexBuild();
        if (groups.vodGroupIndexBuild()) bench::runOnLoop(groups.vodGroupIndexBuild()->future());
        probe.stop();
        const bench::Runs indexed = bench::timeRuns(20, [&](int) {
            groups.dropHomeCaches();
            (void)groups.catalogGroupBuckets();
        });
        // The first buckets of a fresh library, nothing kept from an earlier build: from the
        // cache (the index build's first slice runs within the call), then over a built index.
        bench::Runs firstCold;
        bench::Runs firstIndexed;
        for (int run = 0; run < 5; ++run) {
            for (const bool indexed : {false, true}) {
                const QString own = folder + QStringLiteral("/fresh%1-%2").arg(run).arg(int(indexed));
                QDir().mkpath(own);
                auto fresh = makeLibrary(own);
                fresh->sources().markSourceListLoaded();
                fresh->vod().setVodStreamCache(cache);
                VodGroupIndex& g = fresh->vod().groups();
                if (indexed) {
                    g.scheduleVodGroupIndexBuild();
                    if (g.vodGroupIndexBuild()) bench::runOnLoop(g.vodGroupIndexBuild()->future());
                }
                const auto start = std::chrono::steady_clock::now();
                (void)g.catalogGroupBuckets();
                (indexed ? firstIndexed : firstCold).values.push_back(bench::msSince(start));
                if (g.vodGroupIndexBuilding()) bench::runOnLoop(g.vodGroupIndexBuild()->future());
                bench::runOnLoop(fresh->dispose());
            }
        }
        std::printf("catalogue group buckets over %s titles (%lld buckets)\n",
                    bench::countLabel(kBucketItems).c_str(),
                    static_cast<long long>(groups.catalogGroupBuckets().size()));
        bench::printRuns("from the cache (no index)", cold);
        bench::printRuns("from the group index", indexed);
        std::printf("  ours / limit %.2f and %.2f (limit %.0f ms, target <= 1.00)\n",
                    cold.median() / kBucketLimitMs, indexed.median() / kBucketLimitMs, kBucketLimitMs);
        bench::printRuns("first, from the cache", firstCold);
        bench::printRuns("first, from the group index", firstIndexed);
        std::printf("  first / limit %.2f and %.2f (nothing kept yet; the cache's includes a build slice)\n",
                    firstCold.median() / kBucketLimitMs, firstIndexed.median() / kBucketLimitMs);
        bench::printLateness("during the in-memory index build", probe.lateness());
        bench::runOnLoop(lib->dispose());
    }

    // ---- the side-file hydrate ----
    const int total = bench::benchRows(100000);
    {
        const QString folder = env.path() + QStringLiteral("/hydrate");
        QDir().mkpath(folder);
        VodStreamCacheFile file([folder] { return folder; });
        bench::runOnLoop(file.saveVodCache(titles(total)));
        QFile f(QDir(folder).filePath(VodStreamCacheFile::kFileName));
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        f.close();
        const bench::Runs parse = bench::timeRuns(3, [&](int) {
            (void)bench::runOnLoop(
                VodStreamCacheFile::parseVodCacheBytesChunked(bytes, {QStringLiteral("b")}));
        });
        bench::LatenessRuns lateness;
        qsizetype merged = 0;
        // The hydrate's own work (the read, the same parse and the merge into memory); the
        // library is made before and disposed of after the timed span.
        bench::Runs hydrate;
        for (int run = 0; run < 3; ++run) {
            auto lib = makeLibrary(folder);
            // A list that could not be read: the side file is merged into memory, not moved.
            lib->sources().markSourcesUnreadable();
            bench::LoopProbe probe;
            const auto start = std::chrono::steady_clock::now();
            bench::runOnLoop(lib->vod().store().ensureVodDiskHydrated(std::chrono::milliseconds(1)));
            hydrate.values.push_back(bench::msSince(start));
            probe.stop();
            lateness.add(probe.lateness());
            merged = lib->vod().vodStreamCache().size();
            bench::runOnLoop(lib->dispose());
        }
        const std::string title = "side-file hydrate of " + bench::countLabel(total) + " titles (" +
                                  bench::countLabel(merged) + " merged)";
        bench::printBeside(title.c_str(), hydrate, "parseVodCacheBytesChunked", parse, 1.5);
        bench::printLateness("during the hydrate", lateness);
    }

    // ---- the catalogue database's first open ----
    {
        bench::LatenessRuns fresh;
        bench::LatenessRuns existing;
        for (int run = 0; run < 5; ++run) {
            const QString folder = env.path() + QStringLiteral("/open%1").arg(run);
            {
                VodCatalogDb db(QStringLiteral("bench"), folder);
                bench::LoopProbe probe;
                bench::runOnLoop(db.ensureOpen());
                probe.stop();
                fresh.add(probe.lateness());
                bench::runOnLoop(db.replaceSourceVod(titles(2000), QStringLiteral("b")));
                db.dispose();
            }
            VodCatalogDb db(QStringLiteral("bench"), folder);
            bench::LoopProbe probe;
            bench::runOnLoop(db.ensureOpen());
            probe.stop();
            existing.add(probe.lateness());
            db.dispose();
        }
        std::printf("catalogue database open\n");
        bench::printLateness("creating it", fresh);
        bench::printLateness("opening an existing one", existing);
    }
    return 0;
}

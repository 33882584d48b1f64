// The start-up of a large profile: 5,000 history items, 100,000 catalogue items in the side
// file and 100,000 live channels in the live database, on the real stores, timers and frame
// scheduler. Prints the time until `loading` is false (the critical path), the time until the
// deferred stage is done, and the loop's lateness under the loop probe meanwhile (target: under
// one 16 ms frame).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"

#include "foundation/host/platform_directories.h"
#include "foundation/images/zelv_image_cache.h"
#include "library/core/library_provider.h"
#include "library/sources/source_sync_theme.h"
#include "library/startup/startup_theme.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/library_store.h"
#include "storage/stores/secret_store.h"
#include "storage/stores/sqlite_preference_store.h"
#include "storage/vod/catalog_side_file.h"

#include <QCoreApplication>

#include <cstdio>

using namespace zelv;
using zelv::bench::runOnLoop;

namespace {

constexpr int kHistoryItems = 5000;
constexpr int kCatalogItems = 100000;
constexpr int kLiveChannels = 100000;
constexpr int kRuns = 3;
// The seeding and the timed runs must name the same profile, or the start-up would find nothing of
// what was stored.
const QString kProfile = QStringLiteral("p1");

IptvSource source(const QString& id, const QString& name) {
    IptvSource::Fields f;
    f.id = id;
    f.type = IptvSourceType::m3u;
    f.name = name;
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

// The caller's prefix keeps the ids of history, catalogue and channels apart. The rest follows
// from the index: item 65 with prefix "c-" has the id "c-65", "Group 5" (65 % 60) and the year
// 1995 (1990 + 65 % 30).
MediaItem item(const QString& prefix, int i, MediaKind kind, MediaOrigin origin, const QString& sourceId) {
    const QString n = QString::number(i);
    MediaItem::Data d;
    d.id = prefix + n;
    d.title = QStringLiteral("The Long Title of Entry ") + n;
    d.playUrl = QStringLiteral("http://provider.example.com:8080/") + prefix + n + QStringLiteral(".ts");
    d.kind = kind;
    d.origin = origin;
    d.sourceId = sourceId;
    d.group = QStringLiteral("Group ") + QString::number(i % 60);
    d.posterUrl = QStringLiteral("https://image.example.com/p/") + n + QStringLiteral(".jpg");
    d.year = 1990 + i % 30;
    return MediaItem(std::move(d));
}

// Fills the profile through the storage classes themselves, waiting for each write before the next
// begins. It runs once, and every timed run then opens the result.
void seed(const QString& folder) {
    LibraryStore store(kProfile);
    // The ids "vod" and "live" are the ones the items below carry as their sourceId, so the stored
    // rows belong to listed sources.
    runOnLoop(store.saveSources({source(QStringLiteral("vod"), QStringLiteral("Films")),
                                 source(QStringLiteral("live"), QStringLiteral("Channels"))}));
    QList<MediaItem> history;
    for (int i = 0; i < kHistoryItems; ++i)
        history.append(
            item(QStringLiteral("h-"), i, MediaKind::vod, MediaOrigin::customCatalog, QStringLiteral("vod")));
    runOnLoop(store.saveHistory(history));
    QList<MediaItem> catalog;
    // Every fifth item is a series, which makes 20,000 series and 80,000 films.
    for (int i = 0; i < kCatalogItems; ++i)
        catalog.append(item(QStringLiteral("c-"), i, i % 5 ? MediaKind::vod : MediaKind::series,
                            MediaOrigin::customCatalog, QStringLiteral("vod")));
    // The side file takes a function for its folder. The lambda holds its own copy of the path, so
    // it doesn't depend on the argument's lifetime.
    CatalogSideFile side([folder] { return folder; }, CatalogPreferenceFallback{});
    runOnLoop(side.saveCatalog(catalog));
    QList<MediaItem> channels;
    for (int i = 0; i < kLiveChannels; ++i)
        channels.append(
            item(QStringLiteral("l-"), i, MediaKind::live, MediaOrigin::iptvM3u, QStringLiteral("live")));
    LiveChannelDb live(kProfile, folder);
    runOnLoop(live.replaceSourceLive(channels, {}, {}, QStringLiteral("live")));
    // This handle is let go before the timed runs open a live database in the same folder.
    live.dispose();
}

struct Figures {
    double criticalMs = 0;
    // Counted from the same start as criticalMs, so it includes the critical path: 300 ms critical
    // and 900 ms here means 600 ms of deferred work.
    double deferredMs = 0;
    zelv::bench::Lateness late;
    qsizetype catalog = 0;
};

// The folder is taken by value because a coroutine parameter taken by reference could dangle
// across a co_await. The image cache is only borrowed and has to outlive the run.
QCoro::Task<Figures> bootstrapOnce(QString folder, ZelvImageCache* images) {
    LibraryProviderOptions o;
    o.profileFolder = folder;
    o.imageCache = images;
    auto lib = std::make_unique<LibraryProvider>(kProfile, std::nullopt, std::move(o));
    // One probe spans both stages, so a stall in the deferred work counts as much as one before
    // the page is ready.
    zelv::bench::LoopProbe probe;
    Figures f;
    const auto start = std::chrono::steady_clock::now();
    co_await lib->startup().bootstrap();
    f.criticalMs = zelv::bench::msSince(start);
    // A separate wait is needed because bootstrap() completes before the deferred stage has
    // finished.
    co_await lib->startup().bootstrapDeferredFinished();
    f.deferredMs = zelv::bench::msSince(start);
    probe.stop();
    f.late = probe.lateness();
    // Read once the deferred stage is done and before dispose(), then compared with the seeded
    // number by main.
    f.catalog = lib->catalog().size();
    if (lib->sync().error()) std::printf("  start-up error: %s\n", qPrintable(*lib->sync().error()));
    // Waited for, so the provider has shut down before it is destroyed at the end of this
    // coroutine and the next run opens the same folder.
    co_await lib->dispose();
    co_return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zelv::bench::LibraryBenchEnv env(true);
    // LibraryStore is given just the profile id, while the side file and the live database are
    // given a folder. Asking for that profile's own folder brings the three together.
    const QString folder = runOnLoop(AppDocuments::profileDirectory(kProfile));

    const auto seedStart = std::chrono::steady_clock::now();
    seed(folder);
    std::printf("seeded %d history items, %d catalogue items, %d live channels in %.0f ms\n", kHistoryItems,
                kCatalogItems, kLiveChannels, zelv::bench::msSince(seedStart));

    zelv::bench::Runs critical, deferred;
    zelv::bench::LatenessRuns late;
    for (int r = 0; r < kRuns; ++r) {
        // Each run builds a new provider over the one seeded profile, so later runs open it as the
        // earlier ones left it, with files the system may still hold in its cache.
        const Figures f = runOnLoop(bootstrapOnce(folder, env.images()));
        critical.values.push_back(f.criticalMs);
        deferred.values.push_back(f.deferredMs);
        late.add(f.late);
        // A wrong count is printed, but the run's times still go into the figures.
        if (f.catalog != kCatalogItems) std::printf("  catalogue held %lld items\n", qlonglong(f.catalog));
    }
    std::printf("bootstrap of the profile (%d runs)\n", kRuns);
    zelv::bench::printRuns("loading false after", critical);
    zelv::bench::printRuns("deferred stage done after", deferred);
    zelv::bench::printLateness("the bootstrap", late);

    return 0;
}

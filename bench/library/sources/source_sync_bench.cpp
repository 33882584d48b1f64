// Add and sync of a generated 100,000-entry playlist (70,000 channels, 30,000 films) served by
// nginx on 127.0.0.1: the time of each phase (download, parse, live write, on-demand write),
// the time from the end of the download to the channels being listed (target under 2 s) and to
// a search asked then being answered (limit 2 s: the full-text index comes after the list), the
// peak resident size, and the event loop's lateness under the loop probe (target under one
// 16 ms frame).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "bench_source_add_sync.h"
#include "foundation/async/worker.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "ingest/m3u/m3u_ingest.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/app_documents.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/proxy_servers.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace zelv;
using namespace zelv::bench;

namespace {

template <typename P> QCoro::Task<> releaseOffLoop(std::shared_ptr<P> plan) {
    co_await runOnWorkerThread<void>([p = std::move(plan)]() mutable { p.reset(); });
}

constexpr int kRuns = 3;

struct Figures {
    Runs download, parse, liveWrite, liveIndexes, vodWrite, addAndSync, downloadToListed, downloadToSearched;
    LatenessRuns downloadLate, parseLate, liveWriteLate, vodWriteLate, lateness;
};

// One run on a fresh profile: the phases one by one through the calls the sync makes, then the
// whole add and sync with its own stopwatch points.
void runOnce(const LibraryProviderOptions& base, const QString& folder, const QString& url, Figures& f) {
    LibraryProviderOptions options = base;
    options.profileFolder = folder + QStringLiteral("/phases");
    {
        LibraryProvider lib(QStringLiteral("p1"), std::nullopt, options);
        IptvSource::Fields fields;
        fields.id = QStringLiteral("phases");
        fields.type = IptvSourceType::m3u;
        fields.name = QStringLiteral("Phases");
        fields.playlistUrl = url;
        fields.createdAt = DateTime::utc(2026, 1, 1);
        lib.sources().setSources({IptvSource(std::move(fields))});
        LoopProbe phase;
        auto start = std::chrono::steady_clock::now();
        QByteArray bytes = runOnLoop(lib.sources().loadM3uPlaylistBytes(url));
        f.download.values.push_back(msSince(start));
        phase.stop();
        f.downloadLate.add(phase.lateness());
        phase.start();
        start = std::chrono::steady_clock::now();
        M3uIngestResult parsed =
            runOnLoop(ingestM3uBytesInIsolate(std::move(bytes), QStringLiteral("phases")));
        f.parse.values.push_back(msSince(start));
        phase.stop();
        f.parseLate.add(phase.lateness());
        phase.start();
        start = std::chrono::steady_clock::now();
        auto livePlan = std::make_shared<LiveIngestPlan>(std::move(parsed.live));
        runOnLoop(lib.live().replaceLiveSourceFromPacked(livePlan, QStringLiteral("phases")));
        f.liveWrite.values.push_back(msSince(start));
        // The full-text index and the indexes that only speed pages and searches up are built
        // after the rows are listed, and the log is copied into the file after them.
        runOnLoop(lib.liveDb().writesDone());
        f.liveIndexes.values.push_back(msSince(start));
        // As the sync does: the plan's last reference goes on a worker, not on the loop.
        runOnLoop(releaseOffLoop(std::move(livePlan)));
        phase.stop();
        f.liveWriteLate.add(phase.lateness());
        phase.start();
        start = std::chrono::steady_clock::now();
        auto vodPlan = std::make_shared<VodIngestPlan>(std::move(parsed.vod));
        runOnLoop(lib.vod().applyVodPlan(vodPlan, true, QStringLiteral("phases")));
        f.vodWrite.values.push_back(msSince(start));
        runOnLoop(releaseOffLoop(std::move(vodPlan)));
        phase.stop();
        f.vodWriteLate.add(phase.lateness());
        runOnLoop(lib.dispose());
    }

    options.profileFolder = folder + QStringLiteral("/sync");
    const SourceAddSync run = addAndSyncM3uSource(options, url);
    f.addAndSync.values.push_back(run.ms);
    f.lateness.add(run.lateness);
    if (run.downloadToListedMs) f.downloadToListed.values.push_back(*run.downloadToListedMs);
    if (run.downloadToSearchedMs) f.downloadToSearched.values.push_back(*run.downloadToSearchedMs);
    std::printf("  run: live=%lld vod=%lld error=%s\n", static_cast<long long>(run.live),
                static_cast<long long>(run.vod), run.error.isEmpty() ? "none" : qPrintable(run.error));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!zelv::test::NginxServer::isInstalled()) {
        std::printf("nginx is not installed\n");
        return 1;
    }
    LibraryBenchEnv env(false);
    // Only the local server is ever asked: no resolver over HTTPS.
    NetworkSettings settings;
    settings.dohResolvers.clear();
    NetworkSettings::install(settings);
    LibraryProviderOptions options;
    options.imageCache = env.images();
    options.createDirectClient = [] { return createDnsFallbackHttpClient(); };

    zelv::test::NginxServer nginx;
    const QByteArray body = benchSyncPlaylist();
    {
        QFile file(nginx.root() + QStringLiteral("/big.m3u"));
        file.open(QIODevice::WriteOnly);
        file.write(body);
    }
    std::printf("playlist: %d channels + %d films, %.1f MiB, served by nginx on 127.0.0.1\n",
                kSyncPlaylistLive, kSyncPlaylistFilms, double(body.size()) / 1048576.0);

    Figures f;
    for (int i = 0; i < kRuns; ++i)
        runOnce(options, env.path() + QStringLiteral("/run") + QString::number(i),
                nginx.url(QStringLiteral("big.m3u")), f);

    std::printf("phases (%d runs, each on a fresh profile)\n", kRuns);
    printRuns("download", f.download);
    printRuns("parse (worker thread)", f.parse);
    printRuns("live write (rows listed)", f.liveWrite);
    printRuns("live write (indexes built, log copied)", f.liveIndexes);
    printRuns("on-demand write", f.vodWrite);
    printLateness("download", f.downloadLate);
    printLateness("parse (worker thread)", f.parseLate);
    printLateness("live write", f.liveWriteLate);
    printLateness("on-demand write", f.vodWriteLate);
    std::printf("add and sync\n");
    printRuns("whole add and sync", f.addAndSync);
    if (!f.downloadToListed.values.empty()) {
        printRuns("end of download to channels listed", f.downloadToListed);
        std::printf("  target: under 2000 ms\n");
    }
    if (!f.downloadToSearched.values.empty()) {
        printRuns("end of download to a search answered", f.downloadToSearched);
        std::printf("  limit: under 2000 ms\n");
    }
    printLateness("whole add and sync", f.lateness);
    std::printf("peak RSS %.1f MiB\n", peakRssKiB() / 1024.0);

    NetworkSettings::restoreDefaults();
    return 0;
}

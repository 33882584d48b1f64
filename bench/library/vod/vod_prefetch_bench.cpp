// The on-demand fetch of a 100,000-title Xtream account (90,000 films, 10,000 series) through
// the library, beside the same job line run by the built program's worker role alone: the
// library adds its pause-free share (target ours / worker <= 1.2), the loop stays within a frame
// meanwhile, and the app's resident memory after the fetch stays under 400 MiB.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "bench_worker_job.h"

#include "ingest/sync_worker/sync_job.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/app_documents.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/fake_xtream_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using namespace zelv;

// Builds a JSON array with ids counting up from 1, so rows stay distinct while names repeat in
// pairs. With "Film", n = 6 gives id 7, "Film 3 4K", and n = 7 gives id 8, "Film 3". A count of 0
// gives "[]".
std::string titles(int count, const char* idKey, const char* word, int categories) {
    std::string out = "[";
    for (int n = 0; n < count; ++n) {
        if (n) out += ',';
        out += std::string("{\"") + idKey + "\":" + std::to_string(n + 1) + ",\"name\":\"" + word + " " +
               std::to_string(n / 2) + (n % 3 == 0 ? " 4K" : "") + "\",\"category_id\":\"" +
               std::to_string(1 + n % categories) + "\",\"container_extension\":\"mp4\"}";
    }
    return out + "]";
}

// The second field of statm counts resident pages: 25,600 pages of 4,096 bytes make 100 MiB. It
// covers this process alone, not a child process. 0 means that no figure could be read.
double residentMiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// Both runs use the same account and differ only in the id. The login must match the one main()
// gives the fake server.
IptvSource sourceFor(const QString& id, const QString& server) {
    IptvSource::Fields f;
    f.id = id;
    f.type = IptvSourceType::xtream;
    f.name = QStringLiteral("Bench");
    f.serverUrl = server;
    f.username = QStringLiteral("alice");
    f.password = QStringLiteral("s3cret");
    f.vodEnabled = true;
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

// Gives the denominator of the final ratio. The job has its own profile id, apart from the
// library's "bench" profile.
double workerAlone(const bench::LibraryBenchEnv& env, const IptvSource& source) {
    SyncJob job;
    job.op = SyncOp::xtreamVod;
    job.profileId = QStringLiteral("worker");
    job.source = source;
    const bench::WorkerRun run = bench::runWorkerJob(env.workerProgram(), env.dataHome(), job);
    std::printf("  worker alone: %.0f ms, exit %d, %s\n", run.ms, run.exitCode, run.lastLine.constData());
    return run.ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Line buffering brings each line out as it is finished, even when stdout is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LibraryBenchEnv env({.workerProgram = QStringLiteral(ZELV_PROGRAM_PATH)});

    test::FakeXtreamServer xtream;
    xtream.setAccount("alice", "s3cret");
    // Ids 1 to 40 must cover the categories that titles() deals out below, 1 + n % 40.
    xtream.setVodCategories("[" + [] {
        std::string c;
        for (int i = 1; i <= 40; ++i)
            c += (i > 1 ? "," : "") + std::string("{\"category_id\":\"") + std::to_string(i) +
                 "\",\"category_name\":\"Films " + std::to_string(i) + "\"}";
        return c;
    }() + "]");
    xtream.setSeriesCategories(R"([{"category_id":"1","category_name":"Shows"}])");
    // ZELV_BENCH_ROWS sets another total (nine films to one series).
    const int total = bench::benchRows(100000);
    // Films take what the integer division leaves, so both lists add up to the total: 1,005 gives
    // 100 series and 905 films. The row check at the end relies on this.
    xtream.setVodStreams(titles(total - total / 10, "stream_id", "Film", 40));
    xtream.setSeries(titles(total / 10, "series_id", "Show", 1));
    std::printf("on-demand fetch of %s titles (nine films to one series)\n",
                bench::countLabel(total).c_str());

    // Runs before the library exists, so the two fetches never compete for the processor or the
    // server.
    const double alone = workerAlone(env, sourceFor(QStringLiteral("w"), xtream.baseUrl()));

    const QString folder = bench::runOnLoop(AppDocuments::profileDirectory(QStringLiteral("bench")));
    LibraryProviderOptions o;
    o.profileFolder = folder;
    o.syncClient.program = env.workerProgram();
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("bench"), std::nullopt, std::move(o));
    const IptvSource source = sourceFor(QStringLiteral("b"), xtream.baseUrl());
    // The source is set up before the timer starts, which keeps these calls out of the measured
    // time.
    lib->sources().setSources({source});
    lib->sources().markSourceListLoaded();
    lib->markHomeRevealSettled(QStringLiteral("bench"));

    bench::LoopProbe probe;
    QElapsedTimer t;
    t.start();
    bench::runOnLoop(lib->vod().prefetchXtreamOnDemand(source));
    // The fetch's fixed pause before its job is not the work measured.
    const double ours = double(t.nsecsElapsed()) / 1e6 - double(VodPrefetch::kPrefetchPause.count());
    // Stopped before the row count, so that query adds nothing to the lateness figures.
    probe.stop();
    const int64_t rows = bench::runOnLoop(lib->vodDb().countItems());
    // Read while the library is still alive, so what it holds after the fetch is counted.
    const double rss = residentMiB();
    std::printf("  through the library: %.0f ms (the 1 s pause left out), rows %lld\n", ours,
                static_cast<long long>(rows));
    std::printf("  ours / worker alone %.2f (target <= 1.20)\n", ours / alone);
    bench::printLateness("during the fetch", probe.lateness());
    std::printf("  resident memory after the fetch: %.0f MiB (target < 400 MiB, ours / limit %.2f)\n", rss,
                rss / 400.0);
    // Disposal runs to its end on the loop before the object is destroyed.
    bench::runOnLoop(lib->dispose());
    lib.reset();
    // Only the row count, films and series together, decides the exit code; the time and memory
    // targets are just printed.
    return rows == total ? 0 : 1;
}

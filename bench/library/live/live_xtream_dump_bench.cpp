// The live fill of a 100,000-channel Xtream account (200 categories, a third of the channels in
// families of three) through the library: the whole-catalogue job in the built program's worker
// role, then the first page of 50. The time to that first page is printed beside the same job
// line run by the worker alone, and the loop's lateness under the 5 ms loop probe (its longest
// gap less processor waits) beside an idle loop (limit 16 ms).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "bench_worker_job.h"

#include "ingest/sync_worker/sync_job.h"
#include "library/core/library_provider.h"
#include "library/live/live_categories.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "storage/stores/app_documents.h"
#include "support/fake_xtream_server.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace zelv;

constexpr int kCategories = 200;
constexpr int kRuns = 3;

std::string categoriesJson() {
    std::string out = "[";
    for (int i = 1; i <= kCategories; ++i)
        out += (i > 1 ? "," : "") + std::string("{\"category_id\":\"") + std::to_string(i) +
               "\",\"category_name\":\"Group " + std::to_string(i) + "\"}";
    return out + "]";
}

// The first third in families of three (HD, FHD, 4K); every channel has a guide id.
std::string streamsJson(int count) {
    static const char* const kTags[] = {" HD", " FHD", " 4K"};
    std::string out = "[";
    out.reserve(size_t(count) * 150);
    for (int i = 0; i < count; ++i) {
        const bool family = i < count / 3;
        // Vowels only: no number in a name reads as a quality tag.
        std::string name = "Channel ";
        for (int n = (family ? i / 3 : i) + 1; n > 0; n /= 5)
            name += "aeiou"[n % 5];
        if (family) name += kTags[i % 3];
        if (i) out += ',';
        out += "{\"num\":" + std::to_string(i + 1) + ",\"name\":\"" + name +
               "\",\"stream_type\":\"live\",\"stream_id\":" + std::to_string(i + 1) +
               ",\"stream_icon\":\"\",\"epg_channel_id\":\"ch" + std::to_string(i) + "\",\"category_id\":\"" +
               std::to_string(1 + (family ? i / 3 : i) % kCategories) +
               "\",\"tv_archive\":" + (i % 50 == 0 ? "1" : "0") + "}";
    }
    return out + "]";
}

IptvSource sourceFor(const QString& id, const QString& server) {
    IptvSource::Fields f;
    f.id = id;
    f.type = IptvSourceType::xtream;
    f.name = QStringLiteral("Bench");
    f.serverUrl = server;
    f.username = QStringLiteral("alice");
    f.password = QStringLiteral("s3cret");
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

QList<IptvCategory> categoriesOf(const QString& sourceId) {
    QList<IptvCategory> out;
    for (int i = 1; i <= kCategories; ++i) {
        IptvCategory::Fields c;
        c.id = QString::number(i);
        c.name = QStringLiteral("Group %1").arg(i);
        c.sourceId = sourceId;
        out.append(IptvCategory(c));
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LibraryBenchEnv env({.workerProgram = QStringLiteral(ZELV_PROGRAM_PATH)});

    // ZELV_BENCH_ROWS sets another count.
    const int total = bench::benchRows(100000);
    test::FakeXtreamServer xtream;
    xtream.setAccount("alice", "s3cret");
    xtream.setLiveCategories(categoriesJson());
    xtream.setLiveStreams(streamsJson(total));
    std::printf("Xtream live fill of %s channels in %d categories\n", bench::countLabel(total).c_str(),
                kCategories);

    // Each run on a profile of its own, so that every job writes; the two kinds alternate.
    bench::Runs ours, alone, job, page;
    bench::LatenessRuns lateness;
    qsizetype firstPage = 0;
    for (int run = 0; run < 2 * kRuns; ++run) {
        const bool library = (run % 2 == 0) == (run / 2 % 2 == 0);
        const QString profile = QStringLiteral("bench%1").arg(run);
        const QString sourceId = QStringLiteral("s%1").arg(run);
        const IptvSource source = sourceFor(sourceId, xtream.baseUrl());
        if (!library) {
            SyncJob line;
            line.op = SyncOp::xtreamLive;
            line.profileId = profile;
            line.source = source;
            line.liveCategories = categoriesOf(sourceId);
            const bench::WorkerRun w = bench::runWorkerJob(env.workerProgram(), env.dataHome(), line);
            if (w.exitCode != 0) std::printf("  worker exit %d: %s\n", w.exitCode, w.lastLine.constData());
            alone.values.push_back(w.ms);
            continue;
        }
        const QString folder = bench::runOnLoop(AppDocuments::profileDirectory(profile));
        LibraryProviderOptions o;
        o.profileFolder = folder;
        o.syncClient.program = env.workerProgram();
        auto lib = std::make_unique<LibraryProvider>(profile, std::nullopt, std::move(o));
        lib->sources().setSources({source});
        lib->sources().markSourceListLoaded();
        lib->live().categories().setList(categoriesOf(sourceId));
        lib->markHomeRevealSettled(QStringLiteral("bench"));

        bench::LoopProbe probe;
        const auto start = std::chrono::steady_clock::now();
        bench::runOnLoop(lib->live().runXtreamLivePrefetch(source));
        // The fill's fixed settle pause before its job is not the work measured.
        const double fill = bench::msSince(start) - double(LiveTheme::kPrefetchSettleDelay.count());
        const auto pageStart = std::chrono::steady_clock::now();
        const QList<MediaItem> first = bench::runOnLoop(lib->live().pages().pageLiveChannels({.limit = 50}));
        const double pageMs = bench::msSince(pageStart);
        probe.stop();
        lateness.add(probe.lateness());
        job.values.push_back(fill);
        page.values.push_back(pageMs);
        ours.values.push_back(fill + pageMs);
        firstPage = first.size();
        bench::runOnLoop(lib->dispose());
    }
    bench::printRuns("fill through the library", job);
    bench::printRuns("first page of 50 after it", page);
    bench::printBeside("time to the first page (the settle pause left out)", ours, "worker job alone", alone,
                       1.2);
    std::printf("  first page held %lld channels (target 50)\n", static_cast<long long>(firstPage));
    bench::printLateness("during the fill", lateness);
    return firstPage == 50 ? 0 : 1;
}

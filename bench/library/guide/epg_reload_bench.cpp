// The merged guide's reload of 1,000,000 programmes in four gzip feeds served by nginx on
// 127.0.0.1: from the end of the debounce to the new epgRevision, through the built program as
// the sync worker and in this process, beside the same job line run by the worker role alone
// (target <= 6 s, ours / worker <= 1.15), with the loop's lateness under the 5 ms loop probe
// (its longest gap less processor waits, beside an idle loop; limit 16 ms).
// Then the whole-body compare of two 32 MiB guides beside memcmp (target <= 5 ms), both
// starting with the bodies out of the caches.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "bench_worker_job.h"

#include "ingest/sync_worker/sync_job.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/sources/sources_theme.h"
#include "storage/epg/epg_program_db.h"
#include "storage/stores/app_documents.h"
#include "support/gzip_test.h"
#include "support/proxy_servers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimeZone>

#include <cstdio>
#include <cstring>

#include <emmintrin.h>

namespace {

using namespace zelv;

constexpr int kFeeds = 4;
constexpr int kChannelsPerFeed = 250;
constexpr int kPerChannel = 1000;
constexpr int kRuns = 3;
constexpr int64_t kSlotMs = 15 * 60 * 1000;

QByteArray stamp(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(u"yyyyMMddHHmmss").toLatin1() +
           " +0000";
}

// One feed: its channels' quarter-hour programmes from a day ago on.
QByteArray feedXml(int feed, int64_t startMs) {
    QByteArray out("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n");
    out.reserve(qsizetype(kChannelsPerFeed) * kPerChannel * 130);
    for (int c = 0; c < kChannelsPerFeed; ++c) {
        const QByteArray id = "f" + QByteArray::number(feed) + "c" + QByteArray::number(c);
        out += "<channel id=\"" + id + "\"><display-name>Channel " + id + "</display-name></channel>\n";
    }
    for (int c = 0; c < kChannelsPerFeed; ++c) {
        const QByteArray id = "f" + QByteArray::number(feed) + "c" + QByteArray::number(c);
        for (int i = 0; i < kPerChannel; ++i) {
            const int64_t start = startMs + int64_t(i) * kSlotMs;
            out += "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(start + kSlotMs) +
                   "\" channel=\"" + id + "\"><title>Show " + QByteArray::number((c * 31 + i) % 4999) +
                   "</title></programme>\n";
        }
    }
    out += "</tv>\n";
    return out;
}

// One guide source per feed.
QList<IptvSource> guideSources(const QStringList& feeds) {
    QList<IptvSource> out;
    for (qsizetype i = 0; i < feeds.size(); ++i) {
        IptvSource::Fields f;
        f.id = u"guide" + QString::number(i);
        f.type = IptvSourceType::xmltv;
        f.name = u"Guide " + QString::number(i);
        f.epgUrl = feeds[i];
        f.createdAt = DateTime::utc(2026, 1, 1);
        out.append(IptvSource(std::move(f)));
    }
    return out;
}

double workerAlone(const QString& program, const QString& dataHome, const QStringList& feeds) {
    SyncJob job;
    job.op = SyncOp::xmltvEpg;
    job.profileId = QStringLiteral("worker");
    job.epgUrls = feeds;
    const bench::WorkerRun run = bench::runWorkerJob(program, dataHome, job);
    if (run.exitCode != 0) std::printf("  worker alone: exit %d\n", run.exitCode);
    return run.ms;
}

struct Reload {
    double ms = 0;
    int64_t programmes = 0;
};

// A fresh profile each run, so every feed is cold.
Reload reloadOnce(const QString& program, const QString& profile, const QList<IptvSource>& sources,
                  bench::LatenessRuns& late) {
    const QString folder = bench::runOnLoop(AppDocuments::profileDirectory(profile));
    LibraryProviderOptions o;
    o.profileFolder = folder;
    o.syncClient.program = program;
    auto lib = std::make_unique<LibraryProvider>(profile, std::nullopt, std::move(o));
    lib->sources().setSources(sources);
    lib->sources().markSourceListLoaded();
    lib->markHomeRevealSettled(QStringLiteral("bench"));
    const int before = lib->epg().epgRevision();
    std::optional<double> revised;
    QElapsedTimer t;
    QObject::connect(&lib->epg(), &LibraryEpg::epgChanged, [&] {
        if (!revised && lib->epg().epgRevision() != before && lib->epg().epgDbProgramCount() > 0)
            revised = double(t.nsecsElapsed()) / 1e6;
    });
    bench::LoopProbe probe;
    t.start();
    bench::runOnLoop(lib->epg().reloadMergedXmltvEpgNow(QStringLiteral("bench")));
    probe.stop();
    late.add(probe.lateness());
    Reload r{revised.value_or(double(t.nsecsElapsed()) / 1e6), lib->epg().epgDbProgramCount()};
    bench::runOnLoop(lib->dispose());
    return r;
}

// Takes the bytes out of every cache level. In a reload the stored body was fetched long ago
// and the compare runs on a thread that wrote neither body, so each run of ours and of the
// limit starts from memory alike, not from the caches of the thread that just wrote them.
void evict(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size(); i += 64)
        _mm_clflush(bytes.constData() + i);
    _mm_mfence();
}

void compareBench() {
    constexpr qsizetype kBytes = 32LL * 1024 * 1024;
    constexpr int kCompares = 9;
    QByteArray a(kBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < kBytes; ++i)
        a[i] = char('a' + i % 23);
    QByteArray b(a.constData(), a.size()); // equal, but not shared
    volatile int sink = 0;
    bench::Runs limit;
    bench::Runs ours;
    bool same = true;
    // Taken in turns, so both see the machine alike.
    for (int i = 0; i < kCompares; ++i) {
        evict(a);
        evict(b);
        auto start = std::chrono::steady_clock::now();
        sink = std::memcmp(a.constData(), b.constData(), size_t(kBytes));
        limit.values.push_back(bench::msSince(start));
        evict(a);
        evict(b);
        start = std::chrono::steady_clock::now();
        same = bench::runOnLoop(LibraryEpg::epgBytesLikelySame(a, b)) && same;
        ours.values.push_back(bench::msSince(start));
    }
    (void)sink;
    bench::printBeside(same ? "epgBytesLikelySame, two equal 32 MiB bodies"
                            : "epgBytesLikelySame, two equal 32 MiB bodies (WRONG: not same)",
                       ours, "limit: memcmp, bodies out of the caches alike", limit, 1.5);
    std::printf("  (target <= 5 ms: median %.2f ms)\n", ours.median());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!test::NginxServer::isInstalled()) {
        std::fprintf(stderr, "nginx is not installed\n");
        return 1;
    }
    bench::LibraryBenchEnv env({.workerProgram = QStringLiteral(ZELV_PROGRAM_PATH)});

    test::NginxServer nginx;
    const int64_t startMs = QDateTime::currentMSecsSinceEpoch() - 24LL * 3600 * 1000;
    QStringList feeds;
    qint64 gzBytes = 0;
    for (int f = 0; f < kFeeds; ++f) {
        const QString name = QStringLiteral("guide%1.xml.gz").arg(f);
        const QByteArray body = test::gzip(feedXml(f, startMs));
        gzBytes += body.size();
        QFile out(nginx.root() + u'/' + name);
        if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size()) return 1;
        feeds.append(nginx.url(name));
    }
    const int64_t total = int64_t(kFeeds) * kChannelsPerFeed * kPerChannel;
    std::printf("guide reload of %s programmes in %d gzip feeds (%.1f MiB on the wire)\n",
                bench::countLabel(total).c_str(), kFeeds, double(gzBytes) / 1048576.0);

    bench::Runs alone;
    for (int i = 0; i < kRuns; ++i)
        alone.values.push_back(workerAlone(
            env.workerProgram(), env.dataHome() + QStringLiteral("/w") + QString::number(i), feeds));

    const QList<IptvSource> sources = guideSources(feeds);
    int failures = 0;
    for (const bool inProcess : {false, true}) {
        if (inProcess)
            qputenv("ZELV_SYNC_INPROCESS", "1");
        else
            qunsetenv("ZELV_SYNC_INPROCESS");
        bench::Runs ours;
        bench::LatenessRuns late;
        for (int i = 0; i < kRuns; ++i) {
            const Reload r =
                reloadOnce(env.workerProgram(), QStringLiteral("%1%2").arg(inProcess ? u"in" : u"oop").arg(i),
                           sources, late);
            ours.values.push_back(r.ms);
            if (r.programmes != total) {
                std::printf("  run %d stored %lld programmes, not %lld\n", i,
                            static_cast<long long>(r.programmes), static_cast<long long>(total));
                ++failures;
            }
        }
        const char* title = inProcess ? "reload, in this process, debounce end to epgRevision"
                                      : "reload, the built program as worker, debounce end to epgRevision";
        bench::printBeside(title, ours, "limit: the worker's job alone", alone, 1.15);
        std::printf("  (target <= 6000 ms: median %.0f ms)\n", ours.median());
        bench::printLateness("during the reload", late);
    }
    qunsetenv("ZELV_SYNC_INPROCESS");

    compareBench();
    return failures == 0 ? 0 : 1;
}

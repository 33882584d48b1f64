// A 50,000-entry custom catalogue (about 35 MB: films with two versions, series with a season,
// live rows) served by nginx on 127.0.0.1 and synced by the library as a catalogue source: the
// time from the end of its download to its films committed and listed (limit 2 s), the whole
// sync, and the event loop's lateness throughout under the loop probe (limit one 16 ms frame).

#include "base/log_hook.h"
#include "bench_custom_catalog.h"
#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_provider.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/proxy_servers.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>

using namespace zelv;
using namespace zelv::bench;

namespace {

const int kRuns = std::getenv("ZELV_BENCH_RUNS") ? std::atoi(std::getenv("ZELV_BENCH_RUNS")) : 3;

// Gathers the figures of all runs. downloadToListed can hold fewer values than sync, since a run
// adds to it only when its download was seen and films were listed.
struct Figures {
    Runs downloadToListed, sync;
    LatenessRuns lateness;
    QString error{};
};

// Makes one complete sync with a provider of its own and adds the result to f. The options come by
// value because they are moved into the provider, while the caller keeps its copy for the next
// run.
void runOnce(LibraryProviderOptions options, const QString& url, Figures& f) {
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, std::move(options));
    lib.markHomeRevealSettled(QStringLiteral("bench"));
    IptvSource::Fields fields;
    fields.id = QStringLiteral("catalogue");
    fields.type = IptvSourceType::custom;
    fields.name = QStringLiteral("Bench");
    fields.playlistUrl = url;
    fields.createdAt = DateTime::utc(2026, 1, 1);
    // The source has to be registered before the sync, which looks it up by its id.
    lib.sources().setSources({IptvSource(std::move(fields))});

    // The client logs the root's size as soon as its body is in, before the parse.
    std::optional<std::chrono::steady_clock::time_point> downloaded;
    // A first value for log lines that arrive before the sync; it is set again just before the
    // timed part, and the handler reads it by reference.
    auto start = std::chrono::steady_clock::now();
    // Declared ahead of the handler, which captures it by reference and passes messages on to it
    // once the assignment has filled it.
    LogHandler previous;
    previous = setLogHandler([&](LogLevel level, QStringView tag, const QString& message) {
        // Only the first matching message sets the time; later ones leave it as it is.
        if (!downloaded && tag == u"catalog" && message.startsWith(u"fetchRoot status="))
            downloaded = std::chrono::steady_clock::now();
        // An earlier handler still gets every message. Without one, the messages are printed only
        // when ZELV_BENCH_LOG is set.
        if (previous)
            previous(level, tag, message);
        else if (qEnvironmentVariableIsSet("ZELV_BENCH_LOG"))
            std::printf("  %8.1f ms  %s: %s\n", msSince(start), qPrintable(tag.toString()),
                        qPrintable(message));
    });
    LoopProbe probe;
    start = std::chrono::steady_clock::now();
    runOnLoop(
        lib.sync().syncSource(QStringLiteral("catalogue"), false, QStringLiteral("bench"), false, true));
    VodPageQuery page;
    page.limit = 60;
    page.sourceId = QStringLiteral("catalogue");
    // Reading the first page is part of the measured time, so the clock stops only when the films
    // can be read back from the database.
    const QList<MediaItem> listed = runOnLoop(lib.vodDb().pageItems(page));
    const auto end = std::chrono::steady_clock::now();
    probe.stop();
    // The handler refers to locals of this function, so it must be taken out before they go.
    setLogHandler(previous);
    f.sync.values.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    // With the body in after 400 ms and the page read at 1500 ms, the run adds 1500 to sync and
    // 1100 here. A run that lists nothing adds only to sync.
    if (downloaded && !listed.isEmpty())
        f.downloadToListed.values.push_back(
            std::chrono::duration<double, std::milli>(end - *downloaded).count());
    f.lateness.add(probe.lateness());
    // Read again after the sync, since the counts come from the stored source and not from the
    // page of at most 60 items.
    const IptvSource stored = *lib.sources().sourceById(QStringLiteral("catalogue"));
    std::printf("  run: films and series %lld, live %lld, listed %lld, error %s\n",
                static_cast<long long>(stored.vodCount()), static_cast<long long>(stored.channelCount()),
                static_cast<long long>(listed.size()),
                lib.sync().error() ? qPrintable(*lib.sync().error()) : "none");
    runOnLoop(lib.dispose());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!zelv::test::NginxServer::isInstalled()) {
        std::printf("nginx is not installed\n");
        return 1;
    }
    LibraryBenchEnv env(false);
    NetworkSettings settings;
    // The settings are installed before the first provider exists, so the clients of all runs are
    // created under them.
    settings.dohResolvers.clear();
    NetworkSettings::install(settings);
    LibraryProviderOptions options;
    options.imageCache = env.images();
    options.createDirectClient = [] { return createDnsFallbackHttpClient(); };

    zelv::test::NginxServer nginx;
    const int count = benchRows(50000);
    {
        // The block ends before the first run: the file is then closed, with its last bytes
        // flushed for nginx to serve, and the document's memory is released.
        const std::string document = benchCatalogueDocument(count);
        QFile file(nginx.root() + QStringLiteral("/catalog.json"));
        file.open(QIODevice::WriteOnly);
        file.write(document.data(), qint64(document.size()));
        std::printf("catalogue: %d entries, %.1f MB, served by nginx on 127.0.0.1\n", count,
                    double(document.size()) / 1e6);
    }
    Figures f;
    for (int i = 0; i < kRuns; ++i) {
        // A folder of its own for each run (run0, run1, run2) keeps a sync from finding the
        // catalogue stored by the one before.
        options.profileFolder = env.path() + QStringLiteral("/run") + QString::number(i);
        runOnce(options, nginx.url(QStringLiteral("catalog.json")), f);
    }
    std::printf("sync of the catalogue (%d runs, each on a fresh profile)\n", kRuns);
    printRuns("whole sync, to the first page read", f.sync);
    // Empty when no run saw both the end of the download and a listed film.
    if (!f.downloadToListed.values.empty()) {
        printRuns("end of download to films listed", f.downloadToListed);
        std::printf("  limit: under 2000 ms\n");
    }
    printLateness("whole sync", f.lateness);
    // A peak for the whole process, so building the document counts too.
    std::printf("peak RSS %.1f MiB\n", peakRssKiB() / 1024.0);
    NetworkSettings::restoreDefaults();
    return 0;
}

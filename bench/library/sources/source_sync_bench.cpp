// Add and sync of a generated 100,000-entry playlist (70,000 channels, 30,000 films) served by
// nginx on 127.0.0.1: the time of each phase (download, parse, live write, on-demand write),
// the time from the end of the download to the channels being listed (target under 2 s) and to
// a search asked then being answered (limit 2 s: the full-text index comes after the list), the
// peak resident size, and the event loop's lateness under the loop probe (target under one
// 16 ms frame).
//
// Then re-syncs as the sources screen's "Sync now" starts them, of a provider-shaped playlist of
// 100,000 and of 400,000 channels (ZELV_BENCH_RESYNC: the sizes, comma-separated): the first add,
// a re-sync of the same bytes and one with a tenth of the entries changed, each from the end of
// its download to the channels listed and whole, beside a plain SQLite load of the same rows in
// the same program, with the loop's lateness quiet and with every other processor busy.
// Arguments "add" or "resync" run only that part; ZELV_BENCH_QUIET_ONLY leaves the loaded runs
// out.

#include "bench_busy_processors.h"
#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_live_plain_load.h"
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
#include "models/iptv/sync_reasons.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/app_documents.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/proxy_servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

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

// ---- re-syncs ----

// A provider's playlist of `channels` live entries, short enough for 400,000 of them to stay
// under the download's cap: tvg ids and logos, "Country | Genre" groups, catch-up days, country
// prefixes, quality suffixes (every channel in two qualities), credentials in the stream paths.
// The second edition changes a tenth of the entries: their logos and catch-up days, and one in
// ten of those its title (so its id) too.
QByteArray providerPlaylist(int channels, bool secondEdition) {
    static const char* const kCountries[] = {"UK", "FR", "DE", "ES", "IT", "PL", "TR", "NL"};
    static const char* const kGenres[] = {"News", "Sport", "Movies", "Kids", "Music", "Docs", "Series"};
    QByteArray out("#EXTM3U\n");
    out.reserve(qsizetype(channels) * 150);
    for (int i = 0; i < channels; ++i) {
        const int base = i / 2;
        const bool changed = secondEdition && i % 10 == 3;
        const QByteArray country(kCountries[base % 8]);
        const QByteArray b = QByteArray::number(base);
        const QByteArray n = QByteArray::number(i);
        out += "#EXTINF:-1 tvg-id=\"" + b + "." + country.toLower() + "\" tvg-logo=\"http://l.test/" +
               (changed ? "2/" : "") + n + ".png\" group-title=\"" + country + " | " +
               kGenres[(base / 8) % 7] + "\" catchup-days=\"" + (changed ? "3" : "7") + "\"," + country +
               ": Ch " + b + (i % 2 ? " FHD" : " HD") + (changed && i % 100 == 3 ? " New" : "") +
               "\nhttp://p.test:8080/u1/p1/" + n + "\n";
    }
    return out;
}

struct SyncFigures {
    double ms = 0;
    std::optional<double> downloadToListedMs{}, downloadToDoneMs{};
    Lateness lateness{};
};

// Notes when a page of the source's channels is read after its rows changed.
QCoro::Task<> notePageRead(LibraryProvider* lib, QString sourceId, std::optional<TimePoint>* listed) {
    LivePageQuery q;
    q.sourceId = sourceId;
    q.limit = 60;
    const QList<LiveListingEntry> page = co_await lib->liveDb().pageListings(q);
    if (!page.isEmpty() && !*listed) *listed = std::chrono::steady_clock::now();
}

// A re-sync as "Sync now" on the sources screen starts it.
SyncFigures resyncOnce(LibraryProvider& lib, const QString& id) {
    SyncFigures out;
    std::optional<TimePoint> downloaded, listed;
    const auto status = QObject::connect(&lib, &LibraryCore::sourceSyncStatusChanged, [&](const QString& s) {
        if (!downloaded && lib.syncStatusFor(s) == lib.uiL10n().sourceSyncParsingPlaylist())
            downloaded = std::chrono::steady_clock::now();
    });
    const auto changed = QObject::connect(&lib.live(), &LiveTheme::liveDbChanged, [&] {
        if (downloaded && !listed) lib.taskScope().start(notePageRead(&lib, id, &listed));
    });
    LoopProbe probe;
    const auto start = std::chrono::steady_clock::now();
    runOnLoop(lib.sync().syncSource(id, false, kSyncReasonManual, true));
    const auto done = std::chrono::steady_clock::now();
    out.ms = msSince(start);
    probe.stop();
    out.lateness = probe.lateness();
    runOnLoop(lib.liveDb().writesDone());
    QObject::disconnect(status);
    QObject::disconnect(changed);
    if (downloaded) {
        out.downloadToDoneMs = std::chrono::duration<double, std::milli>(done - *downloaded).count();
        if (listed)
            out.downloadToListedMs = std::chrono::duration<double, std::milli>(*listed - *downloaded).count();
    }
    return out;
}

struct ResyncFigures {
    Runs addWhole, addListed, sameWhole, sameDone, changedWhole, changedListed, changedDone;
    LatenessRuns addLate, sameLate, changedLate;
};

void addOptional(Runs& runs, const std::optional<double>& value) {
    if (value) runs.values.push_back(*value);
}

// The rows a sync of these bytes writes, as the plan the parse makes of them.
LiveIngestPlan livePlanOf(QByteArray bytes) {
    M3uIngestResult parsed = runOnLoop(ingestM3uBytesInIsolate(std::move(bytes), QStringLiteral("plain")));
    return std::move(parsed.live);
}

void printOptionalRuns(const char* label, const Runs& runs) {
    if (runs.values.empty())
        std::printf("  %-34s not seen\n", label);
    else
        printRuns(label, runs);
}

void printBesidePlain(const char* label, const Runs& ours, const Runs& plain, double target) {
    if (ours.values.empty()) return;
    std::printf("  %-34s median %9.2f ms, plain load %9.2f ms, ours / plain %.2f (target <= %.2f)\n", label,
                ours.median(), plain.median(), ours.median() / plain.median(), target);
}

void runResyncs(const LibraryProviderOptions& base, const QString& folder, zelv::test::NginxServer& nginx,
                int channels, int runs, bool loaded) {
    const QByteArray first = providerPlaylist(channels, false);
    const QByteArray second = providerPlaylist(channels, true);
    const QString name = u"resync-" + QString::number(channels) + u".m3u";
    const QString file = nginx.root() + u'/' + name;
    auto serve = [&file](const QByteArray& bytes) {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    std::printf("\nre-sync of %s channels (%.1f MiB), %s, %d runs on fresh profiles\n",
                countLabel(channels).c_str(), double(first.size()) / 1048576.0,
                loaded ? "every other processor busy" : "quiet", runs);
    ResyncFigures f;
    for (int i = 0; i < runs; ++i) {
        serve(first);
        LibraryProviderOptions options = base;
        options.profileFolder =
            folder + u"/resync-" + QString::number(channels) + (loaded ? u"-l" : u"-q") + QString::number(i);
        std::optional<BusyProcessors> busy;
        if (loaded) busy.emplace();
        const SourceAddSync added = addAndSyncM3uSource(options, nginx.url(name), [&](LibraryProvider& lib) {
            const QString id = lib.sources().sources().first().id();
            const SyncFigures same = resyncOnce(lib, id);
            f.sameWhole.values.push_back(same.ms);
            addOptional(f.sameDone, same.downloadToDoneMs);
            f.sameLate.add(same.lateness);
            serve(second);
            const SyncFigures changed = resyncOnce(lib, id);
            f.changedWhole.values.push_back(changed.ms);
            addOptional(f.changedListed, changed.downloadToListedMs);
            addOptional(f.changedDone, changed.downloadToDoneMs);
            f.changedLate.add(changed.lateness);
            const IptvSource stored = *lib.sources().sourceById(id);
            std::printf("  run: channels=%lld error=%s\n", static_cast<long long>(stored.channelCount()),
                        lib.sync().error() ? qPrintable(*lib.sync().error()) : "none");
        });
        f.addWhole.values.push_back(added.ms);
        addOptional(f.addListed, added.downloadToListedMs);
        f.addLate.add(added.lateness);
    }

    // The plain loads of the same rows, on fresh files of the live database's own schema.
    QTemporaryDir dir;
    QString pristine;
    {
        LiveChannelDb fresh(QStringLiteral("bench"), dir.path());
        runOnLoop(fresh.ensureOpen());
        pristine = fresh.filePath();
        fresh.dispose();
    }
    const QString path = QDir(dir.path()).filePath(QStringLiteral("plain.db"));
    const LiveIngestPlan firstPlan = livePlanOf(first);
    const LiveIngestPlan secondPlan = livePlanOf(second);
    const std::vector<const LiveChannelRow*> firstListed = listedChannels(firstPlan);
    const std::vector<const LiveChannelRow*> secondListed = listedChannels(secondPlan);
    std::printf("  plain SQLite loads of the rows:\n");
    const Runs plainFirst = plainLoadLimit(pristine, path, kLiveLoadedTables, runs, [&](SqliteDb& db) {
        insertLivePlainly(db, firstPlan, firstListed);
    });
    const Runs plainSecond = plainLoadLimit(pristine, path, kLiveLoadedTables, runs, [&](SqliteDb& db) {
        insertLivePlainly(db, secondPlan, secondListed);
    });

    printRuns("first add, whole", f.addWhole);
    printOptionalRuns("first add, download end to listed", f.addListed);
    printRuns("same bytes re-synced, whole", f.sameWhole);
    printOptionalRuns("same bytes, download end to done", f.sameDone);
    printRuns("a tenth changed, whole", f.changedWhole);
    printOptionalRuns("a tenth changed, download to listed", f.changedListed);
    printOptionalRuns("a tenth changed, download to done", f.changedDone);
    std::printf("  same bytes re-synced / first add (whole) %.2f (target <= 1.30)\n",
                f.sameWhole.median() / f.addWhole.median());
    std::printf("  a tenth changed / first add (whole)      %.2f (target <= 1.30)\n",
                f.changedWhole.median() / f.addWhole.median());
    printBesidePlain("first add, download to listed", f.addListed, plainFirst, 1.3);
    printBesidePlain("a tenth changed, download to listed", f.changedListed, plainSecond, 1.3);
    printBesidePlain("a tenth changed, download to done", f.changedDone, plainSecond, 1.3);
    printLateness("first add", f.addLate);
    printLateness("same bytes re-synced", f.sameLate);
    printLateness("a tenth changed", f.changedLate);
    if (!f.changedListed.values.empty()) {
        const std::string label = countLabel(channels) + " channels, a tenth changed: download end to listed";
        printGrowthFigure(label.c_str(), f.changedListed.median());
    }
    QFile::remove(file);
}

std::vector<int> resyncSizes() {
    std::vector<int> out;
    const QByteArray text = qgetenv("ZELV_BENCH_RESYNC");
    for (const QByteArray& piece : (text.isEmpty() ? QByteArray("100000,400000") : text).split(','))
        if (const int n = piece.trimmed().toInt(); n > 0) out.push_back(n);
    return out;
}

// The runs of a re-sync: ZELV_BENCH_RUNS when set to a positive number.
int benchRuns(int fallback) {
    const int n = qEnvironmentVariableIntValue("ZELV_BENCH_RUNS");
    return n > 0 ? n : fallback;
}

void printAddFigures(const Figures& f) {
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

    const QStringList args = app.arguments().mid(1);
    const bool add = args.isEmpty() || args.contains(QStringLiteral("add"));
    const bool resync = args.isEmpty() || args.contains(QStringLiteral("resync"));
    Figures f;
    for (int i = 0; add && i < kRuns; ++i)
        runOnce(options, env.path() + QStringLiteral("/run") + QString::number(i),
                nginx.url(QStringLiteral("big.m3u")), f);
    if (add) printAddFigures(f);
    if (resync) {
        const int runs = benchRuns(kRuns);
        for (const int channels : resyncSizes())
            for (const bool loaded : {false, true})
                if (!loaded || !qEnvironmentVariableIsSet("ZELV_BENCH_QUIET_ONLY"))
                    runResyncs(options, env.path(), nginx, channels, runs, loaded);
    }
    std::printf("peak RSS %.1f MiB\n", peakRssKiB() / 1024.0);

    NetworkSettings::restoreDefaults();
    return 0;
}

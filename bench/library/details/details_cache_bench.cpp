// The details theme's hot paths, each beside a limit measured in the same program on the same
// input:
// - itemById over 100,000 catalogue items (target <= 2 us a lookup) beside a plain hash lookup;
// - the write-behind flush of 5,000 details records to the preference file on disk: its time on
//   the loop (target <= 1 ms) and the loop's lateness meanwhile (<= 16 ms), and the encode it
//   runs on a worker (the trim to the newest records and the JSON) beside the JSON writer alone;
// - seriesShellForEpisode for 200 history items over 100,000 catalogue items beside a plain scan
//   of the catalogue for each item.

#include "base/json.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "storage/stores/app_documents.h"

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <cstdio>
#include <optional>
#include <random>

using namespace zelv;
using zelv::bench::runOnLoop;

namespace {

// Times id lookups, the match from episode to series and the details flush, and prints them with
// reference figures. main builds the catalogue once and gives it to one provider that both lookup
// benches share; that provider is disposed before the flush bench opens one of its own per run.
// Each lookup bench makes a first call outside the timing, so the index build does not fall into
// the runs. The sums of hits, shells and bytes are printed, which also keeps the timed loops'
// results in use.
constexpr int kCatalogItems = 100000;
constexpr int kLookups = 200000;
constexpr int kHistoryItems = 200;
constexpr int kRuns = 7;

// benchShells relies on two things here: the stream id is the bare index, and an index divisible
// by five is a series. Item 10 is a series with stream id 10; item 11 is a film.
MediaItem catalogItem(int i) {
    const QString n = QString::number(i);
    MediaItem::Data d;
    d.id = QStringLiteral("xtream-vod-3f1c2a9e-") + n;
    d.title = QStringLiteral("The Long Title of Title ") + n;
    d.playUrl = QStringLiteral("http://provider.example.com:8080/movie/") + n + QStringLiteral(".mkv");
    d.kind = i % 5 ? MediaKind::vod : MediaKind::series;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = QStringLiteral("3f1c2a9e-8b7d-4c55-9e21-100001");
    d.streamId = n;
    d.tmdbId = 100000 + i;
    d.group = QStringLiteral("Group ") + QString::number(i % 40);
    return MediaItem(std::move(d));
}

// The update time grows by a second per index, so a higher index is a newer record. benchFlush
// moves the base time back to make records older than the rest.
MediaDetails detailsRecord(int i, DateTime at) {
    const QString n = QString::number(i);
    return MediaDetails(
        {.id = QStringLiteral("tmdb-movie-") + n,
         .title = QStringLiteral("Film ") + n,
         .mediaItemId = QStringLiteral("xtream-vod-3f1c2a9e-") + n,
         .tmdbId = 1000 + i,
         .plot = QStringLiteral("A young woman decides to change the lives of those around her."),
         .genres = {QStringLiteral("Comedy"), QStringLiteral("Romance")},
         .rating = 7.9,
         .year = 2001,
         .cast = {CastMember(
                      {.name = QStringLiteral("Audrey Tautou"), .character = QStringLiteral("Amélie")}),
                  CastMember({.name = QStringLiteral("Mathieu Kassovitz"), .order = 1})},
         .updatedAt = at.addSeconds(i)});
}

LibraryProviderOptions optionsFor(const QString& folder, ZelvImageCache* images) {
    LibraryProviderOptions o;
    o.profileFolder = folder;
    o.imageCache = images;
    return o;
}

void benchItemById(LibraryProvider& lib, const QList<MediaItem>& catalog) {
    QHash<QString, MediaItem> plain;
    for (const MediaItem& m : catalog)
        plain.insert(m.id(), m);
    // The fixed seed draws the same ids on each start, so figures from two starts compare the same
    // work.
    std::mt19937 rng(7);
    QStringList ids;
    // Ids are drawn from the catalogue itself, so both sides look up keys that exist. The
    // catalogue must not be empty, as the remainder would then divide by zero.
    for (int i = 0; i < kLookups; ++i)
        ids.append(catalog[int(rng() % uint32_t(catalog.size()))].id());
    DetailsCache& cache = lib.details().cache();
    cache.itemById(ids.first()); // the index is built once
    size_t hits = 0;
    const bench::Runs ours = bench::timeRuns(kRuns, [&](int) {
        for (const QString& id : ids)
            hits += cache.itemById(id) ? 1 : 0;
    });
    const bench::Runs limit = bench::timeRuns(kRuns, [&](int) {
        for (const QString& id : ids)
            hits += plain.contains(id) ? 1 : 0;
    });
    // Turns the median of a run from milliseconds into microseconds per lookup: 40 ms over 200,000
    // lookups is 0.2 us.
    const double perLookupUs = ours.median() * 1000.0 / kLookups;
    bench::printBeside("itemById over 100,000 items, 200,000 lookups", ours, "plain hash lookup", limit, 4.0);
    std::printf("  %.3f us a lookup (limit 2 us), %zu hits, index builds %d\n", perLookupUs, hits,
                cache.itemIndexBuilds());
}

// Works in two parts. The first flushes through a provider and watches the loop; the second calls
// the trim and the JSON writer directly on this thread, using the map the first part leaves
// behind.
void benchFlush(const QString& folder, ZelvImageCache* images) {
    const DateTime at = DateTime::utc(2026, 1, 1);
    DetailsMap map;
    for (int i = 0; i < DetailsCache::kSavedRecords; ++i)
        map.insert(QStringLiteral("tmdb-movie-") + QString::number(i), detailsRecord(i, at));

    bench::Runs onLoop;
    bench::LatenessRuns late;
    for (int r = 0; r < kRuns; ++r) {
        LibraryProvider lib(QStringLiteral("p1"), std::nullopt, optionsFor(folder, images));
        lib.details().cache().installStored({});
        // The key stays the same, so each run replaces this record and the map does not grow from
        // run to run.
        map.insert(QStringLiteral("run"), detailsRecord(r, at)); // something new to write each run
        lib.details().cache().setDetailsCache(map);
        lib.schedulePersist(PersistTarget::detailsCache);
        bench::LoopProbe probe;
        // What the flush does on the loop before its work goes to the worker.
        QElapsedTimer start;
        start.start();
        // A QCoro task starts at once and runs until it first suspends, so the time read on the
        // next line is the loop's share up to that point. Work done on the loop after a resume is
        // not in it, but can show in the probe's lateness.
        QCoro::Task<> flush = lib.flushPendingWrites();
        onLoop.values.push_back(double(start.nsecsElapsed()) / 1e6);
        // The task is moved in and run to its end here, before the probe stops and the provider is
        // disposed.
        runOnLoop(std::move(flush));
        probe.stop();
        late.add(probe.lateness());
        runOnLoop(lib.dispose());
    }
    std::printf("flush of %lld details records\n", static_cast<long long>(DetailsCache::kSavedRecords));
    bench::printRuns("on the loop (limit 1 ms)", onLoop);
    bench::printLateness("the flush", late);

    // The worker's encode: the trim to the newest records, then the JSON, beside the writer alone.
    DetailsMap over = map;
    // These 50 records lie between 100,000 and 99,951 seconds before the base time, while those in
    // the map are at or after it. They are thus the oldest, the ones a trim to the newest has to
    // drop first.
    for (int i = 0; i < 50; ++i)
        over.insert(QStringLiteral("old-") + QString::number(i), detailsRecord(i, at.addSeconds(-100000)));
    // The writer is local, so each call starts from an empty buffer and pays for its growth on
    // both sides of the comparison.
    auto write = [](const DetailsMap& m) {
        JsonWriter w;
        w.beginObject();
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            w.key(it.key());
            it.value().writeJson(w);
        }
        w.endObject();
        return w.text().size();
    };
    size_t bytes = 0;
    // The trim is called inside the timed function, so its cost counts here; the reference below
    // writes the map without it.
    const bench::Runs ours = bench::timeRuns(
        kRuns, [&](int) { bytes += write(DetailsCache::newestRecords(over, DetailsCache::kSavedRecords)); });
    const bench::Runs limit = bench::timeRuns(kRuns, [&](int) { bytes += write(map); });
    bench::printBeside("encode of 5,050 records kept to 5,000 (on the worker)", ours,
                       "JSON writer alone (5,000)", limit, 1.5);
    std::printf("  %zu bytes written in all\n", bytes);
}

void benchShells(LibraryProvider& lib, const QList<MediaItem>& catalog) {
    QList<MediaItem> history;
    for (int i = 0; i < kHistoryItems; ++i) {
        // Steps of 499 spread the episodes over the catalogue, and dividing and multiplying by
        // five rounds down to a series. Item 3 gives 1497, then 1495. The last, 199, gives 99301,
        // then 99300, so the targets reach nearly to the end of the list.
        const int series = (i * 499) % kCatalogItems / 5 * 5; // a series of the catalogue
        history.append(MediaItem({.id = QStringLiteral("ep-") + QString::number(i),
                                  .title = QStringLiteral("Episode ") + QString::number(i % 10 + 1),
                                  .playUrl = QStringLiteral("http://provider.example.com/series/") +
                                             QString::number(i) + QStringLiteral(".mkv"),
                                  .kind = MediaKind::vod,
                                  .origin = MediaOrigin::iptvXtream,
                                  .subtitle = QStringLiteral("Show · S1 E2"),
                                  .seasonNumber = 1,
                                  .episodeNumber = i % 10 + 1,
                                  .seriesId = QString::number(series)}));
    }
    EpisodeNavigation& nav = lib.details().navigation();
    size_t found = 0;
    nav.seriesShellForEpisode(history.first());
    const bench::Runs ours = bench::timeRuns(kRuns, [&](int) {
        for (const MediaItem& item : history)
            found += nav.seriesShellForEpisode(item) ? 1 : 0;
    });
    // The plain scan: the first catalogue series with that stream id, per item.
    const bench::Runs scan = bench::timeRuns(kRuns, [&](int) {
        // The break leaves the inner loop alone, so an episode adds at most one to the count, as
        // in the indexed version. The cost grows with the series' place in the list.
        for (const MediaItem& item : history)
            for (const MediaItem& m : catalog)
                if (m.kind() == MediaKind::series && m.streamId() == item.seriesId()) {
                    ++found;
                    break;
                }
    });
    bench::printBeside("seriesShellForEpisode, 200 history items over 100,000 catalogue items", ours,
                       "plain scan per item", scan, 1.0);
    std::printf("  %zu shells found, index builds %d\n", found, nav.seriesIndexBuilds());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zelv::bench::LibraryBenchEnv env(true);
    const QString folder = runOnLoop(AppDocuments::profileDirectory(QStringLiteral("p1")));
    // Declared before the provider, so the scheduler is still there when the provider is
    // destroyed.
    RecordingFrameScheduler scheduler;
    ScopedFrameScheduler frames(scheduler);

    QList<MediaItem> catalog;
    catalog.reserve(kCatalogItems);
    for (int i = 0; i < kCatalogItems; ++i)
        catalog.append(catalogItem(i));
    {
        LibraryProvider lib(QStringLiteral("p1"), std::nullopt, optionsFor(folder, env.images()));
        // The benches get the same list beside the provider, so the reference figures come from
        // the items the provider indexes.
        lib.setCatalog(catalog);
        benchItemById(lib, catalog);
        benchShells(lib, catalog);
        runOnLoop(lib.dispose());
    }
    benchFlush(folder, env.images());
    return 0;
}

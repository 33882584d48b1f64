// The library state object's hot paths: a flood of notifications within one frame, a stream
// of status changes over many sources, and the write-behind flush of the two largest sections
// (a 5,000-item history and a 2,000-entry details cache) to the preference file on disk while
// the loop probe measures how late the event loop gets (target: under one 16 ms frame).

#include "base/json.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "foundation/async/timer_source.h"
#include "foundation/host/platform_directories.h"
#include "foundation/images/zelv_image_cache.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/secret_store.h"
#include "storage/stores/sqlite_preference_store.h"

#include "bench_library_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace zelv;

namespace {

// Measures three paths of a LibraryProvider and prints the figures; the exit code does not depend
// on them. main makes one environment and hands its profile folder and image cache to each bench,
// which builds its own provider and disposes it on the loop before it goes out of scope. The first
// two benches stand on a recording frame scheduler, and the second also on a fake clock, so frames
// and time move there when the code says so. The flush bench waits on the real event loop.
constexpr int kNotifies = 100000;
constexpr int kStatusChanges = 10000;
constexpr int kStatusSources = 20;
constexpr int kHistoryItems = 5000;
constexpr int kDetailsEntries = 2000;
constexpr int kFlushRuns = 5;

using zelv::bench::runOnLoop;

// The index alone decides the varying fields, so the same 5,000 items come out on each start.
// Every fourth item, from 0, is a series, which makes 1,250 of them.
MediaItem historyItem(int i) {
    const QString n = QString::number(i);
    MediaItem::Data d;
    d.id = QStringLiteral("xtream-vod-3f1c2a9e-") + n;
    d.title = QStringLiteral("The Long Title of Film ") + n;
    d.playUrl = QStringLiteral("http://provider.example.com:8080/movie/") + n + QStringLiteral(".mkv");
    d.kind = i % 4 ? MediaKind::vod : MediaKind::series;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = QStringLiteral("3f1c2a9e-8b7d-4c55-9e21-100001");
    d.posterUrl =
        QStringLiteral("https://image.tmdb.org/t/p/w500/abcdefghijklmnop") + n + QStringLiteral(".jpg");
    d.group = QStringLiteral("Group ") + QString::number(i % 40);
    // Dividing by a double keeps the fraction: item 250 gets 50 / 100.0 = 0.5, where an integer
    // division would give 0.
    d.progress = (i % 100) / 100.0;
    d.tmdbId = 100000 + i;
    d.plot = QStringLiteral("A young woman decides to change the lives of those around her for the better.");
    d.genres = {QStringLiteral("Comedy"), QStringLiteral("Romance")};
    d.year = 1990 + i % 30;
    return MediaItem(std::move(d));
}

// Goes through JSON text and fromJson rather than setting fields. Index 7 gives the id
// tmdb-movie-7 and tmdbId 1007; benchFlush uses that same id as the map key.
MediaDetails details(int i) {
    const std::string n = std::to_string(i);
    const std::string json =
        R"({"id":"tmdb-movie-)" + n + R"(","title":"Film )" + n + R"(","tmdbId":)" +
        std::to_string(1000 + i) +
        R"(,"plot":"A young woman decides to change the lives of those around her.","genres":["Comedy"],)"
        R"("rating":7.9,"year":2001,"cast":[{"name":"Audrey Tautou","character":"Amélie","order":0},)"
        R"({"name":"Mathieu Kassovitz","character":"Nino","order":1}]})";
    const JsonDocument doc = JsonDocument::parse(json);
    return MediaDetails::fromJson(doc.root().toObject());
}

LibraryProviderOptions baseOptions(const QString& folder, ZelvImageCache* images) {
    LibraryProviderOptions o;
    o.profileFolder = folder;
    o.imageCache = images;
    return o;
}

// Counts emissions of changed while all the calls fall between beginFrame and presentFrame. The
// elapsed time is read before the frame is presented, so the figure covers the calls and not a
// delivery made at the frame.
void benchNotify(const QString& folder, ZelvImageCache* images) {
    RecordingFrameScheduler scheduler;
    ScopedFrameScheduler scope(scheduler);
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, baseOptions(folder, images));
    int deliveries = 0;
    QObject::connect(&lib, &ChangeNotifier::changed, [&deliveries] { ++deliveries; });
    scheduler.beginFrame();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kNotifies; ++i)
        lib.notifyListeners();
    const double ns = double(t.nsecsElapsed()) / kNotifies;
    scheduler.presentFrame();
    std::printf("notifyListeners x %d in one frame: %.1f ns per call, %d delivery after the frame\n",
                kNotifies, ns, deliveries);
    runOnLoop(lib.dispose());
}

// The provider keeps using the fake clock and timers through pointers in its options, so both are
// declared before it and destroyed after it.
void benchStatus(const QString& folder, ZelvImageCache* images) {
    FakeClock clock;
    FakeTimerSource timers(clock);
    RecordingFrameScheduler scheduler;
    ScopedFrameScheduler scope(scheduler);
    LibraryProviderOptions o = baseOptions(folder, images);
    o.timers = &timers;
    o.clock = &clock;
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, std::move(o));
    for (int s = 0; s < kStatusSources; ++s)
        lib.syncingSourceIds().insert(QStringLiteral("source-") + QString::number(s));
    // The ids and texts are built ahead, which keeps string formatting out of the timed span.
    QStringList ids, texts;
    for (int s = 0; s < kStatusSources; ++s)
        ids.append(QStringLiteral("source-") + QString::number(s));
    for (int i = 0; i < 50; ++i)
        texts.append(QStringLiteral("Loading live channels… ") + QString::number(i * 400) +
                     QStringLiteral(" rows"));
    QElapsedTimer t;
    qint64 spent = 0;
    for (int i = 0; i < kStatusChanges; ++i) {
        t.start();
        // The source changes at each step and the text once per round of 20: step 45 gives source
        // 5 and text 2. A source therefore never gets the same text twice in a row, and each call
        // is a real change.
        lib.setSourceSyncStatus(ids.at(i % kStatusSources), texts.at((i / kStatusSources) % texts.size()));
        // Read before the timers advance, so work done by a timer that fires is not counted.
        spent += t.nsecsElapsed();
        timers.advance(std::chrono::milliseconds(1)); // 10 s of syncing
    }
    // The 10 s of fake time hold 20 spans of 500 ms, so the tick count should be near 20 at most.
    std::printf(
        "status changes x %d over %d sources (1 ms apart): %.1f ns each, %d ticks (at most one per 500 ms)\n",
        kStatusChanges, kStatusSources, double(spent) / kStatusChanges, lib.syncStatusTick().ticks());
    runOnLoop(lib.dispose());
}

void benchFlush(const QString& folder, ZelvImageCache* images) {
    QList<MediaItem> history;
    for (int i = 0; i < kHistoryItems; ++i)
        history.append(historyItem(i));
    QMap<QString, MediaDetails> cache;
    for (int i = 0; i < kDetailsEntries; ++i)
        cache.insert(QStringLiteral("tmdb-movie-") + QString::number(i), details(i));

    bench::LatenessRuns late;
    std::vector<double> totals;
    for (int r = 0; r < kFlushRuns; ++r) {
        LibraryProvider lib(QStringLiteral("p1"), std::nullopt, baseOptions(folder, images));
        // A new revision of both each run, so every write has something to store.
        history.first() = history.first().copyWith({.progress = double(r) / kFlushRuns});
        lib.history().setHistory(history);
        lib.details().cache().installStored({});
        lib.details().cache().setDetailsCache(cache);
        // Both sections are marked before the one flush, and the loop is not run through runOnLoop
        // in between.
        lib.schedulePersist(PersistTarget::history);
        lib.schedulePersist(PersistTarget::detailsCache);

        bench::LoopProbe probe;
        QElapsedTimer total;
        total.start();
        runOnLoop(lib.flushPendingWrites());
        // Taken before the probe stops and the provider is disposed, so neither adds to the total.
        totals.push_back(double(total.nsecsElapsed()) / 1e6);
        probe.stop();
        late.add(probe.lateness());
        runOnLoop(lib.dispose());
    }
    // Sorting puts the median in the middle and the worst last: 12, 9, 30, 10, 11 becomes 9, 10,
    // 11, 12, 30, so index 2 gives 11. There must be at least one run.
    std::sort(totals.begin(), totals.end());
    std::printf("flush of %d history items + %d details entries: median %.1f ms, worst %.1f ms\n",
                kHistoryItems, kDetailsEntries, totals[totals.size() / 2], totals.back());
    bench::printLateness("the flush", late);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Outlives the three benches, which borrow its image cache as a plain pointer.
    zelv::bench::LibraryBenchEnv env(true);
    const QString folder = runOnLoop(AppDocuments::profileDirectory(QStringLiteral("p1")));

    benchNotify(folder, env.images());
    benchStatus(folder, env.images());
    benchFlush(folder, env.images());

    return 0;
}

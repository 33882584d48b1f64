// The history's hot paths: a Continue Watching rebuild of 200 entries over a 100,000-item
// catalogue (beside the recommender's candidate pass alone), a progress tick recorded into a
// 200-entry history (beside a plain prepend copy of the list), and the flush of 200 history and
// 1,000 local rows to the preference file while the loop probe measures how late the loop gets.

#include "foundation/async/recording_frame_scheduler.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "services/metadata/local_recommender.h"
#include "storage/stores/app_documents.h"

#include "bench_library_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelv;

namespace {

// Times three library paths over synthetic rows and prints each figure beside its limit as text
// only, so the exit code is 0 whatever the numbers say. The shelf and tick measurements share one
// library, with the catalogue loaded by the first still in place for the second, while each flush
// round opens its own library on the same profile folder. Asynchronous calls go through runOnLoop,
// which finishes one before the next begins, and a library is disposed before another opens on
// that folder.
constexpr int kCatalogItems = 100000;
constexpr int kHistoryItems = 200;
constexpr int kLocalItems = 1000;
constexpr int kRuns = 25;
constexpr int kTicks = 2000;

using zelv::bench::runOnLoop;

// Builds a row purely from its index, so the same index and prefix give the same row in any list.
// Only the id carries the prefix: film 7 is "cat-7" or "h-7", but titled "(1997)" with progress
// 0.17 in both.
MediaItem film(int i, const QString& prefix) {
    const QString n = QString::number(i);
    MediaItem::Data d;
    d.id = prefix + n;
    d.title = QStringLiteral("The Long Title of Film ") + n + QStringLiteral(" (") +
              QString::number(1990 + i % 30) + u')';
    d.playUrl = QStringLiteral("http://provider.example.com:8080/movie/") + n + QStringLiteral(".mkv");
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.group = QStringLiteral("Group ") + QString::number(i % 40);
    d.progress = 0.1 + (i % 80) / 100.0;
    // One minute per index, so higher indexes were watched later. The cast comes before the
    // multiplication because index 99,999 gives about 6 × 10^12 microseconds, far beyond 32 bits.
    d.lastWatchedAt = DateTime::utc(2026, 1, 1).addMicros(int64_t(i) * 60'000'000);
    // Every third row is an episode, though its kind stays vod. Index 21 becomes series-21, season
    // 2, episode 10.
    if (i % 3 == 0) {
        d.seriesId = QStringLiteral("series-") + QString::number(i % 50);
        d.seasonNumber = 1 + i % 4;
        d.episodeNumber = 1 + i % 12;
    }
    return MediaItem(std::move(d));
}

// Takes its own copy so that sorting leaves the caller's samples in order. It needs at least one
// sample; 25 runs give index 12, the true middle, and an even count would give the upper of the
// two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

LibraryProviderOptions baseOptions(const QString& folder, ZelvImageCache* images) {
    LibraryProviderOptions o;
    o.profileFolder = folder;
    o.imageCache = images;
    return o;
}

void benchContinueWatching(LibraryProvider& lib) {
    QList<MediaItem> catalog;
    catalog.reserve(kCatalogItems);
    for (int i = 0; i < kCatalogItems; ++i)
        catalog.append(film(i, QStringLiteral("cat-")));
    lib.setCatalog(std::move(catalog));
    QList<MediaItem> history;
    // Steps of 7 reach index 1,393, so every history id exists in the catalogue. The 67 episodes
    // among them cover all 50 series, which leaves 17 that share a series with another entry.
    for (int i = 0; i < kHistoryItems; ++i)
        history.append(film(i * 7, QStringLiteral("cat-")));
    std::vector<double> shelf, alone;
    qsizetype cards = 0;
    for (int r = 0; r < kRuns; ++r) {
        lib.history().setHistory(history); // a new identity: the shelf is built again
        // Started after setHistory, so replacing the list is not part of the shelf's time.
        QElapsedTimer t;
        t.start();
        cards = lib.history().continueWatching().size();
        shelf.push_back(double(t.nsecsElapsed()) / 1e6);
        t.start();
        const QList<MediaItem> candidates =
            lib.recommender().continueWatching(lib.history().history(), HistoryTheme::titleKeys());
        alone.push_back(double(t.nsecsElapsed()) / 1e6);
        Q_UNUSED(candidates);
    }
    std::printf("continueWatching rebuild, %d entries over %d catalogue items: median %.2f ms (limit 4 ms) "
                "-> %lld cards; LocalRecommender::continueWatching alone %.2f ms\n",
                kHistoryItems, kCatalogItems, median(shelf), static_cast<long long>(cards), median(alone));
}

void benchRecordProgress(LibraryProvider& lib) {
    QList<MediaItem> history;
    for (int i = 0; i < kHistoryItems; ++i)
        history.append(film(i, QStringLiteral("h-")));
    lib.history().setHistory(history);
    // Entry 100 of the list just set, so the ticks concern a title the history already holds.
    const MediaItem playing = film(kHistoryItems / 2, QStringLiteral("h-"));
    QElapsedTimer t;
    t.start();
    // Progress climbs by 0.00025 a tick, from 0.1 to just under 0.6, so no tick repeats the value
    // before it. The time includes running the loop for each call.
    for (int i = 0; i < kTicks; ++i)
        runOnLoop(lib.history().recordProgress(playing, 0.1 + double(i) / (kTicks * 2)));
    const double tickUs = double(t.nsecsElapsed()) / 1e3 / kTicks;
    t.start();
    qsizetype sink = 0;
    for (int i = 0; i < kTicks; ++i) {
        QList<MediaItem> copy;
        // Room for all 201 entries up front, so neither append has to grow the list.
        copy.reserve(history.size() + 1);
        copy.append(playing);
        copy.append(history);
        sink += copy.size();
    }
    const double copyUs = double(t.nsecsElapsed()) / 1e3 / kTicks;
    // The sink is printed so that the copies have a visible use and the loop cannot be dropped as
    // dead work.
    std::printf(
        "recordProgress into %d entries: %.1f us per tick (limit 50 us); plain prepend copy %.2f us (%lld)\n",
        kHistoryItems, tickUs, copyUs, static_cast<long long>(sink % 7));
}

void benchFlush(const QString& folder, ZelvImageCache* images) {
    QList<MediaItem> history, local;
    for (int i = 0; i < kHistoryItems; ++i)
        history.append(film(i, QStringLiteral("h-")));
    for (int i = 0; i < kLocalItems; ++i)
        local.append(film(i, QStringLiteral("l-")));
    bench::LatenessRuns late;
    for (int r = 0; r < 5; ++r) {
        LibraryProvider lib(QStringLiteral("p1"), std::nullopt, baseOptions(folder, images));
        // The first entry's progress runs from 0 to 0.4 over the rounds, so each round's history
        // differs from the one before.
        history.first() = history.first().copyWith({.progress = double(r) / 10});
        lib.history().setHistory(history);
        lib.setLocalMedia(local);
        lib.schedulePersist(PersistTarget::history);
        lib.schedulePersist(PersistTarget::localMedia);
        // Created once both targets are scheduled and stopped before dispose, so the lateness
        // covers the flush alone.
        bench::LoopProbe probe;
        runOnLoop(lib.flushPendingWrites());
        probe.stop();
        late.add(probe.lateness());
        runOnLoop(lib.dispose());
    }
    bench::printLateness("the flush of 200 history and 1,000 local rows", late);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zelv::bench::LibraryBenchEnv env(true);
    const QString folder = runOnLoop(AppDocuments::profileDirectory(QStringLiteral("p1")));
    {
        // Declared in this order because destruction runs backwards: the library goes first, then
        // the scope, then the scheduler it refers to. The block also ends the scope before the
        // flush rounds.
        RecordingFrameScheduler scheduler;
        ScopedFrameScheduler scope(scheduler);
        LibraryProvider lib(QStringLiteral("p1"), std::nullopt, baseOptions(folder, env.images()));
        benchContinueWatching(lib);
        benchRecordProgress(lib);
        runOnLoop(lib.dispose());
    }
    benchFlush(folder, env.images());
    return 0;
}

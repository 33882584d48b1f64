// Start-up loads of the two largest preference sections, from the file on disk: a 5,000-item
// watch history and a 2,000-entry details cache. Each run opens the preference file afresh
// (reading every value into the cache) and then loads the section through the library store.
// Prints min/median/max of several runs, with and without the open; the target is under 50 ms
// for each load.

#include "base/json.h"
#include "bench_figures.h"
#include "bench_library_env.h"
#include "foundation/host/platform_directories.h"
#include "storage/stores/library_store.h"
#include "storage/stores/secret_store.h"
#include "storage/stores/sqlite_preference_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelv;

namespace {

// Writes both sections once through the library store, then times reading them back in alternating
// rounds, history first and details second. Each measurement opens its own preference store,
// installs it as the shared instance, loads one section and clears the instance again. The bench
// environment has to exist before the default path is asked for, and both sections are saved and
// loaded under the same library id. A load that returns the wrong number of entries ends the
// program with code 1 before any timing is printed; a slow one does not.
constexpr int kHistoryItems = 5000;
constexpr int kDetailsEntries = 2000;
constexpr int kRuns = 7;

using bench::runOnLoop;

// Every value follows from i, so each run of the program writes the same history, with ids, titles
// and addresses that differ from item to item.
MediaItem historyItem(int i) {
    const QString n = QString::number(i);
    MediaItem::Data d;
    d.id = QStringLiteral("xtream-vod-3f1c2a9e-") + n;
    d.title = QStringLiteral("The Long Title of Film ") + n;
    d.playUrl = QStringLiteral("http://provider.example.com:8080/movie/") + n + QStringLiteral(".mkv");
    // Every fourth item, starting with 0, is a series: 1,250 of the 5,000.
    d.kind = i % 4 ? MediaKind::vod : MediaKind::series;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = QStringLiteral("3f1c2a9e-8b7d-4c55-9e21-100001");
    d.posterUrl =
        QStringLiteral("https://image.tmdb.org/t/p/w500/abcdefghijklmnop") + n + QStringLiteral(".jpg");
    d.backdropUrl =
        QStringLiteral("https://image.tmdb.org/t/p/w1280/qrstuvwxyz") + n + QStringLiteral(".jpg");
    d.group = QStringLiteral("Group ") + QString::number(i % 40);
    d.duration = millisToDuration(5400000 + i);
    // Runs from 0 to 0.99 and never reaches 1; the divisor is a double, so the fraction is kept.
    d.progress = (i % 100) / 100.0;
    d.tmdbId = 100000 + i;
    d.plot =
        QStringLiteral("A young woman decides to change the lives of those around her for the better, while "
                       "struggling with her own isolation, in a story told with warmth and wit.");
    d.genres = {QStringLiteral("Comedy"), QStringLiteral("Romance")};
    d.rating = 7.9;
    d.year = 1990 + i % 30;
    // Days stop at 28, so each combination with a month is a valid date. Item 13 gets 14 February,
    // 13:13.
    d.updatedAt = DateTime::utc(2024, 1 + i % 12, 1 + i % 28, i % 24, i % 60);
    return MediaItem(std::move(d));
}

// Goes through JSON text and the model's own reader instead of setting fields. For i = 7 the text
// has id tmdb-movie-7, tmdbId 1007 and imdbId tt1000007. Only digits are spliced in, so nothing
// needs escaping.
MediaDetails details(int i) {
    const std::string n = std::to_string(i);
    const std::string json =
        R"({"id":"tmdb-movie-)" + n + R"(","title":"Film )" + n + R"(","tmdbId":)" +
        std::to_string(1000 + i) + R"(,"imdbId":"tt)" + std::to_string(1000000 + i) +
        R"(","plot":"A young woman decides to change the lives of those around her for the better, while struggling )"
        R"(with her own isolation.","posterUrl":"https://image.tmdb.org/t/p/w500/p)" +
        n + R"(.jpg","backdropUrl":"https://image.tmdb.org/t/p/w1280/b)" + n +
        R"(.jpg","genres":["Comedy","Romance"],"rating":7.9,"year":2001,"runtimeMs":7320000,"cast":[)"
        R"({"name":"Audrey Tautou","character":"Amélie","profileUrl":"https://image.tmdb.org/t/p/w185/a.jpg","order":0},)"
        R"({"name":"Mathieu Kassovitz","character":"Nino","profileUrl":null,"order":1},)"
        R"({"name":"Rufus","character":"Raphaël","profileUrl":null,"order":2}]})";
    const JsonDocument doc = JsonDocument::parse(json);
    return MediaDetails::fromJson(doc.root().toObject());
}

// The open times come from both kinds of load, so that series holds 14 values while each of the
// others holds 7.
struct Figures {
    bench::Runs open, history, details, historyAlone, detailsAlone;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The folders and secrets of a library bench; the preference file is opened afresh below.
    bench::LibraryBenchEnv env(false);
    const QString path = PreferenceStore::defaultPath();

    {
        auto store = runOnLoop(SqlitePreferenceStore::open(path));
        // The library store is given an id but no preference store, so the opened one is installed
        // before it is created.
        PreferenceStore::setInstance(store);
        QList<MediaItem> history;
        for (int i = 0; i < kHistoryItems; ++i)
            history.append(historyItem(i));
        QMap<QString, MediaDetails> cache;
        // The key equals the id inside the entry, and all 2,000 keys differ, so the map's size can
        // be checked after loading.
        for (int i = 0; i < kDetailsEntries; ++i)
            cache.insert(QStringLiteral("tmdb-movie-") + QString::number(i), details(i));
        LibraryStore library(QStringLiteral("p1"));
        runOnLoop(library.saveHistory(history));
        runOnLoop(library.saveDetailsCache(cache));
        // Clears the instance so the measured rounds do not start with the store that did the
        // writing, whose cache already holds both sections.
        PreferenceStore::setInstance(nullptr);
    }
    std::printf("preference file: %.1f MB (history %d items, details cache %d entries)\n",
                double(QFileInfo(path).size()) / (1024 * 1024), kHistoryItems, kDetailsEntries);

    Figures f;
    for (int r = 0; r < kRuns; ++r) {
        // Each section gets its own open, so the second load cannot profit from a store the first
        // one has used.
        for (int which = 0; which < 2; ++which) {
            QElapsedTimer t;
            t.start();
            auto store = runOnLoop(SqlitePreferenceStore::open(path));
            PreferenceStore::setInstance(store);
            // Taken on the running timer, so it is the part of the total that belongs to opening
            // and installing the store.
            const double opened = double(t.nsecsElapsed()) / 1e6;
            LibraryStore library(QStringLiteral("p1"));
            if (which == 0) {
                const QList<MediaItem> items = runOnLoop(library.loadHistory());
                // A partial history would load faster and spoil the figures.
                if (items.size() != kHistoryItems) return 1;
                f.history.values.push_back(double(t.nsecsElapsed()) / 1e6);
                // The timer was not restarted after the open, so the load alone is the difference:
                // 40 ms in total with 12 ms for the open gives 28 ms.
                f.historyAlone.values.push_back(f.history.values.back() - opened);
            } else {
                const QMap<QString, MediaDetails> cache = runOnLoop(library.loadDetailsCache());
                if (cache.size() != kDetailsEntries) return 1;
                f.details.values.push_back(double(t.nsecsElapsed()) / 1e6);
                f.detailsAlone.values.push_back(f.details.values.back() - opened);
            }
            f.open.values.push_back(opened);
            // The next round opens its store with no instance installed, as the first one did.
            PreferenceStore::setInstance(nullptr);
        }
    }
    std::printf("%d runs (target: each load under 50 ms)\n", kRuns);
    bench::printRuns("open (all values into the cache)", f.open);
    bench::printRuns("history, open + load", f.history);
    bench::printRuns("history, load", f.historyAlone);
    bench::printRuns("details cache, open + load", f.details);
    bench::printRuns("details cache, load", f.detailsAlone);
    return 0;
}

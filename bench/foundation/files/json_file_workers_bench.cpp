// A 50 MB JSON list decoded (and written) through the JSON file workers under the loop probe:
// prints how late the loop ever got over several runs, less its waits for a processor (the
// loop must stay within one frame, 16 ms), beside an idle loop.

#include "foundation/files/json_file_workers.h"

#include "bench_figures.h"
#include "bench_loop_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace zelv;

namespace {

// One large JSON text is built once, then each run decodes it to maps, writes those maps to a file
// and drops them. Each of the three phases has its own probe session, with the loop left running
// before and after the work, and its lateness goes into a separate collection printed at the end.
// The order matters: the write needs the decoded maps, and the drop releases them before the next
// run.
constexpr int kRuns = 3;

using bench::runLoopFor;
using bench::runOnLoop;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    QString text;
    // QString counts UTF-16 units, so 50 Mi characters take about 100 MiB. The extra 2 Mi leaves
    // room for the item that crosses the limit and the closing bracket, without a reallocation.
    text.reserve(52 * 1024 * 1024);
    text += u'[';
    int items = 0;
    while (text.size() < 50 * 1024 * 1024) {
        if (items) text += u',';
        text +=
            QStringLiteral(
                R"({"id":"vod-%1","title":"A film called number %1","year":%2,"rating":%3,)"
                R"("poster":"https://img.example.invalid/p/%1.jpg","genres":["Drama","Action"],)"
                R"("plot":"Somebody does something remarkable and many things follow from it, at length."})")
                .arg(items)
                .arg(1950 + items % 70)
                .arg(double(items % 100) / 10.0);
        // The values vary with the counter: item 75 gets the year 1955 and the rating 7.5.
        ++items;
    }
    text += u']';

    bench::LatenessRuns decodeLate, writeLate, dropLate;
    bench::LoopProbe hb;
    for (int runIndex = 0; runIndex < kRuns; ++runIndex) {
        int chunks = 0;
        // Both phases use this observer, which counts chunks received and sent alike into one
        // counter; hence the reset before the write.
        JsonWorkerOptions options{.stop = {}, .observer = [&chunks](const JsonWorkerEvent& e) {
                                      if (e.kind == JsonWorkerEvent::Kind::ChunkReceived ||
                                          e.kind == JsonWorkerEvent::Kind::ChunkSent)
                                          ++chunks;
                                  }};

        hb.start();
        // The probe runs alone for a moment first, so that its first gap is honest.
        runLoopFor(250);
        QElapsedTimer t;
        t.start();
        QList<JsonMap> maps;
        // The lambda captures nothing: its inputs are parameters, which the coroutine frame keeps
        // across the await. The text is passed as an implicitly shared copy, so it stays available
        // for the next run.
        runOnLoop([](QString s, JsonWorkerOptions o, QList<JsonMap>* out) -> QCoro::Task<> {
            *out = co_await decodeJsonListMapsInIsolate(std::move(s), std::move(o));
        }(text, options, &maps));
        const qint64 decodeMs = t.elapsed();
        runLoopFor(150);
        hb.stop();
        std::printf("decode: %.1f M characters, %d items, %lld maps in %d chunks, %lld ms\n",
                    double(text.size()) / (1024.0 * 1024.0), items, static_cast<long long>(maps.size()),
                    chunks, static_cast<long long>(decodeMs));
        decodeLate.add(hb.lateness());

        QTemporaryDir dir;
        chunks = 0;
        hb.start();
        runLoopFor(250);
        t.restart();
        runOnLoop(writeJsonMapsToFileInIsolate(maps, dir.filePath(QStringLiteral("catalog.json")), options));
        const qint64 writeMs = t.elapsed();
        runLoopFor(150);
        hb.stop();
        std::printf("write:  %lld maps in %d chunks, %lld ms\n", static_cast<long long>(maps.size()), chunks,
                    static_cast<long long>(writeMs));
        writeLate.add(hb.lateness());

        hb.start();
        runLoopFor(250);
        t.restart();
        // The old maps are released here, on the loop's own thread and with no events running. A
        // slow release therefore shows as lateness only once the loop turns again below, before
        // the probe stops.
        maps = {};
        const qint64 dropMs = t.elapsed();
        runLoopFor(150);
        hb.stop();
        std::printf("drop:   %lld ms\n", static_cast<long long>(dropMs));
        dropLate.add(hb.lateness());
    }
    bench::printLateness("during the decode", decodeLate);
    bench::printLateness("during the write", writeLate);
    bench::printLateness("during the drop", dropLate);
    return 0;
}

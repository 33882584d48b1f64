// A 50 MB JSON list decoded (and written) through the JSON file workers while a 10 ms
// heartbeat timer runs on the loop: prints how late the heartbeat ever was, over several runs
// (the loop must stay within one frame, 16 ms), and how late less the loop's waits for a
// processor (what the machine's other work costs it, which no code of ours shortens).

#include "foundation/files/json_file_workers.h"

#include "bench_figures.h"
#include "bench_heartbeat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace zelv;

namespace {

constexpr int kRuns = 3;

using bench::runLoopFor;
using bench::runOnLoop;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    QString text;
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
        ++items;
    }
    text += u']';

    bench::Runs decodeLate, writeLate, dropLate, decodeOwn, writeOwn, dropOwn;
    bench::Heartbeat hb;
    for (int runIndex = 0; runIndex < kRuns; ++runIndex) {
        int chunks = 0;
        JsonWorkerOptions options{.stop = {}, .observer = [&chunks](const JsonWorkerEvent& e) {
                                      if (e.kind == JsonWorkerEvent::Kind::ChunkReceived ||
                                          e.kind == JsonWorkerEvent::Kind::ChunkSent)
                                          ++chunks;
                                  }};

        hb.start();
        // The heartbeat runs alone for a moment first, so that its first gap is honest.
        runLoopFor(250);
        QElapsedTimer t;
        t.start();
        QList<JsonMap> maps;
        runOnLoop([](QString s, JsonWorkerOptions o, QList<JsonMap>* out) -> QCoro::Task<> {
            *out = co_await decodeJsonListMapsInIsolate(std::move(s), std::move(o));
        }(text, options, &maps));
        const qint64 decodeMs = t.elapsed();
        runLoopFor(150);
        hb.stop();
        std::printf(
            "decode: %.1f M characters, %d items, %lld maps in %d chunks, %lld ms; heartbeat %d beats, "
            "worst lateness %lld ms\n",
            double(text.size()) / (1024.0 * 1024.0), items, static_cast<long long>(maps.size()), chunks,
            static_cast<long long>(decodeMs), hb.beats(), static_cast<long long>(hb.worstLateMs()));
        decodeLate.values.push_back(double(hb.worstLateMs()));
        decodeOwn.values.push_back(double(hb.worstOwnLateMs()));

        QTemporaryDir dir;
        chunks = 0;
        hb.start();
        runLoopFor(250);
        t.restart();
        runOnLoop(writeJsonMapsToFileInIsolate(maps, dir.filePath(QStringLiteral("catalog.json")), options));
        const qint64 writeMs = t.elapsed();
        runLoopFor(150);
        hb.stop();
        std::printf("write:  %lld maps in %d chunks, %lld ms; heartbeat %d beats, worst lateness %lld ms\n",
                    static_cast<long long>(maps.size()), chunks, static_cast<long long>(writeMs), hb.beats(),
                    static_cast<long long>(hb.worstLateMs()));
        writeLate.values.push_back(double(hb.worstLateMs()));
        writeOwn.values.push_back(double(hb.worstOwnLateMs()));

        hb.start();
        runLoopFor(250);
        t.restart();
        maps = {};
        const qint64 dropMs = t.elapsed();
        runLoopFor(150);
        hb.stop();
        std::printf("drop:   %lld ms; heartbeat worst lateness %lld ms\n", static_cast<long long>(dropMs),
                    static_cast<long long>(hb.worstLateMs()));
        dropLate.values.push_back(double(hb.worstLateMs()));
        dropOwn.values.push_back(double(hb.worstOwnLateMs()));
    }
    std::printf("worst lateness of the 10 ms heartbeat (limit 16 ms, one frame), %d runs:\n", kRuns);
    bench::printRuns("during the decode", decodeLate);
    bench::printRuns("  less processor waits", decodeOwn);
    bench::printRuns("during the write", writeLate);
    bench::printRuns("  less processor waits", writeOwn);
    bench::printRuns("during the drop", dropLate);
    bench::printRuns("  less processor waits", dropOwn);
    return 0;
}

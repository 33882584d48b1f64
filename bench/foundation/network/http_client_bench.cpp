// The HTTP client on loopback against an in-process server:
//  1. 200 concurrent small GETs under the loop probe: prints the time, the rate and how late the
//     loop ever got (target: within one frame).
//  2. One 1 GiB body streamed and dropped chunk by chunk: prints throughput and how much the
//     peak resident memory grew (targets: at least 500 MB/s, under 64 MiB).
//  3. The same body read by a reader that lags behind the network: prints the peak growth,
//     which back-pressure keeps to a few MiB.
//  4. A 256 MiB file served by a local nginx, seven runs, beside its limit: a plain libcurl easy
//     transfer of the same file from the same nginx, dropping the bytes as they come (target:
//     the median within 1.1x of it); and the same transfer copying each piece into a block of
//     its own.

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "foundation/async/timer_source.h"
#include "foundation/network/curl_http_client.h"
#include "support/proxy_servers.h"

#include <curl/curl.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace zelv;

namespace {

long peakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// User and system time of this process so far, in ms.
double processorMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void resetPeakRss() {
    // Writing 5 to clear_refs resets the peak to the current resident size (Linux 4.0+).
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

QCoro::Task<int64_t> getSmall(HttpClientPtr client, QUrl url) {
    HttpFullResponse r = co_await sendAndRead(client, HttpRequest::get(url), 1 << 20);
    co_return int64_t(r.body.size());
}

QCoro::Task<int64_t> streamBody(HttpClientPtr client, QUrl url, bool lag) {
    HttpResponse r = co_await client->send(HttpRequest::get(url));
    int64_t total = 0;
    int64_t sinceLag = 0;
    for (;;) {
        std::optional<QByteArray> chunk = co_await r.body->next();
        if (!chunk) break;
        total += chunk->size();
        sinceLag += chunk->size();
        if (lag && sinceLag >= (8 << 20)) {
            sinceLag = 0;
            // The reader stops for a while: the network keeps delivering meanwhile.
            const std::chrono::milliseconds pause(20);
            co_await TimerSource::system().sleep(pause);
        }
    }
    co_return total;
}

// All of them at once: the tasks start when made, so awaiting them in turn waits for all.
QCoro::Task<> getManySmall(HttpClientPtr client, QUrl url, int count) {
    std::vector<QCoro::Task<int64_t>> gets;
    gets.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        gets.push_back(getSmall(client, url));
    for (auto& get : gets)
        co_await std::move(get);
}

size_t dropBytes(char*, size_t size, size_t count, void* total) {
    *static_cast<int64_t*>(total) += int64_t(size * count);
    return size * count;
}

// As dropBytes, but each piece first copied into a block of its own, as the client hands a
// chunk on to its reader: the copy that the limit above does not pay.
size_t copyBytes(char* data, size_t size, size_t count, void* total) {
    const QByteArray chunk(data, qsizetype(size * count));
    *static_cast<int64_t*>(total) += chunk.size();
    return size * count;
}

// The limit: libcurl's easy interface on one reused handle (its connection kept alive, as the
// client keeps its own) with the client's receive buffer size, the bytes counted and dropped.
int64_t plainCurlBody(CURL* easy, const std::string& url, bool copy) {
    int64_t total = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, copy ? copyBytes : dropBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
    if (curl_easy_perform(easy) != CURLE_OK) return -1;
    return total;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    static const std::string block(1 << 20, 'b');
    constexpr size_t kBig = size_t(1) << 30;
    httplib::Server server;
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
    // One thread per kept-alive connection: the client keeps up to 10.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("tiny body", "text/plain");
    });
    auto serveBody = [](size_t size) {
        return [size](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                size, "application/octet-stream", [](size_t offset, size_t length, httplib::DataSink& sink) {
                    const size_t n = std::min(length, block.size() - offset % block.size());
                    return sink.write(block.data() + offset % block.size(), n);
                });
        };
    };
    constexpr size_t kBody = size_t(256) << 20;
    server.Get("/big", serveBody(kBig));
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    auto client = std::make_shared<CurlHttpClient>();
    int failures = 0;

    // A first round opens the client's connections: the server's listen backlog is only 5, and
    // a refused SYN costs a one-second retry that belongs to neither the client nor the loop.
    bench::LatenessRuns manyLate;
    for (int round = 0; round < 4; ++round) {
        bench::LoopProbe probe;
        QElapsedTimer t;
        t.start();
        bench::runOnLoop(getManySmall(client, QUrl(base + QStringLiteral("/small")), 200));
        const qint64 ms = std::max<qint64>(1, t.elapsed());
        probe.stop();
        if (round == 0) continue;
        manyLate.add(probe.lateness());
        std::printf("200 concurrent GETs: %lld ms (%.0f req/s)\n", (long long)ms, 200000.0 / double(ms));
    }
    bench::printLateness("200 concurrent GETs", manyLate);

    for (bool lag : {false, true}) {
        resetPeakRss();
        const long before = peakRssKiB();
        QElapsedTimer t;
        t.start();
        if (bench::runOnLoop(streamBody(client, QUrl(base + QStringLiteral("/big")), lag)) != int64_t(kBig))
            ++failures;
        const double seconds = std::max(1e-3, double(t.nsecsElapsed()) / 1e9);
        std::printf("1 GiB streamed%s: %.2f s, %.0f MB/s, peak RSS growth %.1f MiB\n",
                    lag ? " (lagging reader)" : "", seconds, double(kBig) / 1e6 / seconds,
                    double(peakRssKiB() - before) / 1024.0);
    }

    // The same file through the client and through a plain easy transfer from nginx, run after run.
    if (!zelv::test::NginxServer::isInstalled()) {
        std::fprintf(stderr, "nginx is not installed\n");
        return 1;
    }
    zelv::test::NginxServer nginx;
    {
        QFile file(nginx.root() + QStringLiteral("/body.bin"));
        file.open(QIODevice::WriteOnly);
        for (size_t written = 0; written < kBody; written += block.size())
            file.write(block.data(), qint64(block.size()));
    }
    constexpr int kRuns = 7;
    const QUrl bodyUrl(nginx.url(QStringLiteral("body.bin")));
    const std::string plainUrl = bodyUrl.toString().toStdString();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* easy = curl_easy_init();
    plainCurlBody(easy, plainUrl, false); // the connection opened before the timed runs
    bench::runOnLoop(streamBody(client, bodyUrl, false));
    // The processor time of this process (nginx is another) tells the client's own cost apart
    // from the machine's noise in the wall time.
    bench::Runs ours, limit, copied, oursCpu, limitCpu;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        double cpu = processorMs();
        t.start();
        if (bench::runOnLoop(streamBody(client, bodyUrl, false)) != int64_t(kBody)) ++failures;
        ours.values.push_back(double(t.nsecsElapsed()) / 1e6);
        oursCpu.values.push_back(processorMs() - cpu);
        cpu = processorMs();
        t.start();
        if (plainCurlBody(easy, plainUrl, false) != int64_t(kBody)) ++failures;
        limit.values.push_back(double(t.nsecsElapsed()) / 1e6);
        limitCpu.values.push_back(processorMs() - cpu);
        t.start();
        if (plainCurlBody(easy, plainUrl, true) != int64_t(kBody)) ++failures;
        copied.values.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    curl_easy_cleanup(easy);
    std::printf("256 MiB body from nginx (%d runs)\n", kRuns);
    bench::printRuns("ours", ours);
    bench::printRuns("limit: plain libcurl easy transfer", limit);
    std::printf("  ours %.0f MB/s, limit %.0f MB/s, ours / limit %.2f of the medians (target <= 1.10)\n",
                double(kBody) / 1e3 / ours.median(), double(kBody) / 1e3 / limit.median(),
                ours.median() / limit.median());
    bench::printRuns("ours, processor time", oursCpu);
    bench::printRuns("limit, processor time", limitCpu);
    std::printf("  ours / limit %.2f of the processor time's medians\n",
                oursCpu.median() / limitCpu.median());
    bench::printRuns("plain transfer, pieces copied", copied);
    std::printf("  ours / plain transfer with the copy %.2f (the rest: the loop's hand-over)\n",
                ours.median() / copied.median());

    client->close();
    client.reset();
    server.stop();
    serverThread.join();
    curl_global_cleanup();
    if (failures > 0) {
        std::fprintf(stderr, "failed: %d transfers did not give the whole body\n", failures);
        return 1;
    }
    return 0;
}

// The HTTP client on loopback against an in-process server:
//  1. 200 concurrent small GETs, with a 5 ms heartbeat on the loop: prints the time, the rate and
//     how late the heartbeat ever was (target: under 50 ms).
//  2. One 1 GiB body streamed and dropped chunk by chunk: prints throughput and how much the
//     peak resident memory grew (targets: at least 500 MB/s, under 64 MiB).
//  3. The same body read by a reader that lags behind the network: prints the peak growth,
//     which back-pressure keeps to a few MiB.

#include "bench_heartbeat.h"
#include "foundation/async/timer_source.h"
#include "foundation/network/curl_http_client.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

using namespace zelv;

namespace {

long peakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void resetPeakRss() {
    // Writing 5 to clear_refs resets the peak to the current resident size (Linux 4.0+).
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, int* pending, QEventLoop* loop, std::exception_ptr* error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    if (--*pending == 0) loop->quit();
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
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kBig, "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const size_t n = std::min(length, block.size() - offset % block.size());
                                     return sink.write(block.data() + offset % block.size(), n);
                                 });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    auto client = std::make_shared<CurlHttpClient>();
    std::exception_ptr error;

    // A first round opens the client's connections: the server's listen backlog is only 5, and
    // a refused SYN costs a one-second retry that belongs to neither the client nor the loop.
    for (int round = 0; round < 4; ++round) {
        const bench::Heartbeat heartbeat(5);
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        int pending = 200;
        for (int i = 0; i < 200; ++i)
            drive(getSmall(client, QUrl(base + QStringLiteral("/small"))), &pending, &loop, &error);
        if (pending > 0) loop.exec();
        const qint64 ms = std::max<qint64>(1, t.elapsed());
        if (round == 0) continue;
        std::printf("200 concurrent GETs: %lld ms (%.0f req/s), loop worst lateness %lld ms\n", (long long)ms,
                    200000.0 / double(ms), (long long)heartbeat.worstLateMs());
    }

    for (bool lag : {false, true}) {
        resetPeakRss();
        const long before = peakRssKiB();
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        int pending = 1;
        drive(streamBody(client, QUrl(base + QStringLiteral("/big")), lag), &pending, &loop, &error);
        if (pending > 0) loop.exec();
        const double seconds = std::max(1e-3, double(t.nsecsElapsed()) / 1e9);
        std::printf("1 GiB streamed%s: %.2f s, %.0f MB/s, peak RSS growth %.1f MiB\n",
                    lag ? " (lagging reader)" : "", seconds, double(kBig) / 1e6 / seconds,
                    double(peakRssKiB() - before) / 1024.0);
    }

    client->close();
    client.reset();
    server.stop();
    serverThread.join();
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
            return 1;
        }
    }
    return 0;
}

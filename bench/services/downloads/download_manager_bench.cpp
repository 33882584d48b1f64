// Downloads through the manager on the loop, beside plain libcurl: a 512 MiB file from nginx
// (streamed into its half file and renamed; the resident size may grow by 16 MiB at most), and
// a 600-segment HLS stream fetched segment by segment, beside the same GETs one after the other;
// and how late the loop gets meanwhile (within one frame, 16 ms).

#include "services/downloads/http_download_manager.h"

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "foundation/async/timer_source.h"
#include "foundation/network/scope_http_client.h"
#include "models/proxy_settings.h"
#include "support/proxy_servers.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace zelv;

namespace {

constexpr int kRuns = 5;
constexpr int kHlsRuns = 9;
constexpr qint64 kFileSize = qint64(512) << 20;
constexpr int kSegments = 600;
constexpr int kSegmentSize = 188 * 1000;

size_t toFile(char* data, size_t size, size_t count, void* user) {
    return size_t(static_cast<QFile*>(user)->write(data, qint64(size * count)));
}

// The limit: libcurl's easy interface, one handle, each address into a file in turn.
void plainGets(const QStringList& urls, const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, toFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &file);
    for (const QString& url : urls) {
        const std::string u = url.toStdString();
        curl_easy_setopt(easy, CURLOPT_URL, u.c_str());
        curl_easy_perform(easy);
    }
    curl_easy_cleanup(easy);
}

// The resident size now, in KiB.
double residentKiB() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4 : 0;
}

// Queues the item and turns the loop until its task is done (the manager's listener tells at
// once, so the time holds no polling), noting the largest resident size seen; answers the
// task's id.
QString fetch(HttpDownloadManager& manager, const MediaItem& item, double* peakKiB) {
    QEventLoop loop;
    QString id;
    bool done = false;
    const auto settled = [&] {
        for (const DownloadTask& t : manager.tasks())
            if (t.id == id && (t.status == DownloadStatus::completed || t.status == DownloadStatus::failed)) {
                if (t.status == DownloadStatus::failed) std::printf("failed: %s\n", qPrintable(t.error));
                done = true;
                loop.quit();
            }
    };
    manager.setListener(&loop, settled);
    const DownloadTask task = bench::runOnLoop(manager.enqueue(item, item.playUrl()));
    id = task.id;
    settled();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] { *peakKiB = std::max(*peakKiB, residentKiB()); });
    poll.start(20);
    if (!done) loop.exec();
    manager.removeListener(&loop);
    return task.id;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!test::NginxServer::isInstalled()) {
        std::printf("nginx is not installed\n");
        return 0;
    }
    test::NginxServer nginx;
    QByteArray block(1 << 20, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 131) & 0xff);
    {
        QFile big(nginx.root() + QStringLiteral("/big.mp4"));
        big.open(QIODevice::WriteOnly);
        for (qint64 written = 0; written < kFileSize; written += block.size())
            big.write(block);
    }
    QDir().mkpath(nginx.root() + QStringLiteral("/hls"));
    QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    QStringList segmentUrls;
    for (int i = 0; i < kSegments; ++i) {
        const QString name = QStringLiteral("seg%1.ts").arg(i);
        QFile seg(nginx.root() + QStringLiteral("/hls/") + name);
        seg.open(QIODevice::WriteOnly);
        seg.write(block.left(kSegmentSize));
        playlist += "#EXTINF:2.000,\n" + name.toUtf8() + "\n";
        segmentUrls << nginx.url(QStringLiteral("hls/") + name);
    }
    playlist += "#EXT-X-ENDLIST\n";
    {
        QFile index(nginx.root() + QStringLiteral("/hls/index.m3u8"));
        index.open(QIODevice::WriteOnly | QIODevice::Truncate);
        index.write(playlist);
    }
    DownloadNetworkSettings::install({.allowLoopbackHosts = true});

    QTemporaryDir dir;
    HttpDownloadManager manager(TimerSource::system());
    manager.setHttpClient(
        bench::runOnLoop(createScopeHttpClient(ProxySettings(), ProxyTrafficScope::downloads)));
    manager.setDownloadsFolder(dir.filePath(QStringLiteral("downloads")));
    const MediaItem film({.id = QStringLiteral("big"),
                          .title = QStringLiteral("Big"),
                          .playUrl = nginx.url(QStringLiteral("big.mp4")),
                          .kind = MediaKind::vod});
    const MediaItem stream({.id = QStringLiteral("hls"),
                            .title = QStringLiteral("Segments"),
                            .playUrl = nginx.url(QStringLiteral("hls/index.m3u8")),
                            .kind = MediaKind::vod});

    bench::Runs fileOurs, fileLimit, hlsOurs, hlsLimit;
    bench::LatenessRuns fileLate, hlsLate;
    bench::LoopProbe probe;
    const double before = residentKiB();
    double peak = before;
    for (int run = 0; run < kRuns; ++run) {
        const auto plainStart = std::chrono::steady_clock::now();
        plainGets({film.playUrl()}, dir.filePath(QStringLiteral("plain.mp4")));
        fileLimit.values.push_back(bench::msSince(plainStart));
        QFile::remove(dir.filePath(QStringLiteral("plain.mp4")));

        probe.start();
        bench::runLoopFor(100);
        const auto start = std::chrono::steady_clock::now();
        const QString fileTask = fetch(manager, film, &peak);
        fileOurs.values.push_back(bench::msSince(start));
        bench::runLoopFor(100);
        probe.stop();
        fileLate.add(probe.lateness());
        // Deleting the copy is no part of the transfer.
        bench::runOnLoop(manager.remove(fileTask));
    }
    const double filePeak = peak;
    // The segments' runs are short (a few hundred ms) and the machine may be shared: more of
    // them, with the order of the two sides turned every run, so a burst of load elsewhere
    // falls on both sides alike.
    for (int run = 0; run < kHlsRuns; ++run) {
        const auto plainSide = [&] {
            const auto plainHls = std::chrono::steady_clock::now();
            plainGets(QStringList{stream.playUrl()} + segmentUrls, dir.filePath(QStringLiteral("plain.ts")));
            hlsLimit.values.push_back(bench::msSince(plainHls));
            QFile::remove(dir.filePath(QStringLiteral("plain.ts")));
        };
        if (run % 2 == 0) plainSide();
        probe.start();
        bench::runLoopFor(100);
        const auto hlsStart = std::chrono::steady_clock::now();
        const QString streamTask = fetch(manager, stream, &peak);
        hlsOurs.values.push_back(bench::msSince(hlsStart));
        bench::runLoopFor(100);
        probe.stop();
        hlsLate.add(probe.lateness());
        bench::runOnLoop(manager.remove(streamTask));
        if (run % 2 == 1) plainSide();
    }
    manager.dispose();
    bench::printBeside("a 512 MiB file from nginx into the downloads folder", fileOurs,
                       "plain libcurl into a file", fileLimit, 1.1);
    std::printf("  resident growth %.1f MiB (target <= 16)\n", (filePeak - before) / 1024.0);
    bench::printLateness("during the file", fileLate);
    bench::printBeside("a 600-segment HLS stream", hlsOurs, "plain sequential libcurl GETs", hlsLimit, 1.2);
    std::printf("  resident growth %.1f MiB since the start\n", (peak - before) / 1024.0);
    bench::printLateness("during the segments", hlsLate);
    DownloadNetworkSettings::restoreDefaults();
    return 0;
}

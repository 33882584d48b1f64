// A 200 MiB update package fetched from a TLS nginx through the updater (streamed to its file
// with a running SHA-256, on the loop), beside a plain libcurl download to a file with the same
// digest, and how late the loop gets meanwhile (within one frame, 16 ms).

#include "services/app_services/app_update_service.h"

#include "base/json.h"
#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "foundation/network/network_settings.h"
#include "support/proxy_servers.h"
#include "support/test_certificates.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace zelv;

namespace {

// Each run times one plain download and one through the updater, so both sides end with three
// figures.
constexpr int kRuns = 3;
// 200 shifted left by 20 is 209,715,200 bytes, a whole number of the 1 MiB blocks main writes, so
// the package gets exactly this size.
constexpr qint64 kSize = qint64(200) << 20;

// Borrows two locals of plainDownload. That holds because curl_easy_perform makes its callbacks
// before it returns.
struct PlainSink {
    QFile* file;
    QCryptographicHash* hash;
};

size_t toFile(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<PlainSink*>(user);
    sink->hash->addData(QByteArrayView(data, qsizetype(size * count)));
    // libcurl takes any count other than the one it offered as a write error and ends the
    // transfer, so a short write stops the download.
    return size_t(sink->file->write(data, qint64(size * count)));
}

// The limit: libcurl's easy interface into a file, digest as the bytes pass.
QString plainDownload(const std::string& url, const QString& ca, const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    PlainSink sink{&file, &hash};
    CURL* easy = curl_easy_init();
    const QByteArray caPath = QFile::encodeName(ca);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, caPath.constData());
    // The L matters: curl_easy_setopt is variadic and reads this option as a long.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, toFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    // Lower-case hex, the same form as main's digest, so the two compare as strings. The file
    // closes on return, which keeps its last flush inside the time main measures.
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!test::NginxServer::isInstalled()) {
        std::printf("nginx is not installed\n");
        return 0;
    }
    test::TestCertificateAuthority ca;
    const test::TestCertificate leaf = ca.issue({QStringLiteral("localhost")});
    test::NginxServer nginx(QString(), leaf.certFile, leaf.keyFile);
    // One patterned block serves for the whole package: bytes run 0, 131, 6 (262 & 0xff) and
    // repeat every 256. The package is only downloaded here, so it need not be a real archive.
    QByteArray block(1 << 20, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 131) & 0xff);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    {
        // The inner scope closes the file and flushes its buffer before anything asks nginx for
        // it.
        QFile package(nginx.root() + QStringLiteral("/zelv-0.2.0.zip"));
        package.open(QIODevice::WriteOnly);
        for (qint64 written = 0; written < kSize; written += block.size()) {
            package.write(block);
            hash.addData(block);
        }
    }
    const QString digest = QString::fromLatin1(hash.result().toHex());
    const QString url = nginx.url(QStringLiteral("zelv-0.2.0.zip"));
    // Starts from the current settings and changes only the CA file, so the rest stay as they
    // were. This comes before the service makes its first request.
    NetworkSettings network = NetworkSettings::current();
    network.caFile = ca.caFile();
    NetworkSettings::install(network);
    // The two-argument arg() fills both places in one pass, so a percent sign in the address can't
    // be taken for a placeholder.
    const QByteArray manifest = QStringLiteral(R"({"versionName":"0.2.0","versionCode":2106,)"
                                               R"("packages":{"linux-x64":{"url":"%1","sha256":"%2"}}})")
                                    .arg(url, digest)
                                    .toUtf8();
    const AppUpdateInfo info = AppUpdateInfo::fromJson(JsonDocument::parse(manifest).root().toObject());

    QTemporaryDir dir;
    AppUpdateService service(UpdateServiceSettings::current(), {}, nullptr, dir.path());
    bench::Runs ours, limit;
    bench::LatenessRuns late;
    bench::LoopProbe probe;
    for (int run = 0; run < kRuns; ++run) {
        const auto plainStart = std::chrono::steady_clock::now();
        if (plainDownload(url.toStdString(), ca.caFile(), dir.filePath(QStringLiteral("plain.zip"))) !=
            digest)
            std::printf("the plain download's digest differs\n");
        limit.values.push_back(bench::msSince(plainStart));
        QFile::remove(dir.filePath(QStringLiteral("plain.zip")));

        // The probe runs only around the updater's side, since the plain download blocks this
        // thread and would count as lateness. The 100 ms turns before and after lie outside the
        // timed span.
        probe.start();
        bench::runLoopFor(100);
        const auto start = std::chrono::steady_clock::now();
        const QString file = bench::runOnLoop(service.downloadUpdate(info, {}));
        ours.values.push_back(bench::msSince(start));
        bench::runLoopFor(100);
        probe.stop();
        late.add(probe.lateness());
        QFile::remove(file);
    }
    bench::printBeside("a 200 MiB package over TLS with its SHA-256", ours, "plain libcurl and a digest",
                       limit, 1.15);
    bench::printLateness("during the download", late);
    return 0;
}

// A 1 GiB MP4 relayed by the cast proxy to a reader in the receiver's namespace, beside the same
// reader (curl, on libcurl) downloading it from nginx directly over the same wire: the proxy's
// throughput must keep 0.85 of the direct one, the relaying process must grow by at most 32 MiB,
// and its loop must stay within a frame (the 5 ms probe and a 100 ms heartbeat).
//
// The namespaces need root and iproute2: the program makes them, then runs itself again inside
// the television's, where the proxy and nginx live.

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "foundation/network/curl_http_client.h"
#include "services/cast/cast_hls_proxy.h"
#include "support/proxy_servers.h"
#include "support/test_lan.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace zelv;
using namespace zelv::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kFileBytes = qint64(1) << 30;
constexpr int kRuns = 3;
constexpr int kDirectPort = 18080;
constexpr const char* kInside = "ZELV_BENCH_CAST_INSIDE";
constexpr const char* kFile = "ZELV_BENCH_CAST_FILE";
constexpr const char* kPhone = "ZELV_BENCH_CAST_PHONE";

// The resident size (VmRSS) or its peak since the last reset (VmHWM), in KiB.
double statusKiB(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Lets the kernel start counting the peak afresh.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// curl in the phone's namespace reads the URL to nowhere, on the loop (the proxy keeps serving);
// its MB/s, or a negative figure when it failed or got less than the whole file.
double readOnPhone(const QStringList& phone, const QString& url) {
    QProcess curl;
    QStringList args = phone.mid(1);
    args << u"curl"_s << u"-sS"_s << u"-o"_s << u"/dev/null"_s << u"-w"_s
         << u"%{size_download} %{speed_download}"_s << url;
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    curl.start(phone.first(), args);
    if (!curl.waitForStarted()) return -1;
    if (curl.state() != QProcess::NotRunning) loop.exec();
    const QList<QByteArray> out = curl.readAllStandardOutput().trimmed().split(' ');
    if (curl.exitCode() != 0 || out.size() != 2 || out[0].toLongLong() != kFileBytes) {
        std::printf("  reader failed: exit %d, %s %s\n", curl.exitCode(),
                    curl.readAllStandardError().constData(), out.join(' ').constData());
        return -1;
    }
    return out[1].toDouble() / 1e6;
}

int inside() {
    const QString file = qEnvironmentVariable(kFile);
    const QStringList phone = qEnvironmentVariable(kPhone).split(u' ', Qt::SkipEmptyParts);
    // nginx answers on loopback (the proxy's upstream) and on the LAN address (the direct reads).
    test::NginxServer nginx(
        QStringLiteral("    listen %1:%2;\n").arg(QString::fromLatin1(test::TestLan::kTv)).arg(kDirectPort));
    QFile::link(file, nginx.root() + u"/film.mp4"_s);

    CastHlsProxyOptions options;
    LanAddress lan{QHostAddress(QString::fromLatin1(test::TestLan::kTv)), 24, u"lan0"_s};
    options.lanAddress = [lan] { return std::optional(lan); };
    options.upstream = std::make_shared<CurlHttpClient>();
    CastHlsProxy proxy(options);
    const std::optional<QString> relayed =
        runOnLoop(proxy.startFor(nginx.url(u"/film.mp4"_s), u"film.mp4"_s, true, false,
                                 QHostAddress(QString::fromLatin1(test::TestLan::kPhone))));
    if (!relayed || !relayed->contains(QString::fromLatin1(test::TestLan::kTv))) {
        std::printf("the proxy published no LAN address for the film\n");
        return 1;
    }
    const QString direct =
        QStringLiteral("http://%1:%2/film.mp4").arg(QString::fromLatin1(test::TestLan::kTv)).arg(kDirectPort);

    Runs ours, plain, growth;
    LatenessRuns fine, beat;
    for (int run = 0; run < kRuns; ++run) {
        const double plainMBs = readOnPhone(phone, direct);
        const double rssBefore = statusKiB("VmRSS:");
        resetPeak();
        LoopProbe probe;
        LoopProbe heartbeat(100);
        const double oursMBs = readOnPhone(phone, *relayed);
        probe.stop();
        heartbeat.stop();
        if (plainMBs <= 0 || oursMBs <= 0) return 1;
        plain.values.push_back(plainMBs);
        ours.values.push_back(oursMBs);
        growth.values.push_back((statusKiB("VmHWM:") - rssBefore) / 1024.0);
        fine.add(probe.lateness());
        beat.add(heartbeat.lateness());
    }
    std::printf("a 1 GiB MP4 relayed to the receiver's namespace (%d runs)\n", kRuns);
    printRuns("through the cast proxy", ours, "MB/s");
    printRuns("curl from nginx directly", plain, "MB/s");
    const double ratio = ours.median() / plain.median();
    std::printf("  proxy / direct %.2f (target >= 0.85): %s\n", ratio, ratio >= 0.85 ? "met" : "MISSED");
    printRuns("resident growth while relaying", growth, "MiB");
    std::printf("  resident growth median %.1f MiB, max %.1f MiB (target <= 32 MiB): %s\n", growth.median(),
                growth.max(), growth.max() <= 32 ? "met" : "MISSED");
    printLateness("relaying", fine);
    printLateness("relaying, 100 ms heartbeat", beat);
    proxy.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kInside)) return inside();
    if (const auto why = test::TestLan::unavailableReason()) {
        std::printf("cast relay bench skipped: %s\n", qPrintable(*why));
        return 0;
    }
    test::TestLan lan;
    if (!lan.error().isEmpty()) {
        std::printf("cast relay bench: the namespaces failed: %s\n", qPrintable(lan.error()));
        return 1;
    }
    // The film: a real file of 1 GiB (not sparse, so both paths read the same page cache).
    QTemporaryDir dir;
    const QString file = dir.filePath(u"film.mp4"_s);
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char((i * 131) ^ (i >> 7));
        for (qint64 written = 0; written < kFileBytes; written += chunk.size())
            if (f.write(chunk) != chunk.size()) return 1;
    }
    // nginx reads the film as its own user.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kInside), u"1"_s);
    env.insert(QString::fromLatin1(kFile), file);
    env.insert(QString::fromLatin1(kPhone), lan.phoneLauncher().join(u' '));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    const QStringList tv = lan.tvLauncher();
    child.start(tv.first(), tv.mid(1) << QCoreApplication::applicationFilePath());
    if (!child.waitForStarted() || !child.waitForFinished(-1)) return 1;
    return child.exitCode();
}

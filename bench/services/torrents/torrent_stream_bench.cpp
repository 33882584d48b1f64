// Torrent streaming through the engine beside a bare libtorrent session, over a 200 MiB film
// seeded on 127.0.0.1 (no DHT, discovery, UPnP or NAT-PMP): a magnet until the stream's probe
// answers beside a session awaiting piece 0 (at most 1.5 times, under 2 s); a cold seek to 90 %
// beside a piece deadline there (at most 1.5 times, medians of 9 runs each, both sides seeking
// once the first piece is in), from a seed sending 8 MiB/s so that the piece is still to come
// when the seek starts; the finished file read through the stream
// beside nginx serving it (at least half its MB/s); the engine's start beside making a session
// (at most 100 ms); and how late the loop gets (5 ms probe, within 16 ms) while a stream plays
// and 8 offline downloads poll.

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "services/torrents/trevo_engine.h"
#include "services/torrents/trevo_torrent_stream_service.h"
#include "support/proxy_servers.h"
#include "support/torrent/torrent_seed.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace zelv;
namespace lt = libtorrent;

namespace {

constexpr int kRuns = 3;
constexpr size_t kFilmBytes = size_t(200) << 20;
constexpr int kPieceSize = 1 << 20;
constexpr int kDownloads = 8;
constexpr int kSeekRuns = 9;
constexpr int kSeekRate = 8 << 20;
constexpr const char* kConfig =
    R"({"listen_interfaces":"127.0.0.1:0","enable_dht":false,"enable_lsd":false,"enable_upnp":false,)"
    R"("enable_natpmp":false,"enable_ip_notifier":false,"allow_multiple_connections_per_ip":true})";

lt::settings_pack bareSettings() {
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::enable_ip_notifier, false);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    pack.set_int(lt::settings_pack::alert_mask,
                 lt::alert_category::status | lt::alert_category::error | lt::alert_category::piece_progress);
    return pack;
}

// Waits for an alert the test accepts; false after a minute.
template <typename F> bool awaitAlert(lt::session& s, F accept) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        s.wait_for_alert(std::chrono::milliseconds(100));
        std::vector<lt::alert*> alerts;
        s.pop_alerts(&alerts);
        for (lt::alert* a : alerts)
            if (accept(a)) return true;
    }
    return false;
}

bool pieceDone(lt::alert* a, int piece) {
    auto* done = lt::alert_cast<lt::piece_finished_alert>(a);
    return done && int(done->piece_index) == piece;
}

struct BareFigures {
    double first = 0;
    double seek = 0;
    // The piece at 90 % was not there yet when the seek began.
    bool cold = false;
};

// The limits of a magnet: a bare session adds it, takes its metadata, wants the film and asks for
// piece 0 first (ms until it is verified), then a piece at 90 % (ms until it is).
BareFigures bareMagnet(lt::session& s, const std::string& magnet, const std::string& folder) {
    lt::add_torrent_params params = lt::parse_magnet_uri(magnet);
    params.save_path = folder;
    const auto start = std::chrono::steady_clock::now();
    lt::torrent_handle h = s.add_torrent(std::move(params));
    awaitAlert(s, [](lt::alert* a) { return lt::alert_cast<lt::metadata_received_alert>(a) != nullptr; });
    h.set_piece_deadline(lt::piece_index_t(0), 0, lt::torrent_handle::alert_when_available);
    awaitAlert(s, [](lt::alert* a) { return pieceDone(a, 0); });
    const double first = bench::msSince(start);
    const int pieces = h.torrent_file()->num_pieces();
    const int late = pieces * 9 / 10;
    const auto seek = std::chrono::steady_clock::now();
    const bool cold = !h.have_piece(lt::piece_index_t(late));
    h.set_piece_deadline(lt::piece_index_t(late), 0, lt::torrent_handle::alert_when_available);
    // Already fetched meanwhile, it sends no alert.
    if (!h.have_piece(lt::piece_index_t(late)))
        awaitAlert(s, [&](lt::alert* a) { return pieceDone(a, late); });
    const double seekMs = bench::msSince(seek);
    s.remove_torrent(h, lt::session::delete_files);
    awaitAlert(s, [](lt::alert* a) { return lt::alert_cast<lt::torrent_removed_alert>(a) != nullptr; });
    return {first, seekMs, cold};
}

size_t countBytes(char*, size_t size, size_t count, void* user) {
    *static_cast<size_t*>(user) += size * count;
    return size * count;
}

// Reads the address (a range when given) with libcurl: the bytes read and the ms it took.
std::pair<size_t, double> readAll(const QString& url, const std::string& range = {}, long maxSpeed = 0) {
    CURL* easy = curl_easy_init();
    size_t bytes = 0;
    const std::string u = url.toStdString();
    curl_easy_setopt(easy, CURLOPT_URL, u.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, countBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes);
    if (!range.empty()) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    if (maxSpeed > 0) curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(maxSpeed));
    const auto start = std::chrono::steady_clock::now();
    curl_easy_perform(easy);
    const double ms = bench::msSince(start);
    curl_easy_cleanup(easy);
    return {bytes, ms};
}

// Turns the loop until the engine no longer knows the torrent.
void awaitForgotten(int64_t id) {
    for (int i = 0; i < 600; ++i) {
        try {
            bench::runOnLoop(TrevoEngine::instance()->client().details(id));
        } catch (const TrevoApiException& e) {
            if (e.status() == 404) return;
        }
        bench::runLoopFor(20);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!test::NginxServer::isInstalled()) {
        std::printf("nginx is not installed\n");
        return 0;
    }
    setenv("TREVO_ENGINE_CONFIG", kConfig, 1);
    TrevoNative::installLibraryPath(QStringLiteral(TREVO_ENGINE_LIBRARY));
    QTemporaryDir dir;
    const std::string seeds = dir.filePath(QStringLiteral("seeds")).toStdString();
    const std::string film = test::seedBytes(kFilmBytes, 7);
    test::TorrentSeed seed(seeds, "Film.mkv", {{"Film.mkv", film}}, {.pieceSize = kPieceSize});
    if (!seed.start()) {
        std::printf("the seed did not start\n");
        return 1;
    }
    const QString magnet = QString::fromStdString(seed.magnet());

    // The engine's start (and stop), beside a bare session made and listening.
    bench::Runs startOurs, startLimit;
    {
        void* lib = dlopen(TREVO_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        using Start = int32_t (*)(const char*, const char*);
        using Stop = void (*)();
        auto start = reinterpret_cast<Start>(dlsym(lib, "trevo_engine_start"));
        auto stop = reinterpret_cast<Stop>(dlsym(lib, "trevo_engine_stop"));
        const std::string out = dir.filePath(QStringLiteral("start")).toStdString();
        std::filesystem::create_directories(out);
        for (int run = 0; run < 5; ++run) {
            const auto t = std::chrono::steady_clock::now();
            const int port = start(out.c_str(), nullptr);
            startOurs.values.push_back(bench::msSince(t));
            if (port <= 0) std::printf("the engine did not start\n");
            stop();
            const auto b = std::chrono::steady_clock::now();
            {
                lt::session s{lt::session_params(bareSettings())};
                awaitAlert(
                    s, [](lt::alert* a) { return lt::alert_cast<lt::listen_succeeded_alert>(a) != nullptr; });
                startLimit.values.push_back(bench::msSince(b));
            }
        }
        dlclose(lib);
    }

    TorrentServiceDeps deps;
    deps.cacheFolder = dir.filePath(QStringLiteral("cache"));
    TrevoTorrentStreamService service(deps);
    const QString downloads = dir.filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    service.setDownloadsFolder(downloads);
    bench::runOnLoop(service.ensureInitialized());

    // A magnet to its probe's answer, each run on a fresh torrent.
    bench::Runs probeOurs, probeLimit, seekOurs, seekLimit, warmSeek;
    lt::session bare{lt::session_params(bareSettings())};
    for (int run = 0; run < kRuns; ++run) {
        probeLimit.values.push_back(
            bareMagnet(bare, seed.magnet(), dir.filePath(QStringLiteral("bare%1").arg(run)).toStdString())
                .first);
        const auto t = std::chrono::steady_clock::now();
        bench::runOnLoop(service.resolveToStream(magnet, std::nullopt, std::nullopt, std::nullopt));
        probeOurs.values.push_back(bench::msSince(t));
        const int64_t id = *service.activeTorrentId();
        service.stopActive();
        awaitForgotten(id);
        QFile::remove(service.streamFolder() + QStringLiteral("/Film.mkv"));
    }

    // A cold seek to 90 %, each side from the same point: the film's first piece in (bare: piece 0
    // verified; ours: the stream's first 64 KiB read), so that both peers' connections are as warm
    // and both have as much already asked for. The seed sends at a swarm's pace so the piece is
    // still to come; the sides take turns going first, and each run tells whether it was cold
    // (bare: the piece was missing; ours: the read took at least half the piece's sending time).
    int coldOurs = 0, coldLimit = 0;
    {
        test::TorrentSeed slow(seeds + "/seek", "Seek.mkv", {{"Seek.mkv", film}},
                               {.pieceSize = kPieceSize, .uploadRateLimit = kSeekRate});
        if (!slow.start()) {
            std::printf("the rate-limited seed did not start\n");
            return 1;
        }
        const QString slowMagnet = QString::fromStdString(slow.magnet());
        auto runBare = [&](int run) {
            const BareFigures limit = bareMagnet(
                bare, slow.magnet(), dir.filePath(QStringLiteral("seek%1").arg(run)).toStdString());
            seekLimit.values.push_back(limit.seek);
            coldLimit += limit.cold ? 1 : 0;
        };
        auto runOurs = [&] {
            const TorrentPlayback playback = bench::runOnLoop(
                service.resolveToStream(slowMagnet, std::nullopt, std::nullopt, std::nullopt));
            if (readAll(playback.streamUrl, "0-65535").first != 65536)
                std::printf("the first read fell short\n");
            const size_t at = kFilmBytes * 9 / 10;
            const std::string range = std::to_string(at) + "-" + std::to_string(at + 65535);
            const auto [bytes, ms] = readAll(playback.streamUrl, range);
            if (bytes != 65536) std::printf("the seek read %zu bytes\n", bytes);
            seekOurs.values.push_back(ms);
            // The same range again, its piece now at hand: what the stream itself costs.
            const double warm = readAll(playback.streamUrl, range).second;
            warmSeek.values.push_back(warm);
            // Faster than half a piece's sending, the piece (or most of it) was at hand already.
            coldOurs += ms > 500.0 * kPieceSize / kSeekRate ? 1 : 0;
            const int64_t id = *service.activeTorrentId();
            service.stopActive();
            awaitForgotten(id);
            // A forgotten stream keeps its data for the next play of the same torrent: the next
            // run starts as cold as the bare session's fresh folder.
            QFile::remove(service.streamFolder() + QStringLiteral("/Seek.mkv"));
        };
        for (int run = 0; run < kSeekRuns; ++run) {
            if (run % 2 == 0) {
                runBare(run);
                runOurs();
            } else {
                runOurs();
                runBare(run);
            }
        }
    }

    // The finished film read whole through the stream, beside nginx serving the same file.
    bench::Runs readOurs, readLimit;
    {
        test::NginxServer nginx;
        QFile::copy(QString::fromStdString(seeds + "/Film.mkv"), nginx.root() + QStringLiteral("/Film.mkv"));
        const TorrentPlayback playback =
            bench::runOnLoop(service.resolveToStream(magnet, std::nullopt, std::nullopt, std::nullopt));
        readAll(playback.streamUrl); // fetches it whole
        for (int run = 0; run < kRuns; ++run) {
            const auto [ours, oursMs] = readAll(playback.streamUrl);
            readOurs.values.push_back(double(ours) / 1048576.0 / (oursMs / 1000.0));
            const auto [plain, plainMs] = readAll(nginx.url(QStringLiteral("Film.mkv")));
            readLimit.values.push_back(double(plain) / 1048576.0 / (plainMs / 1000.0));
        }
        const int64_t id = *service.activeTorrentId();
        service.stopActive();
        awaitForgotten(id);
    }

    // The loop while the film streams at 4 MiB/s and 8 slowly seeded downloads poll.
    bench::LatenessRuns late;
    {
        std::vector<std::unique_ptr<test::TorrentSeed>> slow;
        for (int i = 0; i < kDownloads; ++i) {
            const std::string name = "Episode" + std::to_string(i) + ".mkv";
            slow.push_back(std::make_unique<test::TorrentSeed>(
                seeds + "/slow" + std::to_string(i), name,
                std::vector<test::SeedFile>{{name, test::seedBytes(size_t(32) << 20, 100 + i)}},
                test::SeedOptions{.pieceSize = 256 * 1024, .uploadRateLimit = 256 * 1024}));
            slow.back()->start();
        }
        const TorrentPlayback playback =
            bench::runOnLoop(service.resolveToStream(magnet, std::nullopt, std::nullopt, std::nullopt));
        std::atomic<bool> playing{true};
        std::thread player([&] {
            while (playing)
                readAll(playback.streamUrl, {}, 4L << 20);
        });
        std::vector<std::shared_ptr<bool>> ended;
        for (int i = 0; i < kDownloads; ++i) {
            TorrentOfflineRequest request;
            request.source = QString::fromStdString(slow[size_t(i)]->magnet());
            request.jobId = QStringLiteral("job%1").arg(i);
            request.saveFolder = downloads + QStringLiteral("/torrent-job%1").arg(i);
            auto flag = std::make_shared<bool>(false);
            ended.push_back(flag);
            [](QCoro::Task<QString> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
                try {
                    co_await std::move(t);
                } catch (...) {
                }
                *flag = true;
            }(service.downloadOffline(request), flag);
        }
        bench::runLoopFor(3000); // every download past its metadata, polling
        for (int run = 0; run < kRuns; ++run) {
            bench::LoopProbe probe;
            bench::runLoopFor(3000);
            probe.stop();
            late.add(probe.lateness());
        }
        for (int i = 0; i < kDownloads; ++i)
            bench::runOnLoop(service.cancelOfflineDownload(QStringLiteral("job%1").arg(i)));
        for (int i = 0; i < 300 && !std::all_of(ended.begin(), ended.end(), [](auto& f) { return *f; }); ++i)
            bench::runLoopFor(20);
        playing = false;
        player.join();
        service.stopActive();
    }

    std::printf("torrent streaming, a %zu MiB film of %d KiB pieces on 127.0.0.1\n", kFilmBytes >> 20,
                kPieceSize >> 10);
    bench::printBeside("magnet to the stream's first answer", probeOurs, "bare session, piece 0", probeLimit,
                       1.5);
    std::printf("  ours median %.0f ms (target < 2000 ms)\n", probeOurs.median());
    std::printf("seeded at %d MiB/s:\n", kSeekRate >> 20);
    bench::printBeside("cold seek to 90 %", seekOurs, "bare session, piece deadline", seekLimit, 1.5);
    bench::printRuns("ours, the same range again", warmSeek);
    std::printf("  each run, ours / bare ms:");
    for (size_t i = 0; i < seekOurs.values.size(); ++i)
        std::printf(" %.0f/%.0f", seekOurs.values[i], seekLimit.values[i]);
    std::printf("\n");
    std::printf("  cold runs: ours %d of %d, bare %d of %d\n", coldOurs, kSeekRuns, coldLimit, kSeekRuns);
    std::printf("reading the finished film (%zu runs)\n", readOurs.values.size());
    bench::printRuns("ours, through the stream", readOurs, "MB/s");
    bench::printRuns("nginx", readLimit, "MB/s");
    std::printf("  ours / limit %.2f (target >= 0.50)\n", readOurs.median() / readLimit.median());
    std::printf("engine start (%zu runs)\n", startOurs.values.size());
    bench::printRuns("ours, trevo_engine_start", startOurs);
    bench::printRuns("bare session listening", startLimit);
    std::printf("  ours median %.1f ms (target <= 100 ms), ours / limit %.2f\n", startOurs.median(),
                startOurs.median() / startLimit.median());
    bench::printLateness("a stream playing and 8 downloads polling", late);
    service.dispose();
    return 0;
}

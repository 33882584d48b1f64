// Cold start of the interface, offscreen, in two profiles measured in the same program: an
// empty one (onboarded, no source) and a large one of 100,000 channels and 30,000 titles, synced
// once beforehand from a generated playlist on nginx (the channels and 25,000 films) and a panel
// at the same address (5,000 series; a playlist carries no series). For each: the time to the
// first frame (target under 400 ms), the time to the frame that shows filled Movies and Series
// shelves on the home tab (target under 1 s; the empty profile's figure is its empty home), and
// the loop's worst lateness from the first frame until then (limit 16 ms). Every cold start runs
// in a fresh process of this program, so no cache of an earlier run helps it.

#include "app/interface_main.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include "support/fake_xtream_server.h"
#include "support/proxy_servers.h"
#include "ui/models/home_sections_model.h"
#include "ui/screens/home/home_screen_state.h"

#include "bench_figures.h"
#include "bench_loop_probe.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>

#include <cstdio>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kChannels = 100000;
constexpr int kFilms = 25000;
constexpr int kSeries = 5000;
constexpr int kRuns = 3;
constexpr qint64 kCapMs = 600000;

QByteArray playlist() {
    QByteArray out("#EXTM3U\n");
    out.reserve(kChannels * 110 + kFilms * 100);
    for (int i = 0; i < kChannels; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "#EXTINF:-1 tvg-id=\"ch" + n + "\" group-title=\"Group " + QByteArray::number(i % 200) +
               "\",Channel " + n + "\nhttp://127.0.0.1:9/live/" + n + ".ts\n";
    }
    for (int i = 0; i < kFilms; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "#EXTINF:-1 group-title=\"Films " + QByteArray::number(i % 50) + "\",Film " + n + " (" +
               QByteArray::number(1970 + i % 50) + ")\nhttp://127.0.0.1:9/movie/" + n + ".mp4\n";
    }
    return out;
}

std::string seriesList() {
    std::string out = "[";
    for (int i = 0; i < kSeries; ++i)
        out += (i ? "," : "") + std::string(R"({"series_id":)") + std::to_string(i + 1) +
               R"(,"name":"Series )" + std::to_string(i) + R"(","category_id":")" + std::to_string(i % 20) +
               "\"}";
    return out + "]";
}

std::string seriesCategories() {
    std::string out = "[";
    for (int i = 0; i < 20; ++i)
        out += (i ? "," : "") + std::string(R"({"category_id":")") + std::to_string(i) +
               R"(","category_name":"Shows )" + std::to_string(i) + "\"}";
    return out + "]";
}

QCoro::Task<> seedOnboarded() {
    LibraryStore store(LibraryStore::kDefaultProfileId);
    co_await store.saveOnboardingCompleted();
    auto prefs = co_await PreferenceStore::instance();
    co_await prefs->flush();
}

HomeScreenState* findHome(QQuickItem* item) {
    if (!item) return nullptr;
    if (item->objectName() == QLatin1String("HomeScreen"))
        if (auto* state = item->findChild<HomeScreenState*>(QString(), Qt::FindDirectChildrenOnly))
            return state;
    for (QQuickItem* child : item->childItems())
        if (HomeScreenState* found = findHome(child)) return found;
    return nullptr;
}

bool shelvesFilled(const HomeScreenState* home) {
    auto* sections = const_cast<HomeScreenState*>(home)->sections();
    return sections->indexOfKind(QStringLiteral("movies")) >= 0 &&
           sections->indexOfKind(QStringLiteral("series")) >= 0;
}

// Runs the loop until done() holds, looking every 100 ms; false at the cap.
template <typename F> bool waitUntil(F done, qint64 capMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > capMs) return false;
        runLoopFor(100);
    }
    return true;
}

// The child that fills the large profile: both sources added and synced, then a clean quit.
int syncChild(const QString& playlistUrl, const QString& panelUrl) {
    runOnLoop(seedOnboarded());
    PreferenceStore::setInstance(nullptr);
    InterfaceSession session({});
    runOnLoop(session.start());
    if (!session.state() || !waitUntil([&] { return !session.state()->libraryLoading(); }, kCapMs)) {
        std::fprintf(stderr, "the library did not load\n");
        return 1;
    }
    LibraryProvider* lib = session.state()->library();
    runOnLoop([](LibraryProvider& l, QString playlist, QString panel) -> QCoro::Task<> {
        co_await l.sources().addM3uSource(QStringLiteral("Big"), playlist);
        co_await l.sources().addXtreamSource(panel, std::nullopt, QStringLiteral("Panel"),
                                             QStringLiteral("alice"), QStringLiteral("s3cret"),
                                             SourceAddOptions{.epgEnabled = false});
    }(*lib, playlistUrl, panelUrl));
    const bool synced = waitUntil(
        [&] {
            const HomeScreenState* home = findHome(session.window()->contentItem());
            if (!home || !shelvesFilled(home) || lib->isFirstCatalogSyncRunning()) return false;
            for (const IptvSource& s : lib->sources().sources())
                if (lib->isSourceSyncActivity(s.id())) return false;
            return true;
        },
        kCapMs);
    runOnLoop(session.quit());
    if (!synced) std::fprintf(stderr, "the sync did not finish\n");
    return synced ? 0 : 1;
}

// The child that measures one cold start; prints "figures <frame> <shelves> <own> <worst> <span>".
int measureChild(bool expectShelves) {
    QElapsedTimer clock;
    clock.start();
    InterfaceSession session({});
    bool framed = false;
    bool done = false;
    qint64 frameMs = -1;
    qint64 shelvesMs = -1;
    QPointer<HomeScreenState> home;
    bench::LoopProbe probe;
    auto check = [&] {
        if (done || !framed) return;
        if (!home) home = findHome(session.window()->contentItem());
        if (!home) return;
        if (expectShelves ? shelvesFilled(home) : home->settledReason() == QLatin1String("empty")) {
            shelvesMs = clock.elapsed();
            done = true;
        }
    };
    QObject::connect(&session, &InterfaceSession::firstFrameSwapped, [&] {
        if (framed) return;
        frameMs = clock.elapsed();
        framed = true;
        // From the first frame on, the loop must keep up while the home fills.
        probe.start();
    });
    runOnLoop(session.start());
    if (!session.window() || !session.state()) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    // The shelves count once a frame shows them.
    QObject::connect(session.window(), &QQuickWindow::frameSwapped, [&] { check(); });
    const bool ok = waitUntil(
        [&] {
            // A build with nothing else changing paints no new frame: ask for one.
            if (framed && !done) session.window()->update();
            return done;
        },
        kCapMs);
    probe.stop();
    const Lateness l = probe.lateness();
    std::printf("figures %lld %lld %.2f %.2f %.0f\n", static_cast<long long>(frameMs),
                static_cast<long long>(ok ? shelvesMs : -1), l.ownMs, l.worstMs, l.spanMs);
    std::fflush(stdout);
    runOnLoop(session.quit());
    return ok ? 0 : 1;
}

struct ProfileRuns {
    Runs frame, shelves;
    LatenessRuns late;
};

QProcessEnvironment childEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    // The sync runs in this process's own engine: the program here is the bench.
    env.insert(QStringLiteral("ZELV_SYNC_INPROCESS"), QStringLiteral("1"));
    // No keyring here: the panel's password lives in the sync child's memory (the cold starts
    // read the rows it left in the databases).
    env.insert(QStringLiteral("ZELV_SECRET_BACKEND"), QStringLiteral("memory"));
    return env;
}

bool runChild(const QString& home, const QStringList& args, QByteArray* out) {
    QProcess child;
    child.setProcessEnvironment(childEnvironment(home));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(int(kCapMs) + 60000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    if (out) *out = child.readAllStandardOutput();
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

bool measure(const QString& home, bool expectShelves, ProfileRuns& runs) {
    for (int i = 0; i < kRuns; ++i) {
        QByteArray out;
        const bool ok = runChild(home,
                                 {QStringLiteral("--measure"),
                                  expectShelves ? QStringLiteral("shelves") : QStringLiteral("empty")},
                                 &out);
        const qsizetype at = out.lastIndexOf("figures ");
        if (!ok || at < 0) {
            std::fprintf(stderr, "a cold start failed: %s\n", out.constData());
            return false;
        }
        const QList<QByteArray> f = out.mid(at + 8).trimmed().split(' ');
        if (f.size() < 5) return false;
        runs.frame.values.push_back(f[0].toDouble());
        runs.shelves.values.push_back(f[1].toDouble());
        runs.late.add(
            Lateness{.worstMs = f[3].toDouble(), .ownMs = f[2].toDouble(), .spanMs = f[4].toDouble()});
    }
    return true;
}

void printAgainst(const char* label, const Runs& big, const Runs& empty, double targetMs) {
    const double ratio = big.median() / std::max(1.0, empty.median());
    std::printf(
        "%s: large profile median %.0f ms (min %.0f, max %.0f) | empty profile median %.0f ms | ratio "
        "%.2f | target < %.0f ms: %s\n",
        label, big.median(), big.min(), big.max(), empty.median(), ratio, targetMs,
        big.max() < targetMs ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QGuiApplication app(argc, argv);
    if (mode == "--sync" && argc > 3)
        return syncChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (mode == "--measure" && argc > 2) {
        // A cold start opens the stores afresh; the empty profile is onboarded first.
        if (QByteArray(argv[2]) == "empty") {
            runOnLoop(seedOnboarded());
            PreferenceStore::setInstance(nullptr);
        }
        return measureChild(QByteArray(argv[2]) == "shelves");
    }

    if (!zelv::test::NginxServer::isInstalled()) {
        std::printf("nginx is not installed\n");
        return 1;
    }
    zelv::test::FakeXtreamServer panel;
    panel.setAccount("alice", "s3cret");
    panel.setLiveCategories("[]");
    panel.setLiveStreams("[]");
    panel.setVodCategories("[]");
    panel.setVodStreams("[]");
    panel.setSeriesCategories(seriesCategories());
    panel.setSeries(seriesList());
    zelv::test::NginxServer nginx(QStringLiteral("    location = /player_api.php { proxy_pass ") +
                                  panel.baseUrl() + QStringLiteral("; }\n"));
    {
        QFile file(nginx.root() + QStringLiteral("/big.m3u"));
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(playlist());
    }
    QTemporaryDir emptyHome, bigHome;
    std::printf("large profile: %d channels and %d films from a playlist, %d series from a panel, both on "
                "nginx at 127.0.0.1\n",
                kChannels, kFilms, kSeries);
    std::fflush(stdout);
    QElapsedTimer syncClock;
    syncClock.start();
    if (!runChild(bigHome.path(),
                  {QStringLiteral("--sync"), nginx.url(QStringLiteral("/big.m3u")), nginx.url(QString())},
                  nullptr)) {
        std::printf("the large profile's sync failed\n");
        return 1;
    }
    std::printf("synced once in %.1f s (not measured)\n", double(syncClock.elapsed()) / 1000.0);

    ProfileRuns empty, big;
    if (!measure(emptyHome.path(), false, empty) || !measure(bigHome.path(), true, big)) {
        std::printf("a cold start failed\n");
        return 1;
    }
    std::printf("cold start, %d runs of each profile (a fresh process each):\n", kRuns);
    printAgainst("  first frame", big.frame, empty.frame, 400);
    printAgainst("  filled Movies and Series shelves (empty profile: its empty home)", big.shelves,
                 empty.shelves, 1000);
    printLateness("large profile, first frame to filled shelves", big.late);
    printLateness("empty profile, first frame to empty home", empty.late);
    return 0;
}

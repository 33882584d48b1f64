// A 100,000-channel playlist served by nginx on 127.0.0.1, added and synced while the sources
// screen shows (offscreen, software renderer), beside the same sync without a window: the
// event loop's worst lateness under the loop probe (limit 16 ms), the rows each status tick
// re-evaluated (only the syncing one), and the ratio of the two sync times (limit 1.1).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "foundation/async/promise.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_provider.h"
#include "library/core/library_sync_status_tick.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "support/proxy_servers.h"
#include "ui/models/sources_list_model.h"
#include "ui/screens/sources/sources_screen_state.h"
#include "ui/theme/app_fonts.h"
#include "ui/ui_engine.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Times the same add-and-sync several times over, in pairs: a run without a window, then one with
// the sources screen on show. Each run builds its own library in a folder of its own, adds the
// playlist as a source and turns the event loop until the sync hook completes a promise. The
// figures come back by value, and main takes medians and worst cases over the runs. The limits are
// printed beside the figures and do not affect the exit code.
Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kChannels = 100000;
constexpr int kRuns = 3;

// The library is a required property, so the scene can only be created with it among the initial
// properties.
const char* kScene = R"(
import QtQuick
import Zelv.Ui
Window {
    id: win
    width: 1280
    height: 800
    visible: true
    required property LibraryProvider library
    SourcesScreen { anchors.fill: parent; library: win.library }
}
)";

QByteArray playlist() {
    QByteArray out("#EXTM3U\n");
    // The longest entry is 101 bytes (a five-digit channel in a three-digit group), so 110 per
    // channel, 11,000,000 in all, holds the text without growing the buffer.
    out.reserve(kChannels * 110);
    for (int i = 0; i < kChannels; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The remainder spreads the channels over 200 groups of 500: channel 250 lands in "Group
        // 50".
        out += "#EXTINF:-1 tvg-id=\"ch" + n + "\" group-title=\"Group " + QByteArray::number(i % 200) +
               "\",Channel " + n + "\nhttp://provider.test/live/" + n + ".ts\n";
    }
    return out;
}

// The tick fields stay 0 in a run without a window, since nothing listens to the ticks there.
struct RunFigures {
    double syncMs = 0;
    Lateness lateness{};
    int ticks = 0;
    int worstRowsPerTick = 0;
};

IptvSource otherSource(int i) {
    IptvSource::Fields f;
    f.id = QStringLiteral("other-%1").arg(i);
    f.name = QStringLiteral("Guide %1").arg(i);
    f.type = IptvSourceType::xmltv;
    f.epgUrl = QStringLiteral("http://guide.test/%1.xml").arg(i);
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

// The library is declared before the engine and the scene, so it outlives both on every way out.
RunFigures runOnce(const LibraryProviderOptions& base, const QString& folder, const QString& url,
                   bool window) {
    LibraryProviderOptions options = base;
    options.profileFolder = folder;
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, options);
    lib.markHomeRevealSettled(QStringLiteral("bench"));
    // Four other sources, so that a tick that repaints more than the syncing row shows.
    lib.sources().setSources({otherSource(1), otherSource(2), otherSource(3), otherSource(4)});
    Promise<> synced;
    // Stands in for the sync that follows an added source and reports its end. The promise is
    // captured as a copy that shares its state with the one awaited below. Mind the argument
    // order: the hook gets refreshVod before the reason, syncSource takes them the other way
    // round.
    lib.sync().syncSourceHook = [&lib, synced](QString id, bool blockUi, bool refreshVod,
                                               QString reason) mutable -> QCoro::Task<> {
        co_await lib.sync().syncSource(id, blockUi, reason, refreshVod, true);
        synced.complete();
    };

    // The engine is set up in the bare run too, so the two kinds of run differ by the scene alone.
    QQmlEngine engine;
    prepareUiEngine(&engine);
    std::unique_ptr<QObject> root;
    SourcesListModel* model = nullptr;
    RunFigures f;
    if (window) {
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/sources.qml")));
        root.reset(
            component.createWithInitialProperties({{QStringLiteral("library"), QVariant::fromValue(&lib)}}));
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return f;
        }
        auto* state = root->findChild<SourcesScreenState*>();
        if (!state) {
            std::fprintf(stderr, "the sources screen has no view state\n");
            return f;
        }
        model = state->model();
        // Grabbing renders a whole frame now, so the first frame's cost falls before the clock
        // starts. The image itself is dropped.
        qobject_cast<QQuickWindow*>(root.get())->grabWindow();
        // Read after the model's own handler of the same tick.
        QObject::connect(&lib.syncStatusTick(), &ChangeNotifier::changed, model, [&f, model] {
            // A queued call runs once control is back in the event loop, by which time the direct
            // handlers of this tick are done, whatever order they were connected in.
            QMetaObject::invokeMethod(
                model,
                [&f, model] {
                    ++f.ticks;
                    // Keeps the maximum, not an average: ticks that change 1, 1 and 2 rows give 2.
                    f.worstRowsPerTick = std::max(f.worstRowsPerTick, model->lastTickChangedRows());
                },
                Qt::QueuedConnection);
        });
    }
    LoopProbe probe;
    const auto start = std::chrono::steady_clock::now();
    // The library and address are passed as parameters, not captured: a coroutine keeps parameters
    // in its frame, while captures live only as long as the lambda object.
    runOnLoop([](LibraryProvider& l, QString u) -> QCoro::Task<> {
        co_await l.sources().addM3uSource(QStringLiteral("Big"), u);
    }(lib, url));
    // The sync has its own end, apart from the return of the add, so the time runs until the hook
    // completes the promise.
    runOnLoop([](Promise<> p) -> QCoro::Task<> { co_await p; }(synced));
    // Read before the probe stops and the scene is torn down, so neither counts as sync time.
    f.syncMs = msSince(start);
    probe.stop();
    f.lateness = probe.lateness();
    // The scene holds a pointer to the library, so it has to be gone before the library is
    // disposed of.
    root.reset();
    runOnLoop(lib.dispose());
    return f;
}

} // namespace

int main(int argc, char** argv) {
    // The platform is read when the application object is built, so this must come first. A value
    // already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    registerAppFonts();
    if (!zelv::test::NginxServer::isInstalled()) {
        std::printf("nginx is not installed\n");
        return 1;
    }
    LibraryBenchEnv env(false);
    NetworkSettings settings;
    settings.dohResolvers.clear();
    NetworkSettings::install(settings);
    LibraryProviderOptions options;
    options.imageCache = env.images();
    options.createDirectClient = [] { return createDnsFallbackHttpClient(); };

    zelv::test::NginxServer nginx;
    {
        // The block closes the file at its end, which flushes the last bytes to disk before nginx
        // is asked for them.
        QFile file(nginx.root() + QStringLiteral("/big.m3u"));
        file.open(QIODevice::WriteOnly);
        file.write(playlist());
    }
    const QString url = nginx.url(QStringLiteral("big.m3u"));
    std::printf("playlist: %d channels, served by nginx on 127.0.0.1\n", kChannels);

    Runs bare, shown;
    LatenessRuns bareLate, shownLate;
    int ticks = 0, worstRows = 0;
    for (int i = 0; i < kRuns; ++i) {
        // The run number in the folder name gives each sync an empty start; bare and shown runs
        // alternate, so a slow drift of the machine touches both.
        const RunFigures b = runOnce(options, env.path() + QStringLiteral("/bare%1").arg(i), url, false);
        bare.values.push_back(b.syncMs);
        bareLate.add(b.lateness);
        const RunFigures s = runOnce(options, env.path() + QStringLiteral("/shown%1").arg(i), url, true);
        shown.values.push_back(s.syncMs);
        shownLate.add(s.lateness);
        ticks += s.ticks;
        worstRows = std::max(worstRows, s.worstRowsPerTick);
    }
    printRuns("add and sync, no window", bare);
    printRuns("add and sync, sources screen shown", shown);
    // Medians of 2000 ms bare and 2100 ms shown give 1.050. The tiny floor keeps a zero median
    // from dividing by zero.
    std::printf("  ratio of the medians %.3f (limit 1.1)\n", shown.median() / std::max(1e-9, bare.median()));
    printLateness("no window", bareLate);
    printLateness("sources screen shown", shownLate);
    std::printf("  limit: worst lateness 16 ms\n");
    // The 5 rows are the four guide sources and the new playlist. Ticks are summed over the shown
    // runs, while the row count is the worst of them.
    std::printf("status ticks %d; rows re-evaluated per tick at most %d (of 5; limit 1)\n", ticks, worstRows);
    return 0;
}

// The integrations page scrolled a step per frame in the software renderer while a SIMKL sync
// (SIMKL of ours, 2,000 shows being watched) runs again and again from the card's "Sync now", so
// the card's label moves through the run's phases under the scroll: p50, p95 and worst frame
// beside the same window with an empty scene (target p95 <= 16 ms; the ratio is printed), and
// the loop's worst lateness under a 100 ms heartbeat (limit 16 ms) beside the 5 ms probe.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "foundation/async/timer_source.h"
#include "library/core/library_provider.h"
#include "library/history/tracker_accounts.h"
#include "library/sources/sources_theme.h"
#include "services/program_client_factory.h"
#include "services/trackers/simkl/simkl_service_settings.h"
#include "storage/stores/app_documents.h"
#include "support/fake_tracker_server.h"
#include "ui/screens/settings/tracker_link_card.h"
#include "ui/theme/app_fonts.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

// Brings the statically linked plugin behind "import Zelv.Ui" into the executable; without it the
// scenes below could not resolve their types.
Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kShows = 2000;
// At 6 px a frame, 900 frames make 5,400 px of scrolling, wrapped to the top as often as the
// page's height requires.
constexpr int kFrames = 900;
constexpr double kStep = 6; // px a frame

// The library is a required property, so creation fails unless main passes "lib" as an initial
// property. The alias "page" is how main reaches the tab, which it scrolls through contentY and
// contentHeight.
const char* kPageScene = R"(
import QtQuick
import Zelv.Ui
Window {
    width: 1280
    height: 800
    visible: true
    color: AppTheme.background
    required property LibraryProvider lib
    property alias page: page
    SettingsIntegrationsTab {
        id: page
        anchors.fill: parent
        library: lib
    }
}
)";

// Same size and background as the page's window, so the difference between the two is what the
// page costs and not the clearing and copying of 1280x800 pixels.
const char* kEmptyScene = R"(
import QtQuick
import Zelv.Ui
Window {
    width: 1280
    height: 800
    visible: true
    color: AppTheme.background
}
)";

// Builds the JSON by hand for n shows. Show 0 has id 20000, day 10 and 1 watched episode in round
// 0, then day 11 and 2 episodes in round 1. Days run from 10 to 27, so they need no padding, and
// watched episodes from 1 to 9, so no show reaches its total of 10. The content repeats after 18
// rounds, but neighbouring rounds differ in every show.
std::string watching(int n, int round) {
    std::string out = R"({"shows":[)";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        const std::string id = std::to_string(20000 + i);
        out += R"({"status":"watching","last_watched_at":"2026-01-)" + std::to_string(10 + round % 18) +
               R"(T10:00:00Z","watched_episodes_count":)" + std::to_string(1 + (i + round) % 9) +
               R"(,"total_episodes_count":10,"show":{"title":"Bench Show )" + id + R"(","year":)" +
               std::to_string(1990 + i % 35) + R"(,"ids":{"simkl":)" + id + R"(,"tmdb":")" + id + R"("}}})";
    }
    return out + "]}";
}

// Each round changes what SIMKL reports, so every run fetches, indexes, matches and merges.
void serveRound(test::FakeTrackerServer& simkl, int round) {
    // Only the tv stamps move with the round; those for movies and anime stay fixed, so shows
    // alone are reported as changed.
    const std::string at =
        "2026-02-" + std::to_string(1 + round % 27) + "T0" + std::to_string(round % 10) + ":00:00Z";
    simkl.set("GET", "/sync/activities",
              R"({"tv":{"all":")" + at + R"(","watching":")" + at +
                  R"("},"movies":{"all":"2026-01-01"},"anime":{"all":"2026-01-01"}})");
    simkl.set("GET", "/sync/all-items/shows/watching", watching(kShows, round));
}

// The clients get the system clock and timers, so syncs run in real time. The source list is set
// empty and marked as loaded, which leaves the library without any IPTV source.
std::unique_ptr<LibraryProvider> openLibrary() {
    LibraryProviderOptions o;
    o.profileFolder = runOnLoop(AppDocuments::profileDirectory(QStringLiteral("bench")));
    o.clientFactory = std::make_shared<ProgramServiceClientFactory>(Clock::system(), TimerSource::system());
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("bench"), std::nullopt, std::move(o));
    lib->sources().setSources({});
    lib->sources().markSourceListLoaded();
    return lib;
}

void printFrames(const char* what, const Runs& f) {
    std::printf("  %-40s %zu frames, ms: p50 %.2f  p95 %.2f  max %.2f\n", what, f.values.size(), f.median(),
                f.p95(), f.max());
}

// kFrames frames, each: the loop's pending work, one scroll step (back to the top at the end),
// the frame drawn.
Runs scrollFrames(QQuickWindow* window, QQuickItem* flickable, const std::function<void()>& each) {
    Runs frames;
    frames.values.reserve(kFrames);
    // The first draw, with its one-time setup, stays out of the figures.
    window->grabWindow();
    for (int i = 0; i < kFrames; ++i) {
        QElapsedTimer frame;
        frame.start();
        QCoreApplication::processEvents();
        if (flickable) {
            // Read again on every frame, since the content's height may change while the scroll
            // runs. With 2,000 px of content in an 800 px view the end is 1,200: a step to 1,206
            // goes back to 0. Content shorter than the view gives a negative end and stays at 0.
            const double end = flickable->property("contentHeight").toDouble() - flickable->height();
            const double y = flickable->property("contentY").toDouble() + kStep;
            flickable->setProperty("contentY", y > end ? 0.0 : y);
        }
        // Runs inside the timed frame and before the draw, so the cost of starting a sync on this
        // thread counts, and a label it changes can show in the same frame.
        if (each) each();
        window->grabWindow();
        frames.values.push_back(double(frame.nsecsElapsed()) / 1e6);
    }
    return frames;
}

// The SIMKL card's state, found along the visual tree (a repeater's cards are not the window's
// QObject children).
TrackerLinkCard* simklCard(QQuickItem* item) {
    if (!item) return nullptr;
    for (TrackerLinkCard* c : item->findChildren<TrackerLinkCard*>(Qt::FindDirectChildrenOnly))
        if (c->serviceName() == u"simkl") return c;
    for (QQuickItem* child : item->childItems())
        if (TrackerLinkCard* found = simklCard(child)) return found;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The graphics API has to be chosen before the first Quick window is created.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    registerAppFonts();
    LibraryBenchEnv env(false);

    // Declared before the library, so the server is destroyed after it and is there for as long as
    // the library may send requests.
    test::FakeTrackerServer simkl;
    SimklServiceSettings hosts;
    hosts.apiBase = hosts.imageBase = hosts.imageProxyBase = QUrl(simkl.baseUrl());
    // Installed before the library opens, so that its SIMKL requests go to the local server from
    // the start.
    SimklServiceSettings::install(hosts);
    // Fifteen empty answers, one for each pair of type and status. serveRound comes after them
    // because its list of shows goes to one of the same paths, shows/watching.
    for (const char* status : {"watching", "plantowatch", "completed", "dropped", "hold"})
        for (const char* type : {"shows", "anime", "movies"})
            simkl.set("GET", std::string("/sync/all-items/") + type + "/" + status, "{}");
    simkl.set("GET", "/sync/playback", "[]");
    int round = 0;
    serveRound(simkl, round);

    auto lib = openLibrary();
    // Saved before the page exists, so its card comes up already signed in.
    runOnLoop(TrackerAccounts::saveSimklCredentials(
        *lib, SimklCredentials({.clientId = QStringLiteral("bench"), .accessToken = QStringLiteral("t")})));
    std::printf("integrations page: %d frames scrolled %.0f px a frame, 1280x800, software renderer; SIMKL "
                "syncs of %d watched shows run one after another from \"Sync now\"\n",
                kFrames, kStep, kShows);

    // Declared after the library, so the engine goes first on the way out. Each scene's root also
    // dies at the end of its own block, before the library is disposed of.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Runs empty, page;
    {
        QQmlComponent component(&engine);
        component.setData(kEmptyScene, QUrl(QStringLiteral("qrc:/bench/empty.qml")));
        std::unique_ptr<QObject> root(component.create());
        // create() gives null when the scene does not compile or a type is missing; the
        // component's error text is then the one clue to why.
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        empty = scrollFrames(qobject_cast<QQuickWindow*>(root.get()), nullptr, {});
    }
    LatenessRuns fine, beat;
    int syncs = 0;
    std::set<QString> labels;
    {
        QQmlComponent component(&engine);
        component.setData(kPageScene, QUrl(QStringLiteral("qrc:/bench/integrations.qml")));
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{QStringLiteral("lib"), QVariant::fromValue(lib.get())}}));
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        auto* flickable = qobject_cast<QQuickItem*>(root->property("page").value<QObject*>());
        TrackerLinkCard* card = simklCard(window->contentItem());
        if (!flickable || !card) {
            std::fprintf(stderr, "no page or no SIMKL card\n");
            return 1;
        }
        // Ten untimed frames let the page finish its first layout and drawing before anything is
        // measured.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            window->grabWindow();
        }
        // Any sync the sign-in started ends first.
        while (card->syncing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::printf("  the page: %.0f px tall in an 800 px window\n",
                    flickable->property("contentHeight").toDouble());
        // With ZELV_BENCH_SHOT set, a picture of the page scrolled to 900 px is saved to that
        // path. It is taken before the probes start, and the scroll goes back to 0, so the figures
        // do not include it.
        if (const QByteArray shot = qgetenv("ZELV_BENCH_SHOT"); !shot.isEmpty()) {
            flickable->setProperty("contentY", 900.0);
            window->grabWindow().save(QString::fromLocal8Bit(shot));
            flickable->setProperty("contentY", 0.0);
        }
        // Both probes watch the same frames, one at its default interval and one every 100 ms.
        LoopProbe probe;
        LoopProbe heartbeat(100);
        page = scrollFrames(window, flickable, [&] {
            // The next sync starts on the first frame that finds the last one finished, so two
            // never overlap. The server gets its new answers before syncNow, or the run could read
            // the old round; the first sync here serves round 1.
            if (!card->syncing()) {
                serveRound(simkl, ++round);
                card->syncNow();
                ++syncs;
            }
            // Sampled once a frame, so a phase that begins and ends between two frames leaves no
            // label in the set.
            labels.insert(card->syncLabel());
        });
        probe.stop();
        heartbeat.stop();
        fine.add(probe.lateness());
        beat.add(heartbeat.lateness());
        // The last sync may still be running when the frames end; it finishes here, while the card
        // and its window still exist.
        while (card->syncing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    std::printf("  %d syncs started; the card's label read %zu texts:", syncs, labels.size());
    for (const QString& l : labels)
        std::printf(" \"%s\"", qPrintable(l));
    std::printf("\n");
    printFrames("integrations page, SIMKL syncing", page);
    printFrames("the same window, empty scene", empty);
    const double p95 = page.p95();
    // The floor of 0.01 ms avoids a division by zero: 8 ms against an empty scene of 0 ms prints
    // 800.
    std::printf("  p95 page / empty %.2f\n", p95 / std::max(0.01, empty.p95()));
    // A missed limit only changes the printed word; the exit code stays 0.
    std::printf("  limit: p95 frame %.2f ms <= 16 ms: %s\n", p95, p95 <= 16 ? "met" : "MISSED");
    printLateness("while scrolling, 100 ms heartbeat", beat);
    printLateness("while scrolling", fine);
    runOnLoop(lib->dispose());
    SimklServiceSettings::restoreDefaults();
    return 0;
}

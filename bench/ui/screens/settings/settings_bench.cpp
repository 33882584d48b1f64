// The settings screen's heavy paths as the sources transfer and the PIN dialogs run them: an
// encrypted export of 500 sources (document, JSON text, the private file written atomically)
// and its import (read, decode, decrypt), and 20 PIN checks. The key derivations run on a
// worker: the loop stays within a frame under the 5 ms loop probe (its longest gap less
// processor waits, beside an idle loop); and the export costs little beyond its one key
// derivation. Then a switch flipped on the playback page over a 100,000-title library
// (ZELV_BENCH_ROWS when set): the frame times of its animation and saved delivery (p95, max;
// worst <= 16 ms) beside the same switch alone with no page or library behind it, in the
// software renderer, and the probe's lateness during the flips, those frames included.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_library_open.h"
#include "bench_loop_probe.h"
#include "foundation/async/worker.h"
#include "foundation/files/atomic_file_writer.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/pin_hash.h"
#include "storage/stores/sources_export_text.h"
#include "storage/vod/vod_catalog_db.h"
#include "ui/theme/app_fonts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Needed by the switch scenes, which import Zelv.Ui; the transfer and PIN measurements use no QML.
Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kSources = 500;
constexpr int kPinChecks = 20;
// Repeats for the breakdown of the export and for the PIN checks. The whole export and import use
// the larger kTransferRuns, since they are set against a single key derivation and need steadier
// figures.
constexpr int kRuns = 5;
constexpr int kTransferRuns = 15;

// Each source has its own address, user name and password, so there are 500 different secrets to
// encrypt. Source 7 is "src-7" at port 20007 with the password "secret-7-pw".
QList<IptvSource> sources() {
    QList<IptvSource> out;
    const DateTime at = DateTime::utc(2026, 1, 2, 3, 4, 5);
    for (int i = 0; i < kSources; ++i) {
        IptvSource::Fields f;
        f.id = QStringLiteral("src-%1").arg(i);
        f.name = QStringLiteral("Provider %1").arg(i);
        f.type = IptvSourceType::xtream;
        f.createdAt = at;
        f.serverUrl = QStringLiteral("http://127.0.0.1:%1").arg(20000 + i);
        f.username = QStringLiteral("user%1").arg(i);
        f.password = QStringLiteral("secret-%1-pw").arg(i);
        out.append(IptvSource(std::move(f)));
    }
    return out;
}

// The first stage of exportTo alone, for the breakdown. The passphrase, mode and date repeat those
// in exportTo and have to change together with them, or the part would no longer belong to the
// whole.
QCoro::Task<std::optional<SourcesExportDocument>> document(QList<IptvSource> list) {
    co_return co_await SourcesExportDocument::create(std::move(list), SourcesSecretsMode::encrypted,
                                                     QStringLiteral("tide pool 7"),
                                                     DateTime::utc(2026, 1, 2));
}

// The arguments are taken by value because the coroutine's frame must own them across its
// suspensions; a reference could outlive what it points to.
QCoro::Task<> exportTo(QString path, QList<IptvSource> list) {
    SourcesExportDocument doc =
        co_await SourcesExportDocument::create(std::move(list), SourcesSecretsMode::encrypted,
                                               QStringLiteral("tide pool 7"), DateTime::utc(2026, 1, 2));
    // The encoding is not handed to a worker, so its time can show up as lateness of the loop. The
    // file write below does go to one, with its own copies of the path and bytes.
    const QByteArray bytes = encodeSourcesExport(doc).toUtf8();
    co_await runOnWorkerThread<void>([path, bytes] { writeFileAtomically(path, bytes); });
}

// Reads and decodes the file on the calling thread, then awaits materialize, which needs the
// passphrase used for the export. Text that does not decode ends in an exception, so a broken
// export cannot pass as a fast import. The count returned lets main print how many sources came
// back.
QCoro::Task<int> importFrom(QString path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    std::optional<SourcesExportDocument> doc = tryDecodeSourcesExport(file.readAll());
    if (!doc) throw std::runtime_error("the export did not read back");
    const QList<IptvSource> out =
        co_await SourcesExportDocument::materialize(std::move(*doc), QStringLiteral("tide pool 7"));
    co_return int(out.size());
}

// Checks run one after another, each awaited before the next. Even turns try "9999" and odd ones
// "1234", so with a record made from "1234" ten of the twenty match and ten do not. The answers
// are dropped, as only the loop's lateness is wanted.
QCoro::Task<> pinChecks(QString record) {
    for (int i = 0; i < kPinChecks; ++i)
        co_await PinHash::verify(i % 2 ? QStringLiteral("1234") : QStringLiteral("9999"), record);
}

// An even number, so when every flip goes through the setting ends where it began.
constexpr int kFlips = 20;

// flipFrames looks for the switch inside this page by the object name
// "downloadAheadWhileWatching". The bare scene gives its own switch the same name, so one function
// drives both.
const char* kPlaybackScene = R"(
import QtQuick
import Zelv.Ui
Window {
    width: 1280
    height: 800
    visible: true
    color: AppTheme.background
    required property LibraryProvider lib
    SettingsPlaybackTab {
        anchors.fill: parent
        library: lib
    }
}
)";

// The same row with a callback that keeps nothing: no page, no library.
const char* kBareScene = R"(
import QtQuick
import Zelv.Ui
Window {
    width: 1280
    height: 800
    visible: true
    color: AppTheme.background
    SettingsSwitchListTile {
        objectName: "downloadAheadWhileWatching"
        width: 600
        title: "Switch"
        changeCallback: function(v) {}
    }
}
)";

// Item 9 of 100,000 is the series "Film 71271 9" in "Category 0010", year 1959. The factor 7919
// shares no divisor with 100,000, so at that size every first number is different and neighbouring
// items lie far apart in title order. The groups are padded to four digits and repeat after 1,500
// items.
MediaItem titleOf(int i, int total) {
    MediaItem::Data d;
    d.id = QStringLiteral("a-") + QString::number(i);
    d.title = QStringLiteral("Film %1 %2").arg((i * 7919) % total).arg(i % 97);
    d.kind = i % 10 == 9 ? MediaKind::series : MediaKind::vod;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = QStringLiteral("a");
    d.group = QStringLiteral("Category %1").arg(1 + i % 1500, 4, 10, QChar(u'0'));
    d.playUrl = QStringLiteral("http://127.0.0.1:9/movie/") + d.id + QStringLiteral(".mp4");
    d.year = 1950 + i % 70;
    return MediaItem(std::move(d));
}

// The id "a" ties three places together: this source, the sourceId in titleOf and the
// replaceSourceVodPacked call in switchFlipPart.
IptvSource m3uSource() {
    IptvSource::Fields f;
    f.id = QStringLiteral("a");
    f.type = IptvSourceType::m3u;
    f.name = QStringLiteral("Bench");
    f.playlistUrl = QStringLiteral("http://127.0.0.1:9/list.m3u");
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

// Takes the vector by value, so sorting leaves the caller's frames in the order they were drawn.
// The rank is rounded to the nearest: for 20 values and p = 0.95, 0.95 * 19 + 0.5 = 18.55 gives
// index 18, the second largest. The vector must not be empty, as size() - 1 would wrap around; the
// callers here test for that first.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Flips the scene's switch kFlips times; each flip's frames are rendered one by one until its
// switch shows the new state, its delivery ran (delivered() reads it) and two frames more.
// The scene's item of that name, found along the visual tree (a window's items are not its
// content item's QObject children).
QQuickItem* itemNamed(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = itemNamed(child, name)) return found;
    return nullptr;
}

// The frames of all flips go into one list, the settled ones at the end of each flip included. A
// scene without the switch gives an empty list, which switchFlipPart turns into a failure.
std::vector<double> flipFrames(QQuickWindow* window, const std::function<bool(bool)>& delivered) {
    QQuickItem* tile = itemNamed(window->contentItem(), QStringLiteral("downloadAheadWhileWatching"));
    if (!tile) return {};
    std::vector<double> frames;
    window->grabWindow();
    for (int flip = 0; flip < kFlips; ++flip) {
        // The target state has to be read before the flip; afterwards "shown" may already have
        // changed.
        const bool want = !tile->property("shown").toBool();
        QMetaObject::invokeMethod(tile, "flip");
        int after = 0;
        // If the new state or its delivery never arrives, the flip ends after 3 s instead of
        // hanging. Frames drawn up to then are kept in the figures.
        QElapsedTimer cap;
        cap.start();
        while (after < 2 && cap.elapsed() < 3000) {
            QElapsedTimer frame;
            frame.start();
            // Events are handled inside the timed frame, so work that the flip queues on this
            // thread, such as saving the setting, lengthens the frame it falls in.
            QCoreApplication::processEvents();
            window->grabWindow();
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
            // Counts a frame only when the switch shows the target and the owner holds it too. The
            // first such frame is number one, so the flip ends with the second.
            if (tile->property("shown").toBool() == want && delivered(want)) ++after;
        }
    }
    return frames;
}

void printFrames(const char* what, const std::vector<double>& f) {
    if (f.empty()) {
        std::printf("  %-34s no frames\n", what);
        return;
    }
    std::printf("  %-34s %zu frames, ms: p50 %.2f  p95 %.2f  max %.2f\n", what, f.size(), percentile(f, 0.5),
                percentile(f, 0.95), *std::max_element(f.begin(), f.end()));
}

// Builds its own environment, library and engine, and its result becomes the program's exit code:
// 1 when a scene fails to load or yields no frames, otherwise 0.
int switchFlipPart() {
    const int total = benchRows(100000);
    LibraryBenchEnv env(false);
    auto lib = openBenchLibrary(env, {m3uSource()});
    {
        // The block frees the packed rows as soon as they are stored, so they do not take up
        // memory during the timed frames.
        QList<VodCatalogRow> rows;
        rows.reserve(total);
        for (int i = 0; i < total; ++i)
            rows.append(VodCatalogDb::packItem(titleOf(i, total)));
        runOnLoop(lib->vodDb().replaceSourceVodPacked(rows, QStringLiteral("a")));
    }
    // The rows are in the database before the store is switched to it and hydrated, so that it
    // comes up with the full catalogue.
    runOnLoop(lib->vod().store().enableVodDb(QStringLiteral("bench")));
    runOnLoop(lib->vod().store().ensureVodDiskHydrated());
    std::printf("switch flip: %d flips of \"Download ahead while watching\", %s titles, software renderer\n",
                kFlips, countLabel(total).c_str());

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    std::vector<double> bare, page;
    {
        QQmlComponent component(&engine);
        component.setData(kBareScene, QUrl(QStringLiteral("qrc:/bench/switch.qml")));
        std::unique_ptr<QObject> root(component.create());
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        // Nothing is delivered in the bare scene, so the callback always agrees and the switch's
        // own state decides when a flip is done.
        bare = flipFrames(qobject_cast<QQuickWindow*>(root.get()), [](bool) { return true; });
    }
    LatenessRuns late;
    {
        QQmlComponent component(&engine);
        component.setData(kPlaybackScene, QUrl(QStringLiteral("qrc:/bench/playback.qml")));
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{QStringLiteral("lib"), QVariant::fromValue(lib.get())}}));
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        // A few frames outside the probe, so the page's first layout does not count as lateness of
        // the flips.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            window->grabWindow();
        }
        LoopProbe probe;
        // Asks the library itself, not the page, so a flip is complete only once the new value has
        // reached the download settings.
        page = flipFrames(window, [&](bool want) {
            return lib->downloads().downloadSettings().downloadAheadWhileWatching() == want;
        });
        probe.stop();
        late.add(probe.lateness());
    }
    printFrames("playback page over the library", page);
    printFrames("the switch alone, no owner", bare);
    // Has to come before max_element and percentile below, which need at least one frame.
    if (page.empty() || bare.empty()) return 1;
    const double worst = *std::max_element(page.begin(), page.end());
    std::printf("  p95 page / alone %.2f\n", percentile(page, 0.95) / std::max(0.01, percentile(bare, 0.95)));
    std::printf("  limit: worst frame %.2f ms <= 16 ms: %s\n", worst, worst <= 16 ? "ok" : "over");
    printLateness("during the flips", late);
    runOnLoop(lib->dispose());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    registerAppFonts();
    // Removes the exported file with its folder when main ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zelv-sources.json"));
    const QList<IptvSource> list = sources();
    std::printf("sources export: %d sources with passwords, encrypted (PBKDF2 %d rounds, AES-256-GCM)\n",
                kSources, SourcesExportSecrets::kIterations);

    // A fixed salt is enough here, since the time a derivation takes depends on the number of
    // rounds and not on the salt's bytes.
    const QByteArray salt(16, '\x5a');
    LatenessRuns exportLate, importLate, pinLate;
    Runs derive, exportRuns, importRuns;
    int imported = 0;
    // The derivation alone is timed in the same rounds as the export and import, so a slower
    // spell of the machine falls on all three alike.
    for (int i = 0; i < kTransferRuns; ++i) {
        {
            const auto start = std::chrono::steady_clock::now();
            // Goes through a worker as a real derivation does, so the baseline includes the cost
            // of handing the work over and getting the result back.
            runOnLoop(runOnWorkerThread<QByteArray>([salt] {
                return PinHash::deriveBlocking(QByteArrayLiteral("tide pool 7"), salt,
                                               SourcesExportSecrets::kIterations);
            }));
            derive.values.push_back(msSince(start));
        }
        {
            LoopProbe probe;
            const auto start = std::chrono::steady_clock::now();
            runOnLoop(exportTo(path, list));
            // The time is taken before the probe stops, so stopping it adds nothing to the run.
            exportRuns.values.push_back(msSince(start));
            probe.stop();
            exportLate.add(probe.lateness());
        }
        {
            LoopProbe probe;
            const auto start = std::chrono::steady_clock::now();
            // Reads the file that this round's export has just written, so the export has to come
            // first.
            imported = runOnLoop(importFrom(path));
            importRuns.values.push_back(msSince(start));
            probe.stop();
            importLate.add(probe.lateness());
        }
    }
    std::printf("  file: %lld bytes, %d sources read back\n", static_cast<long long>(QFile(path).size()),
                imported);
    printBeside("encrypted export, whole (document, text, private file)", exportRuns,
                "one key derivation alone", derive, 1.2);
    printBeside("encrypted import, whole (read, decode, decrypt)", importRuns, "one key derivation alone",
                derive, 1.2);
    // Where the export's time goes beyond the key derivation.
    std::optional<SourcesExportDocument> doc;
    // The stages below feed each other: the first fills doc, the second turns it into text and the
    // third writes that text. Reordered, the encoding would dereference an empty optional.
    QByteArray text;
    printRuns("  of which the document (with its key)",
              timeRuns(kRuns, [&](int) { doc = runOnLoop(document(list)); }));
    printRuns("  of which the JSON text",
              timeRuns(kRuns, [&](int) { text = encodeSourcesExport(*doc).toUtf8(); }));
    printRuns("  of which the durable private file",
              timeRuns(kRuns, [&](int) { writeFileAtomically(path, text); }));
    // Read once, outside the timing, so the next figure covers decoding alone and no disk access.
    const QByteArray onDisk = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    printRuns("  import: of which the JSON read",
              timeRuns(kRuns, [&](int) { doc = tryDecodeSourcesExport(onDisk); }));
    printLateness("during the export", exportLate);
    printLateness("during the import", importLate);

    // The record is made once, before any probe runs, so its own derivation is not part of the
    // lateness.
    const QString record = runOnLoop(PinHash::encode(QStringLiteral("1234")));
    for (int i = 0; i < kRuns; ++i) {
        // One probe covers a whole run of 20 checks, so a single late moment in any of them shows
        // in that run's figure.
        LoopProbe probe;
        runOnLoop(pinChecks(record));
        probe.stop();
        pinLate.add(probe.lateness());
    }
    std::printf("PIN checks: %d per run\n", kPinChecks);
    printLateness("during the PIN checks", pinLate);
    return switchFlipPart();
}

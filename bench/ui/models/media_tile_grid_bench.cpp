// 10,000 media tiles in a grid with the software renderer, one scroll step per frame: the frame
// times beside those of an empty scene in the same program (limit: p99 at most 16 ms), and the
// tile roles of 10,000 items beside a plain copy of their titles.
//
// Usage: bench_media_tile_grid [steps]   (offscreen unless QT_QPA_PLATFORM names a platform)

#include "ui/models/media_item_list_model.h"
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
#include <vector>

// Makes synthetic items, times role reads on a model filled with them, then hands that model to a
// QML grid and times its scrolling. Both scenes go through the same scroll() loop on one engine,
// so the difference between their figures comes from what they show. The frame times come back as
// a plain list, which must be non-empty before percentile() or print() sees it; main checks that
// once for both runs.
Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

using namespace zelv;

namespace {

// At 1280 px wide, 160 px cells give 8 columns, so 10,000 tiles make 1,250 rows, 362,500 px in
// all. scroll() finds the view through the root's grid alias, and tiles is required, so creation
// fails when no model is passed.
const char* kGridScene = R"(
import QtQuick
import Zelv.Ui
Window {
    width: 1280
    height: 800
    visible: true
    color: AppTheme.background
    property alias grid: grid
    required property MediaItemListModel tiles
    GridView {
        id: grid
        anchors.fill: parent
        cellWidth: 160
        cellHeight: 290
        model: tiles
        delegate: MediaTile {
            width: 148
            compact: true
            listModel: tiles
        }
    }
}
)";

// Exposes its Flickable under the same alias, grid, so scroll() can drive it unchanged.
const char* kEmptyScene = R"(
import QtQuick
Window {
    width: 1280
    height: 800
    visible: true
    color: "#0B0C0F"
    property alias grid: flick
    Flickable { id: flick; anchors.fill: parent; contentHeight: 1000000 }
}
)";

// Picks the nearest rank in a sorted copy, without interpolation: for 400 values and p = 0.99,
// 395.01 + 0.5 truncates to index 395, the fifth largest. The list must not be empty, since size()
// - 1 would wrap.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

QList<MediaItem> items(int n) {
    QList<MediaItem> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        MediaItem::Data d{.id = QString::number(i),
                          .title = QStringLiteral("Film %1").arg(i),
                          .playUrl = QStringLiteral("http://127.0.0.1:9/%1").arg(i),
                          .kind = i % 7 == 0 ? MediaKind::series : MediaKind::vod};
        // One item in three has a subtitle, so the captions read later are a mix; item 12 gets
        // S01E03.
        d.subtitle = i % 3 == 0 ? std::optional<QString>(QStringLiteral("Show · S01E0%1 · 1080p").arg(i % 9))
                                : std::nullopt;
        d.progress = (i % 10) / 10.0;
        d.duration = std::chrono::minutes(40 + i % 80);
        out.append(MediaItem(d));
    }
    return out;
}

struct Frames {
    std::vector<double> ms;
};

// Returns an empty Frames when the scene does not build. contentY is not clamped here: over 10,000
// tiles, up to 3,767 steps stay within the grid's content.
Frames scroll(QQmlEngine& engine, const char* scene, QObject* model, int steps, const char* name) {
    QQmlComponent component(&engine);
    component.setData(scene,
                      QUrl(QStringLiteral("qrc:/bench/") + QLatin1String(name) + QStringLiteral(".qml")));
    QVariantMap props;
    if (model) props.insert(QStringLiteral("tiles"), QVariant::fromValue(model));
    QObject* root = component.createWithInitialProperties(props);
    Frames frames;
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return frames;
    }
    auto* window = qobject_cast<QQuickWindow*>(root);
    auto* grid = root->property("grid").value<QQuickItem*>();
    // Rendered once before timing, so the first frame's setup stays out of the figures.
    window->grabWindow();
    frames.ms.reserve(size_t(steps));
    for (int i = 0; i < steps; ++i) {
        QElapsedTimer timer;
        timer.start();
        // One scroll step: 96 px, a third of a row.
        grid->setProperty("contentY", grid->property("contentY").toDouble() + 96);
        QCoreApplication::processEvents();
        // grabWindow() renders synchronously, which puts the drawing inside the measured time.
        window->grabWindow();
        frames.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // The created root has no parent, so it is deleted here, closing this window before the next
    // scene opens.
    delete root;
    return frames;
}

void print(const char* what, const Frames& f) {
    std::printf("%s frame ms: p50 %.2f  p95 %.2f  p99 %.2f  max %.2f\n", what, percentile(f.ms, 0.50),
                percentile(f.ms, 0.95), percentile(f.ms, 0.99), *std::max_element(f.ms.begin(), f.ms.end()));
}

} // namespace

int main(int argc, char** argv) {
    // Must precede the QGuiApplication constructor, which loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    // Text that is not a number reads as 0 and so becomes 10 steps.
    const int steps = argc > 1 ? std::max(10, atoi(argv[1])) : 400;
    registerAppFonts();

    // The roles of 10,000 items beside a plain copy of their titles.
    const QList<MediaItem> all = items(10000);
    QElapsedTimer copyTimer;
    copyTimer.start();
    QStringList titles;
    titles.reserve(all.size());
    for (const MediaItem& item : all)
        titles.append(item.title());
    const double copyMs = double(copyTimer.nsecsElapsed()) / 1e6;
    MediaItemListModel model;
    model.setCompact(true);
    model.setItems(all);
    QElapsedTimer rolesTimer;
    // Started after setItems(), so filling the model is not counted.
    rolesTimer.start();
    qsizetype chars = 0;
    for (int i = 0; i < model.count(); ++i) {
        const QModelIndex at = model.index(i);
        chars += at.data(MediaItemListModel::TitleRole).toString().size() +
                 at.data(MediaItemListModel::CaptionRole).toString().size();
    }
    const double rolesMs = double(rolesTimer.nsecsElapsed()) / 1e6;
    std::printf(
        "media_tile_grid: roles of 10000 items %.2f ms (%lld chars) beside a copy of their titles %.2f ms\n",
        rolesMs, static_cast<long long>(chars), copyMs);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const Frames empty = scroll(engine, kEmptyScene, nullptr, steps, "empty");
    const Frames tiles = scroll(engine, kGridScene, &model, steps, "grid");
    if (tiles.ms.empty() || empty.ms.empty()) return 1;
    std::printf("media_tile_grid: %d scroll steps over 10000 tiles, software renderer\n", steps);
    print("tiles", tiles);
    print("empty scene", empty);
    const double p99 = percentile(tiles.ms, 0.99);
    // Going over the limit changes only the printed word; the exit code stays 0.
    std::printf("limit: tiles p99 %.2f ms <= 16 ms: %s\n", p99, p99 <= 16 ? "ok" : "over");
    return 0;
}

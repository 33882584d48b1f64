// A 10,000-tile grid of television focus stops: one focus step (arrow key, nearest-stop search,
// reveal with scrolling) and one rendered frame per step; prints the frame times.
//
// Usage: bench_focus_grid [steps]   (offscreen unless QT_QPA_PLATFORM names a platform)

#include "ui/theme/app_fonts.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// A statically linked QML plugin has to be imported by name; without it the scene's import of
// Zelv.Ui would fail.
Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

namespace {

// A width of 1280 over cells of 160 gives the 8 columns the walk in main counts on, so both have
// to change together. objectName carries the index, which is how main finds the first tile and
// names the last.
const char* kScene = R"(
import QtQuick
import Zelv.Ui
Window {
    width: 1280
    height: 720
    visible: true
    color: AppTheme.background
    property alias grid: grid
    GridView {
        id: grid
        anchors.fill: parent
        cellWidth: 160
        cellHeight: 110
        model: 10000
        cacheBuffer: 220
        delegate: TvFocusable {
            objectName: "tile" + index
            width: 150
            height: 100
            lift: index % 2 === 0
            selectAction: function() {}
            Rectangle { anchors.fill: parent; radius: 10; color: AppTheme.raisedSurface }
            Text { anchors.centerIn: parent; text: index; color: AppTheme.text; font: AppTheme.labelLarge }
        }
    }
}
)";

// Rounds to the nearest rank: for 600 values p = 0.95 gives 569.05, so v[569]. The list must not
// be empty, since size() - 1 would wrap around.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Searches depth first through the visual tree, so only tiles the view has already built can be
// found.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* hit = findItem(child, name)) return hit;
    return nullptr;
}

void sendKey(QQuickWindow* window, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &press);
    QGuiApplication::sendEvent(window, &release);
}

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen in QGuiApplication's constructor, so the variable has to be set
    // before it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int steps = argc > 1 ? std::max(10, atoi(argv[1])) : 600;
    zelv::registerAppFonts();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/focus_grid.qml")));
    QObject* root = component.create();
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(root);
    auto* grid = root->property("grid").value<QQuickItem*>();
    // The first frame makes the view lay itself out and build its tiles; the search for tile0
    // depends on it.
    window->grabWindow();
    QCoreApplication::processEvents();
    auto* first = findItem(grid, QStringLiteral("tile0"));
    if (!first) {
        std::fprintf(stderr, "no first tile\n");
        return 1;
    }
    first->forceActiveFocus();

    // Walk the grid: across a row of 8 and back, one row down each turn, so the view scrolls.
    std::vector<double> frames;
    std::vector<double> rowChanges;
    frames.reserve(size_t(steps));
    int column = 0;
    int direction = Qt::Key_Right;
    for (int i = 0; i < steps; ++i) {
        int key = direction;
        // Seven moves along the row and one down make a cycle of 8, and the direction flips with
        // the down step. 600 steps hold 75 down steps; an odd number leaves the walk at column 7,
        // so it should end on tile 75 * 8 + 7 = 607. column counts the moves by itself and is not
        // read from the grid.
        if ((direction == Qt::Key_Right && column == 7) || (direction == Qt::Key_Left && column == 0)) {
            key = Qt::Key_Down;
            direction = direction == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Right;
        } else {
            column += direction == Qt::Key_Right ? 1 : -1;
        }
        QElapsedTimer timer;
        timer.start();
        sendKey(window, key);
        QCoreApplication::processEvents();
        window->grabWindow(); // one frame: sync and render
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (key == Qt::Key_Down) rowChanges.push_back(frames.back());
    }
    const auto* focused = window->activeFocusItem();
    std::printf("focus_grid: %d steps over 10000 tiles, ended on %s, contentY %.0f\n", steps,
                focused ? qPrintable(focused->objectName()) : "nothing",
                grid->property("contentY").toDouble());
    std::printf("frame ms: p50 %.2f  p95 %.2f  p99 %.2f  max %.2f\n", percentile(frames, 0.50),
                percentile(frames, 0.95), percentile(frames, 0.99),
                *std::max_element(frames.begin(), frames.end()));
    if (!rowChanges.empty())
        std::printf("row changes (%zu, the view scrolls and builds a row): p50 %.2f  max %.2f\n",
                    rowChanges.size(), percentile(rowChanges, 0.50),
                    *std::max_element(rowChanges.begin(), rowChanges.end()));
    // The caller of create owns the root, and it has to go before the engine, which is destroyed
    // when main returns.
    delete root;
    return 0;
}

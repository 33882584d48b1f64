/*
 * Answers QML's questions about the live channel and category grids by packing the view's size
 * into ViewMetrics and asking AdaptiveLayout, so the size rules stay in one place. It holds no
 * state.
 */
#include "ui/widgets/live_channel_list_layout.h"

#include "foundation/host/adaptive_layout.h"

#include <QQmlEngine>

namespace zelv {

LiveChannelListLayout* LiveChannelListLayout::create(QQmlEngine*, QJSEngine*) {
    // The QML engine calls this factory for the singleton. The object has no parent, so JavaScript
    // ownership leaves its deletion to the engine.
    auto* layout = new LiveChannelListLayout;
    QQmlEngine::setObjectOwnership(layout, QQmlEngine::JavaScriptOwnership);
    return layout;
}

int LiveChannelListLayout::columns(double viewWidth, double viewHeight) {
    return AdaptiveLayout::liveChannelColumns(ViewMetrics{.width = viewWidth, .height = viewHeight});
}

double LiveChannelListLayout::rowSpacing() {
    // Passes an empty argument, so the spacing doesn't follow the view's size as the column count
    // can.
    return AdaptiveLayout::liveChannelGridDelegate({}).rowSpacing;
}

int LiveChannelListLayout::categoryColumns(double viewWidth, double viewHeight) {
    return AdaptiveLayout::liveCategoryColumns(ViewMetrics{.width = viewWidth, .height = viewHeight});
}

double LiveChannelListLayout::categoryAspectRatio(double viewWidth, double viewHeight) {
    return AdaptiveLayout::liveCategoryAspectRatio(ViewMetrics{.width = viewWidth, .height = viewHeight});
}

bool LiveChannelListLayout::useRail(double viewWidth, double viewHeight) {
    return AdaptiveLayout::useRail(ViewMetrics{.width = viewWidth, .height = viewHeight});
}

double LiveChannelListLayout::columnSpacing() {
    return AdaptiveLayout::liveChannelGridDelegate({}).columnSpacing;
}

} // namespace zelv

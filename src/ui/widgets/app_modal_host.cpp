/*
 * Sizes and frames modal content from the screen measures in UiEnvironment, finds the host item a
 * modal opens in, and turns a pointer drag on a sheet into a decision to close or keep it. The
 * static sizing functions take the measures as arguments, and the const members feed them the
 * current environment values. Opening walks up the item tree to a host and calls its open
 * function. A drag runs begin, move, then end or cancel; its timed samples give the release speed.
 */
#include "ui/widgets/app_modal_host.h"

#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_environment.h"

#include <QQmlComponent>
#include <QQuickItem>

#include <algorithm>
#include <cmath>

namespace zelv {

AppModalHost::AppModalHost(QObject* parent) : QObject(parent) {
    connect(&UiEnvironment::instance(), &UiEnvironment::changed, this, &AppModalHost::changed);
}

AppModalHost::Frame AppModalHost::frameFor(bool desktopUi, bool tvShell) {
    return desktopUi && !tvShell ? Frame::Dialog : Frame::Sheet;
}

// On a screen 800 high the limit is 720: an offer of 900 gives 720, one of -5 gives 0.
double AppModalHost::contentMaxHeight(double offered, double screenHeight) {
    const double limit = heightLimitFor(screenHeight);
    if (std::isinf(offered)) return limit;
    return std::clamp(offered, 0.0, limit);
}

double AppModalHost::contentMaxWidth(Frame frame, double offered) {
    return frame == Frame::Dialog ? kDialogMaxWidth : offered;
}

double AppModalHost::dialogWidth(double contentWidth, double screenWidth) {
    // On a screen 300 wide the room is 252, so the upper bound falls below the 280 minimum. The
    // minimum is lowered to it as well, because std::clamp is undefined when its low bound exceeds
    // its high one.
    const double room = std::max(0.0, screenWidth - 2 * kDialogMargin);
    const double upper = std::min(kDialogMaxWidth, room);
    return std::clamp(contentWidth, std::min(kDialogMinWidth, upper), upper);
}

double AppModalHost::sheetWidthFor(double screenWidth) {
    return std::min(kSheetMaxWidth, screenWidth);
}

double AppModalHost::sheetHeightLimitFor(double screenHeight, bool scrollControlled) {
    const double limit = heightLimitFor(screenHeight);
    // With a height of 800 a fixed sheet gets 450, a scroll-controlled one 720.
    return scrollControlled ? limit : std::min(limit, kFixedSheetShare * screenHeight);
}

QQuickItem* AppModalHost::hostFor(QQuickItem* from, bool useRoot) {
    QQuickItem* found = nullptr;
    for (QQuickItem* ancestor = from; ancestor; ancestor = ancestor->parentItem()) {
        for (QQuickItem* child : ancestor->childItems()) {
            if (!child->property("appModalHost").toBool()) continue;
            if (!useRoot) return child;
            if (child->property("rootHost").toBool()) return child;
            // Without a rootHost mark the walk goes on to the top and each hit replaces the last,
            // so the outermost host is left.
            found = child; // outermost so far
        }
    }
    return found;
}

AppModalHost::Frame AppModalHost::frame() const {
    const auto& env = UiEnvironment::instance();
    return frameFor(env.desktopUi(), env.tvShell());
}

double AppModalHost::heightLimit() const {
    return heightLimitFor(UiEnvironment::instance().screenHeight());
}

double AppModalHost::sheetWidth() const {
    return sheetWidthFor(UiEnvironment::instance().screenWidth());
}

double AppModalHost::dialogWidthFor(double contentWidth) const {
    return dialogWidth(contentWidth, UiEnvironment::instance().screenWidth());
}

double AppModalHost::contentHeightFor(double offered) const {
    return contentMaxHeight(offered, UiEnvironment::instance().screenHeight());
}

double AppModalHost::sheetHeightLimit(bool scrollControlled) const {
    return sheetHeightLimitFor(UiEnvironment::instance().screenHeight(), scrollControlled);
}

QQuickItem* AppModals::showAppModal(QQuickItem* from, QQmlComponent* content,
                                    const QVariantMap& options) const {
    QQuickItem* host =
        AppModalHost::hostFor(from, options.value(QStringLiteral("useRootNavigator")).toBool());
    if (!host) return nullptr;
    // The host is reached by name through the meta-object, and arguments go as QVariant because
    // that is how untyped QML function parameters appear there.
    QMetaObject::invokeMethod(host, "open", Q_ARG(QVariant, QVariant::fromValue(content)),
                              Q_ARG(QVariant, QVariant(options)));
    return host;
}

bool SheetDrag::dismisses(double offset, double sheetHeight, double velocity) {
    // Speed outranks distance: at -800 px/s a sheet stays even when dragged past half. Between the
    // two fling limits, a 400 high sheet stays at 200 and goes at 201.
    if (velocity > kFlingVelocity) return true;
    if (velocity < -kFlingVelocity) return false;
    return sheetHeight > 0 && offset > kCloseShare * sheetHeight;
}

void SheetDrag::sample(double y) {
    const int64_t now = UiClock::instance().nowMillis();
    m_samples.push_back({now, y});
    // Two samples are kept whatever their age, so there is still a pair to measure between. With
    // samples at 0, 60, 120 and 180 ms, the first two go.
    while (m_samples.size() > 2 && now - m_samples.front().ms > kVelocityWindowMs)
        m_samples.erase(m_samples.begin());
}

void SheetDrag::begin(double y) {
    m_dragging = true;
    m_startY = y;
    m_offset = 0;
    m_samples.clear();
    sample(y);
    Q_EMIT offsetChanged();
}

void SheetDrag::move(double y) {
    if (!m_dragging) return;
    // Sampled before the offset is compared, so movement above the start counts towards the speed
    // although the offset is held at 0.
    sample(y);
    const double offset = std::max(0.0, y - m_startY);
    if (offset == m_offset) return;
    m_offset = offset;
    Q_EMIT offsetChanged();
}

double SheetDrag::velocity() const {
    if (m_samples.size() < 2) return 0;
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const int64_t dt = last.ms - first.ms;
    // Samples without time between them (a fake clock standing still) tell no speed.
    if (dt <= 0) return 0;
    // A pointer that rested before letting go has no speed left.
    if (UiClock::instance().nowMillis() - last.ms > kVelocityWindowMs) return 0;
    // 40 px in 50 ms gives 800 px/s, enough for a fling.
    return (last.y - first.y) * 1000.0 / double(dt);
}

bool SheetDrag::end(double sheetHeight) {
    if (!m_dragging) return false;
    // Decided before cancel(), which wipes the offset and the samples the decision reads.
    const bool close = dismisses(m_offset, sheetHeight, velocity());
    cancel();
    return close;
}

void SheetDrag::cancel() {
    m_dragging = false;
    m_offset = 0;
    m_samples.clear();
    Q_EMIT offsetChanged();
}

} // namespace zelv

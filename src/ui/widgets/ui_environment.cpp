/*
 * Keeps one shared description of the host for C++ and QML, with a single changed() signal for all
 * its properties. Setters stay silent when the value is the same.
 */
#include "ui/widgets/ui_environment.h"

#include "foundation/host/desktop_ui.h"
#include "foundation/host/tv_platform.h"

#include <QJSEngine>

namespace zelv {

UiEnvironment& UiEnvironment::instance() {
    static UiEnvironment* env = new UiEnvironment(); // process lifetime; QML never owns it
    return *env;
}

UiEnvironment* UiEnvironment::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void UiEnvironment::refreshFromHost() {
    // The shorter side decides between the other two: 1280×599 is a phone, 1280×600 a desktop. The
    // size must be set first, since the size setters don't choose the layout again.
    if (TvPlatform::isTvShell() || !DesktopUi::enabled())
        setLayout(Layout::Tv);
    else
        setLayout(qMin(m_width, m_height) < 600 ? Layout::Phone : Layout::Desktop);
}

void UiEnvironment::setLayout(Layout layout) {
    if (m_layout == layout) return;
    m_layout = layout;
    Q_EMIT changed();
}

void UiEnvironment::setScreenWidth(double width) {
    if (m_width == width) return;
    m_width = width;
    Q_EMIT changed();
}

void UiEnvironment::setScreenHeight(double height) {
    if (m_height == height) return;
    m_height = height;
    Q_EMIT changed();
}

void UiEnvironment::setReduceMotion(bool on) {
    if (m_reduceMotion == on) return;
    m_reduceMotion = on;
    Q_EMIT changed();
}

void UiEnvironment::reset() {
    // Fields are written directly so that one signal covers them all.
    m_layout = Layout::Desktop;
    m_width = 1280;
    m_height = 800;
    m_reduceMotion = false;
    Q_EMIT changed();
}

} // namespace zelv

#include "ui/widgets/app_modal_host.h"

#include "ui/widgets/ui_environment.h"

#include <algorithm>
#include <cmath>

namespace zelv {

AppModalHost::AppModalHost(QObject* parent) : QObject(parent) {
    connect(&UiEnvironment::instance(), &UiEnvironment::changed, this, &AppModalHost::changed);
}

AppModalHost::Frame AppModalHost::frameFor(bool desktopUi, bool tvShell) {
    return desktopUi && !tvShell ? Frame::Dialog : Frame::Sheet;
}

double AppModalHost::contentMaxHeight(double offered, double screenHeight) {
    const double limit = heightLimitFor(screenHeight);
    if (std::isinf(offered)) return limit;
    return std::clamp(offered, 0.0, limit);
}

double AppModalHost::contentMaxWidth(Frame frame, double offered) {
    return frame == Frame::Dialog ? kDialogMaxWidth : offered;
}

double AppModalHost::dialogWidth(double contentWidth, double screenWidth) {
    const double room = std::max(0.0, screenWidth - 2 * kDialogMargin);
    const double upper = std::min(kDialogMaxWidth, room);
    return std::clamp(contentWidth, std::min(kDialogMinWidth, upper), upper);
}

double AppModalHost::sheetWidthFor(double screenWidth) {
    return std::min(kSheetMaxWidth, screenWidth);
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

} // namespace zelv

#pragma once

// The host's backlight as QML names it: the application state hands it to the player screen,
// whose touch controls set it from the left strip.

#include "services/app_services/screen_brightness.h"

#include <QtQml/qqmlregistration.h>

namespace zelv {

struct ScreenBrightnessForeign {
    Q_GADGET
    QML_FOREIGN(zelv::ScreenBrightness)
    QML_NAMED_ELEMENT(ScreenBrightness)
    QML_UNCREATABLE("The host's backlight is ZelvAppState.brightness.")
};

} // namespace zelv

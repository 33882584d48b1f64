#pragma once

// The live tab's guide as the screen tests open it: the Guide tab with every channel shown, its
// grid once it holds the channels, and each row's programme titles.

#include "support/screens/interface_session.h"

#include <QStringList>

namespace zelv {
class GuideGridController;
class TvScreenState;
} // namespace zelv

namespace zelv::test {

struct LiveGuide {
    TvScreenState* tab = nullptr;
    GuideGridController* grid = nullptr;
};

// Goes to the live tab, opens its guide on "All" and waits until the list shows `channels`
// channels and the grid is on screen; a failure is reported and leaves the grid null.
LiveGuide openLiveGuide(InterfaceSession& session, int channels, int capMs = 60000);

// Each row's programme titles joined by ",", row by row.
QStringList guideRowTitles(const GuideGridController& grid);

} // namespace zelv::test

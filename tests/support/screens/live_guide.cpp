/*
 * Takes the running interface to its live guide and reads the guide's cells back as text.
 * openLiveGuide goes step by step, each wait making sure of what the next step uses. The pointers
 * it returns belong to the interface and must not be used after it quits.
 */
#include "support/screens/live_guide.h"

#include "support/screens/screen_queries.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/widgets/guide_grid_controller.h"
#include "ui/widgets/guide_grid_item.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zelv::test {

using namespace Qt::StringLiterals;

LiveGuide openLiveGuide(InterfaceSession& session, int channels, int capMs) {
    LiveGuide guide;
    session.router().go(u"/tv"_s);
    // The screen is looked up afresh on each try, as it may appear only some time after the route
    // changes.
    if (!InterfaceSession::waitFor([&] {
            QQuickItem* screen = session.find(u"TvScreen"_s);
            guide.tab = screen ? screen->findChild<TvScreenState*>() : nullptr;
            return guide.tab != nullptr;
        })) {
        ADD_FAILURE() << "the live tab did not open";
        return {};
    }
    guide.tab->setTabIndex(2);
    guide.tab->chooseChip(u"All"_s);
    // The count alone could match a list that is not current yet.
    if (!InterfaceSession::waitFor(
            [&] { return guide.tab->listCurrent() && guide.tab->liveChannels().size() == channels; },
            capMs)) {
        ADD_FAILURE() << "the guide shows " << guide.tab->liveChannels().size() << " channels, not "
                      << channels;
        return {};
    }
    if (!waitVisible(session, u"epgGuideCells"_s, 20000)) {
        ADD_FAILURE() << "the guide's grid did not show";
        return {};
    }
    auto* cells = qobject_cast<GuideGridItem*>(visibleItem(session, u"epgGuideCells"_s));
    guide.grid = cells ? cells->controller() : nullptr;
    // Here tab stays set while grid is null, so callers should test grid.
    if (!guide.grid) ADD_FAILURE() << "the guide's grid has no controller";
    return guide;
}

QStringList guideRowTitles(const GuideGridController& grid) {
    QStringList out;
    // A row without cells gives an empty string, so indexes match the grid's rows.
    for (int row = 0; row < grid.count(); ++row) {
        QStringList names;
        for (const GuideGridController::Cell& cell : grid.cellsAt(row))
            names << cell.program.title();
        out << names.join(u',');
    }
    return out;
}

} // namespace zelv::test

/*
 * Converts between branch indices, which are the enum's own values, and tab positions, which fall
 * one behind them after the catalog tab once music is hidden.
 */
#include "ui/screens/shell/shell_tabs.h"

namespace zelv {

QList<ShellTab> ShellTabs::tabs(bool showMusic) {
    if (showMusic)
        return {ShellTab::home,  ShellTab::tv,      ShellTab::catalog,
                ShellTab::music, ShellTab::library, ShellTab::settings};
    return {ShellTab::home, ShellTab::tv, ShellTab::catalog, ShellTab::library, ShellTab::settings};
}

int ShellTabs::visibleIndex(int branchIndex, bool showMusic) {
    const QList<ShellTab> list = tabs(showMusic);
    for (int i = 0; i < list.size(); ++i)
        if (static_cast<int>(list[i]) == branchIndex) return i;
    // Without the music tab, branch 3 matches no entry and takes library's position, also 3;
    // branch -1 ends at 0.
    if (branchIndex == static_cast<int>(ShellTab::music))
        return static_cast<int>(list.indexOf(ShellTab::library));
    return 0;
}

int ShellTabs::branchIndexForVisible(bool showMusic, int position) {
    const QList<ShellTab> list = tabs(showMusic);
    if (position < 0 || position >= list.size()) return 0;
    return static_cast<int>(list[position]);
}

} // namespace zelv

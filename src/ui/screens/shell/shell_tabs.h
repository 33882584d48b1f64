#pragma once

// The shell's branches and the tabs actually shown: the music tab is optional, so a tab's
// position and its branch index differ once it is hidden.

#include <QList>

namespace zelv {

enum class ShellTab { home, tv, catalog, music, library, settings };

struct ShellTabs {
    static QList<ShellTab> tabs(bool showMusic);
    // The position of the tab to highlight for a branch; the hidden music branch highlights the
    // library tab, any other branch without a tab highlights home.
    static int visibleIndex(int branchIndex, bool showMusic);
    // The branch a tab position opens; out of range opens home.
    static int branchIndexForVisible(bool showMusic, int position);
};

} // namespace zelv

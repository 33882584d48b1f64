import QtQuick
import Zelv.Ui

// The container of the shell's tab branches: every branch stays alive; only the current one is
// visible (laid out, painted, hit-tested). Hidden branches keep their scroll positions and
// state, and views inside read ShellVisibility.active to pause their work.
Item {
    id: host
    property int currentIndex: 0
    default property list<Item> branches

    onBranchesChanged: place()
    Component.onCompleted: place()
    onCurrentIndexChanged: holdHidden()

    // Animations under a hidden branch pause; they resume when it shows again.
    function holdHidden() {
        for (let i = 0; i < branches.length; ++i)
            branches[i].ShellVisibility.holdAnimations(branches[i], i !== currentIndex)
    }

    function place() {
        for (let i = 0; i < branches.length; ++i) {
            const branch = branches[i]
            const index = i
            branch.parent = host
            branch.anchors.fill = host
            branch.visible = Qt.binding(function() { return index === host.currentIndex })
            branch.enabled = Qt.binding(function() { return index === host.currentIndex })
            branch.ShellVisibility.branchIndex = index
            branch.ShellVisibility.branchActive = Qt.binding(function() { return index === host.currentIndex })
        }
        holdHidden()
    }
}

import QtQuick
import Zelv.Ui

// The container of the shell's tab branches: every branch stays alive; only the current one is
// visible (laid out, painted, hit-tested). Each branch sits in a SkipLayout, so a hidden one
// is not laid out again while hidden (a resize reaches it when it shows), keeps its scroll
// positions and state, and views inside read ShellVisibility.active to pause their work.
Item {
    id: host
    property int currentIndex: 0
    default property list<Item> branches

    onBranchesChanged: place()
    Component.onCompleted: place()
    onCurrentIndexChanged: holdHidden()

    Component {
        id: slot
        SkipLayout {
            property int branchIndex: 0
            readonly property bool shellBranchSlot: true
            anchors.fill: parent
            skip: branchIndex !== host.currentIndex
        }
    }

    // Animations under a hidden branch pause; they resume when it shows again.
    function holdHidden() {
        for (let i = 0; i < branches.length; ++i)
            branches[i].ShellVisibility.holdAnimations(branches[i], i !== currentIndex)
    }

    function place() {
        for (let i = 0; i < branches.length; ++i) {
            const branch = branches[i]
            const index = i
            let holder = branch.parent
            if (!holder || !holder.shellBranchSlot || holder.parent !== host)
                holder = slot.createObject(host)
            holder.branchIndex = index
            branch.parent = holder
            branch.enabled = Qt.binding(function() { return index === host.currentIndex })
            branch.ShellVisibility.branchIndex = index
            branch.ShellVisibility.branchActive = Qt.binding(function() { return index === host.currentIndex })
        }
        holdHidden()
    }
}

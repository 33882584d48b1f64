import QtQuick
import Zelv.Ui

// The frame around the shell's six branches: the television rail, the desktop rail or the
// phone's bottom bar, in that order of precedence, all fed by the same destinations. Every
// branch stays alive in the branch host; only the current one shows. The frame tells its
// owner which branch or page was chosen; it navigates nothing itself.
Item {
    id: shell

    property LibraryProvider library
    property PlaybackProvider playback
    property ProfileSyncView profileSync: null
    // The router's shell branch.
    property int currentBranch: 0
    // The six branch pages, by branch index.
    default property alias branches: branchHost.branches

    // A tab was chosen; initialLocation asks the branch to go back to its root page.
    signal branchChosen(int branch, bool initialLocation)
    // A page opens over the shell.
    signal pagePushed(string location)

    readonly property bool tv: UiEnvironment.tvShell

    // On the television, a tab reached from its page (Library's Music row) rather than from the
    // rail takes the focus into its own page once that page has a stop; the old page's focus
    // now lies on a hidden branch, where no arrow leads anywhere.
    property int contentEntryTries: 0
    onCurrentBranchChanged: {
        const focused = shell.Window.activeFocusItem
        if (!shell.tv || !focused || tvRail.rules.pinned || shell.inside(focused, tvRail)) return
        shell.contentEntryTries = 60
        contentEntry.restart()
    }
    function restsOnStop(item) {
        for (let p = item; p; p = p.parent)
            if (p.tvFocusStop !== undefined) return p.tvFocusStop === true && p.visible
        return false
    }
    function inside(item, ancestor) {
        for (let p = item; p; p = p.parent)
            if (p === ancestor) return true
        return false
    }
    Timer {
        id: contentEntry
        interval: 16
        repeat: true
        onTriggered: {
            const focused = shell.Window.activeFocusItem
            const settled = !focused || shell.inside(focused, tvRail) || tvRail.rules.pinned
                || (shell.inside(focused, branchHost.branches[shell.currentBranch]) && shell.restsOnStop(focused))
            if (settled || tvRail.rules.enterContent(null) || --shell.contentEntryTries <= 0)
                stop()
        }
    }
    readonly property bool rail: !tv && UiEnvironment.layout === UiEnvironment.Desktop
    readonly property ShellDestinations destinationModel: destinationHost.destinations
    readonly property bool wideRail: destinationModel.wideRail(width)
    readonly property ShellDestinations destinations: destinationHost.destinations

    function goBranch(position) {
        shell.branchChosen(destinationModel.branchForPosition(position), destinationModel.reselects(position))
    }

    ShellDestinationsHost {
        id: destinationHost
        library: shell.library
        currentBranch: shell.currentBranch
    }

    RailNav {
        id: railNav
        objectName: "RailNav"
        visible: shell.rail
        height: parent.height
        destinations: destinationModel
        selectedIndex: destinationModel.selectedIndex
        wide: shell.wideRail
        onSelect: shell.goBranch
        onPush: function(location) { shell.pagePushed(location) }
    }

    Rectangle {
        id: railDivider
        visible: shell.rail
        x: railNav.width
        width: 1
        height: parent.height
        color: AppTheme.divider
    }

    TvShell {
        id: tvRail
        visible: shell.tv
        x: 24
        y: 24
        height: parent.height - 48
        destinations: destinationModel
        selectedIndex: destinationModel.selectedIndex
        playback: shell.playback
        contentScope: content
        focus: shell.tv
        onSelect: shell.goBranch
        onPush: function(location) { shell.pagePushed(location) }
    }

    FocusScope {
        id: content
        objectName: shell.tv ? "tvContent" : "shellContent"
        x: shell.tv ? 24 + tvRail.width + 8 : shell.rail ? railNav.width + 1 : 0
        y: shell.tv ? 24 : 0
        width: parent.width - x - (shell.tv ? 24 : 0)
        height: parent.height - y - (shell.tv ? 24 : 0) - (bottomBar.visible ? bottomBar.height : 0)
                - (dockedBar.visible ? dockedBar.height : 0)
        clip: shell.tv
        focus: !shell.tv
        // The arrows move among the page's stops only: Left on the leftmost one and the rail's
        // Right cross the border by the shell's rules.
        readonly property bool tvFocusScope: shell.tv

        Keys.onLeftPressed: function(event) {
            event.accepted = shell.tv && tvRail.rules.leftToRail(shell.Window.activeFocusItem)
        }

        AppBackdrop {
            anchors.fill: parent
        }

        ShellBranchHost {
            id: branchHost
            anchors.fill: parent
            currentIndex: shell.currentBranch
        }

        // The television's corner player over the page, out of the focus's way; never a target
        // of the rail's Right.
        TvCornerMiniPlayer {
            objectName: "tvCornerMiniPlayerArea"
            anchors.fill: parent
            margin: 8
            MiniPlayerBar {
                id: cornerPlayer
                objectName: "tvCornerMiniPlayer"
                readonly property bool tvMiniPlayer: true
                visible: shell.tv && shown
                width: implicitWidth
                height: implicitHeight
                playback: shell.playback
                library: shell.library
            }
        }
    }

    // The docked bar under the page on the desktop rail and above the phone's bottom bar.
    MiniPlayerBar {
        id: dockedBar
        objectName: "shellMiniPlayer"
        visible: !shell.tv && implicitHeight > 0
        x: content.x
        y: content.y + content.height
        width: content.width
        height: implicitHeight
        playback: shell.playback
        library: shell.library
    }

    ShellBottomBar {
        id: bottomBar
        objectName: "ShellBottomBar"
        visible: !shell.tv && !shell.rail
        anchors.bottom: parent.bottom
        width: parent.width
        destinations: destinationModel
        selectedIndex: destinationModel.selectedIndex
        onSelect: shell.goBranch
    }

    // The profile sync's activity strip over the page, from the rail's edge; no input.
    ProfileSyncBanner {
        objectName: "ProfileSyncBanner"
        x: content.x
        y: content.y
        width: content.width
        profileSync: shell.profileSync
    }
}

import QtQuick
import Zelv.Ui

// The layer around every screen that lays a thin strip over the top edge while a profile sync
// runs and the active profile asked for it, naming the sync's phase. The strip takes no input:
// clicks reach the screen below it.
Item {
    id: banner

    property ProfileSyncView profileSync: null
    // Where the strip starts: the desktop rail's edge on the shell's pages, else 0.
    property real railOffset: 0
    default property alias content: holder.data
    readonly property bool shown: profileSync !== null && profileSync.status === "running"
                                  && profileSync.showActivityStatusBar
    readonly property real stripX: strip.x
    readonly property string label: {
        if (!profileSync)
            return ""
        const key = {
            downloading: "syncPhaseDownloading", readingLocal: "syncPhaseReadingLocal",
            merging: "syncPhaseMerging", uploading: "syncPhaseUploading",
            applyingLibrary: "syncPhaseApplyingLibrary", applyingPrefs: "syncPhaseApplyingPrefs"
        }[profileSync.phase]
        return L10n.message(key ? key : "syncing")
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Rectangle {
        id: strip
        objectName: "profileSyncStrip"
        visible: banner.shown
        enabled: false
        x: banner.railOffset
        width: parent.width - x
        height: 30
        color: "#e6101114"

        Row {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -1
            spacing: 10
            AppSpinner {
                width: 14
                height: 14
                anchors.verticalCenter: parent.verticalCenter
                color: AppTheme.mutedText
            }
            Text {
                objectName: "profileSyncBannerLabel"
                width: strip.width - 60
                text: banner.label
                color: AppTheme.mutedText
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        // An indeterminate line along the bottom.
        IndeterminateBar {
            width: parent.width
            height: 2
            anchors.bottom: parent.bottom
            trackColor: "transparent"
            visible: banner.shown
        }
    }
}

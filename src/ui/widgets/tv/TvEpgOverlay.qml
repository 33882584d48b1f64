import QtQuick
import Zelv.Ui

// The guide of the channel that plays live, at the player's right edge: the programme on air
// with some before it and a few after it. On air returns to the live edge, a replayable past
// programme seeks back to its start; either closes the panel. A future one does nothing.
FocusScope {
    id: guide

    property PlaybackProvider playback: null
    property LibraryProvider library: null
    readonly property TvEpgOverlayState guideState: guideModel
    signal closeRequested()

    objectName: "tvEpgOverlay"
    focus: true

    TvEpgOverlayState {
        id: guideModel
        playback: guide.playback
        library: guide.library
        onCloseRequested: guide.closeRequested()
    }
    Component.onCompleted: {
        close.forceActiveFocus()
        startStep.start()
    }

    MouseArea {
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.alpha(AppTheme.surface, 0.94)
    }

    Item {
        id: header
        x: 20
        y: 20
        width: parent.width - 32
        height: 56
        Column {
            width: parent.width - 96
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: L10n.message("guide")
                color: "white"
                font: AppTheme.fontAt(AppTheme.HeadlineSmall, 24, 700)
            }
            Text {
                objectName: "tvEpgOverlayChannel"
                width: parent.width
                text: guideModel.channelTitle
                color: AppTheme.mutedText
                elide: Text.ElideRight
                font: AppTheme.fontAt(AppTheme.BodyMedium, 14, 400)
            }
        }
        AppSpinner {
            objectName: "tvEpgOverlaySpinner"
            visible: guideModel.loading
            width: 18
            height: 18
            anchors.right: close.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
        }
        TvFocusable {
            id: close
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 20
            selectAction: function() { guide.closeRequested() }
            Text {
                anchors.centerIn: parent
                text: "\u2715"
                color: "white"
                font.pixelSize: 20
            }
        }
    }
    Rectangle {
        id: divider
        anchors.top: header.bottom
        anchors.topMargin: 8
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.12)
    }

    Text {
        objectName: "tvEpgOverlayEmpty"
        anchors.centerIn: list
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: guideModel.programmes.length === 0
        text: guideModel.emptyText
        color: AppTheme.mutedText
        font.pixelSize: 16
    }
    ListView {
        id: list
        readonly property bool tvFocusScope: true
        objectName: "tvEpgOverlayList"
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        x: 8
        width: parent.width - 16
        topMargin: 8
        bottomMargin: 8
        clip: true
        model: guideModel.programmes
        // The first rows to arrive take the focus, on the programme on air; later rebuilds leave it.
        property bool focusPlaced: false
        onCountChanged: if (count > 0 && !focusPlaced) focusStep.restart()
        function placeFocus() {
            if (list.focusPlaced || list.count === 0)
                return
            list.focusPlaced = true
            list.positionViewAtIndex(guideModel.focusRow, ListView.Center)
            list.forceLayout()
            const row = list.itemAtIndex(guideModel.focusRow) ?? list.itemAtIndex(0)
            if (row)
                row.forceActiveFocus()
        }
        delegate: TvFocusable {
            id: row
            required property var modelData
            required property int index
            readonly property bool onAir: modelData.onAir
            objectName: "tvEpgOverlayRow"
            width: ListView.view.width
            height: 68
            radius: 10
            selectAction: function() { guideModel.choose(row.index) }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 10
                color: row.focused ? Qt.rgba(1, 1, 1, 0.14) : (row.onAir ? Qt.alpha(AppTheme.accent, 0.16) : "transparent")
            }
            Column {
                x: 14
                width: parent.width - 60
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "tvEpgOverlayRowTitle"
                    width: parent.width
                    text: row.modelData.title
                    color: "white"
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    font: AppTheme.fontAt(AppTheme.BodyLarge, 15, row.onAir ? 700 : 600)
                }
                Text {
                    objectName: "tvEpgOverlayRowTimes"
                    width: parent.width
                    text: row.modelData.subtitle
                    color: row.focused ? "white" : AppTheme.mutedText
                    font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                }
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: row.onAir ? "\uD83D\uDCFA" : (row.modelData.replayable ? "\u21BA" : "")
                color: AppTheme.accent
                font.pixelSize: 18
            }
        }
    }

    // After the first frame: the fetch starts, and the first rows take the focus.
    Timer {
        id: startStep
        interval: 0
        onTriggered: guideModel.start()
    }
    Timer {
        id: focusStep
        interval: 0
        onTriggered: list.placeFocus()
    }
}

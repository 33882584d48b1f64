import QtQuick
import Zelv.Ui

// "More like this" at the player's left edge: titles like the one playing. A film plays and
// closes the panel; a series opens its page over the player.
FocusScope {
    id: related

    property PlaybackProvider playback: null
    property LibraryProvider library: null
    signal closeRequested()

    objectName: "tvRelatedOverlay"
    focus: true

    TvRelatedOverlayState {
        id: relatedModel
        playback: related.playback
        library: related.library
        onCloseRequested: related.closeRequested()
    }

    Component.onCompleted: closeButton.forceActiveFocus()

    MouseArea {
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.alpha("#0B0D12", 0.9)
    }
    Item {
        id: header
        x: 20
        y: 20
        width: parent.width - 32
        height: 48
        Text {
            width: parent.width - 56
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.message("moreLikeThis")
            color: "white"
            font: AppTheme.fontAt(AppTheme.HeadlineMedium, 26, 700)
            elide: Text.ElideRight
        }
        TvFocusable {
            id: closeButton
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 20
            selectAction: function() { related.closeRequested() }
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
        objectName: "tvRelatedEmpty"
        anchors.centerIn: list
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: relatedModel.suggestions.length === 0
        text: L10n.message("moreTitlesAsCatalogFills")
        color: AppTheme.mutedText
        font.pixelSize: 16
    }
    ListView {
        id: list
        readonly property bool tvFocusScope: true
        objectName: "tvRelatedList"
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        x: 8
        width: parent.width - 16
        topMargin: 8
        bottomMargin: 8
        clip: true
        model: relatedModel.suggestions
        // The first row takes the focus once rows arrive; without rows the close button has it.
        property bool focusPlaced: false
        onCountChanged: if (count > 0 && !focusPlaced) focusStep.restart()
        function placeFocus() {
            if (list.focusPlaced || list.count === 0)
                return
            list.focusPlaced = true
            list.positionViewAtBeginning()
            list.forceLayout()
            if (list.itemAtIndex(0))
                list.itemAtIndex(0).forceActiveFocus()
        }
        delegate: TvFocusable {
            id: row
            required property var modelData
            required property int index
            objectName: "tvRelatedRow"
            width: ListView.view.width
            height: 82
            radius: 10
            selectAction: function() { relatedModel.open(row.index) }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 10
                color: row.focused ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
            }
            Rectangle {
                id: poster
                x: 12
                width: 44
                height: 66
                anchors.verticalCenter: parent.verticalCenter
                radius: 6
                clip: true
                color: AppTheme.raisedSurface
                Text {
                    anchors.centerIn: parent
                    visible: art.status !== Image.Ready
                    text: "\uD83C\uDF9E"
                    color: AppTheme.mutedText
                    font.pixelSize: 18
                }
                Image {
                    id: art
                    anchors.fill: parent
                    source: row.modelData.artUrl
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: 88
                    asynchronous: true
                }
            }
            Column {
                x: poster.x + poster.width + 14
                width: parent.width - x - 12
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "tvRelatedRowTitle"
                    width: parent.width
                    text: row.modelData.title
                    color: "white"
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    font: AppTheme.fontAt(AppTheme.BodyLarge, 15, 600)
                }
                Text {
                    width: parent.width
                    text: row.modelData.subtitle
                    color: AppTheme.mutedText
                    elide: Text.ElideRight
                    font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                }
            }
        }
    }

    Timer {
        id: focusStep
        interval: 0
        onTriggered: list.placeFocus()
    }
}

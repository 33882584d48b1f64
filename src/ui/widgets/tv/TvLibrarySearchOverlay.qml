import QtQuick
import Zelv.Ui

// The library search over the player at its left edge. The text comes from a phone: "Type on
// phone" opens the phone remote, whose searches fill the field; where the phone remote cannot be
// opened the panel only reads "Type on phone".
// A film or a channel plays and closes the panel; a series opens its page over the player.
FocusScope {
    id: search

    property PlaybackProvider playback: null
    property LibraryProvider library: null
    property bool phoneRemoteEntryAvailable: false
    readonly property TvLibrarySearchState searchState: searchModel
    signal closeRequested()

    objectName: "tvLibrarySearchOverlay"
    focus: true

    TvLibrarySearchState {
        id: searchModel
        playback: search.playback
        library: search.library
        onCloseRequested: search.closeRequested()
    }

    Component.onCompleted: closeButton.forceActiveFocus()

    MouseArea {
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.alpha("#0B0D12", 0.9)
    }
    Column {
        id: header
        x: 20
        y: 20
        width: parent.width - 32
        spacing: 10
        Item {
            width: parent.width
            height: 48
            Text {
                width: parent.width - 56
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.message("searchLibrary")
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
                selectAction: function() { search.closeRequested() }
                Text {
                    anchors.centerIn: parent
                    text: "\u2715"
                    color: "white"
                    font.pixelSize: 20
                }
            }
        }
        TvFocusable {
            id: phoneButton
            objectName: "tvLibrarySearchTypeOnPhone"
            visible: search.phoneRemoteEntryAvailable
            width: phoneLabel.implicitWidth + 32
            height: 40
            radius: 12
            selectAction: function() { PhoneRemote.open(text => searchModel.runSearch(text)) }
            KeyNavigation.up: closeButton
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: Qt.rgba(1, 1, 1, 0.08)
                Text {
                    id: phoneLabel
                    anchors.centerIn: parent
                    text: "\u{1F4F1} " + L10n.message("typeOnPhone")
                    color: "white"
                    font.pixelSize: 15
                }
            }
        }
        Text {
            objectName: "tvLibrarySearchQuery"
            width: parent.width
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            text: searchModel.query !== "" ? searchModel.query : L10n.message("typeOnPhone")
            color: searchModel.query !== "" ? "white" : AppTheme.mutedText
            font.pixelSize: 16
            font.weight: searchModel.query !== "" ? Font.Bold : Font.Medium
        }
    }
    Rectangle {
        id: divider
        anchors.top: header.bottom
        anchors.topMargin: 10
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.12)
    }
    AppSpinner {
        anchors.centerIn: list
        width: 36
        height: 36
        visible: searchModel.searching
    }
    Text {
        anchors.centerIn: list
        visible: !searchModel.searching && searchModel.results.length === 0
        text: searchModel.query !== "" ? L10n.message("noMatches") : L10n.message("typeOnPhone")
        color: AppTheme.mutedText
        font.pixelSize: 16
    }
    ListView {
        id: list
        readonly property bool tvFocusScope: true
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        x: 8
        width: parent.width - 16
        topMargin: 8
        clip: true
        visible: !searchModel.searching
        model: searchModel.results
        onCountChanged: if (count > 0) focusStep.restart()
        delegate: TvFocusable {
            id: row
            required property var modelData
            required property int index
            width: ListView.view.width
            height: 82
            radius: 10
            selectAction: function() { searchModel.open(row.index) }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 10
                color: row.focused ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
            }
            Rectangle {
                id: art
                x: 12
                width: 48
                height: row.modelData.live ? 28 : 66
                anchors.verticalCenter: parent.verticalCenter
                radius: 6
                clip: true
                color: AppTheme.raisedSurface
                Image {
                    anchors.fill: parent
                    source: row.modelData.artUrl
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: 96
                    asynchronous: true
                }
            }
            Column {
                x: art.x + art.width + 14
                width: parent.width - x - 12
                anchors.verticalCenter: parent.verticalCenter
                Text {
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
                    font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                }
            }
        }
    }

    // The first result takes the focus once the list has made it.
    Timer {
        id: focusStep
        interval: 0
        onTriggered: {
            list.forceLayout()
            if (list.itemAtIndex(0))
                list.itemAtIndex(0).forceActiveFocus()
        }
    }
}

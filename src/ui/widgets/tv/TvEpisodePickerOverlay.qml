import QtQuick
import Zelv.Ui

// The episodes of the playing episode's series at the player's left edge: season chips when
// the series has more than one season, the season's episodes with the playing one marked and
// focused; a choice plays and closes the panel.
FocusScope {
    id: picker

    property PlaybackProvider playback: null
    property LibraryProvider library: null
    readonly property TvEpisodePickerState pickerState: pickerModel
    signal closeRequested()

    objectName: "tvEpisodePicker"
    focus: true

    TvEpisodePickerState {
        id: pickerModel
        playback: picker.playback
        library: picker.library
        onCloseRequested: picker.closeRequested()
        // The playing episode's row is built once the list shows it.
        onLoaded: showStep.restart()
        // Nothing to list: the close button keeps the keys inside the panel.
    }
    Component.onCompleted: {
        closeButton.forceActiveFocus()
        startStep.start()
    }

    function chooseSeason(at, number) {
        pickerModel.selectSeason(number)
        chipStep.at = at
        chipStep.restart()
    }
    function focusChipAt(at) {
        chips.forceLayout()
        const again = chips.itemAtIndex(at)
        if (again)
            again.forceActiveFocus()
    }
    // Scrolls the playing episode into view, then gives its row the focus.
    function showFocusRow() {
        list.forceLayout()
        list.contentY = Math.min(pickerModel.focusIndex * 76, Math.max(0, list.contentHeight - list.height)) - list.topMargin
        list.forceLayout()
        const row = list.itemAtIndex(pickerModel.focusRow)
        if (row)
            row.forceActiveFocus()
    }
    Connections {
        target: pickerModel
        function onChanged() {
            if (!pickerModel.loading && pickerModel.episodes.length === 0 && !closeButton.activeFocus)
                closeButton.forceActiveFocus()
        }
    }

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
            text: L10n.message("episodes")
            color: "white"
            font: AppTheme.fontAt(AppTheme.HeadlineSmall, 24, 700)
            elide: Text.ElideRight
        }
        TvFocusable {
            id: closeButton
            objectName: "tvEpisodePickerClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 20
            selectAction: function() { picker.closeRequested() }
            Text {
                anchors.centerIn: parent
                text: "\u2715"
                color: "white"
                font.pixelSize: 20
            }
        }
    }

    ListView {
        id: chips
        readonly property bool tvFocusScope: true
        objectName: "tvEpisodeSeasonChips"
        anchors.top: header.bottom
        x: 12
        width: parent.width - 24
        height: visible ? 48 : 0
        visible: pickerModel.showSeasonChips
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        model: pickerModel.seasons
        delegate: TvFocusable {
            id: chip
            required property var modelData
            required property int index
            objectName: "tvEpisodeSeasonChip"
            property string label: modelData.name
            property bool selected: modelData.selected
            width: chipText.implicitWidth + 28
            height: 36
            y: 6
            radius: 20
            // The chips are made again: the focus stays on the chosen one.
            selectAction: function() { picker.chooseSeason(chip.index, chip.modelData.number) }
            Rectangle {
                anchors.fill: parent
                radius: 18
                color: chip.selected ? AppTheme.accentWash : AppTheme.raisedSurface
            }
            Text {
                id: chipText
                anchors.centerIn: parent
                text: chip.label
                color: "white"
                font: AppTheme.fontAt(AppTheme.LabelLarge, 14, chip.selected ? 700 : 500)
            }
        }
    }

    Rectangle {
        id: divider
        anchors.top: chips.bottom
        anchors.topMargin: 4
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.12)
    }

    Item {
        id: body
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        AppSpinner {
            anchors.centerIn: parent
            width: 36
            height: 36
            visible: pickerModel.loading
        }
        Text {
            objectName: "tvEpisodePickerMessage"
            anchors.centerIn: parent
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: !pickerModel.loading && (pickerModel.error !== "" || (pickerModel.hasInfo && pickerModel.episodes.length === 0))
            text: pickerModel.error !== "" ? pickerModel.error : L10n.message("noEpisodesFound")
            color: AppTheme.mutedText
            font.pixelSize: 16
        }
        ListView {
            id: list
            readonly property bool tvFocusScope: true
            objectName: "tvEpisodeList"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            topMargin: 8
            bottomMargin: 8
            clip: true
            visible: !pickerModel.loading && pickerModel.error === ""
            model: pickerModel.episodes
            delegate: TvFocusable {
                id: row
                required property var modelData
                required property int index
                objectName: "tvEpisodeRow"
                readonly property bool playing: modelData.playing
                readonly property string title: modelData.title
                width: ListView.view.width
                height: 76
                radius: 10
                selectAction: function() { pickerModel.play(row.index) }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    radius: 10
                    color: row.focused ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                }
                Text {
                    x: 14
                    width: 36
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.number
                    color: row.playing ? AppTheme.accent : AppTheme.mutedText
                    font.pixelSize: 18
                    font.bold: true
                }
                Column {
                    x: 56
                    width: parent.width - 100
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: "tvEpisodeRowTitle"
                        width: parent.width
                        text: row.title
                        color: "white"
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        font: AppTheme.fontAt(AppTheme.BodyLarge, 15, 600)
                    }
                    Text {
                        width: parent.width
                        text: row.modelData.label
                        color: row.focused ? "white" : AppTheme.mutedText
                        font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                    }
                }
                Text {
                    objectName: row.playing ? "tvEpisodePlayingMark" : ""
                    visible: row.playing
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u25B6"
                    color: AppTheme.accent
                    font.pixelSize: 18
                }
            }
        }
    }

    // Deferred a frame: the load, the focused episode once listed, the chosen chip once made again.
    Timer {
        id: startStep
        interval: 0
        onTriggered: pickerModel.start()
    }
    Timer {
        id: showStep
        interval: 0
        onTriggered: picker.showFocusRow()
    }
    Timer {
        id: chipStep
        property int at: 0
        interval: 0
        onTriggered: picker.focusChipAt(at)
    }
}

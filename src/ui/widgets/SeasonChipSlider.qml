import QtQuick
import Zelv.Ui

// The seasons of a series as one scrolling row of chips, the selected one marked. The row keeps
// the selected chip in view: when it opens on a later season, or the selection or the set of
// seasons changes, the chip is put at 40 % of the row's width (at once, after the frame that
// lays it out, one retry). A chip chosen by tap does not move the row.
ListView {
    id: slider

    // Entries of {number, name}.
    property var seasons: []
    // -1: none selected.
    property int selectedSeasonNumber: -1
    signal chosen(int number)

    // The season last brought into view or chosen; -1 none.
    property int revealed: -1
    property string seasonKey: ""
    property int revealTries: 0

    objectName: "seasonChips"
    height: seasons.length > 0 ? 44 + 8 : 0
    visible: seasons.length > 0
    orientation: ListView.Horizontal
    spacing: 8
    leftMargin: 16
    rightMargin: 16
    bottomMargin: 8
    clip: true
    // Every chip of a series is laid out (seasons are few), so a far one can be brought in view.
    cacheBuffer: 20000
    boundsBehavior: Flickable.StopAtBounds
    model: seasons

    function numbersOf(list) {
        const out = []
        for (let i = 0; i < (list ? list.length : 0); ++i)
            out.push(list[i].number)
        return out.join(",")
    }
    function scheduleReveal() {
        revealTries = 0
        revealFrames.running = true
    }
    // Whether the reveal is done (false while the chip is not laid out yet).
    function revealSelected() {
        if (selectedSeasonNumber < 0)
            return true
        let index = -1
        for (let i = 0; i < seasons.length; ++i)
            if (seasons[i].number === selectedSeasonNumber)
                index = i
        if (index <= 0) {
            revealed = selectedSeasonNumber
            return true
        }
        let chip = itemAtIndex(index)
        if (!chip) {
            // A chip in the cache buffer is made asynchronously, so under load it may still be
            // missing after the retry; placing the view on it makes it now.
            positionViewAtIndex(index, ListView.Contain)
            chip = itemAtIndex(index)
        }
        if (!chip)
            return false
        revealed = selectedSeasonNumber
        const start = chip.x - 0.4 * (width - chip.width)
        const first = originX - leftMargin
        const last = originX + contentWidth + rightMargin - width
        contentX = Math.max(first, Math.min(start, Math.max(first, last)))
        return true
    }
    function update() {
        const key = numbersOf(seasons)
        if (key !== seasonKey)
            revealed = -1
        seasonKey = key
        if (revealed !== selectedSeasonNumber)
            scheduleReveal()
    }
    onSeasonsChanged: update()
    onSelectedSeasonNumberChanged: update()
    Component.onCompleted: {
        seasonKey = numbersOf(seasons)
        scheduleReveal()
    }

    FrameAnimation {
        id: revealFrames
        running: false
        onTriggered: {
            if (slider.revealSelected() || ++slider.revealTries >= 2)
                running = false
        }
    }

    delegate: TvFocusable {
        id: seasonChip

        required property var modelData
        readonly property bool selected: modelData.number === slider.selectedSeasonNumber
        objectName: "seasonChip"
        property string text: modelData.name
        width: seasonFace.width
        height: 36
        y: 4
        radius: 18
        selectAction: () => seasonChip.choose()

        function choose() {
            slider.revealed = seasonChip.modelData.number
            slider.chosen(seasonChip.modelData.number)
        }

        Rectangle {
            id: seasonFace
            width: seasonLabel.implicitWidth + 28
            height: 36
            radius: 18
            color: seasonChip.selected ? AppTheme.accent : AppTheme.raisedSurface
            border.color: AppTheme.outline
            border.width: seasonChip.selected ? 0 : 1

            Text {
                id: seasonLabel
                anchors.centerIn: parent
                text: seasonChip.modelData.name
                color: AppTheme.text
                font: AppTheme.labelLarge
            }

            MouseArea {
                anchors.fill: parent
                onClicked: seasonChip.choose()
            }
        }
    }
}

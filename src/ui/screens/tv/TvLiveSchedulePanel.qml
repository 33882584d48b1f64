import QtQuick
import Zelv.Ui

// The shown channel's schedule at the right edge: its programmes around now; an airing one
// plays live, a past one with an archive plays from it.
FocusScope {
    id: schedule

    required property TvLiveOverlayScreenState overlay
    readonly property var info: overlay.details

    objectName: "tvLiveSchedule"

    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            event.accepted = true
            if (!event.isAutoRepeat)
                schedule.overlay.overlayClosedByBack()
        }
    }
    Component.onCompleted: {
        list.forceLayout()
        if (list.currentItem)
            list.currentItem.forceActiveFocus()
    }

    TvLivePanel {
        anchors.fill: parent
        title: L10n.message("channelSchedule")
    }
    ListView {
        id: list
        readonly property bool tvFocusScope: true
        x: 10
        y: 38
        width: parent.width - 20
        height: parent.height - 48
        clip: true
        model: schedule.info.programmes || []
        delegate: TvFocusable {
            id: row
            required property var modelData
            required property int index
            width: ListView.view.width
            height: 64
            radius: 10
            opacity: modelData.action === 2 ? 0.55 : 1
            selectAction: function() { schedule.overlay.browseProgramSelected(row.index) }
            Column {
                x: 10
                width: parent.width - 20
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: row.modelData.title
                    color: "white"
                    font.pixelSize: 14
                    font.bold: true
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: row.modelData.when
                    color: AppTheme.mutedText
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
        }
    }
}

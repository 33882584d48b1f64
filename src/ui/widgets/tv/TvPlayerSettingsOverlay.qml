import QtQuick
import Zelv.Ui

// The remote's settings panel over the playing video: the root page of settings with their
// values, and a page of choices per setting. Back on a page returns to the root page (the key
// is consumed); on the root page it passes on, and the host closes the panel. Each page opens
// with focus on its chosen row, claimed over two frames so the list has laid it out.
FocusScope {
    id: overlay

    property PlaybackProvider playback: null
    property LibraryProvider library: null
    property bool allowSpeed: false
    readonly property PlayerSettingsPages pages: pagesState
    signal closeRequested()

    objectName: "tvPlayerSettingsOverlay"
    focus: true

    function handleBack() {
        return pagesState.handleBack()
    }

    PlayerSettingsPages {
        id: pagesState
        playback: overlay.playback
        library: overlay.library
        allowSpeed: overlay.allowSpeed
        onCloseRequested: overlay.closeRequested()
        onCaptionStyleRequested: AppRouter.push("/captions")
        onPageChanged: overlay.claimFocus()
        // New rows (tracks arriving) replace the delegates: the focus is claimed again.
        onRowsRebuilt: if (!list.activeFocus) overlay.claimFocus()
    }

    Component.onCompleted: claimFocus()

    // The first frame puts focus in the panel, the second on the page's row.
    function claimFocus() {
        claimStep.step = 0
        claimStep.restart()
    }
    Timer {
        id: claimStep
        property int step: 0
        interval: 0
        onTriggered: {
            if (!overlay.visible)
                return
            if (step === 0) {
                overlay.forceActiveFocus()
                step = 1
                restart()
                return
            }
            const row = Math.max(0, pagesState.focusRow)
            list.positionViewAtIndex(row, ListView.Contain)
            list.currentIndex = row
            list.forceLayout()
            const item = list.itemAtIndex(row) ?? list.itemAtIndex(0)
            if (item)
                item.forceActiveFocus()
        }
    }

    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key) && !event.isAutoRepeat && pagesState.handleBack())
            event.accepted = true
    }

    function glyphFor(key) {
        switch (key) {
        case "speed": return "\u23E9"
        case "boost": return "\uD83D\uDD0A"
        case "aspect": return "\u25AD"
        case "deinterlace": return "\u2261"
        case "stats": return "\uD83D\uDCCA"
        case "scrub": return "\u2194"
        case "sleep": return "Zz"
        case "audio": return "\u266B"
        case "subs": return "\u2263"
        case "msQuality":
        case "quality": return "\u2605"
        case "video": return "HD"
        case "versions": return "\u29C9"
        case "captions": return "Aa"
        }
        return ""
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
        height: 48

        Text {
            objectName: "tvPlayerSettingsTitle"
            width: parent.width - 48
            anchors.verticalCenter: parent.verticalCenter
            text: pagesState.title
            color: "white"
            font: AppTheme.fontAt(AppTheme.HeadlineSmall, 24, 700)
            elide: Text.ElideRight
        }
        Text {
            objectName: "tvPlayerSettingsClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            padding: 10
            text: "\u2715"
            color: "white"
            font.pixelSize: 20
            TapHandler {
                onTapped: pagesState.back()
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

    ListView {
        id: list
        readonly property bool tvFocusScope: true
        objectName: "tvPlayerSettingsList"
        anchors.top: divider.bottom
        anchors.bottom: footer.top
        x: 8
        width: parent.width - 16
        topMargin: 8
        bottomMargin: 8
        clip: true
        model: pagesState.rows
        // The boost page's hint sits above its choices.
        header: Item {
            readonly property bool boostPage: pagesState.page === PlayerSettingsPages.Boost
            width: list.width
            height: boostPage ? hint.implicitHeight + 8 : 0
            Text {
                id: hint
                objectName: "tvPlayerSettingsHint"
                visible: parent.boostPage
                width: parent.width
                leftPadding: 12
                rightPadding: 12
                wrapMode: Text.Wrap
                text: L10n.message("volumeBoostHint")
                color: AppTheme.mutedText
                font: AppTheme.fontAt(AppTheme.BodySmall, 13, 400)
            }
        }

        delegate: TvFocusable {
            id: row
            required property int index
            required property string key
            required property string title
            required property string value
            required property string subtitle
            required property int kind
            required property bool selected
            readonly property string detail: value !== "" ? value : subtitle

            objectName: "tvPlayerSettingsRow"
            width: ListView.view.width
            height: detail !== "" ? 64 : 52
            radius: 10
            selectAction: function() { pagesState.activate(row.index) }
            onFocusChange: (focused) => { if (focused) list.currentIndex = row.index }

            Rectangle {
                anchors.fill: parent
                radius: 10
                color: row.focused ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
            }
            Text {
                id: icon
                visible: row.kind !== PlayerSettingsPanelState.Choice
                x: 12
                width: 32
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                text: overlay.glyphFor(row.key)
                color: AppTheme.accent
                font.pixelSize: 18
                font.bold: true
            }
            Column {
                x: icon.visible ? 56 : 16
                width: parent.width - x - 44
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "tvPlayerSettingsRowTitle"
                    width: parent.width
                    text: row.title
                    color: "white"
                    font: AppTheme.fontAt(AppTheme.BodyLarge, 16, row.selected ? 700 : 500)
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "tvPlayerSettingsRowValue"
                    visible: row.detail !== ""
                    width: parent.width
                    text: row.detail
                    color: row.focused ? "white" : AppTheme.mutedText
                    font: AppTheme.fontAt(AppTheme.BodySmall, 13, 400)
                    elide: Text.ElideRight
                }
            }
            Text {
                objectName: row.kind === PlayerSettingsPanelState.Choice && row.selected ? "tvPlayerSettingsCheck" : ""
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: row.kind === PlayerSettingsPanelState.Choice ? (row.selected ? "\u2713" : "") : "\u203A"
                color: row.kind === PlayerSettingsPanelState.Choice ? AppTheme.accent : AppTheme.mutedText
                font.pixelSize: 20
                font.bold: true
            }
        }
    }

    Text {
        id: footer
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        x: 20
        text: "\u2190 back   OK select"
        color: AppTheme.mutedText
        font: AppTheme.fontAt(AppTheme.BodySmall, 13, 400)
    }
}

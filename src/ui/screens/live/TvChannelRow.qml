import QtQuick
import Zelv.Ui

// One channel row of the live tab (72 px): the channel's picture with the progress of the
// programme on now, the title and the programme line (the one airing now with its times, else the
// channel's own subtitle),
// and the start-over and favourite buttons. A grid shows many rows and makes them as it
// scrolls, so the row is drawn with few items and builds its rare parts only when shown.
Item {
    id: row

    required property int index
    required property string title
    required property string caption
    required property real progress
    required property string artUrl
    required property int decodeWidth
    required property bool artContain
    required property bool liveBadge
    required property int variantCount
    required property string sourceBadge
    required property string nextLine
    required property bool favorite
    required property bool startOver
    property MediaItemListModel listModel: null
    // Shown focused (the caller's current row in a focused view).
    property bool current: false
    // Where the view's rows start in listModel (a section shows a run of the list's rows).
    property int rowOffset: 0
    readonly property int listRow: index + rowOffset

    signal tapped(int row)
    signal favoriteClicked(int row)
    signal startOverClicked(int row)

    objectName: "tvChannelRow"
    height: 72

    // The channel's actions (favourite, start over, quality) on a long select or a right click.
    function openMenu(position, anchored) {
        if (row.listModel)
            MediaItemMenus.showChannel(row.listModel, row.listRow, position, anchored)
    }

    Rectangle {
        anchors.fill: parent
        visible: row.current
        color: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.16)
    }

    Rectangle {
        id: thumb
        x: 12
        y: (row.height - height) / 2
        width: 88
        height: 50
        radius: 9
        // Only a logo needs the box's edges (a clip costs the software renderer on every frame).
        clip: row.artUrl !== ""
        color: "#1C1F28"
        border.width: 1
        border.color: "#14FFFFFF"
        // Many playlists carry no logos: the artwork is made only for a row that has one.
        Loader {
            anchors.fill: parent
            active: row.artUrl !== ""
            sourceComponent: ZelvArt {
                objectName: "tvChannelArt"
                url: row.artUrl
                fillMode: row.artContain ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                decodeWidth: row.decodeWidth
                fadeIn: true
            }
        }
        Text {
            visible: row.artUrl === ""
            anchors.centerIn: parent
            text: "\u25C9"
            color: "#CCFFFFFF"
            font.pixelSize: 22
        }
        Text {
            objectName: "tileLiveBadge"
            visible: row.liveBadge
            x: 4
            y: 4
            leftPadding: 4
            rightPadding: 4
            text: L10n.message("liveBadge")
            color: "white"
            font.pixelSize: 9
            font.weight: Font.ExtraBold
            Rectangle {
                z: -1
                anchors.fill: parent
                radius: 4
                color: AppTheme.accent
            }
        }
        Loader {
            active: row.variantCount > 1 || row.sourceBadge !== ""
            anchors.fill: parent
            sourceComponent: Item {
                Text {
                    objectName: "tileVersionsBadge"
                    visible: row.variantCount > 1
                    x: 4
                    y: parent.height - height - 4
                    leftPadding: 4
                    rightPadding: 4
                    text: L10n.message("versionsCount", [row.variantCount])
                    color: "white"
                    font.pixelSize: 9
                    font.weight: Font.Bold
                    Rectangle { z: -1; anchors.fill: parent; radius: 4; color: "#B8000000" }
                }
                Text {
                    objectName: "tileSourceBadge"
                    visible: row.sourceBadge !== ""
                    x: parent.width - width - 4
                    y: parent.height - height - 4
                    width: Math.min(implicitWidth, 72)
                    leftPadding: 4
                    rightPadding: 4
                    text: row.sourceBadge
                    color: "white"
                    font.pixelSize: 9
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    Rectangle { z: -1; anchors.fill: parent; radius: 4; color: "#B8000000" }
                }
            }
        }
        Rectangle {
            objectName: "tileProgressBar"
            visible: row.progress >= 0
            anchors.bottom: parent.bottom
            width: parent.width * Math.max(0, Math.min(1, row.progress))
            height: 3
            color: AppTheme.accent
        }
    }

    Column {
        x: thumb.x + thumb.width + 10
        width: Math.max(0, buttons.x - x - 8)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "tileTitle"
            width: parent.width
            text: row.title
            color: AppTheme.text
            font: AppTheme.titleSmall
            elide: Text.ElideRight
        }
        Text {
            objectName: "tileCaption"
            visible: text !== ""
            width: parent.width
            text: row.caption
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            elide: Text.ElideRight
        }
    }

    // Input: a focus stop on the television shell, the hover tile elsewhere.
    Loader {
        id: input
        anchors { left: parent.left; right: buttons.left; top: parent.top; bottom: parent.bottom }
        sourceComponent: UiEnvironment.tvShell ? tvInput : desktopInput
    }
    Component {
        id: desktopInput
        DesktopHoverTile {
            radius: 8
            hasContextAction: true
            onTap: row.tapped(row.listRow)
            onContextAt: (position) => row.openMenu(position, true)
        }
    }
    Component {
        id: tvInput
        TvFocusable {
            objectName: "mediaTileFocus"
            radius: 8
            selectAction: function() { row.tapped(row.listRow) }
            longSelectAction: function() { row.openMenu(Qt.point(0, 0), false) }
        }
    }

    Row {
        id: buttons
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 4
        Loader {
            active: row.startOver
            visible: active
            sourceComponent: TvIconButton {
                glyph: "\u21BA"
                glyphColor: AppTheme.accent
                tip: L10n.message("startOver")
                onClicked: row.startOverClicked(row.listRow)
            }
        }
        TvIconButton {
            objectName: "tvFavoriteButton"
            glyph: row.favorite ? "\u2605" : "\u2606"
            glyphColor: row.favorite ? AppTheme.accent : AppTheme.mutedText
            tip: row.favorite ? L10n.message("removeFavorite") : L10n.message("favoriteChannel")
            onClicked: row.favoriteClicked(row.listRow)
        }
    }
}

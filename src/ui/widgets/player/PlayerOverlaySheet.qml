import QtQuick
import Zelv.Ui

// A sheet over the player. The overlay form (the speed picker, like the settings) is a side
// panel at the right edge from 560 px of window width, else a bottom sheet of half the height;
// the plain form (the shortcut sheet) is a bottom sheet at most 560 wide on the desktop and 85 %
// of the height. A tap outside or Escape closes it.
FocusScope {
    id: sheetHost

    property bool open: false
    property bool overlayForm: false
    property string title
    default property alias content: body.data
    readonly property bool side: overlayForm && width >= 560
    readonly property real sheetWidth: side ? Math.min(Math.max(width * 0.38, 300), 360, width * 0.86)
                                            : (UiEnvironment.desktopUi ? Math.min(width, 560) : width)
    readonly property real bodyWidth: sheet.width - 32

    signal closed()

    function show() {
        open = true
        sheet.forceActiveFocus()
    }
    function close() {
        if (!open)
            return
        open = false
        closed()
    }

    visible: open
    focus: open

    Rectangle {
        anchors.fill: parent
        color: Qt.alpha("#000000", 0.35)
        MouseArea {
            anchors.fill: parent
            onClicked: sheetHost.close()
        }
    }

    Rectangle {
        id: sheet
        objectName: "playerOverlaySheet"
        width: sheetHost.sheetWidth
        height: sheetHost.side ? sheetHost.height
                               : (sheetHost.overlayForm ? sheetHost.height / 2
                                                        : Math.min(sheetHost.height * 0.85, header.height + body.childrenRect.height + 40))
        x: sheetHost.side ? sheetHost.width - width : (sheetHost.width - width) / 2
        y: sheetHost.side ? 0 : sheetHost.height - height
        radius: 16
        color: Qt.alpha("#14161D", 0.96)
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                sheetHost.close()
                event.accepted = true
            }
        }

        MouseArea {
            anchors.fill: parent
        }

        Item {
            id: header
            x: 16
            y: 12
            width: parent.width - 32
            height: 44
            Text {
                objectName: "playerOverlaySheetTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 44
                text: sheetHost.title
                color: "#ffffff"
                horizontalAlignment: sheetHost.overlayForm ? Text.AlignLeft : Text.AlignHCenter
                font: AppTheme.fontAt(AppTheme.TitleMedium, 17, 700)
                elide: Text.ElideRight
            }
            PlayerIconButton {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\u2715"
                glyphSize: 18
                action: () => sheetHost.close()
            }
        }

        Flickable {
            anchors.top: header.bottom
            anchors.topMargin: 6
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            x: 16
            width: parent.width - 32
            clip: true
            contentHeight: body.childrenRect.height
            boundsBehavior: Flickable.StopAtBounds
            Item {
                id: body
                width: parent.width
            }
        }
    }
}

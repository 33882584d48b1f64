import QtQuick
import Zelv.Ui

// The card of a channel on air now: the programme's picture with the channel chip and a bar of
// how far it has run, then its title and a meta line. The owner computes the texts and the
// progress; the card holds no state. Picking it plays; the context gesture asks for the menu;
// the start-over button shows only when the owner offers it and never on the television.
Item {
    id: card

    property string channelLabel
    property string programTitle
    property string pictureUrl
    property string logoUrl
    property string metaLine
    property real progress: 0
    property bool startOverOffered: false

    signal play()
    // position: in window coordinates; anchored false when the menu picks its own place.
    signal menu(point position, bool anchored)
    signal startOver()

    readonly property bool tv: UiEnvironment.tvShell

    objectName: "nowOnCard"
    width: 248
    implicitHeight: poster.height + 8 + meta.implicitHeight

    Component {
        id: heroPoster
        Rectangle {
            width: card.width
            height: card.width * 9 / 16
            radius: 14
            clip: true
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#1C1F28" }
                GradientStop { position: 1; color: "#14161C" }
            }
            ZelvArt {
                objectName: "nowOnPicture"
                anchors.fill: parent
                visible: card.pictureUrl !== ""
                url: card.pictureUrl
                fillMode: Image.PreserveAspectCrop
                decodeWidth: 496
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: "#22000000" }
                    GradientStop { position: 1; color: "#88000000" }
                }
            }
            Rectangle {
                id: chip
                x: 8
                y: parent.height - height - 10
                width: Math.min(200, parent.width - 16, chipRow.implicitWidth + 12)
                height: chipRow.implicitHeight + 6
                radius: 8
                color: "#E612141A"
                border.width: 1
                border.color: "#3DFFFFFF"
                Row {
                    id: chipRow
                    x: 4
                    y: 3
                    spacing: 6
                    Rectangle {
                        objectName: "nowOnLogo"
                        visible: card.logoUrl !== ""
                        width: 22
                        height: 22
                        radius: 4
                        color: "#1C1F28"
                        clip: true
                        ZelvArt {
                            anchors.fill: parent
                            url: card.logoUrl
                            fillMode: Image.PreserveAspectFit
                            decodeWidth: 44
                        }
                    }
                    Text {
                        objectName: "nowOnChannel"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, 200 - 12 - (card.logoUrl !== "" ? 28 : 0))
                        text: card.channelLabel
                        color: "#F4F5F7"
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9
                    }
                }
            }
            GlowProgressBar {
                objectName: "nowOnProgress"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                value: card.progress
                barHeight: 3
                trackColor: "#3DFFFFFF"
            }
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: "transparent"
                border.width: 1
                border.color: "#14FFFFFF"
            }
        }
    }

    // How the picture reacts: a focus stop on the television, a hover tile on the desktop, a
    // plain tap area on touch screens.
    Loader {
        id: poster
        width: card.width
        height: card.width * 9 / 16
        sourceComponent: card.tv ? tvPoster : UiEnvironment.desktopUi ? desktopPoster : touchPoster
    }
    Component {
        id: tvPoster
        TvFocusable {
            radius: 12
            lift: true
            selectAction: function() { card.play() }
            Loader { sourceComponent: heroPoster }
        }
    }
    Component {
        id: desktopPoster
        DesktopHoverTile {
            radius: 12
            lift: true
            hasContextAction: true
            onTap: card.play()
            onContextAt: (position) => card.menu(position, true)
            Loader { sourceComponent: heroPoster }
        }
    }
    Component {
        id: touchPoster
        Item {
            Loader { sourceComponent: heroPoster }
            MouseArea {
                anchors.fill: parent
                onClicked: card.play()
                onPressAndHold: card.menu(Qt.point(0, 0), false)
            }
        }
    }

    Row {
        id: meta
        y: poster.height + 8
        width: card.width
        Item {
            width: meta.width - (startOverButton.visible ? startOverButton.width : 0)
            implicitHeight: texts.implicitHeight
            height: implicitHeight
            Column {
                id: texts
                width: parent.width
                spacing: 2
                Text {
                    objectName: "nowOnProgram"
                    width: parent.width
                    text: card.programTitle
                    color: AppTheme.text
                    font.family: AppTheme.titleSmall.family
                    font.pixelSize: AppTheme.titleSmall.pixelSize
                    font.weight: Font.Bold
                    lineHeight: 1.2
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "nowOnMeta"
                    visible: text !== ""
                    width: parent.width
                    text: card.metaLine
                    color: "#9AA3B2"
                    font.family: AppTheme.bodySmall.family
                    font.pixelSize: 11
                    elide: Text.ElideRight
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !card.tv
                onClicked: card.play()
            }
        }
        Item {
            id: startOverButton
            objectName: "nowOnStartOver"
            visible: card.startOverOffered && !card.tv
            width: 36
            height: 36
            Text {
                anchors.centerIn: parent
                text: "\u23EE"
                color: AppTheme.mutedText
                font.pixelSize: 22
            }
            MouseArea {
                id: startOverArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: card.startOver()
            }
            ToolTipText {
                shown: startOverArea.containsMouse
                text: L10n.languageCode, L10n.message("watchFromStart")
            }
        }
    }
}

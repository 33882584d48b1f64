import QtQuick
import Zelv.Ui

// Wraps a row (the general settings' app-name row): three quick taps anywhere on it open the
// "Eternal Buffering" card over the window.
Item {
    id: target

    default property alias content: holder.data
    readonly property BufferingEasterEgg egg: egg

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    BufferingEasterEgg {
        id: egg
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    // Over the row, so that its empty parts count too; on the television three Selects.
    MouseArea {
        objectName: "bufferingTapTarget"
        anchors.fill: parent
        enabled: !UiEnvironment.tvShell
        onClicked: egg.tap()
    }
    TvFocusable {
        id: tileStop
        objectName: "bufferingTileFocus"
        anchors.fill: parent
        visible: UiEnvironment.tvShell
        enabled: UiEnvironment.tvShell
        radius: 12
        selectAction: UiEnvironment.tvShell ? function() { egg.tap() } : null
    }

    Connections {
        target: egg
        function onOpenChanged() {
            if (!egg.open && UiEnvironment.tvShell && tileStop.visible)
                tileStop.forceActiveFocus()
        }
    }

    Loader {
        active: egg.open
        parent: target.Window.window ? target.Window.window.contentItem : target
        anchors.fill: parent
        z: 1000
        sourceComponent: Rectangle {
            id: veil
            objectName: "bufferingCard"
            color: Qt.alpha("#000000", 0.78)
            // On the television the arrows stay on the card, Back closes it, and the focus
            // enters on its close control and goes back to the row afterwards.
            readonly property bool tvFocusScope: true
            Component.onCompleted: if (UiEnvironment.tvShell) closeStop.forceActiveFocus()
            Keys.onPressed: (event) => {
                if (TvKeys.isBack(event.key)) {
                    egg.close()
                    event.accepted = true
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !UiEnvironment.tvShell
                onClicked: egg.close()
            }
            Rectangle {
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 32)
                height: card.implicitHeight + 32
                radius: 20
                color: "#14161D"
                MouseArea {
                    anchors.fill: parent
                }
                Column {
                    id: card
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 10
                    Row {
                        spacing: 10
                        AppLogo { width: 28; height: 28 }
                        Column {
                            Kicker { rawText: egg.discovered ? "Again? Bold." : "Please stand by" }
                            Text {
                                text: "Eternal Buffering"
                                color: "#ffffff"
                                font: AppTheme.fontAt(AppTheme.TitleLarge, 20, 800)
                            }
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: width * 9 / 16
                        radius: 12
                        color: "#0B0C10"
                        Text {
                            anchors.centerIn: parent
                            text: "\u231B"
                            color: Qt.alpha("#EF4444", 0.8)
                            font.pixelSize: 46
                        }
                        Column {
                            x: 12
                            width: parent.width - 24
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 12
                            spacing: 6
                            Text {
                                objectName: "bufferingPercent"
                                text: (egg.progress * 100).toFixed(1) + "% · 1 byte remaining"
                                color: "#ffffff"
                                font: AppTheme.fontAt(AppTheme.LabelLarge, 13, 700)
                            }
                            Rectangle {
                                width: parent.width
                                height: 8
                                radius: 4
                                color: Qt.alpha("#ffffff", 0.12)
                                Rectangle {
                                    width: parent.width * egg.progress
                                    height: parent.height
                                    radius: 4
                                    color: AppTheme.accent
                                }
                            }
                        }
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: egg.line
                        color: "#ffffff"
                        font: AppTheme.fontAt(AppTheme.BodyLarge, 15, 600)
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "ETA " + egg.eta + "  ·  " + egg.rate
                        color: "#9AA0AC"
                        font: AppTheme.fontAt(AppTheme.BodySmall, 12, 500)
                    }
                    Text {
                        visible: egg.discovered
                        text: "Still stuck. We respect the bit."
                        color: "#9AA0AC"
                        font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                    }
                    Text {
                        objectName: "bufferingClose"
                        anchors.right: parent.right
                        text: "I've waited long enough"
                        color: AppTheme.accentLight
                        font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 700)
                        MouseArea {
                            anchors.fill: parent
                            enabled: !UiEnvironment.tvShell
                            onClicked: egg.close()
                        }
                        TvFocusable {
                            id: closeStop
                            objectName: "bufferingCloseFocus"
                            anchors { fill: parent; margins: -6 }
                            visible: UiEnvironment.tvShell
                            enabled: UiEnvironment.tvShell
                            radius: 8
                            selectAction: function() { egg.close() }
                        }
                    }
                }
            }
        }
    }
}

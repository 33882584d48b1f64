import QtQuick
import Zelv.Ui

// The quality question of a live channel, placed once over the root window: the copies of the
// channel's family, each its title over its detail line; a tap picks one, Cancel, Back or a tap
// outside answers none. The picker's form adds "Remember for this channel" and marks the copy
// playing now.
Rectangle {
    id: dialog

    readonly property var prompts: LiveQualityPrompts

    objectName: "liveQualityDialog"
    anchors.fill: parent
    visible: prompts.open
    color: "#B3000000"
    z: 990

    Component.onCompleted: LiveQualityPrompts.hosted = true
    Component.onDestruction: LiveQualityPrompts.hosted = false

    property Item focusBefore: null
    onVisibleChanged: {
        if (visible) {
            focusBefore = Window.activeFocusItem
            forceActiveFocus()
        } else if (focusBefore) {
            focusBefore.forceActiveFocus()
            focusBefore = null
        }
    }
    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            event.accepted = true
            LiveQualityPrompts.cancel()
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: LiveQualityPrompts.cancel()
    }

    Rectangle {
        id: box
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420 + 48)
        height: Math.min(parent.height - 48, content.implicitHeight + 48)
        radius: 16
        color: "#14161C"

        // Taps inside stay inside.
        MouseArea {
            anchors.fill: parent
        }

        Flickable {
            anchors.fill: parent
            anchors.margins: 24
            contentHeight: content.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                width: parent.width
                spacing: 12

                Text {
                    objectName: "liveQualityTitle"
                    width: parent.width
                    text: LiveQualityPrompts.title
                    color: AppTheme.text
                    font: AppTheme.titleLarge
                    wrapMode: Text.Wrap
                }
                Text {
                    width: parent.width
                    text: LiveQualityPrompts.hint
                    color: "#9AA3B2"
                    font: AppTheme.bodyMedium
                    wrapMode: Text.Wrap
                }
                CheckRow {
                    objectName: "liveQualityRemember"
                    width: parent.width
                    visible: LiveQualityPrompts.withRemember
                    title: LiveQualityPrompts.rememberLabel
                    checked: LiveQualityPrompts.remember
                    onToggled: LiveQualityPrompts.remember = !LiveQualityPrompts.remember
                }
                Repeater {
                    model: LiveQualityPrompts.rows

                    delegate: Item {
                        id: row

                        required property var modelData
                        required property int index
                        readonly property string title: modelData.title
                        readonly property bool current: modelData.current

                        objectName: "liveQualityRow"
                        width: content.width
                        height: Math.max(52, rowTexts.implicitHeight + 12)

                        TvFocusable {
                            anchors.fill: parent
                            radius: 10
                            visible: UiEnvironment.tvShell
                            enabled: UiEnvironment.tvShell
                            selectAction: UiEnvironment.tvShell ? function() { LiveQualityPrompts.choose(row.index) } : null
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: LiveQualityPrompts.choose(row.index)
                        }
                        Text {
                            id: mark
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.catchup ? "\u21BA" : "\u25A1"
                            color: row.modelData.current ? AppTheme.accent : "#9AA3B2"
                            font: AppTheme.bodyMedium
                        }
                        Column {
                            id: rowTexts
                            anchors.left: mark.right
                            anchors.leftMargin: 12
                            anchors.right: check.left
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                width: parent.width
                                text: row.modelData.title
                                color: AppTheme.text
                                font: AppTheme.bodyMedium
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                visible: text !== ""
                                text: row.modelData.detail
                                color: "#9AA3B2"
                                font.pixelSize: 12
                                elide: Text.ElideRight
                            }
                        }
                        Text {
                            id: check
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.current ? "\u2713" : ""
                            color: AppTheme.accent
                            font: AppTheme.bodyMedium
                        }
                    }
                }
                AppActionButton {
                    objectName: "liveQualityCancel"
                    anchors.right: parent.right
                    variant: "text"
                    label: LiveQualityPrompts.cancelLabel
                    action: function() { LiveQualityPrompts.cancel() }
                }
            }
        }
    }
}

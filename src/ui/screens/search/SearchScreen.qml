import QtQuick
import QtQuick.Controls.Basic
import Zelv.Ui

// "/search": one field, the kind and source chips, the status line and the hits. Everything it
// shows comes from SearchView; the file only lays it out.
FocusScope {
    id: screen

    objectName: "SearchScreen"

    property LibraryProvider library: null
    property PlaybackProvider playback: null

    readonly property bool tv: UiEnvironment.tvShell
    readonly property real pad: screen.width >= 900 ? 32 : 16

    SearchView {
        id: view
        library: screen.library
        playback: screen.playback
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    Column {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: screen.pad
        spacing: 12

        Text {
            objectName: "searchTitle"
            text: L10n.message("search")
            color: AppTheme.text
            font: AppTheme.headlineSmall
        }

        Item {
            width: parent.width
            height: field.implicitHeight

            ZelvTextField {
                id: field
                objectName: "searchField"
                anchors.left: parent.left
                anchors.right: clearButton.visible ? clearButton.left : parent.right
                anchors.rightMargin: clearButton.visible ? 8 : 0
                hint: L10n.message("searchHint")
                text: view.text
                onEdited: text => view.setQueryText(text)
            }

            TvFocusable {
                id: clearButton
                objectName: "searchClear"
                anchors.right: parent.right
                anchors.verticalCenter: field.verticalCenter
                visible: view.text.length > 0
                width: 40
                height: 40
                radius: 20
                selectAction: () => view.clearQuery()

                Rectangle {
                    width: 40
                    height: 40
                    radius: 20
                    color: clearArea.containsMouse ? AppTheme.highSurface : AppTheme.raisedSurface

                    Text {
                        anchors.centerIn: parent
                        text: "✕"
                        color: AppTheme.text
                        font: AppTheme.titleSmall
                    }

                    MouseArea {
                        id: clearArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: view.clearQuery()
                    }

                    ToolTip.visible: clearArea.containsMouse
                    ToolTip.text: L10n.message("clear")
                }
            }
        }

        Text {
            objectName: "searchStatus"
            width: parent.width
            text: view.statusLine
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            elide: Text.ElideRight
        }

        ChipRow {
            objectName: "searchKindChips"
            width: parent.width
            chips: view.kindChips
            onChosen: key => view.chooseKind(key)
        }

        ChipRow {
            objectName: "searchSourceChips"
            width: parent.width
            chips: view.sourceChips
            onChosen: key => view.chooseSource(key)
        }
    }

    component ChipRow: ListView {
        id: row

        property var chips: []
        signal chosen(var key)

        height: 40
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        model: row.chips

        delegate: Component {
            TvFocusable {
                id: chip

                required property var modelData
                objectName: "searchChip"
                property string text: modelData.label
                width: chipFace.width
                height: 36
                radius: 18
                selectAction: () => row.chosen(chip.modelData.key)

                Rectangle {
                    id: chipFace
                    width: chipLabel.implicitWidth + 28
                    height: 36
                    radius: 18
                    color: chip.modelData.selected ? AppTheme.accent : AppTheme.raisedSurface
                    border.color: chip.modelData.selected ? AppTheme.accentLight : AppTheme.outline
                    border.width: 1

                    Text {
                        id: chipLabel
                        anchors.centerIn: parent
                        text: chip.modelData.label
                        color: AppTheme.text
                        font: AppTheme.labelLarge
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: row.chosen(chip.modelData.key)
                    }
                }
            }
        }
    }

    Text {
        objectName: "searchEmpty"
        anchors.centerIn: body
        width: Math.min(body.width, 520)
        visible: view.results.count === 0
        text: view.emptyMessage
        color: AppTheme.mutedText
        font: AppTheme.bodyLarge
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    ListView {
        id: body
        objectName: "searchResults"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 12
        leftMargin: screen.pad
        rightMargin: screen.pad
        clip: true
        spacing: 4
        model: view.results

        delegate: TvFocusable {
            id: hitRow

            required property int index
            required property string title
            required property string subtitle
            required property string artUrl
            required property string glyph
            required property string badge
            required property var dotColors
            required property string dotsMore
            required property string dotsLabel

            objectName: "searchHit"
            width: ListView.view.width - screen.pad * 2
            height: 64
            radius: 10
            selectAction: () => view.activate(hitRow.index)
            longSelectAction: () => view.showActions(hitRow.index, hitRow.mapToItem(null, 0, 0), false)

            Rectangle {
                width: hitRow.width
                height: hitRow.height
                radius: 10
                color: hitArea.containsMouse ? AppTheme.raisedSurface : "transparent"

                Rectangle {
                    id: tile
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: 48
                    radius: 8
                    color: "#1A1C22"
                    clip: true

                    Text {
                        anchors.centerIn: parent
                        visible: !art.pictureShown
                        text: hitRow.glyph
                        color: AppTheme.mutedText
                        font: AppTheme.titleMedium
                    }

                    ZelvArt {
                        id: art
                        anchors.fill: parent
                        url: hitRow.artUrl
                        decodeWidth: 96
                    }
                }

                Column {
                    anchors.left: tile.right
                    anchors.leftMargin: 12
                    anchors.right: badgeBox.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        objectName: "searchHitTitle"
                        width: parent.width
                        text: hitRow.title
                        color: AppTheme.text
                        font: AppTheme.titleSmall
                        elide: Text.ElideRight
                    }

                    Row {
                        visible: hitRow.subtitle.length > 0 || hitRow.dotColors.length > 0
                        spacing: 8
                        width: parent.width

                        Text {
                            objectName: "searchHitSubtitle"
                            width: Math.min(implicitWidth, parent.width - dots.width - 8)
                            text: hitRow.subtitle
                            color: AppTheme.mutedText
                            font: AppTheme.bodySmall
                            elide: Text.ElideRight
                        }

                        Row {
                            id: dots
                            objectName: "searchHitDots"
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Accessible.name: hitRow.dotsLabel

                            Repeater {
                                model: hitRow.dotColors

                                Rectangle {
                                    required property string modelData
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 9
                                    height: 9
                                    radius: 4.5
                                    color: modelData
                                }
                            }

                            Text {
                                visible: hitRow.dotsMore.length > 0
                                text: hitRow.dotsMore
                                color: AppTheme.mutedText
                                font: AppTheme.labelSmall
                            }
                        }
                    }
                }

                Rectangle {
                    id: badgeBox
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeText.implicitWidth + 12
                    height: 20
                    radius: 4
                    color: "transparent"
                    border.color: AppTheme.outline
                    border.width: 1

                    Text {
                        id: badgeText
                        objectName: "searchHitBadge"
                        anchors.centerIn: parent
                        text: hitRow.badge
                        color: AppTheme.mutedText
                        font: AppTheme.labelSmall
                    }
                }

                MouseArea {
                    id: hitArea
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: mouse => {
                        if (mouse.button === Qt.RightButton)
                            view.showActions(hitRow.index, hitArea.mapToItem(null, mouse.x, mouse.y), true)
                        else
                            view.activate(hitRow.index)
                    }
                    onPressAndHold: view.showActions(hitRow.index, hitRow.mapToItem(null, 0, 0), false)
                }

                ToolTip.visible: hitArea.containsMouse && hitRow.dotsLabel.length > 0
                ToolTip.text: hitRow.dotsLabel
                ToolTip.delay: 600
            }
        }
    }
}

import QtQuick
import Zelv.Ui

// The sheet that narrows a browse screen to some of the sources: all sources, or a custom
// selection (with a live scope where the sources differ in kind) confirmed with OK. Focus stays
// inside the sheet; Arrow Up on the first source row goes straight to the custom chip. Back or
// a tap outside dismisses it and changes nothing.
FocusScope {
    id: sheet

    property LibraryProvider library: null
    property bool allowLiveFilter: true
    // The selection the sheet opens with, read once.
    property var initialIds: []
    readonly property TvSourcePickerState pickerState: picker
    signal finished(var ids)
    signal dismissed()

    objectName: "tvSourcePickerSheet"
    focus: true

    TvSourcePickerState {
        id: picker
        allowLiveFilter: sheet.allowLiveFilter
        onFinished: (ids) => sheet.finished(ids)
    }
    Component.onCompleted: {
        picker.library = sheet.library
        picker.selectedIds = sheet.initialIds
        headerStep.restart()
    }
    // The toggle makes the rows again (this row's delegate too): the focus returns to the row at
    // that place, else the custom chip.
    function toggleRow(at) {
        picker.toggle(at)
        rowStep.at = at
        rowStep.restart()
    }
    function focusRowAt(at) {
        const row = sourceRows.itemAt(Math.min(at, sourceRows.count - 1))
        if (row)
            row.forceActiveFocus()
        else
            customChip.forceActiveFocus()
    }
    function focusHeader() {
        if (picker.custom)
            customChip.forceActiveFocus()
        else
            allChip.forceActiveFocus()
        body.contentY = 0
    }

    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            event.accepted = true
            if (!event.isAutoRepeat)
                sheet.dismissed()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.alpha("#000000", 0.5)
        MouseArea {
            anchors.fill: parent
            onClicked: sheet.dismissed()
        }
    }

    Rectangle {
        id: panel
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: Math.min(parent.width, 640)
        height: Math.min(parent.height * 0.78, content.implicitHeight + 24)
        radius: 16
        color: AppTheme.surface
        MouseArea {
            anchors.fill: parent
        }

        Flickable {
            id: body
            anchors.fill: parent
            anchors.margins: 12
            contentHeight: content.implicitHeight
            clip: true

            Column {
                id: content
                width: body.width
                spacing: 10

                AppModalDragHandle {
                    anchors.horizontalCenter: parent.horizontalCenter
                }

                Item {
                    width: parent.width
                    height: 40
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 4
                        text: L10n.message("source")
                        color: AppTheme.text
                        font: AppTheme.fontAt(AppTheme.TitleLarge, 20, 700)
                    }
                    TvFocusable {
                        id: okButton
                        objectName: "tvSourcePickerOk"
                        visible: picker.custom
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: okText.implicitWidth + 28
                        height: 36
                        radius: 10
                        selectAction: function() { picker.confirm() }
                        Text {
                            id: okText
                            anchors.centerIn: parent
                            text: L10n.message("ok")
                            color: AppTheme.accent
                            font: AppTheme.fontAt(AppTheme.LabelLarge, 15, 700)
                        }
                    }
                }

                Row {
                    width: parent.width
                    spacing: 8
                    TvFocusable {
                        id: allChip
                        objectName: "tvSourcePickerAll"
                        width: (parent.width - 8) / 2
                        height: 44
                        radius: 12
                        selectAction: function() { picker.chooseAll() }
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: !picker.custom ? AppTheme.accentWash : AppTheme.raisedSurface
                        }
                        Text {
                            anchors.centerIn: parent
                            text: L10n.message("allSources")
                            color: AppTheme.text
                            font: AppTheme.fontAt(AppTheme.LabelLarge, 15, !picker.custom ? 700 : 500)
                        }
                    }
                    TvFocusable {
                        id: customChip
                        objectName: "tvSourcePickerCustom"
                        width: (parent.width - 8) / 2
                        height: 44
                        radius: 12
                        selectAction: function() {
                            picker.chooseCustom()
                            headerStep.restart()
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: picker.custom ? AppTheme.accentWash : AppTheme.raisedSurface
                        }
                        Text {
                            anchors.centerIn: parent
                            text: L10n.message("sourceFilterCustom")
                            color: AppTheme.text
                            font: AppTheme.fontAt(AppTheme.LabelLarge, 15, picker.custom ? 700 : 500)
                        }
                    }
                }

                Text {
                    visible: !picker.custom
                    width: parent.width
                    leftPadding: 4
                    wrapMode: Text.Wrap
                    text: L10n.message("sourceFilterAllBlurb")
                    color: AppTheme.mutedText
                    font: AppTheme.fontAt(AppTheme.BodySmall, 13, 400)
                }

                Row {
                    objectName: "tvSourcePickerScope"
                    visible: picker.custom && picker.liveFilterNeeded
                    spacing: 8
                    Repeater {
                        model: [true, false]
                        delegate: TvFocusable {
                            id: scope
                            required property bool modelData
                            readonly property bool on: picker.liveOnly === modelData
                            width: scopeText.implicitWidth + 28
                            height: 34
                            radius: 20
                            selectAction: function() { picker.setLiveOnly(scope.modelData) }
                            Rectangle {
                                anchors.fill: parent
                                radius: 17
                                color: scope.on ? AppTheme.accent : AppTheme.raisedSurface
                            }
                            Text {
                                id: scopeText
                                anchors.centerIn: parent
                                text: L10n.message(scope.modelData ? "live" : "all")
                                color: "white"
                                font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 600)
                            }
                        }
                    }
                }

                Column {
                    id: rows
                    visible: picker.custom
                    width: parent.width
                    spacing: 6
                    Repeater {
                        id: sourceRows
                        model: picker.custom ? picker.rows : []
                        delegate: TvFocusable {
                            id: sourceRow
                            required property var modelData
                            required property int index
                            readonly property bool selected: modelData.selected
                            readonly property color tint: modelData.color !== "" ? modelData.color : AppTheme.accent
                            objectName: "tvSourcePickerRow"
                            width: rows.width
                            height: 58
                            radius: 12
                            // The rows are made again: the focus stays at the same place.
                            selectAction: function() { sheet.toggleRow(sourceRow.index) }
                            onFocusChange: (focused) => { if (focused && sourceRow.index === 0) body.contentY = 0 }
                            Keys.onPressed: (event) => {
                                if (event.key === Qt.Key_Up && sourceRow.index === 0) {
                                    event.accepted = true
                                    customChip.forceActiveFocus()
                                    body.contentY = 0
                                }
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 12
                                color: sourceRow.selected ? Qt.alpha(sourceRow.tint, 0.18) : AppTheme.raisedSurface
                                border.width: sourceRow.selected ? 1.5 : 1
                                border.color: sourceRow.selected ? sourceRow.tint : AppTheme.outline
                            }
                            Rectangle {
                                x: 14
                                width: 16
                                height: 16
                                radius: 8
                                anchors.verticalCenter: parent.verticalCenter
                                color: sourceRow.modelData.color !== "" ? sourceRow.modelData.color : "transparent"
                                border.width: sourceRow.modelData.color !== "" ? 0 : 1
                                border.color: AppTheme.mutedText
                            }
                            Column {
                                x: 44
                                width: parent.width - 56
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    objectName: "tvSourcePickerRowName"
                                    width: parent.width
                                    text: sourceRow.modelData.name
                                    color: AppTheme.text
                                    elide: Text.ElideRight
                                    font: AppTheme.fontAt(AppTheme.BodyLarge, 15, sourceRow.selected ? 700 : 500)
                                }
                                Text {
                                    width: parent.width
                                    text: sourceRow.modelData.subtitle
                                    color: AppTheme.mutedText
                                    elide: Text.ElideRight
                                    font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Deferred a frame: the header once the sheet is laid out (and after a mode change), a row
    // once the rows were made again.
    Timer {
        id: headerStep
        interval: 0
        onTriggered: sheet.focusHeader()
    }
    Timer {
        id: rowStep
        property int at: 0
        interval: 0
        onTriggered: sheet.focusRowAt(at)
    }
}

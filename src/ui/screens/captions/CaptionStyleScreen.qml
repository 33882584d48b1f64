import QtQuick
import QtQuick.Dialogs
import Zelv.Ui

// How subtitles look for the active profile: a preset, the prefer-ASS choice and the fine-tune
// values, over a live preview. The screen holds no style: every change goes through the view
// state's apply step, which stores it and hands it to the player. On the television every
// chip, switch, slider, colour and button is a focus stop: the arrows move between them, left and
// right step a focused slider, select acts and a long select removes an added font.
FocusScope {
    id: screen

    property CaptionStyleProvider captions
    property PlaybackProvider playback: null
    readonly property bool landscape: width > height
    readonly property bool tv: UiEnvironment.tvShell
    readonly property real side: tv ? 48 : 20

    objectName: "CaptionStyleScreen"

    CaptionStyleScreenState {
        id: captionState
        captions: screen.captions
        playback: screen.playback
    }

    function leave() { AppRouter.back() }
    // The keys (Back above all) reach the screen as soon as it shows; on the television the
    // current preset's chip takes the focus.
    Component.onCompleted: {
        screen.forceActiveFocus()
        if (screen.tv)
            presetFocus.restart()
    }
    // After the first layout: the chips exist and know which one is selected.
    Timer {
        id: presetFocus
        interval: 0
        onTriggered: screen.focusCurrentPreset()
    }
    // The font chips and colour dots are made again on every change of the style: the one chosen
    // by select takes the focus back when it returns (unless the focus went elsewhere).
    property string pendingFocus: ""
    function reclaimFocus(name, take) {
        const holder = screen.Window.activeFocusItem
        if (screen.tv && name !== "" && name === screen.pendingFocus) {
            screen.pendingFocus = ""
            if (!holder || holder === screen)
                take()
        }
    }
    function focusCurrentPreset() {
        for (let i = 0; i < presetChips.count; ++i) {
            const chip = presetChips.itemAt(i)
            if (chip && chip.selected) {
                chip.takeFocus()
                return
            }
        }
    }

    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            if (fontDialog.visible)
                captionState.closeFontDialog()
            else
                screen.leave()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    // Title bar.
    Item {
        id: titleBar
        width: parent.width
        height: 64
        Row {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            AppIconButton {
                objectName: "captionsBack"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "←"
                glyphSize: 18
                tip: L10n.message("back")
                onClicked: screen.leave()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.message("captions")
                color: AppTheme.text
                font: AppTheme.titleLarge
            }
        }
    }

    // Landscape: style and presets on the left, 5 to 6, the fine-tune column on the right.
    // Portrait: one column.
    Item {
        id: body
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        Flickable {
            id: leftPane
            x: screen.side
            width: screen.landscape ? (body.width - 2 * screen.side) * 5 / 11 - 12 : body.width - 2 * screen.side
            height: body.height
            contentHeight: leftColumn.implicitHeight + (screen.landscape ? 24 : rightColumn.implicitHeight + 48)
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: leftColumn
                width: leftPane.width
                spacing: 12
                Text { text: L10n.message("style"); color: AppTheme.text; font: AppTheme.titleMedium }
                Text {
                    width: parent.width
                    text: L10n.message("howSubtitlesLook")
                    color: AppTheme.mutedText
                    font: AppTheme.bodyMedium
                    wrapMode: Text.Wrap
                }
                PreviewCard {
                    width: parent.width
                    height: captionState.previewHeight(parent.width, body.height,
                                                                  screen.Window.width, screen.Window.height)
                }
                // Presets.
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        id: presetChips
                        model: ["standard", "outline", "shadow", "boxed", "custom"]
                        Chip {
                            required property string modelData
                            objectName: "captionPreset_" + modelData
                            label: modelData.charAt(0).toUpperCase() + modelData.slice(1)
                            selected: captionState.preset === modelData
                            onClicked: captionState.choosePreset(modelData)
                        }
                    }
                }
                Text {
                    objectName: "captionPresetLine"
                    width: parent.width
                    text: captionState.presetLine
                    color: AppTheme.mutedText
                    font: AppTheme.bodySmall
                    wrapMode: Text.Wrap
                }
                Rectangle {
                    objectName: "captionOutlineHint"
                    visible: captionState.preset === "outline"
                    width: parent.width
                    height: hintText.implicitHeight + 20
                    radius: 12
                    color: AppTheme.accentWash
                    Row {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        Text { text: "🎞"; color: AppTheme.accent; font.pixelSize: 16 }
                        Text {
                            id: hintText
                            width: parent.parent.width - 52
                            text: L10n.message("outlinePresetHelp")
                            color: AppTheme.text
                            font: AppTheme.bodySmall
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }

        Rectangle {
            visible: screen.landscape
            x: leftPane.x + leftPane.width + 11
            width: 1
            height: body.height
            color: AppTheme.divider
        }

        Flickable {
            id: rightPane
            x: screen.landscape ? leftPane.x + leftPane.width + 24 : screen.side
            y: screen.landscape ? 0 : leftColumn.implicitHeight + 24 - leftPane.contentY
            width: screen.landscape ? body.width - x - screen.side : body.width - 2 * screen.side
            height: screen.landscape ? body.height : rightColumn.implicitHeight
            contentHeight: rightColumn.implicitHeight + 24
            interactive: screen.landscape
            clip: screen.landscape
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: rightColumn
                width: rightPane.width
                spacing: 12

                SwitchRow {
                    objectName: "captionPreferAss"
                    title: L10n.message("preferAssStyling")
                    subtitle: L10n.message("preferAssStylingSubtitle")
                    checked: captionState.preferAss
                    onToggled: (on) => captionState.setPreferAss(on)
                }
                Text { text: L10n.message("fineTune"); color: AppTheme.text; font: AppTheme.titleMedium }
                Text {
                    width: parent.width
                    text: L10n.message("adjustingSwitchesCustom")
                    color: AppTheme.mutedText
                    font: AppTheme.bodySmall
                    wrapMode: Text.Wrap
                }
                Text { text: L10n.message("font"); color: AppTheme.text; font: AppTheme.labelLarge }
                // The font picker: built-in families, added ones, an unknown stored one, "Add font".
                Flow {
                    objectName: "captionFontPicker"
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: captionState.fontChips
                        Chip {
                            required property var modelData
                            objectName: "captionFont_" + (modelData.defaultFamily ? "default" : modelData.family)
                            label: modelData.defaultFamily ? L10n.message("systemDefault") : modelData.label
                            family: modelData.defaultFamily ? "" : modelData.family
                            selected: modelData.selected
                            closable: modelData.added
                            onClicked: if (!modelData.extra) captionState.chooseFont(modelData.defaultFamily ? "" : modelData.family)
                            onCloseClicked: removeDialog.ask(modelData.family)
                        }
                    }
                    Chip {
                        id: addFontChip
                        objectName: "captionAddFont"
                        label: "＋ " + L10n.message("addFont")
                        onClicked: captionState.openFontDialog()
                    }
                }
                SliderTile {
                    objectName: "captionSize"
                    label: L10n.message("size")
                    valueText: captionState.fontSizeText
                    value: captionState.fontSizePosition
                    minimum: 18
                    maximum: 56
                    step: 1
                    onMoved: (v) => captionState.setFontSize(v)
                }
                SliderTile {
                    objectName: "captionOutline"
                    label: L10n.message("outline")
                    valueText: captionState.outlineText
                    value: captionState.outlinePosition
                    minimum: 0
                    maximum: 5
                    step: 0.1
                    onMoved: (v) => captionState.setOutlineWidth(v)
                }
                SliderTile {
                    objectName: "captionBottom"
                    label: L10n.message("bottomMargin")
                    valueText: captionState.bottomText
                    value: captionState.bottomPosition
                    minimum: 8
                    maximum: 64
                    step: 1
                    onMoved: (v) => captionState.setBottomPadding(v)
                }
                SwitchRow {
                    objectName: "captionBox"
                    title: L10n.message("backgroundBox")
                    subtitle: L10n.message("backgroundBoxSubtitle")
                    checked: captionState.backgroundEnabled
                    onToggled: (on) => captionState.setBackgroundEnabled(on)
                }
                SliderTile {
                    objectName: "captionBoxOpacity"
                    visible: captionState.backgroundEnabled
                    label: L10n.message("boxOpacity")
                    valueText: captionState.opacityText
                    value: captionState.opacityPosition
                    minimum: 0.2
                    maximum: 0.9
                    step: 0.05
                    onMoved: (v) => captionState.setBackgroundOpacity(v)
                }
                Text { text: L10n.message("textColor"); color: AppTheme.text; font: AppTheme.labelLarge }
                Row {
                    spacing: 12
                    Repeater {
                        model: captionState.colorDots
                        Rectangle {
                            id: dot
                            required property var modelData
                            required property int index
                            objectName: "captionColor_" + index
                            width: 34
                            height: 34
                            radius: 17
                            color: modelData.color
                            border.width: modelData.selected ? 3 : 1
                            border.color: modelData.selected ? AppTheme.accent : AppTheme.outline
                            FocusStop {
                                id: dotFocus
                                anchors.fill: parent
                                anchors.margins: -5
                                visible: screen.tv
                                enabled: screen.tv
                                radius: 22
                                selectAction: screen.tv ? function() {
                                    screen.pendingFocus = dot.objectName
                                    captionState.setTextColor(dot.modelData.color)
                                } : null
                            }
                            Component.onCompleted: screen.reclaimFocus(objectName, () => dotFocus.forceActiveFocus())
                            MouseArea { anchors.fill: parent; enabled: !screen.tv
                                        onClicked: captionState.setTextColor(dot.modelData.color) }
                        }
                    }
                }
                Rectangle {
                    objectName: "captionResetToOutline"
                    width: resetText.implicitWidth + 24
                    height: 40
                    radius: 20
                    color: resetMouse.containsMouse ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                    Text { id: resetText; anchors.centerIn: parent; text: "↺ " + L10n.message("resetToOutline")
                           color: AppTheme.accent; font: AppTheme.labelLarge }
                    FocusStop {
                        anchors.fill: parent
                        visible: screen.tv
                        enabled: screen.tv
                        radius: 20
                        selectAction: screen.tv ? function() { captionState.resetToOutline() } : null
                    }
                    MouseArea { id: resetMouse; anchors.fill: parent; hoverEnabled: true; enabled: !screen.tv
                                onClicked: captionState.resetToOutline() }
                }
            }
        }
    }

    // The add-font dialog.
    Item {
        id: fontDialog
        objectName: "captionFontDialog"
        anchors.fill: parent
        visible: captionState.fontDialogOpen
        z: 60
        // The arrows stay inside the dialog.
        readonly property bool tvFocusScope: true
        property bool shown: false
        onVisibleChanged: {
            if (visible) {
                shown = true
                fontName.text = ""
                fontFocus.restart()
            } else if (shown) {
                shown = false
                if (screen.tv)
                    addFontChip.takeFocus()
            }
        }
        Timer {
            id: fontFocus
            interval: 0
            onTriggered: fontName.forceActiveFocus()
        }
        Rectangle { anchors.fill: parent; color: "#8a000000" }
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(440, parent.width - 32)
            height: fontColumn.implicitHeight + 40
            radius: 18
            color: AppTheme.surface
            Column {
                id: fontColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 14
                Text { text: L10n.message("addFont"); color: AppTheme.text; font: AppTheme.titleLarge }
                Text { width: parent.width; text: L10n.message("fontNameHelp"); color: AppTheme.mutedText
                       font: AppTheme.bodySmall; wrapMode: Text.Wrap }
                ZelvTextField {
                    id: fontName
                    objectName: "captionFontName"
                    width: parent.width
                    label: L10n.message("fontNameHint")
                    autoCapitalize: true
                    onEdited: (t) => fontName.text = t
                    onSubmitted: captionState.addFontByName(fontName.text)
                }
                Text {
                    objectName: "captionFontError"
                    visible: text !== ""
                    width: parent.width
                    text: captionState.fontDialogError !== "" ? L10n.message(captionState.fontDialogError) : ""
                    color: AppTheme.error
                    font: AppTheme.bodySmall
                    wrapMode: Text.Wrap
                }
                AppActionButton {
                    objectName: "captionImportFont"
                    variant: "text"
                    label: "📁 " + L10n.message("importFontFile")
                    action: function() { fontFilePicker.open() }
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    AppActionButton { objectName: "captionFontCancel"; variant: "text"; label: L10n.message("cancel")
                                      action: function() { captionState.closeFontDialog() } }
                    AppActionButton { objectName: "captionFontAdd"; label: L10n.message("add")
                                      action: function() { captionState.addFontByName(fontName.text) } }
                }
            }
        }
        FileDialog {
            id: fontFilePicker
            objectName: "captionFontFilePicker"
            fileMode: FileDialog.OpenFile
            nameFilters: ["Fonts (*.ttf *.otf *.ttc *.otc *.TTF *.OTF *.TTC *.OTC)"]
            onAccepted: captionState.importFont(selectedFile)
        }
    }

    // The removal confirmation.
    Item {
        id: removeDialog
        objectName: "captionRemoveDialog"
        anchors.fill: parent
        visible: family !== ""
        z: 61
        readonly property bool tvFocusScope: true
        property string family: ""
        function ask(name) {
            removeDialog.family = name
            if (screen.tv)
                removeFocus.restart()
        }
        Timer {
            id: removeFocus
            interval: 0
            onTriggered: if (removeCancel.face) removeCancel.face.forceActiveFocus()
        }
        function answer(yes) {
            const name = removeDialog.family
            removeDialog.family = ""
            if (yes)
                captionState.removeFont(name)
            if (screen.tv)
                addFontChip.takeFocus()
        }
        Rectangle { anchors.fill: parent; color: "#8a000000" }
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(400, parent.width - 32)
            height: removeColumn.implicitHeight + 40
            radius: 18
            color: AppTheme.surface
            Column {
                id: removeColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 14
                Text { width: parent.width; text: L10n.message("removeFontTitle", [removeDialog.family])
                       color: AppTheme.text; font: AppTheme.titleLarge; wrapMode: Text.Wrap }
                Text { width: parent.width; text: L10n.message("removeFontBody"); color: AppTheme.mutedText
                       font: AppTheme.bodyMedium; wrapMode: Text.Wrap }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    AppActionButton { id: removeCancel; objectName: "captionRemoveCancel"; variant: "text"; label: L10n.message("cancel")
                                      action: function() { removeDialog.answer(false) } }
                    AppActionButton { objectName: "captionRemoveDelete"; label: L10n.message("delete")
                                      action: function() { removeDialog.answer(true) } }
                }
            }
        }
    }

    component PreviewCard: Rectangle {
        id: card
        readonly property real scale: captionState.previewScale(height)
        objectName: "captionPreview"
        radius: 16
        clip: true
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#1b2233" }
            GradientStop { position: 1; color: "#0b0e16" }
        }
        Rectangle {
            width: 120 * card.scale; height: width; radius: width / 2
            x: card.width * 0.62; y: -height * 0.2
            color: "#55ff8a3d"
        }
        Rectangle {
            width: 90 * card.scale; height: width; radius: 18 * card.scale
            x: card.width * 0.12; y: card.height * 0.18
            rotation: 18
            color: "#4426c6b0"
        }
        Rectangle {
            x: 10; y: 10
            width: badgeText.implicitWidth + 16
            height: badgeText.implicitHeight + 8
            radius: 8
            color: "#99000000"
            Text { id: badgeText; objectName: "captionBadge"; anchors.centerIn: parent; text: captionState.badge
                   color: "white"; font: AppTheme.labelSmall }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Math.max(8, captionState.bottomPadding * 0.35 * card.scale)
            width: Math.min(sample.implicitWidth + 16, card.width - 24)
            height: sample.implicitHeight + 4
            radius: 4
            color: captionState.boxColor
            Text {
                id: sample
                objectName: "captionSample"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, card.width - 40)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "I'll protect everyone…\nEven if it costs me everything!"
                color: captionState.textColor
                style: captionState.outlineWidth > 0 ? Text.Outline : Text.Raised
                styleColor: captionState.outlineColor
                font.pixelSize: Math.max(6, captionState.fontSize * 0.48 * card.scale)
                font.weight: captionState.fontWeight
                font.family: captionState.fontFamily !== "" ? captionState.fontFamily : AppTheme.bodyMedium.family
            }
        }
    }

    // A television focus stop behind its control: the ring and glow around it, and while focused
    // a plain surface under the control instead of the see-through halo.
    component FocusStop: TvFocusable {
        id: stop
        z: -1
        Rectangle {
            anchors.fill: parent
            radius: stop.radius
            color: AppTheme.surface
            visible: stop.activeFocus
        }
    }

    component Chip: Rectangle {
        id: chip
        property string label
        property string family: ""
        property bool selected: false
        property bool closable: false
        signal clicked()
        signal closeClicked()
        function takeFocus() { chipFocus.forceActiveFocus() }
        width: chipText.implicitWidth + (closable ? 52 : 28)
        height: 36
        radius: 18
        color: selected ? AppTheme.accentWash : "transparent"
        border.color: selected ? AppTheme.accent : AppTheme.outline
        border.width: 1
        Text {
            id: chipText
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            color: chip.selected ? AppTheme.text : AppTheme.mutedText
            font.pixelSize: AppTheme.labelLarge.pixelSize
            font.bold: chip.selected
            font.family: chip.family !== "" ? chip.family : AppTheme.labelLarge.family
        }
        FocusStop {
            id: chipFocus
            anchors.fill: parent
            anchors.margins: -3
            visible: screen.tv
            enabled: screen.tv
            radius: chip.radius + 3
            selectAction: screen.tv ? function() {
                screen.pendingFocus = chip.objectName
                chip.clicked()
            } : null
            longSelectAction: screen.tv && chip.closable ? function() { chip.closeClicked() } : null
        }
        Component.onCompleted: screen.reclaimFocus(objectName, () => chip.takeFocus())
        MouseArea { anchors.fill: parent; enabled: !screen.tv; onClicked: chip.clicked() }
        Text {
            objectName: "captionFontRemove"
            visible: chip.closable
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "✕"
            color: AppTheme.mutedText
            font.pixelSize: 12
            MouseArea { anchors.fill: parent; anchors.margins: -8; enabled: !screen.tv; onClicked: chip.closeClicked() }
        }
    }

    component SwitchRow: Item {
        id: switchRow
        property string title
        property string subtitle
        property bool checked: false
        signal toggled(bool on)
        width: rightColumn.width
        height: Math.max(48, switchTexts.implicitHeight + 12)
        Column {
            id: switchTexts
            width: parent.width - 64
            anchors.verticalCenter: parent.verticalCenter
            Text { text: switchRow.title; color: AppTheme.text; font: AppTheme.bodyLarge }
            Text { width: parent.width; text: switchRow.subtitle; color: AppTheme.mutedText; font: AppTheme.bodySmall; wrapMode: Text.Wrap }
        }
        Rectangle {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 24
            radius: 12
            color: switchRow.checked ? AppTheme.accent : AppTheme.outline
            Rectangle {
                width: 18; height: 18; radius: 9; y: 3
                x: switchRow.checked ? parent.width - width - 3 : 3
                color: "white"
            }
        }
        FocusStop {
            anchors.fill: parent
            anchors.margins: -6
            visible: screen.tv
            enabled: screen.tv
            radius: 12
            selectAction: screen.tv ? function() { switchRow.toggled(!switchRow.checked) } : null
        }
        MouseArea { anchors.fill: parent; enabled: !screen.tv; onClicked: switchRow.toggled(!switchRow.checked) }
    }

    // A continuous slider: every movement reports its value.
    component SliderTile: Column {
        id: tile
        property string label
        property string valueText
        property real value
        property real minimum
        property real maximum
        // One press of left or right on the television.
        property real step: (maximum - minimum) / 20
        signal moved(real value)
        width: rightColumn.width
        spacing: 4
        Item {
            width: parent.width
            height: tileLabel.implicitHeight
            // The label row is the column's top, so this covers the label and the track.
            FocusStop {
                objectName: "sliderFocus"
                x: -8
                y: -6
                width: tile.width + 16
                height: tile.height + 12
                visible: screen.tv
                enabled: screen.tv
                radius: 12
                stepAction: screen.tv ? function(sign) {
                    tile.moved(Math.max(tile.minimum, Math.min(tile.maximum, tile.value + sign * tile.step)))
                } : null
            }
            Text { id: tileLabel; text: tile.label; color: AppTheme.text; font: AppTheme.bodyMedium }
            Text { objectName: "sliderValue"; anchors.right: parent.right; text: tile.valueText
                   color: AppTheme.mutedText; font: AppTheme.bodyMedium }
        }
        Item {
            id: track
            objectName: "sliderTrack"
            width: parent.width
            height: 32
            readonly property real fraction: tile.maximum > tile.minimum
                ? (tile.value - tile.minimum) / (tile.maximum - tile.minimum) : 0
            Rectangle { y: 14; width: parent.width; height: 4; radius: 2; color: AppTheme.outline }
            Rectangle { y: 14; width: track.width * track.fraction; height: 4; radius: 2; color: AppTheme.accent }
            Rectangle {
                objectName: "sliderHandle"
                width: 20; height: 20; radius: 10; y: 6
                x: track.fraction * (track.width - width)
                color: AppTheme.accent
            }
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                function report(mx) {
                    const f = Math.max(0, Math.min(1, mx / width))
                    tile.moved(tile.minimum + f * (tile.maximum - tile.minimum))
                }
                enabled: !screen.tv
                onPressed: (mouse) => report(mouse.x)
                onPositionChanged: (mouse) => { if (pressed) report(mouse.x) }
            }
        }
    }
}

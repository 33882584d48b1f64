import QtQuick
import Zelv.Ui

// Every source of the profile: add, edit, rename, remove, enable, reorder and sync. The rows
// and their summaries are SourcesListModel's; a status tick repaints only the rows it changed.
FocusScope {
    id: screen

    property LibraryProvider library: null
    readonly property bool tv: UiEnvironment.tvShell
    property bool reorderMode: false

    objectName: "SourcesScreen"

    SourcesScreenState {
        id: sourcesModel
        library: screen.library
    }

    SourceSheetOpener {
        id: sheets
        library: screen.library
    }

    ParentalUnlock {
        id: parental
        library: screen.library
    }

    Component.onCompleted: sourcesModel.pauseOpportunisticIdle()

    Timer {
        id: reorderReset
        interval: 0
        onTriggered: if (sourcesModel.visibleCount <= 1) screen.reorderMode = false
    }
    // Reorder mode ends once at most one source is left to order.
    Connections {
        target: sourcesModel
        function onCountChanged() {
            if (sourcesModel.visibleCount <= 1 && screen.reorderMode)
                reorderReset.restart()
        }
    }

    function leave() { sourcesModel.leaveScreen() }
    function addSource() { sheets.showAddSourceSheet(null) }
    function editSource(row) { sheets.showEditSourceSheet(sourcesModel.idAt(row), null) }
    function renameSource(row, currentName) {
        parental.ensureParentalUnlockedForSources(function(ok) {
            if (!ok)
                return
            renameDialog.row = row
            renameDialog.text = currentName
            renameDialog.open = true
        })
    }
    function removeSource(row) {
        parental.ensureParentalUnlockedForSources(function(ok) {
            if (ok)
                sourcesModel.remove(row)
        })
    }

    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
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
                objectName: "sourcesBack"
                glyph: "←"
                tip: L10n.message("back")
                onClicked: screen.leave()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.message("sources")
                color: AppTheme.text
                font: AppTheme.titleLarge
            }
        }
        AppIconButton {
            objectName: "sourcesReorder"
            visible: sourcesModel.visibleCount > 1
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            glyph: screen.reorderMode ? "✓" : "⇅"
            tip: L10n.message(screen.reorderMode ? "doneReordering" : "reorderSources")
            onClicked: screen.reorderMode = !screen.reorderMode
        }
    }

    ListView {
        id: list
        objectName: "sourcesList"
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 960)
        clip: true
        spacing: 10
        model: sourcesModel.visibleCount > 0 ? sourcesModel.rows : null
        boundsBehavior: Flickable.StopAtBounds
        header: Column {
            width: list.width
            spacing: 0
            Item { width: 1; height: 8 }
            // On the television the blurb is the page's first focus stop, and the list shows its
            // top whenever the focus comes back to it.
            // Inset so that the focus ring and its scale stay inside the list's clip.
            Item {
                x: screen.tv ? 28 : 0
                width: parent.width - 2 * x
                height: blurb.implicitHeight + 2 * blurb.y
                Column {
                    id: blurb
                    x: screen.tv ? 12 : 0
                    y: screen.tv ? 10 : 0
                    width: parent.width - 2 * x
                    Text {
                        width: parent.width
                        text: L10n.message("sourcesBlurb")
                        color: AppTheme.mutedText
                        font: AppTheme.bodyMedium
                        wrapMode: Text.Wrap
                    }
                    Text {
                        visible: screen.reorderMode
                        width: parent.width
                        topPadding: 6
                        text: L10n.message("sourcesOrderHint")
                        color: AppTheme.faintText
                        font: AppTheme.bodySmall
                        wrapMode: Text.Wrap
                    }
                }
                TvFocusable {
                    objectName: "sourcesHeader"
                    anchors.fill: parent
                    visible: screen.tv
                    enabled: screen.tv
                    radius: 12
                    onFocusChange: (focused) => {
                        if (focused)
                            list.positionViewAtBeginning()
                    }
                }
            }
            Item { width: 1; height: 16 }
            Rectangle {
                objectName: "sourcesErrorBanner"
                visible: sourcesModel.error !== ""
                width: parent.width
                height: visible ? bannerText.implicitHeight + 24 : 0
                radius: 12
                color: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.14)
                border.color: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.4)
                // Placed, not filled: a text that fills the box whose height follows the text
                // is a binding loop.
                Text {
                    id: bannerText
                    objectName: "sourcesErrorText"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: sourcesModel.error
                    color: "#F2F2F2"
                    font: AppTheme.bodyMedium
                    wrapMode: Text.Wrap
                }
            }
            Item { width: 1; height: sourcesModel.error !== "" ? 12 : 0 }
            Rectangle {
                objectName: "sourcesEmpty"
                visible: sourcesModel.visibleCount === 0
                width: parent.width
                height: visible ? emptyText.implicitHeight + 32 : 0
                radius: 14
                color: Qt.rgba(1, 1, 1, 0.04)
                Text {
                    id: emptyText
                    x: 16
                    y: 16
                    width: parent.width - 32
                    text: L10n.message("noSourcesYet")
                    color: "grey"
                    font: AppTheme.bodyMedium
                    wrapMode: Text.Wrap
                }
            }
        }
        footer: Item { width: 1; height: 100 }

        delegate: Item {
            id: card
            required property int index
            required property string sourceId
            required property string name
            required property string subtitle
            required property bool syncing
            required property string icon
            required property string sourceColor
            required property bool sourceEnabled

            objectName: "sourceCard_" + sourceId
            width: list.width
            height: cardBox.height
            opacity: sourceEnabled ? 1 : 0.55

            readonly property color tint: sourceColor !== "" ? sourceColor : AppTheme.accent

            Rectangle {
                id: cardBox
                width: parent.width
                height: cardColumn.implicitHeight + 24
                radius: 14
                color: AppTheme.surface
                border.color: card.sourceColor !== "" ? Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.7) : "#3A3D45"
                border.width: card.sourceColor !== "" ? 1.5 : 1

                MouseArea {
                    anchors.fill: parent
                    enabled: !screen.tv && !screen.reorderMode
                    onClicked: screen.editSource(card.index)
                }

                // Drag handle (reorder mode): drops at the row under the pointer.
                MouseArea {
                    id: dragHandle
                    objectName: "sourceDragHandle"
                    visible: screen.reorderMode && !screen.tv && sourcesModel.count > 1
                    width: 36
                    height: parent.height
                    property int target: card.index
                    // The list would take a vertical drag over as a flick and cancel the drop.
                    preventStealing: true
                    onPositionChanged: (mouse) => {
                        const p = dragHandle.mapToItem(list.contentItem, mouse.x, mouse.y)
                        const i = list.indexAt(list.width / 2, p.y)
                        if (i >= 0)
                            dragHandle.target = i
                    }
                    onReleased: {
                        if (dragHandle.target !== card.index)
                            sourcesModel.move(card.index, dragHandle.target)
                        dragHandle.target = card.index
                    }
                    Text {
                        anchors.centerIn: parent
                        text: "≡"
                        color: "grey"
                        font.pixelSize: 20
                    }
                }

                Column {
                    id: cardColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Row {
                        width: parent.width
                        spacing: 12
                        Item {
                            width: dragHandle.visible ? 24 : 0
                            height: 1
                        }
                        Text {
                            objectName: "sourceIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            text: ({ playlist: "▶", cloud: "☁", router: "⌬", braces: "{}", dashboard: "◧",
                                     tv: "▭", grid: "▦", event: "☷" })[card.icon] || "•"
                            color: card.tint
                            font.pixelSize: 22
                        }
                        Column {
                            width: parent.width - 40 - (trailing.visible ? trailing.width : 0) - (dragHandle.visible ? 36 : 0)
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                objectName: "sourceName"
                                width: parent.width
                                text: card.name
                                color: AppTheme.text
                                font.pixelSize: 16
                                font.weight: Font.Bold
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "sourceSubtitle"
                                width: parent.width
                                text: card.subtitle
                                color: card.sourceEnabled && card.syncing ? AppTheme.accent : "grey"
                                font.pixelSize: 13
                                font.weight: card.syncing ? 600 : 400
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                wrapMode: Text.Wrap
                            }
                        }
                        Row {
                            id: trailing
                            visible: !screen.tv || screen.reorderMode
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            // Desktop and phone: the enabled switch and the menu.
                            Rectangle {
                                objectName: "sourceEnabledSwitch"
                                visible: !screen.tv && !screen.reorderMode
                                width: 44
                                height: 24
                                radius: 12
                                anchors.verticalCenter: parent.verticalCenter
                                color: card.sourceEnabled ? AppTheme.accent : AppTheme.outline
                                Rectangle {
                                    width: 18; height: 18; radius: 9; y: 3
                                    x: card.sourceEnabled ? parent.width - width - 3 : 3
                                    color: "white"
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    enabled: !screen.tv
                                    onClicked: sourcesModel.setEnabled(card.index, !card.sourceEnabled)
                                }
                                // On the television the switch is a focus stop of its own.
                                TvFocusable {
                                    objectName: "sourceEnabledSwitch"
                                    anchors.fill: parent
                                    enabled: screen.tv
                                    visible: enabled
                                    radius: 12
                                    selectAction: function() { sourcesModel.setEnabled(card.index, !card.sourceEnabled) }
                                }
                            }
                            AppIconButton {
                                objectName: "sourceMenuButton"
                                visible: !screen.tv && !screen.reorderMode
                                glyph: "⋮"
                                tip: ""
                                onClicked: menu.openFor(card.index, card.name, card.syncing, card)
                            }
                            // Television in reorder mode: move buttons.
                            TvFocusable {
                                objectName: "sourceMoveUp"
                                visible: screen.tv && screen.reorderMode && card.index > 0
                                radius: 12
                                selectAction: function() { sourcesModel.moveUp(card.index) }
                                Text { padding: 10; text: "↑ " + L10n.message("moveSourceUp"); color: AppTheme.text }
                            }
                            TvFocusable {
                                objectName: "sourceMoveDown"
                                visible: screen.tv && screen.reorderMode && card.index < sourcesModel.count - 1
                                radius: 12
                                selectAction: function() { sourcesModel.moveDown(card.index) }
                                Text { padding: 10; text: "↓ " + L10n.message("moveSourceDown"); color: AppTheme.text }
                            }
                        }
                    }
                    IndeterminateBar {
                        objectName: "sourceSyncBar"
                        visible: card.syncing
                        width: parent.width
                        height: 3
                        radius: 1.5
                    }
                    // Television, not reordering: the action row.
                    Flow {
                        visible: screen.tv && !screen.reorderMode
                        layoutDirection: Qt.RightToLeft
                        width: parent.width
                        spacing: 8
                        TvAction { label: L10n.message("remove"); accent: true; selectAction: function() { screen.removeSource(card.index) } }
                        TvAction { label: L10n.message(card.sourceEnabled ? "disableSource" : "enableSource")
                                   selectAction: function() { sourcesModel.setEnabled(card.index, !card.sourceEnabled) } }
                        TvAction { label: card.syncing ? L10n.message("syncing") : L10n.message("sync"); enabled: !card.syncing
                                   selectAction: function() { sourcesModel.syncNow(card.index) } }
                        TvAction { label: L10n.message("edit"); selectAction: function() { screen.editSource(card.index) } }
                    }
                }
            }
        }
    }

    // The add button.
    AppActionButton {
        objectName: "sourcesAdd"
        visible: !screen.tv
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        icon: "+"
        label: L10n.message("addSource")
        action: function() { screen.addSource() }
    }
    // The television's add pill: first asks how the source comes in.
    TvFocusable {
        id: tvAdd
        objectName: "sourcesTvAdd"
        visible: screen.tv
        enabled: visible
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        width: tvAddLabel.implicitWidth + 48
        height: 56
        radius: 28
        autofocus: screen.tv && sourcesModel.visibleCount === 0
        selectAction: function() { screen.tvAddSourceAction() }
        Rectangle {
            anchors.fill: parent
            radius: 28
            color: "#E11D48"
            Text {
                id: tvAddLabel
                anchors.centerIn: parent
                text: "+  " + L10n.message("addSource")
                color: "white"
                font.pixelSize: 16
                font.weight: Font.Bold
            }
        }
    }
    // The first focus once the page is laid out: the header, or the pill with no source to show.
    Timer {
        interval: 0
        running: screen.tv
        onTriggered: {
            if (sourcesModel.visibleCount === 0)
                tvAdd.forceActiveFocus()
            else if (list.headerItem && FocusNavigator.firstStop(list.headerItem))
                FocusNavigator.firstStop(list.headerItem).forceActiveFocus()
        }
    }
    function tvAddSourceAction() {
        parental.ensureParentalUnlockedForSources(function(ok) {
            if (ok)
                addChoice.open = true
        })
    }

    // "Add source" on the television: pair a device, or enter the source here.
    FocusScope {
        id: addChoice
        objectName: "sourcesAddChoice"
        property bool open: false
        anchors.fill: parent
        visible: open
        z: 60
        onOpenChanged: {
            if (open)
                enterHere.forceActiveFocus()
            else if (screen.tv)
                tvAdd.forceActiveFocus()
        }
        function choose(value) {
            open = false
            // A phone sends the sources to the pairing page; by hand, the add sheet.
            if (value === "pair")
                AppRouter.push("/tv/pair")
            else if (value === "manual")
                screen.addSource()
        }
        Keys.onPressed: (event) => {
            if (TvKeys.isBack(event.key)) {
                addChoice.open = false
                event.accepted = true
            }
        }
        Rectangle {
            anchors.fill: parent
            color: "#8a000000"
            MouseArea { anchors.fill: parent; onClicked: addChoice.open = false }
        }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 96, 640)
            height: choiceColumn.implicitHeight + 48
            radius: 18
            color: AppTheme.surface
            Column {
                id: choiceColumn
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 12
                Text {
                    text: L10n.message("addSource")
                    color: AppTheme.text
                    font: AppTheme.titleMedium
                }
                AddChoice {
                    id: pairChoice
                    objectName: "sourcesAddPair"
                    glyph: "\u2317"
                    title: L10n.message("devicePairTitle")
                    blurb: L10n.message("devicePairShowQrBlurb")
                    selectAction: function() { addChoice.choose("pair") }
                    KeyNavigation.down: enterHere
                }
                AddChoice {
                    id: enterHere
                    objectName: "sourcesAddManual"
                    glyph: "\u270E"
                    title: L10n.message("devicePairAddOnTv")
                    blurb: L10n.message("devicePairAddOnTvBlurb")
                    selectAction: function() { addChoice.choose("manual") }
                    KeyNavigation.up: pairChoice
                }
            }
        }
    }
    component AddChoice: TvFocusable {
        id: choice
        property string glyph
        property string title
        property string blurb
        width: choiceColumn.width
        height: choiceTexts.implicitHeight + 24
        radius: 12
        Rectangle { anchors.fill: parent; radius: 12; color: Qt.rgba(1, 1, 1, 0.06) }
        Text {
            id: choiceGlyph
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: choice.glyph
            color: AppTheme.text
            font.pixelSize: 24
        }
        Column {
            id: choiceTexts
            anchors { left: choiceGlyph.right; leftMargin: 16; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 2
            Text { width: parent.width; text: choice.title; color: AppTheme.text; font: AppTheme.titleSmall; elide: Text.ElideRight }
            Text { width: parent.width; text: choice.blurb; color: AppTheme.mutedText; font: AppTheme.bodySmall; wrapMode: Text.Wrap }
        }
    }

    // The card menu: edit, rename, sync now (disabled while syncing), remove.
    Item {
        id: menu
        objectName: "sourceMenu"
        anchors.fill: parent
        visible: false
        z: 50
        property int row: -1
        property string rowName: ""
        property bool rowSyncing: false
        function openFor(row, name, syncing, anchorItem) {
            menu.row = row
            menu.rowName = name
            menu.rowSyncing = syncing
            const p = anchorItem.mapToItem(menu, anchorItem.width - menuBox.width - 12, 48)
            menuBox.x = Math.max(8, p.x)
            menuBox.y = Math.min(menu.height - menuBox.height - 8, p.y)
            menu.visible = true
        }
        function pick(value) {
            menu.visible = false
            if (value === "edit")
                screen.editSource(menu.row)
            else if (value === "rename")
                screen.renameSource(menu.row, menu.rowName)
            else if (value === "sync")
                sourcesModel.syncNow(menu.row)
            else if (value === "delete")
                screen.removeSource(menu.row)
        }
        MouseArea { anchors.fill: parent; onClicked: menu.visible = false }
        Rectangle {
            id: menuBox
            width: 200
            height: menuColumn.implicitHeight + 8
            radius: 10
            color: AppTheme.raisedSurface
            Column {
                id: menuColumn
                y: 4
                width: parent.width
                MenuRow { objectName: "sourceMenu_edit"; label: L10n.message("edit"); value: "edit" }
                MenuRow { objectName: "sourceMenu_rename"; label: L10n.message("rename"); value: "rename" }
                MenuRow { objectName: "sourceMenu_sync"; label: menu.rowSyncing ? L10n.message("syncing") : L10n.message("syncNow")
                          value: "sync"; enabled: !menu.rowSyncing }
                MenuRow { objectName: "sourceMenu_delete"; label: L10n.message("remove"); value: "delete" }
            }
        }
    }

    // The rename dialog.
    Item {
        id: renameDialog
        objectName: "renameDialog"
        anchors.fill: parent
        visible: open
        z: 60
        property bool open: false
        property int row: -1
        property string text: ""
        onOpenChanged: if (open) renameFocus.restart()
        Timer {
            id: renameFocus
            interval: 0
            onTriggered: renameField.forceActiveFocus()
        }
        function finish(save) {
            const value = renameField.text
            renameDialog.open = false
            if (save)
                sourcesModel.rename(renameDialog.row, value)
        }
        Rectangle { anchors.fill: parent; color: "#8a000000" }
        Rectangle {
            anchors.centerIn: parent
            width: 400
            height: renameColumn.implicitHeight + 40
            radius: 18
            color: AppTheme.surface
            Column {
                id: renameColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 16
                Text { text: L10n.message("renameSource"); color: AppTheme.text; font: AppTheme.titleLarge }
                ZelvTextField {
                    id: renameField
                    objectName: "renameField"
                    width: parent.width
                    label: L10n.message("name")
                    text: renameDialog.text
                    autoCapitalize: true
                    onEdited: (t) => renameDialog.text = t
                    onSubmitted: renameDialog.finish(true)
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    AppActionButton { objectName: "renameCancel"; variant: "text"; label: L10n.message("cancel")
                                      action: function() { renameDialog.finish(false) } }
                    AppActionButton { objectName: "renameSave"; label: L10n.message("save")
                                      action: function() { renameDialog.finish(true) } }
                }
            }
        }
    }

    component MenuRow: Rectangle {
        id: menuRow
        property string label
        property string value
        width: menuColumn.width
        height: 48
        color: rowMouse.containsMouse && enabled ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        opacity: enabled ? 1 : 0.45
        Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: menuRow.label; color: AppTheme.text; font: AppTheme.bodyLarge }
        MouseArea { id: rowMouse; anchors.fill: parent; hoverEnabled: true; enabled: menuRow.enabled; onClicked: menu.pick(menuRow.value) }
    }

    component TvAction: TvFocusable {
        id: tvAction
        property string label
        property bool accent: false
        radius: 12
        Text { padding: 10; text: tvAction.label; color: tvAction.accent ? AppTheme.accent : AppTheme.text; font: AppTheme.labelLarge }
    }
}

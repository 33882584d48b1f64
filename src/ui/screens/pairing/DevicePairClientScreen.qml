import QtQuick
import Zelv.Ui

// The phone's pairing client page: connected to another device's pairing page, it sends this
// device's sources there or gets that device's, after a confirmation that previews a merge and a
// replace. Shown over the window by the DevicePair entry.
FocusScope {
    id: screen

    property LibraryProvider library: null
    property var pairingHost: null
    property bool alive: true
    readonly property bool tv: UiEnvironment.tvShell
    readonly property real side: tv ? 48 : 16
    // The confirmation shown: the view's map, or null.
    property var confirm: null

    objectName: "DevicePairClientScreen"
    focus: true

    DevicePairClientView {
        id: view
        objectName: "devicePairClientView"
        library: screen.library
        host: screen.pairingHost
    }

    Component.onCompleted: startLater.restart()
    Component.onDestruction: {
        alive = false
        view.close()
    }
    Timer {
        id: startLater
        interval: 0
        onTriggered: if (screen.alive && screen.library && screen.pairingHost) view.start()
    }
    onLibraryChanged: startLater.restart()
    onPairingHostChanged: startLater.restart()

    function leave() {
        view.close()
        leaveLater.restart()
    }
    // Back returns to choosing while a direction is chosen (not while a transfer runs).
    function back() {
        if (screen.confirm !== null)
            screen.confirm = null
        else if (view.direction !== "") {
            if (!view.busy)
                view.chooseDirection("")
        } else {
            screen.leave()
        }
    }
    function askSend() {
        const c = view.prepareSend()
        if (c)
            screen.openConfirm(c)
    }
    function askReceive() {
        const c = view.prepareReceive()
        if (c)
            screen.openConfirm(c)
    }
    function openConfirm(c) {
        dialog.mode = "merge"
        dialog.includeSync = c.syncOffered
        dialog.newProfile = c.direction === "send"
        screen.confirm = c
    }
    function transfer() {
        const c = screen.confirm
        screen.confirm = null
        if (c.direction === "send")
            view.send(dialog.mode, dialog.includeSync, dialog.newProfile)
        else
            view.receive(dialog.mode, dialog.includeSync)
    }

    // Leaves once the key or click that asked for it is handled.
    Timer {
        id: leaveLater
        interval: 0
        onTriggered: DevicePair.close()
    }

    Keys.onBackPressed: screen.back()
    Keys.onEscapePressed: screen.back()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        MouseArea {
            anchors.fill: parent
        }
    }

    SettingsAppBar {
        id: bar
        width: parent.width
        title: L10n.message("devicePairTitle")
        showBack: !view.busy || view.direction === ""
        ownBack: true
        onBackRequested: screen.back()
    }

    Flickable {
        id: scroll
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: screen.side
        anchors.rightMargin: screen.side
        contentHeight: page.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: page
            width: Math.min(scroll.width, 720)
            spacing: 12

            Text {
                width: page.width
                text: L10n.message("devicePairClientBlurb")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "devicePairAddress"
                text: view.address
                color: AppTheme.text
                font: AppTheme.titleMedium
            }
            Text {
                objectName: "devicePairKey"
                visible: view.keyFingerprint !== ""
                text: L10n.message("pairingKeyFingerprint", [view.keyFingerprint])
                color: AppTheme.mutedText
                font: AppTheme.bodySmall
            }
            Text {
                objectName: "devicePairHostCount"
                visible: view.hostSourceCount >= 0
                text: L10n.message("devicePairHostSources", [view.hostSourceCount])
                color: AppTheme.mutedText
                font: AppTheme.bodySmall
            }
            Text {
                objectName: "devicePairLocalCount"
                text: L10n.message("iptvSourcesCount", [view.localSources.length])
                color: AppTheme.mutedText
                font: AppTheme.bodySmall
            }
            Text {
                objectName: "devicePairError"
                width: page.width
                visible: view.error !== ""
                text: view.error
                color: AppTheme.error
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            AppSpinner {
                objectName: "devicePairConnecting"
                visible: !view.connected && view.error === ""
                width: 36
                height: 36
                stroke: 3
            }

            // ---- choosing ----
            Column {
                objectName: "devicePairChoose"
                visible: view.connected && view.direction === ""
                width: page.width
                spacing: 10
                readonly property bool localHas: view.localSources.length > 0
                readonly property bool hostHas: view.hostSources.length > 0 || view.hostSourceCount > 0
                Text {
                    text: L10n.message("devicePairDirectionTitle")
                    color: AppTheme.text
                    font: AppTheme.titleLarge
                }
                DirectionCard {
                    id: sendCard
                    objectName: "devicePairSend"
                    glyph: "⤒"
                    title: L10n.message("devicePairDirectionSend")
                    blurb: L10n.message("devicePairDirectionSendBlurb")
                    choice: "send"
                    usable: parent.localHas && !view.busy
                    focus: visible && usable
                    KeyNavigation.down: receiveCard
                }
                DirectionCard {
                    id: receiveCard
                    objectName: "devicePairReceive"
                    glyph: "⤓"
                    title: L10n.message("devicePairDirectionReceive")
                    blurb: L10n.message("devicePairDirectionReceiveBlurb")
                    choice: "receive"
                    usable: parent.hostHas && !view.busy
                    KeyNavigation.up: sendCard
                }
                Text {
                    objectName: "devicePairChooseNote"
                    width: page.width
                    visible: !(parent.localHas && parent.hostHas)
                    text: !parent.localHas && !parent.hostHas ? L10n.message("devicePairDirectionNeither")
                          : parent.localHas ? L10n.message("devicePairNoHostSources")
                          : L10n.message("devicePairNoLocalSources")
                    color: AppTheme.mutedText
                    font: AppTheme.bodyMedium
                    wrapMode: Text.Wrap
                }
            }

            // ---- sending or receiving ----
            Column {
                objectName: "devicePairTransfer"
                visible: view.connected && view.direction !== ""
                width: page.width
                spacing: 8
                readonly property bool sending: view.direction === "send"
                readonly property var rows: sending ? view.localSources : view.hostSources
                readonly property bool listed: sending || view.hostSources.length > 0

                Item {
                    visible: parent.listed
                    width: page.width
                    height: 56
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: L10n.message(view.direction === "send" ? "devicePairSelectLocalTitle"
                                                                           : "devicePairSelectHostTitle")
                            color: AppTheme.text
                            font: AppTheme.titleMedium
                        }
                        Text {
                            objectName: "devicePairSelectedCount"
                            text: view.direction === "send"
                                  ? L10n.message("devicePairSelectedCount", [view.selectedLocalCount, view.localSources.length])
                                  : L10n.message("devicePairSelectedCount", [view.selectedHostCount, view.hostSources.length])
                            color: AppTheme.mutedText
                            font: AppTheme.bodySmall
                        }
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        AppButton {
                            objectName: "devicePairSelectAll"
                            size: "sm"
                            label: L10n.message("devicePairSelectAll")
                            action: function() { view.direction === "send" ? view.setAllLocal(true) : view.setAllHost(true) }
                        }
                        AppButton {
                            objectName: "devicePairSelectNone"
                            size: "sm"
                            label: L10n.message("devicePairSelectNone")
                            action: function() { view.direction === "send" ? view.setAllLocal(false) : view.setAllHost(false) }
                        }
                    }
                }
                Repeater {
                    model: parent.listed ? parent.rows : []
                    delegate: CheckRow {
                        required property var modelData
                        objectName: "devicePairSource_" + modelData.id
                        width: page.width
                        checked: modelData.selected
                        enabled: !view.busy
                        title: modelData.name
                        subtitle: modelData.typeLabel
                        onToggled: view.direction === "send" ? view.toggleLocal(modelData.id) : view.toggleHost(modelData.id)
                    }
                }
                Text {
                    visible: !parent.listed
                    text: L10n.message("devicePairHostSources", [Math.max(0, view.hostSourceCount)])
                    color: AppTheme.mutedText
                    font: AppTheme.bodyMedium
                }
                AppButton {
                    objectName: view.direction === "send" ? "devicePairPush" : "devicePairPull"
                    enabled: !view.busy
                    icon: view.direction === "send" ? "⤒" : "⤓"
                    label: L10n.message(view.direction === "send" ? "devicePairPush" : "devicePairPull")
                    action: function() { view.direction === "send" ? screen.askSend() : screen.askReceive() }
                }
            }
            AppSpinner {
                objectName: "devicePairBusy"
                visible: view.busy
                width: 36
                height: 36
                stroke: 3
            }
            Text {
                objectName: "devicePairStatus"
                width: page.width
                visible: view.status !== ""
                text: view.status
                color: "#22C55E"
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            AppButton {
                objectName: "devicePairSetupSync"
                visible: view.offerSyncSetup && !view.busy
                icon: "☁"
                label: L10n.message("devicePairSetupProfileSync")
                // The set-up page takes this page's place.
                action: function() {
                    screen.leave()
                    AppRouter.push("/restore")
                }
            }
        }
    }

    // ---- confirmation ----
    FocusScope {
        id: dialog
        objectName: "devicePairConfirm"
        property string mode: "merge"
        property bool includeSync: false
        property bool newProfile: false
        readonly property var c: screen.confirm
        readonly property bool sending: c !== null && c.direction === "send"
        readonly property var preview: c === null ? null : (mode === "merge" ? c.merge : c.replace)
        anchors.fill: parent
        visible: c !== null
        focus: visible
        z: 10
        onVisibleChanged: if (visible) transferButton.forceActiveFocus()

        Rectangle {
            anchors.fill: parent
            color: "#8a000000"
            MouseArea { anchors.fill: parent; onClicked: screen.confirm = null }
        }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 32, 360)
            height: Math.min(parent.height - 48, body.implicitHeight + 40)
            radius: 18
            color: AppTheme.surface
            MouseArea { anchors.fill: parent }
            Flickable {
                anchors.fill: parent
                anchors.margins: 20
                contentHeight: body.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: body
                    width: parent.width
                    spacing: 10
                    Text {
                        objectName: "devicePairConfirmTitle"
                        text: L10n.message(dialog.sending ? "devicePairPushConfirmTitle" : "devicePairPullConfirmTitle")
                        color: AppTheme.text
                        font: AppTheme.titleLarge
                    }
                    Text {
                        objectName: "devicePairConfirmBody"
                        width: body.width
                        text: dialog.c === null ? ""
                              : L10n.message((dialog.sending ? "devicePairPushConfirmBody" : "devicePairPullConfirmBody")
                                             + (dialog.includeSync ? "WithSync" : ""), [dialog.c.count])
                        color: AppTheme.mutedText
                        font: AppTheme.bodyMedium
                        wrapMode: Text.Wrap
                    }
                    Text {
                        text: L10n.message("devicePairImportModeTitle")
                        color: AppTheme.text
                        font: AppTheme.titleSmall
                    }
                    ModeTile {
                        id: mergeTile
                        objectName: "devicePairModeMerge"
                        value: "merge"
                        title: L10n.message("importSourcesMerge")
                        blurb: L10n.message("importSourcesMergeBody")
                        lines: dialog.c === null ? [] : dialog.c.merge.lines
                        KeyNavigation.down: replaceTile
                    }
                    ModeTile {
                        id: replaceTile
                        objectName: "devicePairModeReplace"
                        value: "replace"
                        warn: dialog.c !== null && dialog.c.replace.removed > 0
                        title: L10n.message("importSourcesReplace")
                        blurb: L10n.message("importSourcesReplaceBody")
                        lines: dialog.c === null ? [] : dialog.c.replace.lines
                        KeyNavigation.up: mergeTile
                    }
                    Text {
                        objectName: "devicePairReplaceWarning"
                        width: body.width
                        visible: dialog.preview !== null && dialog.preview.removed > 0
                        text: dialog.preview === null ? ""
                              : L10n.message(dialog.sending ? "devicePairPreviewReplaceWarningHost"
                                                            : "devicePairPreviewReplaceWarningLocal", [dialog.preview.removed])
                        color: "#F59E0B"
                        font: AppTheme.bodySmall
                        wrapMode: Text.Wrap
                    }
                    CheckRow {
                        objectName: "devicePairIncludeSync"
                        visible: dialog.c !== null && dialog.c.syncOffered
                        width: body.width
                        checked: dialog.includeSync
                        title: L10n.message("devicePairIncludeSyncSettings")
                        onToggled: dialog.includeSync = !dialog.includeSync
                    }
                    CheckRow {
                        objectName: "devicePairNewProfile"
                        visible: dialog.sending
                        width: body.width
                        checked: dialog.newProfile
                        title: L10n.message("devicePairAddAsNewProfile")
                        subtitle: L10n.message("devicePairAddAsNewProfileBlurb")
                        onToggled: dialog.newProfile = !dialog.newProfile
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        AppButton {
                            objectName: "devicePairConfirmCancel"
                            size: "sm"
                            label: L10n.message("cancel")
                            action: function() { screen.confirm = null }
                        }
                        AppButton {
                            id: transferButton
                            objectName: "devicePairConfirmTransfer"
                            size: "sm"
                            label: L10n.message("devicePairConfirmTransfer")
                            action: function() { screen.transfer() }
                        }
                    }
                }
            }
        }
    }

    component DirectionCard: TvFocusable {
        id: card
        property string glyph
        property string title
        property string blurb
        property bool usable: true
        property string choice
        function choose() {
            if (card.usable)
                view.chooseDirection(card.choice)
        }
        selectAction: function() { card.choose() }
        width: page.width
        height: 76
        radius: 14
        opacity: usable ? 1 : 0.45
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: AppTheme.raisedSurface
            Text {
                id: cardGlyph
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: card.glyph
                color: AppTheme.accent
                font.pixelSize: 26
            }
            Column {
                anchors.left: cardGlyph.right
                anchors.leftMargin: 14
                anchors.right: chevron.left
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: card.title
                    color: AppTheme.text
                    font: AppTheme.titleMedium
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: card.blurb
                    color: AppTheme.mutedText
                    font: AppTheme.bodySmall
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Text {
                id: chevron
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "›"
                color: AppTheme.mutedText
                font.pixelSize: 24
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: !screen.tv && card.usable
            onClicked: card.choose()
        }
    }

    component ModeTile: TvFocusable {
        id: tile
        property string value
        property string title
        property string blurb
        property var lines: []
        property bool warn: false
        readonly property bool current: dialog.mode === value
        width: body.width
        height: tileColumn.implicitHeight + 20
        radius: 12
        selectAction: function() { dialog.mode = tile.value }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: tile.current ? 2 : 1
            border.color: tile.current ? (tile.warn ? "#F59E0B" : AppTheme.accent) : AppTheme.outline
        }
        MouseArea {
            anchors.fill: parent
            enabled: !screen.tv
            onClicked: dialog.mode = tile.value
        }
        Column {
            id: tileColumn
            x: 12
            y: 10
            width: tile.width - 24
            spacing: 4
            Text {
                text: (tile.current ? "◉ " : "○ ") + tile.title
                color: AppTheme.text
                font: AppTheme.titleSmall
            }
            Text {
                width: tileColumn.width
                text: tile.blurb
                color: AppTheme.mutedText
                font: AppTheme.bodySmall
                wrapMode: Text.Wrap
            }
            Repeater {
                model: tile.lines
                delegate: Text {
                    required property string modelData
                    objectName: "devicePairPreviewLine"
                    width: tileColumn.width
                    text: "• " + modelData
                    color: AppTheme.text
                    font: AppTheme.bodySmall
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}

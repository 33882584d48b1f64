import QtQuick
import Zelv.Ui

// Covers the app while the active profile has a lock PIN and has not been unlocked: the screens
// stay in place underneath, out of focus and pointer input, under a dark scrim and the profile
// gate. With several profiles the gate asks "Who’s watching?" and a locked one needs its PIN.
FocusScope {
    id: overlay

    property ProfileLockView lock: null
    default property alias content: covered.data
    readonly property bool covering: lock !== null && lock.needsUnlock

    objectName: "ProfileLockOverlay"

    // A scope of its own, so the focus the covered screens hold reaches them.
    FocusScope {
        id: covered
        anchors.fill: parent
        enabled: !overlay.covering
        focus: !overlay.covering
    }

    Loader {
        anchors.fill: parent
        active: overlay.covering
        focus: active
        sourceComponent: FocusScope {
            focus: true
            Rectangle {
                anchors.fill: parent
                color: "#E60B0C0F"
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    hoverEnabled: true
                    onWheel: (wheel) => wheel.accepted = true
                }
            }
            ProfileGateCard {
                anchors.centerIn: parent
                width: Math.min(400, parent.width - 32)
                focus: true
                lock: overlay.lock
            }
        }
    }

    component ProfileGateCard: FocusScope {
        id: card
        property ProfileLockView lock: null
        property string selectedId
        property bool busy: false
        property string error
        property bool alive: true
        readonly property bool multiple: lock.multiple
        // With fewer than two profiles the active one is the selection.
        readonly property string selection: selectedId !== "" ? selectedId : (multiple ? "" : lock.activeId)
        readonly property bool selectionLocked: selection !== "" && (lock.profiles, lock.isLocked(selection))

        objectName: "profileGateCard"
        implicitHeight: column.implicitHeight + 48
        Component.onDestruction: alive = false

        function select(row) {
            if (card.busy)
                return
            if (row.locked) {
                if (row.active && card.selectedId === row.id) {
                    card.submit()
                    return
                }
                card.selectedId = row.id
                card.error = ""
                pin.clear()
                pin.focusField()
                return
            }
            if (row.active)
                card.lock.markUnlocked()
            else
                card.lock.requestSwitch(row.id)
        }
        function submit() {
            if (card.selection === "")
                return
            const id = card.selection
            card.busy = true
            card.error = ""
            card.lock.verify(id, pin.text, function(ok, error) {
                if (!card.alive)
                    return
                if (!ok) {
                    card.busy = false
                    card.error = error || L10n.message("parentalPinIncorrect")
                    return
                }
                pin.clear()
                if (id === card.lock.activeId)
                    card.lock.markUnlocked()
                else
                    card.lock.requestSwitch(id)
            })
        }

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: AppTheme.surface
        }
        Column {
            id: column
            x: 24
            y: 24
            width: card.width - 48
            spacing: 12
            Text {
                objectName: "profileGateTitle"
                width: parent.width
                text: card.multiple ? L10n.message("chooseProfile")
                                    : L10n.message("profilePinUnlockTitle", [card.lock.activeName])
                color: AppTheme.text
                font: AppTheme.headlineSmall
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: L10n.message(card.multiple ? "chooseProfileBlurb" : "profilePinUnlockMessage")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            Repeater {
                model: card.multiple ? card.lock.profiles : []
                delegate: Item {
                    id: profileRow
                    required property var modelData
                    objectName: "profileGateRow_" + modelData.id
                    width: column.width
                    height: 60
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: card.selectedId === profileRow.modelData.id ? AppTheme.raisedSurface : "transparent"
                    }
                    TvFocusable {
                        anchors.fill: parent
                        visible: UiEnvironment.tvShell
                        enabled: UiEnvironment.tvShell && !card.busy
                        radius: 12
                        selectAction: function() { card.select(profileRow.modelData) }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: !UiEnvironment.tvShell && !card.busy
                        cursorShape: Qt.PointingHandCursor
                        onClicked: card.select(profileRow.modelData)
                    }
                    Rectangle {
                        id: avatar
                        x: 8
                        width: 40
                        height: 40
                        radius: 20
                        anchors.verticalCenter: parent.verticalCenter
                        color: profileRow.modelData.active ? AppTheme.accent : Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.2)
                        Text {
                            anchors.centerIn: parent
                            text: profileRow.modelData.initial
                            color: profileRow.modelData.active ? "#000000" : AppTheme.text
                            font: AppTheme.titleMedium
                        }
                    }
                    Column {
                        anchors.left: avatar.right
                        anchors.leftMargin: 14
                        anchors.right: lockGlyph.left
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            objectName: "profileGateName"
                            width: parent.width
                            text: profileRow.modelData.name
                            color: AppTheme.text
                            font: AppTheme.bodyLarge
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            text: L10n.message(profileRow.modelData.locked ? "tapToUnlock" : "tapToSwitch")
                            color: AppTheme.mutedText
                            font: AppTheme.bodySmall
                            elide: Text.ElideRight
                        }
                    }
                    Text {
                        id: lockGlyph
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        visible: profileRow.modelData.locked
                        text: "🔒"
                        color: AppTheme.mutedText
                        font.pixelSize: 18
                    }
                }
            }
            PinField {
                id: pin
                objectName: "profileGatePin"
                visible: card.selectionLocked
                width: parent.width
                focus: true
                autofocus: true
                label: L10n.message("parentalPinLabel")
                error: card.error
                onSubmitted: card.submit()
            }
            AppActionButton {
                objectName: "profileGateUnlock"
                visible: card.selectionLocked
                width: parent.width
                expand: true
                label: L10n.message("unlock")
                enabled: !card.busy
                action: function() { card.submit() }
            }
        }
    }
}
